#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"
#include "tests/support/SwaySession.h"

// One headless sway per test suite, and the test's own keyboard on it.
class SwayFixture : public ::testing::Test {
  protected:
    // The test's keyboard stands for the physical one, there before any window: clients make
    // their keyboard only when the seat has one, so keys sent before that would reach no one.
    static void SetUpTestSuite() {
        sway = std::make_unique<SwaySession>();
        keyboard = VirtualKeyboard::open(sway->waylandDisplay());
    }
    static void TearDownTestSuite() {
        keyboard.reset();
        sway.reset();
    }

    // Presses (positive) and releases (negative) keys by X keycode on the test's keyboard, a
    // virtual keyboard with the US layout like a physical one.
    static void keys(const std::vector<int>& steps) {
        ASSERT_TRUE(keyboard);
        for (const int step : steps) {
            ASSERT_TRUE(keyboard->key(static_cast<std::uint32_t>(std::abs(step)), step > 0));
        }
    }

    static inline std::unique_ptr<SwaySession> sway;
    static inline std::unique_ptr<VirtualKeyboard> keyboard;
};
