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
    Observable<Status> status{Status{Status::Kind::starting}};
    {
        StatusTrace trace(status, file);
        status = Status::downloading(0);
        status = Status::downloading(0);  // told again without a change: no new line
        status = Status::showing("Two\nlines");
        status = Status{Status::Kind::ready};
    }
    status = Status{Status::Kind::recording};  // the trace is gone
    EXPECT_EQ(read(file), "Starting\u2026\nDownloading model\u2026 0%\nTwo lines\nReady\n");
}

TEST(StatusTrace, OnlyWhenTheEnvironmentNamesAFile) {
    Observable<Status> status{Status{Status::Kind::ready}};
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
