#pragma once

namespace WhisperLog {

// Keeps whisper.cpp's and ggml's own diagnostics (model loading, device probes) out of the
// user's log and standard error. Called before anything asks either library for work; safe to
// call again.
void silence();

}  // namespace WhisperLog
