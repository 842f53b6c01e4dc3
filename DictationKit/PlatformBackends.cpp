#include "DictationKit/PlatformBackends.h"

#include <algorithm>
#include <string_view>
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
    {Backend::portal, "portal"},
    {Backend::kwin, "kwin"},
    {Backend::tray, "tray"},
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

bool hasPortal(const SessionFacts& facts, const char* interface) {
    const auto found = facts.portalVersions.find(interface);
    return found != facts.portalVersions.end() && found->second >= 1;
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("KDE", "ubuntu:GNOME").
bool isDesktop(const SessionFacts& facts, std::string_view name) {
    std::string_view rest = facts.currentDesktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == name) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

// What a Wayland desktop gives each concern without overrides.
Choice waylandChoice(Concern concern, const SessionFacts& facts) {
    switch (concern) {
        case Concern::hotkeys:
            if (isSway(facts)) {
                return {Backend::sway, {}};
            }
            if (hasPortal(facts, "GlobalShortcuts")) {
                return {Backend::portal, {}};
            }
            return {Backend::none,
                    "This desktop offers no way to watch a key held in other applications: bind "
                    "\"talvex --toggle\" to one of its keyboard shortcuts."};
        case Concern::keys:
            if (has(facts, "zwp_virtual_keyboard_manager_v1")) {
                return {Backend::virtualKeyboard, {}};
            }
            if (hasPortal(facts, "RemoteDesktop")) {
                return {Backend::portal, {}};
            }
            return {Backend::none,
                    "This desktop does not let applications type the paste keys (no virtual "
                    "keyboard, no Remote Desktop portal): the text is copied for you to paste."};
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
            if (isDesktop(facts, "KDE")) {
                return {Backend::kwin, {}};
            }
            return {Backend::none, "This desktop does not tell which application has the focus."};
        case Concern::bubble:
            if (has(facts, "zwlr_layer_shell_v1") && has(facts, "wl_shm")) {
                return {Backend::layerShell, {}};
            }
            // On GNOME an XWayland window cannot follow the pointer over native windows.
            if (hasX11(facts) && !isDesktop(facts, "GNOME")) {
                return {Backend::x11, {}};
            }
            return {Backend::tray, {}};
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
            return backend == Backend::sway || backend == Backend::portal;
        case Concern::focus:
            return backend == Backend::sway || backend == Backend::kwin;
        case Concern::keys:
            return backend == Backend::virtualKeyboard || backend == Backend::portal;
        case Concern::clipboard:
            return backend == Backend::dataControl || backend == Backend::wlrDataControl;
        case Concern::bubble:
            return backend == Backend::layerShell || backend == Backend::tray;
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

std::optional<std::string> qtPlatform(const SessionFacts& facts, const Choices& choices) {
    if (choices.backend(Concern::bubble) == Backend::x11) {
        return "xcb";
    }
    if (isWayland(facts)) {
        return "wayland;xcb";
    }
    return std::nullopt;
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

std::optional<std::string> previewPlace(const Choices& choices) {
    if (choices.backend(Concern::bubble) == Backend::tray) {
        return "On this desktop the live preview shows in the tray icon's tooltip, not in a "
               "bubble.";
    }
    return std::nullopt;
}

std::string hotkeyNote(const Choices& choices) {
    if (choices.backend(Concern::hotkeys) != Backend::portal) {
        return "";
    }
    return "On this desktop the keys are set in the desktop's shortcut dialog, which suggests the "
           "keys picked here. F13\u2013F15 or a key combination work best there: a modifier key "
           "on its own may not be accepted.";
}

}  // namespace PlatformBackends
