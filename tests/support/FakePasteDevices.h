#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/ModifierState.h"
#include "Dictation/platform/ThisApplication.h"
#include "Dictation/platform/Workspace.h"
#include "DictationKit/Clock.h"

// Test doubles of the devices around a paste, on a (virtual) clock.

// Records every posted step with the time it was posted.
class RecordingKeyPoster final : public KeyPoster {
  public:
    struct Post {
        KeyStep step;
        std::int64_t atMs = 0;
    };
    explicit RecordingKeyPoster(Clock& clock) : clock_(clock) {}
    bool post(const KeyStep& step) override {
        std::function<void(std::size_t)> hook;
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({step, clock_.nowMs()});
            hook = onPost_;
            count = posts_.size();
        }
        if (hook) {
            hook(count);
        }
        return true;
    }
    // Called on the posting thread after each post with the number of posts so far.
    void onPost(std::function<void(std::size_t)> hook) {
        std::lock_guard lock(mutex_);
        onPost_ = std::move(hook);
    }
    std::vector<Post> posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }

  private:
    Clock& clock_;
    std::mutex mutex_;
    std::vector<Post> posts_;
    std::function<void(std::size_t)> onPost_;
};

// Holds `flags` until the clock reaches `untilMs`.
class HeldModifiers final : public ModifierState {
  public:
    explicit HeldModifiers(Clock& clock) : clock_(clock) {}
    void hold(std::uint64_t flags, std::int64_t untilMs) {
        std::lock_guard lock(mutex_);
        flags_ = flags;
        untilMs_ = untilMs;
    }
    std::uint64_t flagsNow() override {
        std::lock_guard lock(mutex_);
        return clock_.nowMs() < untilMs_ ? flags_ : 0;
    }

  private:
    Clock& clock_;
    std::mutex mutex_;
    std::uint64_t flags_ = 0;
    std::int64_t untilMs_ = 0;
};

// The desktop and this system in it, by process identifier: an activation takes effect a set
// time later on the clock (or never). Main thread only, apart from the frontmost application.
class TimedDesktop final : public Workspace, public ThisApplication {
  public:
    static constexpr std::int32_t selfPid = 1;
    static constexpr std::int64_t never = -1;

    explicit TimedDesktop(Clock& clock) : clock_(clock) {}

    void launch(const FocusTarget& app) { apps_[app.pid] = app; }
    void bringToFront(std::int32_t pid) {
        front_ = pid;
        pendingFront_.reset();
    }

    std::optional<FocusTarget> frontmostApplication() override {
        if (lookupCostMs > 0) {
            clock_.sleepMs(lookupCostMs);
        }
        settle();
        if (!front_ || apps_.count(*front_) == 0) {
            return std::nullopt;
        }
        return apps_.at(*front_);
    }
    bool tellsFocus() const override { return focusKnown; }
    bool activate(std::int32_t pid) override {
        activations.push_back(pid);
        if (apps_.count(pid) == 0) {
            return false;
        }
        if (targetDelayMs != never) {
            pendingFront_ = {pid, clock_.nowMs() + targetDelayMs};
        }
        return true;
    }
    // As on X11, a window that gives no process id (0) belongs to no application.
    bool hasApplication(std::int32_t pid) override { return pid > 0 && apps_.count(pid) != 0; }
    bool open(const std::string&) override { return false; }
    void activateIgnoringOtherApps() override {
        activations.push_back(selfPid);
        if (selfDelayMs != never) {
            pendingFront_ = {selfPid, clock_.nowMs() + selfDelayMs};
        }
    }
    bool isActive() override {
        settle();
        return front_ == selfPid;
    }
    bool hasVisibleMainWindow() override { return mainWindow; }

    // How long activations take to show; `never` for never.
    std::int64_t selfDelayMs = 20;
    // False for a desktop that does not tell which application has the focus.
    bool focusKnown = true;
    std::int64_t targetDelayMs = 30;
    bool mainWindow = false;
    // How long asking for the frontmost application takes.
    std::int64_t lookupCostMs = 0;
    std::vector<std::int32_t> activations;

  private:
    void settle() {
        if (pendingFront_ && clock_.nowMs() >= pendingFront_->second) {
            front_ = pendingFront_->first;
            pendingFront_.reset();
        }
    }

    Clock& clock_;
    std::map<std::int32_t, FocusTarget> apps_{{selfPid, FocusTarget{selfPid, "app.talvex.Talvex"}}};
    std::optional<std::int32_t> front_;
    std::optional<std::pair<std::int32_t, std::int64_t>> pendingFront_;
};
