#pragma once

#include <mutex>

// Stops a transcription: shared between the one that raises it (the preview, or the controller
// when the user cancels) and the transcription it started, which only reads it. Once raised it
// stays raised.
class AbortFlag {
  public:
    void raise() {
        std::lock_guard guard(lock_);
        value_ = true;
    }
    bool value() const {
        std::lock_guard guard(lock_);
        return value_;
    }

  private:
    mutable std::mutex lock_;
    bool value_ = false;
};
