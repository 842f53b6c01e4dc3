#include "Dictation/controller/ModelLoading.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/Status.h"
#include "DictationKit/Weakly.h"

namespace {

// Turns download fractions into whole percentages and tells only the changes. Used on the
// download's thread.
class PercentFilter {
  public:
    std::optional<int> changed(double fraction) {
        const int percent = static_cast<int>(std::trunc(fraction * 100.0));
        std::lock_guard lock(mutex_);
        if (last_ == percent) {
            return std::nullopt;
        }
        last_ = percent;
        return percent;
    }

  private:
    std::mutex mutex_;
    std::optional<int> last_;
};

}  // namespace

std::shared_ptr<ModelLoading> ModelLoading::create(Services services) {
    return std::shared_ptr<ModelLoading>(new ModelLoading(std::move(services)));
}

ModelLoading::ModelLoading(Services services)
    : app_(std::move(services.app)),
      models_(std::move(services.models)),
      loader_(std::move(services.loader)) {}

void ModelLoading::loadModel() {
    const std::string id = models_->chosenId();
    app_->whisper.reset();
    app_->whisperModel.clear();
    if (!models_->isComplete(id)) {
        download(id);
        return;
    }
    app_->status = Status{Status::Kind::loadingModel};
    app_->whisperQueue->async([weak = weak_from_this(), models = models_, loader = loader_,
                               &main = app_->main(), id] {
        const ModelSource::Verification verified = models->verify(id);
        if (verified.kind == ModelSource::Verification::Kind::redownload) {
            asyncWeakly(main, weak, [](ModelLoading& self) { self.loadModel(); });
            return;
        }
        if (verified.kind == ModelSource::Verification::Kind::failed) {
            log(verified.message);
            asyncWeakly(main, weak, [id](ModelLoading& self) {
                if (self.models_->chosenId() == id) {
                    self.app_->status = Status{Status::Kind::modelLoadFailed};
                }
            });
            return;
        }
        const std::int64_t start = main.nowMs();
        std::shared_ptr<Transcriber> transcriber = loader->load(models->folder() / id);
        const std::int64_t ms = main.nowMs() - start;
        asyncWeakly(main, weak, [id, transcriber = std::move(transcriber), ms](ModelLoading& self) {
            self.loaded(id, transcriber, ms);
        });
    });
}

void ModelLoading::download(const std::string& id) {
    app_->status = Status::downloading(std::nullopt);
    if (!downloading_.insert(id).second) {
        return;
    }
    failed_.erase(id);
    // A download goes on when the user picks another model meanwhile, but only the chosen
    // model's progress and end reach the status.
    auto percents = std::make_shared<PercentFilter>();
    MainQueue& main = app_->main();
    models_->download(
        id,
        [weak = weak_from_this(), &main, percents, id](double fraction) {
            if (auto percent = percents->changed(fraction)) {
                asyncWeakly(main, weak, [p = *percent, id](ModelLoading& self) {
                    if (self.models_->chosenId() == id) {
                        self.app_->status = Status::downloading(p);
                    }
                });
            }
        },
        [weak = weak_from_this(), &main, id](std::optional<std::string> error) {
            asyncWeakly(main, weak, [error = std::move(error), id](ModelLoading& self) {
                self.downloading_.erase(id);
                if (error) {
                    log("model download failed: " + *error);
                    self.failed_.insert(id);
                }
                if (self.models_->chosenId() != id) {
                    return;
                }
                if (error) {
                    self.app_->status = Status{Status::Kind::modelDownloadFailed};
                } else {
                    self.loadModel();
                }
            });
        });
}

void ModelLoading::loaded(const std::string& id, std::shared_ptr<Transcriber> transcriber,
                          std::int64_t ms) {
    // The user picked another model while this one loaded: its own load follows.
    if (models_->chosenId() != id) {
        return;
    }
    const bool ok = transcriber != nullptr;
    app_->whisper = std::move(transcriber);
    app_->whisperModel = ok ? id : std::string();
    app_->status = ok ? app_->readyStatus() : Status{Status::Kind::modelLoadFailed};
    log("model " + id + " load " + (ok ? "ok" : "FAILED") + " in " + std::to_string(ms) + " ms");
    app_->vocabularyLeftOut = 0;
    if (ok && !storedVocabulary(app_->prefs()).empty()) {
        app_->applyVocabulary();
    }
}

void ModelLoading::switchModel(const std::string& id) {
    if (id == models_->chosenId()) {
        retryDownload();
        return;
    }
    app_->prefs().setString(PrefKey::model, id);
    log("model switched to " + id);
    loadModel();
}

bool ModelLoading::downloadFailed() const {
    const std::string id = models_->chosenId();
    return failed_.contains(id) && !downloading_.contains(id);
}

void ModelLoading::retryDownload() {
    if (!downloadFailed()) {
        return;
    }
    log("model download retried");
    loadModel();
}
