#pragma once

#include <optional>
#include <set>
#include <string>

#include "DictationKit/PasteMethod.h"

// Terminal emulators, which read Ctrl+V as a control character, by their application id: the
// WM_CLASS class of their X11 windows or their Wayland app id, in lower case.
namespace TerminalApps {

// Those that paste the clipboard with Ctrl+Shift+V.
inline const std::set<std::string> ctrlShiftV{
    // VTE-based
    "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "xfce4-terminal",
    "org.xfce.terminal", "tilix", "com.gexperts.tilix", "terminator", "mate-terminal", "lxterminal",
    "guake", "guake.guake", "sakura", "kgx", "org.gnome.console", "ptyxis", "org.gnome.ptyxis",
    // others
    "konsole", "org.kde.konsole", "alacritty", "kitty", "wezterm", "org.wezfurlong.wezterm", "foot",
    "footclient", "st", "st-256color", "qterminal", "ghostty", "com.mitchellh.ghostty"};

// Those without a clipboard paste key: they paste the PRIMARY selection with Shift+Insert.
inline const std::set<std::string> shiftInsert{"xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode"};

// The paste method of a known terminal, matched without regard to case; nothing for any other
// application or an unknown one.
std::optional<PasteMethod> pasteMethod(const std::optional<std::string>& appId);

}  // namespace TerminalApps
