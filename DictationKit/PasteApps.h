#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "DictationKit/PasteMethod.h"

// Applications whose Ctrl+V is not paste, by their application id: the WM_CLASS class of their
// X11 windows or their Wayland app id, in lower case.
namespace PasteApps {

// Terminal emulators, which read Ctrl+V as a control character, that paste the clipboard with
// Ctrl+Shift+V.
inline const std::set<std::string> ctrlShiftV{
    // VTE-based
    "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "xfce4-terminal",
    "org.xfce.terminal", "tilix", "com.gexperts.tilix", "terminator", "mate-terminal", "lxterminal",
    "guake", "guake.guake", "sakura", "kgx", "org.gnome.console", "ptyxis", "org.gnome.ptyxis",
    // others
    "konsole", "org.kde.konsole", "alacritty", "kitty", "wezterm", "org.wezfurlong.wezterm", "foot",
    "footclient", "st", "st-256color", "qterminal", "ghostty", "com.mitchellh.ghostty"};

// Terminals without a clipboard paste key: they paste the PRIMARY selection with Shift+Insert.
inline const std::set<std::string> shiftInsert{"xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode"};

// Editors with keymaps of their own, where Ctrl+V scrolls (Emacs) or takes the next key literally
// (Vim's GUI). Shift+Insert pastes there: Emacs yanks the clipboard, gvim inserts the selection,
// so they get the text on PRIMARY too, as the terminals above do.
inline const std::set<std::string> editors{"emacs", "gvim"};

// The id as the sets hold it: ASCII letters in lower case, other bytes unchanged.
std::string key(std::string_view appId);

// The paste method of a known application, matched without regard to case; nothing for any
// other application or an unknown one.
std::optional<PasteMethod> pasteMethod(const std::optional<std::string>& appId);

}  // namespace PasteApps
