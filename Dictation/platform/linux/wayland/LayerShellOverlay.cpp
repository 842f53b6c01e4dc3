#include "Dictation/platform/linux/wayland/LayerShellOverlay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <poll.h>
#include <wayland-client.h>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/wayland/ShmBuffer.h"
#include "Dictation/platform/linux/wayland/WaylandPointer.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the overlay waits for the compositor to answer (its first configure): a compositor
// that does not answer by then gets no bubble rather than a stuck main thread.
constexpr std::chrono::milliseconds answerTime{500};
// The first answer, at start: a desktop busy starting itself and its windows (KWin took over a
// second on a loaded machine) would otherwise leave the whole run without a bubble.
constexpr std::chrono::milliseconds firstAnswerTime{5000};

}  // namespace

// An output of the compositor and how many screen pixels it shows per surface unit.
struct OverlayOutput {
    WaylandPointer<wl_output> output;
    std::uint32_t name = 0;
    int scale = 1;
};

struct LayerShellOverlay::Parts {
    std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display{nullptr,
                                                                          wl_display_disconnect};
    WaylandPointer<wl_registry> registry;
    WaylandPointer<wl_compositor> compositor;
    WaylandPointer<wl_shm> shm;
    WaylandPointer<zwlr_layer_shell_v1> layerShell;
    std::vector<std::unique_ptr<OverlayOutput>> outputs;
    // The outputs the surface is on, as the compositor says.
    std::vector<wl_output*> entered;
    // The buffers outlive the surface they were attached to (declared before it).
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
    WaylandPointer<wl_surface> surface;
    WaylandPointer<zwlr_layer_surface_v1> layerSurface;
    // The layer surface got its first configure; the size last asked for.
    bool configured = false;
    int width = 0;
    int height = 0;
    // The compositor closed the layer surface (its output went away).
    bool closed = false;
    // Nothing can be shown any more; `why` is logged once.
    bool broken = false;
    // A compositor too slow to answer in time has been logged.
    bool slowLogged = false;

    // Screen pixels per surface unit: the largest scale of the outputs the surface is on; before
    // the compositor has said where it is, the largest of all.
    int scale() const {
        int largest = 1;
        // A buffer's scale needs version 3 of the compositor.
        if (wl_compositor_get_version(compositor.get()) < 3) {
            return largest;
        }
        for (const auto& o : outputs) {
            if (entered.empty() || std::ranges::find(entered, o->output.get()) != entered.end()) {
                largest = std::max(largest, o->scale);
            }
        }
        return largest;
    }

    void addOutput(std::uint32_t name) {
        auto added = std::make_unique<OverlayOutput>();
        added->name = name;
        added->output.reset(static_cast<wl_output*>(
            wl_registry_bind(registry.get(), name, &wl_output_interface, 2)));
        static constexpr wl_output_listener listener{
            [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t, const char*, const char*, std::int32_t) {},
            [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
            [](void*, wl_output*) {},
            [](void* data, wl_output*, std::int32_t factor) {
                static_cast<OverlayOutput*>(data)->scale = std::max(1, factor);
            },
            // Version 4's name and description are not asked for.
            nullptr, nullptr};
        wl_output_add_listener(added->output.get(), &listener, added.get());
        outputs.push_back(std::move(added));
    }

    void removeOutput(std::uint32_t name) {
        std::erase_if(outputs, [&](const auto& o) {
            if (o->name != name) {
                return false;
            }
            std::erase(entered, o->output.get());
            return true;
        });
    }

    bool usable() const { return !broken && display && compositor && shm && layerShell; }

    void fail(const std::string& why) {
        if (!broken) {
            log("bubble: " + why + "; no bubble");
        }
        broken = true;
        dropSurface();
    }

    // A wait for the compositor that ended without its answer. A connection that broke means no
    // bubble from now on; a compositor that is only slow (busy, or stopped for a while) costs
    // this bubble, and the next one is tried afresh.
    void unanswered() {
        if (wl_display_get_error(display.get()) != 0) {
            fail("the Wayland compositor went away");
            return;
        }
        if (!slowLogged) {
            log("bubble: the Wayland compositor did not answer in time; tried again next time");
            slowLogged = true;
        }
        dropSurface();
    }

    void dropSurface() {
        entered.clear();
        layerSurface.reset();
        surface.reset();
        buffers.clear();
        configured = false;
        closed = false;
        width = 0;
        height = 0;
        if (display && !broken) {
            wl_display_flush(display.get());
        }
    }

    // Reads and handles what has arrived, without waiting; false when the connection broke.
    bool readNow() { return readFor(std::chrono::milliseconds(0)); }

    // Waits at most `time` for something to read, then handles what arrived.
    bool readFor(std::chrono::milliseconds time) {
        wl_display* d = display.get();
        while (wl_display_prepare_read(d) != 0) {
            if (wl_display_dispatch_pending(d) < 0) {
                return false;
            }
        }
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            return false;
        }
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(time.count()));
        if (ready <= 0) {
            wl_display_cancel_read(d);
            return ready == 0 || errno == EINTR;
        }
        if (wl_display_read_events(d) < 0) {
            return false;
        }
        return wl_display_dispatch_pending(d) >= 0;
    }

    // Waits until the compositor has handled everything sent so far, at most `limit`.
    bool roundtrip(std::chrono::milliseconds limit = answerTime) {
        bool done = false;
        static constexpr wl_callback_listener listener{
            [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        const WaylandPointer<wl_callback> sync(wl_display_sync(display.get()));
        wl_callback_add_listener(sync.get(), &listener, &done);
        const auto deadline = Clock::now() + limit;
        while (!done) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (!readFor(left)) {
                return false;
            }
        }
        return true;
    }

    bool makeSurface() {
        surface.reset(wl_compositor_create_surface(compositor.get()));
        if (!surface) {
            return false;
        }
        static constexpr wl_surface_listener surfaceListener{
            [](void* data, wl_surface*, wl_output* output) {
                static_cast<Parts*>(data)->entered.push_back(output);
            },
            [](void* data, wl_surface*, wl_output* output) {
                std::erase(static_cast<Parts*>(data)->entered, output);
            }};
        wl_surface_add_listener(surface.get(), &surfaceListener, this);
        // An empty input region: clicks go through to the windows below.
        const WaylandPointer<wl_region> nothing(wl_compositor_create_region(compositor.get()));
        wl_surface_set_input_region(surface.get(), nothing.get());
        layerSurface.reset(zwlr_layer_shell_v1_get_layer_surface(
            layerShell.get(), surface.get(), nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
            "talvex-bubble"));
        if (!layerSurface) {
            return false;
        }
        static constexpr zwlr_layer_surface_v1_listener listener{
            [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
               std::uint32_t) {
                zwlr_layer_surface_v1_ack_configure(layer, serial);
                static_cast<Parts*>(data)->configured = true;
            },
            [](void* data, zwlr_layer_surface_v1*) { static_cast<Parts*>(data)->closed = true; }};
        zwlr_layer_surface_v1_add_listener(layerSurface.get(), &listener, this);
        zwlr_layer_surface_v1_set_anchor(layerSurface.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_exclusive_zone(layerSurface.get(), -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface.get(), 0);
        return true;
    }

    // Draws the surface at `scale` screen pixels per unit of the frame and shows it.
    bool draw(const Frame& frame, int scale, const Painter& paint) {
        const int w = frame.width * scale;
        const int h = frame.height * scale;
        ShmBuffer* buffer = freeBuffer(w, h);
        if (buffer == nullptr) {
            fail("no shared memory for the bubble");
            return false;
        }
        std::memset(buffer->pixels(), 0,
                    static_cast<std::size_t>(buffer->stride()) * static_cast<std::size_t>(h));
        paint({buffer->pixels(), w, h, buffer->stride(), scale});
        if (wl_compositor_get_version(compositor.get()) >= 3) {
            wl_surface_set_buffer_scale(surface.get(), scale);
        }
        buffer->attach(surface.get());
        wl_surface_damage(surface.get(), 0, 0, frame.width, frame.height);
        wl_surface_commit(surface.get());
        if (wl_display_flush(display.get()) < 0 && errno != EAGAIN) {
            fail("the Wayland compositor went away");
            return false;
        }
        return true;
    }

    // A buffer of that size the compositor is not using, made when there is none.
    ShmBuffer* freeBuffer(int w, int h) {
        std::erase_if(buffers, [&](const auto& b) {
            return !b->busy() && (b->width() != w || b->height() != h);
        });
        for (const auto& b : buffers) {
            if (!b->busy()) {
                return b.get();
            }
        }
        // The compositor holds at most two; a third still busy is given up.
        if (buffers.size() >= 3) {
            buffers.erase(buffers.begin());
        }
        auto made = ShmBuffer::create(shm.get(), w, h);
        if (!made) {
            return nullptr;
        }
        buffers.push_back(std::move(made));
        return buffers.back().get();
    }
};

std::unique_ptr<LayerShellOverlay> LayerShellOverlay::open(const std::string& display) {
    auto parts = std::make_unique<Parts>();
    parts->display.reset(wl_display_connect(display.empty() ? nullptr : display.c_str()));
    if (!parts->display) {
        parts->fail("no Wayland compositor to show it on");
        return std::make_unique<LayerShellOverlay>(std::move(parts));
    }
    parts->registry.reset(wl_display_get_registry(parts->display.get()));
    static constexpr wl_registry_listener listener{
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            auto& p = *static_cast<Parts*>(data);
            if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
                // Version 3 lets the surface say its buffer's scale.
                p.compositor.reset(static_cast<wl_compositor*>(wl_registry_bind(
                    registry, name, &wl_compositor_interface, std::min(version, 4u))));
            } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
                p.addOutput(name);
            } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
                p.shm.reset(
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
            } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
                p.layerShell.reset(static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                    registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u))));
            }
        },
        [](void* data, wl_registry*, std::uint32_t name) {
            static_cast<Parts*>(data)->removeOutput(name);
        }};
    wl_registry_add_listener(parts->registry.get(), &listener, parts.get());
    if (!parts->roundtrip(firstAnswerTime)) {
        parts->fail("the Wayland compositor did not answer");
    } else if (!parts->layerShell || !parts->compositor || !parts->shm) {
        parts->fail("the Wayland compositor offers no layer shell with shared memory");
    }
    return std::make_unique<LayerShellOverlay>(std::move(parts));
}

LayerShellOverlay::LayerShellOverlay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

LayerShellOverlay::~LayerShellOverlay() = default;

bool LayerShellOverlay::show(const Frame& frame, const Painter& paint) {
    Parts& p = *parts_;
    if (!p.usable() || frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    if (!p.readNow()) {
        p.fail("the Wayland compositor went away");
        return false;
    }
    if (p.closed) {
        p.dropSurface();
    }
    if (!p.layerSurface && !p.makeSurface()) {
        p.dropSurface();
        return false;
    }
    zwlr_layer_surface_v1_set_margin(p.layerSurface.get(), frame.y, 0, 0, frame.x);
    if (!p.configured || frame.width != p.width || frame.height != p.height) {
        // A new size is configured before a buffer of that size is attached.
        zwlr_layer_surface_v1_set_size(p.layerSurface.get(),
                                       static_cast<std::uint32_t>(frame.width),
                                       static_cast<std::uint32_t>(frame.height));
        p.width = frame.width;
        p.height = frame.height;
        wl_surface_commit(p.surface.get());
        if (!p.roundtrip()) {
            p.unanswered();
            return false;
        }
        if (!p.configured || p.closed) {
            p.dropSurface();
            return false;
        }
    }
    // The compositor says which outputs the surface is on once it has shown it: drawn for one
    // scale and shown on an output of another, it is drawn once more at once.
    const bool placed = !p.entered.empty();
    const int scale = p.scale();
    if (!p.draw(frame, scale, paint)) {
        return false;
    }
    if (!placed) {
        if (!p.roundtrip()) {
            p.unanswered();
            return false;
        }
        if (p.scale() != scale && !p.draw(frame, p.scale(), paint)) {
            return false;
        }
    }
    return true;
}

void LayerShellOverlay::hide() {
    parts_->dropSurface();
}

bool LayerShellOverlay::isShown() const {
    return parts_->layerSurface != nullptr && parts_->configured && !parts_->closed;
}

int LayerShellOverlay::eventDescriptor() const {
    return parts_->usable() ? wl_display_get_fd(parts_->display.get()) : -1;
}

void LayerShellOverlay::dispatch() {
    Parts& p = *parts_;
    if (p.usable() && !p.readNow()) {
        p.fail("the Wayland compositor went away");
    }
}
