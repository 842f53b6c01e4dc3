// The live preview on the virtual clock: a transcriber double on a hand-run whisper queue, a
// bubble double and a recording whose tail the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/preview/LivePreviewController.h"
#include "DictationKit/PreviewDisplay.h"
#include "tests/support/FakeLivePreview.h"
#include "tests/support/FakeTranscriber.h"
#include "tests/support/TempDir.h"

namespace {

const std::string listening = PreviewDisplay::listening;

// `seconds` of 16 kHz audio whose first `voiced` 0.1 s windows are loud, the rest silent.
std::vector<float> audio(double seconds, int voiced) {
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * 16000)), 0.0f);
    for (std::size_t i = 0; i < samples.size() && i < static_cast<std::size_t>(voiced) * 1600;
         ++i) {
        samples[i] = (i % 2 == 0) ? 0.1f : -0.1f;
    }
    return samples;
}

WhisperResult heard(std::string text, float minNoSpeech = 0.1f) {
    return {std::move(text), 0.2f, minNoSpeech, false};
}

class LivePreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerDefaultPreferences(prefs);
        auto owned = std::make_unique<FakePreviewBubble>();
        bubble = owned.get();
        preview = LivePreviewController::create(main, prefs, std::move(owned));
    }

    void start() {
        preview->start(whisper, whisperQueue, [this](std::size_t count) {
            asked.push_back(count);
            return recording;
        });
    }
    // One timer tick and, when a run was queued, the run and its way back to the main queue.
    void tickAndRun() {
        main.advance(500);
        whisperQueue.runAll();
        main.runUntilIdle();
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    ManualMainQueue main;
    ManualQueue whisperQueue{"whisper"};
    std::shared_ptr<FakeTranscriber> whisper = std::make_shared<FakeTranscriber>();
    FakePreviewBubble* bubble = nullptr;
    std::shared_ptr<LivePreviewController> preview;
    std::vector<float> recording = audio(2.0, 20);
    std::vector<std::size_t> asked;
};

TEST_F(LivePreviewTest, ShowsListeningAfter150MillisecondsAndTicksEveryHalfSecond) {
    start();
    main.advance(149);
    EXPECT_TRUE(bubble->shown.empty());
    main.advance(1);
    EXPECT_EQ(bubble->shown, std::vector<std::string>{listening});

    whisper->setFallback(heard("hello there"));
    main.advance(349);
    EXPECT_EQ(whisperQueue.pending(), 0u);
    main.advance(1);
    ASSERT_EQ(whisperQueue.pending(), 1u);
    // The tail asked for is the last 30 s at 16 kHz.
    EXPECT_EQ(asked, std::vector<std::size_t>{480000});
    whisperQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(bubble->last(), "hello there");
    ASSERT_EQ(whisper->callCount(), 1u);
    const auto call = whisper->calls().front();
    EXPECT_EQ(call.language, "en");
    EXPECT_EQ(call.sampleCount, recording.size());
    ASSERT_NE(call.abort, nullptr);
    EXPECT_FALSE(call.abort->value());
    EXPECT_EQ(preview->runs(), 1);
    EXPECT_EQ(preview->shown(), 1);
    EXPECT_EQ(preview->skipped(), 0);
}

TEST_F(LivePreviewTest, RunsOnlyOnLongEnoughVoicedAudio) {
    struct Case {
        const char* name;
        double seconds;
        int voiced;
        bool runs;
    };
    const Case cases[] = {
        {"1.1 s of loud speech", 1.1, 11, false},
        {"1.2 s with three voiced windows", 1.2, 3, false},
        {"1.2 s with four voiced windows", 1.2, 4, true},
        {"silence", 5.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        recording = audio(c.seconds, c.voiced);
        start();
        tickAndRun();
        EXPECT_EQ(whisper->callCount(), c.runs ? 1u : 0u);
        EXPECT_EQ(preview->runs(), c.runs ? 1 : 0);
        // A tick without a run is not counted as skipped and leaves the gate free.
        EXPECT_EQ(preview->skipped(), 0);
        EXPECT_FALSE(preview->gate().busy);
        whisper = std::make_shared<FakeTranscriber>();
    }
}

TEST_F(LivePreviewTest, ShowsOnlyWhatLooksLikeSpeech) {
    struct Case {
        const char* name;
        WhisperResult first;
        std::string shownAfterFirst;
        WhisperResult second;
        std::string shownAfterSecond;
    };
    // 2 s of audio allow 16 words.
    const Case cases[] = {
        {"a tag in square brackets", heard("[BLANK_AUDIO]"), listening, heard("so far so good"),
         "so far so good"},
        {"a word in parentheses", heard("(music)"), listening, heard("(coughs)"), listening},
        {"a phrase three times", heard("thank you thank you thank you"), listening,
         heard("send it"), "send it"},
        {"probably no speech", heard("hello", 0.7f), listening, heard("hello", 0.5f), "hello"},
        {"a tag after a good preview", heard("send the report"), "send the report",
         heard("[MUSIC]"), "send the report"},
        {"an empty text", heard(""), listening, heard(""), listening},
        {"too many words after a good one", heard("one two"), "one two",
         heard("a b c d e f g h i j k l m n o p q"), "one two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        whisper->enqueue(c.first);
        whisper->enqueue(c.second);
        start();
        tickAndRun();
        EXPECT_EQ(bubble->last(), c.shownAfterFirst);
        tickAndRun();
        EXPECT_EQ(bubble->last(), c.shownAfterSecond);
        whisper = std::make_shared<FakeTranscriber>();
    }
}

TEST_F(LivePreviewTest, AllowsTenWordsForOneSecondOfAudio) {
    recording = audio(1.2, 12);  // 1.2 s: ⌈7.2⌉ + 4 = 12 words
    whisper->enqueue(heard("a b c d e f g h i j k l m"));
    whisper->enqueue(heard("a b c d e f g h i j k l"));
    start();
    tickAndRun();
    EXPECT_EQ(bubble->last(), listening);
    tickAndRun();
    EXPECT_EQ(bubble->last(), "a b c d e f g h i j k l");
}

TEST_F(LivePreviewTest, SkipsTicksWhileARunIsInFlight) {
    whisper->setFallback(heard("still talking"));
    start();
    main.advance(500);
    ASSERT_EQ(whisperQueue.pending(), 1u);
    main.advance(500);
    main.advance(500);
    EXPECT_EQ(whisperQueue.pending(), 1u);
    EXPECT_EQ(preview->skipped(), 2);
    whisperQueue.runAll();
    main.runUntilIdle();
    tickAndRun();
    EXPECT_EQ(whisper->callCount(), 2u);
    EXPECT_EQ(preview->runs(), 2);
    EXPECT_EQ(preview->shown(), 2);
}

TEST_F(LivePreviewTest, TurningThePreviewOffMidRecordingSkipsAndCountsTheTicks) {
    whisper->setFallback(heard("first words"));
    start();
    tickAndRun();
    ASSERT_EQ(bubble->last(), "first words");
    prefs.setBoolean(PrefKey::livePreview, false);
    whisper->setFallback(heard("more words"));
    tickAndRun();
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(whisper->callCount(), 1u);
    EXPECT_EQ(preview->skipped(), 3);
    EXPECT_EQ(bubble->last(), "first words");
    EXPECT_EQ(bubble->shown.size(), 2u);
}

TEST_F(LivePreviewTest, OffAtStartNeitherShowsNorTicks) {
    prefs.setBoolean(PrefKey::livePreview, false);
    start();
    main.advance(5000);
    EXPECT_TRUE(bubble->shown.empty());
    EXPECT_EQ(whisperQueue.pending(), 0u);
    EXPECT_EQ(main.pendingTimers(), 0u);
    EXPECT_EQ(preview->skipped(), 0);
}

TEST_F(LivePreviewTest, StopBeforeListeningCancelsItAndTheTimer) {
    start();
    main.advance(100);
    preview->stop();
    main.advance(5000);
    EXPECT_TRUE(bubble->shown.empty());
    EXPECT_EQ(main.pendingTimers(), 0u);
    EXPECT_EQ(whisperQueue.pending(), 0u);
    // Stopping leaves the bubble to the controller.
    EXPECT_EQ(bubble->hides, 0);
}

TEST_F(LivePreviewTest, AResultArrivingAfterKeyUpIsDroppedAndTheRunAborted) {
    whisper->setFallback(heard("late words"));
    start();
    main.advance(500);
    ASSERT_EQ(whisperQueue.pending(), 1u);
    preview->stop();
    // The run still queued sees its flag raised: it ends at once, empty and aborted.
    whisperQueue.runAll();
    main.runUntilIdle();
    ASSERT_EQ(whisper->callCount(), 1u);
    EXPECT_TRUE(whisper->calls().front().abort->value());
    EXPECT_EQ(bubble->last(), listening);
    EXPECT_FALSE(preview->gate().busy);
    EXPECT_EQ(preview->runs(), 1);
}

TEST_F(LivePreviewTest, AFinishedResultQueuedBeforeKeyUpIsDropped) {
    // The run ended before the key went up, but its result reaches the main queue after.
    whisper->setFallback(heard("finished words"));
    start();
    main.advance(500);
    whisperQueue.runAll();
    preview->stop();
    main.runUntilIdle();
    EXPECT_EQ(bubble->last(), listening);
    EXPECT_EQ(preview->shown(), 0);
    EXPECT_FALSE(preview->gate().busy);
}

TEST_F(LivePreviewTest, ALateResultOfTheLastRecordingNeverReachesTheNextOne) {
    whisper->setFallback(heard("old recording"));
    start();
    main.advance(500);
    ASSERT_EQ(whisperQueue.pending(), 1u);
    const auto oldGeneration = preview->gate().generation;
    preview->stop();
    start();
    EXPECT_EQ(preview->runs(), 0);
    EXPECT_GT(preview->gate().generation, oldGeneration);
    // The old run is still busy: the new recording's ticks are skipped until it comes back.
    main.advance(500);
    EXPECT_EQ(preview->skipped(), 1);
    whisperQueue.runAll();
    main.runUntilIdle();
    EXPECT_EQ(bubble->last(), listening);
    whisper->setFallback(heard("new recording"));
    tickAndRun();
    EXPECT_EQ(bubble->last(), "new recording");
    EXPECT_EQ(preview->runs(), 1);
}

TEST_F(LivePreviewTest, AGoneControllerIgnoresItsTimersAndRuns) {
    whisper->setFallback(heard("words"));
    start();
    main.advance(500);
    ASSERT_EQ(whisperQueue.pending(), 1u);
    preview.reset();
    whisperQueue.runAll();
    main.advance(5000);
    EXPECT_EQ(whisper->callCount(), 1u);
}

}  // namespace
