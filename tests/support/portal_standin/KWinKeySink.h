#pragma once

#include <memory>
#include <string>

#include "tests/support/kwin_fake_input/KWinFakeKeyboard.h"
#include "tests/support/portal_standin/KeySink.h"

// Types the session's keys into KWin through its fake input protocol, the way KDE's own portal
// posts a remote desktop session's keys. KWin must offer fake input to the stand-in (see
// KWinFakeKeyboard.h).
class KWinKeySink final : public KeySink {
  public:
    // Nullptr when KWin at `display` cannot be reached or does not offer fake input.
    static std::unique_ptr<KWinKeySink> open(const std::string& display);
    explicit KWinKeySink(std::unique_ptr<KWinFakeKeyboard> keyboard);

    void key(std::int32_t evdevCode, std::uint32_t state) override;

  private:
    std::unique_ptr<KWinFakeKeyboard> keyboard_;
};
