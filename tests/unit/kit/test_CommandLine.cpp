// The talvex command's arguments: help and version end at once, an unknown option is refused
// with a usage error, Qt's own arguments start the application, and the trigger options ask the
// running instance for a press, release or toggle of either key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DictationKit/CommandLine.h"

namespace {

using Kind = CommandLine::Action::Kind;

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        int exitCode;
        std::string starts;
    };
    const std::vector<Case> cases{
        {{}, Kind::run, 0, ""},
        {{"-platform", "xcb"}, Kind::run, 0, ""},
        {{"--version"}, Kind::print, 0, "talvex 1.2.3\n"},
        {{"--help"}, Kind::print, 0, "Usage: talvex [--help | --version | --press"},
        {{"-h"}, Kind::print, 0, "Usage: talvex [--help | --version | --press"},
        {{"-display", ":1", "--version"}, Kind::print, 0, "talvex 1.2.3\n"},
        {{"--verison"}, Kind::fail, 2, "talvex: unknown argument '--verison'\n"},
        {{"--help", "--bogus"}, Kind::print, 0, "Usage: "},
        {{"--bogus", "--help"}, Kind::fail, 2, "talvex: unknown argument '--bogus'\n"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        SCOPED_TRACE(shown);
        const CommandLine::Action action = CommandLine::parse(c.args, "1.2.3");
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.exitCode, c.exitCode);
        EXPECT_EQ(action.text.substr(0, c.starts.size()), c.starts);
        if (c.kind == Kind::fail) {
            EXPECT_NE(action.text.find("Try 'talvex --help'."), std::string::npos);
        }
    }
}

TEST(CommandLine, TriggerOptionsNameTheirRequest) {
    using Trigger::Action;
    using Trigger::Key;
    struct Case {
        std::vector<std::string> args;
        Trigger::Request request;
    };
    const std::vector<Case> cases{
        {{"--press"}, {Key::dictate, Action::press}},
        {{"--release"}, {Key::dictate, Action::release}},
        {{"--toggle"}, {Key::dictate, Action::toggle}},
        {{"--write-press"}, {Key::write, Action::press}},
        {{"--write-release"}, {Key::write, Action::release}},
        {{"--write-toggle"}, {Key::write, Action::toggle}},
        {{"-display", ":1", "--toggle"}, {Key::dictate, Action::toggle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CommandLine::Action action = CommandLine::parse(c.args, "1.2.3");
        EXPECT_EQ(action.kind, Kind::trigger);
        EXPECT_EQ(action.exitCode, 0);
        EXPECT_EQ(action.request, c.request);
    }
    for (const std::string arg : {"--write", "--toggle-write", "--write-", "--Toggle", "-toggle"}) {
        SCOPED_TRACE(arg);
        EXPECT_NE(CommandLine::parse({arg}, "1.2.3").kind, Kind::trigger);
    }
    const std::string help = CommandLine::parse({"--help"}, "1.2.3").text;
    for (const std::string option : {"--press", "--release", "--toggle", "--write-press",
                                     "--write-release", "--write-toggle"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
