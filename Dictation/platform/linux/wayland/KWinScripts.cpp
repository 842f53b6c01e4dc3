#include "Dictation/platform/linux/wayland/KWinScripts.h"

#include <charconv>
#include <regex>

namespace {

// The part both scripts share: where to report, and the window list under either name.
std::string prelude(std::string_view busName) {
    return std::string("const talvex = [\"") + std::string(busName) + "\", \"" +
           KWinScripts::objectPath + "\", \"" + KWinScripts::interfaceName + R"JS("];
const plasma6 = workspace.windowList !== undefined;
function allWindows() {
    return plasma6 ? workspace.windowList() : workspace.clientList();
}
function tell(method, ...args) {
    callDBus(talvex[0], talvex[1], talvex[2], method, ...args);
}
)JS";
}

bool isUniqueName(std::string_view name) {
    static const std::regex unique(R"(:[0-9]+\.[0-9]+)");
    return name.size() <= 32 && std::regex_match(name.begin(), name.end(), unique);
}

}  // namespace

namespace KWinScripts {

std::optional<std::string> focusScript(std::string_view busName) {
    if (!isUniqueName(busName)) {
        return std::nullopt;
    }
    return prelude(busName) + R"JS(
function reportActive(w) {
    if (w) {
        tell("active", String(w.resourceClass || ""), String(w.resourceName || ""),
             String(w.desktopFileName || ""), w.pid | 0);
    } else {
        tell("active", "", "", "", 0);
    }
}
function reportWindows(leaving) {
    const pids = allWindows().filter(w => w !== leaving && w.normalWindow).map(w => String(w.pid | 0));
    tell("windows", pids.join(","));
}
if (plasma6) {
    workspace.windowActivated.connect(reportActive);
    workspace.windowAdded.connect(() => reportWindows(null));
    workspace.windowRemoved.connect(w => reportWindows(w));
} else {
    workspace.clientActivated.connect(reportActive);
    workspace.clientAdded.connect(() => reportWindows(null));
    workspace.clientRemoved.connect(w => reportWindows(w));
}
reportWindows(null);
reportActive(plasma6 ? workspace.activeWindow : workspace.activeClient);
)JS";
}

std::optional<std::string> activationScript(std::string_view busName) {
    if (!isUniqueName(busName)) {
        return std::nullopt;
    }
    return prelude(busName) + R"JS(
callDBus(talvex[0], talvex[1], talvex[2], "pendingActivation", function (pid) {
    let found = false;
    for (const w of allWindows()) {
        if (pid > 0 && w.pid === pid && w.normalWindow) {
            if (w.minimized) {
                w.minimized = false;
            }
            if (plasma6) {
                workspace.activeWindow = w;
            } else {
                workspace.activeClient = w;
            }
            found = true;
            break;
        }
    }
    tell("activated", pid | 0, found);
});
)JS";
}

std::optional<std::set<std::int32_t>> parsePids(std::string_view report) {
    std::set<std::int32_t> pids;
    while (!report.empty()) {
        const auto comma = report.find(',');
        const auto item = report.substr(0, comma);
        std::int32_t pid = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), pid);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || pid <= 0) {
            return std::nullopt;
        }
        pids.insert(pid);
        if (comma == std::string_view::npos) {
            break;
        }
        report.remove_prefix(comma + 1);
        if (report.empty()) {
            return std::nullopt;
        }
    }
    return pids;
}

}  // namespace KWinScripts
