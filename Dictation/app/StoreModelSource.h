#pragma once

#include <string>

#include "Dictation/controller/StartupServices.h"
#include "Dictation/speech/ModelStore.h"

// The model store as the start-up sees it: models by id, the chosen one from "model".
class StoreModelSource final : public ModelSource {
  public:
    explicit StoreModelSource(ModelStore& store) : store_(store) {}

    std::string chosenId() override { return store_.current().id; }
    bool isComplete(const std::string& id) override { return store_.isPresent(model(id)); }
    Verification verify(const std::string& id) override {
        const ModelStore::VerifyResult result = store_.verify(model(id));
        switch (result.kind) {
            case ModelStore::VerifyResult::Kind::ok:
                return {Verification::Kind::verified, {}};
            case ModelStore::VerifyResult::Kind::redownload:
                return {Verification::Kind::redownload, {}};
            case ModelStore::VerifyResult::Kind::failed:
                break;
        }
        return {Verification::Kind::failed, result.text};
    }
    std::filesystem::path folder() override { return store_.folder(); }
    void download(const std::string& id, Progress progress, Completion completion) override {
        store_.download(model(id), std::move(progress), std::move(completion));
    }

  private:
    // The catalogue entry with `id`; the chosen model when there is none.
    WhisperModel model(const std::string& id) const {
        for (const WhisperModel& m : store_.catalogue()) {
            if (m.id == id) {
                return m;
            }
        }
        return store_.current();
    }

    ModelStore& store_;
};
