// The model loading: verification, download progress, load outcomes and model switches, with
// the model files and the loader as doubles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/controller/StartupTest.h"

namespace {

using ModelLoadingTest = StartupTest;

using Kind = ModelSource::Verification::Kind;

TEST_F(ModelLoadingTest, DownloadProgressIsReportedByWholePercentage) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    models->complete.clear();
    launch();
    ASSERT_EQ(models->downloads, Lines{model});
    for (double fraction : {0.005, 0.009, 0.0101}) {
        models->progress(fraction);
    }
    main.runUntilIdle();
    EXPECT_EQ(statuses, (Lines{"Downloading model\u2026", "Downloading model\u2026 0%",
                               "Downloading model\u2026 1%"}));
    models->finish();
    settle();
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->whisper, transcriber);
}

TEST_F(ModelLoadingTest, ModelLoadOutcomes) {
    struct Case {
        std::string name;
        std::vector<ModelSource::Verification> verify;
        bool loads;
        std::optional<std::string> downloadError;
        std::string status;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"redownload after mismatch",
         {{Kind::redownload, ""}},
         true,
         std::nullopt,
         "Ready",
         {"model " + model + " load ok in 0 ms"}},
        {"verification failure",
         {{Kind::failed, "cannot set aside the model file"}},
         true,
         std::nullopt,
         "Model load failed",
         {"cannot set aside the model file"}},
        {"load failure",
         {},
         false,
         std::nullopt,
         "Model load failed",
         {"model " + model + " load FAILED in 0 ms"}},
        {"download failure",
         {{Kind::redownload, ""}},
         true,
         "Timeout was reached",
         "Model download failed",
         {"model download failed: Timeout was reached"}},
    };
    for (const Case& c : cases) {
        onboarded();
        prefs->setString(PrefKey::cleanupEngine, "off");
        models->complete[model] = true;
        models->verifyAnswers = c.verify;
        models->downloads.clear();
        loader = std::make_shared<FakeTranscriberLoader>();
        if (c.loads) {
            loader->add("/models/" + model, transcriber);
        }
        logs.clear();
        launch();
        if (!models->downloads.empty()) {
            models->finish(c.downloadError);
            settle();
        }
        EXPECT_EQ(statusText(app->status.get()), c.status) << c.name;
        for (const auto& line : c.lines) {
            EXPECT_TRUE(logs.contains(line)) << c.name << ": " << line;
        }
        EXPECT_EQ(app->whisper != nullptr, c.status == "Ready") << c.name;
        EXPECT_EQ(app->whisperModel, c.status == "Ready" ? model : "") << c.name;
    }
}

TEST_F(ModelLoadingTest, SwitchingModels) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    launch();
    logs.clear();
    statuses.clear();
    startup->modelLoading().switchModel(model);
    settle();
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(loader->loads().size(), 1u);

    const std::string other = "ggml-small.en.bin";
    models->chosen = [this] { return prefs->string(PrefKey::model).value_or(model); };
    models->complete[other] = true;
    loader->add("/models/" + other, transcriber);
    EXPECT_EQ(app->whisperModel, model);
    startup->modelLoading().switchModel(other);
    EXPECT_EQ(app->whisper, nullptr);
    EXPECT_EQ(app->whisperModel, "");
    settle();
    EXPECT_EQ(prefs->string(PrefKey::model), other);
    EXPECT_TRUE(logs.contains("model switched to " + other));
    EXPECT_EQ(loader->loads().back(), std::filesystem::path("/models/" + other));
    EXPECT_EQ(app->whisper, transcriber);
    EXPECT_EQ(app->whisperModel, other);
}

// A failed download is tried again by picking the chosen model again in Settings or by the
// menu's retry, once at a time; with nothing failed, or for a model no longer chosen, neither
// downloads anything.
TEST_F(ModelLoadingTest, AFailedDownloadIsRetriedByPickingTheModelAgainOrByTheRetry) {
    struct Way {
        std::string name;
        std::function<void(ModelLoading&)> retry;
    };
    const std::vector<Way> ways{
        {"picked again", [](ModelLoading& loading) { loading.switchModel(model); }},
        {"retry", [](ModelLoading& loading) { loading.retryDownload(); }},
    };
    const std::string other = "ggml-small.en.bin";
    for (const Way& way : ways) {
        onboarded();
        prefs->setString(PrefKey::cleanupEngine, "off");
        prefs->setString(PrefKey::model, model);
        models->chosen = [this] { return *prefs->string(PrefKey::model); };
        models->complete.clear();
        models->downloads.clear();
        launch();
        ModelLoading& loading = startup->modelLoading();
        EXPECT_FALSE(loading.downloadFailed()) << way.name << ": it runs";
        way.retry(loading);
        settle();
        EXPECT_EQ(models->downloads, Lines{model}) << way.name << ": not while it runs";

        models->finish(model, "Transferred a partial file");
        settle();
        EXPECT_EQ(statusText(app->status.get()), "Model download failed") << way.name;
        EXPECT_TRUE(loading.downloadFailed()) << way.name;
        logs.clear();
        way.retry(loading);
        EXPECT_FALSE(loading.downloadFailed()) << way.name;
        way.retry(loading);  // once at a time
        settle();
        EXPECT_EQ(models->downloads, (Lines{model, model})) << way.name;
        EXPECT_TRUE(logs.contains("model download retried")) << way.name;
        EXPECT_EQ(statusText(app->status.get()), "Downloading model\u2026") << way.name;
        models->finish(model);
        settle();
        EXPECT_EQ(statusText(app->status.get()), "Ready") << way.name;
        EXPECT_EQ(app->whisperModel, model) << way.name;
        way.retry(loading);
        settle();
        EXPECT_EQ(models->downloads.size(), 2u) << way.name << ": nothing failed";

        // The other model's download fails after the user went back to the first one.
        loading.switchModel(other);
        settle();
        loading.switchModel(model);
        settle();
        models->finish(other, "HTTP 503");
        settle();
        EXPECT_FALSE(loading.downloadFailed()) << way.name;
        way.retry(loading);
        settle();
        EXPECT_EQ(models->downloads, (Lines{model, model, other})) << way.name;
        EXPECT_EQ(statusText(app->status.get()), "Ready") << way.name;
    }
}

// The first launch downloads the large default model; the user picks a smaller one, then the
// large one again, then the small one, while downloads run. Only the chosen model's progress
// and end reach the status, no model is downloaded twice at once, and only the chosen model is
// loaded.
TEST_F(ModelLoadingTest, SwitchingModelsWhileTheyDownloadFollowsOnlyTheChosenOne) {
    const std::string large = "ggml-large-v3-turbo-q5_0.bin";
    const std::string small = "ggml-small.en.bin";
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    prefs->setString(PrefKey::model, large);
    models->chosen = [this] { return *prefs->string(PrefKey::model); };
    models->complete.clear();
    auto smallTranscriber = std::make_shared<FakeTranscriber>();
    loader->add("/models/" + small, smallTranscriber);
    launch();
    ASSERT_EQ(models->downloads, Lines{large});
    models->running.at(large).progress(0.5);
    settle();
    EXPECT_EQ(statusText(app->status.get()), "Downloading model\u2026 50%");

    startup->modelLoading().switchModel(small);
    startup->modelLoading().switchModel(large);  // its download goes on
    startup->modelLoading().switchModel(small);
    settle();
    EXPECT_EQ(models->downloads, (Lines{large, small}));
    statuses.clear();
    models->running.at(large).progress(0.9);
    models->running.at(small).progress(0.3);
    settle();
    EXPECT_EQ(statuses, Lines{"Downloading model\u2026 30%"});

    // The large download ends: nothing is loaded, the small download is not asked again.
    models->finish(large);
    settle();
    EXPECT_EQ(statusText(app->status.get()), "Downloading model\u2026 30%");
    EXPECT_TRUE(loader->loads().empty());
    EXPECT_EQ(models->downloads, (Lines{large, small}));

    models->finish(small);
    settle();
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->whisper, smallTranscriber);
    EXPECT_EQ(loader->loads(), std::vector<std::filesystem::path>{"/models/" + small});
}

// A load that ends after the user picked another model is dropped: the later load decides.
TEST_F(ModelLoadingTest, ALoadThatEndsAfterAnotherModelWasPickedIsDropped) {
    const std::string small = "ggml-small.en.bin";
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    models->chosen = [this] { return prefs->string(PrefKey::model).value_or(model); };
    models->complete[small] = true;
    auto smallTranscriber = std::make_shared<FakeTranscriber>();
    loader->add("/models/" + small, smallTranscriber);
    make();
    startup->launch();
    main.runUntilIdle();  // the default model's load is queued, not run
    startup->modelLoading().switchModel(small);
    statuses.clear();
    settle();
    EXPECT_EQ(loader->loads().size(), 2u);
    EXPECT_EQ(app->whisper, smallTranscriber);
    EXPECT_EQ(app->whisperModel, small);
    EXPECT_EQ(statuses, Lines{"Ready"});
    EXPECT_FALSE(logs.contains("model " + model + " load ok in 0 ms"));
}

}  // namespace

namespace {

// A loaded model is told the stored vocabulary (a new model counts it again); without one,
// nothing is asked of it.
TEST_F(ModelLoadingTest, ALoadedModelGetsTheStoredVocabulary) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    launch();
    EXPECT_TRUE(transcriber->vocabularies().empty());

    storeVocabulary(*prefs, {"Talvex", "Kubernetes"});
    settle();
    const std::string other = "ggml-small.en.bin";
    models->chosen = [this] { return prefs->string(PrefKey::model).value_or(model); };
    models->complete[other] = true;
    auto second = std::make_shared<FakeTranscriber>();
    second->setLeftOut(1);
    loader->add("/models/" + other, second);
    startup->modelLoading().switchModel(other);
    settle();
    ASSERT_EQ(app->whisper, second);
    using Vocabularies = std::vector<std::vector<std::string>>;
    EXPECT_EQ(second->vocabularies(), (Vocabularies{{"Talvex", "Kubernetes"}}));
    EXPECT_EQ(app->vocabularyLeftOut.get(), 1);
}

}  // namespace
