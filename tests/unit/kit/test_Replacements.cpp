#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DictationKit/Replacements.h"

namespace {

using Rules = std::vector<Replacements::Rule>;

struct Case {
    const char* name;
    Rules rules;
    std::string text;
    std::string expected;
};

}  // namespace

TEST(Replacements, Table) {
    const Rules talvex{{"tall vex", "Talvex"}};
    const std::vector<Case> cases = {
        // Nothing to do.
        {"no rules", {}, "tall vex is here", "tall vex is here"},
        {"no match", talvex, "nothing to see", "nothing to see"},
        {"empty text", talvex, "", ""},
        // Whole words, any case, several words.
        {"multi-word phrase", talvex, "I use tall vex daily", "I use Talvex daily"},
        {"case of the text", talvex, "Tall Vex is great", "Talvex is great"},
        {"case of the rule", {{"TALL VEX", "Talvex"}}, "tall vex", "Talvex"},
        {"runs of white space", talvex, "tall  \t vex", "Talvex"},
        {"a line break between the words", talvex, "tall\nvex", "Talvex"},
        {"every occurrence", {{"cube", "Kube"}}, "cube and cube", "Kube and Kube"},
        {"single word",
         {{"kubernetes", "Kubernetes"}},
         "deploy on kubernetes.",
         "deploy on Kubernetes."},
        // Punctuation stays around the match.
        {"before a full stop", talvex, "I like tall vex.", "I like Talvex."},
        {"inside quotes and brackets", talvex, "(\"tall vex\")", "(\"Talvex\")"},
        {"before a comma", talvex, "tall vex, then", "Talvex, then"},
        {"a comma between the words is no match", talvex, "tall, vex", "tall, vex"},
        // No partial words.
        {"inside a longer word", {{"cat", "dog"}}, "concatenate cats cat", "concatenate cats dog"},
        {"prefix of a word", {{"vex", "Vex"}}, "vexing", "vexing"},
        {"apostrophe keeps the word whole",
         {{"talvex", "Talvex"}},
         "talvex's talvex",
         "talvex's Talvex"},
        {"digits are part of the word", {{"v2", "version two"}}, "v2 v20", "version two v20"},
        // Overlaps: the longest heard phrase at a position, then on after it.
        {"longest first",
         {{"new", "NEW"}, {"new york", "New York"}},
         "new york new",
         "New York NEW"},
        {"longest first whatever the order",
         {{"new york", "New York"}, {"new", "NEW"}},
         "new york",
         "New York"},
        {"an overlap further on is not taken", {{"a b", "X"}, {"b c", "Y"}}, "a b c", "X c"},
        {"the first of two equal keys", {{"vex", "one"}, {"VEX", "two"}}, "vex", "one"},
        {"no matching inside written text",
         {{"cat", "cat dog"}, {"dog", "wolf"}},
         "cat",
         "cat dog"},
        {"written text that holds the heard one", {{"ab", "ab ab"}}, "ab ab", "ab ab ab ab"},
        // Scripts other than Latin.
        {"Cyrillic, any case",
         {{"москва", "Москва"}},
         "Я живу в МОСКВА сейчас",
         "Я живу в Москва сейчас"},
        {"Cyrillic is no partial match", {{"мир", "МИР"}}, "мирный мир", "мирный МИР"},
        {"Greek final sigma", {{"λόγος", "Logos"}}, "ο ΛΌΓΟΣ μου", "ο Logos μου"},
        {"Chinese", {{"北京", "Beijing"}}, "我喜欢北京。", "我喜欢Beijing。"},
        {"Japanese", {{"東京", "Tokyo"}}, "東京に行く", "Tokyoに行く"},
        {"accents in either composition",
         {{"Nguye\u0302\u0303n", "Nguyễn"}},
         "nguyễn said",
         "Nguyễn said"},
        {"German sharp s", {{"strasse", "Straße"}}, "die STRASSE hier", "die Straße hier"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Replacements::apply(c.text, c.rules), c.expected) << c.name;
    }
}

TEST(Replacements, KeysCompareCaseAndSpacingFree) {
    EXPECT_EQ(Replacements::key("  New   York "), "new york");
    EXPECT_EQ(Replacements::key("KUBERNETES"), Replacements::key("kubernetes"));
    EXPECT_EQ(Replacements::key("Straße"), Replacements::key("STRASSE"));
    EXPECT_NE(Replacements::key("tall vex"), Replacements::key("tallvex"));
    EXPECT_EQ(Replacements::key(""), "");
}

TEST(Replacements, BytesOutsideTheMatchesStay) {
    // Invalid UTF-8 and unusual spacing away from the match come back byte for byte.
    const std::string text = "\xff x  tall vex\t\xc3";
    EXPECT_EQ(Replacements::apply(text, {{"tall vex", "Talvex"}}), "\xff x  Talvex\t\xc3");
}
