#include "tests/support/llama/LlamaTestModel.h"

#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace LlamaTestModel {
namespace {

// The logit of the chain's next token; every other logit is 0.
constexpr float chainLogit = 20.0f;

constexpr const char* chatTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + "
    "message['content'] + '<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}"
    "{{ '<|im_start|>assistant\\n' }}{% endif %}";

// GPT-2's byte-level alphabet: each byte as the character that stands for it in the vocabulary.
std::string byteChar(int byte) {
    int code = byte;
    const bool printable =
        (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || (byte >= 174 && byte <= 255);
    if (!printable) {
        int shifted = 0;
        for (int b = 0; b < byte; ++b) {
            const bool p =
                (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
            shifted += p ? 0 : 1;
        }
        code = 256 + shifted;
    }
    std::string utf8;
    if (code < 0x80) {
        utf8 += static_cast<char>(code);
    } else {
        utf8 += static_cast<char>(0xc0 | (code >> 6));
        utf8 += static_cast<char>(0x80 | (code & 0x3f));
    }
    return utf8;
}

std::string mapped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += byteChar(static_cast<unsigned char>(c));
    }
    return out;
}

// The vocabulary: token texts, their types and the merges.
struct Vocabulary {
    std::vector<std::string> tokens;
    std::vector<std::int32_t> types;
    std::vector<std::string> merges;
    std::map<std::string, std::int32_t> ids;

    std::int32_t add(const std::string& text, std::int32_t type) {
        if (auto found = ids.find(text); found != ids.end()) {
            return found->second;
        }
        const auto id = static_cast<std::int32_t>(tokens.size());
        tokens.push_back(text);
        types.push_back(type);
        ids.emplace(text, id);
        return id;
    }
};

constexpr std::int32_t normal = 1;
constexpr std::int32_t control = 3;
constexpr std::int32_t unused = 5;

// Byte tokens, then each phrase word built up by merges, one byte character at a time.
Vocabulary vocabulary(const std::vector<std::string>& words) {
    Vocabulary vocab;
    for (int byte = 0; byte < 256; ++byte) {
        vocab.add(byteChar(byte), normal);
    }
    std::set<std::string> merged;
    for (const std::string& word : words) {
        std::vector<std::string> chars;
        for (std::size_t i = 0; i < word.size();) {
            // Each mapped byte is one or two UTF-8 bytes.
            const std::size_t length = (static_cast<unsigned char>(word[i]) & 0x80) ? 2 : 1;
            chars.push_back(word.substr(i, length));
            i += length;
        }
        std::string left = chars.front();
        for (std::size_t i = 1; i < chars.size(); ++i) {
            const std::string merge = left + " " + chars[i];
            left += chars[i];
            if (merged.insert(merge).second) {
                vocab.merges.push_back(merge);
            }
            vocab.add(left, normal);
        }
    }
    vocab.add("<|endoftext|>", control);
    vocab.add("<|im_start|>", control);
    vocab.add("<|im_end|>", control);
    return vocab;
}

struct GgmlFree {
    void operator()(ggml_context* context) const { ggml_free(context); }
};
struct GgufFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};

}  // namespace

Options shape05B() {
    return {.random = true,
            .nEmbd = 896,
            .nHead = 14,
            .nFf = 4864,
            .nLayer = 24,
            .nCtxTrain = 32768,
            .nHeadKv = 2,
            .nVocab = 151936,
            .f16 = true};
}

Options shape15B() {
    return {.random = true,
            .nEmbd = 1536,
            .nHead = 12,
            .nFf = 8960,
            .nLayer = 28,
            .nCtxTrain = 32768,
            .nHeadKv = 2,
            .nVocab = 151936,
            .f16 = true};
}

std::vector<std::string> phraseTokens(const std::string& phrase) {
    std::vector<std::string> tokens;
    std::istringstream words(phrase);
    std::string word;
    while (words >> word) {
        tokens.push_back(mapped(tokens.empty() ? word : " " + word));
    }
    return tokens;
}

void write(const std::filesystem::path& path, const Options& options) {
    const std::vector<std::string> words = phraseTokens(options.phrase);
    if (words.empty()) {
        throw std::runtime_error("the phrase has no words");
    }
    if (std::set<std::string>(words.begin(), words.end()).size() != words.size()) {
        throw std::runtime_error("a word repeats in the phrase");
    }
    if (options.nHead == 0 || options.nEmbd % options.nHead != 0 ||
        (options.nEmbd / options.nHead) % 2 != 0) {
        throw std::runtime_error("the embedding does not split into heads");
    }
    if (options.f16 && !options.random) {
        throw std::runtime_error("the phrase model is written in f32");
    }
    if (options.nHeadKv != 0 && options.nHead % options.nHeadKv != 0) {
        throw std::runtime_error("the heads do not share the key-value heads evenly");
    }
    Vocabulary vocab = vocabulary(words);
    // Unused tokens up to the vocabulary size asked for (the output's real width).
    for (auto id = static_cast<std::uint32_t>(vocab.tokens.size()); id < options.nVocab; ++id) {
        vocab.add("<|unused_" + std::to_string(id) + "|>", unused);
    }
    const auto nVocab = static_cast<std::int64_t>(vocab.tokens.size());
    const std::int64_t nEmbd = options.nEmbd;
    const std::int64_t nFf = options.nFf;

    // The chain: the assistant start's newline, the words, the end of the turn.
    std::vector<std::int32_t> chain{vocab.ids.at(byteChar('\n'))};
    for (const std::string& word : words) {
        const std::int32_t id = vocab.ids.at(word);
        if (id == chain.front()) {
            throw std::runtime_error("a word is the newline");
        }
        chain.push_back(id);
    }
    chain.push_back(vocab.ids.at("<|im_end|>"));
    if (!options.random && static_cast<std::int64_t>(chain.size()) > nEmbd) {
        throw std::runtime_error("the phrase is longer than the embedding");
    }

    const bool rnd = options.random;
    const std::int64_t nHeadKv = options.nHeadKv == 0 ? options.nHead : options.nHeadKv;
    const std::int64_t nEmbdKv = nEmbd / options.nHead * nHeadKv;
    const ggml_type matrixType = options.f16 ? GGML_TYPE_F16 : GGML_TYPE_F32;
    const std::int64_t matrixElements =
        2 * nVocab * nEmbd +
        options.nLayer * (2 * nEmbd * nEmbd + 2 * nEmbd * nEmbdKv + 3 * nEmbd * nFf);
    const std::size_t bytes =
        static_cast<std::size_t>(matrixElements) * ggml_type_size(matrixType) +
        static_cast<std::size_t>((2 * options.nLayer + 1) * nEmbd) * sizeof(float) +
        (8 + 9 * options.nLayer) * (ggml_tensor_overhead() + 64) + 4096;
    ggml_init_params params{bytes, nullptr, false};
    std::unique_ptr<ggml_context, GgmlFree> tensors(ggml_init(params));
    std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_empty());
    if (!tensors || !gguf) {
        throw std::runtime_error("cannot allocate the model");
    }

    // Uniform weights of the variance 1 / nEmbd from a xorshift generator: the same model on
    // every platform, and fast enough for the shapes of real models.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL ^ options.seed;
    const float spread = std::sqrt(3.0f / static_cast<float>(nEmbd));
    const auto weight = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const auto unit = static_cast<float>(state >> 40) / static_cast<float>(1 << 24);
        return (2.0f * unit - 1.0f) * spread;
    };
    std::vector<float> row;
    // A tensor filled with `fill` or random weights; its f32 data (nothing for f16).
    auto tensor = [&](const std::string& name, std::int64_t ne0, std::int64_t ne1, float fill,
                      bool randomised) -> float* {
        const ggml_type type = ne1 == 0 ? GGML_TYPE_F32 : matrixType;
        ggml_tensor* t = ne1 == 0 ? ggml_new_tensor_1d(tensors.get(), type, ne0)
                                  : ggml_new_tensor_2d(tensors.get(), type, ne0, ne1);
        ggml_set_name(t, name.c_str());
        row.resize(static_cast<std::size_t>(ne0));
        for (std::int64_t r = 0; r < std::max<std::int64_t>(ne1, 1); ++r) {
            for (float& value : row) {
                value = randomised ? weight() : fill;
            }
            if (type == GGML_TYPE_F32) {
                std::copy(row.begin(), row.end(), static_cast<float*>(t->data) + r * ne0);
            } else {
                ggml_fp32_to_fp16_row(row.data(), static_cast<ggml_fp16_t*>(t->data) + r * ne0,
                                      ne0);
            }
        }
        gguf_add_tensor(gguf.get(), t);
        return type == GGML_TYPE_F32 ? static_cast<float*>(t->data) : nullptr;
    };

    float* embedding = tensor("token_embd.weight", nEmbd, nVocab, 0.0f, rnd);
    tensor("output_norm.weight", nEmbd, 0, 1.0f, false);
    float* output = tensor("output.weight", nEmbd, nVocab, 0.0f, rnd);
    for (std::uint32_t layer = 0; layer < options.nLayer; ++layer) {
        const std::string block = "blk." + std::to_string(layer) + ".";
        tensor(block + "attn_norm.weight", nEmbd, 0, 1.0f, false);
        tensor(block + "attn_q.weight", nEmbd, nEmbd, 0.0f, rnd);
        tensor(block + "attn_k.weight", nEmbd, nEmbdKv, 0.0f, rnd);
        tensor(block + "attn_v.weight", nEmbd, nEmbdKv, 0.0f, rnd);
        tensor(block + "attn_output.weight", nEmbd, nEmbd, 0.0f, rnd);
        tensor(block + "ffn_norm.weight", nEmbd, 0, 1.0f, false);
        tensor(block + "ffn_gate.weight", nEmbd, nFf, 0.0f, rnd);
        tensor(block + "ffn_up.weight", nEmbd, nFf, 0.0f, rnd);
        tensor(block + "ffn_down.weight", nFf, nEmbd, 0.0f, rnd);
    }
    if (!rnd) {
        // Token chain[i] points along direction i; output row chain[i + 1] reads direction i.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            embedding[chain[i] * nEmbd + static_cast<std::int64_t>(i)] = 1.0f;
            if (i + 1 < chain.size()) {
                output[chain[i + 1] * nEmbd + static_cast<std::int64_t>(i)] = chainLogit;
            }
        }
        // The RMS norm scales a one-hot direction to sqrt(nEmbd); keep the logit at chainLogit.
        const float scale = 1.0f / std::sqrt(static_cast<float>(nEmbd));
        for (std::int64_t i = 0; i < nVocab * nEmbd; ++i) {
            output[i] *= scale;
        }
    }

    gguf_context* g = gguf.get();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", rnd ? "talvex-test-random" : "talvex-test-phrase");
    gguf_set_val_u32(g, "general.alignment", 32);
    gguf_set_val_u32(g, "llama.context_length", options.nCtxTrain);
    gguf_set_val_u32(g, "llama.embedding_length", options.nEmbd);
    gguf_set_val_u32(g, "llama.block_count", options.nLayer);
    gguf_set_val_u32(g, "llama.feed_forward_length", options.nFf);
    gguf_set_val_u32(g, "llama.attention.head_count", options.nHead);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", static_cast<std::uint32_t>(nHeadKv));
    gguf_set_val_u32(g, "llama.rope.dimension_count", options.nEmbd / options.nHead);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(g, "llama.rope.freq_base", 10000.0f);
    gguf_set_val_u32(g, "llama.vocab_size", static_cast<std::uint32_t>(nVocab));
    gguf_set_val_str(g, "tokenizer.ggml.model", "gpt2");
    gguf_set_val_str(g, "tokenizer.ggml.pre", "qwen2");
    std::vector<const char*> texts;
    for (const std::string& token : vocab.tokens) {
        texts.push_back(token.c_str());
    }
    gguf_set_arr_str(g, "tokenizer.ggml.tokens", texts.data(), texts.size());
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocab.types.data(),
                      vocab.types.size());
    std::vector<const char*> merges;
    for (const std::string& merge : vocab.merges) {
        merges.push_back(merge.c_str());
    }
    gguf_set_arr_str(g, "tokenizer.ggml.merges", merges.data(), merges.size());
    const auto endOfText = static_cast<std::uint32_t>(vocab.ids.at("<|endoftext|>"));
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", endOfText);
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id",
                     static_cast<std::uint32_t>(vocab.ids.at("<|im_end|>")));
    gguf_set_val_u32(g, "tokenizer.ggml.padding_token_id", endOfText);
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", false);
    gguf_set_val_str(g, "tokenizer.chat_template", chatTemplate);

    if (!gguf_write_to_file(g, path.c_str(), false)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace LlamaTestModel
