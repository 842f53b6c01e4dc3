// The first-run key window's model: the texts following the OpenAI switch, the choice it
// records, and the save with its outcomes, against a real key store on an in-memory secret
// store and a virtual main queue.
#include "Dictation/settings/FirstRunKeyModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dictation/keys/APIKeyStore.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/LogCapture.h"

namespace {

using Calls = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";
const std::string key = "sk-ant-api03-test-key";

class FirstRunKeyModelTest : public ::testing::Test {
  protected:
    std::shared_ptr<FirstRunKeyModel> make(
        CleanupEngine engine, OnDeviceAvailability onDevice = OnDeviceAvailability::unsupported) {
        auto model = FirstRunKeyModel::make(
            engine, {keys, [this](CleanupEngine e) { calls.push_back("setEngine " + rawValue(e)); },
                     [this](const std::string& reason) { calls.push_back("chosen " + reason); },
                     onDevice, "Talvex"});
        model->setClose([this] { calls.push_back("close"); });
        return model;
    }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    ManualMainQueue main;
    ManualQueue secretQueue{"keychain-settings"};
    InlineQueue background;
    std::shared_ptr<APIKeyStore> keys =
        APIKeyStore::make({secrets, service, &main, &background, &secretQueue});
    LogCapture logs;
    Calls calls;
};

TEST_F(FirstRunKeyModelTest, StartsFromTheControllersEngine) {
    struct Case {
        CleanupEngine engine;
        bool useOpenAI;
        std::string message;
        std::string label;
        std::string placeholder;
    };
    const std::vector<Case> cases{
        {CleanupEngine::claude, false,
         "Talvex cleans up your dictation with Claude or OpenAI. Paste your Anthropic API key, or "
         "turn on \"Use OpenAI instead\" to paste an OpenAI API key.",
         "Anthropic API key", "sk-ant-\u2026"},
        {CleanupEngine::openai, true,
         "Talvex uses OpenAI to clean up your dictation. Paste your OpenAI API key to turn it on.",
         "OpenAI API key", "sk-\u2026"},
        {CleanupEngine::onDevice, false,
         "Talvex can clean up your dictation with your own Anthropic or OpenAI API key, or on this "
         "computer with on-device cleanup.",
         "Anthropic API key", "sk-ant-\u2026"},
        {CleanupEngine::off, false,
         "Talvex can clean up your dictation with your own Anthropic or OpenAI API key, or on this "
         "computer with on-device cleanup.",
         "Anthropic API key", "sk-ant-\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.engine));
        auto model = make(c.engine);
        EXPECT_EQ(model->engine, c.engine);
        EXPECT_EQ(model->useOpenAI.get(), c.useOpenAI);
        EXPECT_EQ(model->input.get(), "");
        EXPECT_FALSE(model->saving.get());
        EXPECT_FALSE(model->failed.get());
        EXPECT_EQ(model->message(), c.message);
        EXPECT_EQ(model->fieldLabel(), c.label);
        EXPECT_EQ(model->placeholder(), c.placeholder);
    }
    EXPECT_EQ(calls, Calls{}) << "opening records no choice";
}

TEST_F(FirstRunKeyModelTest, TheSwitchChangesMessageLabelAndPlaceholderAtOnceAndRecordsTheChoice) {
    auto model = make(CleanupEngine::claude);
    // Every observer sees the new texts as soon as the switch moves.
    std::vector<std::string> seen;
    auto watch = model->useOpenAI.subscribe([&](const bool&) {
        seen.push_back(model->message() + " | " + model->fieldLabel() + " | " +
                       model->placeholder());
    });
    model->setUseOpenAI(true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0],
              "Talvex uses OpenAI to clean up your dictation. Paste your OpenAI API key to turn "
              "it on. | OpenAI API key | sk-\u2026");
    EXPECT_EQ(model->provider(), CleanupEngine::openai);
    EXPECT_EQ(calls, Calls{"chosen with the OpenAI switch"}) << "no save, no close needed";

    model->setUseOpenAI(true);
    EXPECT_EQ(calls.size(), 1u) << "setting the same position is no change";
    model->setUseOpenAI(false);
    EXPECT_EQ(model->fieldLabel(), "Anthropic API key");
    EXPECT_EQ(calls, (Calls{"chosen with the OpenAI switch", "chosen with the OpenAI switch"}));
}

TEST_F(FirstRunKeyModelTest, WithoutACloudEngineTheMessageStaysWhileTheFieldFollowsTheSwitch) {
    auto model = make(CleanupEngine::off);
    const std::string before = model->message();
    model->setUseOpenAI(true);
    EXPECT_EQ(model->message(), before);
    EXPECT_EQ(model->fieldLabel(), "OpenAI API key");
    EXPECT_EQ(model->placeholder(), "sk-\u2026");
}

TEST_F(FirstRunKeyModelTest, ASavedKeySelectsItsEngineRecordsTheChoiceAndCloses) {
    struct Case {
        bool useOpenAI;
        std::string account;
        CleanupEngine engine;
    };
    for (const Case& c : {Case{false, "anthropic", CleanupEngine::claude},
                          Case{true, "openai", CleanupEngine::openai}}) {
        SCOPED_TRACE(c.account);
        calls.clear();
        auto model = make(CleanupEngine::off);
        model->setUseOpenAI(c.useOpenAI);
        calls.clear();
        model->input = "  " + key + "\n";
        model->save();
        EXPECT_TRUE(model->saving.get());
        EXPECT_EQ(calls, Calls{}) << "nothing happens before the store answers";

        secretQueue.runAll();
        main.runUntilIdle();
        EXPECT_FALSE(model->saving.get());
        EXPECT_FALSE(model->failed.get());
        EXPECT_EQ(model->input.get(), "");
        EXPECT_EQ(secrets->items().at({service, c.account}), key) << "stored trimmed";
        EXPECT_EQ(calls, (Calls{"setEngine " + rawValue(c.engine), "chosen by the user", "close"}));
        EXPECT_TRUE(logs.contains("first-run: provider=" + rawValue(c.engine) +
                                  " API key saved to keyring"));
        secrets->delete_(service, c.account);
    }
    for (const std::string& line : logs.lines()) {
        EXPECT_EQ(line.find(key), std::string::npos) << "the key never reaches the log";
    }
}

TEST_F(FirstRunKeyModelTest, AFailedSaveKeepsTheWindowOpenWithTheKeyAndTheFailure) {
    secrets->refuseAdds(true);
    auto model = make(CleanupEngine::claude);
    model->input = key;
    model->save();
    secretQueue.runAll();
    main.runUntilIdle();
    EXPECT_FALSE(model->saving.get());
    EXPECT_TRUE(model->failed.get());
    EXPECT_EQ(model->input.get(), key) << "the user can try again";
    EXPECT_EQ(calls, Calls{});

    // The next attempt clears the failure while it runs.
    secrets->refuseAdds(false);
    model->save();
    EXPECT_FALSE(model->failed.get());
    EXPECT_TRUE(model->saving.get());
    secretQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(calls, (Calls{"setEngine claude", "chosen by the user", "close"}));
}

TEST_F(FirstRunKeyModelTest, BlankInputOrASaveUnderWayStartsNothing) {
    auto model = make(CleanupEngine::claude);
    for (const std::string blank : {"", "   ", "\n\t "}) {
        model->input = blank;
        model->save();
        EXPECT_FALSE(model->saving.get());
    }
    model->input = key;
    model->save();
    model->save();
    secretQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(secrets->calls(), (Calls{"delete anthropic", "add anthropic"})) << "one save only";
    EXPECT_EQ(calls, (Calls{"setEngine claude", "chosen by the user", "close"}));
}

TEST_F(FirstRunKeyModelTest, AWindowGoneBeforeTheStoreAnswersIsLeftAlone) {
    auto model = make(CleanupEngine::claude);
    model->input = key;
    model->save();
    model.reset();
    secretQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(calls, Calls{});
    EXPECT_EQ(secrets->items().size(), 1u) << "the key is still stored";
}

TEST_F(FirstRunKeyModelTest, OnDeviceOnlyWhereSelectableAndNotNowOnlyCloses) {
    auto unsupported = make(CleanupEngine::off);
    EXPECT_FALSE(unsupported->onDeviceEnabled());
    unsupported->useOnDevice();
    EXPECT_EQ(calls, Calls{});

    auto available = make(CleanupEngine::off, OnDeviceAvailability::available);
    EXPECT_TRUE(available->onDeviceEnabled());
    EXPECT_TRUE(make(CleanupEngine::off, OnDeviceAvailability::modelNotReady)->onDeviceEnabled())
        << "only an unsupported system refuses the choice";
    available->useOnDevice();
    EXPECT_EQ(calls, (Calls{"setEngine ondevice", "chosen by the user", "close"}));

    calls.clear();
    available->notNow();
    EXPECT_EQ(calls, Calls{"close"});
}

}  // namespace
