// The talvex command's arguments: help and version end at once, an unknown option is refused
// with a usage error, and Qt's own arguments start the application.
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
        {{"--help"}, Kind::print, 0, "Usage: talvex [--help | --version]\n"},
        {{"-h"}, Kind::print, 0, "Usage: talvex [--help | --version]\n"},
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

}  // namespace
