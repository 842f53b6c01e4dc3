#include "DictationKit/CommandLine.h"

namespace CommandLine {
namespace {

constexpr int usageError = 2;

std::string help() {
    return "Usage: talvex [--help | --version | --press | --release | --toggle |\n"
           "              --write-press | --write-release | --write-toggle]\n"
           "\n"
           "Hold-to-talk dictation: hold the hotkey (Right Alt unless you chose another), speak,\n"
           "let go, and the words are typed where you work. Talvex runs in the system tray; its\n"
           "menu opens the settings.\n"
           "\n"
           "  -h, --help     show this help and end\n"
           "  --version      show the version and end\n"
           "\n"
           "With Talvex running, these ask it to act as if its key were pressed or let go, and\n"
           "end; bind them to a shortcut of your desktop:\n"
           "  --press, --release              the hold-to-talk key goes down, up\n"
           "  --toggle                        the first call starts a recording, the next ends it\n"
           "  --write-press, --write-release  the same for the Write key\n"
           "  --write-toggle\n";
}

}  // namespace

Action parse(const std::vector<std::string>& args, std::string_view version) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return {Action::Kind::print, help(), 0, {}};
        }
        if (arg == "--version") {
            return {Action::Kind::print, "talvex " + std::string(version) + "\n", 0, {}};
        }
        if (const auto request = Trigger::fromOption(arg)) {
            return {Action::Kind::trigger, "", 0, *request};
        }
        if (arg.starts_with("--")) {
            return {Action::Kind::fail,
                    "talvex: unknown argument '" + arg + "'\nTry 'talvex --help'.\n",
                    usageError,
                    {}};
        }
    }
    return {};
}

}  // namespace CommandLine
