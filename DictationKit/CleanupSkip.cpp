#include "DictationKit/CleanupSkip.h"

std::string CleanupSkip::text() const {
    switch (kind) {
        case Kind::notRun:
            return reason;
        case Kind::failed:
            return "the engine returned an error";
        case Kind::timeout:
            return "took longer than 3 s";
        case Kind::refused:
            return "the model declined this text";
        case Kind::truncated:
            return "the reply was cut off";
        case Kind::rejected:
            return "the reply changed the content";
    }
    return reason;
}
