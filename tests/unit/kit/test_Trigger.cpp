// The trigger requests: their options and wire words both ways, what each does to a held or idle
// key (a toggle alternates), where a request line ends, and the command lines Settings shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/Trigger.h"

namespace {

using Trigger::Action;
using Trigger::Key;
using Trigger::Step;

TEST(Trigger, OptionsAndWordsRoundTrip) {
    struct Case {
        Trigger::Request request;
        std::string word;
    };
    const std::vector<Case> cases{
        {{Key::dictate, Action::press}, "press"},
        {{Key::dictate, Action::release}, "release"},
        {{Key::dictate, Action::toggle}, "toggle"},
        {{Key::write, Action::press}, "write-press"},
        {{Key::write, Action::release}, "write-release"},
        {{Key::write, Action::toggle}, "write-toggle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Trigger::word(c.request), c.word);
        EXPECT_EQ(Trigger::option(c.request), "--" + c.word);
        EXPECT_EQ(Trigger::fromWord(c.word), c.request);
        EXPECT_EQ(Trigger::fromOption("--" + c.word), c.request);
        EXPECT_EQ(Trigger::fromOption(c.word), std::nullopt);
    }
    for (const std::string bad :
         {"", "write-", "write", "hold", "Press", "press\n", "write-write-press"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Trigger::fromWord(bad), std::nullopt);
    }
}

TEST(Trigger, ARequestLineIsWholeAtItsNewlineAtTheCapOrAtTheEnd) {
    const std::string cap(Trigger::maxRequestBytes, 'x');
    struct Case {
        std::string received;
        bool ended;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {"", false, std::nullopt},
        {"tog", false, std::nullopt},
        {"toggle", false, std::nullopt},
        {"toggle\n", false, "toggle"},
        {"press\nrelease\n", false, "press"},
        {"\n", false, ""},
        {"toggle", true, "toggle"},
        {"", true, ""},
        {"toggle\nmore", true, "toggle"},
        {cap.substr(1), false, std::nullopt},
        {cap, false, cap},
        {cap + "\n", false, cap},
        {cap + "yyyy", true, cap},
        {cap.substr(1) + "\n", false, cap.substr(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received + (c.ended ? " (ended)" : ""));
        EXPECT_EQ(Trigger::requestLine(c.received, c.ended), c.line);
    }
}

TEST(Trigger, StepDependsOnTheHold) {
    struct Case {
        Action action;
        bool held;
        Step step;
    };
    const std::vector<Case> cases{
        {Action::press, false, Step::down},   {Action::press, true, Step::none},
        {Action::release, false, Step::none}, {Action::release, true, Step::up},
        {Action::toggle, false, Step::down},  {Action::toggle, true, Step::up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action) * 2 + static_cast<int>(c.held));
        EXPECT_EQ(Trigger::step(c.action, c.held), c.step);
    }
}

TEST(Trigger, ToggleAlternates) {
    bool held = false;
    std::vector<Step> steps;
    for (int i = 0; i < 4; ++i) {
        const Step s = Trigger::step(Action::toggle, held);
        steps.push_back(s);
        held = s == Step::down;
    }
    EXPECT_EQ(steps, (std::vector<Step>{Step::down, Step::up, Step::down, Step::up}));
}

TEST(Trigger, OnlyAToggleOfAHoldWithoutARecordingLetsGoFirst) {
    struct Case {
        Action action;
        bool held;
        bool recording;
        bool releaseFirst;
    };
    const std::vector<Case> cases{
        {Action::toggle, true, false, true},   {Action::toggle, true, true, false},
        {Action::toggle, false, false, false}, {Action::toggle, false, true, false},
        {Action::press, true, false, false},   {Action::release, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + " held=" +
                     std::to_string(c.held) + " recording=" + std::to_string(c.recording));
        EXPECT_EQ(Trigger::releaseFirst(c.action, c.held, c.recording), c.releaseFirst);
    }
}

TEST(Trigger, CaptionNamesBothCommands) {
    EXPECT_EQ(Trigger::shortcutCaption(),
              "Any desktop shortcut can run: talvex --toggle (Write: talvex --write-toggle)");
}

}  // namespace
