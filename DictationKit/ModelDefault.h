#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which speech model is used when the user has not chosen one that the catalogue holds.
namespace ModelDefault {

// The model a machine without a GPU device starts with: the larger models take many seconds
// per dictation on a CPU.
inline constexpr std::string_view cpuModel = "ggml-base.en.bin";

// The model to use: `stored` when the catalogue (its ids in order, never empty) holds it; else
// the catalogue's first model when a GPU device was found, else `cpuModel` when the catalogue
// holds it, else the first model.
std::string chosen(const std::optional<std::string>& stored, const std::vector<std::string>& ids,
                   bool gpuFound);

}  // namespace ModelDefault
