#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dictation/cleanup/OnDeviceModel.h"
#include "Dictation/llm/AvailableMemory.h"
#include "Dictation/llm/LlamaEngine.h"
#include "DictationKit/Dispatch.h"

// The on-device model of Linux: a local language model on llama.cpp. The model is loaded, kept
// and asked on one worker thread of its own, never the caller's; the state tells the controller
// whether cleanup can use it.
class LocalCleanupModel final : public OnDeviceModel {
  public:
    enum class State { notDownloaded, downloading, loading, ready, failed };

    struct Options {
        std::string systemPrompt;  // decoded once at load and kept
        LlamaEngine::Options engine;
        // The free memory a load may use; a model file larger than it less `memoryMargin` (the
        // context and the working buffers) is refused.
        std::function<std::optional<std::int64_t>()> freeMemory = availableMemory;
        std::int64_t memoryMargin = std::int64_t{256} << 20;
    };

    // Runs on the worker before the load; an error stops it (the file is not loaded).
    using Check = std::function<std::optional<std::string>()>;
    // Runs on the worker when the file could not be used, with the reason.
    using Failed = std::function<void(const std::string& reason)>;

    explicit LocalCleanupModel(Options options);
    // A load in progress is stopped; the model is freed on the worker.
    ~LocalCleanupModel() override;
    LocalCleanupModel(const LocalCleanupModel&) = delete;
    LocalCleanupModel& operator=(const LocalCleanupModel&) = delete;

    // The chosen model's file is not on disk, or is arriving (`fraction` of it so far). Either
    // stops a load in progress and frees the loaded model.
    void setNotDownloaded();
    void setDownloading(double fraction);
    // Loads `file` on the worker (after `check`), replacing the loaded model; a later load, or
    // one of the two calls above, stops this one. A file too large for the free memory is
    // refused (failed, without `failed`: the file itself is fine).
    void load(std::filesystem::path file, Check check, Failed failed);

    State state() const;
    // Why the last load failed; the download's progress while downloading.
    std::string failure() const;
    double downloadFraction() const;
    // Waits until the worker has run everything queued so far (tests; not from the worker).
    void drain() { worker_.drain(); }

    bool osSupported() const override { return true; }
    // Available when ready; otherwise "other" with the state's words ("the model is loading", …).
    OnDeviceAvailability availability() const override;
    bool supportsCurrentLocale() const override { return true; }
    std::optional<std::int64_t> contextSize() const override;
    std::shared_ptr<OnDeviceSession> makeSession(const std::string& instructions) override;

    // One reply on the worker (see OnDeviceSession::respond).
    void respond(const std::string& instructions, const std::string& prompt,
                 const GenerationOptions& options, OnDeviceSession::Reply reply);

  private:
    void supersede(State state);
    // Why `file` does not fit the free memory, if it does not.
    std::optional<std::string> tooLarge(const std::filesystem::path& file) const;

    Options options_;
    mutable std::mutex lock_;
    State state_ = State::notDownloaded;
    std::string failure_;
    double fraction_ = 0.0;
    std::optional<std::int64_t> contextSize_;
    // Bumped by every load and state change: a load that is no longer the latest stops.
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<LlamaEngine> engine_;  // only on the worker
    SerialQueue worker_{"local-model"};    // last: it finishes before the rest goes
};
