#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Dictation/speech/Transcriber.h"

// A transcriber double: answers with scripted results and records every call. Safe to call
// from the whisper queue while the test reads it on the main thread.
class FakeTranscriber final : public Transcriber {
  public:
    struct Call {
        std::size_t sampleCount = 0;
        std::vector<float> samples;
        std::string language;
        // A preview run's flag.
        std::shared_ptr<AbortFlag> abort;
        // A final run's flag (transcribeFinal); none for runs that cannot be stopped.
        std::shared_ptr<AbortFlag> stop;
    };

    // Results handed out in order; once they run out, `fallback` answers.
    void enqueue(WhisperResult result) {
        std::lock_guard guard(mutex_);
        queued_.push_back(std::move(result));
    }
    void setFallback(WhisperResult result) {
        std::lock_guard guard(mutex_);
        fallback_ = std::move(result);
    }
    // Runs inside transcribe, on the caller's thread, before the result is chosen (for example
    // to block until the test lets the run finish, or to raise the flag mid-run).
    void setDuring(std::function<void(const Call&)> during) {
        std::lock_guard guard(mutex_);
        during_ = std::move(during);
    }

    WhisperResult transcribe(const std::vector<float>& samples, const std::string& language,
                             const std::shared_ptr<AbortFlag>& abort) override {
        return run({samples.size(), samples, language, abort, nullptr});
    }
    WhisperResult transcribeFinal(const std::vector<float>& samples, const std::string& language,
                                  const std::shared_ptr<AbortFlag>& stop) override {
        return run({samples.size(), samples, language, nullptr, stop});
    }

    // Records the terms; answers `leftOut` for each call.
    std::size_t setVocabulary(const std::vector<std::string>& terms) override {
        std::lock_guard guard(mutex_);
        vocabularies_.push_back(terms);
        return leftOut_;
    }
    void setLeftOut(std::size_t count) {
        std::lock_guard guard(mutex_);
        leftOut_ = count;
    }
    std::vector<std::vector<std::string>> vocabularies() const {
        std::lock_guard guard(mutex_);
        return vocabularies_;
    }

    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::size_t callCount() const {
        std::lock_guard guard(mutex_);
        return calls_.size();
    }

  private:
    WhisperResult run(const Call& call) {
        std::function<void(const Call&)> during;
        {
            std::lock_guard guard(mutex_);
            calls_.push_back(call);
            during = during_;
        }
        if (during) {
            during(call);
        }
        std::lock_guard guard(mutex_);
        // Like the real transcriber: a raised flag ends the run empty and aborted.
        const auto& flag = call.abort ? call.abort : call.stop;
        if (flag && flag->value()) {
            return {"", 1.0f, 1.0f, true};
        }
        if (queued_.empty()) {
            return fallback_;
        }
        WhisperResult next = std::move(queued_.front());
        queued_.pop_front();
        return next;
    }

    mutable std::mutex mutex_;
    std::deque<WhisperResult> queued_;
    WhisperResult fallback_{};
    std::function<void(const Call&)> during_;
    std::vector<Call> calls_;
    std::vector<std::vector<std::string>> vocabularies_;
    std::size_t leftOut_ = 0;
};

// Loads fake transcribers: a path that was added gives its transcriber, any other fails.
class FakeTranscriberLoader final : public TranscriberLoader {
  public:
    void add(const std::filesystem::path& path, std::shared_ptr<Transcriber> transcriber) {
        std::lock_guard guard(mutex_);
        models_[path] = std::move(transcriber);
    }
    std::shared_ptr<Transcriber> load(const std::filesystem::path& path) override {
        std::lock_guard guard(mutex_);
        loads_.push_back(path);
        const auto it = models_.find(path);
        return it == models_.end() ? nullptr : it->second;
    }
    std::vector<std::filesystem::path> loads() const {
        std::lock_guard guard(mutex_);
        return loads_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<Transcriber>> models_;
    std::vector<std::filesystem::path> loads_;
};
