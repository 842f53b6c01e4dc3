#include "Dictation/llm/LlamaEngine.h"

#include <llama.h>

#include <algorithm>
#include <array>

#include "Dictation/base/Log.h"
#include "Dictation/llm/LlamaLog.h"
#include "Dictation/llm/PromptLookup.h"
#include "Dictation/speech/SpeechDevices.h"

void LlamaEngine::ModelFree::operator()(llama_model* model) const {
    llama_model_free(model);
}

void LlamaEngine::ContextFree::operator()(llama_context* context) const {
    llama_free(context);
}

LlamaEngine::~LlamaEngine() = default;

std::unique_ptr<LlamaEngine> LlamaEngine::load(const std::filesystem::path& file,
                                               const std::string& systemPrompt,
                                               const Options& options,
                                               const std::function<bool()>& keepLoading,
                                               std::string& error) {
    routeLlamaLog();
    llama_backend_init();
    auto engine = std::make_unique<LlamaEngine>(Key{});
    engine->options_ = options;
    engine->keepLoading_ = &keepLoading;

    // On the chosen GPU device with every layer; else on the CPU, where no device of the shared
    // ggml (a Vulkan GPU, or Mesa's software device) holds its layers or takes over its batches.
    ggml_backend_dev_t gpu = options.gpu ? SpeechDevices::gpuDevice(*options.gpu) : nullptr;
    const auto loadOn = [&](ggml_backend_dev_t device) {
        std::array<ggml_backend_dev_t, 2> devices{device, nullptr};
        llama_model_params modelParams = llama_model_default_params();
        modelParams.devices = devices.data();
        modelParams.n_gpu_layers = device != nullptr ? 999 : 0;
        modelParams.progress_callback = [](float, void* data) {
            return (*static_cast<const std::function<bool()>*>(data))();
        };
        modelParams.progress_callback_user_data = const_cast<std::function<bool()>*>(&keepLoading);
        engine->model_.reset(llama_model_load_from_file(file.c_str(), modelParams));
    };
    loadOn(gpu);
    if (!engine->model_ && gpu != nullptr && keepLoading()) {
        log(std::string("cleanup model: it did not load on ") + ggml_backend_dev_description(gpu) +
            "; it runs on the cpu");
        gpu = nullptr;
        loadOn(nullptr);
    }
    if (!engine->model_) {
        error = keepLoading() ? "the model file could not be loaded" : "the load was stopped";
        return nullptr;
    }

    llama_context_params contextParams = llama_context_default_params();
    const auto trained =
        static_cast<std::uint32_t>(std::max(llama_model_n_ctx_train(engine->model_.get()), 1));
    contextParams.n_ctx = std::min(options.contextSize, trained);
    contextParams.n_batch = contextParams.n_ctx;
    contextParams.n_threads = options.threads;
    contextParams.n_threads_batch = options.threads;
    contextParams.no_perf = true;
    contextParams.op_offload = gpu != nullptr;
    engine->context_.reset(llama_init_from_model(engine->model_.get(), contextParams));
    if (!engine->context_) {
        error = "the model's context could not be made";
        return nullptr;
    }
    engine->device_ = gpu != nullptr ? std::string(ggml_backend_dev_description(gpu)) : "";
    log("cleanup model device: " + (gpu != nullptr
                                        ? engine->device_ + " (vulkan)"
                                        : "cpu, " + std::to_string(options.threads) + " threads"));
    llama_set_abort_callback(
        engine->context_.get(),
        [](void* data) {
            const auto* self = static_cast<const LlamaEngine*>(data);
            if (self->cancelled_ != nullptr && self->cancelled_->load()) {
                return true;
            }
            return self->keepLoading_ != nullptr && !(*self->keepLoading_)();
        },
        engine.get());

    if (llama_model_is_recurrent(engine->model_.get()) ||
        llama_model_is_hybrid(engine->model_.get())) {
        engine->options_.savedPrefixState = true;
        engine->options_.draftTokens = 0;
    }

    const char* chatTemplate = llama_model_chat_template(engine->model_.get(), nullptr);
    if (chatTemplate == nullptr) {
        error = "the model file has no chat template";
        return nullptr;
    }
    engine->template_ = chatTemplate;
    if (!engine->chat("", std::string("x"), true)) {
        error = "the model's chat template is not supported";
        return nullptr;
    }
    engine->system_ = systemPrompt;
    // The prefix is the system turn when the whole chat starts with it.
    const auto prefix = engine->chat(systemPrompt, std::nullopt, false);
    const auto whole = engine->chat(systemPrompt, std::string("x"), true);
    if (prefix && whole && whole->starts_with(*prefix)) {
        engine->prefixText_ = *prefix;
        engine->prefix_ = engine->tokenize(*prefix);
    }
    bool decoded = false;
    if (!engine->restorePrefix(decoded)) {
        error =
            keepLoading() ? "the model could not read the instructions" : "the load was stopped";
        return nullptr;
    }
    engine->savePrefixState();
    engine->keepLoading_ = nullptr;
    return engine;
}

std::optional<std::string> LlamaEngine::chat(const std::string& system,
                                             const std::optional<std::string>& user,
                                             bool addAssistant) const {
    std::vector<llama_chat_message> messages{{"system", system.c_str()}};
    if (user) {
        messages.push_back({"user", user->c_str()});
    }
    std::vector<char> buffer(2 * (system.size() + user.value_or("").size()) + 256);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::int32_t length = llama_chat_apply_template(
            template_.c_str(), messages.data(), messages.size(), addAssistant, buffer.data(),
            static_cast<std::int32_t>(buffer.size()));
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) <= buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

std::vector<std::int32_t> LlamaEngine::tokenize(const std::string& text, bool special) const {
    const llama_vocab* vocab = llama_model_get_vocab(model_.get());
    std::vector<llama_token> tokens(text.size() + 8);
    std::int32_t count =
        llama_tokenize(vocab, text.data(), static_cast<std::int32_t>(text.size()), tokens.data(),
                       static_cast<std::int32_t>(tokens.size()), false, special);
    if (count < 0) {
        tokens.resize(static_cast<std::size_t>(-count));
        count =
            llama_tokenize(vocab, text.data(), static_cast<std::int32_t>(text.size()),
                           tokens.data(), static_cast<std::int32_t>(tokens.size()), false, special);
    }
    tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
    return tokens;
}

int LlamaEngine::decode(std::vector<std::int32_t>& tokens) {
    if (tokens.empty()) {
        return 0;
    }
    return llama_decode(
        context_.get(),
        llama_batch_get_one(tokens.data(), static_cast<std::int32_t>(tokens.size())));
}

bool LlamaEngine::restorePrefix(bool& decoded) {
    decoded = false;
    llama_memory_t memory = llama_get_memory(context_.get());
    const auto kept = static_cast<llama_pos>(prefix_.size());
    if (options_.savedPrefixState) {
        llama_memory_clear(memory, true);
        if (!prefixState_.empty() && llama_state_seq_set_data(context_.get(), prefixState_.data(),
                                                              prefixState_.size(), 0) != 0) {
            return true;
        }
    } else if (prefixInMemory_ && kept > 0 && llama_memory_seq_pos_max(memory, 0) >= kept - 1 &&
               llama_memory_seq_rm(memory, 0, kept, -1)) {
        return true;
    }
    // The memory cannot drop a tail, has no saved state, or holds no prefix (none yet, or another
    // system turn's chat): start over and decode it again.
    llama_memory_clear(memory, true);
    decoded = true;
    std::vector<std::int32_t> prefix = prefix_;
    prefixInMemory_ = decode(prefix) == 0;
    return prefixInMemory_;
}

void LlamaEngine::savePrefixState() {
    if (!options_.savedPrefixState || prefix_.empty()) {
        return;
    }
    prefixState_.resize(llama_state_seq_get_size(context_.get(), 0));
    const std::size_t written =
        llama_state_seq_get_data(context_.get(), prefixState_.data(), prefixState_.size(), 0);
    prefixState_.resize(written);
}

LlamaEngine::Reply LlamaEngine::reply(const std::string& system, const std::string& user,
                                      std::int64_t maxTokens, const std::atomic<bool>* cancelled) {
    cancelled_ = cancelled;
    struct Reset {
        const std::atomic<bool>*& field;
        ~Reset() { field = nullptr; }
    } reset{cancelled_};

    Reply result;
    const bool fromPrefix = system == system_ && !prefix_.empty();
    auto tokens = promptTokens(system, user, fromPrefix);
    if (!tokens) {
        return {std::nullopt, "the chat template failed", false};
    }
    if (fromPrefix) {
        if (!restorePrefix(result.prefixDecoded)) {
            const bool stopped = cancelled != nullptr && cancelled->load();
            return {std::nullopt, stopped ? "cancelled" : "the instructions could not be restored",
                    stopped};
        }
    } else {
        llama_memory_clear(llama_get_memory(context_.get()), true);
        prefixInMemory_ = false;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model_.get());
    llama_memory_t memory = llama_get_memory(context_.get());
    const auto nextPosition = [memory] { return llama_memory_seq_pos_max(memory, 0) + 1; };
    const std::int64_t contextSize = llama_n_ctx(context_.get());
    const std::int64_t room =
        contextSize - nextPosition() - static_cast<std::int64_t>(tokens->size()) - 1;
    if (room <= 0) {
        return {std::nullopt, "the transcript does not fit the model's context", false};
    }
    maxTokens = std::min(maxTokens, room);
    // The draft's source: the transcript as plain text (a control token's name in it is text).
    const std::vector<std::int32_t> source = tokenize(user, false);

    std::string text;
    std::vector<std::int32_t> generated;
    const auto stop = [&](int status) -> std::optional<Reply> {
        if (status == 2) {
            return Reply{std::nullopt, "cancelled", true};
        }
        if (status != 0) {
            return Reply{std::nullopt, "decoding failed (" + std::to_string(status) + ")", false};
        }
        return std::nullopt;
    };
    const auto emit = [&](std::int32_t token) {
        generated.push_back(token);
        char piece[256];
        const std::int32_t length =
            llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        if (length > 0) {
            text.append(piece, static_cast<std::size_t>(length));
        }
        if (options_.onToken) {
            options_.onToken(static_cast<std::int64_t>(generated.size()));
        }
    };

    if (auto stopped = stop(decodeAt(*tokens, false))) {
        return *stopped;
    }
    std::int32_t next = greedy(static_cast<std::int32_t>(tokens->size()) - 1);
    while (!llama_vocab_is_eog(vocab, next)) {
        if (static_cast<std::int64_t>(generated.size()) >= maxTokens) {
            result.cutOff = true;
            result.error = "the reply did not end within its token limit";
            break;
        }
        emit(next);
        const auto left = static_cast<std::size_t>(maxTokens) - generated.size();
        std::vector<std::int32_t> step{next};
        const std::vector<std::int32_t> guess =
            PromptLookup::draft(source, generated, std::min(options_.draftTokens, left));
        step.insert(step.end(), guess.begin(), guess.end());
        const llama_pos first = nextPosition();
        ++result.steps;
        if (auto stopped = stop(decodeAt(step, true))) {
            return *stopped;
        }
        // Keep the guessed tokens as long as each is the model's own greedy choice.
        std::size_t kept = 0;
        std::int32_t predicted = greedy(0);
        while (kept < guess.size() && guess[kept] == predicted &&
               !llama_vocab_is_eog(vocab, predicted) &&
               static_cast<std::int64_t>(generated.size()) < maxTokens) {
            emit(predicted);
            ++kept;
            predicted = greedy(static_cast<std::int32_t>(kept));
        }
        if (kept < guess.size()) {
            llama_memory_seq_rm(memory, 0, first + 1 + static_cast<llama_pos>(kept), -1);
        }
        next = predicted;
    }
    result.tokens = static_cast<std::int64_t>(generated.size());
    result.text = std::move(text);
    return result;
}

std::optional<std::vector<std::int32_t>> LlamaEngine::promptTokens(const std::string& system,
                                                                   const std::string& user,
                                                                   bool fromPrefix) const {
    // The template's own text may hold control tokens; the transcript is plain text, so it is
    // rendered as a placeholder and tokenized on its own.
    static const std::string placeholder = "\x01transcript\x01";
    const auto whole = chat(system, placeholder, true);
    if (!whole) {
        return std::nullopt;
    }
    const std::size_t start = fromPrefix ? prefixText_.size() : 0;
    const std::size_t at = whole->find(placeholder, start);
    if (at == std::string::npos || whole->find(placeholder, at + 1) != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::int32_t> tokens = tokenize(whole->substr(start, at - start));
    const std::vector<std::int32_t> content = tokenize(user, false);
    const std::vector<std::int32_t> after = tokenize(whole->substr(at + placeholder.size()));
    tokens.insert(tokens.end(), content.begin(), content.end());
    tokens.insert(tokens.end(), after.begin(), after.end());
    return tokens;
}

int LlamaEngine::decodeAt(const std::vector<std::int32_t>& tokens, bool allLogits) {
    struct BatchFree {
        llama_batch batch;
        ~BatchFree() { llama_batch_free(batch); }
    } owned{llama_batch_init(static_cast<std::int32_t>(tokens.size()), 0, 1)};
    llama_batch& batch = owned.batch;
    const llama_pos start = llama_memory_seq_pos_max(llama_get_memory(context_.get()), 0) + 1;
    batch.n_tokens = static_cast<std::int32_t>(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        batch.token[i] = tokens[i];
        batch.pos[i] = start + static_cast<llama_pos>(i);
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = static_cast<std::int8_t>(allLogits || i + 1 == tokens.size());
    }
    return llama_decode(context_.get(), batch);
}

std::int32_t LlamaEngine::greedy(std::int32_t index) const {
    const std::int32_t nVocab = llama_vocab_n_tokens(llama_model_get_vocab(model_.get()));
    const float* logits = llama_get_logits_ith(context_.get(), index);
    return static_cast<std::int32_t>(std::max_element(logits, logits + nVocab) - logits);
}

std::int64_t LlamaEngine::contextSize() const {
    return static_cast<std::int64_t>(llama_n_ctx(context_.get()));
}
