#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dictation/platform/linux/wayland/WaylandKeyPoster.h"
#include "DictationKit/KeyStep.h"
#include "tests/integration/wayland/SwayFixture.h"
#include "tests/support/FootWindow.h"

namespace {

constexpr std::uint16_t keyH = 4;
constexpr std::uint16_t keyI = 34;
constexpr std::uint16_t keyV = 9;
constexpr std::uint16_t command = 55;
constexpr std::uint16_t control = 59;
constexpr std::uint16_t shift = 56;

class WaylandKeyPoster_ : public SwayFixture {};

std::vector<KeyStep> tap(std::uint16_t key) {
    return {{key, true, 0, 0}, {key, false, 0, 0}};
}

// The first keys of the poster's new virtual keyboard arrive (sway drops the first key of a new
// virtual keyboard), letters go by position in the US layout, and Command and Control both
// become Control: Ctrl+V reaches a raw terminal as the byte 0x16, Ctrl+Shift+H as 0x08.
TEST_F(WaylandKeyPoster_, KeysReachTheFocusedWindowFromTheFirstOn) {
    FootWindow window(*sway);
    ASSERT_TRUE(window.waitFocused());
    WaylandKeyPoster poster(sway->waylandDisplay());
    std::vector<KeyStep> steps = tap(keyH);
    for (const auto& s : tap(keyI)) {
        steps.push_back(s);
    }
    for (const std::uint16_t modifier : {command, control}) {
        steps.push_back({modifier, true, 0, 0});
        steps.push_back({keyV, true, 0, 0});
        steps.push_back({keyV, false, 0, 0});
        steps.push_back({modifier, false, 0, 0});
    }
    steps.push_back({shift, true, 0, 0});
    for (const auto& s : tap(keyH)) {
        steps.push_back(s);
    }
    steps.push_back({shift, false, 0, 0});
    for (const KeyStep& step : steps) {
        EXPECT_TRUE(poster.post(step));
    }
    EXPECT_TRUE(window.waitForText("hi\x16\x16H")) << window.text();
    EXPECT_EQ(poster.flagsNow(), 0u);
}

TEST(WaylandKeyPoster, PostsNothingWithoutACompositor) {
    WaylandKeyPoster poster("/nonexistent/wayland-9");
    EXPECT_FALSE(poster.post({keyH, true, 0, 0}));
}

}  // namespace
