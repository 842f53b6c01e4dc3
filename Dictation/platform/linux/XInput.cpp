#include "Dictation/platform/linux/XInput.h"

#include <xcb/xinput.h>

#include <string_view>

#include "Dictation/platform/linux/XConnection.h"

namespace XInput {
namespace {

std::optional<std::uint8_t> opcode(XConnection& conn) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn.get(), &xcb_input_id);
    if (ext == nullptr || ext->present == 0) {
        return std::nullopt;
    }
    return ext->major_opcode;
}

std::optional<std::uint16_t> findXTestKeyboard(XConnection& conn) {
    XReply<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        conn.get(), xcb_input_xi_query_device(conn.get(), XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                    xcb_input_xi_device_info_name_length(it.data));
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD &&
            name.find("XTEST keyboard") != std::string_view::npos) {
            return it.data->deviceid;
        }
    }
    return std::nullopt;
}

}  // namespace

bool available(XConnection& conn) {
    if (!opcode(conn)) {
        return false;
    }
    // Announcing 2.2 also tells the server this client expects raw events during grabs.
    XReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        conn.get(), xcb_input_xi_query_version(conn.get(), 2, 2), nullptr));
    return version && (version->major_version > 2 ||
                       (version->major_version == 2 && version->minor_version >= 1));
}

std::optional<Info> setUp(XConnection& conn) {
    const auto op = opcode(conn);
    if (!op || !available(conn)) {
        return std::nullopt;
    }
    return Info{*op, findXTestKeyboard(conn)};
}

bool selectRawKeys(XConnection& conn) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    return conn.succeeded(
        xcb_input_xi_select_events_checked(conn.get(), conn.root(), 1, &selection.head));
}

}  // namespace XInput
