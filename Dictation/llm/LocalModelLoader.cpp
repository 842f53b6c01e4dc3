#include "Dictation/llm/LocalModelLoader.h"

#include "Dictation/base/Log.h"

void LocalModelLoader::choose(const WhisperModel& entry) {
    if (!store_.isPresent(entry)) {
        model_.setNotDownloaded();
        return;
    }
    ModelStore& store = store_;
    model_.load(
        store.modelPath(entry),
        [&store, entry]() -> std::optional<std::string> {
            const ModelStore::VerifyResult verified = store.verify(entry);
            switch (verified.kind) {
                case ModelStore::VerifyResult::Kind::ok:
                    return std::nullopt;
                case ModelStore::VerifyResult::Kind::redownload:
                    return "the file did not match its digest";
                case ModelStore::VerifyResult::Kind::failed:
                    return verified.text;
            }
            return verified.text;
        },
        [&store, entry](const std::string&) {
            if (std::filesystem::exists(store.modelPath(entry)) && store.quarantine(entry)) {
                log("model " + entry.id + " renamed to " + entry.id + ".bad");
            }
        });
}
