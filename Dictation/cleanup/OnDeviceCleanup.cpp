#include "Dictation/cleanup/OnDeviceCleanup.h"

#include <atomic>

#include "Dictation/base/Log.h"
#include "DictationKit/Cleanup.h"

OnDeviceRuntime::OnDeviceRuntime(std::shared_ptr<OnDeviceModel> model, TaskQueue& background,
                                 TaskQueue& utility, Clock& clock)
    : model_(std::move(model)), background_(background), utility_(utility), clock_(clock) {}

OnDeviceAvailability OnDeviceRuntime::availability() const {
    return OnDeviceAvailability::resolve(
        model_->osSupported(), [this] { return model_->availability(); },
        [this] { return model_->supportsCurrentLocale(); });
}

std::int64_t OnDeviceRuntime::contextSize() const {
    if (!model_->osSupported()) {
        return Cleanup::onDeviceContext;
    }
    return model_->contextSize().value_or(Cleanup::onDeviceContext);
}

void OnDeviceRuntime::prewarm(const std::optional<std::string>& reason) {
    if (!model_->osSupported() || availability().kind != OnDeviceAvailability::Kind::available) {
        return;
    }
    if (reason) {
        log(*reason + ": on-device prewarm");
    }
    {
        std::lock_guard guard(lock_);
        lastPrewarm_ = clock_.wallNow();
    }
    utility_.async([this] {
        auto session = model_->makeSession(std::string(Cleanup::systemPrompt));
        if (!session) {
            return;
        }
        session->prewarm();
        std::lock_guard guard(lock_);
        warmSession_ = std::move(session);
    });
}

std::optional<std::chrono::system_clock::time_point> OnDeviceRuntime::lastPrewarm() const {
    std::lock_guard guard(lock_);
    return lastPrewarm_;
}

std::shared_ptr<OnDeviceSession> OnDeviceRuntime::takeSession() {
    {
        std::lock_guard guard(lock_);
        if (warmSession_) {
            return std::exchange(warmSession_, nullptr);
        }
    }
    return model_->makeSession(std::string(Cleanup::systemPrompt));
}

CancelOperation OnDeviceRuntime::clean(const std::string& text, CleanupProvider::Done done) {
    const OnDeviceAvailability available = availability();
    if (available.kind != OnDeviceAvailability::Kind::available) {
        log("on-device cleanup: " + available.text());
        done(std::nullopt);
        return {};
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    background_.async([this, text, cancelled, done = std::move(done)] {
        if (cancelled->load()) {
            return;
        }
        const GenerationOptions options{0.0, Cleanup::maxTokens(text), cancelled};
        auto session = takeSession();
        if (!session) {
            log("on-device cleanup failed: no model");
            done(std::nullopt);
            return;
        }
        session->respond(Cleanup::userMessage(text), options,
                         [this, done](std::optional<std::string> content,
                                      const std::optional<std::string>& error) {
                             if (content && !error) {
                                 done(std::move(content));
                             } else {
                                 const std::string description = error.value_or("unknown error");
                                 log("on-device cleanup failed: " +
                                     description.substr(0, description.find('(')));
                                 done(std::nullopt);
                             }
                             prewarm(std::nullopt);
                         });
    });
    return [cancelled] { cancelled->store(true); };
}
