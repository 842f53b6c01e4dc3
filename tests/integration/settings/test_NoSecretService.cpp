#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/linux/SecretServiceStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PreloadWait.h"
#include "tests/support/SecretService.h"

// A session bus on which no Secret Service runs, and no session bus at all: saves fail
// cleanly and reads give nothing, without waiting for anything.
namespace {

enum class Setting { busWithoutSecretService, noBus };

void PrintTo(Setting setting, std::ostream* os) {
    *os << (setting == Setting::noBus ? "no bus" : "bus without Secret Service");
}

class NoSecretService : public ::testing::TestWithParam<Setting> {
  protected:
    static void SetUpTestSuite() { bus = std::make_unique<SecretService>(false); }
    static inline std::unique_ptr<SecretService> bus;
};

TEST_P(NoSecretService, SavesFailAndReadsGiveNothing) {
    if (GetParam() == Setting::noBus) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus", 1);
    } else {
        bus->useInThisProcess();
    }
    ManualMainQueue main;
    ThreadPool background{"user-initiated", 1};
    SerialQueue secretQueue{"keychain-settings"};
    LogCapture captured;
    int changes = 0;
    auto store = APIKeyStore::make({std::make_shared<SecretServiceStore>(), "app.talvex.Talvex",
                                    &main, &background, &secretQueue});
    auto observed = store->observeKeys([&] { ++changes; });

    std::optional<bool> saved;
    store->saveAPIKey("sk-ant-NOWHERE-51c3", CleanupEngine::claude, "settings",
                      [&](bool ok) { saved = ok; });
    secretQueue.drain();
    main.runUntilIdle();
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(captured.contains("settings: provider=claude API key FAILED to save to keyring"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->cachedKey("anthropic"), std::nullopt);

    EXPECT_FALSE(store->exists("anthropic"));
    EXPECT_EQ(store->read("anthropic"), std::nullopt);
    store->preload();
    ASSERT_TRUE(preloadEnds(*store));
    EXPECT_EQ(store->awaitKey("openai"), std::nullopt);
    EXPECT_TRUE(captured.contains(
        "keychain cache loaded off main (anthropic key absent, openai key absent)"));
    for (const auto& line : captured.lines()) {
        EXPECT_EQ(line.find("NOWHERE"), std::string::npos) << line;
    }
}

// ctest runs each case in a process of its own: a process keeps its first bus connection.
INSTANTIATE_TEST_SUITE_P(Cases, NoSecretService,
                         ::testing::Values(Setting::busWithoutSecretService, Setting::noBus),
                         [](const auto& p) {
                             return p.param == Setting::noBus ? "noBus" : "busWithoutService";
                         });

}  // namespace
