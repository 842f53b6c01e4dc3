#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/ClipboardMarkers.h"
#include "DictationKit/ClipboardMemo.h"
#include "DictationKit/ClipboardSave.h"

using ClipboardSave::Items;
using ClipboardSave::Plan;
using ClipboardSave::Restore;
using ClipboardSave::Source;
using std::nullopt;
using std::optional;

namespace {
const Items userText{{{"UTF8_STRING", "hello"}, {"text/html", "<b>hello</b>"}}};
const Items userImage{{{"image/png", std::string("\x89PNG\0\x01", 6)}}};
}  // namespace

TEST(ClipboardSave, KeptDropsEmptyItemsInOrder) {
    const Items read{{}, {{"a", "1"}}, {}, {{"b", ""}, {"c", "3"}}, {}};
    EXPECT_EQ(ClipboardSave::kept(read), (Items{{{"a", "1"}}, {{"b", ""}, {"c", "3"}}}));
    EXPECT_EQ(ClipboardSave::kept(Items{{}, {}}), Items{});
    EXPECT_EQ(ClipboardSave::kept(std::vector<std::vector<int>>{{1}, {}, {2, 3}}),
              (std::vector<std::vector<int>>{{1}, {2, 3}}));
}

TEST(ClipboardSave, PlanTable) {
    using ClipboardSave::Started;
    struct Case {
        bool ours;
        optional<Started> started;
        Plan plan;
    };
    const std::vector<Case> cases{
        {true, Started{7, false}, Plan::ours()},
        {true, nullopt, Plan::ours()},
        {false, nullopt, Plan::read()},
        {false, Started{6, true}, Plan::read()},
        {false, Started{6, false}, Plan::read()},
        {false, Started{7, true}, Plan::use()},
        {false, Started{7, false}, Plan::wait(500)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ClipboardSave::plan(7, cases[i].ours, cases[i].started), cases[i].plan)
            << "case " << i;
    }
    EXPECT_EQ(ClipboardSave::saveBudgetMs, 500);
    EXPECT_NE(Plan::wait(500), Plan::wait(499));
}

TEST(ClipboardSave, RestoreTable) {
    struct Case {
        optional<std::size_t> saved;
        bool secret;
        bool rdp;
        bool restoreRDP;
        Restore restore;
    };
    const std::vector<Case> cases{
        {nullopt, false, true, false, Restore::off},  // off wins over unsaved
        {3, false, true, false, Restore::off},
        {0, false, true, false, Restore::off},
        {2, true, true, false, Restore::off},  // nothing is put back anyway
        {nullopt, false, true, true, Restore::unsaved},
        {nullopt, false, false, true, Restore::unsaved},
        {nullopt, false, false, false, Restore::unsaved},  // the preference is for RDP only
        {2, false, false, false, Restore::on},
        {1, false, true, true, Restore::on},
        {0, false, true, true, Restore::skipped},
        {0, false, false, true, Restore::cleared},
        {0, false, false, false, Restore::cleared},
        {1, true, false, true, Restore::secret},
        {3, true, false, false, Restore::secret},
        {1, true, true, true, Restore::secret},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ClipboardSave::restore(c.saved, c.secret, c.rdp, c.restoreRDP), c.restore)
            << "case " << i;
    }
    EXPECT_TRUE(ClipboardSave::restoreRDPDefault);
}

TEST(ClipboardSave, MarkedSecretTable) {
    const std::string hint = "x-kde-passwordManagerHint";
    struct Case {
        const char* name;
        Items items;
        bool secret;
    };
    const std::vector<Case> cases{
        {"a password manager's copy", {{{"UTF8_STRING", "hunter2"}, {hint, "secret"}}}, true},
        {"the hint before the text", {{{hint, "secret"}, {"text/plain", "hunter2"}}}, true},
        {"the hint in a second item", {userText[0], {{hint, "secret"}}}, true},
        {"a trailing NUL or line feed", {{{hint, std::string("secret\0", 7)}}}, true},
        {"a line feed", {{{hint, "secret\n"}}}, true},
        {"ordinary text", userText, false},
        {"an image", userImage, false},
        {"nothing", {}, false},
        {"another value of the hint", {{{hint, "public"}}}, false},
        {"the value under another type", {{{"UTF8_STRING", "secret"}}}, false},
        {"a value that only starts alike", {{{hint, "secrets"}}}, false},
        {"the hint with no value", {{{hint, ""}}}, false},
        {"other markers only", {{{"org.nspasteboard.ConcealedType", ""}}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardSave::markedSecret(c.items), c.secret) << c.name;
    }
    EXPECT_EQ(ClipboardSave::secretHintType, hint);
}

TEST(ClipboardSave, CaseTexts) {
    std::vector<std::string> sources;
    for (Source s : allCases<Source>) {
        sources.push_back(rawValue(s));
        EXPECT_EQ(fromRaw<Source>(rawValue(s)), s);
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"early", "paste", "ours", "cache", "none"}));
    std::vector<std::string> restores;
    for (Restore r : allCases<Restore>) {
        restores.push_back(rawValue(r));
        EXPECT_EQ(fromRaw<Restore>(rawValue(r)), r);
    }
    EXPECT_EQ(restores,
              (std::vector<std::string>{"on", "off", "skipped", "cleared", "unsaved", "secret"}));
    EXPECT_EQ(fromRaw<Source>("Early"), nullopt);
    EXPECT_EQ(fromRaw<Restore>(""), nullopt);
}

TEST(ClipboardMemo, PreviousPrefersOursThenTheReadThenTheCacheAtTheSameCount) {
    ClipboardMemo<Items> memo;
    // Nothing known, nothing read.
    EXPECT_EQ(memo.previous(5, nullopt, Source::early),
              std::make_pair(optional<Items>{}, Source::none));
    // A read result is used and cached.
    EXPECT_EQ(memo.previous(5, userText, Source::paste),
              std::make_pair(optional<Items>{userText}, Source::paste));
    ASSERT_TRUE(memo.cache.has_value());
    EXPECT_EQ(memo.cache->count, 5);
    // No answer at the same count: the cached copy; at another count: nothing.
    EXPECT_EQ(memo.previous(5, nullopt, Source::early),
              std::make_pair(optional<Items>{userText}, Source::cache));
    EXPECT_EQ(memo.previous(6, nullopt, Source::early),
              std::make_pair(optional<Items>{}, Source::none));
    // Our own text at count 8: the clipboard saved before it, whatever was read.
    memo.wrote(8, userImage);
    EXPECT_EQ(memo.previous(8, userText, Source::paste),
              std::make_pair(optional<Items>{userImage}, Source::ours));
    EXPECT_EQ(memo.cache->items, userText);  // the read of our own text was not cached
    // Our own text written when the clipboard could not be read.
    memo.wrote(9, nullopt);
    EXPECT_EQ(memo.previous(9, nullopt, Source::early),
              std::make_pair(optional<Items>{}, Source::ours));
}

TEST(ClipboardMemo, ReadNeverCachesOurOwnText) {
    ClipboardMemo<Items> memo;
    memo.read(3, userText);
    memo.wrote(4, userText);
    EXPECT_TRUE(memo.isOurs(4));
    EXPECT_FALSE(memo.isOurs(3));
    memo.read(4, Items{{{"UTF8_STRING", "dictated"}}});
    EXPECT_EQ(memo.cache, (ClipboardMemo<Items>::Cache{3, userText}));
    memo.read(5, userImage);
    EXPECT_EQ(memo.cache, (ClipboardMemo<Items>::Cache{5, userImage}));
}

TEST(ClipboardMemo, TwoDictationsBeforeTheFirstRestore) {
    ClipboardMemo<Items> memo;
    // The user's clipboard at count 10 is read early and saved by the first paste.
    auto [firstSaved, firstSource] = memo.previous(10, userText, Source::early);
    EXPECT_EQ(firstSource, Source::early);
    memo.wrote(11, firstSaved);
    // The second paste finds our text at 11 and saves the same previous clipboard.
    auto [secondSaved, secondSource] = memo.previous(11, nullopt, Source::early);
    EXPECT_EQ(secondSource, Source::ours);
    EXPECT_EQ(secondSaved, optional<Items>{userText});
    memo.wrote(12, secondSaved);
    // The first restore sees count 12, not its 11, and leaves everything alone; the second one
    // restores the user's contents, which become the cache at the new count.
    EXPECT_FALSE(memo.isOurs(11));
    EXPECT_TRUE(memo.isOurs(12));
    memo.restored(13, *secondSaved);
    EXPECT_FALSE(memo.ours.has_value());
    EXPECT_EQ(memo.cache, (ClipboardMemo<Items>::Cache{13, userText}));
    // A next paste whose read does not answer in time uses that copy.
    EXPECT_EQ(memo.previous(13, nullopt, Source::early),
              std::make_pair(optional<Items>{userText}, Source::cache));
}

TEST(ClipboardMemo, RestoredEmptyClipboardIsCachedAsEmpty) {
    ClipboardMemo<Items> memo;
    memo.wrote(2, Items{});
    memo.restored(3, Items{});
    EXPECT_EQ(memo.previous(3, nullopt, Source::early),
              std::make_pair(optional<Items>{Items{}}, Source::cache));
}

TEST(ClipboardMemo, KeepOnlyForgetsWhatWasRecordedAtOtherCounts) {
    ClipboardMemo<Items> memo;
    memo.read(4, userText);
    memo.wrote(5, userImage);
    memo.keepOnly(5);
    EXPECT_FALSE(memo.cache.has_value());
    EXPECT_EQ(memo.ours, (ClipboardMemo<Items>::Ours{5, userImage}));
    memo.keepOnly(6);
    EXPECT_FALSE(memo.ours.has_value());
    memo.read(7, userText);
    memo.keepOnly(7);
    EXPECT_EQ(memo.cache, (ClipboardMemo<Items>::Cache{7, userText}));
}

TEST(ClipboardMarkers, LocalPastesCarryBothMarkersRemoteDesktopNone) {
    const std::vector<std::string> both{"org.nspasteboard.TransientType",
                                        "org.nspasteboard.ConcealedType"};
    EXPECT_EQ(ClipboardMarkers::temporary, both);
    EXPECT_EQ(ClipboardMarkers::forFallback, both);
    EXPECT_EQ(ClipboardMarkers::forTarget(false, false), both);
    EXPECT_EQ(ClipboardMarkers::forTarget(false, true), both);
    EXPECT_EQ(ClipboardMarkers::forTarget(true, true), both);
    EXPECT_EQ(ClipboardMarkers::forTarget(true, false), std::vector<std::string>{});
    EXPECT_EQ(ClipboardMarkers::fallbackClearSeconds, 60);
}
