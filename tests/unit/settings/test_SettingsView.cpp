// The settings window's content offscreen: every section's controls and texts, bound to the
// settings model and to the controller's live fields.
#include "Dictation/views/SettingsView.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "Dictation/base/Preferences.h"
#include "Dictation/settings/Ticker.h"
#include "Dictation/views/APIKeyField.h"
#include "Dictation/views/DelayRow.h"
#include "Dictation/views/LocalModelRow.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/WriteGate.h"
#include "DictationKit/WriteHotkey.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

using Texts = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";

std::string text(const QString& s) {
    return s.toStdString();
}

Texts entries(const QComboBox& box) {
    Texts all;
    for (int i = 0; i < box.count(); ++i) {
        all.push_back(text(box.itemText(i)));
    }
    return all;
}

// The local model with the state the test sets; it records what the row asks of it.
class FakeLocalModel final : public LocalModelSource {
  public:
    const std::vector<CleanupModel>& catalogue() const override {
        return CleanupModelCatalog::builtIn();
    }
    CleanupModel chosen() const override { return chosenModel; }
    LocalCleanupModel::State state() const override { return modelState; }
    double downloadFraction() const override { return fraction; }
    std::string failure() const override { return reason; }
    void choose(const CleanupModel& entry) override {
        chosenModel = entry;
        chosenIDs.push_back(entry.file.id);
    }
    void download() override { ++downloads; }

    CleanupModel chosenModel = CleanupModelCatalog::builtIn().front();
    LocalCleanupModel::State modelState = LocalCleanupModel::State::notDownloaded;
    double fraction = 0.0;
    std::string reason;
    std::vector<std::string> chosenIDs;
    int downloads = 0;
};

bool entryEnabled(const QComboBox& box, int index) {
    const auto* items = qobject_cast<const QStandardItemModel*>(box.model());
    return items->item(index)->isEnabled();
}

class SettingsViewTest : public ::testing::Test {
  protected:
    SettingsViewTest() {
        qtTestApp();
        registerDefaultPreferences(prefs);
    }

    // Makes the model and the view from the current preferences and controller.
    SettingsView& open(std::shared_ptr<LocalModelSource> localModel = nullptr) {
        model = SettingsModel::create({prefs, main, keys, loginItem, controller});
        settle();
        view = std::make_unique<SettingsView>(
            model, [this](const std::string& url) { opened.push_back(url); },
            localModel ? std::make_unique<LocalModelRow>(localModel, main) : nullptr);
        view->show();
        return *view;
    }
    void settle() {
        for (int round = 0; round < 5; ++round) {
            secretQueue.runAll();
            main.runUntilIdle();
        }
    }
    template <typename W>
    W& find(const char* name) {
        W* widget = view->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    std::string label(const char* name) { return text(find<QLabel>(name).text()); }
    bool shown(const char* name) { return find<QLabel>(name).isVisible(); }
    // Chooses the entry titled `title`, as a click in the open list does.
    void choose(const char* name, const std::string& title) {
        auto& box = find<QComboBox>(name);
        const int index = box.findText(QString::fromStdString(title));
        ASSERT_GE(index, 0) << title;
        box.setCurrentIndex(index);
        emit box.activated(index);
    }
    std::string selected(const char* name) { return text(find<QComboBox>(name).currentText()); }
    // Every text of the labels in the view, in order.
    Texts labels() {
        Texts all;
        for (const QLabel* l : view->findChildren<QLabel*>()) {
            all.push_back(text(l->text()));
        }
        return all;
    }
    bool hasLabel(const std::string& t) {
        const Texts all = labels();
        return std::find(all.begin(), all.end(), t) != all.end();
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    ManualMainQueue main;
    ManualQueue secretQueue{"keychain-settings"};
    InlineQueue background;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<APIKeyStore> keys =
        APIKeyStore::make({secrets, service, &main, &background, &secretQueue});
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeSettingsController> controller = std::make_shared<FakeSettingsController>();
    std::shared_ptr<SettingsModel> model;
    std::unique_ptr<SettingsView> view;
    Texts opened;
    LogCapture logs;
};

TEST_F(SettingsViewTest, FiveSectionsWithTheirRowsAtTheWindowsSize) {
    open();
    Texts headers;
    for (const QLabel* l : view->findChildren<QLabel*>("sectionHeader")) {
        headers.push_back(text(l->text()));
    }
    EXPECT_EQ(headers,
              (Texts{"General", "Write mode", "Cleanup", "Vocabulary", "Advanced: paste"}));
    for (const std::string row :
         {"Hold-to-talk key", "Speech model", "Bubble style", "Write key", "Cleanup engine",
          "Cloud provider", "Paste delay", "Restore delay", "Remote Desktop paste keys", "Local",
          "Remote Desktop", "Remote Desktop clients (FreeRDP, Remmina).",
          "Talvex switches to itself and back (about 0.1 s) so the client picks up the new text "
          "before the paste keys."}) {
        EXPECT_TRUE(hasLabel(row)) << row;
    }
    EXPECT_EQ(text(find<QCheckBox>("sounds").text()), "Start/stop sounds");
    EXPECT_EQ(text(find<QCheckBox>("livePreview").text()), "Show live preview");
    EXPECT_EQ(text(find<QCheckBox>("launchAtLogin").text()), "Launch at login");
    EXPECT_EQ(text(find<QCheckBox>("writeEnabled").text()), "Write mode");
    EXPECT_EQ(text(find<QCheckBox>("restoreClipboardRDP").text()),
              "Restore clipboard after Remote Desktop paste");
    EXPECT_EQ(text(find<QCheckBox>("refocusRDP").text()), "Refocus Remote Desktop before paste");
    EXPECT_EQ(text(find<QPushButton>("report").text()), "Report a cleanup problem\u2026");

    EXPECT_EQ(view->width(), 560);
    EXPECT_EQ(view->minimumHeight(), 360);
    EXPECT_EQ(view->sizeHint().height(), 660);
}

TEST_F(SettingsViewTest, GeneralPickersShowTheKeysTheModelsAndTheLiveStatus) {
    controller->present = {"ggml-large-v3-turbo-q5_0.bin"};
    open();
    EXPECT_EQ(
        entries(find<QComboBox>("hotkey")),
        (Texts{"Right Alt", "Right Super", "Right Control", "Right Shift", "F13", "F14", "F15"}));
    EXPECT_EQ(selected("hotkey"), "Right Alt");
    // Under the key: what a desktop shortcut can run instead, to be copied from here.
    EXPECT_EQ(label("triggerCommands"),
              "Any desktop shortcut can run: talvex --toggle (Write: talvex --write-toggle)");
    EXPECT_TRUE(shown("triggerCommands"));
    EXPECT_TRUE(find<QLabel>("triggerCommands").textInteractionFlags() & Qt::TextSelectableByMouse);
    // Where the desktop's shortcut dialog sets the keys, that comes first; without a note the
    // command lines stand alone again.
    view->showHotkeyNote("On this desktop the keys are set in the desktop's shortcut dialog.");
    EXPECT_EQ(label("triggerCommands"),
              "On this desktop the keys are set in the desktop's shortcut dialog.\nAny desktop "
              "shortcut can run: talvex --toggle (Write: talvex --write-toggle)");
    view->showHotkeyNote("");
    EXPECT_EQ(label("triggerCommands"),
              "Any desktop shortcut can run: talvex --toggle (Write: talvex --write-toggle)");
    EXPECT_EQ(
        entries(find<QComboBox>("speechModel")),
        (Texts{"Large v3 Turbo q5", "Small English (downloads)", "Base English (downloads)"}));
    EXPECT_EQ(selected("speechModel"), "Large v3 Turbo q5");
    EXPECT_EQ(label("modelDetail"), "best, 574 MB");
    EXPECT_EQ(label("status"), "Status: Ready");
    EXPECT_EQ(entries(find<QComboBox>("bubbleStyle")), (Texts{"Comic", "Classic"}));

    choose("hotkey", "F13");
    EXPECT_EQ(prefs.integer(PrefKey::hotkeyCode), 105);
    EXPECT_EQ(controller->hotkeyCode, 105);

    choose("speechModel", "Base English (downloads)");
    EXPECT_EQ(controller->calls.back(), "switchModel ggml-base.en.bin");
    EXPECT_EQ(label("modelDetail"), "fast, 148 MB");
    controller->status() = Status::downloading(12);
    EXPECT_EQ(label("status"), "Status: Downloading model\u2026 12%") << "the status follows";
    auto& models = find<QComboBox>("speechModel");
    models.showPopup();
    models.view()->setCurrentIndex(models.model()->index(0, 0));  // the user moves in the list
    controller->status() = Status::downloading(13);
    EXPECT_TRUE(models.view()->isVisible());
    EXPECT_EQ(models.view()->currentIndex().row(), 0) << "a status change leaves the list as is";
    models.hidePopup();
    controller->present.push_back("ggml-base.en.bin");
    controller->status() = Status::Kind::ready;
    EXPECT_EQ(selected("speechModel"), "Base English") << "a downloaded model loses its note";

    find<QCheckBox>("sounds").click();
    EXPECT_FALSE(prefs.boolean(PrefKey::sounds));
    find<QCheckBox>("livePreview").click();
    EXPECT_FALSE(prefs.boolean(PrefKey::livePreview));
    choose("bubbleStyle", "Classic");
    EXPECT_EQ(prefs.string(PrefKey::bubbleStyle), "classic");
    find<QCheckBox>("launchAtLogin").click();
    EXPECT_TRUE(loginItem->enabled);
}

// The picker shows what each measured model costs on this machine, from the figures the final
// transcriptions store; a model not yet measured (or a figure that is no number) shows nothing,
// and a figure stored while the window is open shows at once.
TEST_F(SettingsViewTest, TheModelPickerShowsTheMeasuredCostOfEachModel) {
    controller->present = {"ggml-large-v3-turbo-q5_0.bin", "ggml-base.en.bin"};
    prefs.setDictionary(
        PrefKey::modelCosts,
        {{"ggml-base.en.bin", 0.3}, {"ggml-small.en.bin", "fast"}, {"other.bin", 2}});
    open();
    EXPECT_EQ(entries(find<QComboBox>("speechModel")),
              (Texts{"Large v3 Turbo q5", "Small English (downloads)",
                     "Base English \u2014 0.3 s per second of speech"}));

    prefs.setDictionary(PrefKey::modelCosts,
                        {{"ggml-base.en.bin", 0.34}, {"ggml-large-v3-turbo-q5_0.bin", 7.04}});
    EXPECT_EQ(
        entries(find<QComboBox>("speechModel")),
        (Texts{"Large v3 Turbo q5 \u2014 7.0 s per second of speech", "Small English (downloads)",
               "Base English \u2014 0.3 s per second of speech"}));
    EXPECT_EQ(selected("speechModel"), "Large v3 Turbo q5 \u2014 7.0 s per second of speech");
    choose("speechModel", "Base English \u2014 0.3 s per second of speech");
    EXPECT_EQ(controller->calls.back(), "switchModel ggml-base.en.bin");
}

TEST_F(SettingsViewTest, ALoginItemThatRefusesPutsTheToggleBackAndSaysWhy) {
    open();
    loginItem->failure = "Read-only file system";
    auto& toggle = find<QCheckBox>("launchAtLogin");
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(shown("message"));
    EXPECT_EQ(label("message"), "Launch at login: Read-only file system");
}

TEST_F(SettingsViewTest, TheWriteKeyPickerFollowsWriteModeAndTheHoldToTalkKey) {
    open();
    auto& writeKey = find<QComboBox>("writeKey");
    EXPECT_EQ(entries(writeKey).front(), "None");
    EXPECT_EQ(writeKey.count(), 8);
    EXPECT_EQ(writeKey.findText("Fn / Globe"), -1) << "no Fn / Globe key here";
    EXPECT_FALSE(writeKey.isEnabled()) << "Write mode is off";
    EXPECT_FALSE(shown("pickWriteKey"));
    EXPECT_FALSE(shown("hotkeyMessage"));
    EXPECT_EQ(label("writeCaption"), WriteGate::caption(CleanupEngine::claude));

    find<QCheckBox>("writeEnabled").click();
    EXPECT_TRUE(writeKey.isEnabled());
    EXPECT_TRUE(shown("pickWriteKey"));
    EXPECT_EQ(label("pickWriteKey"), "Pick a Write key to use Write mode.");
    EXPECT_EQ(find<QLabel>("pickWriteKey").palette().color(QPalette::WindowText),
              QColor(0xFF, 0x95, 0x00));
    EXPECT_FALSE(entryEnabled(writeKey, writeKey.findText("Right Alt")))
        << "the hold-to-talk key cannot be the Write key";
    EXPECT_TRUE(entryEnabled(writeKey, writeKey.findText("Right Super")));

    choose("writeKey", "Right Super");
    EXPECT_FALSE(shown("pickWriteKey"));
    EXPECT_EQ(controller->writeHotkeyCode, 54);

    // The hold-to-talk picker offers the Write key; choosing it is refused.
    choose("hotkey", "Right Super");
    EXPECT_EQ(selected("hotkey"), "Right Alt");
    EXPECT_TRUE(shown("hotkeyMessage"));
    EXPECT_EQ(label("hotkeyMessage"), WriteHotkey::collisionMessage);
    choose("hotkey", "F15");
    EXPECT_FALSE(shown("hotkeyMessage"));
    EXPECT_TRUE(entryEnabled(writeKey, writeKey.findText("Right Alt")));
    EXPECT_FALSE(entryEnabled(writeKey, writeKey.findText("F15")));

    controller->setCloudProvider(CleanupEngine::openai);
    EXPECT_EQ(label("writeCaption"), WriteGate::caption(CleanupEngine::openai));
}

TEST_F(SettingsViewTest, CleanupShowsTheEnginesTheirTextsAndTheKeyLine) {
    open();
    auto& engine = find<QComboBox>("engine");
    EXPECT_EQ(entries(engine),
              (Texts{"Cloud: Claude", "On-device (needs a local model)", "Off (raw)"}));
    EXPECT_FALSE(entryEnabled(engine, 1));
    EXPECT_EQ(selected("engine"), "Cloud: Claude");
    EXPECT_EQ(label("onDeviceAvailability"), OnDeviceAvailability::unsupported.text());
    EXPECT_EQ(label("disclosure"), Disclosure::caption(CleanupEngine::claude));
    EXPECT_TRUE(shown("privacyLink"));
    EXPECT_NE(label("privacyLink").find(">Anthropic privacy policy<"), std::string::npos);
    EXPECT_TRUE(shown("notConfirmed"));
    EXPECT_EQ(label("notConfirmed"),
              "Claude isn't confirmed yet: dictations paste raw until you choose Continue.");
    EXPECT_EQ(label("keyLine"), "Anthropic API key: none (raw text is pasted)");
    EXPECT_FALSE(shown("skipLine"));
    EXPECT_FALSE(shown("engineMessage"));

    emit find<QLabel>("privacyLink").linkActivated("https://www.anthropic.com/legal/privacy");
    EXPECT_EQ(opened, (Texts{"https://www.anthropic.com/legal/privacy"}));

    // A consent given elsewhere clears the line at once.
    prefs.setBoolean("claudeConfirmed", true);
    EXPECT_FALSE(shown("notConfirmed"));

    // The segmented provider picker moves a cloud engine along.
    find<QPushButton>("provider-openai").click();
    EXPECT_EQ(controller->engine().get(), CleanupEngine::openai);
    EXPECT_EQ(entries(engine),
              (Texts{"Cloud: OpenAI", "On-device (needs a local model)", "Off (raw)"}));
    EXPECT_NE(label("privacyLink").find(">OpenAI API data privacy<"), std::string::npos);
    EXPECT_EQ(label("keyLine"), "OpenAI API key: none (raw text is pasted)");
    EXPECT_EQ(text(find<APIKeyField>("apiKeyField").caption()->text()), "OpenAI API key");

    // With the engine off only the provider (and the key line) change.
    choose("engine", "Off (raw)");
    EXPECT_FALSE(shown("privacyLink"));
    EXPECT_FALSE(shown("notConfirmed"));
    EXPECT_EQ(label("disclosure"), Disclosure::caption(CleanupEngine::off));
    find<QPushButton>("provider-claude").click();
    EXPECT_EQ(selected("engine"), "Off (raw)");
    EXPECT_EQ(controller->cloudProvider().get(), CleanupEngine::claude);
    EXPECT_EQ(controller->calls.back(), "markChosen by the user");
    EXPECT_EQ(label("keyLine"), "Anthropic API key: none (raw text is pasted)");

    controller->engineMessage() = "On-device cleanup needs a local model.";
    EXPECT_TRUE(shown("engineMessage"));
    controller->lastSkip() = "took longer than 3 s";
    EXPECT_EQ(label("skipLine"), "Last on-device cleanup skipped: took longer than 3 s");
    find<QPushButton>("report").click();
    EXPECT_EQ(controller->calls.back(), "reportProblem");
}

TEST_F(SettingsViewTest, TheKeyRowSavesAndRemovesThroughTheModel) {
    open();
    auto& row = find<APIKeyField>("apiKeyField");
    EXPECT_FALSE(row.removeButton()->isEnabled());
    QTest::keyClicks(row.field(), "  ");
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_FALSE(shown("message")) << "only spaces: nothing";

    QTest::keyClicks(row.field(), "sk-ant-9");
    EXPECT_EQ(model->keyInput.get(), "  sk-ant-9");
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_EQ(label("message"), "Saving\u2026");
    settle();
    EXPECT_EQ(label("message"), "Saved to keyring.");
    EXPECT_EQ(label("keyLine"), "Anthropic API key: stored in keyring \u2713");
    EXPECT_EQ(row.field()->text(), "");
    EXPECT_TRUE(row.removeButton()->isEnabled());
    EXPECT_TRUE(logs.contains("settings: provider=claude API key saved to keyring"));
    EXPECT_FALSE(logs.contains("sk-ant-9"));

    row.removeButton()->click();
    settle();
    EXPECT_EQ(label("message"), "Removed.");
    EXPECT_EQ(label("keyLine"), "Anthropic API key: none (raw text is pasted)");
    EXPECT_FALSE(row.removeButton()->isEnabled());

    // A key saved in another window shows through the key store.
    keys->saveAPIKey("sk-ant-other", CleanupEngine::claude, "first-run", [](bool) {});
    settle();
    EXPECT_EQ(label("keyLine"), "Anthropic API key: stored in keyring \u2713");
}

TEST_F(SettingsViewTest, DelayRowsShowTheFlooredValueAndStepWithinTheirRange) {
    prefs.setInteger(PrefKey::restoreDelayLocal, 40);
    prefs.setInteger(PrefKey::pasteDelayLocal, 1995);
    open();
    auto& paste = find<DelayRow>("pasteLocal");
    auto& restore = find<DelayRow>("restoreLocal");
    auto& rdp = find<DelayRow>("restoreRDP");
    EXPECT_EQ(text(restore.valueLabel()->text()), "100 ms");
    EXPECT_EQ(prefs.integer(PrefKey::restoreDelayLocal), 40) << "shown, not stored";
    EXPECT_FALSE(restore.downButton()->isEnabled()) << "at the floor";
    EXPECT_EQ(text(rdp.valueLabel()->text()), "1500 ms");
    EXPECT_EQ(restore.valueLabel()->font().fixedPitch() ||
                  QFontInfo(restore.valueLabel()->font()).fixedPitch(),
              true)
        << "digits of fixed width";

    restore.upButton()->click();
    EXPECT_EQ(text(restore.valueLabel()->text()), "150 ms");
    EXPECT_EQ(prefs.integer(PrefKey::restoreDelayLocal), 150);

    paste.upButton()->click();
    EXPECT_EQ(prefs.integer(PrefKey::pasteDelayLocal), 2000) << "the range ends at 2000";
    EXPECT_FALSE(paste.upButton()->isEnabled());
    paste.downButton()->click();
    EXPECT_EQ(prefs.integer(PrefKey::pasteDelayLocal), 1990) << "step 10";

    rdp.downButton()->click();
    EXPECT_EQ(prefs.integer(PrefKey::restoreDelayRDP), 1450) << "step 50";

    EXPECT_EQ(entries(find<QComboBox>("rdpKeys")),
              (Texts{"Auto (Ctrl+V, Ctrl+Shift+V in terminals)", "Ctrl+V", "Ctrl+Shift+V",
                     "Shift+Insert"}));
    for (const auto& [entry, stored] : std::vector<std::pair<std::string, std::string>>{
             {"Shift+Insert", "shiftInsert"},
             {"Ctrl+Shift+V", "ctrlShift"},
             {"Ctrl+V", "ctrl"},
             {"Auto (Ctrl+V, Ctrl+Shift+V in terminals)", "auto"},
         }) {
        choose("rdpKeys", entry);
        EXPECT_EQ(prefs.string(PrefKey::rdpPasteKeys), stored) << entry;
    }
    find<QCheckBox>("restoreClipboardRDP").click();
    EXPECT_FALSE(prefs.boolean(PrefKey::restoreClipboardRDP));
    find<QCheckBox>("refocusRDP").click();
    EXPECT_FALSE(prefs.boolean(PrefKey::refocusRemoteDesktop));
}

TEST_F(SettingsViewTest, DelayRowsTakeTheirRangeAndStepFromThePreferenceTable) {
    const struct {
        const char* row;
        std::string key;
    } rows[] = {
        {"pasteLocal", PrefKey::pasteDelayLocal},
        {"restoreLocal", PrefKey::restoreDelayLocal},
        {"restoreRDP", PrefKey::restoreDelayRDP},
    };
    open();
    for (const auto& r : rows) {
        const PreferenceSpec& spec = preferenceSpec(r.key);
        ASSERT_TRUE(spec.floor && spec.ceiling && spec.step) << r.row;
        auto& row = find<DelayRow>(r.row);
        row.setValue(*spec.floor);
        EXPECT_FALSE(row.downButton()->isEnabled()) << r.row << " at the floor";
        row.stepUp();
        EXPECT_EQ(prefs.integer(r.key), *spec.floor + *spec.step) << r.row << " one step up";
        row.setValue(*spec.ceiling);
        EXPECT_FALSE(row.upButton()->isEnabled()) << r.row << " at the ceiling";
        row.stepDown();
        EXPECT_EQ(prefs.integer(r.key), *spec.ceiling - *spec.step) << r.row << " one step down";
    }
}

TEST_F(SettingsViewTest, EntryLabelsOfTheModelAndEnginePickers) {
    const struct {
        std::string name;
        bool present;
        std::optional<double> cost;
        std::string entry;
        std::string detail;
    } models[] = {
        {"Base English (fast, 148 MB)", false, {}, "Base English (downloads)", "fast, 148 MB"},
        {"Small English (488 MB)", true, {}, "Small English", "488 MB"},
        {"Tiny", true, {}, "Tiny", ""},
        {"Base English (fast, 148 MB)", true, 0.3, "Base English \u2014 0.3 s per second of speech",
         "fast, 148 MB"},
        {"Small English (488 MB)", false, 1.25,
         "Small English (downloads) \u2014 1.2 s per second of speech", "488 MB"},
    };
    for (const auto& m : models) {
        const WhisperModel entry{"id", m.name, "", 0};
        EXPECT_EQ(SettingsView::modelEntryLabel(entry, m.present, m.cost), m.entry);
        EXPECT_EQ(SettingsView::modelDetail(entry), m.detail);
    }
    EXPECT_EQ(SettingsView::engineEntryLabel(CleanupEngine::onDevice, true), "On-device");
    EXPECT_EQ(SettingsView::keyLine(CleanupEngine::openai, true),
              "OpenAI API key: stored in keyring \u2713");
}

TEST_F(SettingsViewTest, ThePasteKeysPickerShowsTheStoredSetting) {
    const std::pair<std::string, std::string> cases[] = {
        {"auto", "Auto (Ctrl+V, Ctrl+Shift+V in terminals)"},
        {"cmd", "Ctrl+V"},  // both post Ctrl+V
        {"ctrl", "Ctrl+V"},
        {"ctrlShift", "Ctrl+Shift+V"},
        {"shiftInsert", "Shift+Insert"},
        {"Shift+Insert", "Auto (Ctrl+V, Ctrl+Shift+V in terminals)"},
    };
    for (const auto& [stored, entry] : cases) {
        prefs.setString(PrefKey::rdpPasteKeys, stored);
        open();
        EXPECT_EQ(selected("rdpKeys"), entry) << stored;
    }
}

// The applications pasted into recently, each with a picker of its paste keys: choosing stores
// the choice by application id at once; a paste while the window is open adds its application.
TEST_F(SettingsViewTest, EachRecentApplicationHasItsPasteKeysPicker) {
    prefs.setArray(PrefKey::recentPasteApps,
                   nlohmann::json::parse(R"([{"app": "Emacs", "keys": "shiftInsert"},
                                             {"app": "org.example.Notes", "keys": "cmd"}])"));
    prefs.setDictionary(PrefKey::appPasteKeys, {{"notesterm", "shiftInsert"}});
    open();
    EXPECT_TRUE(hasLabel("Paste keys per application"));
    EXPECT_TRUE(hasLabel("Emacs (last: Shift+Insert)"));
    EXPECT_TRUE(hasLabel("org.example.Notes (last: Ctrl+V)"));
    EXPECT_TRUE(hasLabel("notesterm")) << "chosen for, not pasted into recently";
    EXPECT_FALSE(find<QLabel>("appKeysEmpty").isVisible());
    EXPECT_EQ(entries(find<QComboBox>("appKeys-Emacs")),
              (Texts{"Automatic (Shift+Insert)", "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert"}));
    EXPECT_EQ(selected("appKeys-Emacs"), "Automatic (Shift+Insert)");
    EXPECT_EQ(selected("appKeys-org.example.Notes"), "Automatic (Ctrl+V)");
    EXPECT_EQ(selected("appKeys-notesterm"), "Shift+Insert");

    choose("appKeys-org.example.Notes", "Ctrl+Shift+V");
    EXPECT_EQ(prefs.dictionary(PrefKey::appPasteKeys),
              (nlohmann::json{{"notesterm", "shiftInsert"}, {"org.example.notes", "ctrlShift"}}));
    EXPECT_EQ(selected("appKeys-org.example.Notes"), "Ctrl+Shift+V");
    choose("appKeys-notesterm", "Automatic (Ctrl+V)");
    EXPECT_EQ(prefs.dictionary(PrefKey::appPasteKeys),
              (nlohmann::json{{"org.example.notes", "ctrlShift"}}));

    // A paste while the window is open: its application comes first.
    prefs.setArray(PrefKey::recentPasteApps,
                   nlohmann::json::parse(R"([{"app": "Gvim", "keys": "shiftInsert"},
                                             {"app": "Emacs", "keys": "shiftInsert"},
                                             {"app": "org.example.Notes", "keys": "ctrlShift"}])"));
    EXPECT_TRUE(hasLabel("Gvim (last: Shift+Insert)"));
    EXPECT_TRUE(hasLabel("org.example.Notes (last: Ctrl+Shift+V)"));
    EXPECT_FALSE(hasLabel("notesterm")) << "no choice and not recent: gone";
    EXPECT_EQ(selected("appKeys-org.example.Notes"), "Ctrl+Shift+V");
}

TEST_F(SettingsViewTest, WithoutApplicationsTheListSaysWhatWillShow) {
    open();
    EXPECT_TRUE(find<QLabel>("appKeysEmpty").isVisible());
    EXPECT_EQ(label("appKeysEmpty"), "The applications Talvex pastes into show here.");
    EXPECT_TRUE(view->findChildren<QComboBox*>(QRegularExpression("^appKeys-")).isEmpty());
}

}  // namespace

// The on-device model row: the chosen model's name and size with its state in place of the
// availability line, while On-device is the engine; the state is read again on the next tick of
// the main queue's timer.
TEST_F(SettingsViewTest, LocalModelRowShowsTheChosenModelsState) {
    using State = LocalCleanupModel::State;
    const auto local = std::make_shared<FakeLocalModel>();
    open(local);
    EXPECT_FALSE(shown("onDeviceAvailability"));
    EXPECT_FALSE(find<QComboBox>("localModel").isVisible()) << "shown for the Claude engine";
    controller->engine() = CleanupEngine::onDevice;
    EXPECT_TRUE(find<QComboBox>("localModel").isVisible());
    EXPECT_FALSE(shown("onDeviceAvailability"));
    EXPECT_EQ(label("localModelState"), "Qwen2.5 0.5B Instruct (398 MB): Not downloaded");

    struct Case {
        State state;
        double fraction;
        std::string failure;
        std::string text;
        bool downloadShown;
    };
    const Case cases[] = {
        {State::downloading, 0.0, "", "Downloading 0%", false},
        {State::downloading, 0.427, "", "Downloading 42%", false},
        {State::loading, 1.0, "", "Loading\u2026", false},
        {State::ready, 1.0, "", "Ready", false},
        {State::failed, 1.0, "the file did not match its digest",
         "Failed: the file did not match its digest", false},
        {State::notDownloaded, 0.0, "", "Not downloaded", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        local->modelState = c.state;
        local->fraction = c.fraction;
        local->reason = c.failure;
        main.advance(Ticker::intervalMs);
        EXPECT_EQ(label("localModelState"), "Qwen2.5 0.5B Instruct (398 MB): " + c.text);
        EXPECT_EQ(find<QPushButton>("localModelDownload").isVisible(), c.downloadShown);
    }
}

TEST_F(SettingsViewTest, LocalModelRowDownloadsAndChoosesModels) {
    const auto local = std::make_shared<FakeLocalModel>();
    open(local);
    controller->engine() = CleanupEngine::onDevice;
    EXPECT_EQ(entries(find<QComboBox>("localModel")),
              (Texts{"Qwen2.5 0.5B Instruct (398 MB)", "Qwen2.5 1.5B Instruct (1.1 GB)"}));
    EXPECT_EQ(selected("localModel"), "Qwen2.5 0.5B Instruct (398 MB)");

    find<QPushButton>("localModelDownload").click();
    EXPECT_EQ(local->downloads, 1);

    choose("localModel", "Qwen2.5 1.5B Instruct (1.1 GB)");
    EXPECT_EQ(local->chosenIDs, (Texts{"qwen2.5-1.5b-instruct-q4_k_m.gguf"}));
    EXPECT_EQ(label("localModelState"), "Qwen2.5 1.5B Instruct (1.1 GB): Not downloaded");
}

// Where the desktop has no bubble, a line under the preview rows says where the preview shows;
// elsewhere there is no such line.
TEST_F(SettingsViewTest, APreviewPlaceShowsUnderThePreviewRowsOnlyWhenGiven) {
    open();
    EXPECT_FALSE(shown("previewPlace"));
    EXPECT_EQ(label("previewPlace"), "");

    const std::string place =
        "On this desktop the live preview shows in the tray icon's tooltip, not in a bubble.";
    view->showPreviewPlace(place);
    EXPECT_TRUE(shown("previewPlace"));
    EXPECT_EQ(label("previewPlace"), place);
}

// Without a local model the availability line stays, as on a build without one.
TEST_F(SettingsViewTest, WithoutALocalModelTheAvailabilityLineShows) {
    open();
    EXPECT_EQ(view->findChild<QComboBox*>("localModel"), nullptr);
    EXPECT_TRUE(shown("onDeviceAvailability"));
}
