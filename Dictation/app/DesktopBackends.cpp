#include "Dictation/app/DesktopBackends.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/KeyboardTap.h"
#include "Dictation/platform/ModifierState.h"
#include "Dictation/platform/linux/X11KeyPoster.h"
#include "Dictation/platform/linux/X11KeyboardTap.h"
#include "Dictation/platform/linux/X11Pasteboard.h"
#include "Dictation/platform/linux/X11Permissions.h"
#include "Dictation/platform/linux/X11Workspace.h"
#include "Dictation/platform/linux/portal/PortalKeyPoster.h"
#include "Dictation/platform/linux/portal/PortalKeyboardTaps.h"
#include "Dictation/platform/linux/wayland/DesktopPermissions.h"
#include "Dictation/platform/linux/wayland/KWinWorkspace.h"
#include "Dictation/platform/linux/wayland/SwayKeyboardTap.h"
#include "Dictation/platform/linux/wayland/SwayWorkspace.h"
#include "Dictation/platform/linux/wayland/WaylandKeyPoster.h"
#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"

namespace {

using PlatformBackends::Backend;
using PlatformBackends::Concern;

// No way to watch keys on this desktop: the hotkey never starts.
class NoKeyboardTaps final : public KeyboardTaps {
  public:
    std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback) override { return nullptr; }
    bool watchesKeys() const override { return false; }
};

// No way to post keys on this desktop: every post fails and no modifier is held.
class NoKeyPoster final : public KeyPoster, public ModifierState {
  public:
    bool post(const KeyStep&) override { return false; }
    std::uint64_t flagsNow() override { return 0; }
};

// The focused application is unknown on this desktop.
class NoFocusWorkspace final : public Workspace {
  public:
    explicit NoFocusWorkspace(std::shared_ptr<Workspace> opener) : opener_(std::move(opener)) {}
    std::optional<FocusTarget> frontmostApplication() override { return std::nullopt; }
    bool tellsFocus() const override { return false; }
    bool activate(std::int32_t) override { return false; }
    bool hasApplication(std::int32_t) override { return false; }
    bool open(const std::string& urlOrPath) override { return opener_->open(urlOrPath); }

  private:
    std::shared_ptr<Workspace> opener_;
};

}  // namespace

DesktopBackends DesktopBackends::make(const PlatformBackends::Choices& choices, MainQueue& main,
                                      const std::shared_ptr<OwnKeyPosts>& ownPosts,
                                      const std::string& permissionsUrl) {
    DesktopBackends b;
    // xdg-open needs no display: X11's workspace opens files and URLs on every desktop.
    const auto x11Workspace = std::make_shared<X11Workspace>();
    switch (choices.backend(Concern::focus)) {
        case Backend::x11:
            b.workspace = x11Workspace;
            break;
        case Backend::sway:
            b.workspace = std::make_shared<SwayWorkspace>(x11Workspace);
            break;
        case Backend::kwin:
            b.workspace = std::make_shared<KWinWorkspace>(x11Workspace);
            break;
        default:
            b.workspace = std::make_shared<NoFocusWorkspace>(x11Workspace);
            break;
    }

    const Backend hotkeys = choices.backend(Concern::hotkeys);
    const Backend keys = choices.backend(Concern::keys);

    switch (hotkeys) {
        case Backend::x11:
            b.taps = std::make_unique<X11KeyboardTaps>(main, ownPosts);
            break;
        case Backend::sway:
            b.taps = std::make_unique<SwayKeyboardTaps>(main);
            break;
        case Backend::portal:
            // The hold-to-talk key's tap is made first, then the Write key's: the default roles.
            b.taps = std::make_unique<PortalKeyboardTaps>(main);
            break;
        default:
            b.taps = std::make_unique<NoKeyboardTaps>();
            break;
    }

    std::function<bool()> keysGranted = [posts = keys != Backend::none] { return posts; };
    std::function<std::string()> keysRefusal = [] { return std::string(); };
    switch (keys) {
        case Backend::x11: {
            auto poster = std::make_shared<X11KeyPoster>(ownPosts);
            b.keys = poster;
            b.modifiers = poster;
            break;
        }
        case Backend::virtualKeyboard: {
            auto poster = std::make_shared<WaylandKeyPoster>();
            b.keys = poster;
            b.modifiers = poster;
            break;
        }
        case Backend::portal: {
            // The desktop may decline the keyboard or take it back: the grant follows its answer.
            auto poster = std::make_shared<PortalKeyPoster>();
            b.keys = poster;
            b.modifiers = poster;
            keysGranted = [poster] { return poster->granted(); };
            keysRefusal = [poster] { return poster->refusal(); };
            break;
        }
        default: {
            auto poster = std::make_shared<NoKeyPoster>();
            b.keys = poster;
            b.modifiers = poster;
            break;
        }
    }

    std::vector<std::string> limits = PlatformBackends::limitLines(choices);
    if (std::string note = PlatformBackends::hotkeyNote(choices); !note.empty()) {
        limits.push_back(std::move(note));
    }
    if (hotkeys == Backend::x11 && keys == Backend::x11) {
        b.permissions = std::make_shared<X11Permissions>(*b.workspace, permissionsUrl);
    } else {
        b.permissions = std::make_shared<DesktopPermissions>(
            *b.workspace, permissionsUrl,
            DesktopPermissions::Grants{std::move(keysGranted), hotkeys != Backend::none,
                                       std::move(limits), std::move(keysRefusal)});
    }

    switch (choices.backend(Concern::clipboard)) {
        case Backend::x11:
            b.pasteboard = X11Pasteboard::open();
            b.primary = X11Pasteboard::open("", {}, X11Pasteboard::Selection::primary);
            if (!b.pasteboard) {
                throw std::runtime_error("Talvex needs an X11 display with the XFixes extension.");
            }
            break;
        case Backend::dataControl:
        case Backend::wlrDataControl: {
            const auto protocol = choices.backend(Concern::clipboard) == Backend::dataControl
                                      ? WaylandPasteboard::Protocol::ext
                                      : WaylandPasteboard::Protocol::wlr;
            b.pasteboard =
                WaylandPasteboard::open("", {}, WaylandPasteboard::Selection::clipboard, protocol);
            if (!b.pasteboard) {
                throw std::runtime_error("Talvex could not reach the Wayland clipboard.");
            }
            // For the terminals that paste it (Shift+Insert), also those on XWayland.
            b.primary =
                WaylandPasteboard::open("", {}, WaylandPasteboard::Selection::primary, protocol);
            break;
        }
        default: {
            const auto found = choices.byConcern.find(Concern::clipboard);
            throw std::runtime_error(
                "Talvex cannot work with this desktop's clipboard. " +
                (found != choices.byConcern.end() ? found->second.reason : std::string()));
        }
    }
    return b;
}
