#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// The data control compositor (tests/support/data_control_compositor) on a socket in a private
// runtime folder, started and stopped by process id. `path` is the program (the CMake target
// data_control_compositor; pass $<TARGET_FILE:data_control_compositor>).
class DataControlCompositor {
  public:
    struct Options {
        bool ext = true;   // offers ext_data_control_manager_v1
        bool wlr = false;  // offers zwlr_data_control_manager_v1 (version 2)
    };

    DataControlCompositor(const std::string& path, Options options) {
        const auto runtime = dir_.path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::vector<std::string> argv{path, "--socket", "wayland-dc"};
        if (options.wlr) {
            argv.emplace_back("--wlr");
        }
        if (!options.ext) {
            argv.emplace_back("--no-ext");
        }
        const auto out = dir_.path() / "compositor.out";
        process_ = std::make_unique<Process>(
            argv, std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.string()}},
            out.string(), (dir_.path() / "compositor.err").string());
        for (int i = 0; i < 500 && read(out).find("ready") == std::string::npos; ++i) {
            if (!process_->running()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (read(out).find("ready") == std::string::npos) {
            throw std::runtime_error("the data control compositor did not start: " +
                                     read(dir_.path() / "compositor.err"));
        }
        display_ = (runtime / "wayland-dc").string();
    }
    DataControlCompositor(const DataControlCompositor&) = delete;
    DataControlCompositor& operator=(const DataControlCompositor&) = delete;

    // The socket's full path, for wl_display_connect.
    const std::string& waylandDisplay() const { return display_; }

    // Whether it still runs (a protocol error ends the client, never the compositor).
    bool running() { return process_->running(); }

  private:
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir_;
    std::unique_ptr<Process> process_;
    std::string display_;
};
