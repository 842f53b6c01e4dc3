// The vocabulary and replacements of the settings: additions checked and stored, removals, and
// changes stored by another window read again.
#include "Dictation/settings/VocabularyModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "tests/support/TempDir.h"

namespace {

using Terms = std::vector<std::string>;
using Rules = std::vector<Replacements::Rule>;

class VocabularyModelTest : public ::testing::Test {
  protected:
    VocabularyModelTest() : prefs(dir.path() / "preferences.json") {
        registerDefaultPreferences(prefs);
    }

    TempDir dir;
    PreferenceStore prefs;
    ManualMainQueue main;
};

TEST_F(VocabularyModelTest, EmptyByDefault) {
    auto model = VocabularyModel::create(prefs, main);
    EXPECT_TRUE(model->terms.get().empty());
    EXPECT_TRUE(model->replacements.get().empty());
    EXPECT_EQ(model->message.get(), "");
    EXPECT_FALSE(prefs.object(PrefKey::vocabulary).has_value());
    EXPECT_FALSE(prefs.object(PrefKey::replacements).has_value());
}

TEST_F(VocabularyModelTest, TermsAreCheckedStoredAndRemoved) {
    auto model = VocabularyModel::create(prefs, main);
    struct Case {
        std::string typed;
        bool taken;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Talvex", true, ""},
        {"  Nguyễn   Văn ", true, ""},
        {"Kubernetes", true, ""},
        {"talvex", false, "\u201ctalvex\u201d is in the vocabulary already."},
        {"C++", false,
         "Use letters, digits, hyphens, apostrophes and spaces only (not \u201c+\u201d)."},
        {"   ", false, "Type a word or a phrase."},
        {"O'Brien", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model->addTerm(c.typed), c.taken) << c.typed;
        EXPECT_EQ(model->message.get(), c.message) << c.typed;
    }
    const Terms stored{"Talvex", "Nguyễn Văn", "Kubernetes", "O'Brien"};
    EXPECT_EQ(model->terms.get(), stored);
    EXPECT_EQ(storedVocabulary(prefs), stored);

    model->removeTerm(1);
    model->removeTerm(10);  // no such row: nothing happens
    EXPECT_EQ(model->terms.get(), (Terms{"Talvex", "Kubernetes", "O'Brien"}));
    EXPECT_EQ(storedVocabulary(prefs), model->terms.get());
    // Stored as a JSON array of strings.
    EXPECT_EQ(prefs.array(PrefKey::vocabulary)->dump(), R"(["Talvex","Kubernetes","O'Brien"])");
}

TEST_F(VocabularyModelTest, ReplacementsAreCheckedStoredAndRemoved) {
    auto model = VocabularyModel::create(prefs, main);
    struct Case {
        std::string heard;
        std::string written;
        bool taken;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"tall vex", "Talvex", true, ""},
        {" cube   control ", "KubeControl™", true, ""},
        {"Tall Vex", "Other", false, "\u201cTall Vex\u201d has a replacement already."},
        {"see plus plus", "C++", true, ""},
        {"C++", "see plus plus", false,
         "Heard: Use letters, digits, hyphens, apostrophes and spaces only (not \u201c+\u201d)."},
        {"", "x", false, "Heard: Type a word or a phrase."},
        {"empty", "  ", false, "Written: Type the text to write."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model->addReplacement(c.heard, c.written), c.taken) << c.heard;
        EXPECT_EQ(model->message.get(), c.message) << c.heard;
    }
    const Rules stored{
        {"tall vex", "Talvex"}, {"cube control", "KubeControl™"}, {"see plus plus", "C++"}};
    EXPECT_EQ(model->replacements.get(), stored);
    EXPECT_EQ(storedReplacements(prefs), stored);

    model->removeReplacement(0);
    EXPECT_EQ(storedReplacements(prefs),
              (Rules{{"cube control", "KubeControl™"}, {"see plus plus", "C++"}}));
    EXPECT_EQ(prefs.array(PrefKey::replacements)->at(0).dump(),
              R"({"heard":"cube control","written":"KubeControl™"})");
}

TEST_F(VocabularyModelTest, AChangeStoredElsewhereIsReadAgain) {
    auto settings = VocabularyModel::create(prefs, main);
    auto dialog = VocabularyModel::create(prefs, main);
    int published = 0;
    const auto watch = settings->terms.subscribe([&](const Terms&) { ++published; });
    ASSERT_TRUE(dialog->addTerm("Talvex"));
    main.runUntilIdle();
    EXPECT_EQ(settings->terms.get(), Terms{"Talvex"});
    EXPECT_EQ(published, 1);
    // Its own change is not published twice.
    ASSERT_TRUE(settings->addTerm("Kubernetes"));
    main.runUntilIdle();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(dialog->terms.get(), (Terms{"Talvex", "Kubernetes"}));
}

TEST_F(VocabularyModelTest, StoredListsSkipWhatIsNotTheirShape) {
    prefs.setArray(PrefKey::vocabulary, nlohmann::json::parse(R"(["a", 3, null, "b"])"));
    prefs.setArray(PrefKey::replacements,
                   nlohmann::json::parse(R"([{"heard":"x","written":"y"}, {"heard":"x"},
                                             "z", {"heard":1,"written":"w"}])"));
    auto model = VocabularyModel::create(prefs, main);
    EXPECT_EQ(model->terms.get(), (Terms{"a", "b"}));
    EXPECT_EQ(model->replacements.get(), (Rules{{"x", "y"}}));
    // Not an array: nothing.
    prefs.setString(PrefKey::vocabulary, "Talvex");
    EXPECT_TRUE(storedVocabulary(prefs).empty());
}

TEST(VocabularyLeftOut, TheSettingsLine) {
    EXPECT_EQ(VocabularyModel::leftOutLine(0), "");
    EXPECT_EQ(VocabularyModel::leftOutLine(1),
              "1 term is left out: the speech model\u2019s prompt holds no more. The terms at the "
              "top of the list are kept.");
    EXPECT_EQ(VocabularyModel::leftOutLine(12).substr(0, 25), "12 terms are left out: th");
}

}  // namespace
