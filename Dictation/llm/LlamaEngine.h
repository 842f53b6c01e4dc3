#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct llama_model;
struct llama_context;

// One llama.cpp model with the one context it keeps for its whole life. The system prompt's part
// of the chat (the prefix) is decoded once at load; each reply removes what came after it from
// the context's memory and decodes only the new turn. Replies are greedy. Everything here runs on
// the caller's thread: the owner keeps it on one worker.
class LlamaEngine {
  public:
    struct Options {
        std::int32_t threads = 2;
        // The GPU device that holds the model's layers, by its place among ggml's GPU devices
        // (the speech models' numbering); none: the CPU. A model that does not load there runs
        // on the CPU.
        std::optional<int> gpu = std::nullopt;
        std::uint32_t contextSize = 4096;
        // Prompt-lookup drafting: at most this many tokens guessed from the transcript are
        // checked with each decoding step (0: one token a step). The reply is the same either
        // way; only the number of steps differs.
        std::size_t draftTokens = 8;
        // Keep the prefix as a saved copy of its state, restored before each reply, instead of
        // dropping what came after it from the memory. Models whose memory cannot drop a tail
        // (recurrent and hybrid ones) always do, and decode without drafting, whose rejected
        // guesses must be dropped.
        bool savedPrefixState = false;
        // Called after each generated token with the number generated so far (tests).
        std::function<void(std::int64_t)> onToken = nullptr;
    };

    struct Reply {
        std::optional<std::string> text;  // the reply, or nothing with `error`
        std::string error;
        bool cancelled = false;
        bool cutOff = false;  // the reply reached its token limit before it ended (`text` so far)
        std::int64_t tokens = 0;     // tokens generated
        std::int64_t steps = 0;      // decoding steps after the prompt
        bool prefixDecoded = false;  // the kept prefix had to be decoded again first
    };

    // Loads the model and decodes the prefix of `systemPrompt`; nothing with the reason in
    // `error` when the file is no usable model. Loading stops (failing) once `keepLoading` says
    // false.
    static std::unique_ptr<LlamaEngine> load(const std::filesystem::path& file,
                                             const std::string& systemPrompt,
                                             const Options& options,
                                             const std::function<bool()>& keepLoading,
                                             std::string& error);
    ~LlamaEngine();
    LlamaEngine(const LlamaEngine&) = delete;
    LlamaEngine& operator=(const LlamaEngine&) = delete;

    // The greedy reply to `user` after `system`, at most `maxTokens` tokens. Once `cancelled` is
    // set the decoding in progress stops (llama.cpp's abort callback) and the reply is cancelled.
    Reply reply(const std::string& system, const std::string& user, std::int64_t maxTokens,
                const std::atomic<bool>* cancelled);

    // The tokens of the chat of `system` and `user` (after the kept prefix when `fromPrefix`),
    // ending with the assistant's start; the user's text stays text even where it spells a
    // control token. Nothing when the template cannot render the chat.
    std::optional<std::vector<std::int32_t>> promptTokens(const std::string& system,
                                                          const std::string& user,
                                                          bool fromPrefix) const;

    std::int64_t contextSize() const;
    // How many tokens the kept prefix holds (0 when the template gives none).
    std::size_t prefixLength() const { return prefix_.size(); }

    // Made only by load().
    struct Key {
        explicit Key() = default;
    };
    explicit LlamaEngine(Key) {}

    // The GPU device the model runs on; empty on the CPU.
    const std::string& device() const { return device_; }

  private:
    std::optional<std::string> chat(const std::string& system,
                                    const std::optional<std::string>& user,
                                    bool addAssistant) const;
    std::vector<std::int32_t> tokenize(const std::string& text, bool special = true) const;
    // 0 on success, 2 when aborted, else llama_decode's error.
    int decode(std::vector<std::int32_t>& tokens);
    // Decodes `tokens` at the end of sequence 0 with the logits of every token (or of the last
    // alone); 0 on success, 2 when aborted, else llama_decode's error.
    int decodeAt(const std::vector<std::int32_t>& tokens, bool allLogits);
    std::int32_t greedy(std::int32_t index) const;
    // Brings the memory back to the kept prefix; `decoded` tells whether that took decoding it.
    bool restorePrefix(bool& decoded);
    void savePrefixState();

    struct ModelFree {
        void operator()(llama_model* model) const;
    };
    struct ContextFree {
        void operator()(llama_context* context) const;
    };
    std::unique_ptr<llama_model, ModelFree> model_;
    std::unique_ptr<llama_context, ContextFree> context_;
    std::string template_;
    std::string system_;
    std::string prefixText_;
    std::vector<std::int32_t> prefix_;
    // Whether the memory starts with the kept prefix (not after a reply to another system turn).
    bool prefixInMemory_ = false;
    std::vector<std::uint8_t> prefixState_;  // with `savedPrefixState`: the prefix's saved state
    Options options_;
    std::string device_;
    const std::atomic<bool>* cancelled_ = nullptr;
    const std::function<bool()>* keepLoading_ = nullptr;
};
