#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/CertificateAuthorities.h"
#include "Dictation/base/Log.h"
#include "Dictation/speech/ModelStore.h"
#include "DictationKit/Dispatch.h"

namespace {

// A connection that delivers nothing for this long is given up.
constexpr long stalledSeconds = 60;

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// One transfer in progress: the temporary file it writes and what it has written.
struct Transfer {
    int fd = -1;
    ModelStore::Downloader* downloader = nullptr;
    const std::atomic<bool>* closing = nullptr;
    std::int64_t written = 0;
    int writeError = 0;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    for (std::size_t left = bytes; left > 0;) {
        const ssize_t n = ::write(transfer->fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            transfer->writeError = errno;
            return 0;  // ends the transfer with a write error
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    transfer->written += static_cast<std::int64_t>(bytes);
    const auto& downloader = *transfer->downloader;
    if (downloader.progress) {
        downloader.progress(double(transfer->written) / double(downloader.model.size));
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->closing->load() ? 1 : 0;
}

// A download that starts over https stays on https through its redirects.
const char* redirectProtocols(const std::string& url) {
    return url.starts_with("https://") ? "https" : "http,https";
}

// libcurl reads its certificate authorities from the paths it was built with; the ones the user
// names in the environment take their place.
void trustUsersAuthorities(CURL* curl) {
    const CertificateAuthorities authorities = certificateAuthoritiesFromEnvironment();
    if (authorities.file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.file->c_str());
    }
    if (authorities.folder) {
        curl_easy_setopt(curl, CURLOPT_CAPATH, authorities.folder->c_str());
    }
}

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

ModelStore::Downloader::Downloader(WhisperModel model_, Progress progress_, Completion done_)
    : model(std::move(model_)), progress(std::move(progress_)), done(std::move(done_)) {}

void ModelStore::Downloader::end(std::optional<std::string> error) {
    if (!done) {
        return;
    }
    const Completion call = std::move(done);
    done = nullptr;
    call(std::move(error));
}

void ModelStore::download(const WhisperModel& model, Progress progress, Completion completion) {
    auto downloader =
        std::make_shared<Downloader>(model, std::move(progress), std::move(completion));
    transfers_->async([this, downloader] { transfer(*downloader); });
}

void ModelStore::transfer(Downloader& downloader) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const auto dir = folder();
    std::string temporary = (dir / ".download-XXXXXX").string();
    Transfer transfer;
    transfer.fd = ::mkstemp(temporary.data());
    if (transfer.fd < 0) {
        downloader.end("cannot create a file in " + dir.string() + ": " + errnoText(errno));
        return;
    }
    ::fcntl(transfer.fd, F_SETFD, FD_CLOEXEC);
    transfer.downloader = &downloader;
    transfer.closing = closing_.get();

    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    CURLcode result = CURLE_FAILED_INIT;
    long status = 0;
    if (curl) {
        const std::string url = config_.baseURL + downloader.model.id;
        const std::string agent = std::string(BuildInfo::displayName) + "/" + BuildInfo::version;
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols(url));
        trustUsersAuthorities(c);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stalledSeconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stalledSeconds);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        result = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    }
    const bool closed = ::close(transfer.fd) == 0;
    const int closeError = errno;

    std::optional<std::string> error;
    if (result != CURLE_OK) {
        error = transfer.writeError != 0
                    ? "cannot write the download: " + errnoText(transfer.writeError)
                    : std::string(curl_easy_strerror(result));
    } else if (status != 200) {
        error = DownloadError("HTTP " + std::to_string(status)).errorDescription;
    } else if (!closed) {
        error = "cannot write the download: " + errnoText(closeError);
    }
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        downloader.end(std::move(error));
        return;
    }
    finish(downloader, temporary);
}

void ModelStore::finish(Downloader& downloader, const std::filesystem::path& downloaded) {
    const WhisperModel& model = downloader.model;
    const auto part = partPath(model);
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    if (::rename(downloaded.c_str(), part.c_str()) != 0) {
        const int error = errno;
        std::filesystem::remove(downloaded, ignored);
        downloader.end("cannot move the download to " + part.string() + ": " + errnoText(error));
        return;
    }

    std::string digest;
    try {
        digest = sha256Hex(part);
    } catch (const std::exception& e) {
        downloader.end(e.what());  // the part file stays; the next download removes it
        return;
    }
    if (digest != model.sha256) {
        std::filesystem::remove(part, ignored);
        downloader.end(
            DownloadError("SHA-256 mismatch for " + model.id + ": " + digest).errorDescription);
        return;
    }
    if (!quarantine(model)) {
        downloader.end(
            DownloadError("could not move the old " + model.id + " aside").errorDescription);
        return;
    }
    const auto destination = modelPath(model);
    if (::rename(part.c_str(), destination.c_str()) != 0) {
        downloader.end("cannot move " + part.string() + " to " + destination.string() + ": " +
                       errnoText(errno));
        return;
    }
    recordStamp(model, digest, std::nullopt);
    log("model " + model.id + " downloaded, sha256 verified");
    downloader.end(std::nullopt);
}
