#include "DictationKit/CommandLine.h"

#include <utility>

namespace CommandLine {
namespace {

constexpr int usageError = 2;

std::string help() {
    return "Usage: talvex [--allow-root]\n"
           "       talvex --help | --version | --forget\n"
           "       talvex --press | --release | --toggle |\n"
           "              --write-press | --write-release | --write-toggle\n"
           "\n"
           "Hold-to-talk dictation: hold the hotkey (Right Alt unless you chose another), speak,\n"
           "let go, and the words are typed where you work. Talvex runs in the system tray; its\n"
           "menu opens the settings.\n"
           "\n"
           "  -h, --help     show this help and end\n"
           "  --version      show the version and end\n"
           "  --allow-root   start even as root (Talvex belongs to the desktop session of the\n"
           "                 user who dictates, and refuses to start as root without this)\n"
           "  --forget       remove what Talvex keeps for you: the settings, the models, the log,\n"
           "                 its autostart entry and the API keys in the Secret Service; each\n"
           "                 thing removed is printed; Talvex must not be running\n"
           "\n"
           "With Talvex running, these ask it to act as if its key were pressed or let go, and\n"
           "end; bind them to a shortcut of your desktop:\n"
           "  --press, --release              the hold-to-talk key goes down, up\n"
           "  --toggle                        the first call starts a recording, the next ends it\n"
           "  --write-press, --write-release  the same for the Write key\n"
           "  --write-toggle\n";
}

std::string rootRefusal() {
    return "talvex: Talvex does not start as root: it would run away from your desktop session\n"
           "(its bus, sound server and key store) and leave files that belong to root in your\n"
           "home. Start it as yourself, without sudo; or pass --allow-root if you mean it.\n";
}

// An action that prints `text` (or, for fail, reports it) and ends with `exitCode`.
Action ending(Action::Kind kind, std::string text, int exitCode) {
    Action action;
    action.kind = kind;
    action.text = std::move(text);
    action.exitCode = exitCode;
    return action;
}

}  // namespace

Action parse(const std::vector<std::string>& args, std::string_view version) {
    Action run;
    for (const std::string& arg : args) {
        if (arg == "--allow-root") {
            run.allowRoot = true;
            continue;
        }
        if (arg == "--forget") {
            return ending(Action::Kind::forget, "", 0);
        }
        if (arg == "--help" || arg == "-h") {
            return ending(Action::Kind::print, help(), 0);
        }
        if (arg == "--version") {
            return ending(Action::Kind::print, "talvex " + std::string(version) + "\n", 0);
        }
        if (const auto request = Trigger::fromOption(arg)) {
            Action trigger;
            trigger.kind = Action::Kind::trigger;
            trigger.request = *request;
            return trigger;
        }
        if (arg.starts_with("--")) {
            return ending(Action::Kind::fail,
                          "talvex: unknown argument '" + arg + "'\nTry 'talvex --help'.\n",
                          usageError);
        }
    }
    return run;
}

Action forUser(Action action, uid_t uid) {
    if (action.kind != Action::Kind::run || uid != 0 || action.allowRoot) {
        return action;
    }
    return ending(Action::Kind::fail, rootRefusal(), usageError);
}

}  // namespace CommandLine
