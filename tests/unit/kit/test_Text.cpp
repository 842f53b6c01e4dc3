#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DictationKit/Text.h"

using Strings = std::vector<std::string>;

TEST(TextLength, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"hello", 5},
        {"a\r\nb", 3},                                      // CR LF is one character
        {"a\n\rb", 4},                                      // LF CR is two
        {"caf\u00e9", 4},                                   // precomposed
        {"cafe\u0301", 4},                                  // e + combining acute
        {"\U0001F44D\U0001F3FD", 1},                        // thumbs up with a skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family (ZWJ sequence)
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},    // two flags
        {"\u05e9\u05dc\u05d5\u05dd", 4},                    // right-to-left letters
        {std::string("a\0b", 3), 3},                        // NUL is a character
        {"\xff\xfe", 2},                                    // invalid bytes count as U+FFFD each
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::length(c.text), c.length) << c.text;
    }
}

TEST(TextLength, CharactersConcatenateToTheText) {
    const std::string s = "x\U0001F44D\U0001F3FDe\u0301\r\n\xc3";
    const Strings chars = Text::characters(s);
    EXPECT_EQ(chars, (Strings{"x", "\U0001F44D\U0001F3FD", "e\u0301", "\r\n", "\xc3"}));
    EXPECT_EQ(Text::join(chars, ""), s);
    EXPECT_TRUE(Text::characters("").empty());
}

TEST(TextTrim, RemovesUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\n\r ", ""},
        {"  a b  ", "a b"},
        {"\u00a0\u2028word\u2029\u3000\u0085", "word"},
        {"\u200bword\u200b", "\u200bword\u200b"},  // zero-width space is not white space
        {"\n inner\n\nlines \n", "inner\n\nlines"},
        {" \xff ", "\xff"},  // invalid bytes are kept as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::trim(c.in), c.out) << c.in;
    }
    EXPECT_EQ(Text::trimSpacesAndTabs(" \t a\n \t"), "a\n");
    EXPECT_EQ(Text::trim("..word!?", Text::isPunctuation), "word");
}

TEST(TextLower, LowerCasesByUnicodeRules) {
    EXPECT_EQ(Text::lower("Hello WORLD 42"), "hello world 42");
    EXPECT_EQ(Text::lower("\u00c9COLE \u0130stanbul \u03a3\u039f\u03a3"),
              "\u00e9cole i\u0307stanbul \u03c3\u03bf\u03c2");  // final sigma, dotted I
    EXPECT_EQ(Text::lower("\xff"
                          "A"),
              "\ufffd"
              "a");
}

TEST(TextClasses, FollowUnicodeCategories) {
    struct Case {
        char32_t cp;
        bool white, letter, number, digit, punct;
    };
    const std::vector<Case> cases = {
        {U'a', false, true, false, false, false},
        {U'\u00e9', false, true, false, false, false},
        {U'\u0301', false, true, false, false, false},  // combining mark stays in a word
        {U'\u05d0', false, true, false, false, false},
        {U'7', false, false, true, true, false},
        {U'\u0663', false, false, true, true, false},   // Arabic-Indic three
        {U'\u00bd', false, false, true, false, false},  // one half
        {U'\u2167', false, false, true, false, false},  // Roman numeral eight
        {U' ', true, false, false, false, false},
        {U'\u2029', true, false, false, false, false},
        {U'\u00a0', true, false, false, false, false},
        {U'\'', false, false, false, false, true},
        {U'\u2019', false, false, false, false, true},
        {U'\u2026', false, false, false, false, true},
        {U'$', false, false, false, false, false},
        {U'\U0001F44D', false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        EXPECT_EQ(Text::isWhitespace(c.cp), c.white);
        EXPECT_EQ(Text::isLetter(c.cp), c.letter);
        EXPECT_EQ(Text::isNumber(c.cp), c.number);
        EXPECT_EQ(Text::isDigit(c.cp), c.digit);
        EXPECT_EQ(Text::isPunctuation(c.cp), c.punct);
    }
}

TEST(TextCodePoints, DecodeSubstitutesMaximalInvalidSubparts) {
    EXPECT_EQ(Text::decode("a\u00e9\U0001F600"), U"a\u00e9\U0001F600");
    // A truncated three-byte sequence is one U+FFFD; a lone continuation byte is one more.
    EXPECT_EQ(Text::decode("\xe2\x82"
                           "a\x80"),
              U"\ufffd"
              "a\ufffd");
    EXPECT_EQ(Text::decode("\xed\xa0\x80"), U"\ufffd\ufffd\ufffd");  // encoded surrogate
    EXPECT_EQ(Text::decode("\xc0\xaf"), U"\ufffd\ufffd");            // overlong
    EXPECT_EQ(Text::encode(Text::decode("x\u2029\U0001F600")), "x\u2029\U0001F600");
    EXPECT_EQ(Text::valid("ok\xffok"), "ok\ufffdok");
    EXPECT_EQ(Text::encode(char32_t{0xD800}), "\ufffd");
}

TEST(TextSplit, SplitsAndJoins) {
    EXPECT_EQ(Text::splitWhitespace("  one\ttwo\n\nthree\u2028four  "),
              (Strings{"one", "two", "three", "four"}));
    EXPECT_TRUE(Text::splitWhitespace(" \n ").empty());
    const auto notWordChar = [](char32_t cp) { return !Text::isLetterOrNumber(cp); };
    EXPECT_EQ(Text::split("it's 3-way, ca\u0301fe\u0301!", notWordChar),
              (Strings{"it", "s", "3", "way", "ca\u0301fe\u0301"}));
    EXPECT_EQ(Text::components("a\n\nb\n", "\n"), (Strings{"a", "", "b", ""}));
    EXPECT_EQ(Text::components("", "\n"), (Strings{""}));
    EXPECT_EQ(Text::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(Text::replaceAll("a'b'c", "'", ""), "abc");
    EXPECT_EQ(Text::replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(Text::replaceAll("abc", "", "x"), "abc");
    EXPECT_TRUE(Text::contains("hello", "ell"));
    EXPECT_FALSE(Text::contains("hello", "elk"));
}

TEST(TextRegex, FindsAndMatches) {
    const Text::Regex tag("<\\s*/?\\s*transcript\\s*>", Text::Regex::caseInsensitive);
    EXPECT_TRUE(tag.find("say < /TranScript > now"));
    EXPECT_FALSE(tag.find("no tag here"));
    EXPECT_FALSE(tag.matches("x<transcript>"));
    EXPECT_TRUE(tag.matches("<transcript>"));

    const Text::Regex caseSensitive("^(u+m+|m+)$");
    EXPECT_TRUE(caseSensitive.matches("umm"));
    EXPECT_FALSE(caseSensitive.matches("UMM"));

    const Text::Regex lines("^\\s*(\\d+)[.)]\\s", Text::Regex::multiline);
    EXPECT_EQ(lines.findAll("1. a\n 2) b\nc 3. d").size(), 2u);
    const Text::Regex anchored("^\\s*(\\d+)[.)]\\s");
    EXPECT_EQ(anchored.findAll("1. a\n2) b").size(), 1u);
}

TEST(TextRegex, ReportsGroupsWithByteOffsets) {
    const Text::Regex re("(\u00e9+)|(x)");
    const std::string s = "\U0001F600\u00e9\u00e9-x";
    const std::vector<Text::Match> all = re.findAll(s);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, "\u00e9\u00e9");
    EXPECT_EQ(all[0].start, 4u);
    EXPECT_EQ(all[0].end, 8u);
    EXPECT_EQ(all[0].groups[0], std::optional<std::string>("\u00e9\u00e9"));
    EXPECT_EQ(all[0].groups[1], std::nullopt);
    EXPECT_EQ(all[1].text, "x");
    EXPECT_EQ(all[1].start, 9u);
    EXPECT_EQ(all[1].groups[0], std::nullopt);
    EXPECT_FALSE(re.firstMatch("abc").has_value());
}

TEST(TextRegex, ReplacesWithTemplatesAndFunctions) {
    struct Case {
        std::string pattern, text, replacement, expected;
    };
    const std::vector<Case> cases = {
        {"\\b(it|what)'s\\b", " it's what's lets ", "$1 is", " it is what is lets "},
        {"(?m)^\\s*(\\d+)[.)]\\s", "1. eggs\n2) milk", "item $1 ", "item 1 eggs\nitem 2 milk"},
        {"[ \\t]*[\\r\\n\\u2028\\u2029]+[ \\t]*", "a,\r\n\tb\n", " ", "a, b "},
        {"x", "axbx", "\\$0", "a$0b$0"},
        {"(?<word>b+)", "abba", "[${word}]", "a[bb]a"},
        {"(a)", "a", "$12", "a2"},  // only as many digits as still name a group
        {"\\n{3,}", "a\n\n\n\nb", "\n\n", "a\n\nb"},
        {"z*", "ab", "-", "-a-b-"},  // empty matches between characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Regex(c.pattern).replace(c.text, c.replacement), c.expected) << c.pattern;
    }
    const Text::Regex digits("\\d+");
    EXPECT_EQ(digits.replace("a1b22", [](const Text::Match& m) { return "<" + m.text + ">"; }),
              "a<1>b<22>");
    // Bytes outside the matches are kept as they are, even when invalid.
    EXPECT_EQ(digits.replace("\xff"
                             "1",
                             "n"),
              "\xff"
              "n");
}

TEST(TextRegex, EscapesLiteralsAndRejectsBadPatterns) {
    EXPECT_TRUE(Text::Regex(Text::escapeRegex("a.b(c)$\\")).find("x a.b(c)$\\ y"));
    EXPECT_FALSE(Text::Regex(Text::escapeRegex("a.b")).find("axb"));
    EXPECT_THROW(Text::Regex("(unclosed"), std::invalid_argument);
}

TEST(TextRegex, PathologicalBacktrackingGivesUpInsteadOfHanging) {
    const Text::Regex evil("^(a+)+$");
    const std::string text = std::string(40, 'a') + "!";
    EXPECT_FALSE(evil.find(text));
    EXPECT_EQ(evil.replace(text, "x"), text);
}

TEST(TextRegex, IsSharedSafelyAcrossThreads) {
    const Text::Regex words("\\w+");
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                counts[t] = words.findAll("one two three \u00e9t\u00e9").size();
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>(4, 4)));
}

TEST(TextLength, FirstLastAndDropFirstWorkOnWholeCharacters) {
    EXPECT_EQ(Text::firstCharacter("e\u0301tude"), "e\u0301");
    EXPECT_EQ(Text::lastCharacter("done.\u0301"), ".\u0301");  // not a bare period
    EXPECT_EQ(Text::lastCharacter("flags \U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),
              "\U0001F1EB\U0001F1F7");
    EXPECT_EQ(Text::lastCharacter("a\r\n"), "\r\n");
    EXPECT_EQ(Text::firstCharacter(""), "");
    EXPECT_EQ(Text::lastCharacter(""), "");
    EXPECT_EQ(Text::dropFirst("Cleaned: x\u0301y", 8), " x\u0301y");
    EXPECT_EQ(Text::dropFirst("ab", 5), "");
}

TEST(TextWholeWords, AgreesWithTheRegularExpression) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"its", "it is"}, {"im", "i am"}, {"it's", "it is"}, {"a", "A"}, {"ab", "AB"}};
    const Text::Regex re("\\b(its|im|it's|a|ab)\\b");
    const auto viaRegex = [&](const std::string& s) {
        return re.replace(s, [&](const Text::Match& m) {
            for (const auto& [key, value] : table) {
                if (key == m.text) {
                    return value;
                }
            }
            return m.text;
        });
    };
    const std::vector<std::string> texts = {
        " its im it's ",
        "itsy im_ im1 1im _its its' 'its",
        "im\u0301 its\u200d a\u00ad b \u00e9im im\u00e9",
        "ab a ab-a a.ab,im;its",
        "\u0301im its\u0301 \u200bim\u200b",
        "its\u0663 \u0663its \u05d0im",
        "",
        "a",
        "aaa a",
    };
    for (const std::string& s : texts) {
        EXPECT_EQ(Text::replaceWholeWords(s, table), viaRegex(s)) << s;
    }
}
