#include "Dictation/platform/linux/wayland/ShmBuffer.h"

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A file descriptor closed when it goes.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height) {
    static constexpr wl_buffer_listener listener{&ShmBuffer::released};
    if (shm == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    const Fd fd{::memfd_create("talvex-bubble", MFD_CLOEXEC)};
    if (fd.fd < 0 || ::ftruncate(fd.fd, static_cast<off_t>(size)) != 0) {
        return nullptr;
    }
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.fd, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    auto buffer = std::make_unique<ShmBuffer>(Mapping{memory, size}, width, height);
    const WaylandPointer<wl_shm_pool> pool(
        wl_shm_create_pool(shm, fd.fd, static_cast<std::int32_t>(size)));
    if (!pool) {
        return nullptr;
    }
    // The buffer keeps the pool's memory after the pool goes.
    buffer->buffer_.reset(
        wl_shm_pool_create_buffer(pool.get(), 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888));
    if (!buffer->buffer_) {
        return nullptr;
    }
    wl_buffer_add_listener(buffer->buffer_.get(), &listener, buffer.get());
    return buffer;
}

ShmBuffer::ShmBuffer(Mapping mapping, int width, int height)
    : width_(width), height_(height), memory_(mapping.memory), size_(mapping.size) {
    std::memset(memory_, 0, size_);
}

ShmBuffer::~ShmBuffer() {
    buffer_.reset();
    ::munmap(memory_, size_);
}

void ShmBuffer::attach(wl_surface* surface) {
    wl_surface_attach(surface, buffer_.get(), 0, 0);
    busy_ = true;
}

void ShmBuffer::released(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy_ = false;
}
