#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/speech/ModelPreferences.h"
#include "Dictation/speech/WhisperModel.h"
#include "DictationKit/Clock.h"
#include "DictationKit/ModelStamp.h"

class SerialQueue;

// The Whisper model files on disk: which model is chosen, whether its file is there, the
// SHA-256 verification with its stamps, the quarantine of rejected files and the download.
// A download writes the part file, which an interrupted download leaves for the next try to
// resume where the server allows it. Nothing here touches the user interface; hashing and
// downloading never run on the main thread.
class ModelStore {
  public:
    // The public whisper.cpp model repository; a model's URL is this followed by its id.
    static inline const std::string defaultBaseURL =
        "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";

    // What the store works with: the catalogue, where files come from and where they go.
    struct Config {
        std::vector<WhisperModel> catalogue = WhisperModel::all;
        std::string baseURL = defaultBaseURL;
        std::filesystem::path folder = defaultFolder();
        // A GPU device runs the models: the default is then the catalogue's first model rather
        // than the fast one.
        bool gpuFound = false;

        // The defaults with the overrides of TALVEX_MODEL_BASE_URL (an http or https URL) and
        // TALVEX_MODEL_CATALOG (a catalogue file); an override that is not valid is logged
        // and the default is used.
        static Config fromEnvironment();
    };

    // $XDG_DATA_HOME (default ~/.local/share) / Dictation/models
    static std::filesystem::path defaultFolder();

    // An error of the download with the text it reports.
    class DownloadError : public std::exception {
      public:
        explicit DownloadError(std::optional<std::string> description)
            : errorDescription(std::move(description)) {}
        const char* what() const noexcept override {
            return errorDescription ? errorDescription->c_str() : "";
        }
        std::optional<std::string> errorDescription;
    };

    // The outcome of a verification before a load.
    struct VerifyResult {
        enum class Kind { ok, redownload, failed };
        Kind kind = Kind::ok;
        std::string text;  // why, for failed

        static VerifyResult ok() { return {Kind::ok, {}}; }
        static VerifyResult redownload() { return {Kind::redownload, {}}; }
        static VerifyResult failed(std::string why) { return {Kind::failed, std::move(why)}; }
        bool operator==(const VerifyResult&) const = default;
    };

    // Called on the download's thread with bytes so far ÷ the catalogue size (not clamped).
    using Progress = std::function<void(double fraction)>;
    // Called once on the download's thread: nothing on success, else the error's description.
    using Completion = std::function<void(std::optional<std::string> error)>;

    // One download: the model and the two functions; `done` is cleared once it has run.
    struct Downloader {
        Downloader(WhisperModel model, Progress progress, Completion done);
        WhisperModel model;
        Progress progress;
        Completion done;
        // Calls `done` with `error` (or none) the first time; later calls do nothing.
        void end(std::optional<std::string> error);
    };

    ModelStore(Config config, ModelPreferences& preferences, Clock& clock);
    // A download in flight is cancelled (it ends with an error) and waited for.
    ~ModelStore();
    ModelStore(const ModelStore&) = delete;
    ModelStore& operator=(const ModelStore&) = delete;

    const std::vector<WhisperModel>& catalogue() const { return config_.catalogue; }

    // The models folder, created (with its parents) when asked for; a failure is ignored.
    std::filesystem::path folder() const;
    std::filesystem::path modelPath(const WhisperModel& model) const;
    std::filesystem::path partPath(const WhisperModel& model) const;
    std::filesystem::path badPath(const WhisperModel& model) const;

    // The catalogue entry named by "model"; when it names none, the default for the device
    // (`ModelDefault`).
    WhisperModel current() const;
    // Whether the model file exists with exactly the catalogue size.
    bool isPresent(const WhisperModel& model) const;
    // The identity of the model file (following links); nothing when it cannot be read.
    std::optional<ModelStamp::Fingerprint> fingerprint(const WhisperModel& model) const;
    // Lowercase hex SHA-256 of a file, read in 8 MiB chunks; throws std::system_error when it
    // cannot be opened or read.
    static std::string sha256Hex(const std::filesystem::path& file);
    // Stamps the model with `digest` unless the file is gone or differs from `before`.
    void recordStamp(const WhisperModel& model, const std::string& digest,
                     const std::optional<ModelStamp::Fingerprint>& before);
    // Moves the model file to the bad path (true when there was nothing to move).
    bool quarantine(const WhisperModel& model);
    // Checks the file before a load; hashes it only when its stamp does not vouch for it.
    VerifyResult verify(const WhisperModel& model);
    // Downloads the model on the store's transfer thread and returns at once. A part file left
    // by an earlier try is resumed with a range request (`DownloadResume`); a body longer than
    // the catalogue size is cut off and its part file removed; a file with the wrong digest is
    // moved to the bad path.
    void download(const WhisperModel& model, Progress progress, Completion completion);
    // Removes the leftovers of earlier runs from the models folder (`DownloadResume::isLeftover`)
    // on the transfer thread, before any download asked for later; returns at once.
    void removeLeftovers();

    // The stamp map: "modelStamps" as a map of texts, empty when it is anything else.
    nlohmann::json stamps() const;

  private:
    // The byte a download of `model` starts from, by its part file.
    std::int64_t resumePoint(const WhisperModel& model) const;
    void transfer(Downloader& downloader);
    void finish(Downloader& downloader);

    Config config_;
    ModelPreferences& preferences_;
    Clock& clock_;
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SerialQueue> transfers_;  // last: it finishes before the rest goes
};
