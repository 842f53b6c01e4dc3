#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

// An HTTP POST of a cloud request: the URL, every header, the body.
struct CloudRequest {
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
};

// Cancels a request in flight; safe to call at any time and more than once.
using CancelOperation = std::function<void()>;

// Sends a CloudRequest with a time limit. `done` runs exactly once, on any thread, with the HTTP
// status (0 when no HTTP response arrived), the body, and a transport error text when the
// transport failed.
class CloudTransport {
  public:
    using Completion = std::function<void(int status, std::optional<std::string> body,
                                          std::optional<std::string> error)>;
    virtual ~CloudTransport() = default;
    virtual CancelOperation send(const CloudRequest& request, double timeout, Completion done) = 0;
};
