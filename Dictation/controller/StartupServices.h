#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "DictationKit/CleanupEngine.h"

// The windows and alerts the start-up opens. Main thread only. A close handler runs once, on
// the main thread, when its window closes.
class StartupWindows {
  public:
    virtual ~StartupWindows() = default;
    using OnClose = std::function<void()>;
    // The first-run key window for `engine`.
    virtual void openFirstRunKey(CleanupEngine engine, OnClose onClose) = 0;
    // The hotkeys window.
    virtual void openHotkeys(OnClose onClose) = 0;
    // The permissions window with its title.
    virtual void openPermissions(const std::string& title) = 0;
    // The permissions window is open (visible or minimised).
    virtual bool permissionsOpen() = 0;
    // A modal alert with one button "OK".
    virtual void alert(const std::string& message, const std::string& informative) = 0;
};

// The Whisper model files as the start-up needs them (the model store provides them).
class ModelSource {
  public:
    virtual ~ModelSource() = default;

    // How a verification before a load ended.
    struct Verification {
        enum class Kind { verified, redownload, failed };
        Kind kind = Kind::verified;
        std::string message;  // why, for failed
    };
    // Called on the download's thread with the fraction downloaded (0…1).
    using Progress = std::function<void(double fraction)>;
    // Called once on the download's thread: nothing on success, else the error's description.
    using Completion = std::function<void(std::optional<std::string> error)>;

    // The id of the chosen model.
    virtual std::string chosenId() = 0;
    // The chosen model's file is there and complete.
    virtual bool isComplete(const std::string& id) = 0;
    // Checks the file; a mismatch sets it aside so that it is downloaded again. Blocks (hashing):
    // called on the "whisper" queue.
    virtual Verification verify(const std::string& id) = 0;
    virtual std::filesystem::path folder() = 0;
    // Starts the download and returns at once.
    virtual void download(const std::string& id, Progress progress, Completion completion) = 0;
};
