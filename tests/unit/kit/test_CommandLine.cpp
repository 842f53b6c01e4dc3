// The talvex command's arguments: help and version end at once, an unknown option is refused
// with a usage error, Qt's own arguments start the application, the trigger options ask the
// running instance for a press, release or toggle of either key, --forget removes what Talvex
// keeps, and starting as root is refused without --allow-root.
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
        {{"--help"}, Kind::print, 0, "Usage: talvex [--allow-root]\n"},
        {{"-h"}, Kind::print, 0, "Usage: talvex [--allow-root]\n"},
        {{"--forget"}, Kind::forget, 0, ""},
        {{"--allow-root"}, Kind::run, 0, ""},
        {{"--allow-root", "--version"}, Kind::print, 0, "talvex 1.2.3\n"},
        {{"--forget", "--toggle"}, Kind::forget, 0, ""},
        {{"--allow-roots"}, Kind::fail, 2, "talvex: unknown argument '--allow-roots'\n"},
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
    for (const std::string option :
         {"--press", "--release", "--toggle", "--write-press", "--write-release", "--write-toggle",
          "--allow-root", "--forget"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, OnlyStartingTheApplicationAsRootIsRefusedWithoutAllowRoot) {
    constexpr uid_t root = 0;
    constexpr uid_t user = 1000;
    struct Case {
        std::vector<std::string> args;
        uid_t uid;
        Kind kind;
        int exitCode;
    };
    const std::vector<Case> cases{
        {{}, root, Kind::fail, 2},
        {{"-platform", "xcb"}, root, Kind::fail, 2},
        {{"--allow-root"}, root, Kind::run, 0},
        {{"-platform", "xcb", "--allow-root"}, root, Kind::run, 0},
        {{}, user, Kind::run, 0},
        {{"--allow-root"}, user, Kind::run, 0},
        // Nothing but the start of the application is refused.
        {{"--toggle"}, root, Kind::trigger, 0},
        {{"--version"}, root, Kind::print, 0},
        {{"--help"}, root, Kind::print, 0},
        {{"--forget"}, root, Kind::forget, 0},
        {{"--bogus"}, root, Kind::fail, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? "(none)" : c.args.back()) + " as " + std::to_string(c.uid));
        const CommandLine::Action parsed = CommandLine::parse(c.args, "1.2.3");
        const CommandLine::Action action = CommandLine::forUser(parsed, c.uid);
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.exitCode, c.exitCode);
        if (parsed.kind == Kind::run && c.kind == Kind::fail) {
            EXPECT_EQ(action.text.rfind("talvex: Talvex does not start as root", 0), 0u)
                << action.text;
            EXPECT_NE(action.text.find("--allow-root"), std::string::npos) << action.text;
            EXPECT_NE(action.text.find("without sudo"), std::string::npos) << action.text;
        } else {
            EXPECT_EQ(action.text, parsed.text) << "left as it is";
        }
    }
}

}  // namespace
