#include "Dictation/platform/linux/OSVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

namespace {

// PRETTY_NAME of an os-release file, without its quotes; empty when there is none.
std::string prettyName(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

std::string kernel() {
    utsname info{};
    if (uname(&info) != 0) {
        return "Linux";
    }
    return std::string(info.sysname) + " " + info.release + " " + info.machine;
}

}  // namespace

std::string osVersionString(const std::filesystem::path& osRelease) {
    const std::string name = prettyName(osRelease);
    return name.empty() ? kernel() : name + ", " + kernel();
}

std::string osVersionString() {
    std::error_code ec;
    const std::filesystem::path etc = "/etc/os-release";
    return osVersionString(std::filesystem::exists(etc, ec) ? etc : "/usr/lib/os-release");
}
