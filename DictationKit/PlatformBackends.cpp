#include "DictationKit/PlatformBackends.h"

#include <algorithm>
#include <utility>

namespace PlatformBackends {
namespace {

constexpr Concern concerns[] = {Concern::hotkeys, Concern::keys, Concern::clipboard, Concern::focus,
                                Concern::bubble};

constexpr std::pair<Backend, const char*> backendNames[] = {
    {Backend::x11, "x11"},
    {Backend::sway, "sway"},
    {Backend::virtualKeyboard, "virtual-keyboard"},
    {Backend::dataControl, "data-control"},
    {Backend::wlrDataControl, "wlr-data-control"},
    {Backend::layerShell, "layer-shell"},
    {Backend::none, "none"},
};

bool has(const SessionFacts& facts, const char* global) {
    return facts.waylandGlobals.contains(global);
}

bool isSway(const SessionFacts& facts) {
    return !facts.swaySocket.empty();
}

bool hasX11(const SessionFacts& facts) {
    return !facts.x11Display.empty();
}

// What a Wayland desktop gives each concern without overrides.
Choice waylandChoice(Concern concern, const SessionFacts& facts) {
    switch (concern) {
        case Concern::hotkeys:
            if (isSway(facts)) {
                return {Backend::sway, {}};
            }
            return {Backend::none,
                    "This desktop offers no way to watch a key held in other applications."};
        case Concern::keys:
            if (has(facts, "zwp_virtual_keyboard_manager_v1")) {
                return {Backend::virtualKeyboard, {}};
            }
            return {Backend::none,
                    "This desktop does not let applications type the paste keys (no virtual "
                    "keyboard)."};
        case Concern::clipboard:
            if (has(facts, "ext_data_control_manager_v1")) {
                return {Backend::dataControl, {}};
            }
            if (has(facts, "zwlr_data_control_manager_v1")) {
                return {Backend::wlrDataControl, {}};
            }
            if (hasX11(facts)) {
                return {Backend::x11, {}};
            }
            return {Backend::none,
                    "This desktop does not let applications read and restore the clipboard in "
                    "the background."};
        case Concern::focus:
            if (isSway(facts)) {
                return {Backend::sway, {}};
            }
            return {Backend::none, "This desktop does not tell which application has the focus."};
        case Concern::bubble:
            if (has(facts, "zwlr_layer_shell_v1") && has(facts, "wl_shm")) {
                return {Backend::layerShell, {}};
            }
            if (hasX11(facts)) {
                return {Backend::x11, {}};
            }
            return {Backend::none,
                    "This desktop has neither a layer shell nor an X11 display (XWayland) for "
                    "the bubble."};
    }
    return {};
}

Choice withOverride(Concern concern, const SessionFacts& facts, Choice chosen) {
    const auto found = facts.overrides.find(concern);
    if (found == facts.overrides.end() || found->second.empty()) {
        return chosen;
    }
    const auto backend = backendFromRaw(found->second);
    if (!backend || !offers(concern, *backend)) {
        chosen.reason = overrideVariable(concern) + "=" + found->second +
                        " is not a backend for this; using " + rawValue(chosen.backend) + ".";
        return chosen;
    }
    if (*backend == Backend::none) {
        return {Backend::none, overrideVariable(concern) + "=none turns this off."};
    }
    return {*backend, {}};
}

}  // namespace

Backend Choices::backend(Concern concern) const {
    const auto found = byConcern.find(concern);
    return found == byConcern.end() ? Backend::none : found->second.backend;
}

std::string rawValue(Concern concern) {
    switch (concern) {
        case Concern::hotkeys:
            return "hotkeys";
        case Concern::keys:
            return "keys";
        case Concern::clipboard:
            return "clipboard";
        case Concern::focus:
            return "focus";
        case Concern::bubble:
            return "bubble";
    }
    return {};
}

std::string rawValue(Backend backend) {
    for (const auto& [b, name] : backendNames) {
        if (b == backend) {
            return name;
        }
    }
    return {};
}

std::optional<Backend> backendFromRaw(const std::string& text) {
    for (const auto& [b, name] : backendNames) {
        if (text == name) {
            return b;
        }
    }
    return std::nullopt;
}

std::string overrideVariable(Concern concern) {
    std::string name = rawValue(concern);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c - 'a' + 'A'); });
    return "TALVEX_" + name + "_BACKEND";
}

bool offers(Concern concern, Backend backend) {
    if (backend == Backend::x11 || backend == Backend::none) {
        return true;
    }
    switch (concern) {
        case Concern::hotkeys:
        case Concern::focus:
            return backend == Backend::sway;
        case Concern::keys:
            return backend == Backend::virtualKeyboard;
        case Concern::clipboard:
            return backend == Backend::dataControl || backend == Backend::wlrDataControl;
        case Concern::bubble:
            return backend == Backend::layerShell;
    }
    return false;
}

bool isWayland(const SessionFacts& facts) {
    return !facts.waylandDisplay.empty() && facts.sessionType != "x11";
}

Choices choose(const SessionFacts& facts) {
    Choices choices;
    const bool wayland = isWayland(facts);
    for (const Concern concern : concerns) {
        const Choice natural = wayland ? waylandChoice(concern, facts) : Choice{Backend::x11, {}};
        choices.byConcern[concern] = withOverride(concern, facts, natural);
    }
    return choices;
}

std::string logLine(const Choices& choices) {
    std::string line = "platform:";
    for (const Concern concern : concerns) {
        line += " " + rawValue(concern) + "=" + rawValue(choices.backend(concern));
    }
    return line;
}

std::vector<std::pair<Concern, std::string>> unavailable(const Choices& choices) {
    std::vector<std::pair<Concern, std::string>> result;
    for (const Concern concern : concerns) {
        const auto found = choices.byConcern.find(concern);
        if (found != choices.byConcern.end() && found->second.backend == Backend::none) {
            result.emplace_back(concern, found->second.reason);
        }
    }
    return result;
}

std::string label(Concern concern) {
    switch (concern) {
        case Concern::hotkeys:
            return "Hold-to-talk key";
        case Concern::keys:
            return "Paste keys";
        case Concern::clipboard:
            return "Clipboard";
        case Concern::focus:
            return "Focused application";
        case Concern::bubble:
            return "Bubble";
    }
    return {};
}

std::vector<std::string> limitLines(const Choices& choices) {
    std::vector<std::string> lines;
    for (const auto& [concern, reason] : unavailable(choices)) {
        lines.push_back(label(concern) + ": " + reason);
    }
    return lines;
}

}  // namespace PlatformBackends
