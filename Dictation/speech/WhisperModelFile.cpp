#include "Dictation/speech/WhisperModelFile.h"

#include <ggml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace WhisperModelFile {
namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr std::int32_t minVocab = 51864;
constexpr std::int32_t maxVocab = 1 << 20;
constexpr std::int32_t audioCtx = 1500;
constexpr std::int32_t maxTextCtx = 448;
constexpr std::int32_t fftBins = 201;
constexpr std::int32_t maxState = 1 << 14;
constexpr std::int32_t maxLayers = 256;
constexpr std::uint32_t maxTokenBytes = 1 << 16;
constexpr std::int32_t maxNameBytes = 512;

// Reads the file front to back and never past its end.
class Reader {
  public:
    Reader(const std::filesystem::path& path, std::uintmax_t size)
        : in_(path, std::ios::binary), left_(size) {}
    bool ok() const { return static_cast<bool>(in_); }
    std::uintmax_t left() const { return left_; }

    std::optional<std::int32_t> i32() {
        std::int32_t v = 0;
        if (!read(&v, sizeof v)) {
            return std::nullopt;
        }
        return v;
    }
    bool read(void* data, std::uintmax_t size) {
        if (size > left_) {
            return false;
        }
        in_.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
        left_ -= size;
        return static_cast<bool>(in_);
    }
    bool skip(std::uintmax_t size) {
        if (size > left_) {
            return false;
        }
        in_.seekg(static_cast<std::streamoff>(size), std::ios::cur);
        left_ -= size;
        return static_cast<bool>(in_);
    }

  private:
    std::ifstream in_;
    std::uintmax_t left_;
};

bool within(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v >= low && v <= high;
}

struct Shape {
    std::int32_t nMels = 0;
    std::int32_t nAudioLayer = 0;
    std::int32_t nTextLayer = 0;
};

// n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx, n_text_state,
// n_text_head, n_text_layer, n_mels, ftype.
std::optional<Shape> hyperParameters(Reader& r) {
    std::array<std::int32_t, 11> h{};
    for (auto& v : h) {
        const auto read = r.i32();
        if (!read) {
            return std::nullopt;
        }
        v = *read;
    }
    const auto [nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx, nTextState,
                nTextHead, nTextLayer, nMels, ftype] = h;
    const bool sound = within(nVocab, minVocab, maxVocab) && nAudioCtx == audioCtx &&
                       within(nAudioState, 1, maxState) && nTextState == nAudioState &&
                       within(nAudioHead, 1, nAudioState) && nAudioState % nAudioHead == 0 &&
                       within(nTextHead, 1, nTextState) && nTextState % nTextHead == 0 &&
                       within(nAudioLayer, 1, maxLayers) && within(nTextLayer, 1, maxLayers) &&
                       within(nTextCtx, 1, maxTextCtx) && (nMels == 80 || nMels == 128) &&
                       ftype >= 0;
    if (!sound) {
        return std::nullopt;
    }
    return Shape{nMels, nAudioLayer, nTextLayer};
}

bool melFilters(Reader& r, const Shape& shape) {
    const auto nMel = r.i32();
    const auto nFft = r.i32();
    return nMel && nFft && *nMel == shape.nMels && *nFft == fftBins &&
           r.skip(static_cast<std::uintmax_t>(*nMel) * fftBins * sizeof(float));
}

bool vocabulary(Reader& r) {
    const auto count = r.i32();
    if (!count || !within(*count, 0, maxVocab)) {
        return false;
    }
    for (std::int32_t i = 0; i < *count; ++i) {
        std::uint32_t length = 0;
        if (!r.read(&length, sizeof length) || length > maxTokenBytes || !r.skip(length)) {
            return false;
        }
    }
    return true;
}

// The bytes of one tensor's data, or nothing when its header is not sound.
std::optional<std::uintmax_t> tensorHeader(Reader& r, std::string& name) {
    const auto nDims = r.i32();
    const auto nameLength = r.i32();
    const auto type = r.i32();
    if (!nDims || !nameLength || !type || !within(*nDims, 1, 4) ||
        !within(*nameLength, 1, maxNameBytes) || !within(*type, 0, GGML_TYPE_COUNT - 1)) {
        return std::nullopt;
    }
    const auto ggmlType = static_cast<ggml_type>(*type);
    const std::int64_t block = ggml_blck_size(ggmlType);
    if (block <= 0) {
        return std::nullopt;
    }
    std::int64_t elements = 1;
    for (std::int32_t i = 0; i < *nDims; ++i) {
        const auto n = r.i32();
        if (!n || *n < 1) {
            return std::nullopt;
        }
        elements *= *n;
        if (elements > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
    }
    if (elements % block != 0) {
        return std::nullopt;
    }
    name.resize(static_cast<std::size_t>(*nameLength));
    if (!r.read(name.data(), name.size())) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(elements / block) * ggml_type_size(ggmlType);
}

std::optional<TensorBytes> tensors(Reader& r, const Shape& shape) {
    const std::size_t expected = 7 + 15 * static_cast<std::size_t>(shape.nAudioLayer) + 4 +
                                 24 * static_cast<std::size_t>(shape.nTextLayer);
    std::set<std::string> names;
    TensorBytes sum;
    while (r.left() > 0) {
        std::string name;
        const auto bytes = tensorHeader(r, name);
        if (!bytes || !names.insert(name).second || names.size() > expected || !r.skip(*bytes)) {
            return std::nullopt;
        }
        sum.total += *bytes;
        sum.largest = std::max(sum.largest, *bytes);
    }
    if (names.size() != expected) {
        return std::nullopt;
    }
    return sum;
}

}  // namespace

bool isWellFormed(const std::filesystem::path& path) {
    return tensorBytes(path).has_value();
}

std::optional<TensorBytes> tensorBytes(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    Reader r(path, size);
    std::uint32_t magic = 0;
    if (!r.ok() || !r.read(&magic, sizeof magic) || magic != ggmlMagic) {
        return std::nullopt;
    }
    const auto shape = hyperParameters(r);
    if (!shape || !melFilters(r, *shape) || !vocabulary(r)) {
        return std::nullopt;
    }
    return tensors(r, *shape);
}

}  // namespace WhisperModelFile
