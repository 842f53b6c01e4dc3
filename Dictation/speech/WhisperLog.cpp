#include "Dictation/speech/WhisperLog.h"

#include <whisper.h>

#include <mutex>

namespace WhisperLog {

namespace {
void quiet(ggml_log_level, const char*, void*) {}
}  // namespace

void silence() {
    static std::once_flag once;
    // whisper.cpp hands its callback on to ggml.
    std::call_once(once, [] { whisper_log_set(quiet, nullptr); });
}

}  // namespace WhisperLog
