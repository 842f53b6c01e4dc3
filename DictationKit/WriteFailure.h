#pragma once

#include <string>

// Why a Write request that was sent produced nothing to paste.
enum class WriteFailure { failed, timeout, cutOff, empty };

// The case name the log writes: "failed", "timeout", "cutOff", "empty".
std::string rawValue(WriteFailure failure);

// The notice the user sees, e.g. "Write mode took over 20 s. Nothing was pasted; your clipboard
// is unchanged."
std::string notice(WriteFailure failure);
