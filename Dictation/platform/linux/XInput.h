#pragma once

#include <cstdint>
#include <optional>

class XConnection;

// The XInput 2 extension on one connection.
namespace XInput {

struct Info {
    std::uint8_t opcode = 0;
    // The "Virtual core XTEST keyboard" slave device, where XTest's keys come from.
    std::optional<std::uint16_t> xtestKeyboard;
};

// The extension's opcode and the XTEST keyboard; none when the server lacks XInput 2.1.
std::optional<Info> setUp(XConnection& conn);
// Whether the server offers XInput 2.1 or later (raw events delivered whatever grabs are active).
bool available(XConnection& conn);
// Asks for the raw key presses and releases of all master devices on the root window.
bool selectRawKeys(XConnection& conn);

}  // namespace XInput
