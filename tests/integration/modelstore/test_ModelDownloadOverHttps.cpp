// Model downloads from a real HTTPS server on this machine whose certificate comes from an
// authority made by the test: the server is trusted through $SSL_CERT_FILE only, and a download
// that starts over HTTPS follows redirects on HTTPS only.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Dictation/speech/ModelStore.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& ch : s) {
        ch = static_cast<char>(random());
    }
    return s;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t requestsFor(const MockHttpServer& server, const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : server.requests()) {
        n += request["path"] == path ? 1 : 0;
    }
    return n;
}

class ModelDownloadOverHttps : public ::testing::Test {
  protected:
    static constexpr std::size_t size = 100'000;

    void SetUp() override {
        std::ofstream(bodyFile(), std::ios::binary) << randomBytes(size, 7);
        model = {"m.bin", "M", ModelStore::sha256Hex(bodyFile()), static_cast<std::int64_t>(size)};
    }
    std::filesystem::path bodyFile() const { return dir.path() / "body"; }

    // Downloads the model from `baseURL` into `folder`; the error it ended with, if any.
    std::optional<std::string> download(const std::string& baseURL,
                                        const std::filesystem::path& folder) {
        std::promise<std::optional<std::string>> ended;
        ModelStore store(ModelStore::Config{{model}, baseURL, folder}, prefs, clock);
        store.download(model, {}, [&ended](std::optional<std::string> error) {
            ended.set_value(std::move(error));
        });
        return ended.get_future().get();
    }

    // No authorities of the user's unless a test names them.
    ScopedEnvironment noCertFile{"SSL_CERT_FILE", std::nullopt};
    ScopedEnvironment noCertDir{"SSL_CERT_DIR", std::nullopt};
    TempDir dir;
    TestCertificates certificates;
    MockHttpServer secure{certificates.server("loopback", "IP:127.0.0.1")};
    MockHttpServer plain;
    FakeModelPreferences prefs;
    VirtualClock clock;
    LogCapture logs;
    WhisperModel model;
};

TEST_F(ModelDownloadOverHttps, TrustAndRedirects) {
    const nlohmann::json file{{"body_file", bodyFile().string()}};
    auto movedTo = [](const std::string& url) {
        return nlohmann::json{{"status", 302}, {"headers", {{"Location", url}}}, {"body", ""}};
    };
    secure.script("/files/m.bin", file);
    plain.script("/files/m.bin", file);
    struct Case {
        std::string name;
        bool trusted;
        MockHttpServer& from;
        nlohmann::json response;
        std::optional<std::string> error;
        std::size_t plainFileRequests;
    };
    const std::vector<Case> cases{
        {"https", true, secure, file, std::nullopt, 0},
        {"https, not trusted", false, secure, file,
         "SSL peer certificate or SSH remote key was not OK", 0},
        {"https moved to https", true, secure, movedTo(secure.url("/files/m.bin")), std::nullopt,
         0},
        {"https moved to http", true, secure, movedTo(plain.url("/files/m.bin")),
         "Unsupported protocol", 0},
        {"http moved to http", false, plain, movedTo(plain.url("/files/m.bin")), std::nullopt, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ScopedEnvironment certFile(
            "SSL_CERT_FILE",
            c.trusted ? std::optional(certificates.authorityFile().string()) : std::nullopt);
        c.from.script("/models/m.bin", c.response);
        const auto folder = dir.path() / ("models-" + std::to_string(i));
        const std::size_t plainBefore = requestsFor(plain, "/files/m.bin");

        EXPECT_EQ(download(c.from.url("/models/"), folder), c.error);
        EXPECT_EQ(requestsFor(plain, "/files/m.bin") - plainBefore, c.plainFileRequests);
        if (c.error) {
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        } else {
            EXPECT_EQ(readFile(folder / "m.bin"), readFile(bodyFile()));
        }
    }
}

}  // namespace
