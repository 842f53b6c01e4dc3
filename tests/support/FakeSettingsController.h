#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Dictation/settings/SettingsController.h"

// The controller as the settings windows see it: its own live fields, a model catalogue, and a
// record of every operation asked of it ("setEngine openai", "ask write claude", …).
class FakeSettingsController final : public SettingsController {
  public:
    Observable<Status>& status() override { return status_; }
    Observable<CleanupEngine>& engine() override { return engine_; }
    Observable<CleanupEngine>& cloudProvider() override { return cloudProvider_; }
    Observable<std::string>& engineMessage() override { return engineMessage_; }
    Observable<std::string>& lastSkip() override { return lastSkip_; }
    Observable<std::int64_t>& vocabularyLeftOut() override { return vocabularyLeftOut_; }

    void setHotkeyCode(std::int64_t code) override {
        hotkeyCode = code;
        if (hotkeyChanged) {
            hotkeyChanged(code);
        }
    }
    void setWriteHotkeyCode(std::int64_t code) override {
        writeHotkeyCode = code;
        if (writeHotkeyChanged) {
            writeHotkeyChanged(code);
        }
    }

    // Refuses on-device when it is not selectable, like the start-up; a cloud engine becomes the
    // cloud provider too.
    void setEngine(CleanupEngine e) override {
        calls.push_back("setEngine " + rawValue(e));
        if (e == CleanupEngine::onDevice && !onDeviceSelectable) {
            engineMessage_ = OnDeviceAvailability::unsupported.text() + ".";
            return;
        }
        engineMessage_ = "";
        engine_ = e;
        if (isCloud(e)) {
            cloudProvider_ = e;
        }
    }
    void setCloudProvider(CleanupEngine p) override {
        calls.push_back("setCloudProvider " + rawValue(p));
        cloudProvider_ = p;
    }
    void markChosen(const std::string& reason) override { calls.push_back("markChosen " + reason); }
    void askCloudConfirmation(CleanupEngine e, ConsentDialog dialog) override {
        calls.push_back(std::string("ask ") +
                        (dialog == ConsentDialog::write ? "write " : "cleanup ") + rawValue(e));
    }
    OnDeviceAvailability onDeviceAvailability() override {
        return onDeviceSelectable ? OnDeviceAvailability::available
                                  : OnDeviceAvailability::unsupported;
    }
    std::vector<WhisperModel> models() override { return catalogue; }
    bool isPresent(const WhisperModel& model) override {
        for (const auto& id : present) {
            if (id == model.id) {
                return true;
            }
        }
        return false;
    }
    std::string currentModelID() override { return current; }
    void switchModel(const std::string& id) override {
        calls.push_back("switchModel " + id);
        if (id != current) {
            current = id;
        }
    }
    void reportProblem() override { calls.push_back("reportProblem"); }

    std::vector<std::string> calls;
    // What the two monitors watch.
    std::int64_t hotkeyCode = 61;
    std::int64_t writeHotkeyCode = -1;
    // Called after each change of those (a test may hand them to real monitors).
    std::function<void(std::int64_t)> hotkeyChanged;
    std::function<void(std::int64_t)> writeHotkeyChanged;
    bool onDeviceSelectable = false;
    std::vector<WhisperModel> catalogue = WhisperModel::all;
    std::vector<std::string> present;
    std::string current = WhisperModel::all.front().id;

  private:
    Observable<Status> status_{Status{Status::Kind::ready}};
    Observable<CleanupEngine> engine_{CleanupEngine::claude};
    Observable<CleanupEngine> cloudProvider_{CleanupEngine::claude};
    Observable<std::string> engineMessage_{""};
    Observable<std::string> lastSkip_{""};
    Observable<std::int64_t> vocabularyLeftOut_{0};
};
