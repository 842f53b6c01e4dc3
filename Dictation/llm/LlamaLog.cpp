#include "Dictation/llm/LlamaLog.h"

#include <llama.h>

#include <mutex>
#include <string>

#include "Dictation/base/Log.h"

namespace {

void toOurLog(ggml_log_level level, const char* text, void*) {
    if (text == nullptr || (level != GGML_LOG_LEVEL_WARN && level != GGML_LOG_LEVEL_ERROR)) {
        return;
    }
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    if (!line.empty()) {
        log("llama.cpp: " + line);
    }
}

}  // namespace

void routeLlamaLog() {
    static std::once_flag once;
    std::call_once(once, [] { llama_log_set(toOurLog, nullptr); });
}
