// Dictations with the real application: real key events through the X server, speech played
// into the microphone, whisper.cpp with the generated model, the paste into a test window and
// the clipboard put back.
#include <algorithm>
#include <map>
#include <string>

#include "Dictation/platform/linux/ProcessorCores.h"
#include "DictationKit/SpeechThreads.h"
#include "tests/e2e/E2ETest.h"
#include "tests/support/TestWindow.h"

namespace {

const std::string phrase = "Hello from the test model.";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Dictation : public E2ETest {};

TEST_F(Dictation, ThePhraseLandsInTheFocusedWindowAndTheClipboardComesBackByteForByte) {
    auto& s = start();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    const std::map<std::string, std::string> before{
        {"UTF8_STRING", "known clipboard text \xE2\x9C\x93"},
        {"text/html", "<meta charset=\"utf-8\"><b>known</b> <i>html</i>"},
        {"image/png", s.knownPng()}};
    ASSERT_GT(before.at("image/png").size(), 100U);
    s.setClipboard(before);

    // The live preview's bubble shows near the pointer while the key is held: a picture of it
    // over the window being dictated into.
    s.xdotool({"mousemove", "--window", std::to_string(window.window()), "220", "40"});
    const auto [px, py] = s.pointer();
    s.dictate(TalvexSession::rightAlt, "hello from the test model", [&] {
        s.screenshot(s.screenshotPath("dictation"), 560, 280, std::max(px - 300, 0),
                     std::max(py - 90, 0));
    });

    EXPECT_EQ(window.waitForText([](const std::string& t) { return contains(t, "model"); }),
              phrase);
    // The restore follows the paste; then every type is back as it was.
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.clipboard("UTF8_STRING") == before.at("UTF8_STRING"); }, 10000));
    for (const auto& [type, bytes] : before) {
        EXPECT_EQ(s.clipboard(type), bytes) << type;
    }
    EXPECT_TRUE(s.waitForLog("paste rdp=false"));
    const std::string log = s.log();
    for (const std::string line :
         {"launch app.talvex.Talvex pid=", "transcribe audio=", "took=",
          "cleanup skipped (cleanup off): pasting raw",
          "paste rdp=false keys=", "+v hotkey-wait=", "pasteDelay=", "restoreDelay="}) {
        EXPECT_TRUE(contains(log, line)) << line;
    }
    // The model runs with this machine's thread counts, and the dictation's cost is stored for
    // the model picker.
    EXPECT_TRUE(contains(log, SpeechThreads::deviceLine(SpeechThreads::forCores(
                                  ProcessorCores::physical(), ProcessorCores::active()))))
        << log;
    const auto costs = s.preferences().value("modelCosts", nlohmann::json());
    ASSERT_TRUE(costs.contains(TalvexSession::modelId)) << costs.dump();
    EXPECT_TRUE(costs.at(TalvexSession::modelId).is_number()) << costs.dump();
    EXPECT_GE(costs.at(TalvexSession::modelId).get<double>(), 0.0) << costs.dump();
    EXPECT_EQ(s.status(), "Ready");
}

// A desktop shortcut that runs `talvex --toggle` on each press: the first call starts the
// recording, the second ends it, and the phrase is pasted as with the key.
TEST_F(Dictation, TheToggleCommandTwiceDictatesThePhrase) {
    auto& s = start();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    const auto toggle = [&] {
        EXPECT_EQ(Process::run({TALVEX_APP_BINARY, "--toggle"}, s.env()), 0);
    };
    s.dictate(toggle, toggle);
    EXPECT_EQ(window.waitForText([](const std::string& t) { return contains(t, "model"); }),
              phrase);
    EXPECT_TRUE(s.waitForLog("paste rdp=false"));
    const std::string log = s.log();
    EXPECT_TRUE(contains(log, "trigger: listening at ")) << log;
    EXPECT_TRUE(contains(log, "trigger: toggle")) << log;
    EXPECT_EQ(s.status(), "Ready");
}

TEST_F(Dictation, ALetterTypedDuringTheHoldCancelsAndAShortTapDoesNothing) {
    auto& s = start();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());

    // A letter while the key is held: the recording ends and nothing is pasted; the keyboard
    // is not left grabbed (the next letter reaches the window).
    s.xdotool({"keydown", std::to_string(TalvexSession::rightAlt), "sleep", "0.6", "keydown",
               std::to_string(TalvexSession::letterA), "sleep", "0.1", "keyup",
               std::to_string(TalvexSession::letterA), "sleep", "0.5", "keyup",
               std::to_string(TalvexSession::rightAlt)});
    EXPECT_TRUE(s.waitForLog("recording cancelled: another key pressed"));
    s.tap(TalvexSession::letterB);
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }), "b");

    // A tap of 0.1 s: no transcription, nothing pasted.
    s.xdotool({"keydown", std::to_string(TalvexSession::rightAlt), "sleep", "0.1", "keyup",
               std::to_string(TalvexSession::rightAlt)});
    // A full dictation afterwards proves the taps were seen and ignored, not lost.
    ASSERT_TRUE(s.waitForStatus("Ready", 10000)) << s.status();
    s.dictate();
    EXPECT_EQ(window.waitForText([](const std::string& t) { return contains(t, "model"); }),
              "b" + phrase);
    const std::string log = s.log();
    std::size_t dictations = 0;
    for (auto at = log.find(": pasting raw"); at != std::string::npos;
         at = log.find(": pasting raw", at + 1)) {
        ++dictations;
    }
    EXPECT_EQ(dictations, 1U) << "only the full dictation goes on to be pasted";
    EXPECT_FALSE(contains(log, "dropped clip"));
}

}  // namespace
