#include "Dictation/platform/linux/wayland/PlatformSession.h"

#include <cstdlib>
#include <memory>

#include <wayland-client.h>

#include "Dictation/platform/linux/portal/PortalVersions.h"

namespace PlatformSession {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    static_cast<std::set<std::string>*>(data)->insert(interface);
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener listener{global, globalRemove};

}  // namespace

std::set<std::string> waylandGlobals(const std::string& display) {
    std::set<std::string> globals;
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> connection(
        wl_display_connect(display.empty() ? nullptr : display.c_str()), wl_display_disconnect);
    if (!connection) {
        return globals;
    }
    wl_registry* registry = wl_display_get_registry(connection.get());
    wl_registry_add_listener(registry, &listener, &globals);
    if (wl_display_roundtrip(connection.get()) < 0) {
        globals.clear();
    }
    wl_registry_destroy(registry);
    return globals;
}

PlatformBackends::SessionFacts detect() {
    using PlatformBackends::Concern;
    PlatformBackends::SessionFacts facts;
    facts.sessionType = env("XDG_SESSION_TYPE");
    facts.waylandDisplay = env("WAYLAND_DISPLAY");
    facts.swaySocket = env("SWAYSOCK");
    facts.currentDesktop = env("XDG_CURRENT_DESKTOP");
    facts.x11Display = env("DISPLAY");
    if (PlatformBackends::isWayland(facts)) {
        facts.waylandGlobals = waylandGlobals(facts.waylandDisplay);
        facts.portalVersions = PortalVersions::query();
    }
    for (const Concern concern :
         {Concern::hotkeys, Concern::keys, Concern::clipboard, Concern::focus, Concern::bubble}) {
        if (const std::string value = env(PlatformBackends::overrideVariable(concern).c_str());
            !value.empty()) {
            facts.overrides[concern] = value;
        }
    }
    return facts;
}

}  // namespace PlatformSession
