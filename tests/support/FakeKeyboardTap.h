#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Dictation/platform/KeyboardTap.h"

// Keyboard taps for unit tests. The test sends events through send() and sees each verdict;
// `denied` makes create() fail, as it does without the permission to watch keys; `noKeyWatch`
// is a desktop that offers no key watch at all.
class FakeKeyboardTaps final : public KeyboardTaps {
  public:
    struct State {
        KeyboardTap::Callback callback;
        bool running = false;
        int enables = 0;
        std::optional<std::uint16_t> swallowed;
        std::optional<std::uint16_t> watched;
    };

    class Tap final : public KeyboardTap {
      public:
        explicit Tap(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~Tap() override {
            state_->running = false;
            state_->callback = nullptr;
        }
        void enable() override { ++state_->enables; }
        void swallow(std::optional<std::uint16_t> keyCode) override { state_->swallowed = keyCode; }
        void watch(std::optional<std::uint16_t> keyCode) override { state_->watched = keyCode; }

      private:
        std::shared_ptr<State> state_;
    };

    std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback callback) override {
        ++creates;
        if (denied || noKeyWatch) {
            return nullptr;
        }
        state = std::make_shared<State>();
        state->callback = std::move(callback);
        state->running = true;
        return std::make_unique<Tap>(state);
    }

    bool watchesKeys() const override { return !noKeyWatch; }

    bool running() const { return state && state->running; }

    // Delivers one event; none when no tap runs.
    std::optional<TapVerdict> send(const KeyEvent& event) {
        if (!running()) {
            return std::nullopt;
        }
        return state->callback(event);
    }
    std::optional<TapVerdict> keyDown(std::uint16_t code, std::int64_t userData = 0) {
        return send({KeyEventType::keyDown, code, 0, userData});
    }
    std::optional<TapVerdict> keyUp(std::uint16_t code, std::int64_t userData = 0) {
        return send({KeyEventType::keyUp, code, 0, userData});
    }
    std::optional<TapVerdict> flagsChanged(std::uint16_t code, std::uint64_t flags,
                                           std::int64_t userData = 0) {
        return send({KeyEventType::flagsChanged, code, flags, userData});
    }

    bool denied = false;
    // A desktop with no key watch at all (every create() fails too).
    bool noKeyWatch = false;
    int creates = 0;
    std::shared_ptr<State> state;
};
