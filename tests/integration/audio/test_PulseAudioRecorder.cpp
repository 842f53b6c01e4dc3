#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/audio/Recorder.h"
#include "Dictation/platform/linux/PulseAudioInput.h"
#include "tests/support/Process.h"
#include "tests/support/PulseAudio.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double rate = 16000;
// One capture buffer at the monitor's 48 kHz: 4096 frames.
constexpr double bufferSeconds = 4096.0 / 48000;

// Waits (real time: the server runs in real time) until `done` holds; false after `limitMs`.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double rms(const float* samples, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count == 0 ? 0 : std::sqrt(sum / double(count));
}

// The span of 10 ms blocks whose RMS is above `threshold`: [first, last) in samples.
struct Region {
    std::size_t first = 0;
    std::size_t last = 0;
    double seconds() const { return double(last - first) / rate; }
};
Region loudRegion(const std::vector<float>& clip, double threshold) {
    constexpr std::size_t block = 160;
    Region r;
    bool found = false;
    for (std::size_t at = 0; at + block <= clip.size(); at += block) {
        if (rms(clip.data() + at, block) > threshold) {
            if (!found) {
                r.first = at;
                found = true;
            }
            r.last = at + block;
        }
    }
    return r;
}

std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> out;
    float f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) {
        out.push_back(f);
    }
    return out;
}

class PulseAudioRecorderTest : public ::testing::Test {
  protected:
    // The monitor delivers silence as soon as the stream runs: wait for the first buffer.
    void startAndWaitForData() {
        recorder->start({});
        ASSERT_TRUE(waitFor([&] { return !recorder->tail(1).empty(); })) << "no audio arrived";
    }

    TempDir files;
    PulseAudio server;
    std::unique_ptr<Recorder> recorder =
        std::make_unique<Recorder>(std::make_shared<PulseAudioInput>());
};

TEST_F(PulseAudioRecorderTest, ToneAt48kHzStereoComesOutAt16kHzMonoWithItsPitchAndLevel) {
    const std::string tone = (files.path() / "tone.wav").string();
    ASSERT_EQ(Process::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "2",
                            "sine", "1000", "vol", "0.5"}),
              0);
    server.usePlayback();
    startAndWaitForData();
    const auto started = Clock::now();
    auto player = server.play(tone);
    ASSERT_EQ(player->wait(15000), 0);
    // Let the end of the tone through the monitor.
    const auto before = recorder->tail(1 << 30).size();
    ASSERT_TRUE(waitFor([&] { return recorder->tail(1 << 30).size() > before + 8000; }));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const auto clip = recorder->stop();

    // Every sample is a 16 kHz sample: the clip lasts as long as the recording ran.
    const double clipSeconds = double(clip.size()) / rate;
    EXPECT_NEAR(clipSeconds, elapsed, 0.6 + bufferSeconds);

    const Region tonePart = loudRegion(clip, 0.1);
    EXPECT_NEAR(tonePart.seconds(), 2.0, 0.05);
    // Leave out the edges (the player's fade-in and the resampler's transition).
    const std::size_t first = tonePart.first + 1600;
    const std::size_t last = tonePart.last - 1600;
    ASSERT_GT(last, first + 16000);
    EXPECT_NEAR(rms(clip.data() + first, last - first), 0.5 / std::sqrt(2.0), 0.003);
    int upward = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        upward += clip[i - 1] < 0 && clip[i] >= 0;
    }
    EXPECT_NEAR(upward / (double(last - first) / rate), 1000.0, 5.0);
}

TEST_F(PulseAudioRecorderTest, SpeechLastsAsLongAsPlayedAtTheSameLevel) {
    const std::string speech = (files.path() / "speech.wav").string();
    const std::string reference = (files.path() / "speech.f32");
    ASSERT_EQ(Process::run({"espeak-ng", "-w", speech,
                            "Hold the key, say a few words, and let go when you are done."}),
              0);
    ASSERT_EQ(Process::run({"sox", speech, "-r", "16000", "-c", "1", "-e", "floating-point", "-b",
                            "32", "-t", "raw", reference}),
              0);
    const auto expected = readFloats(reference);
    const Region expectedSpeech = loudRegion(expected, 0.01);
    ASSERT_GT(expectedSpeech.seconds(), 1.5);

    server.usePlayback();
    startAndWaitForData();
    auto player = server.play(speech);
    ASSERT_EQ(player->wait(20000), 0);
    const auto before = recorder->tail(1 << 30).size();
    ASSERT_TRUE(waitFor([&] { return recorder->tail(1 << 30).size() > before + 8000; }));
    const auto clip = recorder->stop();

    const Region heard = loudRegion(clip, 0.01);
    EXPECT_NEAR(heard.seconds(), expectedSpeech.seconds(), bufferSeconds);
    const double expectedRms =
        rms(expected.data() + expectedSpeech.first, expectedSpeech.last - expectedSpeech.first);
    const double heardRms = rms(clip.data() + heard.first, heard.last - heard.first);
    EXPECT_NEAR(heardRms / expectedRms, 1.0, 0.03) << heardRms << " vs " << expectedRms;
}

// The pipe source runs at 16 kHz mono: what goes in comes out sample for sample, across many
// buffers, with nothing lost or repeated.
TEST_F(PulseAudioRecorderTest, PipeInputArrivesSampleForSample) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> input(3 * 16000);
    for (auto& s : input) {
        s = static_cast<std::int16_t>(value(random));
    }
    server.usePipe();
    recorder->start({});
    server.writePipe(input);
    ASSERT_TRUE(waitFor([&] { return recorder->tail(input.size()).size() == input.size(); }));
    const auto clip = recorder->stop();
    ASSERT_EQ(clip.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(clip[i], float(input[i]) / 32768.0f) << "sample " << i;
    }
}

TEST_F(PulseAudioRecorderTest, ServerGoneMeansNoMicrophoneInputUntilItIsBack) {
    server.usePipe();
    recorder->start({});
    server.writePipe(std::vector<std::int16_t>(1600, 1000));
    ASSERT_TRUE(waitFor([&] { return recorder->tail(1600).size() == 1600; }));
    recorder->stop();

    server.stop();
    try {
        recorder->start({});
        ADD_FAILURE() << "start succeeded without a server";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.errorDescription, "no microphone input");
    }
    EXPECT_TRUE(recorder->stop().empty()) << "a failed start leaves an empty clip";
    EXPECT_TRUE(recorder->stop().empty());

    server.restart();
    server.usePipe();
    recorder->start({});
    server.writePipe(std::vector<std::int16_t>(800, -16384));
    ASSERT_TRUE(waitFor([&] { return recorder->tail(800).size() == 800; }));
    EXPECT_EQ(recorder->stop(), std::vector<float>(800, -0.5f));
}

// The microphone unplugged mid-clip: the capture ends, the recorder tells its owner once, and
// stop gives exactly the samples heard before. Where the server rescues streams of a source that
// goes (it does so by default), it would carry ours over to another source, the speakers' monitor
// among them: ours must end instead and record nothing more.
TEST_F(PulseAudioRecorderTest, SourceRemovedMidClipIsToldAndOnlyTheSamplesSoFarAreKept) {
    server.usePipe();
    server.pactl({"load-module", "module-rescue-streams"});
    std::atomic<int> lost{0};
    recorder->start([&lost] { ++lost; });
    const std::vector<std::int16_t> heard(4800, 8192);
    server.writePipe(heard);
    ASSERT_TRUE(waitFor([&] { return recorder->tail(heard.size()).size() == heard.size(); }));
    EXPECT_EQ(lost.load(), 0);

    ASSERT_EQ(server.pactl({"unload-module", "module-pipe-source"}), 0);
    ASSERT_TRUE(waitFor([&] { return lost.load() > 0; })) << "the lost source was not told";
    // A stream carried over to the monitor would go on delivering its silence.
    EXPECT_FALSE(waitFor([&] { return recorder->tail(1 << 30).size() > heard.size(); }, 500))
        << "samples arrived from another source";
    EXPECT_EQ(recorder->stop(), std::vector<float>(heard.size(), 0.25f));
    EXPECT_EQ(lost.load(), 1);

    // The next recording takes the default source as it is now.
    server.usePlayback();
    startAndWaitForData();
    EXPECT_FALSE(recorder->stop().empty());
    EXPECT_EQ(lost.load(), 1);
}

TEST_F(PulseAudioRecorderTest, ServerDyingOrRecorderGoingWhileRecordingIsSafe) {
    server.usePipe();
    std::atomic<int> lost{0};
    recorder->start([&lost] { ++lost; });
    server.writePipe(std::vector<std::int16_t>(3200, 2000));
    ASSERT_TRUE(waitFor([&] { return recorder->tail(3200).size() == 3200; }));
    server.stop();
    ASSERT_TRUE(waitFor([&] { return lost.load() > 0; })) << "the server's end was not told";
    EXPECT_EQ(recorder->stop().size(), 3200u);
    EXPECT_EQ(lost.load(), 1);

    server.restart();
    server.usePipe();
    recorder->start({});
    server.writePipe(std::vector<std::int16_t>(1600, 2000));
    recorder.reset();
}

TEST(PulseAudioRecorderNoServer, NoServerReachableMeansNoMicrophoneInput) {
    TempDir dir;
    const std::string missing = "unix:" + (dir.path() / "no-such-server").string();
    ::setenv("PULSE_SERVER", missing.c_str(), 1);
    Recorder recorder(std::make_shared<PulseAudioInput>());
    try {
        recorder.start({});
        ADD_FAILURE() << "start succeeded without a server";
    } catch (const AudioError& e) {
        EXPECT_STREQ(e.what(), "no microphone input");
    }
    ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-server")) << "no server was started";
}

// A server without any source, and one whose only source is the speakers' monitor (what
// PulseAudio makes the default when the machine has no microphone): nothing is recorded.
TEST(PulseAudioRecorderNoServer, NoSourceOrOnlyTheSpeakersMonitorMeansNoMicrophoneInput) {
    for (const bool speakersOnly : {false, true}) {
        SCOPED_TRACE(speakersOnly ? "speakers' monitor" : "no source");
        PulseAudio server(PulseAudio::Config{.sources = speakersOnly});
        if (speakersOnly) {
            server.useSpeakersOnly();
        }
        Recorder recorder(std::make_shared<PulseAudioInput>());
        try {
            recorder.start({});
            ADD_FAILURE() << "start succeeded without a microphone";
        } catch (const AudioError& e) {
            EXPECT_STREQ(e.what(), "no microphone input");
        }
    }
}

}  // namespace
