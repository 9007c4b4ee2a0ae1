#include "client/net/gm_frames.h"

#include "client/net/padded_reads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// u8 L, then up to L bytes ended by a NUL.
std::string GmShortText(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < 2)
    {
        return {};
    }
    const auto first = payload.begin() + 1;
    const auto last = first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(payload[0], payload.size() - 1));
    return std::string(first, std::find(first, last, std::uint8_t{0}));
}

// Truncated toward zero; not finite or out of the i32 range gives the i32 minimum.
std::int32_t GmPositionInteger(const std::vector<std::uint8_t>& payload, std::size_t offset)
{
    const std::uint32_t bits = PaddedU32(payload, offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value) || !(value > -2147483648.0f && value < 2147483648.0f))
    {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

bool IsGmServerMessageOpcode(const WorldPacket& packet)
{
    const std::uint16_t op = packet.opcode;
    return op == 0xF204 || op == 0xF602 || op == 0xF709 || op == 0xF804 || op == 0xF70A || op == 0xF805 ||
           op == 0xF802 || op == 0xF803 || (op >= 0xF906 && op <= 0xF90B) || op == 0xFA07 || op == 0xFA08 ||
           (op >= 0xFA0D && op <= 0xFA10);
}

GmServerMessage ReadGmServerMessage(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    GmServerMessage message;
    const std::uint16_t op = packet.opcode;
    switch (op)
    {
    case 0xF204: message = {344, 23, {}, std::to_string(PaddedU16(p, 0)), {}, false}; break;
    case 0xF602: message = {343, 43, {}, {}, {}, false}; break;
    case 0xF709:
    case 0xF804: message = {339, 43, {}, {}, {}, false}; break;
    case 0xF70A:
    case 0xF805:
        if (const std::uint16_t count = PaddedU16(p, 0); count == 0)
            message = {340, 43, {}, {}, {}, false};
        else
            message = {341, 43, {}, std::to_string(count), {}, false};
        break;
    case 0xF802: message = {337, 47, {}, {}, {}, false}; break;
    case 0xF803: message = {338, 47, {}, {}, {}, false}; break;
    case 0xFA07: message = {357, 42, GmShortText(p), {}, {}, false}; break;
    case 0xFA08:
        message = {0, 43, {}, {},
                   "[Map:" + std::to_string(PaddedU16(p, 0)) + ", " + std::to_string(GmPositionInteger(p, 2)) + ", " +
                       std::to_string(GmPositionInteger(p, 10)) + "]",
                   false};
        break;
    case 0xFA0D: message = {332, 47, {}, {}, {}, false}; break;
    case 0xFA0E: message = {333, 46, {}, {}, {}, false}; break;
    case 0xFA0F: message = {334, 47, {}, {}, {}, false}; break;
    case 0xFA10: message = {335, 46, {}, {}, {}, false}; break;
    default:
        if (op >= 0xF906 && op <= 0xF90B)
        {
            message = {356, 25, GmShortText(p), {}, {}, true};
            break;
        }
        throw std::runtime_error("Not a GM server message frame");
    }
    return message;
}

std::uint16_t ReadGmResultCode(const WorldPacket& packet)
{
    if (packet.opcode != 0xF501)
    {
        throw std::runtime_error("Not a GM result frame");
    }
    return PaddedU16(packet.payload, 0);
}

std::uint8_t ReadAuthorityUpdate(const WorldPacket& packet)
{
    if (packet.opcode != 0xF601)
    {
        throw std::runtime_error("Not an authority update frame");
    }
    return PaddedU8(packet.payload, 0);
}

} // namespace native
