// The real application in a GNOME session: a headless Mutter with XWayland, talvex's clipboard
// on XWayland, its paste keys through the desktop portal's remote desktop keyboard (the portal
// stand-in on talvex's session bus, which presses the keys in Mutter through Mutter's own remote
// desktop API on Mutter's bus, as GNOME's portal does). GNOME does not tell which window has the
// focus, so every paste is local. The phrase lands in foot, a native Wayland window, dictated
// through the trigger command or the portal's shortcut, and the clipboard a native application
// copied (text, HTML and a PNG) comes back byte for byte, as that application reads it. A
// declined keyboard leaves the phrase on the clipboard with "Copied: press Ctrl+V".
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2ETest.h"
#include "tests/support/FootWindow.h"
#include "tests/support/MutterSession.h"
#include "tests/support/PortalStandIn.h"
#include "tests/support/mutter/MutterKeys.h"

namespace {

const std::string phrase = "Hello from the test model.";
const std::string plainType = "text/plain;charset=utf-8";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The program the session launches: the installed one when TALVEX_E2E_APP names it.
std::string talvexProgram() {
    const char* other = std::getenv("TALVEX_E2E_APP");
    return other != nullptr && *other != '\0' ? other : TALVEX_APP_BINARY;
}

// How the dictation is started and ended.
enum class Trigger { toggleCommand, portalShortcut };

struct Case {
    const char* name;
    Trigger trigger;
    // The portal offers GlobalShortcuts (GNOME 48 and later).
    bool globalShortcuts;
    const char* platformLine;
};

class MutterDictation : public E2ETest {
  protected:
    // talvex as GNOME starts it: a Wayland session on Mutter, its X11 clipboard on XWayland,
    // choosing its Qt platform itself. Foot pastes the clipboard with Ctrl+Shift+V: the paste
    // keys are set to it, as a user of a terminal on GNOME sets them.
    TalvexSession& startOnMutter() {
        TalvexSession::Options options;
        options.launch = false;
        options.preferences["rdpPasteKeys"] = "ctrlShift";
        const auto env = mutter.env();
        for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE",
                                 "XDG_CURRENT_DESKTOP"}) {
            options.extraEnv[name] = env.at(name);
        }
        options.extraEnv["QT_QPA_PLATFORM"] = "";
        // Under AddressSanitizer, the Wayland proxies Qt's Wayland platform leaves at exit are
        // known by their whole stack only (the quick unwind stops in libwayland-client), which
        // the suppressions then match as Qt's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.extraEnv["ASAN_OPTIONS"] =
            std::string(asan != nullptr ? asan : "") + ":fast_unwind_on_malloc=0";
        return start(options);
    }

    // The environment of a native Qt application on Mutter, in a runtime folder of its own.
    std::map<std::string, std::string> nativeEnv() const {
        auto env = mutter.env();
        env["QT_QPA_PLATFORM"] = "wayland";
        const auto runtime = session->dir() / "native-run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env["XDG_RUNTIME_DIR"] = runtime.string();
        // The peer stands for another application: the Wayland proxies its toolkit leaves at
        // exit under AddressSanitizer are no leak of ours.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        return env;
    }

    // Presses a key every 200 ms (the user's Ctrl+C or Ctrl+V in the peer's window, which a
    // Wayland application needs before it may copy or paste) until `done` or the peer ends.
    void pressKeysUntil(MutterKeys& keys, Process& peer, const std::function<bool()>& done) {
        for (int i = 0; i < 150 && !done() && peer.running(); ++i) {
            keys.type("k");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // A native application copies these (type, bytes) and keeps serving them.
    std::unique_ptr<Process> nativeCopy(
        MutterKeys& keys, const std::vector<std::pair<std::string, std::string>>& items) {
        const auto ready = session->dir() / "native-copied";
        std::vector<std::string> argv{WAYLAND_CLIP_PEER, "copy", ready.string()};
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto file = session->dir() / ("native-copy-" + std::to_string(i));
            std::ofstream(file, std::ios::binary) << items[i].second;
            argv.push_back(items[i].first + "=" + file.string());
        }
        auto peer = std::make_unique<Process>(argv, nativeEnv(), "",
                                              (session->dir() / "native-copy.log").string());
        pressKeysUntil(keys, *peer, [&] { return std::filesystem::exists(ready); });
        if (!std::filesystem::exists(ready)) {
            ADD_FAILURE() << "the native copy failed: "
                          << TalvexSession::read(session->dir() / "native-copy.log");
        }
        return peer;
    }

    // What a native application pastes as each of `types`, once the clipboard offers them all;
    // none when it never did.
    std::optional<std::vector<std::string>> nativePaste(MutterKeys& keys,
                                                        const std::vector<std::string>& types) {
        // Each try waits up to 10 s for the types; the restore may come later on a busy machine.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto out = session->dir() / ("native-pasted-" + std::to_string(pastes_++));
            std::filesystem::create_directory(out);
            std::vector<std::string> argv{WAYLAND_CLIP_PEER, "paste", out.string()};
            argv.insert(argv.end(), types.begin(), types.end());
            Process peer(argv, nativeEnv(), "", (out / "log").string());
            pressKeysUntil(keys, peer, [] { return false; });
            if (peer.wait(30000) == 0) {
                std::vector<std::string> pasted;
                for (std::size_t i = 0; i < types.size(); ++i) {
                    pasted.push_back(TalvexSession::read(out / std::to_string(i)));
                }
                return pasted;
            }
            lastPasteLog_ = TalvexSession::read(out / "log");
        }
        ADD_FAILURE() << "the native paste failed: " << lastPasteLog_;
        return std::nullopt;
    }

    // Mutter tells no one which window has the keyboard: a probe key ("#", every half second)
    // shows it, since keys sent before the window has it are dropped. True once one arrived.
    static bool waitForKeyboard(MutterKeys& keys, const FootWindow& window) {
        for (int probe = 0; probe < 40; ++probe) {
            keys.type("#");
            if (window.waitForText("#", 500)) {
                return true;
            }
        }
        return false;
    }

    // Waits until talvex has loaded its model and shows "Ready".
    static bool waitUntilReady(TalvexSession& s) {
        return s.waitForLog("model " + TalvexSession::modelId + " load ok", 60000) &&
               s.waitForStatus("Ready", 20000);
    }

    MutterSession mutter;

  private:
    int pastes_ = 0;
    std::string lastPasteLog_;
};

class MutterDictationTrigger : public MutterDictation,
                               public ::testing::WithParamInterface<Case> {};

TEST_P(MutterDictationTrigger, ThePhraseLandsInFootAndTheClipboardComesBackByteForByte) {
    const Case c = GetParam();
    auto& s = startOnMutter();
    PortalStandIn portal(
        PORTAL_STANDIN, s.env().at("DBUS_SESSION_BUS_ADDRESS"),
        {.globalShortcuts = c.globalShortcuts, .keysToMutter = mutter.busAddress()});
    // The seat's keyboard for the test's own keys (without one no window gets the focus).
    MutterKeys keys(mutter.busAddress());
    s.launch();
    ASSERT_TRUE(s.waitForLog(c.platformLine)) << c.platformLine;
    ASSERT_TRUE(waitUntilReady(s)) << "talvex did not get ready: " << s.status();
    ASSERT_TRUE(s.waitForLog("paste keys: the desktop granted its remote desktop keyboard"));
    if (c.trigger == Trigger::portalShortcut) {
        ASSERT_TRUE(TalvexSession::waitUntil(
            [&] {
                const auto bound = portal.shortcuts();
                return !bound.empty() && bound.front().id == "hold-to-talk";
            },
            10000));
    }

    // A native application's copy: text, HTML and a PNG.
    const std::string text = "known clipboard text \xE2\x9C\x93";
    const std::string html = "<meta charset=\"utf-8\"><b>known</b> <i>html</i>";
    const std::string png = s.knownPng();
    ASSERT_GT(png.size(), 100U);
    const auto copier =
        nativeCopy(keys, {{plainType, text}, {"text/html", html}, {"image/png", png}});
    ASSERT_FALSE(HasFailure());

    // Foot opens on top and has the keyboard.
    FootWindow window(mutter.env());
    ASSERT_TRUE(window.waitReady(30000)) << mutter.mutterLog();
    ASSERT_TRUE(waitForKeyboard(keys, window)) << window.text();

    const std::string program = talvexProgram();
    const auto toggle = [&] { EXPECT_EQ(Process::run({program, "--toggle"}, s.env()), 0); };
    if (c.trigger == Trigger::toggleCommand) {
        s.dictate(toggle, toggle);
    } else {
        s.dictate([&] { EXPECT_TRUE(portal.press("hold-to-talk")); },
                  [&] { EXPECT_TRUE(portal.release("hold-to-talk")); });
    }

    EXPECT_TRUE(window.waitForText("#" + phrase, 30000)) << window.text();
    // Ctrl+Shift+V by the kernel's codes (Left Control 29, Left Shift 42, V 47) went through the
    // portal's keyboard.
    const std::vector<PortalStandIn::Key> ctrlShiftV{{29, 1}, {42, 1}, {47, 1},
                                                     {47, 0}, {42, 0}, {29, 0}};
    EXPECT_TRUE(TalvexSession::waitUntil([&] { return portal.keys() == ctrlShiftV; }, 20000))
        << portal.keys().size() << " keys";
    EXPECT_TRUE(s.waitForLog("paste rdp=false"));
    EXPECT_TRUE(contains(s.log(),
                         "paste focus unknown: this desktop does not tell which "
                         "application has the focus; the local paste"))
        << "no note that the focus could not be known";

    // The restore follows the paste; the native application reads every type as it was.
    const auto restored = nativePaste(keys, {plainType, "text/html", "image/png"});
    ASSERT_TRUE(restored);
    EXPECT_EQ((*restored)[0], text);
    EXPECT_EQ((*restored)[1], html);
    EXPECT_EQ((*restored)[2].size(), png.size());
    EXPECT_TRUE((*restored)[2] == png) << "the image differs";
    EXPECT_EQ(s.status(), "Ready");
    if (c.trigger == Trigger::toggleCommand) {
        EXPECT_TRUE(contains(s.log(), "trigger: toggle"));
    } else {
        EXPECT_TRUE(contains(s.log(), "hotkey: the desktop bound hold-to-talk"));
    }
    EXPECT_EQ(s.quit(), 0);
}

// The user declines the portal's keyboard: no key is pressed, and the phrase is left on the
// clipboard, where a native application reads it, with word to press Ctrl+V.
TEST_F(MutterDictation, ADeclinedKeyboardLeavesThePhraseOnTheClipboard) {
    auto& s = startOnMutter();
    PortalStandIn portal(
        PORTAL_STANDIN, s.env().at("DBUS_SESSION_BUS_ADDRESS"),
        {.decline = true, .globalShortcuts = false, .keysToMutter = mutter.busAddress()});
    MutterKeys keys(mutter.busAddress());
    s.launch();
    ASSERT_TRUE(s.waitForLog("paste keys: the remote desktop keyboard was declined"));
    ASSERT_TRUE(s.waitForLog("model " + TalvexSession::modelId + " load ok", 60000));
    FootWindow window(mutter.env());
    ASSERT_TRUE(window.waitReady(30000)) << mutter.mutterLog();
    ASSERT_TRUE(waitForKeyboard(keys, window)) << window.text();

    const std::string program = talvexProgram();
    const auto toggle = [&] { EXPECT_EQ(Process::run({program, "--toggle"}, s.env()), 0); };
    s.dictate(toggle, toggle);

    EXPECT_TRUE(s.waitForStatus("Copied: press Ctrl+V", 30000)) << s.status();
    // Foot got nothing (the native paste's own keys below may reach it before its window opens).
    EXPECT_EQ(window.text(), "#");
    const auto pasted = nativePaste(keys, {plainType});
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->front(), phrase);
    EXPECT_EQ(portal.keys(), std::vector<PortalStandIn::Key>{});
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, MutterDictationTrigger,
    ::testing::Values(
        Case{"ToggleCommand", Trigger::toggleCommand, false,
             "platform: hotkeys=none keys=portal clipboard=x11 focus=none bubble=tray"},
        Case{"PortalShortcut", Trigger::portalShortcut, true,
             "platform: hotkeys=portal keys=portal clipboard=x11 focus=none bubble=tray"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
