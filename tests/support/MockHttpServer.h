#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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

// The certificate (PEM, with its chain) and key an HTTPS server presents.
struct TlsIdentity {
    std::string certificateFile;
    std::string keyFile;
};

// A scripted HTTP server on 127.0.0.1 (tests/support/mock_http.py) that records every request;
// given a TLS identity, it speaks HTTPS only. script(path, response) sets what a path answers;
// see the script for the response fields.
class MockHttpServer {
  public:
    MockHttpServer() : MockHttpServer(std::nullopt) {}
    explicit MockHttpServer(const std::optional<TlsIdentity>& tls) : tls_(tls.has_value()) {
        std::ofstream(scriptFile()) << "{}";
        std::vector<std::string> argv{
            "/usr/bin/python3", std::string(TALVEX_SOURCE_DIR) + "/tests/support/mock_http.py",
            portFile(), scriptFile(), requestsFile()};
        if (tls) {
            argv.push_back(tls->certificateFile);
            argv.push_back(tls->keyFile);
        }
        server_ = std::make_unique<Process>(std::move(argv));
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

    // "http://127.0.0.1:PORT", or "https://…" for an HTTPS server.
    std::string base() const {
        return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
    }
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
    bool tls_ = false;
    std::unique_ptr<Process> server_;
    int port_ = 0;
};
