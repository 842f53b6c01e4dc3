#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/CertificateAuthorities.h"
#include "Dictation/base/Log.h"
#include "Dictation/speech/ModelStore.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/DownloadResume.h"
#include "DictationKit/ModelFolder.h"

namespace {

// A connection that delivers nothing for this long is given up.
constexpr long stalledSeconds = 60;

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// An open file, closed when it goes unless it was closed before.
class OpenFile {
  public:
    OpenFile() = default;
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Opens `path` for writing, made when missing; the errno of a failure, else 0.
    int open(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        return fd_ < 0 ? errno : 0;
    }
    int fd() const { return fd_; }
    // Closes the file; the errno of a failed close, else 0.
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_ = -1;
};

// One transfer in progress: the part file it writes and what it has written.
struct Transfer {
    CURL* curl = nullptr;
    std::filesystem::path part;
    ModelStore::Downloader* downloader = nullptr;
    const std::atomic<bool>* closing = nullptr;
    // The byte the request asked from (0: the whole file).
    std::int64_t from = 0;
    // What the answer means, once its headers are in.
    std::optional<DownloadResume::Answer> answer;
    // Where the body goes in the part file.
    std::int64_t start = 0;
    OpenFile file;
    std::int64_t written = 0;
    int openError = 0;
    int writeError = 0;
    bool cutOff = false;
};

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

std::optional<std::string> responseHeader(CURL* curl, const char* name) {
    curl_header* found = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK) {
        return std::nullopt;
    }
    return std::string(found->value);
}

// Opens the part file and places it at `transfer.start`: an answer from the start empties it,
// the rest of a file follows its first `start` bytes.
void openPart(Transfer& transfer) {
    transfer.openError = transfer.file.open(transfer.part);
    if (transfer.openError != 0) {
        return;
    }
    const int fd = transfer.file.fd();
    if (::ftruncate(fd, transfer.start) != 0 || ::lseek(fd, transfer.start, SEEK_SET) < 0) {
        transfer.writeError = errno;
    }
}

// Reads what the server answered, once its headers are in, and gets the part file ready.
void decide(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.answer = DownloadResume::answer(
        status, transfer.from, responseHeader(transfer.curl, "Content-Range"),
        length >= 0 ? std::optional<std::int64_t>(length) : std::nullopt,
        transfer.downloader->model.size);
    using Kind = DownloadResume::Answer::Kind;
    if (transfer.answer->kind != Kind::fail) {
        transfer.start = transfer.answer->kind == Kind::append ? transfer.from : 0;
        openPart(transfer);
    }
}

bool writeAll(Transfer& transfer, const char* data, std::size_t bytes) {
    for (std::size_t left = bytes; left > 0;) {
        const ssize_t n = ::write(transfer.file.fd(), data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            transfer.writeError = errno;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!transfer->answer) {
        decide(*transfer);
    }
    // Returning less than was given ends the transfer.
    if (transfer->answer->kind == DownloadResume::Answer::Kind::fail || transfer->openError != 0 ||
        transfer->writeError != 0) {
        return 0;
    }
    const auto& downloader = *transfer->downloader;
    const auto received = transfer->written + static_cast<std::int64_t>(bytes);
    if (DownloadResume::tooLong(transfer->start, received, downloader.model.size)) {
        transfer->cutOff = true;
        return 0;
    }
    if (!writeAll(*transfer, data, bytes)) {
        return 0;
    }
    transfer->written = received;
    if (downloader.progress) {
        downloader.progress(double(transfer->start + transfer->written) /
                            double(downloader.model.size));
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->closing->load() ? 1 : 0;
}

// How a transfer ended: nothing on success, else the error and whether the part file goes.
struct Ending {
    std::optional<std::string> error;
    bool dropPartial = false;
};

Ending ending(const Transfer& transfer, CURLcode result, int closeError,
              const std::filesystem::path& folder) {
    if (transfer.cutOff) {
        return {DownloadResume::tooLongError(transfer.downloader->model.size), true};
    }
    if (transfer.answer && transfer.answer->kind == DownloadResume::Answer::Kind::fail) {
        return {transfer.answer->error, transfer.answer->dropPartial};
    }
    if (transfer.openError != 0) {
        return {"cannot create a file in " + folder.string() + ": " + errnoText(transfer.openError),
                false};
    }
    if (transfer.writeError != 0) {
        return {"cannot write the download: " + errnoText(transfer.writeError), true};
    }
    // A network failure or a cancellation keeps what came for the next try to resume.
    if (result != CURLE_OK) {
        return {std::string(curl_easy_strerror(result)), false};
    }
    if (closeError != 0) {
        return {"cannot write the download: " + errnoText(closeError), true};
    }
    return {};
}

// A regular file's size and the milliseconds since it last changed, at `now`.
struct FileState {
    std::int64_t size = 0;
    std::int64_t ageMs = 0;
};

std::optional<FileState> regularFile(const std::filesystem::path& path,
                                     std::chrono::system_clock::time_point now) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return FileState{static_cast<std::int64_t>(status.st_size),
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - changed).count()};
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

std::int64_t ModelStore::resumePoint(const WhisperModel& model) const {
    const auto partial = regularFile(partPath(model), clock_.wallNow());
    return DownloadResume::resumeFrom(partial ? std::optional(partial->size) : std::nullopt,
                                      partial ? partial->ageMs : 0, model.size);
}

void ModelStore::transfer(Downloader& downloader) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const WhisperModel& model = downloader.model;
    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        downloader.end(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
        return;
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.part = partPath(model);
    transfer.downloader = &downloader;
    transfer.closing = closing_.get();
    transfer.from = resumePoint(model);

    const std::string url = config_.baseURL + model.id;
    const std::string agent = std::string(BuildInfo::displayName) + "/" + BuildInfo::version;
    const std::string range = std::to_string(transfer.from) + "-";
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
    if (transfer.from > 0) {
        // The plain Range header: a server that ignores it answers 200 and the file starts over.
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
        log("model " + model.id + " download resumes at byte " + std::to_string(transfer.from));
    }
    const CURLcode result = curl_easy_perform(c);
    if (!transfer.answer && result == CURLE_OK) {
        decide(transfer);  // an answer without a body
    }
    const int closeError = transfer.file.close();

    Ending end = ending(transfer, result, closeError, folder());
    if (end.error) {
        if (end.dropPartial) {
            std::error_code ignored;
            std::filesystem::remove(transfer.part, ignored);
        }
        downloader.end(std::move(end.error));
        return;
    }
    finish(downloader);
}

void ModelStore::finish(Downloader& downloader) {
    const WhisperModel& model = downloader.model;
    const auto part = partPath(model);
    std::string digest;
    try {
        digest = sha256Hex(part);
    } catch (const std::exception& e) {
        downloader.end(e.what());  // the part file stays; the next download starts it anew
        return;
    }
    if (digest != model.sha256) {
        // A wrong file is never resumed: it is set aside like a model that fails verification.
        if (!ModelFolder::quarantine(part, badPath(model))) {
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
        }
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

void ModelStore::removeLeftovers() {
    transfers_->async([this] {
        const auto now = clock_.wallNow();
        std::vector<std::filesystem::path> leftovers;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder(), error), end; !error && it != end;
             it.increment(error)) {
            const auto file = regularFile(it->path(), now);
            if (file && DownloadResume::isLeftover(it->path().filename().string(), file->ageMs)) {
                leftovers.push_back(it->path());
            }
        }
        for (const auto& path : leftovers) {
            std::error_code ignored;
            if (std::filesystem::remove(path, ignored)) {
                log("removed the leftover download " + path.filename().string());
            }
        }
    });
}
