#include "Dictation/platform/linux/XdgAutostart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/XdgDirs.h"

namespace {

// The program as one argument of an Exec line: quoted, with the characters the quoting reserves
// escaped, then escaped again as a desktop-entry string ("\\" for a backslash) and "%%" for "%".
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (const char c : quoted) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    const auto last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// A line "key=value" of the entry, compared without surrounding spaces.
bool hasLine(const std::string& text, const std::string& key, const std::string& value) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && trimmed(line.substr(0, eq)) == key &&
            trimmed(line.substr(eq + 1)) == value) {
            return true;
        }
    }
    return false;
}

// The value of the Exec key of the [Desktop Entry] group, with the desktop-entry string escapes
// ("\\", "\s" …) undone; none when the group has no Exec line.
std::optional<std::string> execValue(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        const std::string l = trimmed(line);
        if (l.starts_with('[')) {
            inEntry = l == "[Desktop Entry]";
            continue;
        }
        const auto eq = l.find('=');
        if (!inEntry || eq == std::string::npos || trimmed(l.substr(0, eq)) != "Exec") {
            continue;
        }
        const std::string raw = trimmed(l.substr(eq + 1));
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const char next = raw[++i];
            value += next == 's' ? ' ' : next == 't' ? '\t' : next == 'n' ? '\n' : next;
        }
        return value;
    }
    return std::nullopt;
}

// The first argument of an Exec value: a quoted one with its backslash escapes undone, else the
// text up to the first space.
std::string firstArgument(const std::string& exec) {
    if (!exec.starts_with('"')) {
        return exec.substr(0, exec.find_first_of(" \t"));
    }
    std::string argument;
    for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            ++i;
        }
        argument += exec[i];
    }
    return argument;
}

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path entryFile, std::filesystem::path executable,
                           std::string name)
    : entryFile_(std::move(entryFile)),
      executable_(std::move(executable)),
      name_(std::move(name)) {}

XdgAutostart::XdgAutostart()
    : XdgAutostart(defaultEntryFile(), currentExecutable(), BuildInfo::displayName) {}

std::filesystem::path XdgAutostart::defaultEntryFile() {
    return xdgBaseDir("XDG_CONFIG_HOME", ".config") / "autostart" / "talvex.desktop";
}

std::filesystem::path XdgAutostart::currentExecutable() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("talvex") : exe;
}

std::optional<std::string> XdgAutostart::entryText(const std::filesystem::path& executable,
                                                   const std::string& name) {
    const std::string path = executable.string();
    if (path.find_first_of("\r\n") != std::string::npos ||
        name.find_first_of("\r\n") != std::string::npos) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           name + "\nExec=" + execArgument(path) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostart::startsProgram(const std::string& text, const std::string& program) {
    const std::optional<std::string> exec = execValue(text);
    if (!exec) {
        return false;
    }
    std::string argument = firstArgument(*exec);
    // "%%" stands for "%" in an Exec line.
    for (std::size_t at = argument.find("%%"); at != std::string::npos;
         at = argument.find("%%", at + 1)) {
        argument.erase(at, 1);
    }
    return !program.empty() && std::filesystem::path(argument).filename() == program;
}

bool XdgAutostart::isEnabled() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entryFile_, ec)) {
        return false;
    }
    std::ifstream in(entryFile_, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return !hasLine(text.str(), "Hidden", "true") &&
           !hasLine(text.str(), "X-GNOME-Autostart-enabled", "false");
}

std::optional<std::string> XdgAutostart::register_() {
    const std::optional<std::string> text = entryText(executable_, name_);
    if (!text) {
        return "The program's path cannot be written in an autostart entry.";
    }
    std::error_code ec;
    std::filesystem::create_directories(entryFile_.parent_path(), ec);
    if (ec) {
        return ec.message();
    }
    const std::filesystem::path temporary = entryFile_.string() + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return errnoText(errno);
    }
    const bool written = std::fwrite(text->data(), 1, text->size(), file) == text->size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        const int error = written ? errno : writeError;
        std::filesystem::remove(temporary, ec);
        return errnoText(error);
    }
    std::filesystem::rename(temporary, entryFile_, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return ec.message();
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::unregister() {
    std::error_code ec;
    std::filesystem::remove(entryFile_, ec);
    if (ec) {
        return ec.message();
    }
    return std::nullopt;
}
