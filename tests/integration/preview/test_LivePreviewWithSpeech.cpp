// A dictation with the real pieces of the live preview: the controller on the Qt main queue,
// the real recorder on a private PulseAudio server whose microphone hears spoken words, the real
// transcriber with the generated fixed-phrase model on the whisper queue, and the Qt bubble on a
// private X server. While the key is held the bubble shows "Listening…" and then the phrase,
// and the window being dictated into keeps the focus throughout.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/app/QtMainQueue.h"
#include "Dictation/audio/Recorder.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/platform/linux/PulseAudioInput.h"
#include "Dictation/preview/AppLivePreview.h"
#include "Dictation/preview/QtPreviewBubble.h"
#include "Dictation/speech/Whisper.h"
#include "DictationKit/PreviewDisplay.h"
#include "tests/integration/preview/PreviewDesktop.h"
#include "tests/support/FakeAPIKeyCache.h"
#include "tests/support/FakeAppWindows.h"
#include "tests/support/FakeCleanupProviders.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakeOnDeviceService.h"
#include "tests/support/FakePaster.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/FakeSystemSounds.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/PulseAudio.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WhisperTestModel.h"

namespace {

// Preview runs on one thread (the count of a 2-core machine).
constexpr SpeechThreads::Counts threads{2, 1};

const std::string phrase = "Hello from the test model.";

TEST(LivePreviewWithSpeech, HeldKeyShowsListeningThenThePhraseWhileTheWindowKeepsTheFocus) {
    PreviewDesktop& desktop = PreviewDesktop::get();
    PulseAudio pulse;
    pulse.usePlayback();
    TestWindow target(desktop.x(), "DictationTarget");
    ASSERT_TRUE(target.activate());
    desktop.xdotool({"mousemove", "--sync", "400", "300"});

    TempDir dir;
    PreferenceStore prefs(dir.path() / "preferences.json");
    registerDefaultPreferences(prefs);
    prefs.setString(PrefKey::cleanupEngine, "off");
    const auto model = dir.path() / "test-model.bin";
    WhisperTestModel::write(model, WhisperTestModel::Options{});
    auto whisper = Whisper::load(model, threads);
    ASSERT_NE(whisper, nullptr);
    // Speech for the microphone, padded with silence so the key can be held past its end.
    const auto speech = dir.path() / "speech.wav";
    ASSERT_EQ(Process::run({"espeak-ng", "-w", speech.string(),
                            "hello from the test model, this is what I am saying now"}),
              0);

    QtMainQueue main;
    FakeKeyboardTaps taps;
    auto hotkey = std::make_shared<Hotkey>(61, taps, main);
    auto writeHotkey = std::make_shared<Hotkey>(54, taps, main);
    auto recorder = std::make_shared<Recorder>(std::make_shared<PulseAudioInput>());
    auto whisperQueue = std::make_shared<SerialQueue>("whisper");
    auto preview = makeAppLivePreview(main, prefs, std::function<bool()>{});
    auto paster = std::make_shared<FakePaster>();
    paster->completeAtOnce = true;
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->setFrontmost(FocusTarget{target.pid(), "DictationTarget"});
    auto app = DictationController::create(
        {main, prefs, hotkey, writeHotkey, recorder, whisperQueue, preview, paster,
         std::make_shared<FakePermissions>(), workspace, std::make_shared<FakeSystemSounds>(),
         std::make_shared<FakeAppWindows>(), std::make_shared<FakeAPIKeyCache>(),
         std::make_shared<FakeOnDeviceService>(main.clock()),
         std::make_shared<FakeCleanupProviders>()});
    app->installHotkeyCallbacks();
    app->whisper = whisper;
    auto& bubble = dynamic_cast<QtPreviewBubble&>(preview->bubble());

    // Everything the bubble showed while the key was held, and whether the focus ever moved.
    std::vector<QString> seen;
    bool focusKept = true;
    const auto watch = [&] {
        if (bubble.isVisible() && (seen.empty() || seen.back() != bubble.labelText())) {
            seen.push_back(bubble.labelText());
            focusKept = focusKept && desktop.activeWindow() == target.window();
        }
    };

    hotkey->onDown();
    ASSERT_EQ(statusText(app->status.get()), "Recording\u2026");
    auto player = pulse.play(speech.string());
    EXPECT_TRUE(processEventsUntil(
        [&] {
            watch();
            return !seen.empty() && seen.back() == QString::fromStdString(phrase);
        },
        30000));
    player->wait(30000);
    hotkey->onUp();

    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), QString::fromStdString(PreviewDisplay::listening));
    EXPECT_EQ(seen.back(), QString::fromStdString(phrase));
    EXPECT_TRUE(focusKept);
    EXPECT_GE(preview->runs(), 1);
    EXPECT_GE(preview->shown(), 1);

    // The final transcription pastes the phrase; the bubble goes when the dictation ends.
    EXPECT_TRUE(
        processEventsUntil([&] { return !paster->pastes.empty() && !app->busy.get(); }, 30000));
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes.front().text, phrase);
    EXPECT_TRUE(processEventsUntil([&] { return !bubble.isVisible(); }, 5000));
    EXPECT_EQ(desktop.activeWindow(), target.window());
    whisperQueue->drain();
}

// A preview run stopped part-way (during the spectrogram or the encoder, whichever it is in when
// the flag goes up) ends aborted, and the final transcription right behind it is whole.
TEST(LivePreviewWithSpeech, TheFinalTranscriptionAfterAnAbortedPreviewRunHearsThePhrase) {
    TempDir dir;
    const auto model = dir.path() / "test-model.bin";
    WhisperTestModel::write(model, WhisperTestModel::Options{});
    auto whisper = Whisper::load(model, threads);
    ASSERT_NE(whisper, nullptr);
    const auto speech = SpeechClips::padded(SpeechClips::spoken("hello there", dir.path()), 30.0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto flag = std::make_shared<AbortFlag>();
        std::thread raiser([&] { flag->raise(); });
        const Whisper::Result preview = whisper->transcribe(speech, "en", flag);
        raiser.join();
        if (preview.aborted) {
            EXPECT_EQ(preview.text, "");
        }
        const Whisper::Result final = whisper->transcribe(speech, "en", nullptr);
        EXPECT_EQ(final.text, phrase);
        EXPECT_FALSE(final.aborted);
    }
}

}  // namespace
