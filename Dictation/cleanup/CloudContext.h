#pragma once

#include <string>

class TaskQueue;
class HttpClient;
class CloudTransport;

// What the cloud providers share for the whole run: the background queue their key lookups and
// requests start on, the HTTP client and transport, and the endpoints (public defaults, or the
// TALVEX_ANTHROPIC_URL and TALVEX_OPENAI_URL overrides).
struct CloudContext {
    TaskQueue& background;
    HttpClient& http;
    CloudTransport& transport;
    std::string anthropicEndpoint;
    std::string openaiEndpoint;
};

// The endpoints from the environment overrides, or the public defaults.
std::string anthropicEndpointFromEnvironment();
std::string openaiEndpointFromEnvironment();
