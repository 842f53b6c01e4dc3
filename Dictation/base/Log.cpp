#include "Dictation/base/Log.h"

#include <fcntl.h>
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

}  // namespace

EventLog::EventLog(std::filesystem::path file, int errorFd)
    : file_(std::move(file)), errorFd_(errorFd), queue_(std::make_unique<SerialQueue>("log")) {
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
    int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        return;
    }
    writeAll(fd, line);
    ::close(fd);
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
