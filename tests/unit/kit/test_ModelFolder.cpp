#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DictationKit/ModelFolder.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace

TEST(ModelFolder, Names) {
    EXPECT_EQ(ModelFolder::relative, "Dictation/models");
    EXPECT_EQ(ModelFolder::quarantineName("ggml-base.en.bin"), "ggml-base.en.bin.bad");
    EXPECT_EQ(ModelFolder::quarantineName(""), ".bad");
}

TEST(ModelFolder, QuarantineMovesTheFileAside) {
    TempDir dir;
    const fs::path model = dir.path() / "ggml-base.en.bin";
    const fs::path bad = dir.path() / ModelFolder::quarantineName("ggml-base.en.bin");
    write(model, "wrong content");
    EXPECT_TRUE(ModelFolder::quarantine(model, bad));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_EQ(read(bad), "wrong content");
}

TEST(ModelFolder, QuarantineReplacesTheOlderRejectedCopy) {
    TempDir dir;
    const fs::path model = dir.path() / "m.bin";
    const fs::path bad = dir.path() / "m.bin.bad";
    write(model, "second");
    write(bad, "first");
    EXPECT_TRUE(ModelFolder::quarantine(model, bad));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_EQ(read(bad), "second");

    // Even a folder in the way is replaced.
    write(model, "third");
    fs::remove(bad);
    fs::create_directories(bad / "inside");
    write(bad / "inside" / "f", "x");
    EXPECT_TRUE(ModelFolder::quarantine(model, bad));
    EXPECT_EQ(read(bad), "third");
}

TEST(ModelFolder, NothingToMoveIsSuccessAndLeavesTheOlderCopy) {
    TempDir dir;
    const fs::path bad = dir.path() / "m.bin.bad";
    write(bad, "older");
    EXPECT_TRUE(ModelFolder::quarantine(dir.path() / "m.bin", bad));
    EXPECT_EQ(read(bad), "older");
}

TEST(ModelFolder, QuarantineFailsWhenTheMoveFails) {
    TempDir dir;
    const fs::path model = dir.path() / "m.bin";
    write(model, "content");
    EXPECT_FALSE(ModelFolder::quarantine(model, dir.path() / "missing-folder" / "m.bin.bad"));
    EXPECT_EQ(read(model), "content");
}

TEST(ModelFolder, QuarantineFailsWhenTheOlderCopyCannotBeRemoved) {
    TempDir dir;
    const fs::path model = dir.path() / "m.bin";
    write(model, "content");
    // A file of the kernel's process folder cannot be removed, not even by root.
    const fs::path undeletable = "/proc/self/status";
    ASSERT_TRUE(fs::exists(undeletable));
    EXPECT_FALSE(ModelFolder::quarantine(model, undeletable));
    EXPECT_EQ(read(model), "content");
}
