#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "Dictation/platform/linux/wayland/KWinScripts.h"

namespace {

TEST(KWinScripts, OnlyAUniqueConnectionNameGoesIntoTheScripts) {
    for (const char* accepted : {":1.0", ":1.42", ":12.3456"}) {
        SCOPED_TRACE(accepted);
        for (const auto& script :
             {KWinScripts::focusScript(accepted), KWinScripts::activationScript(accepted)}) {
            ASSERT_TRUE(script.has_value());
            EXPECT_NE(script->find(std::string("\"") + accepted + "\""), std::string::npos);
            EXPECT_NE(script->find(KWinScripts::objectPath), std::string::npos);
        }
    }
    for (const char* refused :
         {"", ":", ":1", ":1.", ":.1", ":a.b", "org.kde.KWin", ":1.2\"); quit(); (\"", ":1.2\n",
          " :1.2", ":1.2.3", ":11111111111111111111.222222222222222222222"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(KWinScripts::focusScript(refused), std::nullopt);
        EXPECT_EQ(KWinScripts::activationScript(refused), std::nullopt);
    }
}

TEST(KWinScripts, TheScriptsSpeakPlasma5AndPlasma6) {
    const auto focus = KWinScripts::focusScript(":1.7");
    const auto activation = KWinScripts::activationScript(":1.7");
    ASSERT_TRUE(focus && activation);
    for (const char* name : {"windowActivated", "clientActivated", "activeWindow", "activeClient",
                             "windowAdded", "clientAdded", "windowRemoved", "clientRemoved"}) {
        EXPECT_NE(focus->find(name), std::string::npos) << name;
    }
    for (const char* name : {"windowList", "clientList", "workspace.activeWindow = w",
                             "workspace.activeClient = w", "pendingActivation", "activated"}) {
        EXPECT_NE(activation->find(name), std::string::npos) << name;
    }
}

TEST(KWinScripts, WindowReportsParseOnlyAsPositiveProcessIds) {
    struct Case {
        const char* report;
        std::optional<std::set<std::int32_t>> pids;
    };
    const Case cases[] = {
        {"", std::set<std::int32_t>{}},
        {"42", std::set<std::int32_t>{42}},
        {"42,7,42", std::set<std::int32_t>{7, 42}},
        {"2147483647", std::set<std::int32_t>{2147483647}},
        {"2147483648", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"4,", std::nullopt},
        {",4", std::nullopt},
        {"4,,5", std::nullopt},
        {"4 ,5", std::nullopt},
        {"4x", std::nullopt},
        {"undefined", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KWinScripts::parsePids(c.report), c.pids) << '"' << c.report << '"';
    }
}

}  // namespace
