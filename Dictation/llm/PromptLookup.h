#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Draft tokens for prompt-lookup decoding: a cleaned transcript copies most of the transcript,
// so the tokens that followed the reply's last few tokens in the transcript are a good guess of
// what comes next. The model then checks the whole guess in one batch.
namespace PromptLookup {

// The longest n-gram that ends `generated` (3, then 2, then 1 tokens) is looked for in `source`,
// latest occurrence first; the draft is up to `limit` tokens that follow it there. Empty when
// nothing matches or nothing follows.
std::vector<std::int32_t> draft(const std::vector<std::int32_t>& source,
                                const std::vector<std::int32_t>& generated, std::size_t limit);

}  // namespace PromptLookup
