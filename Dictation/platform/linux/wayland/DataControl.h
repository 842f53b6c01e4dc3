#pragma once

#include <cstdint>

#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"

struct wl_interface;
struct wl_proxy;
struct wl_seat;

// The events of a data control device, its offers and our sources, as the pasteboard takes them
// (the objects as plain proxies).
class DataControlEvents {
  public:
    // A new offer; its types follow.
    virtual void dataOffer(wl_proxy* offer) = 0;
    virtual void offerType(wl_proxy* offer, const char* mimeType) = 0;
    // The selection or primary selection is now `offer` (null: empty).
    virtual void announced(WaylandPasteboard::Selection which, wl_proxy* offer) = 0;
    // The device is no longer valid.
    virtual void finished() = 0;
    // A reader asks for `mimeType` of our source through `fd` (ours to close).
    virtual void send(wl_proxy* source, const char* mimeType, int fd) = 0;
    // Our source is no longer the selection.
    virtual void cancelled(wl_proxy* source) = 0;

  protected:
    ~DataControlEvents() = default;
};

// Where the two data control protocols differ: ext-data-control-v1 and wlroots' older
// zwlr_data_control_unstable_v1 have the same requests and events with the same meaning under
// other names (and the primary selection from different versions). The pasteboard holds its
// objects as plain proxies and speaks to them through this table; the events come back to it
// through the listeners `listen*` install. Both tables are made by one template from each
// protocol's names.
struct DataControl {
    WaylandPasteboard::Protocol protocol;
    const char* name;  // for the log
    const wl_interface* managerInterface;
    std::uint32_t newestVersion;  // the newest version we speak
    std::uint32_t primarySince;   // the version that brings the primary selection
    wl_proxy* (*getDataDevice)(wl_proxy* manager, wl_seat* seat);
    wl_proxy* (*createDataSource)(wl_proxy* manager);
    void (*destroyManager)(wl_proxy* manager);
    void (*setSelection)(wl_proxy* device, wl_proxy* source);
    void (*setPrimarySelection)(wl_proxy* device, wl_proxy* source);
    void (*destroyDevice)(wl_proxy* device);
    void (*offer)(wl_proxy* source, const char* type);
    void (*destroySource)(wl_proxy* source);
    void (*receive)(wl_proxy* offer, const char* type, int fd);
    void (*destroyOffer)(wl_proxy* offer);
    void (*listenDevice)(wl_proxy* device, DataControlEvents* events);
    void (*listenSource)(wl_proxy* source, DataControlEvents* events);
    void (*listenOffer)(wl_proxy* offer, DataControlEvents* events);
};

// ext-data-control-v1 (ext_data_control_manager_v1).
const DataControl& extDataControl();
// wlroots' data control (zwlr_data_control_manager_v1).
const DataControl& wlrDataControl();
