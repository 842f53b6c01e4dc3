#include "Dictation/platform/linux/wayland/DataControl.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// A protocol's objects as the plain proxies the pasteboard holds, and back.
template <class T>
wl_proxy* proxy(T* object) {
    return reinterpret_cast<wl_proxy*>(object);
}
template <class T>
T* as(wl_proxy* object) {
    return reinterpret_cast<T*>(object);
}

// The listeners that hand a protocol's events to the pasteboard (a DataControlEvents), for the
// protocol named by `Names` (its object and listener types and its request functions).
template <class Names>
struct Listeners {
    using Device = typename Names::Device;
    using DataSource = typename Names::DataSource;
    using DataOffer = typename Names::DataOffer;
    using Selection = WaylandPasteboard::Selection;

    static DataControlEvents& events(void* data) { return *static_cast<DataControlEvents*>(data); }

    static void dataOffer(void* data, Device*, DataOffer* offer) {
        events(data).dataOffer(proxy(offer));
    }
    static void selection(void* data, Device*, DataOffer* offer) {
        events(data).announced(Selection::clipboard, proxy(offer));
    }
    static void finished(void* data, Device*) { events(data).finished(); }
    static void primarySelection(void* data, Device*, DataOffer* offer) {
        events(data).announced(Selection::primary, proxy(offer));
    }
    static void offerType(void* data, DataOffer* offer, const char* mimeType) {
        events(data).offerType(proxy(offer), mimeType);
    }
    static void send(void* data, DataSource* source, const char* mimeType, std::int32_t fd) {
        events(data).send(proxy(source), mimeType, fd);
    }
    static void cancelled(void* data, DataSource* source) { events(data).cancelled(proxy(source)); }

    static constexpr
        typename Names::DeviceListener deviceListener{.data_offer = dataOffer,
                                                      .selection = selection,
                                                      .finished = finished,
                                                      .primary_selection = primarySelection};
    static constexpr typename Names::OfferListener offerListener{.offer = offerType};
    static constexpr
        typename Names::SourceListener sourceListener{.send = send, .cancelled = cancelled};
};

// The table for the protocol named by `Names`.
template <class Names>
constexpr DataControl dataControlOf() {
    using Manager = typename Names::Manager;
    using Device = typename Names::Device;
    using DataSource = typename Names::DataSource;
    using DataOffer = typename Names::DataOffer;
    using L = Listeners<Names>;
    return DataControl{
        Names::protocol,
        Names::name,
        Names::managerInterface,
        Names::newestVersion,
        Names::primarySince,
        [](wl_proxy* m, wl_seat* seat) {
            return proxy(Names::getDataDevice(as<Manager>(m), seat));
        },
        [](wl_proxy* m) { return proxy(Names::createDataSource(as<Manager>(m))); },
        [](wl_proxy* m) { Names::destroyManager(as<Manager>(m)); },
        [](wl_proxy* d, wl_proxy* s) { Names::setSelection(as<Device>(d), as<DataSource>(s)); },
        [](wl_proxy* d, wl_proxy* s) {
            Names::setPrimarySelection(as<Device>(d), as<DataSource>(s));
        },
        [](wl_proxy* d) { Names::destroyDevice(as<Device>(d)); },
        [](wl_proxy* s, const char* type) { Names::offer(as<DataSource>(s), type); },
        [](wl_proxy* s) { Names::destroySource(as<DataSource>(s)); },
        [](wl_proxy* o, const char* type, int fd) { Names::receive(as<DataOffer>(o), type, fd); },
        [](wl_proxy* o) { Names::destroyOffer(as<DataOffer>(o)); },
        [](wl_proxy* d, DataControlEvents* events) {
            Names::listenDevice(as<Device>(d), &L::deviceListener, events);
        },
        [](wl_proxy* s, DataControlEvents* events) {
            Names::listenSource(as<DataSource>(s), &L::sourceListener, events);
        },
        [](wl_proxy* o, DataControlEvents* events) {
            Names::listenOffer(as<DataOffer>(o), &L::offerListener, events);
        },
    };
}

struct ExtNames {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using DataSource = ext_data_control_source_v1;
    using DataOffer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr auto protocol = WaylandPasteboard::Protocol::ext;
    static constexpr const char* name = "ext-data-control-v1";
    static constexpr const wl_interface* managerInterface = &ext_data_control_manager_v1_interface;
    static constexpr std::uint32_t newestVersion = 1;
    static constexpr std::uint32_t primarySince = 1;
    static constexpr auto getDataDevice = ext_data_control_manager_v1_get_data_device;
    static constexpr auto createDataSource = ext_data_control_manager_v1_create_data_source;
    static constexpr auto destroyManager = ext_data_control_manager_v1_destroy;
    static constexpr auto setSelection = ext_data_control_device_v1_set_selection;
    static constexpr auto setPrimarySelection = ext_data_control_device_v1_set_primary_selection;
    static constexpr auto destroyDevice = ext_data_control_device_v1_destroy;
    static constexpr auto listenDevice = ext_data_control_device_v1_add_listener;
    static constexpr auto offer = ext_data_control_source_v1_offer;
    static constexpr auto destroySource = ext_data_control_source_v1_destroy;
    static constexpr auto listenSource = ext_data_control_source_v1_add_listener;
    static constexpr auto receive = ext_data_control_offer_v1_receive;
    static constexpr auto destroyOffer = ext_data_control_offer_v1_destroy;
    static constexpr auto listenOffer = ext_data_control_offer_v1_add_listener;
};

struct WlrNames {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using DataSource = zwlr_data_control_source_v1;
    using DataOffer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static constexpr auto protocol = WaylandPasteboard::Protocol::wlr;
    static constexpr const char* name = "wlr-data-control";
    static constexpr const wl_interface* managerInterface = &zwlr_data_control_manager_v1_interface;
    static constexpr std::uint32_t newestVersion = 2;
    static constexpr std::uint32_t primarySince = 2;
    static constexpr auto getDataDevice = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto createDataSource = zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto destroyManager = zwlr_data_control_manager_v1_destroy;
    static constexpr auto setSelection = zwlr_data_control_device_v1_set_selection;
    static constexpr auto setPrimarySelection = zwlr_data_control_device_v1_set_primary_selection;
    static constexpr auto destroyDevice = zwlr_data_control_device_v1_destroy;
    static constexpr auto listenDevice = zwlr_data_control_device_v1_add_listener;
    static constexpr auto offer = zwlr_data_control_source_v1_offer;
    static constexpr auto destroySource = zwlr_data_control_source_v1_destroy;
    static constexpr auto listenSource = zwlr_data_control_source_v1_add_listener;
    static constexpr auto receive = zwlr_data_control_offer_v1_receive;
    static constexpr auto destroyOffer = zwlr_data_control_offer_v1_destroy;
    static constexpr auto listenOffer = zwlr_data_control_offer_v1_add_listener;
};

constexpr DataControl ext = dataControlOf<ExtNames>();
constexpr DataControl wlr = dataControlOf<WlrNames>();

}  // namespace

const DataControl& extDataControl() {
    return ext;
}

const DataControl& wlrDataControl() {
    return wlr;
}
