// The portal's request and session object paths made from the caller's unique name and a token,
// and the preferred trigger asked for each key.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/HotkeyKeys.h"
#include "DictationKit/PortalNames.h"

namespace {

TEST(PortalNames, ObjectPathsCarryTheSenderWithoutColonAndDots) {
    struct Case {
        std::string uniqueName;
        std::string token;
        std::string request;
        std::string session;
    };
    const std::vector<Case> cases{
        {":1.42", "talvex1", "/org/freedesktop/portal/desktop/request/1_42/talvex1",
         "/org/freedesktop/portal/desktop/session/1_42/talvex1"},
        {":1.2.3", "t", "/org/freedesktop/portal/desktop/request/1_2_3/t",
         "/org/freedesktop/portal/desktop/session/1_2_3/t"},
        {":12.0", "talvex_9", "/org/freedesktop/portal/desktop/request/12_0/talvex_9",
         "/org/freedesktop/portal/desktop/session/12_0/talvex_9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uniqueName);
        EXPECT_EQ(PortalNames::requestPath(c.uniqueName, c.token), c.request);
        EXPECT_EQ(PortalNames::sessionPath(c.uniqueName, c.token), c.session);
    }
}

TEST(PortalNames, FunctionKeysAreAskedForByNameAndModifiersAreLeftToTheUser) {
    struct Case {
        std::int64_t code;
        std::optional<std::string> trigger;
    };
    const std::vector<Case> cases{
        {105, "F13"},
        {107, "F14"},
        {113, "F15"},
        {106, "F16"},
        {HotkeyKeys::rightAlt, std::nullopt},
        {HotkeyKeys::rightSuper, std::nullopt},
        {62, std::nullopt},  // Right Control
        {60, std::nullopt},  // Right Shift
        {0, std::nullopt},   // a letter is no shortcut of its own
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PortalNames::preferredTrigger(c.code), c.trigger);
    }
}

TEST(PortalNames, EverySelectableKeyIsAFunctionKeyWithATriggerOrAModifierWithout) {
    for (const HotkeyKeys::Key& key : HotkeyKeys::selectable) {
        SCOPED_TRACE(key.label);
        EXPECT_EQ(PortalNames::preferredTrigger(key.code).has_value(), !key.isModifier);
        if (!key.isModifier) {
            EXPECT_EQ(PortalNames::preferredTrigger(key.code), key.label);
        }
    }
}

}  // namespace
