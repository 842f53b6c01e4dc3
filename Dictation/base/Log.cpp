#include "Dictation/base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>

#include "Dictation/base/XdgDirs.h"
#include "DictationKit/Dispatch.h"

namespace {

std::mutex tapMutex;
EventLog::Tap& tapSlot() {
    static EventLog::Tap tap;
    return tap;
}

std::string stamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
    return text;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

constexpr mode_t ownerOnly = 0600;

// Opens `file` for appending, created readable by its owner only; a file found with a wider
// mode is narrowed.
int openOwnerOnly(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0777) != ownerOnly) {
        ::fchmod(fd, ownerOnly);
    }
    return fd;
}

// Whether a file of `size` bytes is rotated before `lineBytes` more are written: when they would
// take it past `cap`. An empty file never is, so a line longer than the cap is still written.
bool rotationDue(std::uintmax_t size, std::size_t lineBytes, std::uintmax_t cap) {
    return size > 0 && size + lineBytes > cap;
}

}  // namespace

EventLog::EventLog(std::filesystem::path file, int errorFd, std::uintmax_t capBytes)
    : file_(std::move(file)),
      errorFd_(errorFd),
      capBytes_(capBytes),
      queue_(std::make_unique<SerialQueue>("log")) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
}

EventLog::~EventLog() = default;

void EventLog::write(std::string text) {
    queue_->async([this, text = std::move(text)] { append(text); });
}

void EventLog::flush() {
    queue_->drain();
}

void EventLog::append(const std::string& text) {
    const std::string line = stamp(std::chrono::system_clock::now()) + " " + text + "\n";
    writeAll(errorFd_, line);
    const int fd = openForLine(line.size());
    if (fd < 0) {
        return;
    }
    writeAll(fd, line);
    ::close(fd);
}

int EventLog::openForLine(std::size_t lineBytes) {
    const int fd = openOwnerOnly(file_);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 ||
        !rotationDue(static_cast<std::uintmax_t>(info.st_size), lineBytes, capBytes_)) {
        return fd;
    }
    ::close(fd);
    // rename() replaces the file kept from the rotation before. Should it fail, the lines go on
    // being appended rather than lost.
    ::rename(file_.c_str(), rotatedFile(file_).c_str());
    return openOwnerOnly(file_);
}

std::filesystem::path EventLog::rotatedFile(const std::filesystem::path& file) {
    return file.string() + ".1";
}

std::filesystem::path EventLog::defaultFile() {
    return xdgBaseDir("XDG_STATE_HOME", std::filesystem::path(".local") / "state") / "Dictation" /
           "dictation.log";
}

EventLog& EventLog::shared() {
    static EventLog instance(defaultFile(), STDERR_FILENO);
    return instance;
}

void EventLog::setTap(Tap tap) {
    std::lock_guard lock(tapMutex);
    tapSlot() = std::move(tap);
}

void log(std::string text) {
    {
        std::lock_guard lock(tapMutex);
        if (tapSlot()) {
            tapSlot()(text);
        }
    }
    EventLog::shared().write(std::move(text));
}

std::filesystem::path logFileURL() {
    return EventLog::shared().file();
}
