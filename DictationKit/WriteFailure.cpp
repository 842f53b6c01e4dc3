#include "DictationKit/WriteFailure.h"

std::string rawValue(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::failed:
            return "failed";
        case WriteFailure::timeout:
            return "timeout";
        case WriteFailure::cutOff:
            return "cutOff";
        case WriteFailure::empty:
            return "empty";
    }
    return "failed";
}

std::string notice(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::failed:
            return "Write mode failed. Nothing was pasted; your clipboard is unchanged.";
        case WriteFailure::timeout:
            return "Write mode took over 20 s. Nothing was pasted; your clipboard is unchanged.";
        case WriteFailure::cutOff:
            return "Write mode's reply was too long. Nothing was pasted; your clipboard is "
                   "unchanged.";
        case WriteFailure::empty:
            return "Write mode had nothing to write. Nothing was pasted.";
    }
    return "Write mode failed. Nothing was pasted; your clipboard is unchanged.";
}
