// The preview in a tooltip, for a desktop with no bubble: the live preview on the virtual clock
// shows "Listening…" and its words in a recording tooltip, long texts keep their newest words,
// and the tooltip gets its own text back once when the preview ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QToolTip>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/preview/BubbleLayout.h"
#include "Dictation/preview/BubbleText.h"
#include "Dictation/preview/LivePreviewController.h"
#include "Dictation/preview/PreviewToolTip.h"
#include "Dictation/preview/ToolTipPreviewBubble.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PreviewDisplay.h"
#include "tests/support/FakeTranscriber.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

// Keeps what the preview put in it and how often it was given back.
class RecordingToolTip final : public PreviewToolTip {
  public:
    void showPreview(const std::string& text) override {
        shown.push_back(text);
        previewing = true;
    }
    void endPreview() override {
        previewing = false;
        ++ends;
    }

    std::vector<std::string> shown;
    bool previewing = false;
    int ends = 0;
};

// 2 s of loud 16 kHz audio.
std::vector<float> speech() {
    std::vector<float> samples(32000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i % 2 == 0) ? 0.1f : -0.1f;
    }
    return samples;
}

class ToolTipBubble : public ::testing::Test {
  protected:
    ToolTipBubble() { qtTestApp(); }

    RecordingToolTip tip;
};

TEST_F(ToolTipBubble, TheLivePreviewShowsListeningThenTheWordsAndHidingGivesTheTooltipBack) {
    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    registerDefaultPreferences(prefs);
    ManualMainQueue main;
    ManualQueue whisperQueue{"whisper"};
    auto whisper = std::make_shared<FakeTranscriber>();
    const auto preview =
        LivePreviewController::create(main, prefs, std::make_unique<ToolTipPreviewBubble>(tip));

    preview->start(whisper, whisperQueue, [](std::size_t) { return speech(); });
    main.advance(LivePreviewController::listeningDelayMs);
    EXPECT_EQ(tip.shown, std::vector<std::string>{PreviewDisplay::listening});
    EXPECT_TRUE(tip.previewing);
    EXPECT_TRUE(preview->bubble().isVisible());

    whisper->setFallback({"hello there", 0.2f, 0.1f, false});
    main.advance(500 - LivePreviewController::listeningDelayMs);
    whisperQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(tip.shown, (std::vector<std::string>{PreviewDisplay::listening, "hello there"}));

    preview->stop();
    preview->bubble().hide();
    EXPECT_FALSE(tip.previewing);
    EXPECT_FALSE(preview->bubble().isVisible());
    EXPECT_EQ(tip.ends, 1);
}

TEST_F(ToolTipBubble, LongTextsKeepTheirNewestWordsAsTheBubbleFitsThem) {
    ToolTipPreviewBubble bubble(tip);
    std::string words;
    for (int i = 1; i <= 120; ++i) {
        words += (i > 1 ? " word" : "word") + std::to_string(i);
    }
    const struct {
        const char* name;
        std::string text;
        bool cut;
    } cases[] = {
        {"short: as it is", "hello there", false},
        {"one long word: never cut", std::string(400, 'x'), false},
        {"many words: the oldest go", words, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubble.show(c.text);
        ASSERT_FALSE(tip.shown.empty());
        const std::string shown = tip.shown.back();
        EXPECT_EQ(shown, bubble.shownText().toStdString());
        EXPECT_EQ(bubble.shownText(),
                  BubbleText::fit(QString::fromStdString(c.text), QToolTip::font(),
                                  BubbleLayout::classicTextWidth));
        if (c.cut) {
            EXPECT_EQ(shown.rfind("\u2026", 0), 0u) << shown;
            EXPECT_LT(shown.size(), c.text.size());
            EXPECT_EQ(shown.substr(shown.size() - 8), " word120");
        } else {
            EXPECT_EQ(shown, c.text);
        }
    }
}

TEST_F(ToolTipBubble, HidingGivesTheTooltipBackOnceAndShowingAgainBorrowsItAgain) {
    ToolTipPreviewBubble bubble(tip);
    bubble.hide();
    EXPECT_EQ(tip.ends, 0) << "a hidden bubble gives back nothing";

    bubble.show("Cleaning\u2026");
    EXPECT_TRUE(bubble.isVisible());
    bubble.hide();
    bubble.hide();
    EXPECT_EQ(tip.ends, 1);
    EXPECT_FALSE(bubble.isVisible());

    bubble.show("again");
    EXPECT_TRUE(tip.previewing);
    EXPECT_EQ(tip.shown.back(), "again");
}

}  // namespace
