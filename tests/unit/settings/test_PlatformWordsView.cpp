// No word of the macOS build in any text this build shows: the statuses, notices, menu rows,
// permission rows, first-run, report and dialog texts from the functions and tables the
// application takes them from, and every text of the settings, first-run key, hotkeys and
// permissions windows as drawn offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Dictation/app/MenuContent.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/linux/OSVersion.h"
#include "Dictation/settings/CleanupReport.h"
#include "Dictation/settings/FirstRunKeyModel.h"
#include "Dictation/settings/PermissionRows.h"
#include "Dictation/settings/SettingsModel.h"
#include "Dictation/views/FirstRunKeyView.h"
#include "Dictation/views/HotkeysView.h"
#include "Dictation/views/PermissionsView.h"
#include "Dictation/views/SettingsView.h"
#include "DictationKit/CleanupSkip.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/Report.h"
#include "DictationKit/Status.h"
#include "DictationKit/Write.h"
#include "DictationKit/WriteFailure.h"
#include "DictationKit/WriteRefusal.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

using Texts = std::vector<std::string>;

const std::vector<CleanupEngine> engines{CleanupEngine::claude, CleanupEngine::openai,
                                         CleanupEngine::onDevice, CleanupEngine::off};

// The words that name macOS things. Those made of letters count only as whole words ("Mac" in
// "Mac's" but not in "machine").
const Texts macWords{
    "Keychain",         "\u2318",        "Cmd",        "Mac",        "macOS",
    "Option",           "Command",       "Fn / Globe", "Globe",      "Accessibility",
    "Input Monitoring", "com.microsoft", "Apple",      "Windows App"};

bool letter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The macOS words in `text`.
Texts macWordsIn(const std::string& text) {
    Texts found;
    for (const std::string& word : macWords) {
        const bool wholeWord = letter(word.front()) && letter(word.back());
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const bool startsWord = at == 0 || !letter(text[at - 1]);
            const std::size_t end = at + word.size();
            const bool endsWord = end == text.size() || !letter(text[end]);
            if (!wholeWord || (startsWord && endsWord)) {
                found.push_back(word);
                break;
            }
        }
    }
    return found;
}

void add(Texts& all, const std::string& text) {
    all.push_back(text);
}

// --- The texts the application builds from its tables and functions --------------------------

Texts statusTexts() {
    Texts all;
    for (int kind = 0; kind <= static_cast<int>(Status::Kind::notice); ++kind) {
        add(all, statusText(Status(static_cast<Status::Kind>(kind))));
    }
    add(all, statusText(Status::downloading(42)));
    return all;
}

Texts noticeTexts() {
    Texts all{Status::clipboardFailedNotice, std::string(Write::bubbleText)};
    for (CleanupEngine provider : {CleanupEngine::claude, CleanupEngine::openai}) {
        add(all, WriteRefusal::noKey(provider).notice());
        add(all, WriteRefusal::notConfirmed(provider).notice());
    }
    for (WriteFailure failure :
         {WriteFailure::failed, WriteFailure::timeout, WriteFailure::cutOff, WriteFailure::empty}) {
        add(all, notice(failure));
    }
    return all;
}

// The availability of the on-device runtime this build makes.
OnDeviceAvailability onDeviceAvailabilityHere() {
    ManualQueue background{"background"};
    ManualQueue utility{"utility"};
    SystemClock clock;
    return OnDeviceRuntime(std::make_shared<NoOnDeviceModel>(), background, utility, clock)
        .availability();
}

// What the on-device engine says here, and the message when it is chosen anyway.
Texts onDeviceTexts() {
    const std::string text = onDeviceAvailabilityHere().text();
    return {text, text + "."};
}

Texts skipTexts() {
    Texts all;
    for (const CleanupSkip& skip : {CleanupSkip::failed, CleanupSkip::timeout, CleanupSkip::refused,
                                    CleanupSkip::truncated, CleanupSkip::rejected}) {
        add(all, skip.text());
        add(all, Report::lastSkipLine(skip.text()));
    }
    return all;
}

void menuTitles(const std::vector<MenuRow>& rows, Texts& all) {
    for (const MenuRow& row : rows) {
        add(all, row.title);
        add(all, row.shortcut);
        menuTitles(row.rows, all);
    }
}

Texts menuTexts() {
    Texts all;
    for (const std::string& status : statusTexts()) {
        for (CleanupEngine engine : engines) {
            for (CleanupEngine provider : {CleanupEngine::claude, CleanupEngine::openai}) {
                for (bool cleaned : {false, true}) {
                    MenuState state;
                    state.status = Status::showing(status);
                    state.engine = engine;
                    state.cloudProvider = provider;
                    state.lastWasCleaned = cleaned;
                    state.lastSkip = cleaned ? "" : CleanupSkip::timeout.text();
                    state.onDeviceSelectable = false;
                    state.appName = applicationName();
                    menuTitles(menuRows(state), all);
                }
            }
        }
    }
    return all;
}

Texts permissionTexts() {
    Texts all{PermissionRows::headline("Talvex")};
    for (MicrophoneStatus microphone :
         {MicrophoneStatus::notDetermined, MicrophoneStatus::denied, MicrophoneStatus::restricted,
          MicrophoneStatus::authorized}) {
        for (int grants = 0; grants < 8; ++grants) {
            const PermissionRows::States states{microphone, (grants & 1) != 0, (grants & 2) != 0,
                                                (grants & 4) != 0};
            for (const PermissionRows::Shown& row : PermissionRows::rows(states, "Talvex")) {
                add(all, row.label);
                add(all, row.buttonTitle);
            }
        }
    }
    for (const FirstRunKey::KeyChoice& key : FirstRunKey::keyChoices) {
        for (bool live : {false, true}) {
            add(all, PermissionRows::hint(key.label, live));
        }
    }
    return all;
}

Texts firstRunAndDisclosureTexts() {
    Texts all;
    for (CleanupEngine engine : engines) {
        add(all, FirstRunKey::message(engine, "Talvex"));
        add(all, FirstRunKey::fieldLabel(engine));
        add(all, FirstRunKey::placeholder(engine));
        add(all, Disclosure::caption(engine));
        add(all, Disclosure::confirmTitle(engine));
        add(all, Disclosure::confirm(engine));
        add(all, Disclosure::notConfirmed(engine));
        add(all, Disclosure::privacy(engine));
    }
    for (std::string_view text :
         {Disclosure::onDeviceTitle, Disclosure::checkImportant, Disclosure::claudeConfirmTitle,
          Disclosure::claudeConfirm, Disclosure::claudeContinue, Disclosure::claudeUseOnDevice,
          Disclosure::claudeOff}) {
        add(all, std::string(text));
    }
    return all;
}

Texts reportTexts() {
    Texts all{Report::menuTitle,    Report::sheetTitle,        Report::sheetNote,
              Report::includeTitle, Report::noRecentDictation, Report::continueTitle,
              Report::cancelTitle,  Report::noTranscriptLine,  Report::transcriptLine,
              Report::subject};
    for (bool last : {false, true}) {
        const ReportSheet::Sheet sheet = CleanupReport::sheetFor(last);
        for (const std::string& text : {sheet.message, sheet.informativeText, sheet.checkboxTitle,
                                        sheet.continueTitle, sheet.cancelTitle}) {
            add(all, text);
        }
    }
    const Report::Dictation dictation{"um hello", "Hello."};
    for (CleanupEngine engine : engines) {
        add(all, Report::body("1.0 (1)", osVersionString(), engine, CleanupSkip::timeout.text(),
                              dictation));
        add(all, Report::body("1.0 (1)", osVersionString(), engine, std::nullopt, std::nullopt));
    }
    return all;
}

Texts settingsModelTexts() {
    return {SettingsModel::savingMessage,       SettingsModel::savedMessage,
            SettingsModel::saveFailedMessage,   SettingsModel::removedMessage,
            SettingsModel::removeFailedMessage, SettingsModel::loginItemPrefix};
}

// --- The texts of the windows as drawn ------------------------------------------------------

// Every text a widget under `root` shows: window titles, labels, buttons, every entry of every
// picker, placeholders and tool tips.
void widgetTexts(const QWidget& root, Texts& all) {
    std::vector<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        add(all, widget->windowTitle().toStdString());
        add(all, widget->toolTip().toStdString());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(all, label->text().toStdString());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(all, button->text().toStdString());
        }
        if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < box->count(); ++i) {
                add(all, box->itemText(i).toStdString());
            }
        }
        if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
            add(all, line->placeholderText().toStdString());
        }
    }
}

class PlatformWordsTest : public ::testing::Test {
  protected:
    PlatformWordsTest() {
        qtTestApp();
        registerDefaultPreferences(prefs);
    }

    void settle() {
        for (int round = 0; round < 5; ++round) {
            secretQueue.runAll();
            main.runUntilIdle();
        }
    }
    std::shared_ptr<SettingsModel> settingsModel() {
        auto model = SettingsModel::create({prefs, main, keys, loginItem, controller});
        settle();
        return model;
    }

    // The settings window for each engine and cloud provider, with and without a stored key.
    Texts settingsWindowTexts() {
        Texts all;
        for (bool stored : {false, true}) {
            if (stored) {
                secrets->put(service, "anthropic", "sk-ant-stored");
                secrets->put(service, "openai", "sk-stored");
            }
            for (CleanupEngine engine : engines) {
                controller->engine() = engine;
                controller->cloudProvider() = isCloud(engine) ? engine : CleanupEngine::claude;
                controller->engineMessage() =
                    engine == CleanupEngine::onDevice ? onDeviceTexts().back() : "";
                controller->lastSkip() = CleanupSkip::timeout.text();
                SettingsView view(settingsModel(), [](const std::string&) {});
                view.show();
                settle();
                widgetTexts(view, all);
            }
        }
        return all;
    }

    Texts firstRunKeyWindowTexts() {
        Texts all;
        for (CleanupEngine engine : engines) {
            FirstRunKeyView view(FirstRunKeyModel::make(
                engine, {keys, [](CleanupEngine) {}, [](const std::string&) {},
                         onDeviceAvailabilityHere(), "Talvex"}));
            view.show();
            widgetTexts(view, all);
        }
        return all;
    }

    Texts hotkeysWindowTexts() {
        HotkeysView view(settingsModel());
        view.show();
        Texts all;
        widgetTexts(view, all);
        return all;
    }

    Texts permissionsWindowTexts() {
        Texts all;
        FakeKeyboardTaps taps;
        auto hotkey = std::make_shared<Hotkey>(prefs, taps, main);
        auto permissions = std::make_shared<FakePermissions>();
        for (bool granted : {false, true}) {
            permissions->microphone =
                granted ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
            permissions->accessibility = granted;
            permissions->inputMonitoring = granted;
            PermissionsView view(
                PermissionsView::Services{permissions, hotkey, &prefs, &main, "Talvex"});
            view.show();
            widgetTexts(view, all);
        }
        return all;
    }

    const std::string service = "app.talvex.Talvex";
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
};

// The check itself finds every word of the macOS entry, and none of this build's words.
TEST(PlatformWords, TheCheckFindsEachMacOSWordAndNoneOfTheLinuxWords) {
    const auto fields = [](const PlatformWords& w) {
        return Texts{std::string(w.keyStore),
                     std::string(w.pasteChord),
                     std::string(w.rightAltKey),
                     std::string(w.rightSuperKey),
                     std::string(w.onDeviceNeeds),
                     std::string(w.onDeviceEngine),
                     std::string(w.computer),
                     std::string(w.remoteDesktopClients),
                     std::string(w.remoteDesktopClient),
                     std::string(w.systemName),
                     std::string(w.pastePermission),
                     std::string(w.pastePermissionRow),
                     std::string(w.keyboardPermission)};
    };
    for (const std::string& word : fields(PlatformWords::macOS)) {
        EXPECT_FALSE(macWordsIn(word).empty()) << word;
    }
    for (const std::string& word : fields(PlatformWords::linuxDesktop)) {
        EXPECT_EQ(macWordsIn(word), Texts{}) << word;
    }
    EXPECT_EQ(macWordsIn("Cmd+V"), Texts{"Cmd"});
    EXPECT_EQ(macWordsIn("Fn / Globe"), (Texts{"Fn / Globe", "Globe"}));
    EXPECT_EQ(macWordsIn("your Mac's language"), Texts{"Mac"});
    EXPECT_EQ(macWordsIn("a machine with Commands and Options"), Texts{});
    EXPECT_EQ(&PlatformWords::here(), &PlatformWords::linuxDesktop);
}

// The macOS entry holds the macOS build's own texts.
TEST(PlatformWords, TheMacOSEntryKeepsItsTexts) {
    const PlatformWords& mac = PlatformWords::macOS;
    EXPECT_EQ(mac.keyStore, "Keychain");
    EXPECT_EQ(mac.pasteChord, "\u2318V");
    EXPECT_EQ(mac.rightAltKey, "Right Option");
    EXPECT_EQ(mac.rightSuperKey, "Right Command");
    EXPECT_EQ(mac.onDeviceNeeds, "macOS 26");
    EXPECT_EQ(mac.onDeviceEngine, "Apple Intelligence");
    EXPECT_EQ(mac.computer, "Mac");
    EXPECT_EQ(mac.remoteDesktopClients,
              "Windows App / Microsoft Remote Desktop (com.microsoft.rdc.macos)");
    EXPECT_EQ(mac.remoteDesktopClient, "Windows App");
    EXPECT_EQ(mac.systemName, "macOS");
    EXPECT_EQ(mac.pastePermission, "Accessibility");
    EXPECT_EQ(mac.pastePermissionRow, "Device Control and Data Access / Accessibility");
    EXPECT_EQ(mac.keyboardPermission, "Input Monitoring");
    EXPECT_TRUE(mac.fnKey);
    EXPECT_FALSE(PlatformWords::linuxDesktop.fnKey);
}

TEST_F(PlatformWordsTest, NoMacOSWordInAnyTextThisBuildShows) {
    const std::vector<std::pair<const char*, std::function<Texts()>>> sources{
        {"status", statusTexts},
        {"notice", noticeTexts},
        {"on-device", onDeviceTexts},
        {"cleanup skip", skipTexts},
        {"menu", menuTexts},
        {"permissions", permissionTexts},
        {"first run and disclosure", firstRunAndDisclosureTexts},
        {"report", reportTexts},
        {"settings messages", settingsModelTexts},
        {"settings window", [this] { return settingsWindowTexts(); }},
        {"first-run key window", [this] { return firstRunKeyWindowTexts(); }},
        {"hotkeys window", [this] { return hotkeysWindowTexts(); }},
        {"permissions window", [this] { return permissionsWindowTexts(); }},
    };
    std::set<std::string> seen;
    for (const auto& [name, texts] : sources) {
        const Texts shown = texts();
        EXPECT_FALSE(shown.empty()) << name;
        for (const std::string& text : shown) {
            EXPECT_EQ(macWordsIn(text), Texts{}) << name << ": " << text;
            seen.insert(text);
        }
    }
    // The scan reaches the texts that carry this build's words.
    const auto sawPart = [&](const std::string& part) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
        });
    };
    for (const std::string& part :
         {std::string("Saved to keyring."), std::string("API key: stored in keyring \u2713"),
          std::string("Copied: focus changed, press Ctrl+V"),
          std::string("Could not use the clipboard: nothing pasted"),
          std::string("Hotkey off: needs Paste keys (XTest)"),
          std::string("On-device cleanup needs a local model"),
          std::string("On-device (needs a local model)"), std::string("on this computer"),
          std::string("Remote Desktop clients (FreeRDP, Remmina)."), std::string("\nSystem: "),
          std::string("Paste keys (XTest) (hotkey + paste)"),
          std::string("Keyboard watch (XInput 2) (hotkey)"), std::string("Hold Right Alt,"),
          std::string("Right Super"), std::string("Shift+Insert"),
          std::string("so the client picks up"), std::string("on-device AI (a local model)")}) {
        EXPECT_TRUE(sawPart(part)) << part;
    }
}

}  // namespace
