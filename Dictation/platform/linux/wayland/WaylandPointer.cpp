#include "Dictation/platform/linux/wayland/WaylandPointer.h"

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

void WaylandDeleter::operator()(wl_buffer* object) const {
    wl_buffer_destroy(object);
}

void WaylandDeleter::operator()(wl_callback* object) const {
    wl_callback_destroy(object);
}

void WaylandDeleter::operator()(wl_compositor* object) const {
    wl_compositor_destroy(object);
}

void WaylandDeleter::operator()(wl_output* object) const {
    // Bound at version 2, which has no release request.
    wl_output_destroy(object);
}

void WaylandDeleter::operator()(wl_region* object) const {
    wl_region_destroy(object);
}

void WaylandDeleter::operator()(wl_registry* object) const {
    wl_registry_destroy(object);
}

void WaylandDeleter::operator()(wl_shm* object) const {
    wl_shm_destroy(object);
}

void WaylandDeleter::operator()(wl_shm_pool* object) const {
    wl_shm_pool_destroy(object);
}

void WaylandDeleter::operator()(wl_surface* object) const {
    wl_surface_destroy(object);
}

void WaylandDeleter::operator()(zwlr_layer_shell_v1* object) const {
    // The destroy request exists from version 3 on.
    if (zwlr_layer_shell_v1_get_version(object) >= 3) {
        zwlr_layer_shell_v1_destroy(object);
    } else {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object));
    }
}

void WaylandDeleter::operator()(zwlr_layer_surface_v1* object) const {
    zwlr_layer_surface_v1_destroy(object);
}
