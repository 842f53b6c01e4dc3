#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

// Sets the process's file-creation mask for one scope.
struct Umask {
    mode_t before;
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
};

}  // namespace

TEST(EventLog, FileIsReadableByItsOwnerOnlyWhateverItWasBefore) {
    const Umask open(0);  // the mode is the log's own, not the mask's
    TempDir dir;
    Pipe err;
    const auto fresh = dir.path() / "fresh" / "dictation.log";
    const auto existing = dir.path() / "existing.log";
    std::ofstream(existing) << "an older line\n";
    std::filesystem::permissions(existing, std::filesystem::perms(0644));
    ASSERT_EQ(modeOf(existing), 0644u);
    for (const auto& file : {fresh, existing}) {
        EventLog log(file, err.fds[1]);
        log.write("line");
        log.flush();
        EXPECT_EQ(modeOf(file), 0600u) << file;
    }
    EXPECT_EQ(lines(readFile(existing)).size(), 2u) << "the older lines are kept";
}

TEST(EventLog, RotatesAtTheCapKeepingOneOldFile) {
    TempDir dir;
    Pipe err;
    const auto file = dir.path() / "dictation.log";
    const auto old = EventLog::rotatedFile(file);
    EXPECT_EQ(old, dir.path() / "dictation.log.1");
    EXPECT_EQ(EventLog::defaultCapBytes, 5u * 1024u * 1024u);
    // Every line is 24 bytes of stamp and space, 10 of text and a line feed: 35 bytes; four
    // fit under a cap of 150, the fifth starts a new file.
    const std::uintmax_t cap = 150;
    EventLog log(file, err.fds[1], cap);
    auto writeLines = [&](const std::string& prefix, int from, int to) {
        for (int i = from; i < to; ++i) {
            log.write(prefix + std::to_string(1000 + i));
        }
        log.flush();
    };
    auto texts = [](const std::filesystem::path& f) {
        std::vector<std::string> out;
        for (const auto& line : lines(readFile(f))) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(line, m, stampedLine)) << line;
            out.push_back(m[1]);
        }
        return out;
    };
    writeLines("line==", 0, 4);
    EXPECT_EQ(std::filesystem::file_size(file), 140u);
    EXPECT_FALSE(std::filesystem::exists(old));

    writeLines("line==", 4, 5);
    EXPECT_EQ(texts(old),
              (std::vector<std::string>{"line==1000", "line==1001", "line==1002", "line==1003"}));
    EXPECT_EQ(texts(file), std::vector<std::string>{"line==1004"});
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(old), 0600u);

    // The second rotation replaces the old file: the first four lines are gone.
    writeLines("next==", 5, 9);
    EXPECT_EQ(texts(old),
              (std::vector<std::string>{"line==1004", "next==1005", "next==1006", "next==1007"}));
    EXPECT_EQ(texts(file), std::vector<std::string>{"next==1008"});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dictation.log", "dictation.log.1"}));
    EXPECT_NE(err.drain().find("next==1008"), std::string::npos);
}

TEST(EventLog, ALineLongerThanTheCapIsStillWrittenWhole) {
    TempDir dir;
    Pipe err;
    const auto file = dir.path() / "dictation.log";
    EventLog log(file, err.fds[1], 100);
    const std::string longText(300, 'x');
    log.write(longText);
    log.write(longText);
    log.flush();
    EXPECT_EQ(lines(readFile(file)).size(), 1u);
    EXPECT_EQ(lines(readFile(EventLog::rotatedFile(file))).size(), 1u);
    EXPECT_NE(readFile(file).find(longText), std::string::npos);
}
