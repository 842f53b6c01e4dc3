// The first-run key window drawn offscreen on a real key store (in-memory secret store) and the
// window registry: its texts, the switch, the save with its outcomes, and every way to close it
// running the close handler once.
#include "Dictation/views/FirstRunKeyView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "Dictation/app/WindowRegistry.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/views/APIKeyField.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"

namespace {

using Calls = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";
const std::string key = "sk-ant-api03-view-test";

class FirstRunKeyViewTest : public ::testing::Test {
  public:
    FirstRunKeyViewTest() { qtTestApp(); }

    void open(CleanupEngine engine,
              OnDeviceAvailability onDevice = OnDeviceAvailability::unsupported) {
        registry.openWindow("firstRunKey", "Turn on cleanup", [=, this] {
            return std::make_unique<FirstRunKeyView>(FirstRunKeyModel::make(
                engine,
                {keys, [this](CleanupEngine e) { calls.push_back("setEngine " + rawValue(e)); },
                 [this](const std::string& r) { calls.push_back("chosen " + r); }, onDevice,
                 "Talvex"}));
        });
        window = registry.window("firstRunKey");
        registry.onWindowClose("firstRunKey", [this] { ++closes; });
        field = dynamic_cast<APIKeyField*>(window->findChild<QWidget*>("apiKeyField"));
    }
    std::string label(const char* name) const {
        return window->findChild<QLabel*>(name)->text().toStdString();
    }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
    // The close handler has run `n` times in all, and not once more.
    void expectCloses(int n) {
        ASSERT_TRUE(processEventsUntil([&] { return closes >= n; }));
        processEventsUntil([] { return false; }, 30);
        EXPECT_EQ(closes, n);
        EXPECT_FALSE(window->isVisible());
    }
    void finishSave() {
        secretQueue.runAll();
        main.runUntilIdle();
    }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    ManualMainQueue main;
    ManualQueue secretQueue{"keychain-settings"};
    InlineQueue background;
    std::shared_ptr<APIKeyStore> keys =
        APIKeyStore::make({secrets, service, &main, &background, &secretQueue});
    LogCapture logs;
    WindowRegistry registry;
    QWidget* window = nullptr;
    APIKeyField* field = nullptr;
    Calls calls;
    int closes = 0;
};

TEST_F(FirstRunKeyViewTest, ShowsTheMessageFieldSwitchAndButtons) {
    open(CleanupEngine::claude);
    EXPECT_EQ(window->windowTitle(), "Turn on cleanup");
    EXPECT_EQ(label("message"),
              "Talvex cleans up your dictation with Claude or OpenAI. Paste your Anthropic API "
              "key, or turn on \"Use OpenAI instead\" to paste an OpenAI API key.");
    EXPECT_EQ(field->caption()->text(), "Anthropic API key");
    EXPECT_EQ(field->field()->placeholderText(), "sk-ant-\u2026");
    EXPECT_EQ(field->field()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field->saveButton()->isEnabled());
    EXPECT_EQ(field->removeButton(), nullptr);
    auto* openAI = window->findChild<QCheckBox*>("useOpenAI");
    EXPECT_EQ(openAI->text(), "Use OpenAI instead");
    EXPECT_FALSE(openAI->isChecked());
    EXPECT_TRUE(window->findChild<QLabel*>("failed")->isHidden());
    EXPECT_EQ(button("onDevice")->text(), "Use on-device cleanup");
    EXPECT_FALSE(button("onDevice")->isEnabled()) << "no on-device model here";
    EXPECT_EQ(button("notNow")->text(), "Not now");
    EXPECT_EQ(window->findChild<QWidget*>("firstRunKeyView")->width(), 460);
}

TEST_F(FirstRunKeyViewTest, TheSwitchChangesEverythingAtOnceAndCountsAsAChoice) {
    open(CleanupEngine::claude);
    window->findChild<QCheckBox*>("useOpenAI")->click();
    EXPECT_EQ(label("message"),
              "Talvex uses OpenAI to clean up your dictation. Paste your OpenAI API key to turn it "
              "on.");
    EXPECT_EQ(field->caption()->text(), "OpenAI API key");
    EXPECT_EQ(field->field()->placeholderText(), "sk-\u2026");
    EXPECT_EQ(calls, Calls{"chosen with the OpenAI switch"});

    // Closed without saving: the choice stays recorded, the handler runs once.
    window->close();
    expectCloses(1);
    EXPECT_EQ(calls, Calls{"chosen with the OpenAI switch"});
}

TEST_F(FirstRunKeyViewTest, ReturnInTheFieldSavesTheKeyAndTheWindowCloses) {
    open(CleanupEngine::off);
    window->findChild<QCheckBox*>("useOpenAI")->click();
    calls.clear();
    QTest::keyClicks(field->field(), QString::fromStdString(key));
    EXPECT_TRUE(field->saveButton()->isEnabled());
    QTest::keyClick(field->field(), Qt::Key_Return);
    EXPECT_FALSE(field->saveButton()->isEnabled()) << "busy while the store works";
    EXPECT_TRUE(window->isVisible());

    finishSave();
    EXPECT_EQ(secrets->items().at({service, "openai"}), key);
    EXPECT_EQ(calls, (Calls{"setEngine openai", "chosen by the user"}));
    expectCloses(1);
    EXPECT_EQ(field->input(), "") << "the field is cleared";
    for (const std::string& line : logs.lines()) {
        EXPECT_EQ(line.find(key), std::string::npos);
    }
}

TEST_F(FirstRunKeyViewTest, AFailedSaveShowsTheOrangeLineAndKeepsTheKey) {
    secrets->refuseAdds(true);
    open(CleanupEngine::claude);
    QTest::keyClicks(field->field(), QString::fromStdString(key));
    field->saveButton()->click();
    finishSave();
    auto* failed = window->findChild<QLabel*>("failed");
    EXPECT_FALSE(failed->isHidden());
    EXPECT_EQ(failed->text(), "Could not save to keyring.");
    EXPECT_EQ(failed->palette().color(QPalette::WindowText), QColor(255, 149, 0));
    EXPECT_EQ(field->input(), key);
    EXPECT_TRUE(field->saveButton()->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(calls, Calls{});
}

TEST_F(FirstRunKeyViewTest, BlankKeyCannotBeSaved) {
    open(CleanupEngine::claude);
    QTest::keyClicks(field->field(), "   ");
    EXPECT_FALSE(field->saveButton()->isEnabled());
    QTest::keyClick(field->field(), Qt::Key_Return);
    finishSave();
    EXPECT_TRUE(secrets->calls().empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(FirstRunKeyViewTest, EveryWayOutRunsTheCloseHandlerOnce) {
    struct Way {
        std::string name;
        std::function<void(FirstRunKeyViewTest&)> close;
    };
    const std::vector<Way> ways{
        {"Not now", [](FirstRunKeyViewTest& t) { t.button("notNow")->click(); }},
        {"Escape",
         [](FirstRunKeyViewTest& t) { QTest::keyClick(t.field->field(), Qt::Key_Escape); }},
        {"window manager", [](FirstRunKeyViewTest& t) { t.window->close(); }},
    };
    int expected = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open(CleanupEngine::claude);
        ASSERT_TRUE(window->isVisible());
        way.close(*this);
        expectCloses(++expected);
    }
    EXPECT_EQ(calls, Calls{}) << "none of these chooses anything";
}

TEST_F(FirstRunKeyViewTest, OnDeviceWhereAvailableSwitchesAndCloses) {
    open(CleanupEngine::off, OnDeviceAvailability::available);
    ASSERT_TRUE(button("onDevice")->isEnabled());
    button("onDevice")->click();
    EXPECT_EQ(calls, (Calls{"setEngine ondevice", "chosen by the user"}));
    expectCloses(1);
}

}  // namespace
