#include "DictationKit/WriteHotkey.h"

namespace WriteHotkey {

bool accepts(std::int64_t write, std::int64_t dictation) {
    return write == none || write != dictation;
}

bool armed(bool enabled, std::int64_t write, std::int64_t dictation) {
    return write != none && enabled && write != dictation;
}

}  // namespace WriteHotkey
