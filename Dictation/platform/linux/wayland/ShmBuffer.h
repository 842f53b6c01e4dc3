#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <wayland-client.h>

#include "Dictation/platform/linux/wayland/WaylandPointer.h"

// One wl_buffer of premultiplied ARGB pixels (WL_SHM_FORMAT_ARGB8888) in shared memory of its
// own (a memfd mapped here). It is busy from attach() until the compositor releases it, and is
// not drawn into meanwhile.
class ShmBuffer {
  public:
    // Nullptr when the memory or the buffer could not be made.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height);

    // Memory mapped by create(), unmapped by the buffer.
    struct Mapping {
        void* memory;
        std::size_t size;
    };
    ShmBuffer(Mapping mapping, int width, int height);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    std::uint8_t* pixels() const { return static_cast<std::uint8_t*>(memory_); }
    bool busy() const { return busy_; }

    // Attaches the buffer to `surface` (to be committed) and marks it busy.
    void attach(wl_surface* surface);

  private:
    static void released(void* data, wl_buffer* buffer);

    int width_;
    int height_;
    void* memory_;
    std::size_t size_;
    bool busy_ = false;
    WaylandPointer<wl_buffer> buffer_;
};
