// The shell's dialogs and start-up windows: the two cloud confirmation dialogs with their texts
// and buttons, whose answers reach the start-up (consent stored, engine changed), and the
// start-up's windows through the registry with their ids, titles, views and close handlers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QLabel>

#include "Dictation/app/QtAppWindows.h"
#include "Dictation/app/QtStartupWindows.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/keys/APIKeyStore.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/WriteGate.h"
#include "tests/support/FakeAPIKeyCache.h"
#include "tests/support/FakeCleanupProviders.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakeLivePreview.h"
#include "tests/support/FakeOnDeviceService.h"
#include "tests/support/FakePaster.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/FakeRecorder.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeStartupServices.h"
#include "tests/support/FakeSystemSounds.h"
#include "tests/support/FakeTranscriber.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

// Alerts the test answers by hand.
class FakeAlerts final : public Alerts {
  public:
    void run(Alert alert, std::function<void(std::size_t)> answered) override {
        alerts.push_back(std::move(alert));
        answers.push_back(std::move(answered));
    }
    void answer(std::size_t button) {
        auto answered = std::move(answers.back());
        answers.pop_back();
        answered(button);
    }

    std::vector<Alert> alerts;
    std::vector<std::function<void(std::size_t)>> answers;
};

std::vector<std::string> titles(const Alert& alert) {
    std::vector<std::string> out;
    for (const auto& button : alert.buttons) {
        out.push_back(button.title);
    }
    return out;
}

class ShellDialogsTest : public ::testing::Test {
  protected:
    ShellDialogsTest() {
        registerDefaultPreferences(prefs);
        prefs.setString(PrefKey::cleanupEngine, "off");
        app = DictationController::create(
            {main, prefs, std::make_shared<Hotkey>(61, taps, main),
             std::make_shared<Hotkey>(-1, taps, main), std::make_shared<FakeRecorder>(),
             std::make_shared<ManualQueue>("w"), std::make_shared<FakeLivePreview>(),
             std::make_shared<FakePaster>(), std::make_shared<FakePermissions>(),
             std::make_shared<FakeWorkspace>(), std::make_shared<FakeSystemSounds>(), windows,
             std::make_shared<FakeAPIKeyCache>(), onDevice,
             std::make_shared<FakeCleanupProviders>()});
        keys = APIKeyStore::make({std::make_shared<FakeSecretStore>(), "app.talvex.Talvex", &main,
                                  &inlineQueue, &inlineQueue});
        startup = Startup::create(
            {app, keys, std::make_shared<FakeThisApplication>(), std::make_shared<FakeSystemWake>(),
             std::make_shared<FakeStartupWindows>(), std::make_shared<FakeModelSource>(),
             std::make_shared<FakeTranscriberLoader>(), inlineQueue});
        windows->setStartup(startup);
    }
    ~ShellDialogsTest() override { main.runUntilIdle(); }

    // Chooses a cloud engine as the menu does and runs what it queued.
    void choose(CleanupEngine engine) {
        startup->engineChoice().setEngine(engine);
        main.runUntilIdle();
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    ManualMainQueue main;
    InlineQueue inlineQueue;
    LogCapture logs;
    FakeKeyboardTaps taps;
    FakeAlerts alerts;
    std::shared_ptr<FakeOnDeviceService> onDevice =
        std::make_shared<FakeOnDeviceService>(main.clock());
    int permissionsOpened = 0;
    std::shared_ptr<QtAppWindows> windows =
        std::make_shared<QtAppWindows>(alerts, *onDevice, [this] { ++permissionsOpened; });
    std::shared_ptr<DictationController> app;
    std::shared_ptr<APIKeyStore> keys;
    std::shared_ptr<Startup> startup;
};

TEST_F(ShellDialogsTest, TheCleanupDialogsAnswersReachTheStartUp) {
    struct Case {
        CleanupEngine cloud;
        std::size_t button;
        CleanupEngine engine;
        bool confirmed;
        std::string line;
    };
    const std::vector<Case> cases{
        {CleanupEngine::claude, 0, CleanupEngine::claude, true, "claude confirmation: continue"},
        {CleanupEngine::openai, 0, CleanupEngine::openai, true, "openai confirmation: continue"},
        {CleanupEngine::openai, 1, CleanupEngine::onDevice, false, "openai confirmation: onDevice"},
        {CleanupEngine::openai, 2, CleanupEngine::off, false, "openai confirmation: off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.cloud) + " button " + std::to_string(c.button));
        prefs.setBoolean(CloudConsent::prefKey(c.cloud), false);
        app->engine = CleanupEngine::off;
        choose(c.cloud);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        const Alert& alert = alerts.alerts.back();
        EXPECT_EQ(alert.message, Disclosure::confirmTitle(c.cloud));
        EXPECT_EQ(alert.informativeText, Disclosure::confirm(c.cloud));
        EXPECT_EQ(titles(alert),
                  (std::vector<std::string>{"Continue", "Use on-device instead", "Off"}));
        EXPECT_TRUE(alert.buttons[1].enabled) << "the on-device model is available";
        EXPECT_EQ(alert.cancelButton, std::optional<std::size_t>(2));
        EXPECT_TRUE(app->confirming);

        alerts.answer(c.button);
        main.runUntilIdle();
        alerts.alerts.clear();
        EXPECT_FALSE(app->confirming);
        EXPECT_EQ(app->engine.get(), c.engine);
        EXPECT_EQ(prefs.boolean(CloudConsent::prefKey(c.cloud)), c.confirmed);
        EXPECT_TRUE(logs.contains(c.line));
    }
}

TEST_F(ShellDialogsTest, OnDeviceIsOfferedOnlyWhereItCanBeChosen) {
    onDevice->answer = OnDeviceAvailability::unsupported;
    choose(CleanupEngine::claude);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_FALSE(alerts.alerts[0].buttons[1].enabled);
    EXPECT_TRUE(alerts.alerts[0].buttons[0].enabled);
    EXPECT_TRUE(alerts.alerts[0].buttons[2].enabled);
}

TEST_F(ShellDialogsTest, TheWriteDialogStoresConsentOnContinueOnlyAndKeepsTheEngine) {
    for (const std::size_t button : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(button);
        app->askCloudConfirmation(CleanupEngine::openai, ConsentDialog::write);
        main.runUntilIdle();
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, WriteGate::confirmTitle(CleanupEngine::openai));
        EXPECT_EQ(alerts.alerts[0].informativeText, WriteGate::confirm(CleanupEngine::openai));
        EXPECT_EQ(titles(alerts.alerts[0]), (std::vector<std::string>{"Continue", "Cancel"}));
        EXPECT_EQ(alerts.alerts[0].cancelButton, std::optional<std::size_t>(1));
        alerts.answer(button);
        alerts.alerts.clear();
        EXPECT_FALSE(app->confirming);
        EXPECT_EQ(prefs.boolean(PrefKey::openaiConfirmed), button == 0);
        EXPECT_EQ(app->engine.get(), CleanupEngine::off);
    }
    EXPECT_TRUE(logs.contains("openai confirmation for write mode: cancel"));
    EXPECT_TRUE(logs.contains("openai confirmation for write mode: continue"));
}

TEST_F(ShellDialogsTest, ThePermissionsWindowOfTheControllerIsTheShells) {
    windows->openPermissions();
    EXPECT_EQ(permissionsOpened, 1);
}

class StartupWindowsTest : public ::testing::Test {
  protected:
    StartupWindowsTest() { qtTestApp(); }

    std::unique_ptr<QWidget> view(const std::string& text) {
        ++created;
        return std::make_unique<QLabel>(QString::fromStdString(text));
    }

    WindowRegistry registry;
    FakeAlerts alerts;
    int created = 0;
    std::vector<CleanupEngine> keyViews;
    QtStartupWindows windows{registry, alerts,
                             QtStartupWindows::Views{[this](CleanupEngine engine) {
                                                         keyViews.push_back(engine);
                                                         return view("key");
                                                     },
                                                     [this] { return view("hotkeys"); },
                                                     [this] { return view("permissions"); }}};
};

TEST_F(StartupWindowsTest, OnboardingWindowsOpenOnceAndTellTheirCloseOnce) {
    struct Case {
        std::string id;
        std::string title;
        std::function<void(StartupWindows::OnClose)> open;
    };
    const std::vector<Case> cases{
        {"firstRunKey", "Turn on cleanup",
         [this](auto onClose) { windows.openFirstRunKey(CleanupEngine::openai, onClose); }},
        {"hotkeys", "Choose your keys", [this](auto onClose) { windows.openHotkeys(onClose); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        created = 0;
        int closes = 0;
        c.open([&] { ++closes; });
        QWidget* window = registry.window(c.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), c.title);
        EXPECT_TRUE(window->isVisible());

        window->close();
        ASSERT_TRUE(processEventsUntil([&] { return closes == 1; }));
        c.open([&] { ++closes; });
        EXPECT_EQ(registry.window(c.id), window) << "the same window again";
        EXPECT_EQ(created, 1);
        registry.closeWindow(c.id);
        processEventsUntil([&] { return closes == 2; });
        window->close();
        processEventsUntil([] { return false; }, 50);
        EXPECT_EQ(closes, 2) << "each handler runs once";
    }
    EXPECT_EQ(keyViews, std::vector<CleanupEngine>{CleanupEngine::openai});
}

TEST_F(StartupWindowsTest, PermissionsWindowAndAlert) {
    EXPECT_FALSE(windows.permissionsOpen());
    windows.openPermissions("Talvex Permissions");
    EXPECT_TRUE(windows.permissionsOpen());
    EXPECT_EQ(registry.window("permissions")->windowTitle().toStdString(), "Talvex Permissions");
    registry.closeWindow("permissions");
    EXPECT_FALSE(windows.permissionsOpen());

    windows.alert("On-device cleanup", "Cleanup uses on-device AI.");
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "On-device cleanup");
    EXPECT_EQ(alerts.alerts[0].informativeText, "Cleanup uses on-device AI.");
    EXPECT_EQ(titles(alerts.alerts[0]), std::vector<std::string>{"OK"});
}

}  // namespace
