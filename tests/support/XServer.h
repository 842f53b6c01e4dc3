#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private X server (Xvfb) with a window manager that sets EWMH (openbox), on a display
// number of its own. Everything it started is stopped by process id when it goes.
class XServer {
  public:
    explicit XServer(bool windowManager = true) {
        const std::string displayFile = (dir_.path() / "display").string();
        // Xvfb writes the display number it took, then a line feed, to file descriptor 3.
        xvfb_ = std::make_unique<Process>(std::vector<std::string>{
            "/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$1\"",
            "sh", displayFile});
        for (int i = 0; i < 1000 && number_.empty(); ++i) {
            std::ifstream in(displayFile);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            if (const auto end = s.find('\n'); end != std::string::npos && end > 0) {
                number_ = s.substr(0, end);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (number_.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number_;
        if (windowManager) {
            wm_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"},
                                            env());
            // openbox is ready once it has set _NET_SUPPORTING_WM_CHECK on the root window.
            for (int i = 0; i < 500; ++i) {
                if (Process::run(
                        {"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"},
                        env()) == 0) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~XServer() {
        wm_.reset();
        xvfb_.reset();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    // Gives `window` the input focus through the window manager and waits until it is the
    // active window (the window manager may not have mapped it yet).
    bool activateWindow(std::uint32_t window) const {
        const auto out = dir_.path() / ("active-" + std::to_string(window));
        for (int i = 0; i < 100; ++i) {
            Process::run({"xdotool", "windowactivate", "--sync", std::to_string(window)}, env(), "",
                         5000);
            Process::run({"xdotool", "getactivewindow"}, env(), out.string(), 5000);
            std::ifstream in(out);
            unsigned long active = 0;
            if (in >> active && active == window) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Environment for peers (xdotool, xclip, …) started on this display.
    std::map<std::string, std::string> env() const {
        return {{"DISPLAY", display_}, {"XAUTHORITY", "/dev/null"}};
    }

  private:
    TempDir dir_;
    std::string number_;
    std::string display_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> wm_;
};
