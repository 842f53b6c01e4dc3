#include "DictationKit/CommandLine.h"

namespace CommandLine {
namespace {

constexpr int usageError = 2;

std::string help() {
    return "Usage: talvex [--help | --version]\n"
           "\n"
           "Hold-to-talk dictation: hold the hotkey (Right Alt unless you chose another), speak,\n"
           "let go, and the words are typed where you work. Talvex runs in the system tray; its\n"
           "menu opens the settings.\n"
           "\n"
           "  -h, --help     show this help and end\n"
           "  --version      show the version and end\n";
}

}  // namespace

Action parse(const std::vector<std::string>& args, std::string_view version) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return {Action::Kind::print, help(), 0};
        }
        if (arg == "--version") {
            return {Action::Kind::print, "talvex " + std::string(version) + "\n", 0};
        }
        if (arg.starts_with("--")) {
            return {Action::Kind::fail,
                    "talvex: unknown argument '" + arg + "'\nTry 'talvex --help'.\n", usageError};
        }
    }
    return {};
}

}  // namespace CommandLine
