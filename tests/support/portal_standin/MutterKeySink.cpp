#include "tests/support/portal_standin/MutterKeySink.h"

#include <cstdio>
#include <exception>

#include "tests/support/mutter/MutterKeys.h"

namespace {

class MutterKeySink final : public KeySink {
  public:
    explicit MutterKeySink(const std::string& busAddress) : keys_(busAddress) {}

    void key(std::int32_t evdevCode, std::uint32_t state) override {
        if (evdevCode < 0) {
            std::fprintf(stderr, "portal_standin: no such key %d for Mutter\n", evdevCode);
            return;
        }
        try {
            keys_.keycode(static_cast<std::uint32_t>(evdevCode), state != 0);
        } catch (const std::exception& e) {
            // The caller's key is still recorded; the test sees it missing in the window.
            std::fprintf(stderr, "portal_standin: Mutter did not take key %d: %s\n", evdevCode,
                         e.what());
        }
    }

  private:
    MutterKeys keys_;
};

}  // namespace

std::unique_ptr<KeySink> mutterKeySink(const std::string& busAddress) {
    return std::make_unique<MutterKeySink>(busAddress);
}
