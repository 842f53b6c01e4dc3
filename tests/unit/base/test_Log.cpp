#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "Dictation/base/Log.h"
#include "tests/support/TempDir.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) {
        out.push_back(line);
    }
    return out;
}

// A pipe that stands in for standard error.
struct Pipe {
    int fds[2]{-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        if (fds[1] >= 0) {
            ::close(fds[1]);
        }
    }
    std::string drain() {
        ::close(fds[1]);
        fds[1] = -1;
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
};

const std::regex stampedLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (.*))");

}  // namespace

TEST(EventLog, WritesStampedLinesInCallOrderToFileAndStandardError) {
    TempDir dir;
    Pipe err;
    const auto file = dir.path() / "Dictation" / "dictation.log";
    {
        EventLog log(file, err.fds[1]);
        log.write("first");
        log.write("second");
        log.flush();
    }
    const auto written = lines(readFile(file));
    ASSERT_EQ(written.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(written[0], m, stampedLine));
    EXPECT_EQ(m[1], "first");
    ASSERT_TRUE(std::regex_match(written[1], m, stampedLine));
    EXPECT_EQ(m[1], "second");
    EXPECT_EQ(err.drain(), readFile(file));
}

TEST(EventLog, TextEndingInLineFeedLeavesAnEmptyLineAfterIt) {
    TempDir dir;
    Pipe err;
    const auto file = dir.path() / "dictation.log";
    EventLog log(file, err.fds[1]);
    log.write("ends\n");
    log.flush();
    const std::string text = readFile(file);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 6), "ends\n\n");
}

TEST(EventLog, DeletedFileIsRecreatedWithTheNextLineAsItsOnlyContent) {
    TempDir dir;
    Pipe err;
    const auto file = dir.path() / "dictation.log";
    EventLog log(file, err.fds[1]);
    log.write("before");
    log.flush();
    std::filesystem::remove(file);
    log.write("after");
    log.flush();
    const auto written = lines(readFile(file));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find(" after"), std::string::npos);
}

TEST(EventLog, UnwritableFolderLeavesLinesOnStandardErrorOnly) {
    TempDir dir;
    Pipe err;
    // A plain file where the folder should be: the folder can never be created.
    std::ofstream(dir.path() / "blocked") << "x";
    const auto file = dir.path() / "blocked" / "Dictation" / "dictation.log";
    {
        EventLog log(file, err.fds[1]);
        log.write("one");
        log.write("two");
        log.flush();
    }
    const auto seen = lines(err.drain());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[1].find(" two"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(EventLog, LinesFromManyThreadsNeverInterleaveAndKeepEachThreadsOrder) {
    TempDir dir;
    const int devNull = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    const auto file = dir.path() / "dictation.log";
    {
        EventLog log(file, devNull);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < 100; ++i) {
                    log.write("thread=" + std::to_string(t) + " line=" + std::to_string(i));
                }
            });
        }
        for (auto& w : writers) {
            w.join();
        }
        log.flush();
    }
    ::close(devNull);
    const auto written = lines(readFile(file));
    ASSERT_EQ(written.size(), 400u);
    int next[4] = {0, 0, 0, 0};
    const std::regex shape(R"(.* thread=(\d) line=(\d+))");
    for (const auto& line : written) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]++);
    }
}
