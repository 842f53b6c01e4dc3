#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class SerialQueue;

// The one log of the process: each line is "yyyy-MM-dd HH:mm:ss.SSS text\n" in local time,
// written to standard error and appended to the log file. Writing happens on the serial "log"
// queue; callers never wait for the disk and never see a failure.
class EventLog {
  public:
    // `file` is the log file; its folder is created now (a failure is ignored).
    // `errorFd` receives every line too (standard error in production).
    EventLog(std::filesystem::path file, int errorFd);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void write(std::string text);
    // Waits until every line queued so far is written.
    void flush();
    const std::filesystem::path& file() const { return file_; }

    // The process-wide log, created on first use at the default location.
    static EventLog& shared();
    // The default location: $XDG_STATE_HOME (or ~/.local/state) / Dictation/dictation.log.
    static std::filesystem::path defaultFile();

    // Tests: every text passed to log() also goes to `tap`, synchronously on the caller's thread.
    using Tap = std::function<void(const std::string&)>;
    static void setTap(Tap tap);

  private:
    void append(const std::string& text);

    std::filesystem::path file_;
    int errorFd_;
    std::unique_ptr<SerialQueue> queue_;
};

// Logs one line; callable from any thread, returns at once.
void log(std::string text);

// Location of the log file, for "Open Log".
std::filesystem::path logFileURL();
