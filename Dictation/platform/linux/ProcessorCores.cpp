#include "Dictation/platform/linux/ProcessorCores.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace ProcessorCores {

namespace {

int logical() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) {
        return std::nullopt;
    }
    return line;
}

bool isCpuFolderName(const std::string& name) {
    return name.size() > 3 && name.starts_with("cpu") &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// The value of a "key<tabs>: value" line of /proc/cpuinfo when the line is about `key`.
std::optional<std::string> field(const std::string& line, const std::string& key) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string name = line.substr(0, colon);
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != key) {
        return std::nullopt;
    }
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

int active() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return logical();
}

int physical() {
    if (const int cores = physicalFromTopology("/sys/devices/system/cpu"); cores > 0) {
        return cores;
    }
    std::ifstream in("/proc/cpuinfo");
    std::ostringstream text;
    text << in.rdbuf();
    if (const int cores = physicalFromCpuinfo(text.str()); cores > 0) {
        return cores;
    }
    return logical();
}

int physicalFromTopology(const std::filesystem::path& cpuFolder) {
    std::set<std::string> cores;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cpuFolder, error)) {
        if (!isCpuFolderName(entry.path().filename().string())) {
            continue;
        }
        const auto topology = entry.path() / "topology";
        auto threads = firstLine(topology / "core_cpus_list");
        if (!threads) {
            threads = firstLine(topology / "thread_siblings_list");
        }
        if (threads) {
            cores.insert(*threads);
        }
    }
    return static_cast<int>(cores.size());
}

int physicalFromCpuinfo(const std::string& text) {
    std::set<std::pair<std::string, std::string>> cores;
    std::istringstream lines(text + "\n\n");
    std::optional<std::string> package;
    std::optional<std::string> core;
    bool inProcessor = false;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            if (inProcessor) {
                if (!package || !core) {
                    return 0;
                }
                cores.emplace(*package, *core);
            }
            inProcessor = false;
            package.reset();
            core.reset();
            continue;
        }
        if (field(line, "processor")) {
            inProcessor = true;
        } else if (auto packageId = field(line, "physical id")) {
            package = std::move(packageId);
        } else if (auto coreId = field(line, "core id")) {
            core = std::move(coreId);
        }
    }
    return static_cast<int>(cores.size());
}

}  // namespace ProcessorCores
