#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Dictation/base/Log.h"

// Collects every text passed to log() while it lives (one at a time per process).
class LogCapture {
  public:
    LogCapture() {
        EventLog::setTap([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~LogCapture() { EventLog::setTap(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Whether some line contains `part`.
    bool contains(const std::string& part) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
