// The dictation controller on the virtual clock: whole dictations from key down to paste, with
// doubles for every worker and platform service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "DictationKit/HotkeyKeys.h"
#include "DictationKit/Report.h"
#include "DictationKit/Write.h"
#include "DictationKit/WriteGate.h"
#include "tests/support/FakeAPIKeyCache.h"
#include "tests/support/FakeAppWindows.h"
#include "tests/support/FakeCleanupProviders.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakeLivePreview.h"
#include "tests/support/FakeOnDeviceService.h"
#include "tests/support/FakePaster.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/FakeRecorder.h"
#include "tests/support/FakeSystemSounds.h"
#include "tests/support/FakeTranscriber.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

const std::string recording = "Recording\u2026";
const std::string transcribing = "Transcribing\u2026";
const std::string skippedStatus = "Pasted raw (on-device cleanup skipped)";
const std::string focusChangedStatus = "Copied: focus changed, press Ctrl+V";
const std::string clipboardNotice = "Could not use the clipboard: nothing pasted";

WhisperResult heard(std::string text, float minNoSpeech = 0.1f, float noSpeech = 0.2f) {
    return {std::move(text), noSpeech, minNoSpeech, false};
}

class Controller : public ::testing::Test {
  protected:
    // Fresh preferences, doubles and controller (cases of a table start again from here).
    void SetUp() override {
        app.reset();
        prefs.reset();
        std::filesystem::remove(dir.path() / "preferences.json");
        prefs = std::make_unique<PreferenceStore>(dir.path() / "preferences.json");
        registerDefaultPreferences(*prefs);
        prefs->setString(PrefKey::cleanupEngine, "off");
        hotkey = std::make_shared<Hotkey>(61, hotkeyTaps, main);
        writeHotkey = std::make_shared<Hotkey>(54, writeTaps, main);
        hotkey->start();
        writeHotkey->start();
        recorder = std::make_shared<FakeRecorder>();
        whisperQueue = std::make_shared<ManualQueue>("whisper");
        preview = std::make_shared<FakeLivePreview>();
        paster = std::make_shared<FakePaster>();
        permissions = std::make_shared<FakePermissions>();
        workspace = std::make_shared<FakeWorkspace>();
        workspace->setFrontmost(FocusTarget{4242, "org.example.Editor"});
        sounds = std::make_shared<FakeSystemSounds>();
        windows = std::make_shared<FakeAppWindows>();
        keys = std::make_shared<FakeAPIKeyCache>();
        onDevice = std::make_shared<FakeOnDeviceService>(main.clock());
        providers = std::make_shared<FakeCleanupProviders>();
        transcriber = std::make_shared<FakeTranscriber>();
        logs.clear();
        make();
    }
    void TearDown() override {
        whisperQueue->runAll();
        main.runUntilIdle();
    }

    // (Re)creates the controller from the current preferences, with a model loaded.
    void make() {
        app = DictationController::create({main, *prefs, hotkey, writeHotkey, recorder,
                                           whisperQueue, preview, paster, permissions, workspace,
                                           sounds, windows, keys, onDevice, providers});
        app->installHotkeyCallbacks();
        app->whisper = transcriber;
        busyWasSet = false;
        busyTrace = app->busy.subscribe([this](bool b) { busyWasSet = busyWasSet || b; });
    }

    Hotkey& keyFor(HotkeyMode m) { return m == HotkeyMode::write ? *writeHotkey : *hotkey; }
    // Holds the key for `heldMs` of virtual time while the microphone hears `audioSeconds` of
    // a steady level, then lets go.
    void hold(std::int64_t heldMs, double audioSeconds = 1.0, float level = 0.1f,
              HotkeyMode m = HotkeyMode::dictate) {
        keyFor(m).onDown();
        recorder->feed(audioSeconds, level);
        main.advance(heldMs);
        keyFor(m).onUp();
    }
    // Runs the queued transcription and what it hands back to the main queue.
    void transcribe() {
        whisperQueue->runAll();
        main.runUntilIdle();
    }
    // A whole dictation of one second that Whisper hears as `text`.
    void dictate(const std::string& text, HotkeyMode m = HotkeyMode::dictate) {
        transcriber->enqueue(heard(text));
        hold(1000, 1.0, 0.1f, m);
        transcribe();
    }
    void confirm(CleanupEngine engine) { prefs->setBoolean(rawValue(engine) + "Confirmed", true); }

    ManualMainQueue main;
    TempDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    LogCapture logs;
    FakeKeyboardTaps hotkeyTaps;
    FakeKeyboardTaps writeTaps;
    std::shared_ptr<Hotkey> hotkey;
    std::shared_ptr<Hotkey> writeHotkey;
    std::shared_ptr<FakeRecorder> recorder;
    std::shared_ptr<ManualQueue> whisperQueue;
    std::shared_ptr<FakeLivePreview> preview;
    std::shared_ptr<FakePaster> paster;
    std::shared_ptr<FakePermissions> permissions;
    std::shared_ptr<FakeWorkspace> workspace;
    std::shared_ptr<FakeSystemSounds> sounds;
    std::shared_ptr<FakeAppWindows> windows;
    std::shared_ptr<FakeAPIKeyCache> keys;
    std::shared_ptr<FakeOnDeviceService> onDevice;
    std::shared_ptr<FakeCleanupProviders> providers;
    std::shared_ptr<FakeTranscriber> transcriber;
    std::shared_ptr<DictationController> app;
    Observable<bool>::Subscription busyTrace;
    bool busyWasSet = false;
};

// --- Creation -----------------------------------------------------------------------------

TEST_F(Controller, ReadsEngineAndCloudProviderFromPreferences) {
    struct Case {
        std::optional<std::string> engine;
        std::optional<std::string> cloud;
        bool rawMode;
        CleanupEngine wantEngine;
        CleanupEngine wantCloud;
    };
    const std::vector<Case> cases{
        {"ondevice", "openai", false, CleanupEngine::onDevice, CleanupEngine::openai},
        {"openai", std::nullopt, true, CleanupEngine::openai, CleanupEngine::openai},
        {"gpt", std::nullopt, true, CleanupEngine::off, CleanupEngine::claude},
        {std::nullopt, "ondevice", false, CleanupEngine::claude, CleanupEngine::claude},
        {"claude", "openai", false, CleanupEngine::claude, CleanupEngine::openai},
    };
    for (const auto& c : cases) {
        prefs->remove(PrefKey::cleanupEngine);
        prefs->remove(PrefKey::cloudProvider);
        if (c.engine)
            prefs->setString(PrefKey::cleanupEngine, *c.engine);
        if (c.cloud)
            prefs->setString(PrefKey::cloudProvider, *c.cloud);
        prefs->setBoolean(PrefKey::rawMode, c.rawMode);
        make();
        EXPECT_EQ(app->engine.get(), c.wantEngine) << c.engine.value_or("-");
        EXPECT_EQ(app->cloudProvider.get(), c.wantCloud) << c.engine.value_or("-");
    }
    EXPECT_EQ(statusText(app->status.get()), "Starting\u2026");
    EXPECT_FALSE(app->busy);
    EXPECT_FALSE(app->isRecording);
}

TEST_F(Controller, ReadyStatusFollowsTheDictationKeysTap) {
    EXPECT_EQ(statusText(app->readyStatus()), "Ready");
    hotkey->stop();
    EXPECT_FALSE(app->hotkeyActive());
    EXPECT_EQ(statusText(app->readyStatus()), "Hotkey off: needs Paste keys (XTest)");
}

// --- Key down ------------------------------------------------------------------------------

TEST_F(Controller, KeyDownStartsARecording) {
    hotkey->onDown();
    EXPECT_TRUE(app->isRecording);
    EXPECT_EQ(statusText(app->status.get()), recording);
    EXPECT_EQ(recorder->starts(), 1);
    EXPECT_EQ(paster->prepares, 1);
    EXPECT_EQ(sounds->played, Lines{"start"});
    EXPECT_EQ(preview->starts, 1);
    EXPECT_EQ(preview->transcriber, transcriber);
    recorder->feed(std::vector<float>{0.1f, 0.2f, 0.3f});
    EXPECT_EQ(preview->tailProvider(2), (std::vector<float>{0.2f, 0.3f}));
    EXPECT_EQ(app->mode, HotkeyMode::dictate);
    EXPECT_EQ(paster->hotkeyCode(), 61);
}

TEST_F(Controller, SoundsOffPlaysNothing) {
    prefs->setBoolean(PrefKey::sounds, false);
    hold(1000);
    EXPECT_TRUE(sounds->played.empty());
}

TEST_F(Controller, KeyDownWithoutATranscriberOnlyBeeps) {
    app->whisper = nullptr;
    hotkey->onDown();
    EXPECT_EQ(sounds->played, Lines{"beep"});
    EXPECT_FALSE(app->isRecording);
    EXPECT_EQ(recorder->starts(), 0);
    EXPECT_EQ(statusText(app->status.get()), "Starting\u2026");
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(Controller, MicrophoneNotAuthorizedRefusesTheRecording) {
    struct Case {
        MicrophoneStatus state;
        std::string status;
        Lines log;
        int windows;
        int requests;
    };
    const std::vector<Case> cases{
        {MicrophoneStatus::denied,
         "Microphone access denied",
         {"record refused: microphone access denied"},
         1,
         0},
        {MicrophoneStatus::restricted,
         "Microphone access denied",
         {"record refused: microphone access denied"},
         1,
         0},
        {MicrophoneStatus::notDetermined, "Allow microphone access, then try again", {}, 0, 1},
    };
    for (const auto& c : cases) {
        logs.clear();
        windows->permissionsOpened = 0;
        permissions->microphoneRequests = 0;
        permissions->microphone = c.state;
        hotkey->onDown();
        EXPECT_FALSE(app->isRecording);
        EXPECT_EQ(recorder->starts(), 0);
        EXPECT_EQ(statusText(app->status.get()), c.status);
        EXPECT_EQ(logs.lines(), c.log);
        EXPECT_EQ(windows->permissionsOpened, c.windows);
        EXPECT_EQ(permissions->microphoneRequests, c.requests);
        EXPECT_TRUE(sounds->played.empty());
    }
}

TEST_F(Controller, RecorderThatThrowsLeavesMicUnavailable) {
    recorder->failStart(AudioError("no microphone input"));
    hotkey->onDown();
    EXPECT_FALSE(app->isRecording);
    EXPECT_EQ(statusText(app->status.get()), "Mic unavailable");
    EXPECT_EQ(logs.lines(), Lines{"record start failed: no microphone input"});
    EXPECT_EQ(paster->prepares, 0);
    EXPECT_TRUE(sounds->played.empty());
    EXPECT_EQ(preview->starts, 0);
}

TEST_F(Controller, OnDeviceEngineWarmsAColdModelAtKeyDown) {
    app->engine = CleanupEngine::onDevice;
    // Never warmed, warmed 599 s ago, warmed 601 s ago.
    const std::vector<std::pair<std::int64_t, std::size_t>> steps{{0, 1}, {599'000, 1}, {2'000, 2}};
    for (const auto& [waitMs, warmUps] : steps) {
        main.advance(waitMs);
        hotkey->onDown();
        hotkey->onCancel();
        EXPECT_EQ(onDevice->prewarms.size(), warmUps) << waitMs;
    }
    // Other engines never warm it.
    app->engine = CleanupEngine::claude;
    main.advance(700'000);
    hotkey->onDown();
    EXPECT_EQ(onDevice->prewarms.size(), 2u);
    EXPECT_EQ(onDevice->prewarms.back(), std::nullopt);
}

// --- Cancel --------------------------------------------------------------------------------

TEST_F(Controller, AnotherKeyCancelsTheRecording) {
    hotkey->onDown();
    preview->bubbleWindow.show("Listening\u2026");
    logs.clear();
    sounds->played.clear();
    hotkey->onCancel();
    EXPECT_FALSE(app->isRecording);
    EXPECT_EQ(recorder->stops(), 1);
    EXPECT_EQ(preview->stops, 1);
    EXPECT_FALSE(preview->bubbleWindow.visible);
    EXPECT_EQ(logs.lines(), Lines{"recording cancelled: another key pressed"});
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_TRUE(sounds->played.empty());
    EXPECT_FALSE(busyWasSet);
    // The release that follows does nothing.
    hotkey->onUp();
    EXPECT_EQ(whisperQueue->pending(), 0u);
    EXPECT_EQ(recorder->stops(), 1);
}

TEST_F(Controller, CancelWithoutATapShowsTheHotkeyOffStatus) {
    hotkey->onDown();
    hotkey->stop();
    hotkey->onCancel();
    EXPECT_EQ(statusText(app->status.get()), "Hotkey off: needs Paste keys (XTest)");
}

TEST_F(Controller, KeyUpAndCancelActOnlyForTheKeyThatStarted) {
    hotkey->onDown();
    writeHotkey->onUp();
    writeHotkey->onCancel();
    EXPECT_TRUE(app->isRecording);
    // The other key's own start is ignored while the recording runs.
    writeHotkey->onDown();
    EXPECT_EQ(recorder->starts(), 1);
    EXPECT_EQ(app->mode, HotkeyMode::dictate);
    hotkey->onCancel();
    EXPECT_FALSE(app->isRecording);
}

// --- Key up --------------------------------------------------------------------------------

TEST_F(Controller, ShortPressesAndQuietClips) {
    struct Case {
        std::int64_t heldMs;
        double audioSeconds;
        float level;
        std::string status;
        Lines log;
    };
    const std::vector<Case> cases{
        {149, 0.29, 0.1f, "Ready", {}},
        {150,
         0.29,
         0.1f,
         "Ready (too short or quiet)",
         {"dropped clip: 0.29s rms=0.1000 (min 0.3s, rms 0.004)"}},
        {1000,
         1.0,
         0.003f,
         "Ready (too short or quiet)",
         {"dropped clip: 1.00s rms=0.0030 (min 0.3s, rms 0.004)"}},
    };
    for (const auto& c : cases) {
        logs.clear();
        hold(c.heldMs, c.audioSeconds, c.level);
        EXPECT_EQ(statusText(app->status.get()), c.status) << c.heldMs;
        EXPECT_EQ(logs.lines(), c.log) << c.heldMs;
        EXPECT_EQ(whisperQueue->pending(), 0u);
        EXPECT_FALSE(app->isRecording);
        EXPECT_FALSE(app->busy);
    }
    EXPECT_EQ(transcriber->callCount(), 0u);
    EXPECT_FALSE(busyWasSet);
}

TEST_F(Controller, KeyUpRecordsTheTargetAndHandsTheClipToTheTranscriber) {
    hotkey->onDown();
    recorder->feed(0.5, 0.1f);
    main.advance(500);
    sounds->played.clear();
    workspace->setFrontmost(FocusTarget{7, "org.example.Mail"});
    hotkey->onUp();
    EXPECT_EQ(sounds->played, Lines{"stop"});
    EXPECT_EQ(app->pasteTarget, (FocusTarget{7, "org.example.Mail"}));
    EXPECT_EQ(preview->stops, 1);
    EXPECT_TRUE(app->busy);
    EXPECT_EQ(statusText(app->status.get()), transcribing);
    ASSERT_EQ(whisperQueue->pending(), 1u);
    transcriber->enqueue(heard("hello there", 0.1f, 0.35f));
    whisperQueue->runAll();
    ASSERT_EQ(transcriber->callCount(), 1u);
    const auto call = transcriber->calls()[0];
    EXPECT_EQ(call.sampleCount, 8000u);
    EXPECT_EQ(call.language, "en");
    EXPECT_EQ(call.abort, nullptr);
    EXPECT_EQ(logs.lines(), Lines{"transcribe audio=0.50s took=0ms no_speech=0.10..0.35 chars=11"});
}

TEST_F(Controller, PreviewCountersAreLoggedWhenThePreviewRan) {
    preview->runCount = 3;
    preview->shownCount = 2;
    preview->skippedCount = 1;
    hold(100);
    EXPECT_EQ(logs.lines(), Lines{"preview runs=3 shown=2 skipped-busy=1"});
}

TEST_F(Controller, BubbleTextsAtKeyUp) {
    // A dictation whose preview bubble is up says "Cleaning…".
    hotkey->onDown();
    preview->bubbleWindow.show("Listening\u2026");
    main.advance(1000);
    recorder->feed(1.0, 0.1f);
    hotkey->onUp();
    EXPECT_EQ(preview->bubbleWindow.last(), "Cleaning\u2026");
    transcribe();
    EXPECT_FALSE(preview->bubbleWindow.visible);

    // A dictation without a visible bubble shows nothing.
    preview->bubbleWindow.shown.clear();
    hold(1000);
    EXPECT_TRUE(preview->bubbleWindow.shown.empty());
    transcribe();

    // Write mode shows its text while the preview is on, nothing when it is off.
    confirm(CleanupEngine::claude);
    keys->keys["anthropic"] = "k";
    hold(1000, 1.0, 0.1f, HotkeyMode::write);
    EXPECT_EQ(preview->bubbleWindow.shown, Lines{std::string(Write::bubbleText)});
    transcribe();
    preview->bubbleWindow.shown.clear();
    prefs->setBoolean(PrefKey::livePreview, false);
    hold(1000, 1.0, 0.1f, HotkeyMode::write);
    EXPECT_TRUE(preview->bubbleWindow.shown.empty());
}

TEST_F(Controller, ModelUnloadedWhileRecordingDiscardsTheClip) {
    hotkey->onDown();
    preview->bubbleWindow.show("Listening\u2026");
    recorder->feed(1.0, 0.1f);
    main.advance(1000);
    app->whisper = nullptr;
    hotkey->onUp();
    EXPECT_FALSE(preview->bubbleWindow.visible);
    EXPECT_EQ(whisperQueue->pending(), 0u);
    EXPECT_FALSE(app->busy);
    EXPECT_FALSE(app->isRecording);
}

TEST_F(Controller, KeyWhileTranscribingDoesNothing) {
    hold(1000);
    ASSERT_EQ(statusText(app->status.get()), transcribing);
    const auto played = sounds->played;
    int statusChanges = 0;
    auto watch = app->status.subscribe([&](const Status&) { ++statusChanges; });

    hotkey->onDown();
    main.advance(1000);
    hotkey->onUp();
    writeHotkey->onDown();
    writeHotkey->onUp();

    EXPECT_EQ(sounds->played, played);
    EXPECT_EQ(statusChanges, 0);
    EXPECT_EQ(recorder->starts(), 1);
    EXPECT_EQ(paster->prepares, 1);
    EXPECT_EQ(whisperQueue->pending(), 1u);
    EXPECT_EQ(statusText(app->status.get()), transcribing);

    transcriber->enqueue(heard("first words"));
    transcribe();
    EXPECT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
}

// --- Transcription ---------------------------------------------------------------------------

TEST_F(Controller, NoSpeechRuleDropsOnlyWhenEverySegmentIsAbove0_6) {
    struct Case {
        float minNoSpeech;
        bool dropped;
    };
    for (const auto& c : std::vector<Case>{{0.61f, true}, {0.6f, false}}) {
        logs.clear();
        paster->pastes.clear();
        transcriber->enqueue(heard("some text", c.minNoSpeech, 0.9f));
        hold(1000);
        transcribe();
        if (c.dropped) {
            EXPECT_EQ(logs.lines(),
                      (Lines{"transcribe audio=1.00s took=0ms no_speech=0.61..0.90 chars=9",
                             "dropped transcript: whisper says no speech"}));
            EXPECT_EQ(statusText(app->status.get()), "Ready (nothing heard)");
            EXPECT_TRUE(paster->pastes.empty());
        } else {
            EXPECT_EQ(logs.lines().at(0),
                      "transcribe audio=1.00s took=0ms no_speech=0.60..0.90 chars=9");
            ASSERT_EQ(paster->pastes.size(), 1u);
            EXPECT_EQ(paster->pastes[0].text, "some text");
            EXPECT_EQ(statusText(app->status.get()), "Ready");
        }
    }
}

TEST_F(Controller, TranscriptionTimeIsMeasuredOnTheClock) {
    transcriber->setDuring(
        [this](const FakeTranscriber::Call&) { main.virtualClock().advance(812); });
    transcriber->enqueue(heard("caf\u00e9 na\u00efve"));
    hold(1000);
    transcribe();
    EXPECT_EQ(logs.lines().at(0),
              "transcribe audio=1.00s took=812ms no_speech=0.10..0.20 chars=10");
}

// Each final run stores what it took per second of audio under the loaded model's id, next to
// the other models' figures; the settings' model picker shows them.
TEST_F(Controller, EachFinalRunStoresItsModelsCostPerSecondOfAudio) {
    struct Run {
        std::string model;
        double audioSeconds;
        std::int64_t tookMs;
        float minNoSpeech;
        nlohmann::json costs;  // "modelCosts" afterwards; null: absent
    };
    const std::vector<Run> runs = {
        // No model id known: nothing is stored.
        {"", 2.0, 600, 0.1f, nullptr},
        {"ggml-base.en.bin", 2.0, 600, 0.1f, {{"ggml-base.en.bin", 0.3}}},
        {"ggml-small.en.bin",
         4.0,
         5000,
         0.1f,
         {{"ggml-base.en.bin", 0.3}, {"ggml-small.en.bin", 1.25}}},
        // The last run counts, also one whose transcript is dropped as no speech.
        {"ggml-base.en.bin",
         1.0,
         450,
         0.9f,
         {{"ggml-base.en.bin", 0.45}, {"ggml-small.en.bin", 1.25}}},
    };
    for (const Run& run : runs) {
        std::int64_t took = run.tookMs;
        transcriber->setDuring(
            [this, took](const FakeTranscriber::Call&) { main.virtualClock().advance(took); });
        transcriber->enqueue(heard("words", run.minNoSpeech, 0.9f));
        app->whisperModel = run.model;
        hold(static_cast<std::int64_t>(run.audioSeconds * 1000), run.audioSeconds);
        transcribe();
        const auto stored = prefs->object(PrefKey::modelCosts);
        if (run.costs.is_null()) {
            EXPECT_EQ(stored, std::nullopt) << run.model;
        } else {
            ASSERT_TRUE(stored) << run.model;
            ASSERT_EQ(stored->size(), run.costs.size()) << run.model;
            for (const auto& [id, cost] : run.costs.items()) {
                EXPECT_DOUBLE_EQ(stored->at(id).get<double>(), cost.get<double>()) << id;
            }
        }
    }
    // A model switched while the run went on: the figure goes to the model that ran.
    transcriber->setDuring([this](const FakeTranscriber::Call&) {
        main.virtualClock().advance(1000);
        app->whisperModel = "ggml-small.en.bin";
    });
    transcriber->enqueue(heard("words"));
    app->whisperModel = "ggml-base.en.bin";
    hold(1000, 1.0);
    transcribe();
    EXPECT_DOUBLE_EQ(prefs->object(PrefKey::modelCosts)->at("ggml-base.en.bin").get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(prefs->object(PrefKey::modelCosts)->at("ggml-small.en.bin").get<double>(),
                     1.25);
}

TEST_F(Controller, EmptyTranscriptIsNothingHeard) {
    dictate("");
    EXPECT_EQ(statusText(app->status.get()), "Ready (nothing heard)");
    EXPECT_TRUE(paster->pastes.empty());
    EXPECT_EQ(app->lastRaw.get(), "");
}

// --- Dictation path -------------------------------------------------------------------------

TEST_F(Controller, EngineOffPastesTheFlattenedTranscript) {
    dictate("first line\n  second line ");
    EXPECT_EQ(logs.lines().at(1), "cleanup skipped (cleanup off): pasting raw");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "first line second line");
    EXPECT_EQ(paster->pastes[0].target, workspace->frontmost);
    EXPECT_EQ(paster->pastes[0].preMs, 0);
    EXPECT_EQ(paster->pastes[0].hotkeyCode, 61);
    EXPECT_EQ(app->lastRaw.get(), "first line\n  second line ");
    EXPECT_FALSE(app->lastWasCleaned);
    EXPECT_EQ(app->lastDictation,
              (Report::Dictation{"first line\n  second line ", "(not cleaned: cleanup off)"}));
    EXPECT_EQ(app->lastSkip.get(), "");
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_FALSE(app->busy);
    EXPECT_TRUE(providers->cleanupEngines.empty());
    // The engine is off: the on-device availability is not asked.
    EXPECT_EQ(onDevice->availabilityQueries, 0);
}

TEST_F(Controller, ConfirmedCloudEngineCleansThenPastes) {
    app->engine = CleanupEngine::claude;
    confirm(CleanupEngine::claude);
    providers->cleanup->holdAnswers();
    std::vector<std::string> statuses;
    auto watch = app->status.subscribe([&](const Status& s) { statuses.push_back(statusText(s)); });
    transcriber->enqueue(heard("um so the meeting is at noon"));
    hold(1000);
    transcribe();
    EXPECT_EQ(statusText(app->status.get()), "Cleaning up\u2026");
    EXPECT_EQ(providers->cleanupEngines, std::vector<CleanupEngine>{CleanupEngine::claude});
    main.advance(400);
    providers->cleanup->answer("So the meeting is at noon.");
    main.runUntilIdle();
    EXPECT_EQ(logs.lines().back(),
              "provider=claude cleanup ok took=400ms cleaned in=28 out=26 chars");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "So the meeting is at noon.");
    EXPECT_TRUE(app->lastWasCleaned);
    EXPECT_EQ(app->lastDictation,
              (Report::Dictation{"um so the meeting is at noon", "So the meeting is at noon."}));
    EXPECT_EQ(statuses, (Lines{recording, transcribing, "Cleaning up\u2026", "Ready"}));
}

TEST_F(Controller, CleanupTimeoutPastesTheRawTranscript) {
    app->engine = CleanupEngine::openai;
    confirm(CleanupEngine::openai);
    providers->cleanup->holdAnswers();
    transcriber->enqueue(heard("the meeting is at noon"));
    hold(1000);
    transcribe();
    main.advance(3000);
    EXPECT_EQ(logs.lines().back(),
              "provider=openai cleanup timeout took=3000ms raw-fallback (took longer than 3 s) "
              "in=22 out=22 chars");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "the meeting is at noon");
    EXPECT_FALSE(app->lastWasCleaned);
    EXPECT_EQ(providers->cleanup->cancels, 1);
    // A cloud engine's skip earns no note.
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->lastSkip.get(), "");
}

TEST_F(Controller, OnlyFillerPastesNothing) {
    app->engine = CleanupEngine::claude;
    confirm(CleanupEngine::claude);
    dictate("um uh");
    EXPECT_EQ(statusText(app->status.get()), "Ready (only filler)");
    EXPECT_TRUE(paster->pastes.empty());
    EXPECT_EQ(app->lastDictation, (Report::Dictation{"um uh", "(nothing pasted: only filler)"}));
}

TEST_F(Controller, UnconfirmedCloudEnginePastesRawAndAsksAfterThePaste) {
    app->engine = CleanupEngine::claude;
    paster->completeAtOnce = false;
    dictate("hello world");
    EXPECT_EQ(logs.lines().at(1), "cleanup skipped (Claude not confirmed yet): pasting raw");
    EXPECT_TRUE(providers->cleanupEngines.empty());
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "hello world");

    // The paste takes a while; the dialog follows 0.5 s after it finished.
    main.advance(1000);
    EXPECT_TRUE(windows->confirmations.empty());
    paster->complete(PasteOutcome::pasted);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    main.advance(499);
    EXPECT_TRUE(windows->confirmations.empty());
    main.advance(1);
    main.runUntilIdle();
    ASSERT_EQ(windows->confirmations.size(), 1u);
    EXPECT_EQ(windows->confirmations[0],
              std::make_pair(CleanupEngine::claude, ConsentDialog::cleanup));
    EXPECT_TRUE(app->confirming);

    // A second dictation while the dialog is open queues no second dialog.
    dictate("more words");
    paster->complete(PasteOutcome::pasted);
    main.advance(1000);
    EXPECT_EQ(windows->confirmations.size(), 1u);
    EXPECT_EQ(paster->pastes.size(), 2u);
}

TEST_F(Controller, SkipNoteAfterAnOnDeviceSkip) {
    app->engine = CleanupEngine::onDevice;
    onDevice->answer = OnDeviceAvailability::modelNotReady;
    const std::string reason = "On-device cleanup unavailable: the model is still downloading";

    // Pasted: the note replaces "Ready" for 4 s.
    dictate("hello world");
    EXPECT_EQ(app->lastSkip.get(), reason);
    EXPECT_EQ(app->lastDictation,
              (Report::Dictation{"hello world", "(not cleaned: " + reason + ")"}));
    EXPECT_EQ(statusText(app->status.get()), skippedStatus);
    EXPECT_FALSE(app->skipNote);
    main.advance(3999);
    EXPECT_EQ(statusText(app->status.get()), skippedStatus);
    main.advance(1);
    EXPECT_EQ(statusText(app->status.get()), "Ready");

    // Copied for want of Accessibility: the note is dropped and the copy text stays.
    permissions->accessibility = false;
    dictate("hello again");
    EXPECT_EQ(statusText(app->status.get()), "Copied (no Paste keys (XTest) to paste)");
    EXPECT_FALSE(app->skipNote);
    EXPECT_EQ(paster->copies, Lines{"hello again"});
    main.advance(5000);
    EXPECT_EQ(statusText(app->status.get()), "Copied (no Paste keys (XTest) to paste)");
}

TEST_F(Controller, TooLongForOnDeviceIsPastedRaw) {
    app->engine = CleanupEngine::onDevice;
    onDevice->context = 10;
    dictate("a transcript that does not fit a tiny context at all");
    EXPECT_EQ(logs.lines().at(1), "cleanup skipped (too long): pasting raw");
    EXPECT_EQ(app->lastSkip.get(), "too long");
}

// --- Paste -----------------------------------------------------------------------------------

TEST_F(Controller, FocusMovedAfterKeyUpLeavesTheTextOnTheClipboard) {
    transcriber->enqueue(heard("hello world"));
    hold(1000);
    workspace->setFrontmost(FocusTarget{99, "org.example.Other"});
    transcribe();
    EXPECT_TRUE(paster->pastes.empty());
    EXPECT_EQ(paster->copies, Lines{"hello world"});
    EXPECT_EQ(logs.lines().back(),
              "paste skipped: focus changed since the hotkey was released; text left on the "
              "clipboard");
    EXPECT_EQ(statusText(app->status.get()), focusChangedStatus);
    EXPECT_FALSE(app->busy);
}

TEST_F(Controller, FocusMovedDuringThePasteShowsTheFocusChangedStatus) {
    paster->outcome = PasteOutcome::focusMoved;
    dictate("hello world");
    EXPECT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(statusText(app->status.get()), focusChangedStatus);
    EXPECT_EQ(app->notice.get(), "");
}

TEST_F(Controller, ClipboardThatCannotBeWrittenShowsItsOwnNoticeForFourSeconds) {
    paster->completeAtOnce = false;
    dictate("hello world");
    ASSERT_EQ(paster->waiting(), 1u);
    sounds->played.clear();
    logs.clear();
    paster->complete(PasteOutcome::clipboardFailed);
    EXPECT_EQ(logs.lines(), Lines{"nothing pasted: the clipboard could not be used"});
    EXPECT_EQ(app->notice.get(), clipboardNotice);
    EXPECT_EQ(statusText(app->status.get()), clipboardNotice);
    EXPECT_EQ(sounds->played, Lines{"refusal"});
    EXPECT_TRUE(preview->bubbleWindow.visible);
    EXPECT_FALSE(app->busy);
    EXPECT_TRUE(paster->copies.empty()) << "nothing is left on the clipboard to paste by hand";
    main.advance(3999);
    EXPECT_EQ(statusText(app->status.get()), clipboardNotice);
    main.advance(1);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_FALSE(preview->bubbleWindow.visible);
}

// A paste into an application whose keys nobody knows (not the user, the paste-keys setting nor
// the application table) names that application for the menu's paste-keys row; the status stays
// "Ready", with no notice, sound or bubble. Any other paste, or one that did not post the keys,
// names none.
TEST_F(Controller, APasteIntoAnApplicationWithoutKnownKeysNamesItForTheMenu) {
    const struct {
        const char* name;
        std::optional<std::string> appId;
        const char* setting;
        nlohmann::json choices;
        PasteOutcome outcome;
        const char* named;
    } cases[] = {
        {"unknown keys", "org.example.Notes", "auto", nullptr, PasteOutcome::pasted,
         "org.example.Notes"},
        {"a terminal of the table", "XTerm", "auto", nullptr, PasteOutcome::pasted, ""},
        {"an editor of the table", "Emacs", "auto", nullptr, PasteOutcome::pasted, ""},
        {"a Remote Desktop client", "xfreerdp", "auto", nullptr, PasteOutcome::pasted, ""},
        {"the user's choice",
         "org.example.Notes",
         "auto",
         {{"org.example.notes", "ctrl"}},
         PasteOutcome::pasted,
         ""},
        {"an automatic entry",
         "org.example.Notes",
         "auto",
         {{"org.example.notes", "auto"}},
         PasteOutcome::pasted,
         "org.example.Notes"},
        {"a setting for every target", "org.example.Notes", "ctrlShift", nullptr,
         PasteOutcome::pasted, ""},
        {"the focus moved", "org.example.Notes", "auto", nullptr, PasteOutcome::focusMoved, ""},
        {"no clipboard", "org.example.Notes", "auto", nullptr, PasteOutcome::clipboardFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        prefs->setString(PrefKey::rdpPasteKeys, c.setting);
        if (c.choices.is_object()) {
            prefs->setDictionary(PrefKey::appPasteKeys, c.choices);
        }
        workspace->setFrontmost(FocusTarget{4242, c.appId});
        paster->outcome = c.outcome;
        dictate("hello world");
        ASSERT_EQ(paster->pastes.size(), 1u);
        EXPECT_EQ(app->pasteKeysApp.get(), c.named);
        if (c.outcome == PasteOutcome::pasted) {
            EXPECT_EQ(statusText(app->status.get()), "Ready");
            EXPECT_EQ(app->notice.get(), "");
            EXPECT_EQ(std::count(sounds->played.begin(), sounds->played.end(), "refusal"), 0);
        }
    }
}

// The row belongs to the last paste: the next one, wherever it goes, names its own application
// or none.
TEST_F(Controller, TheNextPasteReplacesTheNamedApplication) {
    workspace->setFrontmost(FocusTarget{4242, "org.example.Notes"});
    dictate("one");
    EXPECT_EQ(app->pasteKeysApp.get(), "org.example.Notes");
    paster->completeAtOnce = false;
    workspace->setFrontmost(FocusTarget{4243, "XTerm"});
    transcriber->enqueue(heard("two"));
    hold(1000);
    transcribe();
    EXPECT_EQ(app->pasteKeysApp.get(), "") << "gone while the next paste is under way";
    paster->complete(PasteOutcome::pasted);
    EXPECT_EQ(app->pasteKeysApp.get(), "");
}

TEST_F(Controller, NoFrontmostApplicationAtKeyUpCopies) {
    workspace->setFrontmost(std::nullopt);
    dictate("hello world");
    EXPECT_EQ(paster->copies, Lines{"hello world"});
    EXPECT_EQ(statusText(app->status.get()), focusChangedStatus);
}

// On a desktop that does not tell the focused application (GNOME) there is none to compare:
// nothing says the focus moved, so the text is pasted.
TEST_F(Controller, WhereTheFocusCannotBeKnownThePasteGoesAhead) {
    workspace->focusKnown = false;
    workspace->setFrontmost(std::nullopt);
    dictate("hello world");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_TRUE(paster->copies.empty());
    EXPECT_EQ(statusText(app->status.get()), "Ready");
}

TEST_F(Controller, PasteRawInstead) {
    // Nothing to paste yet: nothing happens, nothing is logged.
    app->pasteRawInstead();
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_FALSE(busyWasSet);

    app->engine = CleanupEngine::claude;
    confirm(CleanupEngine::claude);
    providers->cleanup->answerAtOnce("Hello, world.");
    dictate("hello world");
    ASSERT_TRUE(app->lastWasCleaned);

    // While busy (a transcription running), nothing happens either.
    hold(1000);
    logs.clear();
    app->pasteRawInstead();
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(paster->pastes.size(), 1u);
    transcribe();

    logs.clear();
    paster->pastes.clear();
    workspace->setFrontmost(FocusTarget{8, std::nullopt});
    app->mode = HotkeyMode::write;
    app->pasteRawInstead();
    EXPECT_EQ(logs.lines(), Lines{"paste raw instead"});
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "hello world");
    EXPECT_EQ(paster->pastes[0].target, (FocusTarget{8, std::nullopt}));
    EXPECT_EQ(app->mode, HotkeyMode::dictate);
    EXPECT_FALSE(app->lastWasCleaned);
    EXPECT_FALSE(app->busy);
}

// Every path to the clipboard cleans the text: the paste, the copy when the focus moved, and
// "paste raw instead" (the raw transcript is kept as heard and cleaned when pasted).
TEST_F(Controller, EveryPathToTheClipboardRemovesControlCharacters) {
    dictate("hello\x07 world\u202E");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "hello world");
    EXPECT_EQ(logs.lines().at(logs.lines().size() - 1), "paste: removed 2 unsafe characters");

    paster->pastes.clear();
    logs.clear();
    app->pasteRawInstead();
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "hello world");
    EXPECT_EQ(logs.lines(), (Lines{"paste raw instead", "paste: removed 2 unsafe characters"}));

    transcriber->enqueue(
        heard("\x1b]52;c;aGk=\x07"
              "copied"));
    hold(1000);
    workspace->setFrontmost(FocusTarget{99, "org.example.Other"});
    transcribe();
    EXPECT_EQ(paster->copies, Lines{"]52;c;aGk=copied"});
}

// --- Write mode ------------------------------------------------------------------------------

class WriteMode : public Controller {
  protected:
    void SetUp() override {
        Controller::SetUp();
        app->cloudProvider = CleanupEngine::openai;
        confirm(CleanupEngine::openai);
        keys->keys["openai"] = "sk-test";
    }
};

TEST_F(WriteMode, ReplyIsPastedWithItsLineBreaks) {
    providers->write->answerAtOnce("\"Dear team,\n\nThursday works.\"");
    writeHotkey->onDown();
    EXPECT_EQ(statusText(app->status.get()), "Recording instruction\u2026");
    EXPECT_EQ(paster->hotkeyCode(), 54);
    recorder->feed(1.0, 0.1f);
    main.advance(1000);
    writeHotkey->onUp();
    transcriber->enqueue(heard("reply that thursday works"));
    whisperQueue->runAll();
    main.runUntilIdle();
    EXPECT_EQ(providers->writeEngines, std::vector<CleanupEngine>{CleanupEngine::openai});
    EXPECT_EQ(logs.lines().back(), "provider=openai write ok took=0ms in=25 out=27 chars");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "Dear team,\n\nThursday works.");
    EXPECT_EQ(paster->pastes[0].hotkeyCode, 54);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->lastRaw.get(), "");
}

// A reply that tries to end the terminal's bracketed paste early and run a command, or to
// colour and reorder the text, reaches the paster without its control characters; its line
// breaks stay, so the terminal's bracketed paste holds the whole reply.
TEST_F(WriteMode, ReplyWithControlCharactersIsPastedCleaned) {
    providers->write->answerAtOnce("ok\x1b[201~\r\ntouch /tmp/pwned\x1b[31m\u202Egnp.exe\u009b2J");
    dictate("reply ok", HotkeyMode::write);
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "ok[201~\ntouch /tmp/pwned[31mgnp.exe2J");
    const Lines lines = logs.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "paste: removed 4 unsafe characters"),
              lines.end());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("pwned"), std::string::npos) << "the text itself is never logged";
    }
}

TEST_F(WriteMode, StatusWhileWriting) {
    providers->write->holdAnswers();
    dictate("a list of eggs", HotkeyMode::write);
    EXPECT_EQ(statusText(app->status.get()), Write::bubbleText);
    EXPECT_TRUE(app->busy);
    providers->write->answer("- eggs");
    main.runUntilIdle();
    EXPECT_EQ(paster->pastes.at(0).text, "- eggs");
}

TEST_F(WriteMode, GateRefusesAtKeyDown) {
    struct Case {
        std::function<void()> arrange;
        std::string log;
        std::string notice;
        std::size_t dialogs;
    };
    const std::vector<Case> cases{
        {[this] { keys->keys.clear(); }, "write mode refused: noKey(openai)",
         "Write mode needs your OpenAI API key (Settings). Nothing was pasted.", 0},
        {[this] { prefs->setBoolean("openaiConfirmed", false); },
         "write mode refused: notConfirmed(openai)",
         "Write mode sends your instruction to OpenAI. Confirm it to use Write mode. Nothing was "
         "pasted.",
         1},
    };
    for (const auto& c : cases) {
        SetUp();
        logs.clear();
        sounds->played.clear();
        c.arrange();
        writeHotkey->onDown();
        main.runUntilIdle();
        EXPECT_FALSE(app->isRecording);
        EXPECT_EQ(recorder->isRecording(), false);
        EXPECT_EQ(logs.lines(), Lines{c.log});
        EXPECT_EQ(app->notice.get(), c.notice);
        EXPECT_EQ(statusText(app->status.get()), c.notice);
        EXPECT_EQ(preview->bubbleWindow.last(), c.notice);
        EXPECT_EQ(sounds->played, Lines{"refusal"});
        ASSERT_EQ(windows->confirmations.size(), c.dialogs);
        if (c.dialogs) {
            EXPECT_EQ(windows->confirmations[0],
                      std::make_pair(CleanupEngine::openai, ConsentDialog::write));
        }
    }
}

TEST_F(WriteMode, KeyStillLoadingNeverCountsAsMissing) {
    keys->keys.clear();
    keys->loaded = false;
    writeHotkey->onDown();
    EXPECT_TRUE(app->isRecording);
}

TEST_F(WriteMode, GateRefusesAfterTranscription) {
    transcriber->enqueue(heard("reply yes"));
    hold(1000, 1.0, 0.1f, HotkeyMode::write);
    keys->keys.clear();
    transcribe();
    EXPECT_EQ(logs.lines().back(), "write mode: nothing pasted (refused: noKey(openai))");
    EXPECT_EQ(statusText(app->status.get()), WriteRefusal::noKey(CleanupEngine::openai).notice());
    EXPECT_TRUE(providers->writeEngines.empty());
    EXPECT_TRUE(windows->confirmations.empty());
    EXPECT_FALSE(app->busy);
    main.advance(4000);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->notice.get(), "");
}

TEST_F(WriteMode, FailuresChooseTheirNotice) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::int64_t waitMs;
        std::string log;
        std::string notice;
    };
    const std::vector<Case> cases{
        {"failed with the key cached", [] {}, 0, "write mode: nothing pasted (failed)",
         notice(WriteFailure::failed)},
        {"failed while the cache is still loading", [this] { keys->loaded = false; }, 0,
         "write mode: nothing pasted (failed)",
         "Write mode needs your OpenAI API key (Settings). Nothing was pasted."},
        {"timeout", [this] { providers->write->holdAnswers(); }, 20000,
         "write mode: nothing pasted (timeout)",
         "Write mode took over 20 s. Nothing was pasted; your clipboard is unchanged."},
        {"empty", [this] { providers->write->answerAtOnce("[Your Name]"); }, 0,
         "write mode: nothing pasted (empty)", notice(WriteFailure::empty)},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange();
        dictate("write a note", HotkeyMode::write);
        main.advance(c.waitMs);
        const Lines lines = logs.lines();
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines.back(), c.log) << c.name;
        EXPECT_EQ(app->notice.get(), c.notice) << c.name;
        EXPECT_EQ(statusText(app->status.get()), c.notice) << c.name;
        EXPECT_TRUE(paster->pastes.empty()) << c.name;
        EXPECT_TRUE(paster->copies.empty()) << c.name;
        EXPECT_FALSE(app->busy) << c.name;
        logs.clear();
    }
}

// --- Early ends: the length cap and a lost microphone
// ---------------------------------------------

constexpr std::int64_t minuteMs = 60 * 1000;

// The cap comes from the preference, held between one minute and an hour; it fires at exactly the
// cap, the clip is transcribed and pasted as if the key had been let go, and the release that
// follows does nothing.
TEST_F(Controller, RecordingStopsAtTheCapAndIsTranscribedAsUsual) {
    const struct {
        std::optional<std::int64_t> stored;
        std::int64_t capMinutes;
        std::string notice;
    } cases[] = {
        {std::nullopt, 10, "Recording stopped at 10 minutes"},
        {3, 3, "Recording stopped at 3 minutes"},
        {1, 1, "Recording stopped at 1 minute"},
        {0, 1, "Recording stopped at 1 minute"},
        {60, 60, "Recording stopped at 60 minutes"},
        {90, 60, "Recording stopped at 60 minutes"},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.stored) {
            prefs->setInteger(PrefKey::recordingCapMinutes, *c.stored);
        }
        hotkey->onDown();
        recorder->feed(2.0, 0.1f);
        main.advance(c.capMinutes * minuteMs - 1);
        EXPECT_TRUE(app->isRecording) << c.capMinutes;
        EXPECT_EQ(statusText(app->status.get()), recording) << c.capMinutes;
        EXPECT_EQ(recorder->stops(), 0) << c.capMinutes;

        sounds->played.clear();
        main.advance(1);
        EXPECT_FALSE(app->isRecording) << c.capMinutes;
        EXPECT_EQ(recorder->stops(), 1) << c.capMinutes;
        EXPECT_EQ(app->notice.get(), c.notice);
        EXPECT_EQ(statusText(app->status.get()), c.notice);
        EXPECT_EQ(preview->bubbleWindow.last(), c.notice);
        EXPECT_EQ(sounds->played, (Lines{"stop", "refusal"})) << c.capMinutes;
        EXPECT_TRUE(logs.contains("recording stopped: cap of " + std::to_string(c.capMinutes) +
                                  " min reached"))
            << c.capMinutes;
        EXPECT_TRUE(app->busy);
        ASSERT_EQ(whisperQueue->pending(), 1u);

        transcriber->enqueue(heard("a very long story"));
        transcribe();
        ASSERT_EQ(transcriber->callCount(), 1u);
        EXPECT_EQ(transcriber->calls()[0].sampleCount, 32000u);
        ASSERT_EQ(paster->pastes.size(), 1u);
        EXPECT_EQ(paster->pastes[0].text, "a very long story");
        EXPECT_EQ(statusText(app->status.get()), "Ready");

        // The key let go afterwards ends nothing more.
        hotkey->onUp();
        EXPECT_EQ(recorder->stops(), 1);
        EXPECT_EQ(whisperQueue->pending(), 0u);
        TearDown();
    }
}

// A recording that ended takes its cap with it: the next recording runs its own full length.
TEST_F(Controller, TheCapBelongsToOneRecording) {
    prefs->setInteger(PrefKey::recordingCapMinutes, 2);
    dictate("first");
    EXPECT_EQ(main.pendingTimers(), 0u) << "the first recording's cap went with it";
    main.advance(minuteMs / 2);
    hotkey->onDown();
    recorder->feed(1.0, 0.1f);
    main.advance(2 * minuteMs - 1);
    EXPECT_TRUE(app->isRecording);
    EXPECT_EQ(app->notice.get(), "");
    main.advance(1);
    EXPECT_FALSE(app->isRecording);
    EXPECT_EQ(app->notice.get(), "Recording stopped at 2 minutes");

    // A cancelled recording, too.
    transcribe();
    main.advance(4000);
    ASSERT_EQ(main.pendingTimers(), 0u);
    hotkey->onDown();
    EXPECT_EQ(main.pendingTimers(), 1u);
    hotkey->onCancel();
    EXPECT_EQ(main.pendingTimers(), 0u);
    main.advance(2 * minuteMs);
    EXPECT_EQ(app->notice.get(), "");
}

// The notice of an early end lasts its 4 s; a transcription still running then shows again.
TEST_F(Controller, AfterTheNoticeALongTranscriptionShowsAgain) {
    prefs->setInteger(PrefKey::recordingCapMinutes, 1);
    hotkey->onDown();
    recorder->feed(1.0, 0.1f);
    main.advance(minuteMs);
    EXPECT_EQ(statusText(app->status.get()), "Recording stopped at 1 minute");
    main.advance(4000);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_EQ(statusText(app->status.get()), transcribing);
    EXPECT_TRUE(preview->bubbleWindow.visible) << "the bubble stays while the dictation runs";
    transcriber->enqueue(heard("words"));
    transcribe();
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_FALSE(preview->bubbleWindow.visible);
}

TEST_F(Controller, MicrophoneGoneEndsTheRecordingAndTheSamplesSoFarAreTranscribed) {
    for (const HotkeyMode m : {HotkeyMode::dictate, HotkeyMode::write}) {
        SetUp();
        confirm(CleanupEngine::claude);
        keys->keys["anthropic"] = "k";
        providers->write->answerAtOnce("Written.");
        keyFor(m).onDown();
        recorder->feed(1.5, 0.1f);
        main.advance(1500);
        ASSERT_TRUE(recorder->disconnect());
        recorder->feed(1.0, 0.1f);
        sounds->played.clear();
        main.runUntilIdle();
        EXPECT_FALSE(app->isRecording);
        EXPECT_EQ(app->notice.get(), "Microphone disconnected");
        EXPECT_EQ(statusText(app->status.get()), "Microphone disconnected");
        EXPECT_EQ(sounds->played, (Lines{"stop", "refusal"}));
        EXPECT_TRUE(logs.contains("recording stopped: microphone disconnected"));

        transcriber->enqueue(heard("what was heard"));
        transcribe();
        ASSERT_EQ(transcriber->callCount(), 1u);
        EXPECT_EQ(transcriber->calls()[0].sampleCount, 24000u);
        ASSERT_EQ(paster->pastes.size(), 1u);
        EXPECT_EQ(paster->pastes[0].text, m == HotkeyMode::write ? "Written." : "what was heard");
        keyFor(m).onUp();
        EXPECT_EQ(recorder->stops(), 1);
        TearDown();
    }
}

// A microphone that goes before anything was heard: the notice, no transcription.
TEST_F(Controller, MicrophoneGoneAtOnceLeavesNothingToTranscribe) {
    hotkey->onDown();
    recorder->disconnect();
    main.runUntilIdle();
    EXPECT_FALSE(app->isRecording);
    EXPECT_FALSE(app->busy);
    EXPECT_EQ(statusText(app->status.get()), "Microphone disconnected");
    EXPECT_EQ(whisperQueue->pending(), 0u);
    main.advance(4000);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
}

// The loss of an earlier recording's microphone, told on the main queue only after the key was let
// go and pressed again, leaves the new recording alone.
TEST_F(Controller, ALateMicrophoneLossEndsOnlyItsOwnRecording) {
    hotkey->onDown();
    main.advance(100);
    ASSERT_TRUE(recorder->disconnect());
    hotkey->onUp();
    hotkey->onDown();
    ASSERT_TRUE(app->isRecording);
    main.runUntilIdle();
    EXPECT_TRUE(app->isRecording);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_FALSE(logs.contains("microphone disconnected"));
}

// --- Cancelling a transcription ------------------------------------------------------------------

// Escape, or the key again from the trigger command, stops a transcription that has run at least
// the named few seconds: nothing is pasted and the notice shows; sooner, it goes on.
TEST_F(Controller, CancelDuringALongTranscription) {
    struct Way {
        std::string name;
        std::function<void()> start;
        std::function<void()> release;
        std::function<void()> cancel;
    };
    const std::vector<Way> ways{
        {"Escape", [this] { hotkey->onDown(); }, [this] { hotkey->onUp(); },
         [this] { hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape)); }},
        {"toggle", [this] { hotkey->trigger(Trigger::Action::toggle); },
         [this] { hotkey->trigger(Trigger::Action::toggle); },
         [this] { hotkey->trigger(Trigger::Action::toggle); }},
        {"Write toggle", [this] { writeHotkey->trigger(Trigger::Action::toggle); },
         [this] { writeHotkey->trigger(Trigger::Action::toggle); },
         [this] { writeHotkey->trigger(Trigger::Action::toggle); }},
    };
    for (const Way& way : ways) {
        SetUp();
        confirm(CleanupEngine::claude);
        keys->keys["anthropic"] = "k";
        way.start();
        ASSERT_TRUE(app->isRecording) << way.name;
        recorder->feed(1.0, 0.1f);
        main.advance(1000);
        way.release();
        ASSERT_EQ(statusText(app->status.get()), transcribing) << way.name;

        // Too soon: the transcription goes on.
        main.advance(DictationController::cancellableAfterMs - 1);
        logs.clear();
        way.cancel();
        EXPECT_EQ(statusText(app->status.get()), transcribing) << way.name;
        EXPECT_TRUE(app->busy) << way.name;
        EXPECT_EQ(logs.lines(), Lines{"cancel ignored: the transcription ran 2999ms"}) << way.name;
        if (way.name != "Escape") {
            // The key counts as held again after the ignored toggle: let it go as the trigger
            // command does before a toggle.
            keyFor(way.name == "toggle" ? HotkeyMode::dictate : HotkeyMode::write)
                .trigger(Trigger::Action::release);
        }

        main.advance(1);
        sounds->played.clear();
        logs.clear();
        way.cancel();
        EXPECT_FALSE(app->busy) << way.name;
        EXPECT_FALSE(app->isRecording) << way.name;
        EXPECT_EQ(app->notice.get(), "Transcription cancelled") << way.name;
        EXPECT_EQ(statusText(app->status.get()), "Transcription cancelled") << way.name;
        EXPECT_EQ(logs.lines(), Lines{"transcription cancelled after 3000ms"}) << way.name;
        EXPECT_EQ(sounds->played, Lines{"refusal"}) << way.name;

        // The run still queued starts with its flag raised and ends empty; nothing is pasted.
        transcriber->enqueue(heard("never pasted"));
        transcribe();
        ASSERT_EQ(transcriber->callCount(), 1u) << way.name;
        const auto call = transcriber->calls()[0];
        EXPECT_EQ(call.abort, nullptr) << way.name << ": a final run, not a preview";
        ASSERT_NE(call.stop, nullptr) << way.name;
        EXPECT_TRUE(call.stop->value()) << way.name;
        EXPECT_TRUE(paster->pastes.empty()) << way.name;
        EXPECT_TRUE(paster->copies.empty()) << way.name;
        EXPECT_EQ(app->lastRaw.get(), "") << way.name;
        EXPECT_TRUE(providers->write->texts.empty()) << way.name;
        main.advance(4000);
        EXPECT_EQ(statusText(app->status.get()), "Ready") << way.name;
        TearDown();
    }
}

// A run that finished just before the cancel: its words are dropped on arrival.
TEST_F(Controller, ACancelAfterTheRunEndedStillPastesNothing) {
    app->whisperModel = "ggml-base.en.bin";
    hold(1000);
    main.advance(5000);
    transcriber->enqueue(heard("late words"));
    whisperQueue->runAll();
    hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape));
    EXPECT_EQ(statusText(app->status.get()), "Transcription cancelled");
    main.runUntilIdle();
    EXPECT_TRUE(paster->pastes.empty());
    EXPECT_EQ(app->lastRaw.get(), "");
    EXPECT_EQ(prefs->object(PrefKey::modelCosts), std::nullopt) << "a cancelled run costs nothing";
}

// A short transcription is not cancellable, a held key pressed during it does nothing, and
// Escape outside a transcription (recording, cleaning up, idle) does nothing.
TEST_F(Controller, OnlyATranscriptionRunningLongEnoughIsCancelled) {
    hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape));
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_TRUE(logs.lines().empty());

    hold(1000);
    main.advance(1000);
    hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape));
    main.advance(5000);
    hotkey->onDown();
    hotkey->onUp();
    transcriber->enqueue(heard("short one"));
    transcribe();
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "short one");
    EXPECT_EQ(app->notice.get(), "");
    const auto call = transcriber->calls()[0];
    ASSERT_NE(call.stop, nullptr);
    EXPECT_FALSE(call.stop->value());

    // While the key is held, Escape cancels the recording (as any other key) and no transcription.
    hotkeyTaps.flagsChanged(61, 0x80040);
    ASSERT_TRUE(app->isRecording);
    main.advance(5000);
    hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape));
    hotkeyTaps.flagsChanged(61, 0x100);
    EXPECT_FALSE(app->isRecording);
    EXPECT_EQ(whisperQueue->pending(), 0u);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->notice.get(), "");

    // While the cleanup runs, the transcription is over: nothing to cancel.
    app->engine = CleanupEngine::claude;
    confirm(CleanupEngine::claude);
    providers->cleanup->holdAnswers();
    transcriber->enqueue(heard("more words"));
    hold(1000);
    transcribe();
    ASSERT_EQ(statusText(app->status.get()), "Cleaning up\u2026");
    main.advance(2000);
    hotkeyTaps.keyDown(static_cast<std::uint16_t>(HotkeyKeys::escape));
    EXPECT_EQ(statusText(app->status.get()), "Cleaning up\u2026");
    providers->cleanup->answer("More words.");
    main.runUntilIdle();
}

// --- Notices and confirmation ------------------------------------------------------------------

TEST_F(Controller, NoticeLastsFourSeconds) {
    app->showNotice("first");
    EXPECT_EQ(sounds->played, Lines{"refusal"});
    EXPECT_EQ(statusText(app->status.get()), "first");
    EXPECT_TRUE(preview->bubbleWindow.visible);
    main.advance(3999);
    EXPECT_EQ(app->notice.get(), "first");
    main.advance(1);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_FALSE(preview->bubbleWindow.visible);
}

TEST_F(Controller, SecondNoticeWithinFourSecondsOutlivesTheFirstTimer) {
    app->showNotice("first");
    main.advance(2000);
    app->showNotice("second");
    main.advance(2000);
    EXPECT_EQ(app->notice.get(), "second");
    EXPECT_EQ(statusText(app->status.get()), "second");
    EXPECT_TRUE(preview->bubbleWindow.visible);
    main.advance(2000);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_FALSE(preview->bubbleWindow.visible);
}

TEST_F(Controller, ClearedNoticeKeepsTheBubbleOfARecordingAndANewerStatus) {
    app->showNotice("note");
    hotkey->onDown();
    preview->bubbleWindow.show("Listening\u2026");
    main.advance(4000);
    EXPECT_EQ(app->notice.get(), "");
    EXPECT_TRUE(preview->bubbleWindow.visible);
    EXPECT_EQ(statusText(app->status.get()), recording);
}

TEST_F(Controller, CloudConfirmationIsAskedOnceAndOnlyWhenNeeded) {
    app->askCloudConfirmation(CleanupEngine::onDevice, ConsentDialog::cleanup);
    confirm(CleanupEngine::openai);
    app->askCloudConfirmation(CleanupEngine::openai, ConsentDialog::cleanup);
    main.runUntilIdle();
    EXPECT_TRUE(windows->confirmations.empty());
    EXPECT_FALSE(app->confirming);

    app->askCloudConfirmation(CleanupEngine::claude, ConsentDialog::write);
    // Queued, never run inside the call.
    EXPECT_TRUE(windows->confirmations.empty());
    EXPECT_TRUE(app->confirming);
    app->askCloudConfirmation(CleanupEngine::claude, ConsentDialog::cleanup);
    main.runUntilIdle();
    ASSERT_EQ(windows->confirmations.size(), 1u);
    EXPECT_EQ(windows->confirmations[0],
              std::make_pair(CleanupEngine::claude, ConsentDialog::write));
    app->confirming = false;
    app->askCloudConfirmation(CleanupEngine::claude, ConsentDialog::cleanup);
    main.runUntilIdle();
    EXPECT_EQ(windows->confirmations.size(), 2u);
}

TEST_F(Controller, CallbacksDoNothingOnceTheControllerIsGone) {
    hotkey->onDown();
    app->showNotice("note");
    app.reset();
    main.advance(5000);
    hotkey->onUp();
    hotkey->onCancel();
    writeHotkey->onDown();
    EXPECT_EQ(recorder->starts(), 1);
    EXPECT_EQ(paster->hotkeyCode(), -1);
}

// --- No path leaves busy set ------------------------------------------------------------------

TEST_F(Controller, EveryPathEndsWithBusyCleared) {
    struct Path {
        std::string name;
        std::function<void()> run;
        std::string status;
    };
    const std::vector<Path> paths{
        {"nothing heard", [this] { dictate(""); }, "Ready (nothing heard)"},
        {"no speech",
         [this] {
             transcriber->enqueue(heard("text", 0.9f, 0.9f));
             hold(1000);
             transcribe();
         },
         "Ready (nothing heard)"},
        {"raw paste", [this] { dictate("hello"); }, "Ready"},
        {"cleaned paste",
         [this] {
             app->engine = CleanupEngine::claude;
             confirm(CleanupEngine::claude);
             providers->cleanup->answerAtOnce("Hello.");
             dictate("hello");
         },
         "Ready"},
        {"cleanup error",
         [this] {
             app->engine = CleanupEngine::claude;
             confirm(CleanupEngine::claude);
             dictate("hello");
         },
         "Ready"},
        {"cleanup timeout",
         [this] {
             app->engine = CleanupEngine::claude;
             confirm(CleanupEngine::claude);
             providers->cleanup->holdAnswers();
             dictate("hello");
             main.advance(3000);
         },
         "Ready"},
        {"only filler",
         [this] {
             app->engine = CleanupEngine::claude;
             confirm(CleanupEngine::claude);
             dictate("um");
         },
         "Ready (only filler)"},
        {"no accessibility",
         [this] {
             permissions->accessibility = false;
             dictate("hello");
         },
         "Copied (no Paste keys (XTest) to paste)"},
        {"no paste keys from the desktop",
         [this] {
             permissions->accessibility = false;
             permissions->keysFromDesktop = true;
             dictate("hello");
         },
         "Copied: press Ctrl+V"},
        {"focus moved",
         [this] {
             transcriber->enqueue(heard("hello"));
             hold(1000);
             workspace->setFrontmost(FocusTarget{1, std::nullopt});
             transcribe();
         },
         focusChangedStatus},
        {"focus moved during the paste",
         [this] {
             paster->outcome = PasteOutcome::focusMoved;
             dictate("hello");
         },
         focusChangedStatus},
        {"clipboard not written",
         [this] {
             paster->outcome = PasteOutcome::clipboardFailed;
             dictate("hello");
             main.advance(4000);
         },
         "Ready"},
        {"write pasted",
         [this] {
             confirm(CleanupEngine::claude);
             keys->keys["anthropic"] = "k";
             providers->write->answerAtOnce("Sure thing.");
             dictate("say sure", HotkeyMode::write);
         },
         "Ready"},
        {"write nothing heard",
         [this] {
             confirm(CleanupEngine::claude);
             keys->keys["anthropic"] = "k";
             dictate("", HotkeyMode::write);
         },
         "Ready (nothing heard)"},
        {"write refused after transcription",
         [this] {
             confirm(CleanupEngine::claude);
             keys->keys["anthropic"] = "k";
             transcriber->enqueue(heard("say sure"));
             hold(1000, 1.0, 0.1f, HotkeyMode::write);
             prefs->setBoolean("claudeConfirmed", false);
             transcribe();
             main.advance(4000);
         },
         "Ready"},
        {"write failed",
         [this] {
             confirm(CleanupEngine::claude);
             keys->keys["anthropic"] = "k";
             dictate("say sure", HotkeyMode::write);
             main.advance(4000);
         },
         "Ready"},
        {"write timeout",
         [this] {
             confirm(CleanupEngine::claude);
             keys->keys["anthropic"] = "k";
             providers->write->holdAnswers();
             dictate("say sure", HotkeyMode::write);
             main.advance(24000);
         },
         "Ready"},
        {"paste raw instead",
         [this] {
             dictate("hello");
             app->pasteRawInstead();
         },
         "Ready"},
        {"recording capped",
         [this] {
             hotkey->onDown();
             recorder->feed(1.0, 0.1f);
             main.advance(10 * 60 * 1000);
             transcriber->enqueue(heard("hello"));
             transcribe();
             main.advance(4000);
         },
         "Ready"},
        {"microphone gone",
         [this] {
             hotkey->onDown();
             recorder->feed(1.0, 0.1f);
             main.advance(1000);
             recorder->disconnect();
             main.runUntilIdle();
             transcriber->enqueue(heard("hello"));
             transcribe();
             main.advance(4000);
         },
         "Ready"},
        {"transcription cancelled",
         [this] {
             hold(1000);
             main.advance(DictationController::cancellableAfterMs);
             app->cancelTranscription();
             main.advance(4000);
         },
         "Ready"},
    };
    for (const auto& p : paths) {
        SetUp();
        p.run();
        main.runUntilIdle();
        EXPECT_TRUE(busyWasSet) << p.name;
        EXPECT_FALSE(app->busy) << p.name;
        EXPECT_FALSE(app->isRecording) << p.name;
        EXPECT_EQ(statusText(app->status.get()), p.status) << p.name;
        EXPECT_FALSE(preview->bubbleWindow.visible) << p.name;
        // The next key press records again.
        hotkey->onDown();
        EXPECT_TRUE(app->isRecording) << p.name;
        hotkey->onCancel();
        TearDown();
    }
}

}  // namespace

// --- Vocabulary and replacements ------------------------------------------------------------

TEST_F(Controller, ReplacementsApplyOnceBeforeTheCleanupAndPasteRaw) {
    storeReplacements(*prefs, {{"tall vex", "Talvex"}, {"Talvex", "never again"}});
    app->engine = CleanupEngine::claude;
    confirm(CleanupEngine::claude);
    providers->cleanup->answerAtOnce("Ask Talvex now.");
    dictate("ask tall vex now");
    // The cleanup is given the replaced transcript (and its guards judge against it).
    EXPECT_EQ(providers->cleanup->texts, Lines{"ask Talvex now"});
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "Ask Talvex now.");
    EXPECT_EQ(app->lastRaw.get(), "ask Talvex now");
    EXPECT_TRUE(logs.contains("replacements applied"));

    paster->pastes.clear();
    app->pasteRawInstead();
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "ask Talvex now");

    // Without cleanup the replaced transcript is pasted.
    app->engine = CleanupEngine::off;
    paster->pastes.clear();
    dictate("TALL VEX, again");
    ASSERT_EQ(paster->pastes.size(), 1u);
    EXPECT_EQ(paster->pastes[0].text, "Talvex, again");
}

TEST_F(Controller, TheVocabularyReachesTheLoadedTranscriber) {
    const auto settle = [this] {
        main.runUntilIdle();
        whisperQueue->runAll();
        main.runUntilIdle();
    };
    transcriber->setLeftOut(2);
    storeVocabulary(*prefs, {"Talvex", "Kubernetes"});
    settle();
    using Vocabularies = std::vector<std::vector<std::string>>;
    EXPECT_EQ(transcriber->vocabularies(), (Vocabularies{{"Talvex", "Kubernetes"}}));
    EXPECT_EQ(app->vocabularyLeftOut.get(), 2);

    // Other preferences do not touch it.
    prefs->setBoolean(PrefKey::sounds, false);
    settle();
    EXPECT_EQ(transcriber->vocabularies().size(), 1u);

    // Emptied: the transcriber runs without a prompt again.
    transcriber->setLeftOut(0);
    storeVocabulary(*prefs, {});
    settle();
    EXPECT_EQ(transcriber->vocabularies(), (Vocabularies{{"Talvex", "Kubernetes"}, {}}));
    EXPECT_EQ(app->vocabularyLeftOut.get(), 0);

    // No model loaded: nothing to tell.
    app->whisper.reset();
    storeVocabulary(*prefs, {"Talvex"});
    settle();
    EXPECT_EQ(transcriber->vocabularies().size(), 2u);
}
