#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class SerialQueue;

// The one log of the process: each line is "yyyy-MM-dd HH:mm:ss.SSS text\n" in local time,
// written to standard error and appended to the log file. Writing happens on the serial "log"
// queue; callers never wait for the disk and never see a failure.
//
// The log file is readable by its owner only (0600; a file found with a wider mode is narrowed
// at the next line). When a line would take it past the size cap, the file is renamed to
// "<name>.1", replacing the one kept before, and a new file is started: at most one old file.
class EventLog {
  public:
    // The size cap of the log file.
    static constexpr std::uintmax_t defaultCapBytes = std::uintmax_t{5} * 1024 * 1024;

    // `file` is the log file; its folder is created now (a failure is ignored).
    // `errorFd` receives every line too (standard error in production).
    EventLog(std::filesystem::path file, int errorFd, std::uintmax_t capBytes = defaultCapBytes);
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
    // Where the file goes when it is rotated: "dictation.log.1" beside "dictation.log".
    static std::filesystem::path rotatedFile(const std::filesystem::path& file);

    // Tests: every text passed to log() also goes to `tap`, synchronously on the caller's thread.
    using Tap = std::function<void(const std::string&)>;
    static void setTap(Tap tap);

  private:
    void append(const std::string& text);
    // The log file open for appending `lineBytes` more, rotated first when they would take it
    // past the cap; -1 when it cannot be opened.
    int openForLine(std::size_t lineBytes);

    std::filesystem::path file_;
    int errorFd_;
    std::uintmax_t capBytes_;
    std::unique_ptr<SerialQueue> queue_;
};

// Logs one line; callable from any thread, returns at once.
void log(std::string text);

// Location of the log file, for "Open Log".
std::filesystem::path logFileURL();
