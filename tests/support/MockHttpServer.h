#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#ifndef TALVEX_SOURCE_DIR
#error "tests need TALVEX_SOURCE_DIR"
#endif

// A scripted HTTP server on 127.0.0.1 (tests/support/mock_http.py) that records every request.
// script(path, response) sets what a path answers; see the script for the response fields.
class MockHttpServer {
  public:
    MockHttpServer() {
        std::ofstream(scriptFile()) << "{}";
        server_ = std::make_unique<Process>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TALVEX_SOURCE_DIR) + "/tests/support/mock_http.py",
            portFile(), scriptFile(), requestsFile()});
        for (int i = 0; i < 1000 && port_ == 0; ++i) {
            std::ifstream in(portFile());
            if (!(in >> port_)) {
                port_ = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (port_ == 0) {
            throw std::runtime_error("mock HTTP server did not start");
        }
    }
    MockHttpServer(const MockHttpServer&) = delete;
    MockHttpServer& operator=(const MockHttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    // Sets the response (an object) or the responses in turn (an array) of one path.
    void script(const std::string& path, const nlohmann::json& response) {
        script_[path] = response;
        const std::string tmp = scriptFile() + ".tmp";
        std::ofstream(tmp) << script_.dump();
        std::filesystem::rename(tmp, scriptFile());
    }

    // Every request received so far: objects with method, path, headers (lower-case), body.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(requestsFile());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                out.push_back(nlohmann::json::parse(line, nullptr, false));
            }
        }
        return out;
    }

  private:
    std::string portFile() const { return (dir_.path() / "port").string(); }
    std::string scriptFile() const { return (dir_.path() / "script.json").string(); }
    std::string requestsFile() const { return (dir_.path() / "requests.jsonl").string(); }

    TempDir dir_;
    nlohmann::json script_ = nlohmann::json::object();
    std::unique_ptr<Process> server_;
    int port_ = 0;
};
