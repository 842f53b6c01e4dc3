#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DictationKit/SafeText.h"
#include "DictationKit/Text.h"

TEST(SafeText, ForPasteTable) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        std::size_t removed;
    };
    const std::vector<Case> cases{
        {"plain text unchanged", "Hello, world.", "Hello, world.", 0},
        {"line feed and tab kept", "a\n\tb\n", "a\n\tb\n", 0},
        {"CR LF becomes LF", "one\r\ntwo\r\n", "one\ntwo\n", 0},
        {"lone CR becomes LF", "one\rtwo", "one\ntwo", 0},
        {"NUL", std::string("a\0b", 3), "ab", 1},
        {"escape sequence loses its ESC", "\x1b[31mred\x1b[0m", "[31mred[0m", 2},
        {"bracketed paste end cannot close the bracket", "x\x1b[201~\nrm -rf ~", "x[201~\nrm -rf ~",
         1},
        {"bell, backspace, vertical tab, form feed", "a\ab\bc\vd\fe", "abcde", 4},
        {"unit separator and DEL",
         "a\x1f"
         "b\x7f"
         "c",
         "abc", 2},
        {"C1 CSI and NEL as code points", "a\u009b31mb\u0085c", "a31mbc", 2},
        {"C1 range ends", "\u0080x\u009f", "x", 2},
        {"NBSP just past C1 kept", "a\u00a0b", "a\u00a0b", 0},
        {"right-to-left override", "abc\u202Egpj.exe", "abcgpj.exe", 1},
        {"every embedding and override", "\u202A\u202B\u202C\u202D\u202Ex", "x", 5},
        {"every isolate", "\u2066\u2067\u2068\u2069y", "y", 4},
        {"marks next to the ranges kept", "\u200F\u2029\u202F\u2065\u206A",
         "\u200F\u2029\u202F\u2065\u206A", 0},
        {"non-Latin text kept", "Привет, 世界! مرحبا שלום", "Привет, 世界! مرحبا שלום", 0},
        {"emoji and sequences kept", "\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469",
         "\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469", 0},
        {"combining mark kept", "e\u0301", "e\u0301", 0},
        {"empty", "", "", 0},
        {"only unsafe", "\x1b\u009b\u202E", "", 3},
        {"invalid byte 0x9B becomes U+FFFD",
         "a\x9b"
         "b",
         "a\uFFFDb", 0},
        {"truncated sequence at the end", "ok\xE2\x82", "ok\uFFFD", 0},
        {"overlong NUL is not a NUL",
         "a\xC0\x80"
         "b",
         "a\uFFFD\uFFFDb", 0},
        {"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 0},
    };
    for (const Case& c : cases) {
        const SafeText::Cleaned cleaned = SafeText::forPaste(c.in);
        EXPECT_EQ(cleaned.text, c.out) << c.name;
        EXPECT_EQ(cleaned.removed, c.removed) << c.name;
    }
}

TEST(SafeText, UnsafeCodePoints) {
    for (char32_t cp = 0; cp < 0x20; ++cp) {
        EXPECT_EQ(SafeText::unsafe(cp), cp != U'\n' && cp != U'\t' && cp != U'\r')
            << static_cast<std::uint32_t>(cp);
    }
    for (char32_t cp = 0x20; cp < 0x7F; ++cp) {
        EXPECT_FALSE(SafeText::unsafe(cp)) << static_cast<std::uint32_t>(cp);
    }
    for (char32_t cp = 0x7F; cp <= 0x9F; ++cp) {
        EXPECT_TRUE(SafeText::unsafe(cp)) << static_cast<std::uint32_t>(cp);
    }
    for (char32_t cp : {U'\u202A', U'\u202E', U'\u2066', U'\u2069'}) {
        EXPECT_TRUE(SafeText::unsafe(cp)) << static_cast<std::uint32_t>(cp);
    }
    for (char32_t cp :
         {U'\u00A0', U'\u2029', U'\u202F', U'\u2065', U'\u206A', U'\uFFFD', U'\U0001F600'}) {
        EXPECT_FALSE(SafeText::unsafe(cp)) << static_cast<std::uint32_t>(cp);
    }
}

TEST(SafeText, AnyBytesGiveValidTextWithoutControls) {
    std::string noise;
    for (int i = 0; i < 20000; ++i) {
        noise += static_cast<char>((i * 7919) % 256);
    }
    const std::string text = SafeText::forPaste(noise).text;
    for (char32_t cp : Text::decode(text)) {
        EXPECT_FALSE(SafeText::unsafe(cp) || cp == U'\r') << static_cast<std::uint32_t>(cp);
    }
    // A second pass finds nothing more: the result is valid and clean.
    const SafeText::Cleaned again = SafeText::forPaste(text);
    EXPECT_EQ(again.text, text);
    EXPECT_EQ(again.removed, 0u);
}
