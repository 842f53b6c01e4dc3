// The settings model without a display: what each change stores, applies and logs, the key
// operations on the key-store queue, and the login item.
#include "Dictation/settings/SettingsModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "DictationKit/WriteHotkey.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";
const std::string collision = WriteHotkey::collisionMessage;

class SettingsModelTest : public ::testing::Test {
  protected:
    SettingsModelTest() { registerDefaultPreferences(prefs); }

    std::shared_ptr<SettingsModel> make(std::shared_ptr<LoginItem> item = nullptr) {
        auto model =
            SettingsModel::create({prefs, main, keys, item ? item : loginItem, controller});
        settle();
        logs.clear();
        return model;
    }
    // Runs the key-store queue and the main queue until both are idle.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            secretQueue.runAll();
            main.runUntilIdle();
        }
    }
    std::int64_t storedInteger(const std::string& key) { return prefs.integer(key); }
    std::optional<PreferenceStore::Value> onDisk(const std::string& key) {
        PreferenceStore reread(dir.path() / "preferences.json");
        return reread.object(key);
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
    LogCapture logs;
};

TEST_F(SettingsModelTest, StartsFromThePreferencesWithTheDelaysShownAtTheirFloors) {
    prefs.setInteger(PrefKey::hotkeyCode, 62);
    prefs.setBoolean(PrefKey::writeModeEnabled, true);
    prefs.setInteger(PrefKey::writeHotkeyCode, 105);
    prefs.setBoolean(PrefKey::sounds, false);
    prefs.setString(PrefKey::bubbleStyle, "Classic");  // not exactly "classic": comic
    prefs.setString(PrefKey::rdpPasteKeys, "ctrl");
    prefs.setInteger(PrefKey::pasteDelayLocal, 5);
    prefs.setInteger(PrefKey::restoreDelayLocal, 40);
    prefs.setInteger(PrefKey::restoreDelayRDP, 2500);
    prefs.setBoolean(PrefKey::refocusRemoteDesktop, false);
    loginItem->enabled = true;
    controller->current = "ggml-small.en.bin";

    auto model = make();
    EXPECT_EQ(model->hotkey.get(), 62);
    EXPECT_TRUE(model->writeEnabled.get());
    EXPECT_EQ(model->writeHotkey.get(), 105);
    EXPECT_EQ(model->modelID.get(), "ggml-small.en.bin");
    EXPECT_FALSE(model->sounds.get());
    EXPECT_TRUE(model->livePreview.get());
    EXPECT_EQ(model->bubbleStyle.get(), BubbleStyle::comic);
    EXPECT_TRUE(model->launchAtLogin.get());
    EXPECT_EQ(model->rdpKeys.get(), PasteKeys::ctrl);
    EXPECT_EQ(model->pasteLocal.get(), 20);
    EXPECT_EQ(model->restoreLocal.get(), 100);
    EXPECT_EQ(model->restoreRDP.get(), 2500);
    EXPECT_TRUE(model->restoreClipboardRDP.get());
    EXPECT_FALSE(model->refocusRDP.get());
    EXPECT_EQ(model->keyInput.get(), "");
    EXPECT_EQ(model->message.get(), "");
    EXPECT_EQ(model->hotkeyMessage.get(), "");

    // The floors are shown, not stored, until the control changes.
    EXPECT_EQ(storedInteger(PrefKey::pasteDelayLocal), 5);
    EXPECT_EQ(storedInteger(PrefKey::restoreDelayLocal), 40);
    model->setRestoreLocal(150);
    EXPECT_EQ(onDisk(PrefKey::restoreDelayLocal), 150);
    EXPECT_EQ(storedInteger(PrefKey::pasteDelayLocal), 5);
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_TRUE(controller->calls.empty()) << "opening the window asks nothing of the controller";
}

// The paste keys per application: the rows are the recent applications and those chosen for;
// a choice is stored under the application's id in lower case, "Automatic" removes it, and a
// paste into another application shows once the list is read again.
TEST_F(SettingsModelTest, PasteKeysPerApplicationAreListedAndStoredById) {
    using Row = AppPasteKeys::Row;
    prefs.setArray(PrefKey::recentPasteApps,
                   nlohmann::json::parse(R"([{"app": "Emacs", "keys": "shiftInsert"},
                                             {"app": "Mousepad", "keys": "cmd"}])"));
    prefs.setDictionary(PrefKey::appPasteKeys, {{"xterm", "ctrlShift"}});
    auto model = make();
    EXPECT_EQ(model->appKeys.get(),
              (std::vector<Row>{
                  {"Emacs", PasteMethod::shiftInsert, PasteMethod::shiftInsert, PasteKeys::auto_},
                  {"Mousepad", PasteMethod::cmdV, PasteMethod::cmdV, PasteKeys::auto_},
                  {"xterm", std::nullopt, PasteMethod::shiftInsert, PasteKeys::ctrlShift},
              }));

    model->setAppKeys("Mousepad", PasteKeys::shiftInsert);
    EXPECT_EQ(onDisk(PrefKey::appPasteKeys),
              (nlohmann::json{{"mousepad", "shiftInsert"}, {"xterm", "ctrlShift"}}));
    EXPECT_EQ(model->appKeys.get()[1].choice, PasteKeys::shiftInsert);
    EXPECT_EQ(logs.lines(), Lines{"paste keys for Mousepad -> shiftInsert"});
    EXPECT_EQ(storedPastePlan(prefs, "Mousepad"),
              (PastePlan{PasteMethod::shiftInsert, PasteKeysFrom::user}));

    model->setAppKeys("xterm", PasteKeys::auto_);
    EXPECT_EQ(onDisk(PrefKey::appPasteKeys), (nlohmann::json{{"mousepad", "shiftInsert"}}));
    EXPECT_EQ(model->appKeys.get().size(), 2U) << "neither recent nor chosen: not listed";
    EXPECT_EQ(storedPastePlan(prefs, "XTerm"),
              (PastePlan{PasteMethod::shiftInsert, PasteKeysFrom::table}));

    prefs.setArray(PrefKey::recentPasteApps,
                   nlohmann::json::parse(R"([{"app": "Gvim", "keys": "shiftInsert"}])"));
    EXPECT_EQ(model->appKeys.get().size(), 2U) << "read once, until asked again";
    model->reloadAppKeys();
    EXPECT_EQ(model->appKeys.get(),
              (std::vector<Row>{
                  {"Gvim", PasteMethod::shiftInsert, PasteMethod::shiftInsert, PasteKeys::auto_},
                  {"mousepad", std::nullopt, PasteMethod::cmdV, PasteKeys::shiftInsert},
              }));
    EXPECT_TRUE(controller->calls.empty());
}

TEST_F(SettingsModelTest, EachPlainSettingIsStoredUnderItsKey) {
    auto model = make();
    struct Case {
        const char* key;
        std::function<void()> change;
        PreferenceStore::Value stored;
        Lines logged;
    };
    const std::vector<Case> cases{
        {PrefKey::sounds, [&] { model->setSounds(false); }, false, {}},
        {PrefKey::livePreview,
         [&] { model->setLivePreview(false); },
         false,
         {"live preview false"}},
        {PrefKey::livePreview, [&] { model->setLivePreview(true); }, true, {"live preview true"}},
        {PrefKey::bubbleStyle, [&] { model->setBubbleStyle(BubbleStyle::classic); }, "classic", {}},
        {PrefKey::rdpPasteKeys, [&] { model->setRDPKeys(PasteKeys::cmd); }, "cmd", {}},
        {PrefKey::rdpPasteKeys, [&] { model->setRDPKeys(PasteKeys::auto_); }, "auto", {}},
        {PrefKey::pasteDelayLocal, [&] { model->setPasteLocal(70); }, 70, {}},
        {PrefKey::restoreDelayLocal, [&] { model->setRestoreLocal(350); }, 350, {}},
        {PrefKey::restoreDelayRDP, [&] { model->setRestoreRDP(1050); }, 1050, {}},
        {PrefKey::restoreClipboardRDP, [&] { model->setRestoreClipboardRDP(false); }, false, {}},
        {PrefKey::refocusRemoteDesktop, [&] { model->setRefocusRDP(false); }, false, {}},
    };
    for (const Case& c : cases) {
        logs.clear();
        c.change();
        EXPECT_EQ(onDisk(c.key), c.stored) << c.key;
        EXPECT_EQ(logs.lines(), c.logged) << c.key;
    }
    EXPECT_EQ(model->bubbleStyle.get(), BubbleStyle::classic);
    EXPECT_EQ(model->restoreRDP.get(), 1050);
    EXPECT_EQ(storedBubbleStyle(prefs), BubbleStyle::classic) << "the bubble reads it next time";
}

TEST_F(SettingsModelTest, ANewHoldToTalkKeyIsStoredAppliedToBothMonitorsAndLogged) {
    prefs.setBoolean(PrefKey::writeModeEnabled, true);
    prefs.setInteger(PrefKey::writeHotkeyCode, 54);
    auto model = make();

    model->setHotkey(105);
    EXPECT_EQ(onDisk(PrefKey::hotkeyCode), 105);
    EXPECT_EQ(controller->hotkeyCode, 105);
    EXPECT_EQ(controller->writeHotkeyCode, 54);
    EXPECT_EQ(logs.lines(), (Lines{"hotkey -> F13", "write key -> Right Super"}));

    logs.clear();
    model->setHotkey(105);
    EXPECT_TRUE(logs.lines().empty()) << "the same key changes nothing";
}

TEST_F(SettingsModelTest, AKeyEqualToTheOtherKeyIsRefusedWithTheCollisionMessage) {
    prefs.setBoolean(PrefKey::writeModeEnabled, true);
    prefs.setInteger(PrefKey::writeHotkeyCode, 54);
    auto model = make();
    std::vector<std::int64_t> shownHotkeys;
    auto trace = model->hotkey.subscribe([&](std::int64_t c) { shownHotkeys.push_back(c); });

    model->setHotkey(54);
    EXPECT_EQ(model->hotkey.get(), 61);
    EXPECT_EQ(shownHotkeys, (std::vector<std::int64_t>{61})) << "the picker snaps back";
    EXPECT_EQ(model->hotkeyMessage.get(), collision);
    EXPECT_EQ(onDisk(PrefKey::hotkeyCode), 61);
    EXPECT_EQ(controller->hotkeyCode, 61);
    EXPECT_EQ(controller->writeHotkeyCode, 54);
    EXPECT_EQ(logs.lines(), (Lines{"hotkey -> Right Alt", "write key -> Right Super"}))
        << "the old key is applied again";

    logs.clear();
    model->setWriteHotkey(61);
    EXPECT_EQ(model->writeHotkey.get(), 54);
    EXPECT_EQ(model->hotkeyMessage.get(), collision);
    EXPECT_EQ(onDisk(PrefKey::writeHotkeyCode), 54);
    EXPECT_EQ(logs.lines(), (Lines{"write key -> Right Super"}));

    // Another Write key is accepted and clears the message.
    model->setWriteHotkey(62);
    EXPECT_EQ(model->hotkeyMessage.get(), "");
    EXPECT_EQ(onDisk(PrefKey::writeHotkeyCode), 62);
    EXPECT_EQ(controller->writeHotkeyCode, 62);

    // "None" is never a collision.
    model->setWriteHotkey(WriteHotkey::none);
    EXPECT_EQ(onDisk(PrefKey::writeHotkeyCode), 0);
    EXPECT_EQ(controller->writeHotkeyCode, -1);
    EXPECT_EQ(logs.lines().back(), "write key -> off");
}

TEST_F(SettingsModelTest, WithWriteModeOffTheWriteMonitorWatchesNothing) {
    prefs.setInteger(PrefKey::writeHotkeyCode, 105);
    controller->setCloudProvider(CleanupEngine::openai);
    controller->calls.clear();
    auto model = make();

    model->setWriteHotkey(107);
    EXPECT_EQ(onDisk(PrefKey::writeHotkeyCode), 107);
    EXPECT_EQ(controller->writeHotkeyCode, -1);
    EXPECT_EQ(logs.lines(), (Lines{"write key -> off"}));

    logs.clear();
    model->setWriteEnabled(true);
    EXPECT_EQ(onDisk(PrefKey::writeModeEnabled), true);
    EXPECT_EQ(controller->writeHotkeyCode, 107);
    EXPECT_EQ(logs.lines(), (Lines{"write mode true", "write key -> F14"}));
    EXPECT_EQ(controller->calls, (Lines{"ask write openai"}))
        << "switching Write mode on asks for the Write provider's consent";

    logs.clear();
    model->setWriteEnabled(false);
    EXPECT_EQ(controller->writeHotkeyCode, -1);
    EXPECT_EQ(logs.lines(), (Lines{"write mode false", "write key -> off"}));
    EXPECT_EQ(controller->calls.size(), 1u) << "switching it off asks nothing";
}

// Every pick reaches the controller, the chosen model's too (it retries a failed download);
// the field changes, and tells its watchers, only for another model.
TEST_F(SettingsModelTest, ChoosingAModelSwitchesItAndPickingItAgainIsPassedOn) {
    auto model = make();
    const std::string current = controller->current;
    int changes = 0;
    const auto watch = model->modelID.subscribe([&](const std::string&) { ++changes; });
    model->setModelID(current);
    EXPECT_EQ(controller->calls, (Lines{"switchModel " + current}));
    EXPECT_EQ(changes, 0);
    model->setModelID("ggml-base.en.bin");
    EXPECT_EQ(model->modelID.get(), "ggml-base.en.bin");
    EXPECT_EQ(changes, 1);
    model->setModelID("ggml-base.en.bin");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller->calls, (Lines{"switchModel " + current, "switchModel ggml-base.en.bin",
                                        "switchModel ggml-base.en.bin"}));
}

TEST_F(SettingsModelTest, LaunchAtLoginRegistersOrShowsWhyItCouldNot) {
    auto model = make();
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_EQ(logs.lines(), (Lines{"launch at login true"}));
    EXPECT_EQ(model->message.get(), "");

    logs.clear();
    loginItem->failure = "Permission denied";
    std::vector<bool> shown;
    auto trace = model->launchAtLogin.subscribe([&](bool on) { shown.push_back(on); });
    model->setLaunchAtLogin(false);
    EXPECT_EQ(model->message.get(), "Launch at login: Permission denied");
    EXPECT_EQ(logs.lines(), (Lines{"launch at login change failed: Permission denied"}));
    EXPECT_TRUE(model->launchAtLogin.get()) << "the toggle returns to the real state";
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(loginItem->calls, (Lines{"register", "unregister"}));

    // The item already in the asked state: nothing is called.
    loginItem->failure.reset();
    loginItem->enabled = false;
    model->setLaunchAtLogin(false);
    EXPECT_EQ(loginItem->calls.size(), 2u);
}

TEST_F(SettingsModelTest, SavingAKeyShowsEachStepAndTheKeyLineFollows) {
    auto model = make();
    std::vector<std::string> messages;
    auto trace = model->message.subscribe([&](const std::string& m) { messages.push_back(m); });
    const auto storeCalls = secrets->calls().size();

    for (const std::string blank : {"", "   ", " \n\t "}) {
        model->setKeyInput(blank);
        model->saveKey();
    }
    settle();
    EXPECT_TRUE(messages.empty()) << "a key of only spaces does nothing and shows nothing";
    EXPECT_EQ(secrets->calls().size(), storeCalls);
    EXPECT_TRUE(logs.lines().empty());

    model->setKeyInput("  sk-ant-123  ");
    model->saveKey();
    EXPECT_EQ(model->message.get(), "Saving\u2026");
    settle();
    EXPECT_EQ(model->message.get(), "Saved to keyring.");
    EXPECT_EQ(model->keyInput.get(), "");
    EXPECT_TRUE(model->hasKeyFor(CleanupEngine::claude));
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::openai));
    EXPECT_EQ(secrets->items().at({service, "anthropic"}), "sk-ant-123");
    EXPECT_EQ(logs.lines(), (Lines{"settings: provider=claude API key saved to keyring"}));

    // A refused save keeps the typed key.
    controller->setCloudProvider(CleanupEngine::openai);
    secrets->refuseAdds(true);
    model->setKeyInput("sk-open");
    model->saveKey();
    settle();
    EXPECT_EQ(model->message.get(), "Could not save to keyring.");
    EXPECT_EQ(model->keyInput.get(), "sk-open");
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::openai));
}

TEST_F(SettingsModelTest, RemovingAKeyReportsWhetherItIsGone) {
    secrets->put(service, "anthropic", "sk-ant-1");
    auto model = make();
    ASSERT_TRUE(model->hasKeyFor(CleanupEngine::claude)) << "refreshed from the key store";

    secrets->refuseDeletes(true);
    model->removeKey();
    EXPECT_EQ(model->message.get(), "") << "nothing is shown while the removal runs";
    settle();
    EXPECT_EQ(model->message.get(), "Could not remove from keyring.");
    EXPECT_TRUE(model->hasKeyFor(CleanupEngine::claude));

    secrets->refuseDeletes(false);
    model->removeKey();
    settle();
    EXPECT_EQ(model->message.get(), "Removed.");
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::claude));
    EXPECT_TRUE(secrets->items().empty());
}

TEST_F(SettingsModelTest, KeysAreReadFromTheCacheFirstThenFromTheStoreAndAfterEveryChange) {
    secrets->put(service, "openai", "sk-1");
    auto model = SettingsModel::create({prefs, main, keys, loginItem, controller});
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::openai)) << "the cache was never loaded";
    EXPECT_EQ(secretQueue.pending(), 1u) << "the store is asked on the key-store queue";
    settle();
    EXPECT_TRUE(model->hasKeyFor(CleanupEngine::openai));

    // A key saved in another window reaches this one through the key store.
    keys->saveAPIKey("sk-ant-2", CleanupEngine::claude, "first-run", [](bool) {});
    settle();
    EXPECT_TRUE(model->hasKeyFor(CleanupEngine::claude));

    // Another process removed it: the next change made through the key store finds it gone.
    secrets->delete_(service, "anthropic");
    keys->removeAPIKey(CleanupEngine::openai, [](bool) {});
    settle();
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::claude));
    EXPECT_FALSE(model->hasKeyFor(CleanupEngine::openai));

    // A model that is gone is no longer told.
    std::weak_ptr<SettingsModel> weak = model;
    model.reset();
    keys->saveAPIKey("sk-ant-3", CleanupEngine::claude, "first-run", [](bool) {});
    settle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(SettingsModelTest, TheCloudProviderPickerMovesTheEngineOnlyWhenItIsACloudEngine) {
    auto model = make();
    model->chooseCloudProvider(CleanupEngine::openai);
    EXPECT_EQ(controller->calls, (Lines{"setEngine openai"}));
    EXPECT_EQ(controller->engine().get(), CleanupEngine::openai);

    controller->setEngine(CleanupEngine::off);
    controller->calls.clear();
    model->chooseCloudProvider(CleanupEngine::claude);
    EXPECT_EQ(controller->calls, (Lines{"setCloudProvider claude", "markChosen by the user"}));
    EXPECT_EQ(controller->engine().get(), CleanupEngine::off);
    EXPECT_EQ(controller->cloudProvider().get(), CleanupEngine::claude);

    controller->calls.clear();
    model->chooseCloudProvider(CleanupEngine::onDevice);
    model->chooseCloudProvider(CleanupEngine::claude);
    EXPECT_TRUE(controller->calls.empty()) << "no cloud engine, or the same one: ignored";

    model->chooseEngine(CleanupEngine::onDevice);
    EXPECT_EQ(controller->calls, (Lines{"setEngine ondevice"}));
    EXPECT_EQ(controller->engineMessage().get(), "On-device cleanup needs a local model.");
}

// --- The login item as an XDG autostart entry ---------------------------------------------

class XdgAutostartTest : public ::testing::Test {
  protected:
    std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TempDir dir;
    std::filesystem::path entry = dir.path() / "config" / "autostart" / "talvex.desktop";
};

TEST_F(XdgAutostartTest, RegisterWritesAnEntryThatStartsTheProgramAndUnregisterRemovesIt) {
    XdgAutostart item(entry, "/opt/my apps/talvex", "Talvex");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.register_(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const std::string text = read(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Talvex\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/talvex\"\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry.string() + ".tmp"));

    EXPECT_EQ(item.unregister(), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(item.unregister(), std::nullopt) << "no entry is no failure";
}

TEST_F(XdgAutostartTest, ThePathIsQuotedSoThatItStaysOneArgument) {
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/usr/bin/talvex", "Exec=\"/usr/bin/talvex\""},
        {"/a$b/`c`/\"d\"", "Exec=\"/a\\\\$b/\\\\`c\\\\`/\\\\\"d\\\\\"\""},
        {"/x\\y/100%", "Exec=\"/x\\\\\\\\y/100%%\""},
    };
    for (const auto& c : cases) {
        const auto text = XdgAutostart::entryText(c.path, "Talvex");
        ASSERT_TRUE(text.has_value()) << c.path;
        EXPECT_NE(text->find(c.exec + "\n"), std::string::npos) << *text;
    }
    EXPECT_EQ(XdgAutostart::entryText("/tmp/a\nExec=evil", "Talvex"), std::nullopt)
        << "a line break could add lines to the entry";
}

TEST_F(XdgAutostartTest, AnEntryIsOursWhenItsExecStartsAProgramNamedTalvex) {
    // Every entry this program writes, whatever its path holds.
    for (const std::string path : {"/usr/bin/talvex", "/a$b/`c`/\"d\"/talvex", "/x\\y/100%/talvex",
                                   "/home/me/my talvex/build/talvex"}) {
        const auto text = XdgAutostart::entryText(path, "Talvex");
        ASSERT_TRUE(text.has_value()) << path;
        EXPECT_TRUE(XdgAutostart::startsProgram(*text, "talvex")) << *text;
        EXPECT_FALSE(XdgAutostart::startsProgram(*text, "other")) << *text;
    }
    const struct {
        std::string text;
        bool ours;
    } cases[] = {
        {"[Desktop Entry]\nExec=talvex\n", true},
        {"[Desktop Entry]\nExec = /opt/bin/talvex --allow-root\n", true},
        {"[Desktop Entry]\nExec=\"/opt/my\\sapps/talvex\" %U\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/talvex-helper\n", false},
        {"[Desktop Entry]\nExec=/opt/talvex/bin/run\n", false},
        {"[Desktop Entry]\nExec=sh -c talvex\n", false},
        {"[Desktop Entry]\nName=Talvex\n", false},
        {"[Desktop Action x]\nExec=talvex\n[Desktop Entry]\nExec=other\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgAutostart::startsProgram(c.text, "talvex"), c.ours) << c.text;
    }
}

TEST_F(XdgAutostartTest, AHiddenEntryIsNotEnabled) {
    std::filesystem::create_directories(entry.parent_path());
    for (const std::string hidden : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=talvex\n"
                             << hidden << "\n";
        EXPECT_FALSE(XdgAutostart(entry, "talvex", "Talvex").isEnabled()) << hidden;
    }
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeMadeShowsTheReasonAndTheToggleStaysOff) {
    // A file where the autostart folder should be.
    std::filesystem::create_directories(entry.parent_path().parent_path());
    std::ofstream(entry.parent_path()) << "not a folder";
    auto item = std::make_shared<XdgAutostart>(entry, "/usr/bin/talvex", "Talvex");
    const std::optional<std::string> error = item->register_();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());

    PreferenceStore prefs(dir.path() / "preferences.json");
    ManualMainQueue main;
    ManualQueue secretQueue;
    InlineQueue background;
    auto model =
        SettingsModel::create({prefs, main,
                               APIKeyStore::make({std::make_shared<FakeSecretStore>(), service,
                                                  &main, &background, &secretQueue}),
                               item, std::make_shared<FakeSettingsController>()});
    LogCapture logs;
    model->setLaunchAtLogin(true);
    EXPECT_EQ(model->message.get(), "Launch at login: " + *error);
    EXPECT_FALSE(model->launchAtLogin.get());
    EXPECT_EQ(logs.lines(), (Lines{"launch at login change failed: " + *error}));
}

}  // namespace
