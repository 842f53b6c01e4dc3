#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/settings/SettingsModel.h"
#include "Dictation/views/LocalModelRow.h"
#include "DictationKit/Subscription.h"

class APIKeyField;
class AppKeysList;
class DelayRow;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

// The settings window's content: five sections ("General", "Write mode", "Cleanup",
// "Vocabulary", "Advanced: paste") bound to a settings model and to the dictation controller's live
// fields. Every control changes the model (or the controller) at once; the model's and the
// controller's changes show at once. Main thread only.
class SettingsView final : public QWidget {
  public:
    // `openURL` opens the privacy page of a cloud engine. `localModel`, when given, is the
    // on-device engine's model row; it shows in place of the on-device availability line, while
    // On-device is the engine.
    SettingsView(std::shared_ptr<SettingsModel> model,
                 std::function<void(const std::string&)> openURL,
                 std::unique_ptr<LocalModelRow> localModel = nullptr, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The window's width and its heights.
    static constexpr int windowWidth = 560;
    static constexpr int minimumWindowHeight = 360;
    static constexpr int idealWindowHeight = 660;

    SettingsModel& model() { return *model_; }

    // Says under the live preview and bubble rows where the preview shows on this desktop when
    // it is not a bubble (hidden until then).
    void showPreviewPlace(const std::string& text);

    // The speech model picker's entry for `model`: its short name, with " (downloads)" while its
    // file is missing and, once measured, what it costs on this machine ("Base English — 0.3 s
    // per second of speech"); and the detail under the picker ("fast, 148 MB").
    static std::string modelEntryLabel(const WhisperModel& model, bool present,
                                       std::optional<double> cost = std::nullopt);
    static std::string modelDetail(const WhisperModel& model);
    // The cleanup engine picker's entry label for `engine`.
    static std::string engineEntryLabel(CleanupEngine engine, bool selectable);
    // The key line of the Cleanup section.
    static std::string keyLine(CleanupEngine provider, bool stored);
    // The privacy link's text for a cloud engine.
    static std::string privacyLinkText(CleanupEngine engine);

    QSize sizeHint() const override;

    // What this desktop needs the user to know about the hotkeys (where its own shortcut dialog
    // sets the keys), shown above the command lines under the hold-to-talk key; "" shows none.
    void showHotkeyNote(const std::string& note);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* generalSection();
    QWidget* writeSection();
    QWidget* cleanupSection();
    QWidget* pasteSection();
    void observe();
    void refreshAll();
    void refreshGeneral();
    void refreshWrite();
    void refreshCleanup();
    void refreshPaste();
    void refreshModels();

    std::shared_ptr<SettingsModel> model_;
    SettingsController& controller_;
    std::function<void(const std::string&)> openURL_;

    // General
    QComboBox* hotkey_ = nullptr;
    QLabel* triggerCommands_ = nullptr;
    QComboBox* speechModel_ = nullptr;
    QLabel* modelDetail_ = nullptr;
    QLabel* previewPlace_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* sounds_ = nullptr;
    QCheckBox* livePreview_ = nullptr;
    QComboBox* bubbleStyle_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    // Write mode
    QCheckBox* writeEnabled_ = nullptr;
    QComboBox* writeKey_ = nullptr;
    QLabel* hotkeyMessage_ = nullptr;
    QLabel* pickWriteKey_ = nullptr;
    QLabel* writeCaption_ = nullptr;
    // Cleanup
    QComboBox* engine_ = nullptr;
    QButtonGroup* provider_ = nullptr;
    QLabel* engineMessage_ = nullptr;
    QLabel* onDevice_ = nullptr;
    LocalModelRow* localModel_ = nullptr;
    QFormLayout* cleanupForm_ = nullptr;
    QLabel* disclosure_ = nullptr;
    QLabel* privacy_ = nullptr;
    QLabel* notConfirmed_ = nullptr;
    QLabel* keyLine_ = nullptr;
    APIKeyField* keyField_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* skipLine_ = nullptr;
    QPushButton* report_ = nullptr;
    // Advanced: paste
    DelayRow* pasteLocal_ = nullptr;
    DelayRow* restoreLocal_ = nullptr;
    AppKeysList* appKeys_ = nullptr;
    DelayRow* restoreRDP_ = nullptr;
    QComboBox* rdpKeys_ = nullptr;
    QCheckBox* restoreClipboardRDP_ = nullptr;
    QCheckBox* refocusRDP_ = nullptr;

    // Last: they go first, so nothing reaches a half-destroyed view.
    std::vector<Subscription> subscriptions_;
    Subscription consentWatch_;
};
