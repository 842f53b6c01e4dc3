#include "Dictation/audio/Recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeRecorder.h"

namespace {

std::vector<float> ramp(float from, std::size_t count) {
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), from);
    return v;
}

class RecorderTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
    Recorder recorder{input};
};

TEST_F(RecorderTest, CapturesSixteenKilohertzMonoInBuffersAsLongAsTheHardwareTap) {
    struct Case {
        double hardwareRate;
        std::uint32_t frames;
    };
    for (const Case c :
         {Case{48000, 1365}, Case{44100, 1486}, Case{16000, 4096}, Case{8000, 8192}}) {
        input->setHardware({c.hardwareRate, 2});
        recorder.start({});
        EXPECT_EQ(input->format().sampleRate, 16000) << c.hardwareRate;
        EXPECT_EQ(input->format().channels, 1u) << c.hardwareRate;
        EXPECT_EQ(input->framesPerBuffer(), c.frames) << c.hardwareRate;
        recorder.stop();
    }
}

// The clip is held once: stop hands it over and keeps nothing (a long recording is not held twice
// while it is transcribed).
TEST_F(RecorderTest, StopHandsOverEveryBufferSinceStartInOrder) {
    recorder.start({});
    ASSERT_TRUE(input->deliver(ramp(0, 1365)));
    ASSERT_TRUE(input->deliver(ramp(1365, 1366)));
    ASSERT_TRUE(input->deliver(ramp(2731, 3)));

    const auto clip = recorder.stop();
    EXPECT_EQ(clip, ramp(0, 2734));
    EXPECT_FALSE(input->capturing()) << "the input is stopped before the clip is taken";
    EXPECT_FALSE(input->deliver(ramp(9, 4))) << "nothing is captured after stop";

    // A second stop is harmless and finds nothing left.
    EXPECT_TRUE(recorder.stop().empty());
    EXPECT_TRUE(recorder.tail(2).empty());
    recorder.start({});
    EXPECT_TRUE(recorder.tail(10).empty());
    EXPECT_TRUE(recorder.stop().empty());
}

TEST_F(RecorderTest, TailGivesTheMostRecentSamples) {
    recorder.start({});
    input->deliver(ramp(0, 10));
    struct Case {
        std::size_t count;
        std::vector<float> expected;
    };
    for (const auto& c : {Case{0, {}}, Case{1, {9}}, Case{3, {7, 8, 9}}, Case{10, ramp(0, 10)},
                          Case{11, ramp(0, 10)}, Case{1'000'000, ramp(0, 10)}}) {
        EXPECT_EQ(recorder.tail(c.count), c.expected) << c.count;
    }
    // Copies: changing what tail or stop returned leaves the clip alone.
    auto copy = recorder.tail(10);
    copy[0] = 42;
    EXPECT_EQ(recorder.stop(), ramp(0, 10));
}

TEST_F(RecorderTest, NoUsableInputThrowsNoMicrophoneInputAndLeavesAnEmptyClip) {
    for (const AudioFormat format :
         {AudioFormat{0, 2}, AudioFormat{48000, 0}, AudioFormat{-1, 1}, AudioFormat{0, 0}}) {
        input->setHardware({48000, 2});
        recorder.start({});
        input->deliver(ramp(0, 100));
        recorder.stop();

        input->setHardware(format);
        const int startsBefore = input->starts();
        try {
            recorder.start({});
            ADD_FAILURE() << "start succeeded with rate " << format.sampleRate << ", channels "
                          << format.channels;
        } catch (const AudioError& e) {
            EXPECT_EQ(e.errorDescription, "no microphone input");
            EXPECT_STREQ(e.what(), "no microphone input");
        }
        EXPECT_EQ(input->starts(), startsBefore) << "no capture is started";
        EXPECT_TRUE(recorder.tail(1000).empty());
        EXPECT_TRUE(recorder.stop().empty());
    }
}

TEST_F(RecorderTest, InputErrorsPassOnUnchangedAndTheNextStartBeginsEmpty) {
    recorder.start({});
    input->deliver(ramp(0, 50));
    recorder.stop();

    input->setStartError("Connection terminated");
    try {
        recorder.start({});
        ADD_FAILURE() << "start succeeded";
    } catch (const AudioError&) {
        ADD_FAILURE() << "an input error must not become an AudioError";
    } catch (const AudioInputError& e) {
        EXPECT_STREQ(e.what(), "Connection terminated");
    }
    EXPECT_FALSE(input->capturing());
    EXPECT_TRUE(recorder.stop().empty());

    input->setStartError(std::nullopt);
    recorder.start({});
    EXPECT_TRUE(recorder.tail(100).empty());
    input->deliver(ramp(7, 2));
    EXPECT_EQ(recorder.stop(), ramp(7, 2));
}

// A source that goes away mid-capture: the owner is told once, from the input's thread, and stop
// still gives every sample heard before; nothing arrives after. A capture stopped by its owner
// tells nothing.
TEST_F(RecorderTest, ALostSourceIsToldOnceAndTheSamplesSoFarStay) {
    int lost = 0;
    recorder.start([&lost] { ++lost; });
    ASSERT_TRUE(input->deliver(ramp(0, 1365)));
    ASSERT_TRUE(input->deliver(ramp(1365, 100)));
    ASSERT_TRUE(input->loseSource());
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(input->deliver(ramp(5000, 10)));
    EXPECT_FALSE(input->loseSource());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(recorder.tail(2), ramp(1463, 2));
    EXPECT_EQ(recorder.stop(), ramp(0, 1465));

    recorder.start([&lost] { ++lost; });
    input->deliver(ramp(0, 10));
    EXPECT_EQ(recorder.stop(), ramp(0, 10));
    EXPECT_FALSE(input->loseSource());
    EXPECT_EQ(lost, 1);
}

TEST_F(RecorderTest, StartWhileRecordingEndsTheOldCaptureFirst) {
    recorder.start({});
    input->deliver(ramp(0, 5));
    recorder.start({});
    EXPECT_GE(input->stops(), 2);
    EXPECT_TRUE(recorder.tail(10).empty());
    input->deliver(ramp(100, 3));
    EXPECT_EQ(recorder.stop(), ramp(100, 3));
}

TEST(RecorderLifetime, DestructionWhileRecordingStopsTheInputAndAStaleBufferIsDropped) {
    auto input = std::make_shared<FakeAudioInput>();
    AudioInput::Sink stale;
    {
        Recorder recorder(input);
        recorder.start({});
        input->deliver(ramp(0, 4));
        stale = input->lastSink();
    }
    EXPECT_FALSE(input->capturing());
    EXPECT_FALSE(input->deliver(ramp(0, 4)));
    // A buffer already on its way when the recorder went (its sink holds the clip weakly).
    const auto late = ramp(0, 4096);
    stale(late);
}

// The input's thread appends while other threads read: every tail is a contiguous run of the
// sequence, and stop returns exactly what was delivered before it, nothing after.
TEST(RecorderConcurrency, ReadersSeeWholeBuffersWhileTheInputThreadAppends) {
    auto input = std::make_shared<FakeAudioInput>();
    Recorder recorder(input);
    recorder.start({});

    std::atomic<bool> running{true};
    std::atomic<std::size_t> delivered{0};
    std::thread audio([&] {
        float next = 0;
        std::vector<float> buffer(1365);
        while (running.load()) {
            std::iota(buffer.begin(), buffer.end(), next);
            if (!input->deliver(buffer)) {
                break;
            }
            next += static_cast<float>(buffer.size());
            delivered.store(static_cast<std::size_t>(next));
        }
    });

    while (delivered.load() < 200'000) {
        const auto t = recorder.tail(4000);
        for (std::size_t i = 1; i < t.size(); ++i) {
            ASSERT_EQ(t[i], t[i - 1] + 1) << "torn tail at " << i;
        }
        if (!t.empty()) {
            ASSERT_EQ(static_cast<std::size_t>(t.back() + 1) % 1365, 0u)
                << "a tail ends inside a buffer";
        }
    }
    const auto clip = recorder.stop();
    running.store(false);
    audio.join();

    EXPECT_EQ(clip.size(), delivered.load());
    EXPECT_EQ(clip, ramp(0, clip.size()));
}

TEST(FakeRecorderDouble, BehavesLikeTheRecorderForTheController) {
    FakeRecorder fake;
    AudioRecorder& recorder = fake;
    fake.failStart(AudioError("no microphone input"));
    EXPECT_THROW(recorder.start({}), AudioError);
    EXPECT_FALSE(fake.isRecording());
    fake.succeedStart();
    recorder.start({});
    fake.feed(0.5, 0.005f);
    EXPECT_EQ(recorder.tail(3), std::vector<float>(3, 0.005f));
    EXPECT_EQ(recorder.stop().size(), 8000u);
    fake.feed(1.0, 0.1f);
    EXPECT_TRUE(recorder.stop().empty()) << "nothing is heard after stop, nothing kept";
    EXPECT_EQ(fake.starts(), 2);
    EXPECT_EQ(fake.stops(), 2);

    // A lost microphone: told once, nothing heard after it, the clip so far kept for stop.
    int lost = 0;
    recorder.start([&lost] { ++lost; });
    fake.feed(0.25, 0.1f);
    EXPECT_TRUE(fake.disconnect());
    EXPECT_FALSE(fake.disconnect());
    fake.feed(1.0, 0.1f);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(recorder.stop().size(), 4000u);
    EXPECT_FALSE(fake.disconnect());
    EXPECT_EQ(lost, 1);
}

}  // namespace
