#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

// A pointer the test moves and clicks with on a wlroots compositor (zwlr_virtual_pointer_v1), on
// a connection of its own: it stands for the user's mouse, which a headless compositor lacks.
class VirtualPointer {
  public:
    VirtualPointer() = default;

    // Nullptr when the compositor at `display` offers no virtual pointer.
    static std::unique_ptr<VirtualPointer> open(const std::string& display) {
        auto p = std::make_unique<VirtualPointer>();
        p->display_.reset(wl_display_connect(display.c_str()));
        if (!p->display_) {
            return nullptr;
        }
        wl_registry* registry = wl_display_get_registry(p->display_.get());
        static constexpr wl_registry_listener listener{
            [](void* data, wl_registry* r, std::uint32_t name, const char* interface,
               std::uint32_t) {
                auto& self = *static_cast<VirtualPointer*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat_ == nullptr) {
                    self.seat_ =
                        static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
                } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) ==
                           0) {
                    self.manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
                }
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, p.get());
        wl_display_roundtrip(p->display_.get());
        wl_registry_destroy(registry);
        if (p->seat_ == nullptr || p->manager_ == nullptr) {
            return nullptr;
        }
        p->pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(p->manager_, p->seat_);
        wl_display_roundtrip(p->display_.get());
        return p;
    }

    ~VirtualPointer() {
        if (pointer_ != nullptr) {
            zwlr_virtual_pointer_v1_destroy(pointer_);
        }
        if (manager_ != nullptr) {
            zwlr_virtual_pointer_manager_v1_destroy(manager_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        if (display_) {
            wl_display_flush(display_.get());
        }
    }
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Moves to (x, y) of an area `width` × `height` (the output's layout) and clicks the left
    // button there.
    bool clickAt(int x, int y, int width, int height) {
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer_, time(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        zwlr_virtual_pointer_v1_frame(pointer_);
        zwlr_virtual_pointer_v1_button(pointer_, time(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer_);
        zwlr_virtual_pointer_v1_button(pointer_, time(), BTN_LEFT,
                                       WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer_);
        return wl_display_roundtrip(display_.get()) >= 0;
    }

  private:
    std::uint32_t time() { return time_ += 10; }

    std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display_{nullptr,
                                                                           wl_display_disconnect};
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    std::uint32_t time_ = 0;
};
