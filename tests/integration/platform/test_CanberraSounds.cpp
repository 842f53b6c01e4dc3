#include "Dictation/platform/linux/CanberraSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Dictation/base/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/PulseAudio.h"
#include "tests/support/TempDir.h"

namespace {

TEST(CanberraSounds, SoundEventsMapToThemeEvents) {
    EXPECT_EQ(CanberraSounds::eventId(SoundEvent::start), "audio-volume-change");
    EXPECT_EQ(CanberraSounds::eventId(SoundEvent::stop), "message");
    EXPECT_EQ(CanberraSounds::eventId(SoundEvent::refusal), "dialog-error");
}

// The sound reaches the server as a playback stream of its own.
TEST(CanberraSounds, PlaysThroughTheSoundServer) {
    PulseAudio pulse;
    TempDir dir;
    const auto events = dir.path() / "events";
    Process subscribe({"pactl", "subscribe"}, pulse.env(), events.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // let it subscribe
    LogCapture logs;
    {
        CanberraSounds sounds(":4711");
        sounds.play(SoundEvent::start);
    }
    std::string seen;
    for (int i = 0; i < 250 && seen.find("'new' on sink-input") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(events);
        std::stringstream s;
        s << in.rdbuf();
        seen = s.str();
    }
    EXPECT_NE(seen.find("'new' on sink-input"), std::string::npos) << seen;
    EXPECT_TRUE(logs.lines().empty());
}

// No sound server and no display: silent, one log line however often it is asked.
TEST(CanberraSounds, NoServerIsSilentAndLoggedOnce) {
    TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir.path() / "none").string()).c_str(), 1);
    ::setenv("ALSA_CONFIG_PATH", (dir.path() / "no-alsa.conf").c_str(), 1);
    std::ofstream(dir.path() / "no-alsa.conf") << "\n";
    LogCapture logs;
    {
        CanberraSounds sounds(":4711");
        sounds.play(SoundEvent::start);
        sounds.play(SoundEvent::stop);
        sounds.beep();
    }
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("ALSA_CONFIG_PATH");
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0].rfind("sounds off: ", 0), 0u) << lines[0];
}

}  // namespace
