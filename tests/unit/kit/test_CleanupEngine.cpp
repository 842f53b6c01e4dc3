#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/CleanupEngine.h"

namespace {

struct EngineRow {
    CleanupEngine engine;
    std::string raw;
    std::string label;
    std::string company;
    bool cloud;
    std::optional<std::string> account;
};

const std::vector<EngineRow> engineTable{
    {CleanupEngine::claude, "claude", "Claude", "Anthropic", true, "anthropic"},
    {CleanupEngine::openai, "openai", "OpenAI", "OpenAI", true, "openai"},
    {CleanupEngine::onDevice, "ondevice", "On-device", "Anthropic", false, std::nullopt},
    {CleanupEngine::off, "off", "Off (raw)", "Anthropic", false, std::nullopt},
};

}  // namespace

TEST(CleanupEngine, EveryCaseHasItsTextsAccountAndKind) {
    ASSERT_EQ(allCases<CleanupEngine>.size(), engineTable.size());
    for (std::size_t i = 0; i < engineTable.size(); ++i) {
        const EngineRow& row = engineTable[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allCases<CleanupEngine>[i], row.engine) << "table order";
        EXPECT_EQ(rawValue(row.engine), row.raw);
        EXPECT_EQ(fromRaw<CleanupEngine>(row.raw), row.engine);
        EXPECT_EQ(label(row.engine), row.label);
        EXPECT_EQ(company(row.engine), row.company);
        EXPECT_EQ(isCloud(row.engine), row.cloud);
        EXPECT_EQ(keyAccount(row.engine), row.account);
    }
}

TEST(CleanupEngine, FromRawAcceptsOnlyTheExactStoredTexts) {
    for (const char* text : {"", "Claude", "CLAUDE", "onDevice", "on-device", "claude ", " off",
                             "gpt", "anthropic", "raw"}) {
        EXPECT_EQ(fromRaw<CleanupEngine>(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(CleanupEngine, CloudProvidersAreClaudeThenOpenAI) {
    EXPECT_EQ(cloudProviders,
              (std::vector<CleanupEngine>{CleanupEngine::claude, CleanupEngine::openai}));
}

TEST(CleanupEngine, ChoicesOfferTheCloudProviderElseClaudeThenOnDeviceAndOff) {
    const struct {
        CleanupEngine cloud;
        CleanupEngine first;
    } cases[] = {
        {CleanupEngine::claude, CleanupEngine::claude},
        {CleanupEngine::openai, CleanupEngine::openai},
        {CleanupEngine::onDevice, CleanupEngine::claude},
        {CleanupEngine::off, CleanupEngine::claude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.cloud));
        EXPECT_EQ(choices(c.cloud), (std::vector<CleanupEngine>{c.first, CleanupEngine::onDevice,
                                                                CleanupEngine::off}));
    }
}
