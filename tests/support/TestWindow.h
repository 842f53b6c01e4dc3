#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// A small Tk window with one focused text field, on a private X server. It records its text and
// the key symbols it receives in files the test reads back, so a test can tell what reached the
// application. Its toplevel carries WM_CLASS (`className`) and _NET_WM_PID like a real
// application's.
class TestWindow {
  public:
    TestWindow(const XServer& x, const std::string& className) : x_(x) {
        const auto script = dir_.path() / "window.py";
        std::ofstream(script) << R"PY(
import os, sys, tkinter as tk
out = sys.argv[1]
root = tk.Tk(className=sys.argv[2])
root.title(sys.argv[2])
text = tk.Text(root, width=40, height=5)
text.pack()
text.focus_set()
def save(name, value):
    with open(os.path.join(out, name + '.tmp'), 'w') as f:
        f.write(value)
    os.replace(os.path.join(out, name + '.tmp'), os.path.join(out, name))
keys = []
def key(event):
    keys.append(event.keysym)
    save('keys', '\n'.join(keys) + '\n')
text.bind('<KeyPress>', key, add='+')
last = [None]
def poll():
    value = text.get('1.0', 'end-1c')
    if value != last[0]:
        last[0] = value
        save('text', value)
    root.after(20, poll)
def ready():
    root.update_idletasks()
    save('frame', 'ready')
    poll()
root.after(50, ready)
root.mainloop()
)PY";
        process_ =
            std::make_unique<Process>(std::vector<std::string>{"/usr/bin/python3", script.string(),
                                                               dir_.path().string(), className},
                                      x.env());
        if (waitForFile("frame").empty()) {
            throw std::runtime_error("test window did not start");
        }
        // The mapped toplevel that carries WM_CLASS (Tk's wrapper; its hidden leader window has
        // the class too).
        const auto found = dir_.path() / "found";
        Process::run(
            {"xdotool", "search", "--sync", "--onlyvisible", "--class", "^" + className + "$"},
            x.env(), found.string(), 10000);
        std::ifstream in(found);
        if (!(in >> window_)) {
            throw std::runtime_error("test window not found");
        }
        // Tk sets no _NET_WM_PID; give the toplevel the one a real application would have.
        Process::run({"xprop", "-id", std::to_string(window_), "-f", "_NET_WM_PID", "32c", "-set",
                      "_NET_WM_PID", std::to_string(process_->pid())},
                     x.env());
    }

    std::uint32_t window() const { return window_; }
    int pid() const { return process_->pid(); }

    // Gives the window the input focus through the window manager and waits until it is the
    // active window (the window manager may not have mapped it yet).
    bool activate() { return x_.activateWindow(window_); }

    std::string text() const { return read("text"); }
    // The key symbols the window received, one a line.
    std::string keys() const { return read("keys"); }

    // Wait up to `ms` for the text (or the key list) to satisfy `done`; return the last seen.
    std::string waitForText(const std::function<bool(const std::string&)>& done,
                            int ms = 10000) const {
        return waitFor("text", done, ms);
    }
    std::string waitForKeys(const std::function<bool(const std::string&)>& done,
                            int ms = 10000) const {
        return waitFor("keys", done, ms);
    }

  private:
    std::string waitFor(const std::string& name,
                        const std::function<bool(const std::string&)>& done, int ms) const {
        std::string value;
        for (int waited = 0; waited < ms; waited += 20) {
            value = read(name);
            if (done(value)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return value;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_.path() / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string waitForFile(const std::string& name) const {
        for (int i = 0; i < 500; ++i) {
            if (std::string value = read(name); !value.empty()) {
                return value;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    const XServer& x_;
    TempDir dir_;
    std::unique_ptr<Process> process_;
    std::uint32_t window_ = 0;
};
