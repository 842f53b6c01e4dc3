#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/CloudTransport.h"

class TaskQueue;

// What one HTTP exchange gave: the status (0 without a response), the body, and for a transport
// failure both the short code text ("curl 28") and the library's description
// ("Timeout was reached").
struct HttpResult {
    int status = 0;
    std::optional<std::string> body;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorDescription;
};

// Whether a request carrying a secret may go to `url`: https anywhere, plain http only to the
// loopback host (tests and local mirrors).
bool isSafeForSecrets(const std::string& url);

// POST requests over libcurl, one per task of the given background queue, with TLS verification
// on. Cancellable at any moment, including before the request was sent; `done` runs exactly once
// on the background thread.
class HttpClient {
  public:
    explicit HttpClient(TaskQueue& queue);
    CancelOperation post(const CloudRequest& request, double timeout,
                         std::function<void(HttpResult)> done);

  private:
    TaskQueue& queue_;
};

// The CloudTransport of the application: HttpClient with the transport error text "curl <code>".
class CurlTransport final : public CloudTransport {
  public:
    explicit CurlTransport(TaskQueue& queue) : client_(queue) {}
    CancelOperation send(const CloudRequest& request, double timeout, Completion done) override;

  private:
    HttpClient client_;
};
