#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Dictation/platform/LoginItem.h"

// The login item as an XDG autostart entry, `$XDG_CONFIG_HOME/autostart/talvex.desktop`
// (default `~/.config/autostart`), which every freedesktop session starts at login. Enabled
// means the entry is there and not hidden (Hidden=true or X-GNOME-Autostart-enabled=false).
class XdgAutostart final : public LoginItem {
  public:
    // The entry `entryFile` starts `executable`, shown with the name `name`.
    XdgAutostart(std::filesystem::path entryFile, std::filesystem::path executable,
                 std::string name);
    // The default entry for the running program.
    XdgAutostart();

    // $XDG_CONFIG_HOME (or ~/.config) / autostart / talvex.desktop
    static std::filesystem::path defaultEntryFile();
    // The running program's own file.
    static std::filesystem::path currentExecutable();
    // The entry's text; none when the path cannot be written in an Exec line (a line break).
    static std::optional<std::string> entryText(const std::filesystem::path& executable,
                                                const std::string& name);
    // Whether the entry `text` starts a program whose file is named `program`: the first
    // argument of its [Desktop Entry] Exec line, unquoted, ends in "/program" or is "program".
    static bool startsProgram(const std::string& text, const std::string& program);

    bool isEnabled() override;
    // Writes the entry (temporary file, then rename), creating the folder.
    std::optional<std::string> register_() override;
    // Removes the entry; an entry that is not there is no failure.
    std::optional<std::string> unregister() override;

    const std::filesystem::path& entryFile() const { return entryFile_; }

  private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
    std::string name_;
};
