#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>

#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// One private X desktop for the whole test program: Xvfb with openbox and a compositor (so the
// bubble's translucent corners look as on a real desktop), and the program's Qt application on
// it. Made on first use; everything it started is stopped by process id at exit.
class PreviewDesktop {
  public:
    static PreviewDesktop& get() {
        static PreviewDesktop desktop;
        return desktop;
    }

    const XServer& x() const { return x_; }

    // Stops or starts the compositing manager (xcompmgr), as on desktops that run none.
    void stopCompositor() { compositor_.reset(); }
    void startCompositor() {
        if (!compositor_) {
            compositor_ =
                std::make_unique<Process>(std::vector<std::string>{"xcompmgr", "-n"}, x_.env());
        }
    }
    // The colour of one pixel of a PNG file ("srgb(…)").
    std::string pixel(const std::filesystem::path& png, int x, int y) const {
        return trimmed(
            run({"convert", png.string(), "-format",
                 "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"}));
    }

    // Runs xdotool (or another X client) and returns what it printed.
    std::string run(const std::vector<std::string>& argv) const {
        const auto out = dir_.path() / "out";
        std::filesystem::remove(out);
        Process::run(argv, x_.env(), out.string(), 10000);
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return run(args);
    }
    unsigned long activeWindow() const {
        return std::stoul("0" + trimmed(xdotool({"getactivewindow"})));
    }
    // The window the pointer is over (the input shape decides).
    unsigned long windowUnderPointer() const {
        const std::string shell = xdotool({"getmouselocation", "--shell"});
        const auto at = shell.find("WINDOW=");
        return at == std::string::npos ? 0 : std::stoul(shell.substr(at + 7));
    }
    bool isViewable(unsigned long window) const {
        return run({"xwininfo", "-id", std::to_string(window)}).find("IsViewable") !=
               std::string::npos;
    }
    // A screenshot of part of the screen.
    void screenshot(const std::filesystem::path& png, int w, int h, int x, int y) const {
        std::filesystem::create_directories(png.parent_path());
        Process::run({"import", "-window", "root", "-crop",
                      std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                          std::to_string(y),
                      "+repage", png.string()},
                     x_.env(), "", 20000);
    }
    // $TALVEX_SCREENSHOTS/name.png when set, else in this desktop's folder.
    std::filesystem::path screenshotPath(const std::string& name) const {
        const char* dir = std::getenv("TALVEX_SCREENSHOTS");
        return (dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                               : dir_.path() / "screenshots") /
               (name + ".png");
    }

  private:
    PreviewDesktop() {
        ::setenv("DISPLAY", x_.display().c_str(), 1);
        ::setenv("XAUTHORITY", "/dev/null", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        startCompositor();
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    static std::string trimmed(const std::string& s) {
        const auto end = s.find_last_not_of(" \n");
        return end == std::string::npos ? std::string() : s.substr(0, end + 1);
    }

    TempDir dir_;
    XServer x_;
    std::unique_ptr<Process> compositor_;
    int argc_ = 1;
    char name_[16] = "talvex-preview";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
