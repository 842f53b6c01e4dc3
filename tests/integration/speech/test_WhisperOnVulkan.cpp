// The transcriber on ggml's Vulkan backend, on Mesa's software device (lavapipe) only: the
// generated models hear their phrases there, with the same no-speech probabilities and the same
// preview aborts as on the CPU. Lavapipe runs on the CPU; nothing here is about speed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/speech/SpeechDevices.h"
#include "Dictation/speech/Whisper.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/VulkanDrivers.h"
#include "tests/support/WhisperTestModel.h"

namespace {

constexpr const char* phrase = "Hello from the test model.";
constexpr const char* otherPhrase = "Bonjour tout le monde.";
constexpr std::int32_t largeVocab = 51866;
constexpr SpeechThreads::Counts threads{2, 1};

struct Model {
    std::filesystem::path path;
    double noSpeech;
    std::string phrase;
};

class WhisperOnVulkanTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto lavapipe = VulkanDrivers::lavapipe();
        ASSERT_FALSE(lavapipe.empty()) << "no lavapipe driver (mesa-vulkan-drivers)";
        VulkanDrivers::useOnly(lavapipe.string());
        devices_ = SpeechDevices::detect({}, threads);

        dir_ = std::make_unique<TempDir>();
        englishSpeech_ = make("english-speech.bin", WhisperTestModel::englishVocab, 0.05, phrase);
        englishSilent_ = make("english-silent.bin", WhisperTestModel::englishVocab, 0.95, phrase);
        multiSpeech_ =
            make("multi-speech.bin", WhisperTestModel::multilingualVocab, 0.05, otherPhrase);
        largeSilent_ = make("large-silent.bin", largeVocab, 0.7, phrase, 128);
        speech_ = SpeechClips::spoken("Please paste this sentence into the editor.", dir_->path());
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static Model make(const std::string& name, std::int32_t nVocab, double noSpeech,
                      const std::string& words, std::int32_t nMels = 80) {
        WhisperTestModel::Options o;
        o.nMels = nMels;
        o.phrase = words;
        o.nVocab = nVocab;
        o.noSpeechLogit = WhisperTestModel::noSpeechLogitFor(noSpeech, nVocab);
        const auto path = dir_->path() / name;
        WhisperTestModel::write(path, o);
        return {path, noSpeech, words};
    }

    static std::string deviceName() {
        return devices_.found.empty() ? "" : devices_.found.front().name;
    }

    static SpeechDevices devices_;
    static std::unique_ptr<TempDir> dir_;
    static Model englishSpeech_, englishSilent_, multiSpeech_, largeSilent_;
    static std::vector<float> speech_;
};

SpeechDevices WhisperOnVulkanTest::devices_;
std::unique_ptr<TempDir> WhisperOnVulkanTest::dir_;
Model WhisperOnVulkanTest::englishSpeech_, WhisperOnVulkanTest::englishSilent_,
    WhisperOnVulkanTest::multiSpeech_, WhisperOnVulkanTest::largeSilent_;
std::vector<float> WhisperOnVulkanTest::speech_;

TEST_F(WhisperOnVulkanTest, TheSoftwareDeviceIsFoundAndChosen) {
    ASSERT_EQ(devices_.found.size(), 1u);
    EXPECT_TRUE(devices_.found.front().initialises);
    EXPECT_NE(deviceName().find("llvmpipe"), std::string::npos) << deviceName();
    EXPECT_EQ(devices_.choice(), (SpeechDeviceChoice::Choice{0, deviceName(), ""}));
}

TEST_F(WhisperOnVulkanTest, TheModelLoadsOnTheDeviceAndHearsItsPhrase) {
    LogCapture log;
    const auto whisper = Whisper::load(englishSpeech_.path, devices_);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"speech device: " + deviceName() + " (vulkan)"});

    const std::vector<std::pair<const char*, std::vector<float>>> clips = {
        {"speech", speech_}, {"silence", SpeechClips::silence(2.0)}};
    for (const auto& [name, clip] : clips) {
        const Whisper::Result r = whisper->transcribe(clip, "en", nullptr);
        EXPECT_EQ(r.text, phrase) << name;
        EXPECT_FALSE(r.aborted) << name;
        EXPECT_NEAR(r.minNoSpeech, englishSpeech_.noSpeech, 1e-3) << name;
    }
}

// The same values as the CPU's: the controller drops a transcript above 0.6 on either device.
TEST_F(WhisperOnVulkanTest, NoSpeechProbabilityIsTheCpusOnEveryRun) {
    for (const Model* model : {&englishSpeech_, &englishSilent_, &multiSpeech_, &largeSilent_}) {
        const auto onVulkan = Whisper::load(model->path, devices_);
        const auto onCpu = Whisper::load(model->path, threads);
        ASSERT_TRUE(onVulkan && onCpu) << model->path;
        const Whisper::Result cpu = onCpu->transcribe(speech_, "en", nullptr);
        for (int run = 0; run < 2; ++run) {
            const Whisper::Result final = onVulkan->transcribe(speech_, "en", nullptr);
            EXPECT_EQ(final.text, model->phrase) << model->path;
            EXPECT_NEAR(final.minNoSpeech, model->noSpeech, 1e-3) << model->path << " run " << run;
            EXPECT_NEAR(final.minNoSpeech, cpu.minNoSpeech, 1e-3) << model->path << " run " << run;
            EXPECT_EQ(final.minNoSpeech > 0.6f, model->noSpeech > 0.6) << model->path;

            const Whisper::Result preview =
                onVulkan->transcribe(speech_, "en", std::make_shared<AbortFlag>());
            EXPECT_EQ(preview.text, model->phrase) << model->path << " preview";
            EXPECT_NEAR(preview.minNoSpeech, model->noSpeech, 1e-3) << model->path << " preview";
        }
    }
}

TEST_F(WhisperOnVulkanTest, AFlagRaisedBeforeEncodingEndsThePreviewRunEmptyAndAborted) {
    const auto whisper = Whisper::load(englishSpeech_.path, devices_);
    ASSERT_TRUE(whisper);
    auto flag = std::make_shared<AbortFlag>();
    flag->raise();
    EXPECT_EQ(whisper->transcribe(speech_, "en", flag), (Whisper::Result{"", 1.0f, 1.0f, true}));

    const Whisper::Result preview =
        whisper->transcribe(speech_, "en", std::make_shared<AbortFlag>());
    EXPECT_EQ(preview.text, phrase);
    EXPECT_FALSE(preview.aborted);
    EXPECT_EQ(whisper->transcribe(speech_, "en", nullptr).text, phrase);
}

// The flag goes up at several points of a 30 s preview run (the waits only choose where): every
// run ends either aborted and empty or whole, and the model still hears the phrase after them.
TEST_F(WhisperOnVulkanTest, AFlagRaisedPartWayThroughAPreviewRunLeavesTheModelWhole) {
    const auto whisper = Whisper::load(englishSpeech_.path, devices_);
    ASSERT_TRUE(whisper);
    const std::vector<float> clip = SpeechClips::padded(speech_, 30.0);
    int aborted = 0;
    for (const int raiseAfterMs : {0, 20, 100, 400}) {
        auto flag = std::make_shared<AbortFlag>();
        std::thread raiser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(raiseAfterMs));
            flag->raise();
        });
        const Whisper::Result r = whisper->transcribe(clip, "en", flag);
        raiser.join();
        if (r.aborted) {
            ++aborted;
            EXPECT_EQ(r, (Whisper::Result{"", 1.0f, 1.0f, true})) << raiseAfterMs;
        } else {
            EXPECT_EQ(r.text, phrase) << raiseAfterMs;
        }
    }
    EXPECT_GE(aborted, 1);
    EXPECT_EQ(whisper->transcribe(clip, "en", nullptr).text, phrase);
}

// The user's CPU: the device is not even probed, the log says why, and dictation runs as ever.
TEST_F(WhisperOnVulkanTest, TheUsersCpuKeepsTheModelOffTheDevice) {
    LogCapture log;
    const SpeechDevices cpu = SpeechDevices::detect({"cpu", std::nullopt}, threads);
    EXPECT_TRUE(cpu.found.empty());
    const auto whisper = Whisper::load(englishSpeech_.path, cpu);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"speech runs on the cpu: TALVEX_SPEECH_DEVICE is cpu",
                                        "speech device: cpu, 2 threads (live preview 1)"}));
    EXPECT_EQ(whisper->transcribe(speech_, "en", nullptr).text, phrase);
}

}  // namespace
