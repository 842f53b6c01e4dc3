#include "Dictation/keys/APIKeyStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tests/support/FakeSecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PreloadWait.h"

namespace {

using Calls = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";

// A clock whose sleeps move time forward and then call `onSleep` with the new time.
class SteppingClock final : public Clock {
  public:
    std::int64_t nowMs() const override { return now_; }
    std::chrono::system_clock::time_point wallNow() const override { return {}; }
    void sleepMs(std::int64_t ms) override {
        now_ += ms;
        if (onSleep) {
            onSleep(now_);
        }
    }
    std::function<void(std::int64_t)> onSleep;

  private:
    std::atomic<std::int64_t> now_{0};
};

class APIKeyStoreTest : public ::testing::Test {
  protected:
    // A store whose saves and removes are counted in `changes`.
    std::shared_ptr<APIKeyStore> makeStore(const std::string& applicationID = service) {
        auto made = APIKeyStore::make({secrets, applicationID, &main, &background, &secretQueue});
        observations.push_back(made->observeKeys([this] { ++changes; }));
        return made;
    }

    // Counts the keys' changes reported once the main queue has run.
    int observedChanges() {
        main.runUntilIdle();
        return changes;
    }

    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    ManualMainQueue main;
    ThreadPool background{"user-initiated", 1};
    ManualQueue secretQueue{"keychain-settings"};
    LogCapture captured;
    int changes = 0;
    std::vector<Subscription> observations;
    std::shared_ptr<APIKeyStore> store = makeStore();
};

TEST_F(APIKeyStoreTest, ItemsLiveUnderTheApplicationIdentifierOrTheFallback) {
    EXPECT_EQ(makeStore("")->service(), "app.talvex.mac");
    EXPECT_EQ(makeStore("app.talvex.Talvex")->service(), "app.talvex.Talvex");

    auto bundleless = makeStore("");
    ASSERT_TRUE(bundleless->save("sk-1", "anthropic"));
    EXPECT_EQ(secrets->items().count({"app.talvex.mac", "anthropic"}), 1u);
}

TEST_F(APIKeyStoreTest, BlankInputFailsAtOnceAndTouchesNothing) {
    for (const std::string input : {"", "   ", "\n\t \r\n", "\u2028\u00a0\u3000"}) {
        std::optional<bool> result;
        store->saveAPIKey(input, CleanupEngine::claude, "settings", [&](bool ok) { result = ok; });
        EXPECT_EQ(result, false) << "completes before returning";
        EXPECT_EQ(secretQueue.pending(), 0u);
    }
    main.runUntilIdle();
    EXPECT_TRUE(secrets->calls().empty());
    EXPECT_TRUE(captured.lines().empty());
    EXPECT_EQ(observedChanges(), 0);
}

TEST_F(APIKeyStoreTest, SavingStoresTheTrimmedKeyThenLogsNotifiesAsksAndCompletesInOrder) {
    Calls order;
    auto heard = store->observeKeys([&] {
        order.push_back("notified after " + std::to_string(captured.lines().size()) + " line");
    });
    store->setAskCloudConfirmation(
        [&](CleanupEngine engine) { order.push_back("ask " + rawValue(engine)); });
    store->saveAPIKey("  \n sk-ant-abc \t\n", CleanupEngine::claude, "settings", [&](bool ok) {
        order.push_back(std::string("done ") + (ok ? "ok" : "failed"));
    });
    EXPECT_TRUE(secrets->calls().empty()) << "nothing touches the store on the main thread";
    secretQueue.runAll();
    EXPECT_TRUE(order.empty()) << "the outcome is handed to the main queue";
    main.runUntilIdle();

    EXPECT_EQ(secrets->items().at({service, "anthropic"}), "sk-ant-abc");
    EXPECT_EQ(store->cachedKey("anthropic"), "sk-ant-abc");
    EXPECT_EQ(captured.lines(), Calls{"settings: provider=claude API key saved to keyring"});
    EXPECT_EQ(order, (Calls{"notified after 1 line", "ask claude", "done ok"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(APIKeyStoreTest, ObserversAreToldOnlyWhileTheirTokenLivesWhichMayOutliveTheStore) {
    int heard = 0;
    Subscription token = store->observeKeys([&] { ++heard; });
    store->removeAPIKey(CleanupEngine::openai, [](bool) {});
    secretQueue.runAll();
    EXPECT_EQ(heard, 0) << "observers are told on the main queue";
    main.runUntilIdle();
    EXPECT_EQ(heard, 1);

    // A change already handed to the main queue is not told to a token reset before it runs.
    store->removeAPIKey(CleanupEngine::openai, [](bool) {});
    secretQueue.runAll();
    token.reset();
    main.runUntilIdle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(changes, 2) << "the other observer is still told";

    token = store->observeKeys([&] { ++heard; });
    std::weak_ptr<APIKeyStore> gone = store;
    store.reset();
    ASSERT_TRUE(gone.expired());
    token.reset();  // must not reach the store that is gone
    EXPECT_EQ(heard, 1);
}

TEST_F(APIKeyStoreTest, SavingReplacesAnExistingItem) {
    secrets->put(service, "openai", "sk-old");
    ASSERT_TRUE(store->save("sk-new", "openai"));
    EXPECT_EQ(secrets->calls(), (Calls{"delete openai", "add openai"}));
    EXPECT_EQ(secrets->items().at({service, "openai"}), "sk-new");
    EXPECT_EQ(store->cachedKey("openai"), "sk-new");
}

TEST_F(APIKeyStoreTest, AFailedSaveLeavesNoCacheEntryAndStillNotifies) {
    ASSERT_TRUE(store->save("sk-old", "openai"));
    secrets->refuseAdds(true);
    bool asked = false;
    store->setAskCloudConfirmation([&](CleanupEngine) { asked = true; });
    std::optional<bool> result;
    store->saveAPIKey("sk-new", CleanupEngine::openai, "first-run", [&](bool ok) { result = ok; });
    secretQueue.runAll();
    main.runUntilIdle();

    EXPECT_EQ(result, false);
    EXPECT_FALSE(asked);
    EXPECT_EQ(store->cachedKey("openai"), std::nullopt);
    EXPECT_EQ(captured.lines(),
              Calls{"first-run: provider=openai API key FAILED to save to keyring"});
    EXPECT_EQ(changes, 1);
}

struct RemoveCase {
    const char* name;
    bool stored;
    bool deleteFails;
    bool stillPresent;
    const char* line;
};

TEST_F(APIKeyStoreTest, RemovingReportsWhetherTheItemIsGone) {
    const RemoveCase cases[] = {
        {"present", true, false, false, "settings: provider=claude API key removed from keyring"},
        {"missing", false, false, false, "settings: provider=claude API key removed from keyring"},
        {"stuck", true, true, true,
         "settings: provider=claude API key FAILED to remove from keyring"},
    };
    for (const auto& c : cases) {
        secrets = std::make_shared<FakeSecretStore>();
        store = makeStore();
        if (c.stored) {
            ASSERT_TRUE(store->save("sk-ant-x", "anthropic"));
        }
        secrets->refuseDeletes(c.deleteFails);
        captured.clear();
        changes = 0;
        Calls order;
        store->removeAPIKey(CleanupEngine::claude, [&](bool stillPresent) {
            order.push_back(stillPresent ? "still present" : "gone");
            EXPECT_TRUE(captured.lines().empty()) << "completion comes before the log line";
        });
        secretQueue.runAll();
        main.runUntilIdle();
        EXPECT_EQ(order, Calls{c.stillPresent ? "still present" : "gone"}) << c.name;
        EXPECT_EQ(captured.lines(), Calls{c.line}) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
        EXPECT_EQ(store->cachedKey("anthropic"), std::nullopt) << c.name;
    }
}

TEST_F(APIKeyStoreTest, PreloadFillsTheCacheAndLogsWhatItFound) {
    secrets->put(service, "anthropic", "sk-ant-a");
    EXPECT_TRUE(store->isLoaded()) << "nothing to wait for before the preload";
    store->preload();
    ASSERT_TRUE(preloadEnds(*store));
    EXPECT_EQ(store->cachedKey("anthropic"), "sk-ant-a");
    EXPECT_EQ(store->cachedKey("openai"), std::nullopt);
    EXPECT_EQ(captured.lines(),
              Calls{"keychain cache loaded off main (anthropic key present, openai key absent)"});
    EXPECT_EQ(secrets->calls(), (Calls{"read anthropic", "read openai"}));
}

TEST_F(APIKeyStoreTest, ASaveOrDeleteDuringThePreloadWins) {
    struct Case {
        const char* name;
        std::function<void(APIKeyStore&)> change;
        std::optional<std::string> cached;
    };
    const Case cases[] = {
        {"save", [](APIKeyStore& s) { s.save("sk-ant-new", "anthropic"); }, "sk-ant-new"},
        {"delete", [](APIKeyStore& s) { s.delete_("anthropic"); }, std::nullopt},
        {"none", [](APIKeyStore&) {}, "sk-ant-old"},
    };
    for (const auto& c : cases) {
        secrets = std::make_shared<FakeSecretStore>();
        store = makeStore();
        captured.clear();
        secrets->put(service, "anthropic", "sk-ant-old");
        secrets->holdReads(true);
        store->preload();
        secrets->waitForReads(1);  // the preload has read the old key
        EXPECT_FALSE(store->isLoaded());
        c.change(*store);
        secrets->holdReads(false);
        ASSERT_TRUE(preloadEnds(*store));
        EXPECT_EQ(store->cachedKey("anthropic"), c.cached) << c.name;
        // The line still tells what the preload read.
        EXPECT_EQ(
            captured.lines(),
            Calls{"keychain cache loaded off main (anthropic key present, openai key absent)"})
            << c.name;
    }
}

TEST_F(APIKeyStoreTest, AwaitKeyGivesUpAfterThreeSecondsOfClockTime) {
    VirtualClock clock;
    store->setClock(clock);
    secrets->put(service, "openai", "sk-o");
    secrets->holdReads(true);
    store->preload();
    EXPECT_EQ(store->awaitKey("openai"), std::nullopt);
    EXPECT_EQ(clock.nowMs(), 3000);
    secrets->holdReads(false);
    ASSERT_TRUE(preloadEnds(*store));

    // Once loaded it answers from the cache without waiting.
    EXPECT_EQ(store->awaitKey("openai"), "sk-o");
    EXPECT_EQ(clock.nowMs(), 3000);
}

TEST_F(APIKeyStoreTest, AwaitKeyAnswersAsSoonAsThePreloadEnds) {
    SteppingClock clock;
    store->setClock(clock);
    secrets->put(service, "anthropic", "sk-ant-a");
    secrets->holdReads(true);
    store->preload();
    clock.onSleep = [&](std::int64_t now) {
        if (now == 1000) {
            secrets->holdReads(false);
            while (!store->isLoaded()) {
                std::this_thread::yield();
            }
        }
    };
    EXPECT_EQ(store->awaitKey("anthropic"), "sk-ant-a");
    EXPECT_EQ(clock.nowMs(), 1000);
}

TEST_F(APIKeyStoreTest, ReadGivesNothingForDataThatIsNotUtf8) {
    secrets->put(service, "anthropic", "sk-\xff\xfe");
    secrets->put(service, "openai", "sk-ok");
    EXPECT_EQ(store->read("anthropic"), std::nullopt);
    EXPECT_EQ(store->read("openai"), "sk-ok");
    EXPECT_TRUE(store->exists("anthropic"));
    EXPECT_FALSE(store->exists("nobody"));
}

TEST_F(APIKeyStoreTest, EnginesWithoutAnAccountNeverReachTheStore) {
    for (const CleanupEngine engine : {CleanupEngine::onDevice, CleanupEngine::off}) {
        std::optional<bool> saved;
        store->saveAPIKey("sk-x", engine, "settings", [&](bool ok) { saved = ok; });
        EXPECT_EQ(saved, false);
    }
    secretQueue.runAll();
    main.runUntilIdle();
    EXPECT_TRUE(secrets->calls().empty());
}

TEST_F(APIKeyStoreTest, KeysNeverReachTheLog) {
    const std::string key = "sk-ant-RECOGNISABLE-4f2c9e";
    secrets->put(service, "openai", "sk-openai-RECOGNISABLE-77aa");
    store->preload();
    ASSERT_TRUE(preloadEnds(*store));
    store->saveAPIKey(" " + key + "\n", CleanupEngine::claude, "settings", [](bool) {});
    secretQueue.runAll();
    secrets->refuseAdds(true);
    store->saveAPIKey(key, CleanupEngine::openai, "first-run", [](bool) {});
    store->removeAPIKey(CleanupEngine::claude, [](bool) {});
    secretQueue.runAll();
    main.runUntilIdle();
    ASSERT_EQ(captured.lines().size(), 4u);
    for (const auto& line : captured.lines()) {
        EXPECT_EQ(line.find("RECOGNISABLE"), std::string::npos) << line;
    }
}

}  // namespace
