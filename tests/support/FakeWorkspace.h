#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/platform/ThisApplication.h"
#include "Dictation/platform/Workspace.h"

// The desktop's applications for unit tests: the test sets the frontmost application and sees
// the activations and opened URLs. `activationMakesFrontmost` makes an activation take effect at
// once. Thread-safe (the paste queue asks for the frontmost application).
class FakeWorkspace final : public Workspace {
  public:
    std::optional<FocusTarget> frontmostApplication() override {
        std::lock_guard lock(mutex);
        ++frontmostQueries;
        return frontmost;
    }
    bool tellsFocus() const override { return focusKnown; }
    bool activate(std::int32_t pid) override {
        std::lock_guard lock(mutex);
        activations.push_back(pid);
        const bool known = pidKnown(pid);
        if (known && activationMakesFrontmost) {
            frontmost = FocusTarget{pid, appIdOf(pid)};
        }
        return known;
    }
    bool hasApplication(std::int32_t pid) override {
        std::lock_guard lock(mutex);
        return pidKnown(pid);
    }
    bool open(const std::string& urlOrPath) override {
        std::lock_guard lock(mutex);
        opened.push_back(urlOrPath);
        return openSucceeds;
    }

    void setFrontmost(std::optional<FocusTarget> target) {
        std::lock_guard lock(mutex);
        frontmost = std::move(target);
    }

    std::mutex mutex;
    std::optional<FocusTarget> frontmost;
    // False for a desktop that does not tell which application has the focus.
    bool focusKnown = true;
    // Applications that activate() finds.
    std::vector<FocusTarget> running;
    bool activationMakesFrontmost = true;
    bool openSucceeds = true;
    std::vector<std::int32_t> activations;
    std::vector<std::string> opened;
    int frontmostQueries = 0;

  private:
    bool pidKnown(std::int32_t pid) const {
        for (const auto& app : running) {
            if (app.pid == pid) {
                return true;
            }
        }
        return false;
    }
    std::optional<std::string> appIdOf(std::int32_t pid) const {
        for (const auto& app : running) {
            if (app.pid == pid) {
                return app.appId;
            }
        }
        return std::nullopt;
    }
};

// This system as an application, for unit tests.
class FakeThisApplication final : public ThisApplication {
  public:
    bool isActive() override { return active; }
    void activateIgnoringOtherApps() override {
        ++activations;
        if (activationMakesActive) {
            active = true;
        }
    }
    bool hasVisibleMainWindow() override { return visibleMainWindow; }

    bool active = false;
    bool activationMakesActive = true;
    bool visibleMainWindow = false;
    int activations = 0;
};
