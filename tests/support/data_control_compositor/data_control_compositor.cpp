// A small Wayland compositor for the clipboard tests: one seat (no input devices, no outputs)
// whose selection and primary selection are managed through ext data control and, with --wlr,
// through wlroots' older data control as well (both share the seat's selections, as in a real
// compositor). It follows the protocols' descriptions: a device gets the current selection and
// primary selection as new offers when it is made and whenever they change (data_offer, the
// offer's types, then selection or primary_selection); setting a selection cancels the source
// it replaces; a source may be set once (used_source) and takes no types after that
// (invalid_offer); a receive hands its file descriptor to the source's send event; a source
// destroyed while it is a selection empties that selection.
//
// Usage: data_control_compositor --socket NAME [--wlr] [--no-ext]
// The socket is made in $XDG_RUNTIME_DIR; "ready" is printed once clients can connect. SIGTERM or
// SIGINT ends it.

#include <unistd.h>
#include <wayland-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

namespace {

struct Source {
    wl_resource* resource;
    std::vector<std::string> types;
    bool used = false;
};

enum class Which { selection, primary };

// The seat's selections and the data control objects of every client.
class Seat {
  public:
    // The data control objects' request handlers (the same for both protocols).
    static void createDataSource(wl_client* client, wl_resource* manager, std::uint32_t id);
    static void getDataDevice(wl_client* client, wl_resource* manager, std::uint32_t id,
                              wl_resource* seat);
    static void setSelection(wl_client*, wl_resource* device, wl_resource* source);
    static void setPrimarySelection(wl_client*, wl_resource* device, wl_resource* source);
    static void offerType(wl_client*, wl_resource* source, const char* type);
    static void receive(wl_client*, wl_resource* offer, const char* type, std::int32_t fd);
    static void destroy(wl_client*, wl_resource* resource);

    void bindSeat(wl_client* client, std::uint32_t version, std::uint32_t id);
    void bindManager(wl_client* client, bool ext, std::uint32_t version, std::uint32_t id);

  private:
    static Seat& of(wl_resource* resource);
    Source*& current(Which which) { return which == Which::selection ? selection_ : primary_; }
    void set(wl_resource* device, wl_resource* sourceResource, Which which);
    void announce(wl_resource* device, Which which);
    void sourceGone(wl_resource* resource);

    std::map<wl_resource*, std::unique_ptr<Source>> sources_;
    std::vector<wl_resource*> devices_;
    // Each offer's source; null once the source is gone.
    std::map<wl_resource*, Source*> offers_;
    Source* selection_ = nullptr;
    Source* primary_ = nullptr;
};

const struct ext_data_control_manager_v1_interface extManager {
    .create_data_source = Seat::createDataSource, .get_data_device = Seat::getDataDevice,
    .destroy = Seat::destroy,
};
const struct ext_data_control_device_v1_interface extDevice {
    .set_selection = Seat::setSelection, .destroy = Seat::destroy,
    .set_primary_selection = Seat::setPrimarySelection,
};
const struct ext_data_control_source_v1_interface extSource {
    .offer = Seat::offerType, .destroy = Seat::destroy,
};
const struct ext_data_control_offer_v1_interface extOffer {
    .receive = Seat::receive, .destroy = Seat::destroy,
};
const struct zwlr_data_control_manager_v1_interface wlrManager {
    .create_data_source = Seat::createDataSource, .get_data_device = Seat::getDataDevice,
    .destroy = Seat::destroy,
};
const struct zwlr_data_control_device_v1_interface wlrDevice {
    .set_selection = Seat::setSelection, .destroy = Seat::destroy,
    .set_primary_selection = Seat::setPrimarySelection,
};
const struct zwlr_data_control_source_v1_interface wlrSource {
    .offer = Seat::offerType, .destroy = Seat::destroy,
};
const struct zwlr_data_control_offer_v1_interface wlrOffer {
    .receive = Seat::receive, .destroy = Seat::destroy,
};

// What differs between the two protocols: their interfaces, implementations, errors and event
// functions.
struct Protocol {
    struct Object {
        const wl_interface* interface;
        const void* implementation;
    };
    Object manager;
    Object device;
    Object source;
    Object offer;
    std::uint32_t version;       // of the global
    std::uint32_t primarySince;  // the device version with the primary selection
    std::uint32_t usedSource;    // the device's error
    std::uint32_t invalidOffer;  // the source's error
    void (*dataOffer)(wl_resource* device, wl_resource* offer);
    void (*selection)(wl_resource* device, wl_resource* offer);
    void (*primarySelection)(wl_resource* device, wl_resource* offer);
    void (*offerType)(wl_resource* offer, const char* type);
    void (*send)(wl_resource* source, const char* type, std::int32_t fd);
    void (*cancelled)(wl_resource* source);
};

const Protocol ext{
    {&ext_data_control_manager_v1_interface, &extManager},
    {&ext_data_control_device_v1_interface, &extDevice},
    {&ext_data_control_source_v1_interface, &extSource},
    {&ext_data_control_offer_v1_interface, &extOffer},
    1,
    1,
    EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
    EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
    ext_data_control_device_v1_send_data_offer,
    ext_data_control_device_v1_send_selection,
    ext_data_control_device_v1_send_primary_selection,
    ext_data_control_offer_v1_send_offer,
    ext_data_control_source_v1_send_send,
    ext_data_control_source_v1_send_cancelled,
};

const Protocol wlr{
    {&zwlr_data_control_manager_v1_interface, &wlrManager},
    {&zwlr_data_control_device_v1_interface, &wlrDevice},
    {&zwlr_data_control_source_v1_interface, &wlrSource},
    {&zwlr_data_control_offer_v1_interface, &wlrOffer},
    2,
    ZWLR_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION_SINCE_VERSION,
    ZWLR_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
    ZWLR_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
    zwlr_data_control_device_v1_send_data_offer,
    zwlr_data_control_device_v1_send_selection,
    zwlr_data_control_device_v1_send_primary_selection,
    zwlr_data_control_offer_v1_send_offer,
    zwlr_data_control_source_v1_send_send,
    zwlr_data_control_source_v1_send_cancelled,
};

// The protocol of one of our objects.
const Protocol& protocolOf(wl_resource* resource) {
    const char* name = wl_resource_get_class(resource);
    for (const wl_interface* i :
         {ext.manager.interface, ext.device.interface, ext.source.interface, ext.offer.interface}) {
        if (std::strcmp(name, i->name) == 0) {
            return ext;
        }
    }
    return wlr;
}

Seat& Seat::of(wl_resource* resource) {
    return *static_cast<Seat*>(wl_resource_get_user_data(resource));
}

void Seat::createDataSource(wl_client* client, wl_resource* manager, std::uint32_t id) {
    const Protocol& protocol = protocolOf(manager);
    Seat& seat = of(manager);
    wl_resource* resource =
        wl_resource_create(client, protocol.source.interface, wl_resource_get_version(manager), id);
    seat.sources_[resource] = std::make_unique<Source>(Source{resource, {}});
    wl_resource_set_implementation(resource, protocol.source.implementation, &seat,
                                   [](wl_resource* r) { of(r).sourceGone(r); });
}

void Seat::getDataDevice(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
    const Protocol& protocol = protocolOf(manager);
    Seat& seat = of(manager);
    wl_resource* device =
        wl_resource_create(client, protocol.device.interface, wl_resource_get_version(manager), id);
    wl_resource_set_implementation(device, protocol.device.implementation, &seat,
                                   [](wl_resource* r) { std::erase(of(r).devices_, r); });
    seat.devices_.push_back(device);
    // The first selection and primary selection events come as the device is made.
    seat.announce(device, Which::selection);
    seat.announce(device, Which::primary);
}

void Seat::setSelection(wl_client*, wl_resource* device, wl_resource* source) {
    of(device).set(device, source, Which::selection);
}

void Seat::setPrimarySelection(wl_client*, wl_resource* device, wl_resource* source) {
    of(device).set(device, source, Which::primary);
}

void Seat::offerType(wl_client*, wl_resource* resource, const char* type) {
    Source& source = *of(resource).sources_.at(resource);
    if (source.used) {
        wl_resource_post_error(resource, protocolOf(resource).invalidOffer,
                               "offer after the source was set as a selection");
        return;
    }
    source.types.emplace_back(type);
}

void Seat::receive(wl_client*, wl_resource* offer, const char* type, std::int32_t fd) {
    // The event sends its own copy of the descriptor; ours is closed in any case.
    if (Source* source = of(offer).offers_.at(offer); source != nullptr) {
        protocolOf(source->resource).send(source->resource, type, fd);
    }
    ::close(fd);
}

void Seat::destroy(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

void Seat::set(wl_resource* device, wl_resource* sourceResource, Which which) {
    Source* source = nullptr;
    if (sourceResource != nullptr) {
        source = sources_.at(sourceResource).get();
        if (source->used) {
            wl_resource_post_error(device, protocolOf(device).usedSource,
                                   "this source was already set as a selection");
            return;
        }
        source->used = true;
    }
    Source*& slot = current(which);
    if (slot != nullptr && slot != source) {
        protocolOf(slot->resource).cancelled(slot->resource);
    }
    slot = source;
    for (wl_resource* d : devices_) {
        announce(d, which);
    }
}

// Tells `device` the current selection or primary selection, as a new offer with its types.
void Seat::announce(wl_resource* device, Which which) {
    const Protocol& protocol = protocolOf(device);
    const int version = wl_resource_get_version(device);
    if (which == Which::primary && static_cast<std::uint32_t>(version) < protocol.primarySince) {
        return;
    }
    Source* source = current(which);
    wl_resource* offer = nullptr;
    if (source != nullptr) {
        offer = wl_resource_create(wl_resource_get_client(device), protocol.offer.interface,
                                   version, 0);
        offers_[offer] = source;
        wl_resource_set_implementation(offer, protocol.offer.implementation, this,
                                       [](wl_resource* r) { of(r).offers_.erase(r); });
        protocol.dataOffer(device, offer);
        for (const auto& type : source->types) {
            protocol.offerType(offer, type.c_str());
        }
    }
    (which == Which::selection ? protocol.selection : protocol.primarySelection)(device, offer);
}

// A source destroyed (by its client, or as its client goes) is no selection any more; its offers
// stay until their clients destroy them, but give nothing.
void Seat::sourceGone(wl_resource* resource) {
    const auto found = sources_.find(resource);
    Source* source = found->second.get();
    for (auto& [offer, from] : offers_) {
        if (from == source) {
            from = nullptr;
        }
    }
    for (const Which which : {Which::selection, Which::primary}) {
        if (current(which) == source) {
            current(which) = nullptr;
            for (wl_resource* d : devices_) {
                announce(d, which);
            }
        }
    }
    sources_.erase(found);
}

void Seat::bindSeat(wl_client* client, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    // No pointer, keyboard or touch, so a client asks for none of them.
    wl_resource_set_implementation(resource, nullptr, this, nullptr);
    wl_seat_send_capabilities(resource, 0);
}

void Seat::bindManager(wl_client* client, bool isExt, std::uint32_t version, std::uint32_t id) {
    const Protocol& protocol = isExt ? ext : wlr;
    wl_resource* resource =
        wl_resource_create(client, protocol.manager.interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, protocol.manager.implementation, this, nullptr);
}

int stop(int, void* display) {
    wl_display_terminate(static_cast<wl_display*>(display));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socket;
    bool offerExt = true;
    bool offerWlr = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc) {
            socket = argv[++i];
        } else if (arg == "--wlr") {
            offerWlr = true;
        } else if (arg == "--no-ext") {
            offerExt = false;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (socket.empty()) {
        std::fprintf(stderr, "usage: data_control_compositor --socket NAME [--wlr] [--no-ext]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<wl_display, decltype(&wl_display_destroy)> display(wl_display_create(),
                                                                             wl_display_destroy);
    Seat seat;
    wl_global_create(display.get(), &wl_seat_interface, 1, &seat,
                     [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                         static_cast<Seat*>(data)->bindSeat(client, version, id);
                     });
    if (offerExt) {
        wl_global_create(
            display.get(), ext.manager.interface, static_cast<int>(ext.version), &seat,
            [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                static_cast<Seat*>(data)->bindManager(client, true, version, id);
            });
    }
    if (offerWlr) {
        wl_global_create(
            display.get(), wlr.manager.interface, static_cast<int>(wlr.version), &seat,
            [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                static_cast<Seat*>(data)->bindManager(client, false, version, id);
            });
    }
    wl_event_loop* loop = wl_display_get_event_loop(display.get());
    wl_event_source* term = wl_event_loop_add_signal(loop, SIGTERM, stop, display.get());
    wl_event_source* interrupt = wl_event_loop_add_signal(loop, SIGINT, stop, display.get());
    if (wl_display_add_socket(display.get(), socket.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the socket %s\n", socket.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    wl_display_run(display.get());
    wl_event_source_remove(term);
    wl_event_source_remove(interrupt);
    wl_display_destroy_clients(display.get());
    return 0;
}
