#include "Dictation/base/PreferenceStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class PreferenceStoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "talvex" / "preferences.json";
};

TEST_F(PreferenceStoreTest, AbsentKeysGiveTheStoresOwnAnswers) {
    PreferenceStore store(file);
    EXPECT_FALSE(store.boolean("x"));
    EXPECT_EQ(store.integer("x"), 0);
    EXPECT_EQ(store.string("x"), std::nullopt);
    EXPECT_EQ(store.dictionary("x"), std::nullopt);
    EXPECT_EQ(store.optionalBoolean("x"), std::nullopt);
    EXPECT_EQ(store.optionalInteger("x"), std::nullopt);
    EXPECT_EQ(store.object("x"), std::nullopt);
    EXPECT_FALSE(fs::exists(file)) << "reading never creates the file";
}

TEST_F(PreferenceStoreTest, RegisteredValuesAnswerUntilTheUserSetsTheKeyAndAreNeverSaved) {
    PreferenceStore store(file);
    store.registerDefaults({{"sounds", true}, {"hotkeyCode", 61}, {"bubbleStyle", "comic"}});
    EXPECT_TRUE(store.boolean("sounds"));
    EXPECT_EQ(store.integer("hotkeyCode"), 61);
    EXPECT_EQ(store.string("bubbleStyle"), "comic");

    store.setBoolean("sounds", false);
    store.setInteger("hotkeyCode", 54);
    EXPECT_FALSE(store.boolean("sounds"));
    EXPECT_EQ(store.integer("hotkeyCode"), 54);
    EXPECT_EQ(json::parse(readFile(file)), json({{"sounds", false}, {"hotkeyCode", 54}}));

    // Removing the user's value brings the registered one back.
    store.remove("hotkeyCode");
    EXPECT_EQ(store.integer("hotkeyCode"), 61);
    EXPECT_EQ(json::parse(readFile(file)), json({{"sounds", false}}));

    // A later registration reaches a key the user never set.
    store.registerDefaults({{"bubbleStyle", "classic"}});
    EXPECT_EQ(store.string("bubbleStyle"), "classic");
}

TEST_F(PreferenceStoreTest, EveryTypeSurvivesAReload) {
    const json stamps = {{"base.en", "1:2:3"}, {"tiny", "4:5:6"}};
    const json recent = json::array({{{"app", "Emacs"}, {"keys", "shiftInsert"}}});
    {
        PreferenceStore store(file);
        store.setBoolean("b", true);
        store.setInteger("i", -9'000'000'000'000);
        store.setString("s", "Grüße \"quoted\"\n");
        store.setDictionary("d", stamps);
        store.setArray("a", recent);
    }
    PreferenceStore again(file);
    EXPECT_EQ(again.optionalBoolean("b"), true);
    EXPECT_EQ(again.integer("i"), -9'000'000'000'000);
    EXPECT_EQ(again.string("s"), "Grüße \"quoted\"\n");
    EXPECT_EQ(again.dictionary("d"), stamps);
    EXPECT_EQ(again.object("a"), recent);
}

TEST_F(PreferenceStoreTest, AValueOfTheWrongTypeReadsAsAbsent) {
    writeFile(file, R"({
        "boolAsText": "true", "boolAsNumber": 1,
        "intAsText": "61", "intAsFloat": 61.5, "intTooLarge": 18446744073709551615,
        "intAsBool": true, "textAsNumber": 3, "dictAsList": [1, 2], "dictAsText": "{}",
        "hotkeyCode": "61"
    })");
    PreferenceStore store(file);
    store.registerDefaults({{"hotkeyCode", 61}});
    EXPECT_EQ(store.optionalBoolean("boolAsText"), std::nullopt);
    EXPECT_EQ(store.optionalBoolean("boolAsNumber"), std::nullopt);
    EXPECT_EQ(store.optionalInteger("intAsText"), std::nullopt);
    EXPECT_EQ(store.optionalInteger("intAsFloat"), std::nullopt);
    EXPECT_EQ(store.optionalInteger("intTooLarge"), std::nullopt);
    EXPECT_EQ(store.optionalInteger("intAsBool"), std::nullopt);
    EXPECT_EQ(store.string("textAsNumber"), std::nullopt);
    EXPECT_EQ(store.dictionary("dictAsList"), std::nullopt);
    EXPECT_EQ(store.dictionary("dictAsText"), std::nullopt);
    // A user value of the wrong type lets the registered value answer.
    EXPECT_EQ(store.integer("hotkeyCode"), 61);
    // The odd values stay in the file as the user left them.
    store.setBoolean("other", true);
    EXPECT_EQ(json::parse(readFile(file))["intAsText"], "61");
}

struct BadFile {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadFile& bad, std::ostream* os) {
    *os << bad.name;
}

class BadPreferenceFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadPreferenceFile, IsKeptAsideAndTheStoreStartsFromDefaults) {
    TempDir dir;
    const fs::path file = dir.path() / "preferences.json";
    writeFile(file, GetParam().bytes);
    LogCapture captured;
    PreferenceStore store(file);
    store.registerDefaults({{"sounds", true}});

    EXPECT_TRUE(store.boolean("sounds"));
    EXPECT_EQ(store.object("hotkeyCode"), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(dir.path() / "preferences.json.bad"), GetParam().bytes);
    ASSERT_EQ(captured.lines().size(), 1u);
    EXPECT_NE(captured.lines()[0].find("preferences.json.bad"), std::string::npos);

    // The next write starts a fresh file; the bad one stays untouched.
    store.setInteger("hotkeyCode", 54);
    EXPECT_EQ(json::parse(readFile(file)), json({{"hotkeyCode", 54}}));
    EXPECT_EQ(readFile(dir.path() / "preferences.json.bad"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPreferenceFile,
                         ::testing::Values(BadFile{"truncated", R"({"hotkeyCode": 54, "sou)"},
                                           BadFile{"empty", ""}, BadFile{"list", "[1, 2, 3]"},
                                           BadFile{"number", "42"},
                                           BadFile{"binary", std::string("\x00\xff\x01", 3)},
                                           BadFile{"notUtf8", "{\"s\": \"\xff\xfe\"}"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PreferenceStoreTest, AnEarlierBadFileIsNeverOverwritten) {
    writeFile(file, "first");
    { PreferenceStore store(file); }
    writeFile(file, "second");
    { PreferenceStore store(file); }
    EXPECT_EQ(readFile(file.string() + ".bad"), "first");
    EXPECT_EQ(readFile(file.string() + ".bad-1"), "second");
}

TEST_F(PreferenceStoreTest, AFailedWriteKeepsTheValueInMemoryAndLogs) {
    // The folder the file should go in is a plain file: nothing can be written there.
    writeFile(dir.path() / "blocked", "");
    const fs::path unwritable = dir.path() / "blocked" / "preferences.json";
    LogCapture captured;
    PreferenceStore store(unwritable);
    store.setInteger("hotkeyCode", 54);
    EXPECT_EQ(store.integer("hotkeyCode"), 54);
    ASSERT_EQ(captured.lines().size(), 1u);
    EXPECT_NE(captured.lines()[0].find("preferences not saved"), std::string::npos);
}

TEST_F(PreferenceStoreTest, WritesReplaceTheFileWholeAndLeaveNoTemporaryFiles) {
    PreferenceStore store(file);
    for (int i = 0; i < 20; ++i) {
        store.setInteger("count", i);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});
    EXPECT_EQ(json::parse(readFile(file)), json({{"count", 19}}));
}

// The file is the user's alone from its first byte, whatever the file-creation mask, and a file
// left readable by others is narrowed at the next write.
TEST_F(PreferenceStoreTest, TheFileIsReadableByItsOwnerOnly) {
    const mode_t mask = ::umask(0);
    auto mode = [](const fs::path& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    {
        PreferenceStore store(file);
        store.setBoolean("sounds", true);
        EXPECT_EQ(mode(file), fs::perms(0600));
    }
    fs::permissions(file, fs::perms(0644));
    {
        PreferenceStore store(file);
        EXPECT_EQ(store.optionalBoolean("sounds"), true);
        store.setBoolean("sounds", false);
        EXPECT_EQ(mode(file), fs::perms(0600));
    }
    ::umask(mask);
}

TEST_F(PreferenceStoreTest, TextThatIsNotUtf8IsSavedWithoutThrowing) {
    PreferenceStore store(file);
    store.setString("model", "bad\xff");
    store.setBoolean("sounds", true);
    const json saved = json::parse(readFile(file));
    EXPECT_EQ(saved["sounds"], true);
    EXPECT_TRUE(saved["model"].is_string());
}

TEST_F(PreferenceStoreTest, NonObjectDictionaryAndNonArrayListAreIgnored) {
    PreferenceStore store(file);
    store.setDictionary("d", json::array({1}));
    EXPECT_EQ(store.object("d"), std::nullopt);
    for (const json& notAList : {json::object(), json("[]"), json(1), json(nullptr)}) {
        store.setArray("a", notAList);
        EXPECT_EQ(store.object("a"), std::nullopt) << notAList.dump();
    }
}

TEST_F(PreferenceStoreTest, ArraysAreKeptAndOnlyArraysAreTaken) {
    {
        PreferenceStore store(file);
        store.setArray("list", json::array({"a", "b"}));
        store.setArray("notList", json::object({{"a", 1}}));
        store.setString("text", "x");
        EXPECT_EQ(store.array("list"), json::array({"a", "b"}));
        EXPECT_EQ(store.object("notList"), std::nullopt);
        EXPECT_EQ(store.array("text"), std::nullopt);
        EXPECT_EQ(store.dictionary("list"), std::nullopt);
    }
    PreferenceStore reloaded(file);
    EXPECT_EQ(reloaded.array("list"), json::array({"a", "b"}));
}

TEST_F(PreferenceStoreTest, ConcurrentWritersLoseNothing) {
    PreferenceStore store(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                store.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
                (void)store.integer("k0_0");
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    PreferenceStore reloaded(file);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(reloaded.optionalInteger("k" + std::to_string(t) + "_" + std::to_string(i)),
                      i);
        }
    }
}

TEST_F(PreferenceStoreTest, ObserversHearEachWrittenKeyWhileSubscribed) {
    PreferenceStore store(file);
    std::vector<std::string> heard;
    auto token = store.observe([&](const std::string& key) { heard.push_back(key); });
    store.setBoolean("a", true);
    store.remove("b");
    store.registerDefaults({{"c", 1}});  // registration is no write
    token.reset();
    store.setBoolean("d", true);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
}

struct DefaultFileCase {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
};

TEST(PreferenceStoreDefaultFile, FollowsXdgConfigHome) {
    const DefaultFileCase cases[] = {
        {"/x/config", "/home/u", "/x/config/talvex/preferences.json"},
        {nullptr, "/home/u", "/home/u/.config/talvex/preferences.json"},
        {"relative/dir", "/home/u", "/home/u/.config/talvex/preferences.json"},
        {"", "/home/u", "/home/u/.config/talvex/preferences.json"},
    };
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = oldHome ? oldHome : "";
    for (const auto& c : cases) {
        if (c.xdg != nullptr) {
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(PreferenceStore::defaultFile(), fs::path(c.expected))
            << (c.xdg ? c.xdg : "unset");
    }
    oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
