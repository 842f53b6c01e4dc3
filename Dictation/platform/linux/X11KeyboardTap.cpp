#include "Dictation/platform/linux/X11KeyboardTap.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <set>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/XConnection.h"
#include "Dictation/platform/linux/XEventReader.h"
#include "Dictation/platform/linux/XInput.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PasteChord.h"

namespace {

// Keys the system has no code for still count as "another key": they arrive with this offset
// added to their X keycode, beyond every virtual key code.
constexpr std::uint16_t unmappedBase = 0x1000;

std::uint16_t virtualCodeOf(std::uint8_t keycode) {
    return KeyCodes::virtualKeyCode(keycode).value_or(unmappedBase + keycode);
}

// A raw key event taken from the X event stream.
struct RawKey {
    std::uint8_t keycode;
    bool down;
    bool fromXTest;
};

// The state of one running tap; tasks on the main queue hold it weakly.
class Core : public std::enable_shared_from_this<Core> {
  public:
    Core(MainQueue& main, std::shared_ptr<OwnKeyPosts> posts, std::string display,
         KeyboardTap::Callback callback)
        : main_(main),
          posts_(std::move(posts)),
          watch_(posts_->addWatch()),
          display_(std::move(display)),
          callback_(std::move(callback)) {}

    ~Core() {
        disconnect();
        posts_->removeWatch(watch_);
    }

    bool connect() {
        auto conn = XConnection::open(display_);
        if (!conn) {
            return false;
        }
        auto xi = XInput::setUp(*conn);
        if (!xi || !XInput::selectRawKeys(*conn)) {
            return false;
        }
        // The grab lives on a second connection: a client's own grab would hide the raw events
        // of the grabbed keyboard from that client.
        auto grabConn = XConnection::open(display_);
        if (!grabConn) {
            return false;
        }
        conn_ = std::move(conn);
        grabConn_ = std::move(grabConn);
        grabReader_ = std::make_unique<XEventReader>(
            grabConn_->get(), [](XReply<xcb_generic_event_t>) {}, [] {});
        xi_ = *xi;
        held_.clear();
        grabbedKeycode_.reset();
        keyboardGrabbed_ = false;
        std::weak_ptr<Core> weak = weak_from_this();
        reader_ = std::make_unique<XEventReader>(
            conn_->get(),
            [this, weak](XReply<xcb_generic_event_t> event) {
                // Reader thread: only the raw key events go to the main queue.
                if (const auto raw = rawKey(*event)) {
                    main_.async([weak, key = *raw] {
                        if (const auto core = weak.lock()) {
                            core->handle(key);
                        }
                    });
                }
            },
            [this, weak] {
                main_.async([weak] {
                    if (const auto core = weak.lock()) {
                        core->lost();
                    }
                });
            });
        if (swallowed_) {
            grab(*swallowed_);
        }
        return true;
    }

    void enable() {
        if (conn_ && !conn_->broken()) {
            return;
        }
        disconnect();
        if (connect()) {
            log("keyboard watch: reconnected");
        }
    }

    void swallow(std::optional<std::uint16_t> code) {
        if (code == swallowed_) {
            return;
        }
        swallowed_ = code;
        if (conn_ && !conn_->broken()) {
            grab(code);
        }
    }

  private:
    void disconnect() {
        reader_.reset();
        grabReader_.reset();
        conn_.reset();
        grabConn_.reset();
    }

    std::optional<RawKey> rawKey(const xcb_generic_event_t& event) const {
        if ((event.response_type & 0x7f) != XCB_GE_GENERIC) {
            return std::nullopt;
        }
        const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (ge.extension != xi_.opcode || (ge.event_type != XCB_INPUT_RAW_KEY_PRESS &&
                                           ge.event_type != XCB_INPUT_RAW_KEY_RELEASE)) {
            return std::nullopt;
        }
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        return RawKey{static_cast<std::uint8_t>(raw.detail),
                      ge.event_type == XCB_INPUT_RAW_KEY_PRESS,
                      xi_.xtestKeyboard && raw.sourceid == *xi_.xtestKeyboard};
    }

    // Passive grab of the swallowed key alone (any modifiers), so its presses and releases go
    // to this client and nowhere else.
    void grab(std::optional<std::uint16_t> code) {
        if (grabbedKeycode_) {
            xcb_ungrab_key(grabConn_->get(), *grabbedKeycode_, grabConn_->root(), XCB_MOD_MASK_ANY);
            grabbedKeycode_.reset();
        }
        const auto keycode = code ? KeyCodes::xKeycode(*code) : std::nullopt;
        if (keycode) {
            const auto cookie =
                xcb_grab_key_checked(grabConn_->get(), 0, grabConn_->root(), XCB_MOD_MASK_ANY,
                                     *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (grabConn_->succeeded(cookie)) {
                grabbedKeycode_ = keycode;
            } else {
                log("keyboard watch: key " + std::to_string(*code) +
                    " is grabbed by another program; its events reach the applications");
            }
        }
        xcb_flush(grabConn_->get());
        grabReader_->wake();
    }

    std::uint64_t flags() const {
        std::uint64_t f = capsLock_ ? KeyCodes::alphaShiftMask : 0;
        for (const std::uint8_t keycode : held_) {
            if (const auto mod = KeyCodes::modifierKey(virtualCodeOf(keycode))) {
                f |= mod->mask | mod->deviceBit;
            }
        }
        return f;
    }

    void handle(const RawKey& key) {
        const bool own = key.fromXTest && posts_->claim(watch_, key.keycode, key.down);
        const std::uint16_t code = virtualCodeOf(key.keycode);
        const bool modifier = KeyCodes::modifierKey(code).has_value();
        const bool repeat = key.down && held_.contains(key.keycode);
        if (key.down) {
            held_.insert(key.keycode);
        } else {
            held_.erase(key.keycode);
        }
        if (modifier && repeat) {
            return;
        }
        if (code == 57 && key.down) {
            capsLock_ = !capsLock_;
        }
        KeyEvent event;
        event.type = modifier   ? KeyEventType::flagsChanged
                     : key.down ? KeyEventType::keyDown
                                : KeyEventType::keyUp;
        event.keyCode = code;
        event.flags = flags();
        event.userData = own ? PasteChord::tag : 0;
        if (callback_) {
            callback_(event);
        }
        // A press of the grabbed key makes the server grab the whole keyboard until its release.
        if (key.down && !repeat && grabbedKeycode_ && key.keycode == *grabbedKeycode_) {
            keyboardGrabbed_ = true;
        } else if (!key.down && grabbedKeycode_ && key.keycode == *grabbedKeycode_) {
            keyboardGrabbed_ = false;
        } else if (!own && key.down && keyboardGrabbed_) {
            keyboardGrabbed_ = false;
            releaseGrab(key.keycode, modifier);
        }
    }

    // Another key went down while the swallowed key is held: the grab that its press started
    // would keep the user's typing from the focused application. End it and replay that key
    // there (a modifier needs no replay: the server already counts it as held).
    void releaseGrab(std::uint8_t keycode, bool modifier) {
        // Same connection as the ungrab, so the server replays the key after the grab ended.
        xcb_connection_t* c = grabConn_->get();
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        if (!modifier) {
            for (const bool down : {true, false}) {
                posts_->expect(keycode, down);
                xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                                    XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            }
        }
        xcb_flush(c);
    }

    void lost() {
        if (!conn_) {
            return;
        }
        log("keyboard watch: the X connection closed");
        held_.clear();
        if (callback_) {
            callback_(KeyEvent{KeyEventType::tapDisabledByUserInput, 0, 0, 0});
        }
    }

    MainQueue& main_;
    std::shared_ptr<OwnKeyPosts> posts_;
    OwnKeyPosts::Watch watch_;
    std::string display_;
    KeyboardTap::Callback callback_;
    std::unique_ptr<XConnection> conn_;
    XInput::Info xi_;
    std::unique_ptr<XEventReader> reader_;
    std::unique_ptr<XConnection> grabConn_;
    std::unique_ptr<XEventReader> grabReader_;
    std::set<std::uint8_t> held_;
    bool capsLock_ = false;
    std::optional<std::uint16_t> swallowed_;
    std::optional<std::uint8_t> grabbedKeycode_;
    bool keyboardGrabbed_ = false;
};

class Tap final : public KeyboardTap {
  public:
    explicit Tap(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    void enable() override { core_->enable(); }
    void swallow(std::optional<std::uint16_t> keyCode) override { core_->swallow(keyCode); }

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace

X11KeyboardTaps::X11KeyboardTaps(MainQueue& main, std::shared_ptr<OwnKeyPosts> posts,
                                 std::string display)
    : main_(main), posts_(std::move(posts)), display_(std::move(display)) {}

std::unique_ptr<KeyboardTap> X11KeyboardTaps::create(KeyboardTap::Callback callback) {
    auto core = std::make_shared<Core>(main_, posts_, display_, std::move(callback));
    if (!core->connect()) {
        return nullptr;
    }
    return std::make_unique<Tap>(std::move(core));
}
