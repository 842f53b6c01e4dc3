#include "DictationKit/ClipboardMarkers.h"

namespace ClipboardMarkers {

std::vector<std::string> forTarget(bool rdp, bool forceTags) {
    if (!rdp || forceTags) {
        return temporary;
    }
    return {};
}

}  // namespace ClipboardMarkers
