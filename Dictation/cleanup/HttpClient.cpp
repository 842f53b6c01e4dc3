#include "Dictation/cleanup/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "Dictation/base/CertificateAuthorities.h"
#include "DictationKit/Dispatch.h"

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void initCurlOnce() {
    static CurlGlobal global;
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero answer aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

struct CurlEasy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlEasy() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
};

std::string lowercase(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// libcurl reads its certificate authorities from the paths it was built with; the ones the user
// names in the environment take their place.
void trustUsersAuthorities(CURL* handle) {
    const CertificateAuthorities authorities = certificateAuthoritiesFromEnvironment();
    if (authorities.file) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.file->c_str());
    }
    if (authorities.folder) {
        curl_easy_setopt(handle, CURLOPT_CAPATH, authorities.folder->c_str());
    }
}

HttpResult perform(const CloudRequest& request, double timeout, std::atomic<bool>& cancelled) {
    HttpResult result;
    CurlEasy easy;
    if (easy.handle == nullptr) {
        result.errorCode = "curl " + std::to_string(CURLE_FAILED_INIT);
        result.errorDescription = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    std::string body;
    for (const auto& [name, value] : request.headers) {
        std::string line = name;
        line += ": ";
        line += value;
        easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    curl_easy_setopt(easy.handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_POST, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(easy.handle, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::llround(std::max(timeout, 0.001) * 1000.0)));
    curl_easy_setopt(easy.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_SSL_VERIFYHOST, 2L);
    trustUsersAuthorities(easy.handle);
    curl_easy_setopt(easy.handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request carries a key in its headers: a redirect is answered as it is, never followed.
    curl_easy_setopt(easy.handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.handle, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(easy.handle, CURLOPT_XFERINFODATA, &cancelled);

    const CURLcode code = curl_easy_perform(easy.handle);
    long status = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    if (code != CURLE_OK) {
        result.errorCode = "curl " + std::to_string(static_cast<int>(code));
        result.errorDescription = curl_easy_strerror(code);
        if (!body.empty()) {
            result.body = std::move(body);
        }
        return result;
    }
    result.body = std::move(body);
    return result;
}

// A dotted quad in 127.0.0.0/8.
bool isLoopbackIPv4(const std::string& host) {
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255) {
            return false;
        }
        if (parts == 0 && part != "127") {
            return false;
        }
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace

bool isSafeForSecrets(const std::string& url) {
    const std::string lower = lowercase(url);
    if (lower.rfind("https://", 0) == 0) {
        return lower.size() > 8;
    }
    if (lower.rfind("http://", 0) != 0) {
        return false;
    }
    const std::string rest = lower.substr(7);
    const std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    if (authority.find('@') != std::string::npos) {
        return false;
    }
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

HttpClient::HttpClient(TaskQueue& queue) : queue_(queue) {
    initCurlOnce();
}

CancelOperation HttpClient::post(const CloudRequest& request, double timeout,
                                 std::function<void(HttpResult)> done) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    queue_.async([request, timeout, cancelled, done = std::move(done)] {
        if (!isSafeForSecrets(request.url)) {
            HttpResult refused;
            refused.errorCode = "curl " + std::to_string(CURLE_UNSUPPORTED_PROTOCOL);
            refused.errorDescription =
                "refused to send to a URL that is neither https nor loopback";
            done(std::move(refused));
            return;
        }
        if (cancelled->load()) {
            HttpResult aborted;
            aborted.errorCode = "curl " + std::to_string(CURLE_ABORTED_BY_CALLBACK);
            aborted.errorDescription = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
            done(std::move(aborted));
            return;
        }
        done(perform(request, timeout, *cancelled));
    });
    return [cancelled] { cancelled->store(true); };
}

CancelOperation CurlTransport::send(const CloudRequest& request, double timeout, Completion done) {
    return client_.post(request, timeout, [done = std::move(done)](HttpResult result) {
        done(result.status, std::move(result.body), std::move(result.errorCode));
    });
}
