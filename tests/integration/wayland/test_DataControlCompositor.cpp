// The data control compositor of the test support keeps ext data control's rules, which the
// pasteboard (never breaking them) cannot show: a source set twice and a type offered after the
// set are protocol errors, a source destroyed while it is the selection empties it, and a
// device made later learns the current selection with its types.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "tests/support/DataControlCompositor.h"

namespace {

// One client speaking ext data control by hand: its device's offers and selections.
class RawClient {
  public:
    explicit RawClient(const std::string& socket) : display_(wl_display_connect(socket.c_str())) {
        if (display_ == nullptr) {
            throw std::runtime_error("cannot connect to " + socket);
        }
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &registryListener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (seat_ == nullptr || manager_ == nullptr) {
            throw std::runtime_error("no seat or ext data control");
        }
        device_ = ext_data_control_manager_v1_get_data_device(manager_, seat_);
        ext_data_control_device_v1_add_listener(device_, &deviceListener, this);
        wl_display_roundtrip(display_);
    }
    ~RawClient() {
        for (auto* source : sources_) {
            ext_data_control_source_v1_destroy(source);
        }
        for (auto* offer : {current_, primary_}) {
            if (offer != nullptr) {
                ext_data_control_offer_v1_destroy(offer);
            }
        }
        if (device_ != nullptr) {
            ext_data_control_device_v1_destroy(device_);
        }
        if (manager_ != nullptr) {
            ext_data_control_manager_v1_destroy(manager_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        wl_display_disconnect(display_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    ext_data_control_source_v1* source(const std::vector<std::string>& types) {
        auto* source = ext_data_control_manager_v1_create_data_source(manager_);
        for (const auto& type : types) {
            ext_data_control_source_v1_offer(source, type.c_str());
        }
        sources_.push_back(source);
        return source;
    }
    void destroy(ext_data_control_source_v1* source) {
        std::erase(sources_, source);
        ext_data_control_source_v1_destroy(source);
    }
    ext_data_control_device_v1* device() { return device_; }
    // A round trip, which takes the events so far; false when the connection failed (as after a
    // protocol error). The cases make one before they break a rule, so that no offer arrives
    // with the error, where the failed connection could not destroy it.
    bool roundtrip() { return wl_display_roundtrip(display_) >= 0; }
    // The protocol error that ended the connection: its interface and code.
    std::pair<std::string, std::uint32_t> protocolError() {
        const wl_interface* interface = nullptr;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, nullptr);
        return {interface != nullptr ? interface->name : "", code};
    }

    // The types of the selection as this client last heard it; none while it is empty.
    std::optional<std::vector<std::string>> selection;
    int selectionEvents = 0;

  private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto& client = *static_cast<RawClient*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0) {
            client.seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0) {
            client.manager_ = static_cast<ext_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static void dataOffer(void* data, ext_data_control_device_v1*,
                          ext_data_control_offer_v1* offer) {
        static_cast<RawClient*>(data)->types_.clear();
        ext_data_control_offer_v1_add_listener(offer, &offerListener, data);
    }
    static void offerType(void* data, ext_data_control_offer_v1*, const char* type) {
        static_cast<RawClient*>(data)->types_.emplace_back(type);
    }
    static void selected(void* data, ext_data_control_device_v1*,
                         ext_data_control_offer_v1* offer) {
        auto& client = *static_cast<RawClient*>(data);
        ++client.selectionEvents;
        client.selection = offer != nullptr ? std::optional(client.types_) : std::nullopt;
        client.replace(client.current_, offer);
    }
    static void finished(void*, ext_data_control_device_v1*) {}
    static void primary(void* data, ext_data_control_device_v1*, ext_data_control_offer_v1* offer) {
        auto& client = *static_cast<RawClient*>(data);
        client.replace(client.primary_, offer);
    }
    // The client destroys the offer a new one replaces.
    static void replace(ext_data_control_offer_v1*& slot, ext_data_control_offer_v1* offer) {
        if (slot != nullptr && slot != offer) {
            ext_data_control_offer_v1_destroy(slot);
        }
        slot = offer;
    }

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr ext_data_control_device_v1_listener deviceListener{
        .data_offer = dataOffer,
        .selection = selected,
        .finished = finished,
        .primary_selection = primary};
    static constexpr ext_data_control_offer_v1_listener offerListener{.offer = offerType};

    wl_display* display_;
    wl_seat* seat_ = nullptr;
    ext_data_control_manager_v1* manager_ = nullptr;
    ext_data_control_device_v1* device_ = nullptr;
    std::vector<std::string> types_;
    std::vector<ext_data_control_source_v1*> sources_;
    ext_data_control_offer_v1* current_ = nullptr;
    ext_data_control_offer_v1* primary_ = nullptr;
};

TEST(DataControlCompositor, BreakingTheRulesIsAProtocolError) {
    struct Case {
        const char* name;
        std::function<void(RawClient&)> act;
        const char* interface;
        std::uint32_t code;
    };
    const std::vector<Case> cases{
        {"a source set twice",
         [](RawClient& c) {
             auto* source = c.source({"text/plain"});
             ext_data_control_device_v1_set_selection(c.device(), source);
             ASSERT_TRUE(c.roundtrip());
             ext_data_control_device_v1_set_primary_selection(c.device(), source);
         },
         "ext_data_control_device_v1", EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE},
        {"a type offered after the set",
         [](RawClient& c) {
             auto* source = c.source({"text/plain"});
             ext_data_control_device_v1_set_selection(c.device(), source);
             ASSERT_TRUE(c.roundtrip());
             ext_data_control_source_v1_offer(source, "text/html");
         },
         "ext_data_control_source_v1", EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER},
    };
    DataControlCompositor compositor(DATA_CONTROL_COMPOSITOR, {});
    for (const auto& c : cases) {
        RawClient client(compositor.waylandDisplay());
        c.act(client);
        EXPECT_FALSE(client.roundtrip()) << c.name;
        EXPECT_EQ(client.protocolError(), std::make_pair(std::string(c.interface), c.code))
            << c.name;
        EXPECT_TRUE(compositor.running()) << c.name;
    }
}

TEST(DataControlCompositor, EveryDeviceFollowsTheSelection) {
    DataControlCompositor compositor(DATA_CONTROL_COMPOSITOR, {});
    RawClient owner(compositor.waylandDisplay());
    RawClient other(compositor.waylandDisplay());
    // The first selection event comes with the device: empty so far.
    EXPECT_EQ(other.selectionEvents, 1);
    EXPECT_EQ(other.selection, std::nullopt);

    auto* source = owner.source({"text/plain", "text/html"});
    ext_data_control_device_v1_set_selection(owner.device(), source);
    ASSERT_TRUE(owner.roundtrip());
    ASSERT_TRUE(other.roundtrip());
    const std::vector<std::string> types{"text/plain", "text/html"};
    EXPECT_EQ(other.selection, types);
    EXPECT_EQ(owner.selection, types);

    // A device made now learns the current selection at once.
    RawClient late(compositor.waylandDisplay());
    EXPECT_EQ(late.selection, types);

    // The owner's source goes: the selection is empty for everyone.
    owner.destroy(source);
    ASSERT_TRUE(owner.roundtrip());
    ASSERT_TRUE(other.roundtrip());
    ASSERT_TRUE(late.roundtrip());
    EXPECT_EQ(other.selection, std::nullopt);
    EXPECT_EQ(late.selection, std::nullopt);
}

}  // namespace
