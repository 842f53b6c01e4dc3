#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/linux/SecretServiceStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PreloadWait.h"
#include "tests/support/SecretService.h"

// API keys in a real Secret Service: gnome-keyring on a private session bus.
namespace {

using Calls = std::vector<std::string>;
const std::string service = "app.talvex.Talvex";

class SecretServiceKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        keyring = std::make_unique<SecretService>();
        keyring->useInThisProcess();
    }
    // The bus stays up until the process ends: the library keeps its connection to it.

    void SetUp() override {
        for (const char* account : {"anthropic", "openai"}) {
            SecretServiceStore().delete_(service, account);
            SecretServiceStore().delete_("app.talvex.mac", account);
        }
    }

    std::shared_ptr<APIKeyStore> makeStore(const std::string& applicationID = service) {
        return APIKeyStore::make({std::make_shared<SecretServiceStore>(), applicationID, &main,
                                  &background, &secretQueue});
    }

    // Runs the secret-store queue's work and the main-queue outcome of one window operation.
    void finish() {
        secretQueue.drain();
        main.runUntilIdle();
    }

    static inline std::unique_ptr<SecretService> keyring;
    ManualMainQueue main;
    ThreadPool background{"user-initiated", 1};
    SerialQueue secretQueue{"keychain-settings"};
    LogCapture captured;
    std::shared_ptr<APIKeyStore> store = makeStore();
};

TEST_F(SecretServiceKeys, SaveStoresTheTrimmedKeyAsARealItem) {
    std::optional<bool> result;
    store->saveAPIKey("\t sk-ant-real-1 \n", CleanupEngine::claude, "settings",
                      [&](bool ok) { result = ok; });
    finish();
    ASSERT_EQ(result, true);
    EXPECT_EQ(keyring->lookup(service, "anthropic"), "sk-ant-real-1");
    EXPECT_EQ(keyring->count(service, "anthropic"), 1);
    EXPECT_TRUE(store->exists("anthropic"));
    EXPECT_EQ(store->read("anthropic"), "sk-ant-real-1");
    EXPECT_FALSE(store->exists("openai"));
    EXPECT_EQ(store->read("openai"), std::nullopt);
    EXPECT_EQ(captured.lines(), Calls{"settings: provider=claude API key saved to keyring"});
}

TEST_F(SecretServiceKeys, SavingAgainReplacesTheItem) {
    ASSERT_TRUE(store->save("sk-first", "openai"));
    ASSERT_TRUE(store->save("sk-second", "openai"));
    EXPECT_EQ(keyring->count(service, "openai"), 1);
    EXPECT_EQ(keyring->lookup(service, "openai"), "sk-second");
    EXPECT_EQ(store->cachedKey("openai"), "sk-second");
}

TEST_F(SecretServiceKeys, RemoveDeletesTheItemAndAMissingOneCountsAsRemoved) {
    ASSERT_TRUE(store->save("sk-ant-gone", "anthropic"));
    for (int round = 0; round < 2; ++round) {  // present, then already missing
        captured.clear();
        std::optional<bool> stillPresent;
        store->removeAPIKey(CleanupEngine::claude, [&](bool still) { stillPresent = still; });
        finish();
        EXPECT_EQ(stillPresent, false) << round;
        EXPECT_EQ(keyring->lookup(service, "anthropic"), std::nullopt) << round;
        EXPECT_EQ(captured.lines(),
                  Calls{"settings: provider=claude API key removed from keyring"});
    }
}

TEST_F(SecretServiceKeys, PreloadReadsItemsOtherToolsStored) {
    ASSERT_TRUE(keyring->store(service, "openai", "sk-from-secret-tool"));
    store->preload();
    ASSERT_TRUE(preloadEnds(*store));
    EXPECT_EQ(store->cachedKey("openai"), "sk-from-secret-tool");
    EXPECT_EQ(store->cachedKey("anthropic"), std::nullopt);
    EXPECT_EQ(captured.lines(),
              Calls{"keychain cache loaded off main (anthropic key absent, openai key present)"});
}

TEST_F(SecretServiceKeys, AnApplicationWithoutIdentifierUsesTheFallbackService) {
    auto bundleless = makeStore("");
    ASSERT_TRUE(bundleless->save("sk-fallback", "anthropic"));
    EXPECT_EQ(keyring->lookup("app.talvex.mac", "anthropic"), "sk-fallback");
    EXPECT_EQ(keyring->lookup(service, "anthropic"), std::nullopt);
}

TEST_F(SecretServiceKeys, ASavedKeyNeverReachesTheLog) {
    const std::string key = "sk-ant-RECOGNISABLE-9d41b7";
    store->saveAPIKey(key, CleanupEngine::claude, "first-run", [](bool) {});
    finish();
    store->preload();
    ASSERT_TRUE(preloadEnds(*store));
    EXPECT_EQ(store->awaitKey("anthropic"), key);
    store->removeAPIKey(CleanupEngine::claude, [](bool) {});
    finish();
    EventLog::shared().flush();
    ASSERT_EQ(captured.lines().size(), 3u);
    for (const auto& line : captured.lines()) {
        EXPECT_EQ(line.find("RECOGNISABLE"), std::string::npos) << line;
    }
    // Nor the log file the lines went to.
    std::ifstream file(EventLog::shared().file());
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written.find("RECOGNISABLE"), std::string::npos);
}

}  // namespace
