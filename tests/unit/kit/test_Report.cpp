#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/Report.h"
#include "DictationKit/Text.h"

namespace {

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

const std::string marker = "\u2026 [truncated]";

}  // namespace

TEST(Report, SkipLineAndSkipNote) {
    EXPECT_EQ(Report::lastSkipLine("too long"), "Last on-device cleanup skipped: too long");
    const struct {
        CleanupEngine effective;
        std::optional<CleanupSkip> skip;
        bool note;
    } cases[] = {
        {CleanupEngine::onDevice, CleanupSkip::timeout, true},
        {CleanupEngine::onDevice, CleanupSkip::notRun("too long"), true},
        {CleanupEngine::onDevice, CleanupSkip::rejected, true},
        {CleanupEngine::onDevice, std::nullopt, false},
        {CleanupEngine::claude, CleanupSkip::timeout, false},
        {CleanupEngine::openai, CleanupSkip::failed, false},
        {CleanupEngine::off, CleanupSkip::notRun("cleanup off"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report::showsSkipNote(c.effective, c.skip), c.note)
            << rawValue(c.effective) << " " << (c.skip ? c.skip->text() : "<none>");
    }
}

TEST(Report, DictationAfterRecordsTheOutcomeOrWhyItWasSkipped) {
    const struct {
        std::string result;
        std::optional<CleanupSkip> skip;
        std::string cleaned;
    } cases[] = {
        {"Hello there.", std::nullopt, "Hello there."},
        {"", std::nullopt, "(nothing pasted: only filler)"},
        {"um hello", CleanupSkip::timeout, "(not cleaned: took longer than 3 s)"},
        {"um hello", CleanupSkip::failed, "(not cleaned: the engine returned an error)"},
        {"um hello", CleanupSkip::refused, "(not cleaned: the model declined this text)"},
        {"um hello", CleanupSkip::truncated, "(not cleaned: the reply was cut off)"},
        {"um hello", CleanupSkip::rejected, "(not cleaned: the reply changed the content)"},
        {"um hello", CleanupSkip::notRun("too long"), "(not cleaned: too long)"},
        {"", CleanupSkip::timeout, "(not cleaned: took longer than 3 s)"},
    };
    for (const auto& c : cases) {
        const Report::Dictation d = Report::Dictation::after("um hello", c.result, c.skip);
        EXPECT_EQ(d, (Report::Dictation{"um hello", c.cleaned}));
    }
}

TEST(Report, IncludedOnlyWhenChecked) {
    const Report::Dictation d{"raw", "clean"};
    EXPECT_EQ(Report::included(d, true), d);
    EXPECT_EQ(Report::included(d, false), std::nullopt);
    EXPECT_EQ(Report::included(std::nullopt, true), std::nullopt);
}

TEST(Report, CrlfPutsACarriageReturnBeforeEveryBareLineFeed) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"\r", "\r"},
        {"a\rb", "a\rb"},
        {"\r\r\n", "\r\r\n"},
        {"\n\r\n\n", "\r\n\r\n\r\n"},
        {"\u00e9\n\u4e2d", "\u00e9\r\n\u4e2d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report::crlf(c.in), c.out);
    }
}

TEST(Report, EncodedPercentEncodesForAQueryWithSeparatorsAlwaysEncoded) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Hello", "Hello"},
        {"a&b=c+d?e#f", "a%26b%3Dc%2Bd%3Fe%23f"},
        {"-._~!$'()*,;:@/", "-._~!$'()*,;:@/"},
        {"two words", "two%20words"},
        {"line\nbreak", "line%0D%0Abreak"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {"100%", "100%25"},
        {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"\u00e9", "%C3%A9"},
        {"\u2026", "%E2%80%A6"},
        {"\xff", "%EF%BF%BD"},  // invalid UTF-8 reads as U+FFFD
        {"support@talvex.app", "support@talvex.app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report::encoded(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(Report, ClipKeepsTextsThatFitUnchanged) {
    const std::string exact = repeat("a", 1500);
    EXPECT_EQ(Report::clip(exact, Report::maxChars, Report::maxEncodedBytes), exact);
    const std::string spaced = repeat("word ", 300);  // 1500 characters, 2700 encoded bytes
    EXPECT_EQ(Report::clip(spaced, Report::maxChars, Report::maxEncodedBytes), spaced);
    EXPECT_EQ(Report::clip("", Report::maxChars, Report::maxEncodedBytes), "");
    EXPECT_EQ(Report::clip("", 0, 0), "");
}

TEST(Report, ClipByCharactersOrByEncodedBytes) {
    const struct {
        std::string name;
        std::string in;
        std::string out;
    } cases[] = {
        {"1501 letters keep 1500", repeat("a", 1501), repeat("a", 1500) + marker},
        // U+00E9 encodes to 6 bytes: 4069 bytes of budget hold 678 of them.
        {"two-byte letters hit the byte budget", repeat("\u00e9", 1500),
         repeat("\u00e9", 678) + marker},
        // Each line feed becomes %0D%0A; the last kept one is a word break within reach.
        {"line feeds hit the byte budget", repeat("\n", 1000), repeat("\n", 677) + marker},
        // A four-person family emoji is one character of 25 bytes, 75 encoded.
        {"emoji sequences stay whole",
         repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 100),
         repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 54) + marker},
        // "ab" and 677 CR LF pairs fit in 4069 bytes; the last pair is a break within reach.
        {"CR LF counts once and stays whole", "ab" + repeat("\r\n", 1000),
         "ab" + repeat("\r\n", 676) + marker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = Report::clip(c.in, Report::maxChars, Report::maxEncodedBytes);
        EXPECT_EQ(got, c.out);
        EXPECT_LE(Report::encoded(got).size(), Report::maxEncodedBytes);
    }
}

TEST(Report, ClipBacksOffToAWordBreakWithinFortyCharacters) {
    // With max = 50, fifty characters are kept before the back-off.
    const struct {
        std::string name;
        std::string in;
        std::string out;
    } cases[] = {
        {"break 30 from the end", repeat("a", 20) + " " + repeat("b", 100),
         repeat("a", 20) + marker},
        {"break exactly 40 from the end", repeat("a", 10) + " " + repeat("b", 100),
         repeat("a", 10) + marker},
        {"break 41 from the end stays", repeat("a", 9) + " " + repeat("b", 100),
         repeat("a", 9) + " " + repeat("b", 40) + marker},
        {"the last break counts", repeat("a", 20) + " " + repeat("b", 5) + " " + repeat("c", 100),
         repeat("a", 20) + " " + repeat("b", 5) + marker},
        {"a break as first character stays", " " + repeat("b", 100),
         " " + repeat("b", 49) + marker},
        {"no break at all", repeat("b", 100), repeat("b", 50) + marker},
        {"a line feed is a break", repeat("a", 30) + "\n" + repeat("b", 100),
         repeat("a", 30) + marker},
        {"a no-break space is a break", repeat("a", 30) + "\u00a0" + repeat("b", 100),
         repeat("a", 30) + marker},
        {"the break's own cut leaves earlier spaces", repeat("a", 30) + "  " + repeat("b", 100),
         repeat("a", 30) + " " + marker},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report::clip(c.in, 50, Report::maxEncodedBytes), c.out) << c.name;
    }
}

TEST(Report, ClipWithinTinyBudgetsNeverExceedsThem) {
    EXPECT_EQ(Report::clip("abc", 2, 27), marker);  // the marker encodes to exactly 27 bytes
    EXPECT_EQ(Report::clip("abc", 2, 28), "a" + marker);
    EXPECT_EQ(Report::clip(repeat("a", 30), 100, 20), "");  // not even the marker fits
    EXPECT_EQ(Report::clip("abc", 0, 4096), marker);
}

TEST(Report, BodyWithoutDictation) {
    EXPECT_EQ(
        Report::body("1.2 (34)", "Debian 12", CleanupEngine::onDevice, std::nullopt, std::nullopt),
        "Describe the problem here (please don't paste private text):\n\n\n---\n"
        "App version: 1.2 (34)\nSystem: Debian 12\nCleanup engine: On-device\n"
        "Last on-device skip reason: none\nNo transcript is included.");
}

TEST(Report, BodyWithDictationAndSkipReason) {
    const std::string longRaw = repeat("a", 1600);
    EXPECT_EQ(Report::body("1.0 (1)", "6.1", CleanupEngine::off, "too long",
                           Report::Dictation{longRaw, "(not cleaned: too long)"}),
              "Describe the problem here (please don't paste private text):\n\n\n---\n"
              "App version: 1.0 (1)\nSystem: 6.1\nCleanup engine: Off (raw)\n"
              "Last on-device skip reason: too long\n"
              "Contains your last dictation \u2014 edit before sending.\n\nOriginal:\n" +
                  repeat("a", 1500) + marker + "\n\nCleaned:\n(not cleaned: too long)");
}

TEST(Report, MailtoEncodesEveryPart) {
    const std::string url =
        Report::mailto("support@talvex.app", "1.0 (1)", "6.1", CleanupEngine::claude, std::nullopt,
                       Report::Dictation{"a&b", "A+B?"});
    EXPECT_EQ(url,
              "mailto:support@talvex.app?subject=Talvex%20cleanup%20problem&body="
              "Describe%20the%20problem%20here%20(please%20don't%20paste%20private%20text):"
              "%0D%0A%0D%0A%0D%0A---%0D%0AApp%20version:%201.0%20(1)%0D%0ASystem:%206.1"
              "%0D%0ACleanup%20engine:%20Claude%0D%0ALast%20on-device%20skip%20reason:%20none"
              "%0D%0AContains%20your%20last%20dictation%20%E2%80%94%20edit%20before%20sending."
              "%0D%0A%0D%0AOriginal:%0D%0Aa%26b%0D%0A%0D%0ACleaned:%0D%0AA%2BB%3F");
}

TEST(Report, MailtoOfLongDictationsStaysBounded) {
    const std::string heavy = repeat("\u4e2d\n", 5000);
    const std::string url =
        Report::mailto(Report::supportAddress, "1.0 (1)", "6.1", CleanupEngine::openai,
                       std::nullopt, Report::Dictation{heavy, heavy});
    // Two clipped texts of at most 4096 encoded bytes each, plus the fixed parts.
    EXPECT_LT(url.size(), 2 * Report::maxEncodedBytes + 1000);
    EXPECT_EQ(url.find_first_of(" \n\r#"), std::string::npos);
}
