#include "tests/support/portal_standin/KWinKeySink.h"

#include <cstdio>
#include <utility>

std::unique_ptr<KWinKeySink> KWinKeySink::open(const std::string& display) {
    auto keyboard = KWinFakeKeyboard::open(display);
    if (!keyboard) {
        return nullptr;
    }
    return std::make_unique<KWinKeySink>(std::move(keyboard));
}

KWinKeySink::KWinKeySink(std::unique_ptr<KWinFakeKeyboard> keyboard)
    : keyboard_(std::move(keyboard)) {}

void KWinKeySink::key(std::int32_t evdevCode, std::uint32_t state) {
    if (evdevCode < 0 || state > 1) {
        std::fprintf(stderr, "portal_standin: key %d state %u not typed into KWin\n", evdevCode,
                     state);
        return;
    }
    if (!keyboard_->key(static_cast<std::uint32_t>(evdevCode), state == 1)) {
        std::fprintf(stderr, "portal_standin: KWin did not take key %d\n", evdevCode);
    }
}
