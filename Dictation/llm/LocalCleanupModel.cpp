#include "Dictation/llm/LocalCleanupModel.h"

#include "Dictation/base/Log.h"
#include "DictationKit/Cleanup.h"

namespace {

class LocalSession final : public OnDeviceSession {
  public:
    LocalSession(LocalCleanupModel& model, std::string instructions)
        : model_(model), instructions_(std::move(instructions)) {}
    // The instructions are decoded with the model itself.
    void prewarm() override {}
    void respond(const std::string& prompt, const GenerationOptions& options,
                 Reply reply) override {
        model_.respond(instructions_, prompt, options, std::move(reply));
    }

  private:
    LocalCleanupModel& model_;
    std::string instructions_;
};

}  // namespace

LocalCleanupModel::LocalCleanupModel(Options options) : options_(std::move(options)) {}

LocalCleanupModel::~LocalCleanupModel() {
    latest_->fetch_add(1);
    worker_.async([this] { engine_.reset(); });
}

void LocalCleanupModel::supersede(State state) {
    {
        std::lock_guard guard(lock_);
        state_ = state;
        contextSize_.reset();
    }
    latest_->fetch_add(1);
    worker_.async([this] { engine_.reset(); });
}

void LocalCleanupModel::setNotDownloaded() {
    supersede(State::notDownloaded);
}

void LocalCleanupModel::setDownloading(double fraction) {
    {
        std::lock_guard guard(lock_);
        fraction_ = fraction;
        if (state_ == State::downloading) {
            return;
        }
    }
    supersede(State::downloading);
}

void LocalCleanupModel::load(std::filesystem::path file, Check check, Failed failed) {
    const std::uint64_t mine = latest_->fetch_add(1) + 1;
    {
        std::lock_guard guard(lock_);
        state_ = State::loading;
        failure_.clear();
        contextSize_.reset();
    }
    worker_.async([this, mine, file = std::move(file), check = std::move(check),
                   failed = std::move(failed)] {
        auto latest = latest_;
        const std::function<bool()> current = [latest, mine] { return latest->load() == mine; };
        if (!current()) {
            return;
        }
        engine_.reset();
        std::optional<std::string> error = check ? check() : std::nullopt;
        if (!error) {
            if (auto refusal = tooLarge(file)) {
                log("local model " + file.filename().string() + " refused: " + *refusal);
                std::lock_guard guard(lock_);
                if (current()) {
                    state_ = State::failed;
                    failure_ = *refusal;
                }
                return;
            }
        }
        std::unique_ptr<LlamaEngine> engine;
        if (!error && current()) {
            std::string why;
            engine = LlamaEngine::load(file, options_.systemPrompt, options_.engine, current, why);
            if (!engine) {
                error = why;
            }
        }
        if (!current()) {
            return;  // a later choice took over; it reports for itself
        }
        if (error) {
            log("local model " + file.filename().string() + " failed: " + *error);
            {
                std::lock_guard guard(lock_);
                state_ = State::failed;
                failure_ = *error;
            }
            if (failed) {
                failed(*error);
            }
            return;
        }
        log("local model " + file.filename().string() + " loaded");
        std::lock_guard guard(lock_);
        contextSize_ = engine->contextSize();
        engine_ = std::move(engine);
        state_ = State::ready;
    });
}

std::optional<std::string> LocalCleanupModel::tooLarge(const std::filesystem::path& file) const {
    std::error_code error;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, error));
    const std::optional<std::int64_t> free =
        options_.freeMemory ? options_.freeMemory() : std::nullopt;
    if (error || !free || size + options_.memoryMargin <= *free) {
        return std::nullopt;
    }
    constexpr std::int64_t mb = std::int64_t{1} << 20;
    return "the model needs about " + std::to_string((size + options_.memoryMargin) / mb) +
           " MB of memory and " + std::to_string(*free / mb) + " MB are free";
}

LocalCleanupModel::State LocalCleanupModel::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::string LocalCleanupModel::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

double LocalCleanupModel::downloadFraction() const {
    std::lock_guard guard(lock_);
    return fraction_;
}

OnDeviceAvailability LocalCleanupModel::availability() const {
    std::lock_guard guard(lock_);
    switch (state_) {
        case State::ready:
            return OnDeviceAvailability::available;
        case State::notDownloaded:
            return OnDeviceAvailability::other("the model is not downloaded");
        case State::downloading:
            return OnDeviceAvailability::other("the model is downloading");
        case State::loading:
            return OnDeviceAvailability::other("the model is loading");
        case State::failed:
            return OnDeviceAvailability::other("the model could not be loaded: " + failure_);
    }
    return OnDeviceAvailability::other("the model could not be loaded");
}

std::optional<std::int64_t> LocalCleanupModel::contextSize() const {
    std::lock_guard guard(lock_);
    return contextSize_;
}

std::shared_ptr<OnDeviceSession> LocalCleanupModel::makeSession(const std::string& instructions) {
    return std::make_shared<LocalSession>(*this, instructions);
}

void LocalCleanupModel::respond(const std::string& instructions, const std::string& prompt,
                                const GenerationOptions& options, OnDeviceSession::Reply reply) {
    worker_.async([this, instructions, prompt, options, reply = std::move(reply)] {
        if (!engine_) {
            reply(std::nullopt, std::string("the model is not loaded"));
            return;
        }
        const std::atomic<bool>* cancelled = options.cancelled ? options.cancelled.get() : nullptr;
        LlamaEngine::Reply answer =
            engine_->reply(instructions, prompt, options.maximumResponseTokens, cancelled);
        if (answer.cutOff) {
            reply(std::string(Cleanup::cutOffReply), std::nullopt);
        } else if (answer.text) {
            reply(std::move(answer.text), std::nullopt);
        } else {
            reply(std::nullopt, answer.error);
        }
    });
}
