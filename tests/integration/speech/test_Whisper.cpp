// The transcriber against the real whisper.cpp, on generated models and clips made at test time.
#include "Dictation/speech/Whisper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/speech/WhisperModelFile.h"
#include "Dictation/speech/WhisperParams.h"
#include "DictationKit/VocabularyPrompt.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"

namespace {

constexpr const char* phrase = "Hello from the test model.";
constexpr const char* otherPhrase = "Bonjour tout le monde.";
constexpr std::int32_t largeVocab = 51866;
// Final runs on two threads, preview runs on one (the counts of a 2-core machine).
constexpr SpeechThreads::Counts threads{2, 1};

struct Model {
    std::filesystem::path path;
    double noSpeech;
    std::string phrase;
};

// Models and clips shared by every test of this file (made once: espeak-ng and sox are slow).
class WhisperTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        englishSpeech_ = make("english-speech.bin", WhisperTestModel::englishVocab, 0.05, phrase);
        englishSilent_ = make("english-silent.bin", WhisperTestModel::englishVocab, 0.95, phrase);
        multiSpeech_ =
            make("multi-speech.bin", WhisperTestModel::multilingualVocab, 0.05, otherPhrase);
        multiSilent_ =
            make("multi-silent.bin", WhisperTestModel::multilingualVocab, 0.95, otherPhrase);
        // The shape of large-v3 (turbo): 100 languages, 128 mel bands.
        largeSpeech_ = make("large-speech.bin", largeVocab, 0.2, phrase, 128);
        largeSilent_ = make("large-silent.bin", largeVocab, 0.7, phrase, 128);
        speech_ = SpeechClips::spoken("Please paste this sentence into the editor.", dir_->path());
        noise_ = SpeechClips::noise(3.0, dir_->path());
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

    static std::shared_ptr<Whisper> load(const Model& model) {
        auto whisper = Whisper::load(model.path, threads);
        EXPECT_TRUE(whisper) << model.path;
        return whisper;
    }

    static std::unique_ptr<TempDir> dir_;
    static Model englishSpeech_, englishSilent_, multiSpeech_, multiSilent_, largeSpeech_,
        largeSilent_;
    static std::vector<float> speech_, noise_;
};

std::unique_ptr<TempDir> WhisperTest::dir_;
Model WhisperTest::englishSpeech_, WhisperTest::englishSilent_, WhisperTest::multiSpeech_,
    WhisperTest::multiSilent_, WhisperTest::largeSpeech_, WhisperTest::largeSilent_;
std::vector<float> WhisperTest::speech_, WhisperTest::noise_;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(WhisperTest, RefusesEveryFileThatIsNotACompleteModel) {
    const std::string good = readAll(englishSpeech_.path);
    // The tensors start right after the vocabulary: dims, name length, type, two sizes, name.
    const auto firstTensor = good.find("encoder.positional_embedding") - 5 * 4;
    const auto lastTensor = good.rfind("decoder.blocks.0.cross_attn.out.bias") - 4 * 4;
    ASSERT_NE(firstTensor, std::string::npos);
    WhisperTestModel::Options shortContext;
    shortContext.nAudioCtx = 100;

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"empty", ""},
        {"notGGML", "This is a text file, not a model.\n"},
        {"cutInMagic", good.substr(0, 2)},
        {"cutInHyperParameters", good.substr(0, 30)},
        {"cutInMelFilters", good.substr(0, 1000)},
        {"cutInVocabulary", good.substr(0, 200000)},
        {"cutAfterVocabulary", good.substr(0, firstTensor)},
        {"cutBeforeLastTensor", good.substr(0, lastTensor)},
        {"cutInLastTensor", good.substr(0, good.size() - 1)},
        {"trailingBytes", good + "junk"},
    };
    for (const auto& [name, bytes] : bad) {
        const auto path = dir_->path() / (name + ".bin");
        writeAll(path, bytes);
        EXPECT_FALSE(Whisper::load(path, threads)) << name;
    }
    const auto unusual = dir_->path() / "short-context.bin";
    WhisperTestModel::write(unusual, shortContext);
    EXPECT_FALSE(Whisper::load(unusual, threads)) << "an audio context whisper.cpp cannot run";
    EXPECT_FALSE(Whisper::load(dir_->path(), threads)) << "a directory";
    EXPECT_FALSE(Whisper::load(dir_->path() / "missing.bin", threads)) << "a missing file";

    writeAll(dir_->path() / "copy.bin", good);
    EXPECT_TRUE(Whisper::load(dir_->path() / "copy.bin", threads)) << "the intact model";
}

// What a device must hold: the largest tensor is the token embedding (f16), and the tensors are
// most of the file but not its vocabulary and mel filters.
TEST_F(WhisperTest, TensorBytesAreTheModelsTensorData) {
    for (const auto& [model, vocab] : {std::pair{&englishSpeech_, WhisperTestModel::englishVocab},
                                       {&largeSpeech_, largeVocab}}) {
        const auto bytes = WhisperModelFile::tensorBytes(model->path);
        ASSERT_TRUE(bytes) << model->path;
        EXPECT_EQ(bytes->largest, static_cast<std::uintmax_t>(vocab) * 64 * 2) << model->path;
        const auto fileSize = std::filesystem::file_size(model->path);
        EXPECT_LT(bytes->total, fileSize - static_cast<std::uintmax_t>(vocab) * 4) << model->path;
        EXPECT_GT(bytes->total, fileSize / 2) << model->path;
    }
    const std::string good = readAll(englishSpeech_.path);
    writeAll(dir_->path() / "cut.bin", good.substr(0, good.size() - 1));
    EXPECT_FALSE(WhisperModelFile::tensorBytes(dir_->path() / "cut.bin"));
    EXPECT_FALSE(WhisperModelFile::tensorBytes(dir_->path() / "missing.bin"));
}

TEST_F(WhisperTest, TranscribesSpeechSilenceAndNoiseToTheModelsPhrase) {
    // Other dimensions, and a phrase that repeats a word.
    WhisperTestModel::Options wider;
    wider.phrase = "one two one two three";
    wider.nState = 128;
    wider.nHead = 4;
    wider.nAudioLayer = 2;
    wider.nTextLayer = 2;
    wider.noSpeechLogit = WhisperTestModel::noSpeechLogitFor(0.3, wider.nVocab);
    Model widerModel{dir_->path() / "wider.bin", 0.3, wider.phrase};
    WhisperTestModel::write(widerModel.path, wider);

    for (const Model* model : {&englishSpeech_, &multiSpeech_, &widerModel}) {
        const auto whisper = load(*model);
        ASSERT_TRUE(whisper);
        const std::vector<std::pair<const char*, std::vector<float>>> clips = {
            {"speech", speech_}, {"silence", SpeechClips::silence(2.0)}, {"noise", noise_}};
        for (const auto& [name, clip] : clips) {
            const Whisper::Result r = whisper->transcribe(clip, "en", nullptr);
            EXPECT_EQ(r.text, model->phrase) << name;
            EXPECT_FALSE(r.aborted) << name;
            EXPECT_NEAR(r.minNoSpeech, model->noSpeech, 1e-3) << name;
            EXPECT_EQ(r.noSpeech, r.minNoSpeech) << name << ": one segment";
        }
    }
}

// The controller drops a transcript when every segment's no-speech probability is above 0.6.
// The value must come from the start token's row even though our prompt goes on after it
// (no-timestamps token; language and task tokens of multilingual models), on every run.
TEST_F(WhisperTest, NoSpeechProbabilityComesFromTheModelOnEveryRun) {
    for (const Model* model : {&englishSpeech_, &englishSilent_, &multiSpeech_, &multiSilent_,
                               &largeSpeech_, &largeSilent_}) {
        const auto whisper = load(*model);
        ASSERT_TRUE(whisper);
        const bool shouldDrop = model->noSpeech > 0.6;
        for (int run = 0; run < 2; ++run) {
            const Whisper::Result final = whisper->transcribe(speech_, "en", nullptr);
            EXPECT_NEAR(final.minNoSpeech, model->noSpeech, 1e-3) << model->path << " run " << run;
            EXPECT_EQ(final.minNoSpeech > 0.6f, shouldDrop) << model->path << " run " << run;
            EXPECT_EQ(final.text, model->phrase);

            const Whisper::Result preview =
                whisper->transcribe(speech_, "en", std::make_shared<AbortFlag>());
            EXPECT_NEAR(preview.minNoSpeech, model->noSpeech, 1e-3) << model->path << " preview";
        }
    }
}

TEST_F(WhisperTest, AFlagRaisedBeforeEncodingEndsThePreviewRunEmptyAndAborted) {
    const auto whisper = load(englishSpeech_);
    ASSERT_TRUE(whisper);
    auto flag = std::make_shared<AbortFlag>();
    flag->raise();
    EXPECT_EQ(whisper->transcribe(speech_, "en", flag), (Whisper::Result{"", 1.0f, 1.0f, true}));

    // A flag that stays down changes nothing but the run's limits; the context stays usable.
    const Whisper::Result preview =
        whisper->transcribe(speech_, "en", std::make_shared<AbortFlag>());
    EXPECT_EQ(preview.text, phrase);
    EXPECT_FALSE(preview.aborted);
    EXPECT_EQ(whisper->transcribe(speech_, "en", nullptr).text, phrase);
}

// On a model of base.en's size a 30 s preview run lasts seconds, most of it in a few long
// products and attention blocks of the encoder; the run stops inside them. The flag goes up at
// several points of the run (the waits only choose where; nothing here depends on how long a run
// takes): every run ends either aborted and empty or whole, and the model still hears the phrase.
TEST_F(WhisperTest, AFlagRaisedPartWayThroughAPreviewRunStopsItAndLeavesTheModelWhole) {
    const auto path = dir_->path() / "base-en-size.bin";
    WhisperTestModel::write(path, WhisperTestModel::baseEn());
    const auto whisper = Whisper::load(path, threads);
    ASSERT_TRUE(whisper);
    const std::vector<float> clip = SpeechClips::padded(speech_, 30.0);

    int aborted = 0;
    for (const int raiseAfterMs : {0, 50, 300, 800, 1500}) {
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

    const Whisper::Result final = whisper->transcribe(clip, "en", nullptr);
    EXPECT_EQ(final.text, phrase);
    EXPECT_FALSE(final.aborted);
}

// A final run the user cancels: a flag raised before the run ends it at once, one raised part-way
// through a long run of two windows stops it or lets it finish whole, and a flag that stays down
// changes nothing (full context and budget: both windows heard, as without a flag).
TEST_F(WhisperTest, AFinalRunStopsWhenItsFlagIsRaisedAndIsWholeOtherwise) {
    const auto path = dir_->path() / "base-en-size.bin";
    WhisperTestModel::write(path, WhisperTestModel::baseEn());
    const auto whisper = Whisper::load(path, threads);
    ASSERT_TRUE(whisper);
    const std::vector<float> clip = SpeechClips::padded(speech_, 35.0);
    const std::string twice = std::string(phrase) + " " + phrase;

    auto raised = std::make_shared<AbortFlag>();
    raised->raise();
    EXPECT_EQ(whisper->transcribeFinal(clip, "en", raised),
              (Whisper::Result{"", 1.0f, 1.0f, true}));

    int aborted = 0;
    for (const int raiseAfterMs : {0, 300, 1500}) {
        auto flag = std::make_shared<AbortFlag>();
        std::thread raiser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(raiseAfterMs));
            flag->raise();
        });
        const Whisper::Result r = whisper->transcribeFinal(clip, "en", flag);
        raiser.join();
        if (r.aborted) {
            ++aborted;
            EXPECT_EQ(r, (Whisper::Result{"", 1.0f, 1.0f, true})) << raiseAfterMs;
        } else {
            EXPECT_EQ(r.text, twice) << raiseAfterMs;
        }
    }
    EXPECT_GE(aborted, 1);

    const Whisper::Result down =
        whisper->transcribeFinal(clip, "en", std::make_shared<AbortFlag>());
    EXPECT_EQ(down, whisper->transcribe(clip, "en", nullptr));
    EXPECT_EQ(down.text, twice);
    EXPECT_FALSE(down.aborted);
}

TEST_F(WhisperTest, ClipsOfEveryLengthAreTranscribedWithTheirSegmentsJoined) {
    const auto whisper = load(englishSpeech_);
    ASSERT_TRUE(whisper);
    const std::string twice = std::string(phrase) + " " + phrase;
    struct Case {
        const char* name;
        std::vector<float> clip;
        std::shared_ptr<AbortFlag> abort;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"preview 1 s", SpeechClips::padded({}, 1.0), std::make_shared<AbortFlag>(), phrase},
        {"preview 20 s", SpeechClips::padded(speech_, 20.0), std::make_shared<AbortFlag>(), phrase},
        {"final 35 s: two windows", SpeechClips::padded(speech_, 35.0), nullptr, twice},
        {"preview 40 s: two windows", SpeechClips::padded(speech_, 40.0),
         std::make_shared<AbortFlag>(), twice},
    };
    for (const auto& c : cases) {
        const Whisper::Result r = whisper->transcribe(c.clip, "en", c.abort);
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_FALSE(r.aborted) << c.name;
        EXPECT_NEAR(r.noSpeech, englishSpeech_.noSpeech, 1e-3) << c.name;
        EXPECT_NEAR(r.minNoSpeech, englishSpeech_.noSpeech, 1e-3) << c.name;
    }
}

TEST_F(WhisperTest, EmptyAndTooShortClipsGiveNoSegments) {
    const auto whisper = load(englishSpeech_);
    ASSERT_TRUE(whisper);
    const Whisper::Result none{"", 0.0f, 1.0f, false};
    // whisper.cpp alone would run an empty clip on the previous clip's features.
    ASSERT_EQ(whisper->transcribe(speech_, "en", nullptr).text, phrase);
    EXPECT_EQ(whisper->transcribe({}, "en", nullptr), none);
    EXPECT_EQ(whisper->transcribe(SpeechClips::silence(0.05), "en", nullptr), none);
    EXPECT_EQ(whisper->transcribe({}, "en", std::make_shared<AbortFlag>()), none);
}

TEST_F(WhisperTest, NaNAndInfiniteSamplesDoNotSpoilTheRun) {
    const auto whisper = load(englishSpeech_);
    ASSERT_TRUE(whisper);
    std::vector<float> clip = speech_;
    clip[100] = std::numeric_limits<float>::quiet_NaN();
    clip[200] = std::numeric_limits<float>::infinity();
    clip[300] = -std::numeric_limits<float>::infinity();
    const Whisper::Result r = whisper->transcribe(clip, "en", nullptr);
    EXPECT_EQ(r.text, phrase);
    EXPECT_NEAR(r.minNoSpeech, englishSpeech_.noSpeech, 1e-3);
    EXPECT_FALSE(r.aborted);

    const std::vector<float> allNaN(16000, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(whisper->transcribe(allNaN, "en", nullptr).text, phrase);
}

// Captures what this process writes to standard error while it lives.
class StderrCapture {
  public:
    explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() {
        restore();
        return readAll(file_);
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

TEST_F(WhisperTest, TheLibrarysDiagnosticsStayOutOfTheLogAndStandardError) {
    LogCapture log;
    StderrCapture stderrText(dir_->path() / "stderr.txt");
    {
        const auto whisper = Whisper::load(englishSpeech_.path, threads);
        ASSERT_TRUE(whisper);
        whisper->transcribe(speech_, "en", nullptr);
        Whisper::load(dir_->path() / "missing.bin", threads);
    }
    // Only our own line of the one load that succeeded, which the log echoes to standard error.
    const std::string ours = "speech device: cpu, 2 threads (live preview 1)";
    EXPECT_EQ(log.lines(), std::vector<std::string>{ours});
    const std::string text = stderrText.text();
    EXPECT_TRUE(text.empty() || text.ends_with(" " + ours + "\n")) << text;
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Collects whisper.cpp's own log while it lives, then silences the library again.
class WhisperLogCapture {
  public:
    WhisperLogCapture() { whisper_log_set(collect, &text_); }
    ~WhisperLogCapture() { whisper_log_set(quiet, nullptr); }
    WhisperLogCapture(const WhisperLogCapture&) = delete;
    WhisperLogCapture& operator=(const WhisperLogCapture&) = delete;
    const std::string& text() const { return text_; }

  private:
    static void collect(ggml_log_level, const char* text, void* data) {
        static_cast<std::string*>(data)->append(text != nullptr ? text : "");
    }
    static void quiet(ggml_log_level, const char*, void*) {}
    std::string text_;
};

// The vocabulary reaches the decoder as text before the start token: the prompt is counted with
// the model's own tokenizer and cut to what whisper.cpp keeps (it drops the start of a longer
// one), and the transcript stays what the model says with or without it.
TEST_F(WhisperTest, TheVocabularyPromptFitsWhatTheDecoderKeeps) {
    const auto whisper = load(englishSpeech_);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(whisper->promptBudget(), 448 / 2 - 1);
    EXPECT_EQ(whisper->prompt(), "");

    // The test vocabulary holds the phrase's words: each term is four real tokens.
    const std::vector<std::string> terms(100, "Hello from the test");
    LogCapture log;
    const std::size_t leftOut = whisper->setVocabulary(terms);
    ASSERT_GT(leftOut, 0u);
    ASSERT_LT(leftOut, terms.size());
    const auto first = [&](std::size_t n) {
        return VocabularyPrompt::sentence(std::vector<std::string>(
            terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(n)));
    };
    const std::size_t kept = terms.size() - leftOut;
    EXPECT_EQ(whisper->prompt(), first(kept));
    EXPECT_GE(whisper->tokenCount(whisper->prompt()), static_cast<std::int64_t>(4 * kept));
    EXPECT_LE(whisper->tokenCount(whisper->prompt()), whisper->promptBudget());
    EXPECT_GT(whisper->tokenCount(first(kept + 1)), whisper->promptBudget());
    EXPECT_TRUE(log.contains(std::to_string(kept) + " terms in the prompt"))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains(std::to_string(leftOut) + " left out"))
        << ::testing::PrintToString(log.lines());

    {
        WhisperLogCapture library;
        const Whisper::Result final = whisper->transcribe(speech_, "en", nullptr);
        EXPECT_EQ(final.text, phrase);
        EXPECT_NEAR(final.minNoSpeech, englishSpeech_.noSpeech, 1e-3);
        const Whisper::Result preview =
            whisper->transcribe(speech_, "en", std::make_shared<AbortFlag>());
        EXPECT_EQ(preview.text, phrase);
        EXPECT_NEAR(preview.minNoSpeech, englishSpeech_.noSpeech, 1e-3);
    }

    // whisper.cpp's own limit, which it states when the prompt is carried to every window: the
    // prompt fits it, one term more does not.
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    const std::unique_ptr<whisper_context, void (*)(whisper_context*)> context(
        whisper_init_from_file_with_params(englishSpeech_.path.c_str(), cparams), whisper_free);
    ASSERT_TRUE(context);
    const auto warned = [&](const std::string& prompt) {
        WhisperLogCapture library;
        whisper_full_params params = WhisperParams::forRun("en", threads, prompt, speech_.size(),
                                                           WhisperParams::Run::final, nullptr);
        params.carry_initial_prompt = true;
        EXPECT_EQ(
            whisper_full(context.get(), params, speech_.data(), static_cast<int>(speech_.size())),
            0);
        return library.text().find("initial prompt is too long") != std::string::npos;
    };
    EXPECT_FALSE(warned(whisper->prompt()));
    EXPECT_TRUE(warned(first(kept + 1)));

    // No terms: no prompt, nothing logged.
    log.clear();
    EXPECT_EQ(whisper->setVocabulary({}), 0u);
    EXPECT_EQ(whisper->prompt(), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(whisper->transcribe(speech_, "en", nullptr).text, phrase);
}

}  // namespace
