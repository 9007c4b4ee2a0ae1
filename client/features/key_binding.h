#pragma once
// The key code of a key message as the key table stores it.

#include <cstdint>

namespace native
{

// Bits 16-22 of the message's lParam (the scan code), plus 0x80 for an extended key (bit 24).
constexpr std::uint8_t PackKeyBinding(std::int64_t lParam)
{
    return static_cast<std::uint8_t>(((lParam >> 16) & 0x7F) | (((lParam >> 24) & 1) != 0 ? 0x80 : 0));
}

} // namespace native
