#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Dictation/app/StatusTrace.h"
#include "tests/support/TempDir.h"

namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StatusTrace, WritesTheCurrentStatusThenEachChangeOnALineOfItsOwn) {
    TempDir dir;
    const auto file = dir.path() / "status.txt";
    Observable<std::string> status{"Starting\u2026"};
    {
        StatusTrace trace(status, file);
        status = "Downloading model\u2026 0%";
        status = "Downloading model\u2026 0%";  // told again without a change: no new line
        status = "Two\nlines";
        status = "Ready";
    }
    status = "Recording\u2026";  // the trace is gone
    EXPECT_EQ(read(file), "Starting\u2026\nDownloading model\u2026 0%\nTwo lines\nReady\n");
}

TEST(StatusTrace, OnlyWhenTheEnvironmentNamesAFile) {
    Observable<std::string> status{"Ready"};
    ::unsetenv("TALVEX_STATUS_FILE");
    EXPECT_EQ(StatusTrace::fromEnvironment(status), nullptr);
    ::setenv("TALVEX_STATUS_FILE", "", 1);
    EXPECT_EQ(StatusTrace::fromEnvironment(status), nullptr);
    TempDir dir;
    ::setenv("TALVEX_STATUS_FILE", (dir.path() / "s.txt").c_str(), 1);
    EXPECT_NE(StatusTrace::fromEnvironment(status), nullptr);
    EXPECT_EQ(read(dir.path() / "s.txt"), "Ready\n");
    ::unsetenv("TALVEX_STATUS_FILE");
}

}  // namespace
