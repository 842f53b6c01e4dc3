#include "tests/support/WhisperTestModel.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace WhisperTestModel {
namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr std::int32_t ftypeF16 = 1;  // f16 matrices, f32 vectors
constexpr std::int32_t typeF32 = 0;
constexpr std::int32_t typeF16 = 1;
constexpr std::int32_t fftBins = 201;
// The logit that the decoder's positions give the next token of the phrase.
constexpr float phraseLogit = 30.0f;
// How much stronger the "next token" output is than a token's own embedding.
constexpr float nextStrength = 100.0f;
// Start, language, task, no-timestamps.
constexpr std::int32_t maxPromptLength = 4;

// Special token ids of whisper.cpp's vocabulary for a given vocabulary size.
struct SpecialTokens {
    std::int32_t eot;
    std::int32_t sot;
    std::int32_t nosp;
    std::int32_t noTimestamps;
};

SpecialTokens specialTokens(std::int32_t nVocab) {
    const std::int32_t languagesBeyond98 = nVocab - englishVocab;
    const std::int32_t multilingual = nVocab >= multilingualVocab ? 1 : 0;
    return {50256 + multilingual, 50257 + multilingual, 50361 + languagesBeyond98,
            50362 + languagesBeyond98};
}

std::uint16_t toHalf(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::int32_t biased = static_cast<std::int32_t>((bits >> 23) & 0xffu);
    std::uint32_t mantissa = bits & 0x7fffffu;
    if (biased == 0xff) {
        return static_cast<std::uint16_t>(sign | 0x7c00u | (mantissa != 0 ? 0x200u : 0u));
    }
    const std::int32_t exponent = biased - 127 + 15;
    if (exponent >= 31) {
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    std::uint32_t half = 0;
    std::uint32_t rest = 0;
    std::uint32_t midpoint = 0;
    if (exponent <= 0) {
        if (exponent < -10) {
            return static_cast<std::uint16_t>(sign);
        }
        mantissa |= 0x800000u;
        const auto shift = static_cast<std::uint32_t>(14 - exponent);
        half = mantissa >> shift;
        rest = mantissa & ((1u << shift) - 1);
        midpoint = 1u << (shift - 1);
    } else {
        half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
        rest = mantissa & 0x1fffu;
        midpoint = 0x1000u;
    }
    if (rest > midpoint || (rest == midpoint && (half & 1u) != 0)) {
        ++half;  // round to nearest even; a carry moves into the exponent as it should
    }
    return static_cast<std::uint16_t>(sign | half);
}

// Length of the Walsh directions: the largest power of two that fits the state.
std::int32_t walshLength(std::int32_t nState) {
    return static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(nState)));
}

// Entry i of Walsh direction k (k >= 1): zero-mean, ±1, orthogonal to every other k.
float walsh(std::int32_t k, std::int32_t i, std::int32_t length) {
    if (i >= length) {
        return 0.0f;
    }
    return (std::popcount(static_cast<std::uint32_t>(i & k)) % 2) != 0 ? -1.0f : 1.0f;
}

// The plan of the decoder: token directions and what follows what.
struct Layout {
    SpecialTokens special{};
    std::vector<std::string> words;                  // phrase token i has id firstPhraseId + i
    std::map<std::int32_t, std::int32_t> direction;  // token id -> Walsh index
    std::map<std::int32_t, float> scale;             // token id -> embedding scale
    std::vector<std::pair<std::int32_t, std::int32_t>>
        follows;                // token -> next, one hidden unit each
    float nextStrength = 0.0f;  // size of the "next token" output
};

constexpr std::int32_t firstPhraseId = 1000;
constexpr std::int32_t spaceId = 220;
// The hidden units fire at `gate` for their token and stay at −gate/2 (GELU ≈ 0) otherwise.
constexpr float gate = 20.0f;

Layout layout(const Options& o) {
    Layout l;
    l.special = specialTokens(o.nVocab);
    l.words = phraseTokens(o.phrase);
    if (l.words.empty()) {
        throw std::runtime_error("the phrase needs at least one word");
    }
    const auto n = static_cast<std::int32_t>(l.words.size());
    const std::int32_t length = walshLength(o.nState);
    if (n + 4 > length - 1 || n + 2 > 4 * o.nState) {
        throw std::runtime_error("the phrase has more words than the state can hold");
    }
    if (maxPromptLength + n + 1 > o.nTextCtx / 2) {
        throw std::runtime_error("the phrase is longer than the text context");
    }
    // A token whose embedding has scale `unit` gets logit 1 where the final layer norm has
    // scaled its direction to unit variance over the state.
    const float unit = 1.0f / std::sqrt(static_cast<float>(length) * static_cast<float>(o.nState));
    std::int32_t k = 1;
    auto add = [&](std::int32_t id, float logit) {
        l.direction[id] = k++;
        l.scale[id] = logit * unit;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        add(firstPhraseId + i, phraseLogit);
    }
    add(l.special.eot, phraseLogit);
    add(l.special.nosp, o.noSpeechLogit);
    add(l.special.sot, 1.0f);
    add(l.special.noTimestamps, 1.0f);
    l.nextStrength = nextStrength * phraseLogit * unit;

    l.follows.emplace_back(l.special.sot, l.special.nosp);
    l.follows.emplace_back(l.special.noTimestamps, firstPhraseId);
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        l.follows.emplace_back(firstPhraseId + i, firstPhraseId + i + 1);
    }
    l.follows.emplace_back(firstPhraseId + n - 1, l.special.eot);
    return l;
}

class Writer {
  public:
    explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary) {
        if (!out_) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    void i32(std::int32_t v) { raw(&v, sizeof v); }
    void u32(std::uint32_t v) { raw(&v, sizeof v); }
    void bytes(const std::string& s) { raw(s.data(), s.size()); }
    void bytes(const std::vector<char>& b) { raw(b.data(), b.size()); }
    void zeros(std::size_t count) {
        static const std::vector<char> block(1 << 16, 0);
        while (count > 0) {
            const std::size_t n = std::min(count, block.size());
            raw(block.data(), n);
            count -= n;
        }
    }
    void finish() {
        out_.flush();
        if (!out_) {
            throw std::runtime_error("writing the model failed");
        }
    }

  private:
    void raw(const void* data, std::size_t size) {
        out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ofstream out_;
};

// One row of a tensor: `row` index, fills `values` (already zeroed).
using RowFill = std::function<void(std::int32_t row, std::vector<float>& values)>;

void tensor(Writer& w, const std::string& name, const std::vector<std::int32_t>& ne,
            std::int32_t type, const RowFill& fill = nullptr) {
    w.i32(static_cast<std::int32_t>(ne.size()));
    w.i32(static_cast<std::int32_t>(name.size()));
    w.i32(type);
    std::int64_t count = 1;
    for (const auto n : ne) {
        w.i32(n);
        count *= n;
    }
    w.bytes(name);
    const std::int64_t width = ne[0];
    const std::int64_t rows = count / width;
    const std::size_t elementSize = type == typeF16 ? 2 : 4;
    if (!fill) {
        w.zeros(static_cast<std::size_t>(count) * elementSize);
        return;
    }
    std::vector<float> values(static_cast<std::size_t>(width));
    std::vector<char> row(values.size() * elementSize);
    for (std::int64_t r = 0; r < rows; ++r) {
        std::fill(values.begin(), values.end(), 0.0f);
        fill(static_cast<std::int32_t>(r), values);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (type == typeF16) {
                const std::uint16_t h = toHalf(values[i]);
                std::memcpy(row.data() + i * 2, &h, 2);
            } else {
                std::memcpy(row.data() + i * 4, &values[i], 4);
            }
        }
        w.bytes(row);
    }
}

const RowFill ones = [](std::int32_t, std::vector<float>& v) {
    std::fill(v.begin(), v.end(), 1.0f);
};

std::string layerName(const std::string& pattern, std::int32_t layer) {
    const auto at = pattern.find("%d");
    return pattern.substr(0, at) + std::to_string(layer) + pattern.substr(at + 2);
}

void encoder(Writer& w, const Options& o) {
    const std::int32_t s = o.nState;
    tensor(w, "encoder.positional_embedding", {s, o.nAudioCtx}, typeF32);
    tensor(w, "encoder.conv1.weight", {3, o.nMels, s}, typeF16);
    tensor(w, "encoder.conv1.bias", {1, s}, typeF32);
    tensor(w, "encoder.conv2.weight", {3, s, s}, typeF16);
    tensor(w, "encoder.conv2.bias", {1, s}, typeF32);
    tensor(w, "encoder.ln_post.weight", {s}, typeF32, ones);
    tensor(w, "encoder.ln_post.bias", {s}, typeF32);
    for (std::int32_t i = 0; i < o.nAudioLayer; ++i) {
        auto name = [&](const char* p) {
            return layerName(std::string("encoder.blocks.%d.") + p, i);
        };
        tensor(w, name("mlp_ln.weight"), {s}, typeF32, ones);
        tensor(w, name("mlp_ln.bias"), {s}, typeF32);
        tensor(w, name("mlp.0.weight"), {s, 4 * s}, typeF16);
        tensor(w, name("mlp.0.bias"), {4 * s}, typeF32);
        tensor(w, name("mlp.2.weight"), {4 * s, s}, typeF16);
        tensor(w, name("mlp.2.bias"), {s}, typeF32);
        tensor(w, name("attn_ln.weight"), {s}, typeF32, ones);
        tensor(w, name("attn_ln.bias"), {s}, typeF32);
        tensor(w, name("attn.query.weight"), {s, s}, typeF16);
        tensor(w, name("attn.query.bias"), {s}, typeF32);
        tensor(w, name("attn.key.weight"), {s, s}, typeF16);
        tensor(w, name("attn.value.weight"), {s, s}, typeF16);
        tensor(w, name("attn.value.bias"), {s}, typeF32);
        tensor(w, name("attn.out.weight"), {s, s}, typeF16);
        tensor(w, name("attn.out.bias"), {s}, typeF32);
    }
}

// The first decoder block's MLP maps each token of `follows` to the direction of the token
// after it: hidden unit j fires for token `follows[j].first` only and writes a strong
// `follows[j].second` direction into the residual stream. Every other weight is zero.
void decoder(Writer& w, const Options& o, const Layout& l) {
    const std::int32_t s = o.nState;
    const std::int32_t length = walshLength(s);
    const auto units = static_cast<std::int32_t>(l.follows.size());
    // After the block's layer norm a token's direction has entries ±sqrt(nState / length).
    const float detect = gate / std::sqrt(static_cast<float>(length) * static_cast<float>(s));
    const float write = l.nextStrength / (gate / 2.0f);

    tensor(w, "decoder.positional_embedding", {s, o.nTextCtx}, typeF32);
    tensor(w, "decoder.token_embedding.weight", {s, o.nVocab}, typeF16,
           [&](std::int32_t token, std::vector<float>& v) {
               const auto k = l.direction.find(token);
               if (k == l.direction.end()) {
                   return;
               }
               const float scale = l.scale.at(token);
               for (std::int32_t i = 0; i < s; ++i) {
                   v[static_cast<std::size_t>(i)] = scale * walsh(k->second, i, length);
               }
           });
    tensor(w, "decoder.ln.weight", {s}, typeF32, ones);
    tensor(w, "decoder.ln.bias", {s}, typeF32);
    for (std::int32_t i = 0; i < o.nTextLayer; ++i) {
        auto name = [&](const char* p) {
            return layerName(std::string("decoder.blocks.%d.") + p, i);
        };
        const bool first = i == 0;
        tensor(w, name("mlp_ln.weight"), {s}, typeF32, ones);
        tensor(w, name("mlp_ln.bias"), {s}, typeF32);
        if (first) {
            tensor(w, name("mlp.0.weight"), {s, 4 * s}, typeF16,
                   [&](std::int32_t unit, std::vector<float>& v) {
                       if (unit >= units) {
                           return;
                       }
                       const std::int32_t k =
                           l.direction.at(l.follows[static_cast<std::size_t>(unit)].first);
                       for (std::int32_t j = 0; j < s; ++j) {
                           v[static_cast<std::size_t>(j)] = detect * walsh(k, j, length);
                       }
                   });
            tensor(w, name("mlp.0.bias"), {4 * s}, typeF32,
                   [&](std::int32_t, std::vector<float>& v) {
                       std::fill(v.begin(), v.begin() + units, -gate / 2.0f);
                   });
            tensor(w, name("mlp.2.weight"), {4 * s, s}, typeF16,
                   [&](std::int32_t out, std::vector<float>& v) {
                       for (std::int32_t unit = 0; unit < units; ++unit) {
                           const std::int32_t k =
                               l.direction.at(l.follows[static_cast<std::size_t>(unit)].second);
                           v[static_cast<std::size_t>(unit)] = write * walsh(k, out, length);
                       }
                   });
        } else {
            tensor(w, name("mlp.0.weight"), {s, 4 * s}, typeF16);
            tensor(w, name("mlp.0.bias"), {4 * s}, typeF32);
            tensor(w, name("mlp.2.weight"), {4 * s, s}, typeF16);
        }
        tensor(w, name("mlp.2.bias"), {s}, typeF32);
        tensor(w, name("attn_ln.weight"), {s}, typeF32, ones);
        tensor(w, name("attn_ln.bias"), {s}, typeF32);
        tensor(w, name("attn.query.weight"), {s, s}, typeF16);
        tensor(w, name("attn.query.bias"), {s}, typeF32);
        tensor(w, name("attn.key.weight"), {s, s}, typeF16);
        tensor(w, name("attn.value.weight"), {s, s}, typeF16);
        tensor(w, name("attn.value.bias"), {s}, typeF32);
        tensor(w, name("attn.out.weight"), {s, s}, typeF16);
        tensor(w, name("attn.out.bias"), {s}, typeF32);
        tensor(w, name("cross_attn_ln.weight"), {s}, typeF32, ones);
        tensor(w, name("cross_attn_ln.bias"), {s}, typeF32);
        tensor(w, name("cross_attn.query.weight"), {s, s}, typeF16);
        tensor(w, name("cross_attn.query.bias"), {s}, typeF32);
        tensor(w, name("cross_attn.key.weight"), {s, s}, typeF16);
        tensor(w, name("cross_attn.value.weight"), {s, s}, typeF16);
        tensor(w, name("cross_attn.value.bias"), {s}, typeF32);
        tensor(w, name("cross_attn.out.weight"), {s, s}, typeF16);
        tensor(w, name("cross_attn.out.bias"), {s}, typeF32);
    }
}

void vocabulary(Writer& w, const Layout& l) {
    // The file holds the ordinary tokens (ids below end-of-text); whisper.cpp names the
    // special ones itself. Every string is non-empty and " " exists (blank suppression).
    const std::int32_t count = l.special.eot;
    w.i32(count);
    for (std::int32_t id = 0; id < count; ++id) {
        std::string word;
        if (id >= firstPhraseId && id < firstPhraseId + static_cast<std::int32_t>(l.words.size())) {
            word = l.words[static_cast<std::size_t>(id - firstPhraseId)];
        } else if (id == spaceId) {
            word = " ";
        } else {
            word = "<" + std::to_string(id) + ">";
        }
        w.u32(static_cast<std::uint32_t>(word.size()));
        w.bytes(word);
    }
}

void check(const Options& o) {
    if (o.nVocab < englishVocab) {
        throw std::runtime_error("whisper.cpp needs a vocabulary of at least 51864 tokens");
    }
    if (o.nState <= 0 || o.nHead <= 0 || o.nState % o.nHead != 0 || o.nAudioLayer <= 0 ||
        o.nTextLayer <= 0 || o.nAudioCtx <= 0 || o.nTextCtx <= 0 || o.nMels <= 0) {
        throw std::runtime_error("invalid model dimensions");
    }
}

}  // namespace

Options baseEn() {
    Options o;
    o.nState = 512;
    o.nHead = 8;
    o.nAudioLayer = 6;
    o.nTextLayer = 6;
    return o;
}

float noSpeechLogitFor(double probability, std::int32_t nVocab) {
    return static_cast<float>(std::log(probability * (nVocab - 1) / (1.0 - probability)));
}

double noSpeechProbability(const Options& options) {
    const double e = std::exp(static_cast<double>(options.noSpeechLogit));
    return e / (e + (options.nVocab - 1));
}

std::vector<std::string> phraseTokens(const std::string& phrase) {
    std::vector<std::string> tokens;
    std::istringstream words(phrase);
    std::string word;
    while (words >> word) {
        tokens.push_back(" " + word);
    }
    return tokens;
}

void write(const std::filesystem::path& path, const Options& o) {
    check(o);
    const Layout l = layout(o);
    Writer w(path);
    w.u32(ggmlMagic);
    for (const std::int32_t v : {o.nVocab, o.nAudioCtx, o.nState, o.nHead, o.nAudioLayer,
                                 o.nTextCtx, o.nState, o.nHead, o.nTextLayer, o.nMels, ftypeF16}) {
        w.i32(v);
    }
    w.i32(o.nMels);
    w.i32(fftBins);
    w.zeros(static_cast<std::size_t>(o.nMels) * fftBins * sizeof(float));
    vocabulary(w, l);
    encoder(w, o);
    decoder(w, o, l);
    w.finish();
}

}  // namespace WhisperTestModel
