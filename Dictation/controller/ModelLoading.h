#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Dictation/controller/StartupServices.h"

class DictationController;
class Transcriber;
class TranscriberLoader;

// Loads the chosen Whisper model into the controller: a complete file is verified and loaded on
// the "whisper" queue, any other is downloaded first with its progress in the status. Only the
// chosen model's progress and end reach the status. Main thread unless a step says otherwise.
class ModelLoading : public std::enable_shared_from_this<ModelLoading> {
  public:
    struct Services {
        std::shared_ptr<DictationController> app;
        std::shared_ptr<ModelSource> models;
        std::shared_ptr<TranscriberLoader> loader;
    };

    static std::shared_ptr<ModelLoading> create(Services services);
    ModelLoading(const ModelLoading&) = delete;
    ModelLoading& operator=(const ModelLoading&) = delete;

    // Drops the loaded transcriber and loads the chosen model, downloading it when needed.
    void loadModel();
    // Stores `id` as the chosen model and loads it. Picking the chosen model again retries its
    // failed download and does nothing otherwise.
    void switchModel(const std::string& id);
    // Downloads the chosen model again when its last download failed and none runs.
    void retryDownload();
    // Whether the chosen model's last download failed (and none runs now).
    bool downloadFailed() const;

  private:
    explicit ModelLoading(Services services);
    void download(const std::string& id);
    void loaded(const std::string& id, std::shared_ptr<Transcriber> transcriber, std::int64_t ms);

    std::shared_ptr<DictationController> app_;
    std::shared_ptr<ModelSource> models_;
    std::shared_ptr<TranscriberLoader> loader_;
    // The models being downloaded (main queue only): a model chosen again while its download
    // runs is not downloaded twice.
    std::set<std::string> downloading_;
    // The models whose last download failed (main queue only).
    std::set<std::string> failed_;
};
