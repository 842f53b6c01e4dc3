#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MockHttpServer.h"
#include "tests/support/Process.h"
#include "tests/support/PulseAudio.h"
#include "tests/support/SecretService.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"
#include "tests/support/XServer.h"

#if !defined(TALVEX_APP_BINARY) || !defined(TALVEX_CLIPBOARD_PEER)
#error "TalvexSession needs TALVEX_APP_BINARY and TALVEX_CLIPBOARD_PEER"
#endif

// The real talvex application as a user meets it, on private services the session starts: an X
// server with openbox and a trayer panel, a PulseAudio server whose default source is the
// monitor of a null sink (speech played into the sink is what the microphone hears), a D-Bus
// session with gnome-keyring's Secret Service, and a local HTTP server that serves the generated
// test model (listed with its digest in a test catalogue) and answers for the Anthropic and
// OpenAI endpoints. Home, runtime and XDG folders are private too.
//
// Every process the session starts, and everything they start, carries TALVEX_E2E_SESSION with
// the session's folder in its environment (see leftoverProcesses()). Everything is stopped by
// process id when the session goes: talvex first, then the services in reverse order.
class TalvexSession {
  public:
    // The keycodes the tests press (X keycodes of the default Xvfb keymap).
    static constexpr int rightAlt = 108;    // Right Alt, the default hold-to-talk key
    static constexpr int rightSuper = 134;  // Right Super
    static constexpr int rightCtrl = 105;   // Right Control
    static constexpr int letterA = 38;
    static constexpr int letterB = 56;

    static inline const std::string modelId = "ggml-test.bin";

    struct Options {
        // The preferences file written before the launch; null: none (a first launch).
        nlohmann::json preferences = seeded();
        std::string phrase = "Hello from the test model.";
        // Serve the model in chunks with a pause after each, so the download takes a while.
        int downloadChunkBytes = 0;
        int downloadChunkDelayMs = 0;
        // Start talvex in the constructor.
        bool launch = true;
        // Added to talvex's environment (e.g. a Wayland session's variables).
        std::map<std::string, std::string> extraEnv;
    };

    // Onboarding done and cleanup off: the launch goes straight to the model.
    static nlohmann::json seeded() {
        return {{"onboardingAPIKeyDone", true},
                {"onboardingHotkeysDone", true},
                {"cleanupEngine", "off"},
                {"providerChosen", true},
                {"sounds", false}};
    }

    TalvexSession() : TalvexSession(Options{}) {}
    explicit TalvexSession(Options options) : options_(std::move(options)) {
        // Children inherit the marker; set it before the first service starts.
        ::setenv("TALVEX_E2E_SESSION", root().c_str(), 1);
        for (const char* sub : {"home", "run", "config/talvex", "data", "state", "served", "bin"}) {
            std::filesystem::create_directories(dir_.path() / sub);
        }
        writeOpenerStandIn();
        std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
        x_ = std::make_unique<XServer>();
        trayer_ = start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "24"},
                        "trayer");
        pulse_ = std::make_unique<PulseAudio>();
        pulse_->usePlayback();
        secrets_ = std::make_unique<SecretService>();
        http_ = std::make_unique<MockHttpServer>();
        serveModel();
        if (!options_.preferences.is_null()) {
            writePreferences(options_.preferences);
        }
        if (options_.launch) {
            launch();
        }
    }

    ~TalvexSession() {
        quit();
        peers_.clear();
        http_.reset();
        secrets_.reset();
        pulse_.reset();
        trayer_.reset();
        x_.reset();
    }
    TalvexSession(const TalvexSession&) = delete;
    TalvexSession& operator=(const TalvexSession&) = delete;

    // --- The application ---------------------------------------------------------------

    // The environment talvex runs in (also right for peers that talk to the same services).
    std::map<std::string, std::string> env() const {
        auto e = x_->env();
        const auto r = dir_.path();
        e["HOME"] = (r / "home").string();
        e["XDG_RUNTIME_DIR"] = (r / "run").string();
        e["XDG_CONFIG_HOME"] = (r / "config").string();
        e["XDG_DATA_HOME"] = (r / "data").string();
        e["XDG_STATE_HOME"] = (r / "state").string();
        e["QT_QPA_PLATFORM"] = "xcb";
        // Services not started yet (while the session starts) are left out.
        if (pulse_) {
            e["PULSE_SERVER"] = pulse_->server();
        }
        e["DBUS_SESSION_BUS_ADDRESS"] = secrets_ ? secrets_->address() : "disabled:";
        if (http_) {
            e["TALVEX_MODEL_BASE_URL"] = http_->base() + "/models/";
            e["TALVEX_MODEL_CATALOG"] = (r / "catalog.json").string();
            e["TALVEX_ANTHROPIC_URL"] = http_->url("/v1/messages");
            e["TALVEX_OPENAI_URL"] = http_->url("/v1/responses");
        }
        e["TALVEX_STATUS_FILE"] = statusFile().string();
        // A sanitizer build of talvex reports the system libraries' own caches at exit unless
        // it knows our suppressions (scripts/test sets them for every test).
        if (std::getenv("LSAN_OPTIONS") == nullptr) {
            e["LSAN_OPTIONS"] = std::string("suppressions=") + TALVEX_SOURCE_DIR +
                                "/tests/lsan.supp:print_suppressions=0";
        }
        e["TALVEX_E2E_SESSION"] = root();
        for (const auto& [name, value] : options_.extraEnv) {
            e[name] = value;
        }
        // What talvex opens (the log, the problem report's mail draft, the permissions help)
        // goes to a stand-in that records it, never to an application the machine may have.
        const char* path = std::getenv("PATH");
        e["PATH"] = (r / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        return e;
    }

    // Adds a variable to the environment of the next launch (and of peers started after this).
    void setEnv(const std::string& name, const std::string& value) {
        options_.extraEnv[name] = value;
    }

    // Every argument talvex handed to xdg-open, one a line, in order.
    std::vector<std::string> opened() const { return lines(read(dir_.path() / "opened.txt")); }

    // The talvex program: the one built with the tests, or the one named by TALVEX_E2E_APP (for
    // running the scenarios against an installed build).
    static std::string program() {
        const char* other = std::getenv("TALVEX_E2E_APP");
        return other != nullptr && *other != '\0' ? other : TALVEX_APP_BINARY;
    }

    // Starts talvex (program()); --allow-root, for the tests run as root.
    void launch() {
        talvex_ = std::make_unique<Process>(std::vector<std::string>{program(), "--allow-root"},
                                            env(), (dir_.path() / "talvex.out").string(),
                                            (dir_.path() / "talvex.err").string());
        pids_.push_back(talvex_->pid());
    }

    // Asks talvex to quit (SIGTERM) and waits for it; returns its exit code (-1: it had to be
    // killed or was not running).
    int quit(int graceMs = 10000) {
        if (!talvex_ || !talvex_->running()) {
            return -1;
        }
        ::kill(talvex_->pid(), SIGTERM);
        const int code = talvex_->wait(graceMs);
        talvex_->stop();
        return code;
    }

    bool running() const { return talvex_ && talvex_->running(); }

    // The application's log file, its standard output and error, and the statuses it showed.
    std::filesystem::path logFile() const {
        return dir_.path() / "state" / "Dictation" / "dictation.log";
    }
    std::string log() const { return read(logFile()); }
    std::string output() const {
        return read(dir_.path() / "talvex.out") + read(dir_.path() / "talvex.err");
    }
    std::filesystem::path statusFile() const { return dir_.path() / "status.txt"; }
    std::vector<std::string> statuses() const { return lines(read(statusFile())); }
    std::string status() const {
        const auto all = statuses();
        return all.empty() ? std::string() : all.back();
    }

    // Waits until the log holds `text` (after `from` characters); returns whether it did. Gives
    // up early when talvex has ended.
    bool waitForLog(const std::string& text, int ms = 20000, std::size_t from = 0) const {
        return waitUntil([&] { return log().find(text, from) != std::string::npos || !running(); },
                         ms) &&
               log().find(text, from) != std::string::npos;
    }
    bool waitForStatus(const std::string& text, int ms = 20000) const {
        return waitUntil([&] { return status() == text || !running(); }, ms) && status() == text;
    }
    // The application is ready to dictate: the model loaded and the hotkeys watch.
    bool waitUntilReady(int ms = 60000) const {
        return waitForLog("model " + modelId + " load ok", ms) &&
               waitForLog("hotkey tap active", ms);
    }

    // --- Keys, speech, clipboard -------------------------------------------------------

    // Real key events through the X server (XTest), by keycode so that exactly one key moves.
    void keyDown(int keycode) const { xdotool({"keydown", std::to_string(keycode)}); }
    void keyUp(int keycode) const { xdotool({"keyup", std::to_string(keycode)}); }
    void tap(int keycode) const { xdotool({"key", std::to_string(keycode)}); }
    void xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        Process::run(args, x_->env(), "", 10000);
    }

    // A WAV of `words` spoken by espeak-ng (made once per text).
    std::filesystem::path speech(const std::string& words = "hello from the test model") {
        const auto wav =
            dir_.path() / ("speech-" + std::to_string(std::hash<std::string>{}(words)) + ".wav");
        if (!std::filesystem::exists(wav) &&
            Process::run({"espeak-ng", "-w", wav.string(), words}) != 0) {
            throw std::runtime_error("espeak-ng failed");
        }
        return wav;
    }

    // Plays a sound file into the microphone in real time and waits until it has played.
    void play(const std::filesystem::path& file) const { pulse_->play(file.string())->wait(30000); }

    // Holds `keycode` while speech plays into the microphone, then lets go. `whileSpeaking` runs
    // about a second into the speech (e.g. to take a screenshot of the bubble).
    void dictate(int keycode = rightAlt, const std::string& words = "hello from the test model",
                 const std::function<void()>& whileSpeaking = {}) {
        dictate([&] { keyDown(keycode); }, [&] { keyUp(keycode); }, words, whileSpeaking);
    }
    // The same with the key pressed and released by the caller (e.g. on a Wayland keyboard).
    void dictate(const std::function<void()>& press, const std::function<void()>& release,
                 const std::string& words = "hello from the test model",
                 const std::function<void()>& whileSpeaking = {}) {
        const auto clip = speech(words);
        press();
        // The recording stream needs a moment before audio flows.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        auto player = pulse_->play(clip.string());
        if (whileSpeaking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            whileSpeaking();
        }
        player->wait(30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release();
    }

    // Makes a clipboard owner offering exactly these types (type -> bytes); it serves until
    // another owner takes the CLIPBOARD.
    void setClipboard(const std::map<std::string, std::string>& items) {
        std::vector<std::string> argv{TALVEX_CLIPBOARD_PEER};
        int n = 0;
        for (const auto& [type, bytes] : items) {
            const auto file =
                dir_.path() / ("clip-" + std::to_string(clips_) + "-" + std::to_string(n++));
            std::ofstream(file, std::ios::binary) << bytes;
            argv.push_back(type + "=" + file.string());
        }
        ++clips_;
        peers_.push_back(start(argv, "clipboard-peer"));
        // The owner is there once the clipboard offers its first type.
        const std::string first = items.begin()->first;
        waitUntil([&] { return clipboard(first) == items.begin()->second; }, 10000);
    }

    // What the CLIPBOARD's owner gives for `type` (xclip), or nothing when it gives nothing.
    std::optional<std::string> clipboard(const std::string& type) const {
        return selection("clipboard", type);
    }

    // The user selects `text` somewhere: an xclip owner of PRIMARY serves it as UTF8_STRING
    // until another owner takes PRIMARY.
    void setPrimary(const std::string& text) {
        const auto file = dir_.path() / ("primary-" + std::to_string(clips_++));
        std::ofstream(file, std::ios::binary) << text;
        peers_.push_back(start(
            {"xclip", "-selection", "primary", "-quiet", "-t", "UTF8_STRING", "-i", file.string()},
            "primary-owner"));
        waitUntil([&] { return primary("UTF8_STRING") == text; }, 10000);
    }
    // What the PRIMARY selection's owner gives for `type`.
    std::optional<std::string> primary(const std::string& type) const {
        return selection("primary", type);
    }
    // The types the CLIPBOARD offers.
    std::vector<std::string> clipboardTypes() const {
        return lines(clipboard("TARGETS").value_or(""));
    }

    // --- Windows -----------------------------------------------------------------------

    // The visible window whose title is exactly `title`, waiting up to `ms` for it.
    std::optional<std::uint32_t> findWindow(const std::string& title, int ms = 30000) const {
        std::optional<std::uint32_t> found;
        waitUntil(
            [&] {
                found = visibleWindow(title);
                return found.has_value();
            },
            ms);
        return found;
    }
    std::optional<std::uint32_t> visibleWindow(const std::string& title) const {
        const auto out = dir_.path() / "search.out";
        Process::run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, x_->env(),
                     out.string(), 10000);
        std::istringstream in(read(out));
        std::uint32_t id = 0;
        if (in >> id) {
            return id;
        }
        return std::nullopt;
    }
    // Gives `window` the focus and waits until it is the active window.
    bool activate(std::uint32_t window) const { return x_->activateWindow(window); }

    // Opens the settings window as the user does, from the tray menu (from the bottom up: Quit,
    // Open Log, Permissions…, Settings…), and gives it the focus; nothing when the menu or the
    // window did not open.
    std::optional<std::uint32_t> openSettings() const {
        openMenu();
        if (!findWindow("Ready", 10000)) {
            return std::nullopt;
        }
        xdotool({"key", "--delay", "100", "Up", "Up", "Up", "Up", "Return"});
        const auto settings = findWindow("Talvex Settings", 15000);
        if (!settings || !activate(*settings)) {
            return std::nullopt;
        }
        return settings;
    }

    // Where the pointer is.
    std::pair<int, int> pointer() const {
        const auto out = dir_.path() / "pointer.out";
        Process::run({"xdotool", "getmouselocation", "--shell"}, x_->env(), out.string(), 5000);
        int px = 0;
        int py = 0;
        for (const auto& line : lines(read(out))) {
            if (line.rfind("X=", 0) == 0) {
                px = std::stoi(line.substr(2));
            } else if (line.rfind("Y=", 0) == 0) {
                py = std::stoi(line.substr(2));
            }
        }
        return {px, py};
    }

    // The tray icon's menu: the icon is the only client of trayer's panel at the top right.
    void openMenu() const { xdotool({"mousemove", "1268", "12", "click", "1"}); }

    // A screenshot of part of the screen.
    void screenshot(const std::filesystem::path& png, int w, int h, int x, int y) const {
        std::filesystem::create_directories(png.parent_path());
        Process::run({"import", "-window", "root", "-crop",
                      std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                          std::to_string(y),
                      "+repage", png.string()},
                     x_->env(), "", 20000);
    }
    // A screenshot of the whole screen, or of one window with its frame.
    void screenshot(const std::filesystem::path& png) const {
        std::filesystem::create_directories(png.parent_path());
        Process::run({"import", "-window", "root", png.string()}, x_->env(), "", 20000);
    }
    void screenshot(std::uint32_t window, const std::filesystem::path& png) const {
        std::filesystem::create_directories(png.parent_path());
        Process::run({"import", "-frame", "-window", std::to_string(window), png.string()},
                     x_->env(), "", 20000);
    }
    // Where screenshots go: $TALVEX_SCREENSHOTS when set (scripts/screenshots sets it to
    // docs/screenshots), else the session's folder.
    std::filesystem::path screenshotPath(const std::string& name) const {
        const char* dir = std::getenv("TALVEX_SCREENSHOTS");
        return (dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                               : dir_.path() / "screenshots") /
               (name + ".png");
    }

    // --- Services ----------------------------------------------------------------------

    XServer& x() { return *x_; }
    PulseAudio& pulse() { return *pulse_; }
    SecretService& secrets() { return *secrets_; }
    MockHttpServer& http() { return *http_; }
    const std::string& root() const { return rootText_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // The process ids of what the session started directly.
    std::vector<pid_t> pids() const { return pids_; }

    // Processes still alive (not zombies) that carry this session's marker, `root`.
    static std::vector<pid_t> leftoverProcesses(const std::string& root) {
        std::vector<pid_t> found;
        const std::string marker = "TALVEX_E2E_SESSION=" + root;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
        for (dirent* e = ::readdir(proc.get()); e != nullptr; e = ::readdir(proc.get())) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0 || pid == ::getpid()) {
                continue;
            }
            const std::string base = std::string("/proc/") + e->d_name;
            std::string variables = read(base + "/environ");
            for (char& c : variables) {
                c = c == '\0' ? '\n' : c;
            }
            if (("\n" + variables).find("\n" + marker + "\n") == std::string::npos) {
                continue;
            }
            if (read(base + "/stat").find(") Z ") == std::string::npos) {
                found.push_back(pid);
            }
        }
        return found;
    }

    // The xdg-open that talvex finds first on its PATH: it appends its argument to opened.txt.
    void writeOpenerStandIn() const {
        const auto opener = dir_.path() / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                              << (dir_.path() / "opened.txt").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

    // The bytes of a small PNG made by ImageMagick in the session's folder: a picture the user
    // copied, for clipboard checks.
    std::string knownPng() const {
        const auto file = dir() / "known.png";
        Process::run({"convert", "-size", "24x16", "gradient:red-blue", "png:" + file.string()});
        return read(file);
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    static bool waitUntil(const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    void writePreferences(const nlohmann::json& prefs) const {
        std::ofstream(dir_.path() / "config" / "talvex" / "preferences.json") << prefs.dump();
    }
    nlohmann::json preferences() const {
        return nlohmann::json::parse(read(dir_.path() / "config" / "talvex" / "preferences.json"),
                                     nullptr, false);
    }

  private:
    std::optional<std::string> selection(const std::string& name, const std::string& type) const {
        const auto out = dir_.path() / "selection.out";
        std::filesystem::remove(out);
        const int rc = Process::run({"xclip", "-selection", name, "-o", "-t", type}, x_->env(),
                                    out.string(), 10000);
        if (rc != 0) {
            return std::nullopt;
        }
        return read(out);
    }

    std::unique_ptr<Process> start(const std::vector<std::string>& argv, const std::string& name) {
        auto p =
            std::make_unique<Process>(argv, env(), "", (dir_.path() / (name + ".err")).string());
        pids_.push_back(p->pid());
        return p;
    }

    // The generated model at /models/<id>, and a one-model catalogue with its digest and size.
    void serveModel() {
        const auto model = dir_.path() / "served" / modelId;
        WhisperTestModel::Options o;
        o.phrase = options_.phrase;
        WhisperTestModel::write(model, o);
        const auto sum = dir_.path() / "sum.txt";
        Process::run({"sha256sum", model.string()}, {}, sum.string());
        const std::string digest = read(sum).substr(0, 64);
        nlohmann::json catalogue = nlohmann::json::array(
            {{{"id", modelId},
              {"name", "Test"},
              {"sha256", digest},
              {"size", static_cast<std::int64_t>(std::filesystem::file_size(model))}}});
        std::ofstream(dir_.path() / "catalog.json") << catalogue.dump();
        nlohmann::json response{{"body_file", model.string()}};
        if (options_.downloadChunkBytes > 0) {
            response["chunk_bytes"] = options_.downloadChunkBytes;
            response["chunk_delay_ms"] = options_.downloadChunkDelayMs;
        }
        http_->script("/models/" + modelId, response);
    }

    Options options_;
    TempDir dir_;
    std::string rootText_ = dir_.path().string();
    std::vector<pid_t> pids_;
    int clips_ = 0;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<Process> trayer_;
    std::unique_ptr<PulseAudio> pulse_;
    std::unique_ptr<SecretService> secrets_;
    std::unique_ptr<MockHttpServer> http_;
    std::vector<std::unique_ptr<Process>> peers_;
    std::unique_ptr<Process> talvex_;
};
