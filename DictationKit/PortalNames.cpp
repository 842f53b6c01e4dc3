#include "DictationKit/PortalNames.h"

namespace PortalNames {
namespace {

// ":1.42" -> "1_42"
std::string senderPart(const std::string& uniqueName) {
    std::string part = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
    for (char& c : part) {
        if (c == '.') {
            c = '_';
        }
    }
    return part;
}

}  // namespace

std::string requestPath(const std::string& uniqueName, const std::string& token) {
    return "/org/freedesktop/portal/desktop/request/" + senderPart(uniqueName) + "/" + token;
}

std::string sessionPath(const std::string& uniqueName, const std::string& token) {
    return "/org/freedesktop/portal/desktop/session/" + senderPart(uniqueName) + "/" + token;
}

std::optional<std::string> preferredTrigger(std::int64_t keyCode) {
    switch (keyCode) {
        case 105:
            return "F13";
        case 107:
            return "F14";
        case 113:
            return "F15";
        case 106:
            return "F16";
        case 64:
            return "F17";
        case 79:
            return "F18";
        case 80:
            return "F19";
        case 90:
            return "F20";
        default:
            return std::nullopt;
    }
}

}  // namespace PortalNames
