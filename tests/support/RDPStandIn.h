#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// A Remote Desktop client stand-in (tests/support/rdp_standin) on a private X server: a focusable
// window with FreeRDP's WM_CLASS that reads the CLIPBOARD when the test says so (`read()`), at
// chosen delays after the paste keys reach it (`afterKeysMs`), or whenever the clipboard owner
// changes. `path` is the program (the CMake target rdp_standin; pass $<TARGET_FILE:rdp_standin>).
class RDPStandIn {
  public:
    struct Options {
        std::string className = "xfreerdp";
        std::string type = "UTF8_STRING";
        std::vector<int> afterKeysMs;
        bool onChange = false;
    };
    // One read of the clipboard: its number (from 1), its data, absent when it failed.
    struct Read {
        int number = 0;
        std::optional<std::string> data;
        bool operator==(const Read&) const = default;
    };

    RDPStandIn(const XServer& x, const std::string& path, Options options) : x_(x) {
        std::vector<std::string> argv{path, "--class", options.className, "--type", options.type};
        if (!options.afterKeysMs.empty()) {
            std::string list;
            for (const int ms : options.afterKeysMs) {
                list += (list.empty() ? "" : ",") + std::to_string(ms);
            }
            argv.insert(argv.end(), {"--after-keys", list});
        }
        if (options.onChange) {
            argv.push_back("--on-change");
        }
        out_ = (dir_.path() / "out").string();
        process_ = std::make_unique<Process>(argv, x.env(), out_, (dir_.path() / "err").string());
        const auto ready = waitForLine("ready ");
        if (!ready) {
            std::ifstream err(dir_.path() / "err");
            std::stringstream text;
            text << err.rdbuf();
            throw std::runtime_error("the Remote Desktop stand-in did not start: " + text.str());
        }
        std::istringstream in(ready->substr(6));
        in >> window_;
    }

    std::uint32_t window() const { return window_; }
    int pid() const { return process_->pid(); }

    // Gives the window the input focus through the window manager and waits until it is the
    // active window.
    bool activate() { return x_.activateWindow(window_); }

    // Asks for one read now (it runs after any read in progress).
    void read() { ::kill(process_->pid(), SIGUSR1); }

    // How many times the paste keys (Ctrl+V) reached the window.
    int pasteKeys() const { return static_cast<int>(lines("paste-keys ").size()); }
    // The reads finished so far, in order.
    std::vector<Read> reads() const {
        std::vector<Read> out;
        for (const auto& line : lines("read ")) {
            std::istringstream in(line.substr(5));
            Read r;
            long long at = 0;
            std::string type, length;
            in >> r.number >> at >> type >> length;
            if (length != "failed") {
                std::string data;
                std::getline(in, data);
                r.data = unescape(data.empty() ? data : data.substr(1));
            }
            out.push_back(std::move(r));
        }
        return out;
    }

    // Waits (real time, up to `ms`) until `done` holds; returns whether it did.
    bool waitUntil(const std::function<bool()>& done, int ms = 10000) const {
        for (int waited = 0; waited < ms; waited += 5) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool waitForPasteKeys(int n = 1, int ms = 10000) const {
        return waitUntil([&] { return pasteKeys() >= n; }, ms);
    }
    bool waitForReads(std::size_t n, int ms = 10000) const {
        return waitUntil([&] { return reads().size() >= n; }, ms);
    }

  private:
    std::vector<std::string> lines(const std::string& prefix) const {
        std::ifstream in(out_);
        std::vector<std::string> out;
        std::string line;
        // Only whole lines: the last one may still be being written.
        while (std::getline(in, line)) {
            if (!in.eof() && line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    std::optional<std::string> waitForLine(const std::string& prefix) const {
        std::optional<std::string> found;
        waitUntil([&] {
            const auto all = lines(prefix);
            if (!all.empty()) {
                found = all.front();
            }
            return found.has_value();
        });
        return found;
    }
    static std::string unescape(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                out += s[i];
                continue;
            }
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        return out;
    }

    const XServer& x_;
    TempDir dir_;
    std::string out_;
    std::unique_ptr<Process> process_;
    std::uint32_t window_ = 0;
};
