#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TalvexSession.h"

// A real application the user dictates into, on the session's X server, and how the test reads
// back the text it holds:
//   savedFile    an editor with an empty file open; Ctrl+S writes what it holds to that file
//   terminalFile a terminal whose shell, in raw mode, writes every byte it receives to a file
//   pagePost     a browser page served by the session's HTTP server whose text area posts its
//                value back to that server on every change
//   writesFile   an editor told on its command line to write its file on every change and to
//                create "@READY" once it has set that up
enum class ReadBack { savedFile, terminalFile, pagePost, writesFile };

struct PasteTargetSpec {
    // A name for the test (letters and digits).
    std::string name;
    // The command line; "@FILE" (the file the text is read from), "@HOME" (the application's
    // own home folder), "@URL" (the page) and "@READY" (the file it creates once it takes text)
    // are replaced.
    std::vector<std::string> argv;
    // The class (WM_CLASS) of its window, as `xdotool search --class` matches it.
    std::string windowClass;
    ReadBack readBack;
    // The paste keys talvex chooses for it, as its log writes them ("ctrl+v", "ctrl+shift+v").
    std::string keys;
    // Whether talvex hands it the text on the PRIMARY selection too.
    bool usesPrimary;
    // Settings files written into its configuration folder before it starts (path -> text).
    std::map<std::string, std::string> config;
};

// Lets gtest print a target by its name.
inline void PrintTo(const PasteTargetSpec& spec, std::ostream* out) {
    *out << spec.name;
}

// Starts the application with a home, runtime and configuration folders of its own, so nothing
// of the machine's settings reaches it, no session bus (it starts no helpers) and no
// accessibility bridge. It is stopped by its process id when this goes.
class PasteTarget {
  public:
    static inline const std::string page = "/notes";

    PasteTarget(TalvexSession& session, PasteTargetSpec spec)
        : session_(session), spec_(std::move(spec)) {
        std::filesystem::create_directories(home() / ".config");
        std::filesystem::create_directories(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        for (const auto& [path, text] : spec_.config) {
            const auto file = home() / ".config" / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << text;
        }
        if (spec_.readBack == ReadBack::savedFile || spec_.readBack == ReadBack::writesFile) {
            std::ofstream(file()).flush();
        }
        if (spec_.readBack == ReadBack::pagePost) {
            servePage();
        }
        std::vector<std::string> argv;
        for (auto arg : spec_.argv) {
            replace(arg, "@FILE", file().string());
            replace(arg, "@HOME", home().string());
            replace(arg, "@URL", session_.http().url(page));
            replace(arg, "@READY", ready().string());
            argv.push_back(arg);
        }
        process_ = std::make_unique<Process>(argv, env(), (dir() / "out.txt").string(),
                                             (dir() / "err.txt").string());
    }
    PasteTarget(const PasteTarget&) = delete;
    PasteTarget& operator=(const PasteTarget&) = delete;

    // Waits until its window shows, has the focus and takes text. Returns nothing when it does,
    // else what it was still waiting for after `ms`.
    std::string waitUntilReady(int ms = 60000) {
        std::string waiting;
        std::size_t attempt = 0;
        TalvexSession::waitUntil(
            [&] {
                if (!process_->running()) {
                    waiting = "it ended";
                    return true;
                }
                // An application may show more than one window of its class (a popup, say):
                // each is asked for the focus in turn until one of them has it.
                const auto windows = findWindows();
                if (windows.empty()) {
                    waiting = "no visible window of class " + spec_.windowClass;
                    return false;
                }
                const auto active = activeWindow();
                if (std::find(windows.begin(), windows.end(), active) == windows.end()) {
                    const auto next = std::to_string(windows[attempt++ % windows.size()]);
                    waiting = "window " + next + " is not the active one";
                    session_.xdotool({"windowactivate", next});
                    return false;
                }
                if (!takesText()) {
                    waiting = "window " + std::to_string(active) + " does not take text yet";
                    return false;
                }
                waiting.clear();
                return true;
            },
            ms);
        return waiting;
    }

    // The text it holds, once that is at least `size` bytes or 10 s have passed.
    std::string text(std::size_t size) {
        std::string got;
        TalvexSession::waitUntil(
            [&] {
                if (spec_.readBack == ReadBack::savedFile) {
                    session_.xdotool({"key", "--clearmodifiers", "ctrl+s"});
                }
                got = current();
                return got.size() >= size;
            },
            10000);
        return got;
    }

    // What it wrote to its standard output and error (for a failing test's report).
    std::string output() const {
        return TalvexSession::read(dir() / "out.txt") + TalvexSession::read(dir() / "err.txt");
    }

  private:
    std::filesystem::path dir() const { return session_.dir() / "targets" / spec_.name; }
    std::filesystem::path home() const { return dir() / "home"; }
    std::filesystem::path runtime() const { return dir() / "run"; }
    std::filesystem::path file() const { return dir() / "text.txt"; }
    std::filesystem::path ready() const { return dir() / "ready"; }

    std::map<std::string, std::string> env() const {
        auto e = session_.x().env();
        e["HOME"] = home().string();
        e["XDG_RUNTIME_DIR"] = runtime().string();
        e["XDG_CONFIG_HOME"] = (home() / ".config").string();
        e["XDG_DATA_HOME"] = (home() / ".local/share").string();
        e["XDG_CACHE_HOME"] = (home() / ".cache").string();
        e["XDG_STATE_HOME"] = (home() / ".local/state").string();
        e["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        e["GSETTINGS_BACKEND"] = "memory";
        e["NO_AT_BRIDGE"] = "1";
        e["QT_ACCESSIBILITY"] = "0";
        e["QT_QPA_PLATFORM"] = "xcb";
        e["LC_ALL"] = "C.UTF-8";
        return e;
    }

    // The page: a focused text area that posts its value on every change, and once when it has
    // loaded.
    void servePage() const {
        const std::string html = R"(<!doctype html>
<meta charset="utf-8"><title>Notes</title>
<textarea id="notes" autofocus></textarea>
<script>
const notes = document.getElementById('notes');
const post = (path, body) => fetch(path, {method: 'POST', body});
notes.addEventListener('input', () => post('/notes/value', notes.value));
notes.focus();
post('/notes/ready', '');
</script>
)";
        const auto file = dir() / "notes.html";
        std::ofstream(file) << html;
        session_.http().script(page, {{"body_file", file.string()},
                                      {"headers", {{"Content-Type", "text/html; charset=utf-8"}}}});
        session_.http().script(page + "/value", {{"body", ""}});
        session_.http().script(page + "/ready", {{"body", ""}});
    }

    std::vector<std::uint32_t> findWindows() const {
        const auto out = dir() / "search.out";
        Process::run({"xdotool", "search", "--onlyvisible", "--class", spec_.windowClass},
                     session_.x().env(), out.string(), 10000);
        std::istringstream in(TalvexSession::read(out));
        std::vector<std::uint32_t> found;
        for (std::uint32_t id = 0; in >> id;) {
            found.push_back(id);
        }
        return found;
    }

    std::uint32_t activeWindow() const {
        const auto out = dir() / "active.out";
        Process::run({"xdotool", "getactivewindow"}, session_.x().env(), out.string(), 10000);
        std::istringstream in(TalvexSession::read(out));
        std::uint32_t id = 0;
        return in >> id ? id : 0;
    }

    bool takesText() const {
        switch (spec_.readBack) {
            case ReadBack::savedFile:
                return true;
            case ReadBack::terminalFile:
                // The shell creates the file once the terminal is in raw mode.
                return std::filesystem::exists(file());
            case ReadBack::pagePost:
                return !posts(page + "/ready").empty();
            case ReadBack::writesFile:
                return std::filesystem::exists(ready());
        }
        return false;
    }

    std::string current() const {
        if (spec_.readBack == ReadBack::pagePost) {
            const auto values = posts(page + "/value");
            return values.empty() ? std::string() : values.back();
        }
        return TalvexSession::read(file());
    }

    // The bodies of the posts to `path`, in order.
    std::vector<std::string> posts(const std::string& path) const {
        std::vector<std::string> bodies;
        for (const auto& request : session_.http().requests()) {
            if (request.value("method", "") == "POST" && request.value("path", "") == path) {
                bodies.push_back(request.value("body", ""));
            }
        }
        return bodies;
    }

    static void replace(std::string& text, const std::string& what, const std::string& with) {
        for (auto at = text.find(what); at != std::string::npos;
             at = text.find(what, at + with.size())) {
            text.replace(at, what.size(), with);
        }
    }

    TalvexSession& session_;
    PasteTargetSpec spec_;
    std::unique_ptr<Process> process_;
};
