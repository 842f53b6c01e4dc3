#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/ModifierState.h"

class OwnKeyPosts;
class XConnection;

// Synthetic keys through XTest on a connection of the poster's own. The paste chord's Command
// and Control both become Control (Ctrl+V is the Linux paste shortcut); letters are found by
// their symbol in the current keymap, modifiers through the modifier map, other keys by position.
// Each event is noted in OwnKeyPosts before it is sent and the server has processed it when
// post() returns. Also answers the modifier keys held now.
class X11KeyPoster final : public KeyPoster, public ModifierState {
  public:
    // `display` empty: $DISPLAY. Without a display every post fails and no modifier is held.
    X11KeyPoster(std::shared_ptr<OwnKeyPosts> posts, std::string display = {});
    ~X11KeyPoster() override;

    bool post(const KeyStep& step) override;
    std::uint64_t flagsNow() override;

  private:
    XConnection* connection();

    std::shared_ptr<OwnKeyPosts> posts_;
    std::string display_;
    std::mutex mutex_;
    std::unique_ptr<XConnection> conn_;
};
