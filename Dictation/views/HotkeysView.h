#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/settings/SettingsModel.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;

// The content of the hotkeys window "Choose your keys": the hold-to-talk key, Write mode and
// the Write key, edited on a settings model of its own so every change is stored and applied at
// once. "Continue" (or Return) closes the window; so does Escape. Main thread only.
class HotkeysView final : public QWidget {
  public:
    explicit HotkeysView(std::shared_ptr<SettingsModel> model);

    SettingsModel& model() { return *model_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showHotkey(std::int64_t code);
    void showWriteHotkey(std::int64_t code);
    void showWriteEnabled(bool enabled);
    void showMessage(const std::string& message);

    std::shared_ptr<SettingsModel> model_;
    QComboBox* hotkey_ = nullptr;
    QCheckBox* writeEnabled_ = nullptr;
    QComboBox* writeHotkey_ = nullptr;
    QLabel* message_ = nullptr;
    Observable<std::int64_t>::Subscription hotkeyWatch_;
    Observable<std::int64_t>::Subscription writeHotkeyWatch_;
    Observable<bool>::Subscription writeEnabledWatch_;
    Observable<std::string>::Subscription messageWatch_;
};
