#include "tests/support/FakePasteboard.h"

#include <gtest/gtest.h>

#include <future>

namespace {

class CountingProvider final : public PasteboardDataProvider {
  public:
    std::optional<std::string> provideDataForType(const std::string& type) override {
        ++reads;
        return "data for " + type;
    }
    void pasteboardFinishedWithDataProvider() override { ++finished; }
    int reads = 0;
    int finished = 0;
};

std::optional<std::string> readFirst(Pasteboard& pasteboard, const std::string& type) {
    const auto items = pasteboard.pasteboardItems();
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return (*items)[0]->dataForType(type);
}

TEST(FakePasteboard, WritesMoveTheCountAndReplaceTheContents) {
    FakePasteboard pasteboard;
    const auto start = pasteboard.changeCount();
    pasteboard.setContents({{{"public.html", "<b>x</b>"}, {"UTF8_STRING", "x"}}});
    const auto theirs = pasteboard.changeCount();
    EXPECT_NE(theirs, start);
    EXPECT_EQ(readFirst(pasteboard, "UTF8_STRING"), "x");

    PasteboardItem item;
    item.setString("ours", PasteboardTypeString);
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    EXPECT_NE(pasteboard.changeCount(), theirs);
    EXPECT_EQ(pasteboard.contents(),
              (std::vector<FakePasteboard::Pairs>{{{PasteboardTypeString, "ours"}}}));
    EXPECT_EQ(pasteboard.ourWrites().size(), 1u);

    pasteboard.failWrites(true);
    const auto before = pasteboard.changeCount();
    EXPECT_FALSE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.changeCount(), before);
}

TEST(FakePasteboard, AnItemListedBeforeAChangeHasNoData) {
    FakePasteboard pasteboard;
    pasteboard.setContents({{{"UTF8_STRING", "old"}}});
    const auto items = pasteboard.pasteboardItems();
    pasteboard.setContents({{{"UTF8_STRING", "new"}}});
    EXPECT_EQ((*items)[0]->dataForType("UTF8_STRING"), std::nullopt);
}

TEST(FakePasteboard, BlockedReadsWaitForTheTestAndRefusedOnesGetNothing) {
    FakePasteboard pasteboard;
    pasteboard.setContents({{{"slow/type", "late"}, {"bad/type", "never"}}});
    pasteboard.refuse("bad/type");
    EXPECT_EQ(readFirst(pasteboard, "bad/type"), std::nullopt);

    pasteboard.block("slow/type");
    auto read = std::async(std::launch::async, [&] { return readFirst(pasteboard, "slow/type"); });
    ASSERT_TRUE(pasteboard.waitForReader("slow/type"));
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    pasteboard.unblock("slow/type");
    EXPECT_EQ(read.get(), "late");
}

TEST(FakePasteboard, AReadThatNeverAnswersEndsEmptyWhenTheFakeGoes) {
    auto pasteboard = std::make_unique<FakePasteboard>();
    pasteboard->block(FakePasteboard::itemList);
    auto read = std::async(std::launch::async, [&] { return pasteboard->pasteboardItems(); });
    ASSERT_TRUE(pasteboard->waitForReader(FakePasteboard::itemList));
    pasteboard.reset();
    EXPECT_EQ(read.get(), std::nullopt);
}

TEST(FakePasteboard, PromisedDataIsMadeOnEveryReadUntilReplaced) {
    FakePasteboard pasteboard;
    auto provider = std::make_shared<CountingProvider>();
    PasteboardItem item;
    item.setDataProvider(provider, {PasteboardTypeString});
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    EXPECT_EQ(pasteboard.readPromised(PasteboardTypeString),
              std::string("data for ") + PasteboardTypeString);
    EXPECT_TRUE(readFirst(pasteboard, PasteboardTypeString));
    EXPECT_EQ(provider->reads, 2);
    EXPECT_EQ(provider->finished, 0);
    pasteboard.setContents({{{"UTF8_STRING", "someone else"}}});
    EXPECT_EQ(provider->finished, 1);
    EXPECT_EQ(pasteboard.readPromised(PasteboardTypeString), std::nullopt);
}

}  // namespace
