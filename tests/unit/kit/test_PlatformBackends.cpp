#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DictationKit/PlatformBackends.h"

namespace {

using namespace PlatformBackends;

// sway 1.7 (wlroots 0.15): virtual keyboard, wlr data control and the layer shell, no ext data
// control.
const std::set<std::string> swayGlobals{"wl_seat",
                                        "wl_compositor",
                                        "wl_shm",
                                        "zwlr_layer_shell_v1",
                                        "zwp_virtual_keyboard_manager_v1",
                                        "zwlr_data_control_manager_v1"};

// KDE Plasma 5.27 (KWin): wlr data control and the layer shell, no virtual keyboard for ordinary
// clients; the portal offers global shortcuts and remote desktop.
SessionFacts kdeSession() {
    SessionFacts facts;
    facts.sessionType = "wayland";
    facts.waylandDisplay = "wayland-0";
    facts.currentDesktop = "KDE";
    facts.x11Display = ":1";
    facts.waylandGlobals = {"wl_seat", "wl_compositor", "wl_shm", "zwlr_layer_shell_v1",
                            "zwlr_data_control_manager_v1"};
    facts.portalVersions = {{"GlobalShortcuts", 1}, {"RemoteDesktop", 2}};
    return facts;
}

// GNOME 43 (Mutter): neither data control nor a layer shell nor a virtual keyboard; XWayland
// carries the clipboard; the portal offers remote desktop but no global shortcuts.
SessionFacts gnomeSession() {
    SessionFacts facts;
    facts.sessionType = "wayland";
    facts.waylandDisplay = "wayland-0";
    facts.currentDesktop = "GNOME";
    facts.x11Display = ":0";
    facts.waylandGlobals = {"wl_seat", "wl_compositor", "wl_shm"};
    facts.portalVersions = {{"RemoteDesktop", 2}};
    return facts;
}

SessionFacts x11Session() {
    SessionFacts facts;
    facts.sessionType = "x11";
    facts.x11Display = ":0";
    return facts;
}

SessionFacts swaySession() {
    SessionFacts facts;
    facts.sessionType = "wayland";
    facts.waylandDisplay = "wayland-1";
    facts.swaySocket = "/run/user/1000/sway-ipc.1000.42.sock";
    facts.currentDesktop = "sway";
    facts.x11Display = ":0";
    facts.waylandGlobals = swayGlobals;
    return facts;
}

struct Case {
    std::string name;
    SessionFacts facts;
    std::string line;
};

SessionFacts with(SessionFacts facts, void (*change)(SessionFacts&)) {
    change(facts);
    return facts;
}

TEST(PlatformBackends, choosesEachConcernFromTheSession) {
    const std::vector<Case> cases{
        {"x11 session", x11Session(),
         "platform: hotkeys=x11 keys=x11 clipboard=x11 focus=x11 bubble=x11"},
        // An X11 session stays on X11 even when a Wayland display is named.
        {"x11 session with a Wayland display named",
         with(x11Session(), [](SessionFacts& f) { f.waylandDisplay = "wayland-0"; }),
         "platform: hotkeys=x11 keys=x11 clipboard=x11 focus=x11 bubble=x11"},
        {"no session type, DISPLAY only",
         with(x11Session(), [](SessionFacts& f) { f.sessionType.clear(); }),
         "platform: hotkeys=x11 keys=x11 clipboard=x11 focus=x11 bubble=x11"},
        {"sway", swaySession(),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"sway without a session type",
         with(swaySession(), [](SessionFacts& f) { f.sessionType.clear(); }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"a compositor with ext data control prefers it",
         with(swaySession(),
              [](SessionFacts& f) { f.waylandGlobals.insert("ext_data_control_manager_v1"); }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=data-control focus=sway "
         "bubble=layer-shell"},
        {"the wlr clipboard can be forced where ext data control is offered",
         with(swaySession(),
              [](SessionFacts& f) {
                  f.waylandGlobals.insert("ext_data_control_manager_v1");
                  f.overrides[Concern::clipboard] = "wlr-data-control";
              }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"KDE Plasma", kdeSession(),
         "platform: hotkeys=portal keys=portal clipboard=wlr-data-control focus=kwin "
         "bubble=layer-shell"},
        {"KDE Plasma without portals",
         with(kdeSession(), [](SessionFacts& f) { f.portalVersions.clear(); }),
         "platform: hotkeys=none keys=none clipboard=wlr-data-control focus=kwin "
         "bubble=layer-shell"},
        {"GNOME 43", gnomeSession(),
         "platform: hotkeys=none keys=portal clipboard=x11 focus=none bubble=tray"},
        {"GNOME 48 with global shortcuts, named in a list",
         with(gnomeSession(),
              [](SessionFacts& f) {
                  f.currentDesktop = "ubuntu:GNOME";
                  f.portalVersions["GlobalShortcuts"] = 1;
              }),
         "platform: hotkeys=portal keys=portal clipboard=x11 focus=none bubble=tray"},
        {"a portal interface of version 0 is not offered",
         with(gnomeSession(), [](SessionFacts& f) { f.portalVersions["RemoteDesktop"] = 0; }),
         "platform: hotkeys=none keys=none clipboard=x11 focus=none bubble=tray"},
        {"GNOME without XWayland",
         with(gnomeSession(),
              [](SessionFacts& f) {
                  f.x11Display.clear();
                  f.portalVersions.clear();
              }),
         "platform: hotkeys=none keys=none clipboard=none focus=none bubble=tray"},
        {"another desktop without a layer shell keeps the bubble on XWayland",
         with(gnomeSession(), [](SessionFacts& f) { f.currentDesktop = "GNOMEish"; }),
         "platform: hotkeys=none keys=portal clipboard=x11 focus=none bubble=x11"},
        {"sway prefers its own hotkeys and keys to the portal's",
         with(swaySession(),
              [](SessionFacts& f) {
                  f.portalVersions = {{"GlobalShortcuts", 1}, {"RemoteDesktop", 2}};
              }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"the portal, KWin and the tray as overrides",
         with(x11Session(),
              [](SessionFacts& f) {
                  f.overrides[Concern::hotkeys] = "portal";
                  f.overrides[Concern::keys] = "portal";
                  f.overrides[Concern::focus] = "kwin";
                  f.overrides[Concern::bubble] = "tray";
                  f.overrides[Concern::clipboard] = "portal";
              }),
         "platform: hotkeys=portal keys=portal clipboard=x11 focus=kwin bubble=tray"},
        {"overrides win",
         with(swaySession(),
              [](SessionFacts& f) {
                  f.overrides[Concern::clipboard] = "x11";
                  f.overrides[Concern::hotkeys] = "none";
                  f.overrides[Concern::keys] = "";
              }),
         "platform: hotkeys=none keys=virtual-keyboard clipboard=x11 focus=sway "
         "bubble=layer-shell"},
        {"overrides that do not fit the concern are ignored",
         with(swaySession(),
              [](SessionFacts& f) {
                  f.overrides[Concern::keys] = "sway";
                  f.overrides[Concern::focus] = "wayland";
              }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"sway without wl_shm keeps the bubble on XWayland",
         with(swaySession(), [](SessionFacts& f) { f.waylandGlobals.erase("wl_shm"); }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=x11"},
        {"sway without XWayland still has the bubble",
         with(swaySession(), [](SessionFacts& f) { f.x11Display.clear(); }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"the bubble override wins over the layer shell",
         with(swaySession(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "x11"; }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=x11"},
        {"the layer shell is only a backend of the bubble",
         with(swaySession(), [](SessionFacts& f) { f.overrides[Concern::keys] = "layer-shell"; }),
         "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway "
         "bubble=layer-shell"},
        {"an X11 session can be pointed at the layer shell",
         with(x11Session(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "layer-shell"; }),
         "platform: hotkeys=x11 keys=x11 clipboard=x11 focus=x11 bubble=layer-shell"},
        {"an X11 session can be pointed at sway's IPC",
         with(x11Session(), [](SessionFacts& f) { f.overrides[Concern::hotkeys] = "sway"; }),
         "platform: hotkeys=sway keys=x11 clipboard=x11 focus=x11 bubble=x11"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logLine(choose(c.facts)), c.line) << c.name;
    }
}

TEST(PlatformBackends, namesTheReasonOfWhatTheDesktopCannotServe) {
    SessionFacts gnome = gnomeSession();
    gnome.portalVersions.clear();
    const auto missing = unavailable(choose(gnome));
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0].first, Concern::hotkeys);
    EXPECT_EQ(missing[0].second,
              "This desktop offers no way to watch a key held in other applications: bind "
              "\"talvex --toggle\" to one of its keyboard shortcuts.");
    EXPECT_EQ(missing[1].first, Concern::keys);
    EXPECT_NE(missing[1].second.find("Remote Desktop portal"), std::string::npos);
    EXPECT_EQ(missing[2].first, Concern::focus);

    EXPECT_EQ(limitLines(choose(gnome)),
              (std::vector<std::string>{
                  "Hold-to-talk key: " + missing[0].second, "Paste keys: " + missing[1].second,
                  "Focused application: This desktop does not tell which application has the "
                  "focus."}));

    EXPECT_TRUE(unavailable(choose(x11Session())).empty());
    EXPECT_TRUE(limitLines(choose(x11Session())).empty());
    EXPECT_TRUE(unavailable(choose(swaySession())).empty());

    SessionFacts off = swaySession();
    off.overrides[Concern::keys] = "none";
    off.overrides[Concern::focus] = "xcb";
    const Choices choices = choose(off);
    ASSERT_EQ(unavailable(choices).size(), 1u);
    EXPECT_EQ(unavailable(choices)[0].second, "TALVEX_KEYS_BACKEND=none turns this off.");
    EXPECT_EQ(choices.byConcern.at(Concern::focus),
              (Choice{Backend::sway,
                      "TALVEX_FOCUS_BACKEND=xcb is not a backend for this; "
                      "using sway."}));
}

TEST(PlatformBackends, theWindowsFollowTheBubbleOntoXWaylandAndAreWaylandsOtherwise) {
    const struct {
        std::string name;
        SessionFacts facts;
        std::optional<std::string> platform;
    } cases[]{
        {"x11 session", x11Session(), "xcb"},
        {"x11 session with a layer-shell bubble",
         with(x11Session(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "layer-shell"; }),
         std::nullopt},
        {"sway", swaySession(), "wayland;xcb"},
        {"sway with the bubble on XWayland",
         with(swaySession(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "x11"; }), "xcb"},
        {"KDE Plasma", kdeSession(), "wayland;xcb"},
        // Qt would put its windows on XWayland on GNOME unless told.
        {"GNOME", gnomeSession(), "wayland;xcb"},
        {"a Wayland desktop without a layer shell, bubble on XWayland",
         with(gnomeSession(), [](SessionFacts& f) { f.currentDesktop = "other"; }), "xcb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qtPlatform(c.facts, choose(c.facts)), c.platform) << c.name;
    }
}

TEST(PlatformBackends, saysWhereThePreviewShowsWhenItIsNoBubble) {
    const struct {
        std::string name;
        SessionFacts facts;
        bool tray;
    } cases[] = {
        {"GNOME: the tray", gnomeSession(), true},
        {"GNOME with the bubble turned off",
         with(gnomeSession(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "none"; }),
         false},
        {"X11", x11Session(), false},
        {"sway: the layer shell", swaySession(), false},
        {"KDE: the layer shell", kdeSession(), false},
        {"sway told to use the tray",
         with(swaySession(), [](SessionFacts& f) { f.overrides[Concern::bubble] = "tray"; }), true},
    };
    for (const auto& c : cases) {
        const auto place = previewPlace(choose(c.facts));
        if (c.tray) {
            EXPECT_EQ(place,
                      "On this desktop the live preview shows in the tray icon's tooltip, "
                      "not in a bubble.")
                << c.name;
        } else {
            EXPECT_EQ(place, std::nullopt) << c.name;
        }
    }
}

TEST(PlatformBackends, theHotkeyNoteSendsTheUserToTheDesktopsShortcutDialogOnlyWithThePortal) {
    const std::string note = hotkeyNote(choose(kdeSession()));
    ASSERT_EQ(choose(kdeSession()).backend(Concern::hotkeys), Backend::portal);
    EXPECT_NE(note.find("shortcut dialog"), std::string::npos) << note;
    EXPECT_NE(note.find("F13\u2013F15 or a key combination"), std::string::npos) << note;
    for (const SessionFacts& facts : {x11Session(), swaySession(), gnomeSession()}) {
        ASSERT_NE(choose(facts).backend(Concern::hotkeys), Backend::portal);
        EXPECT_EQ(hotkeyNote(choose(facts)), "");
    }
}

TEST(PlatformBackends, namesRoundTrip) {
    for (const Backend b : {Backend::x11, Backend::sway, Backend::virtualKeyboard,
                            Backend::dataControl, Backend::wlrDataControl, Backend::layerShell,
                            Backend::portal, Backend::kwin, Backend::tray, Backend::none}) {
        EXPECT_EQ(backendFromRaw(rawValue(b)), b) << rawValue(b);
    }
    EXPECT_EQ(backendFromRaw("X11"), std::nullopt);
    EXPECT_EQ(overrideVariable(Concern::hotkeys), "TALVEX_HOTKEYS_BACKEND");
    EXPECT_EQ(overrideVariable(Concern::clipboard), "TALVEX_CLIPBOARD_BACKEND");
}

}  // namespace
