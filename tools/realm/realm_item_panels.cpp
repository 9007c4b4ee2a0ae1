/*
 * Builds canned answers for the travel, flight, item source, stat and dye panels. Most content is
 * fixed here, while the cast, the flight updates and the item key take values from the caller.
 * Payloads are mostly appended field by field in little-endian order, so moving a call moves a
 * field on the wire. FlightSegments builds a whole flight by calling FlightUpdate once per step,
 * and nothing is remembered between calls.
 */
#include "tools/realm/realm_item_panels.h"

#include <cstring>

namespace realm
{
namespace
{

void AddU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void AddU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AddF32(std::vector<std::uint8_t>& out, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    AddU32(out, bits);
}

} // namespace

native::WorldPacket TravelDestinations()
{
    struct Destination
    {
        std::uint16_t destination, map;
        std::uint8_t travel, flight;
    };
    // The second lies on the demo's map 3: a flight there goes on to that map.
    constexpr Destination kDestinations[] = {{1, 1, 0, 0}, {2, 3, 7, 0}, {3, 2, 5, 10}};
    // The row count leads the payload and follows the table's size. Three rows of six bytes make
    // 19 bytes in all.
    native::WorldPacket packet{0xFE2C, {static_cast<std::uint8_t>(std::size(kDestinations))}};
    for (const Destination& d : kDestinations)
    {
        AddU16(packet.payload, d.destination);
        AddU16(packet.payload, d.map);
        packet.payload.push_back(d.travel);
        packet.payload.push_back(d.flight);
    }
    return packet;
}

native::WorldPacket QuickTravelCast(std::uint8_t state, std::uint8_t refusal, std::uint32_t castMs)
{
    native::WorldPacket packet{0xFE2D, {state, refusal, 0, 0}};
    AddU32(packet.payload, castMs);
    return packet;
}

native::WorldPacket FlightUpdate(std::uint8_t status, std::uint8_t refusal, std::uint8_t segment,
                                 std::uint8_t segmentCount, std::uint8_t percent, const std::array<float, 3>& point,
                                 std::uint16_t heading)
{
    // Eight single bytes, then the point's 12 and the heading's 2, make a 22-byte frame.
    native::WorldPacket packet{0xFE2F, {status, refusal, 0, 0, 0, segment, segmentCount, percent}};
    for (const float axis : point)
        AddF32(packet.payload, axis);
    AddU16(packet.payload, heading);
    return packet;
}

std::vector<native::WorldPacket> FlightSegments(const std::array<float, 3>& start)
{
    std::vector<native::WorldPacket> frames;
    // Steps 1, 2 and 3 lie 10, 20 and 30 units along x at 33, 66 and 99 percent. Only the closing
    // frame, at the third point again, reports 100.
    for (std::uint8_t segment = 1; segment <= 3; ++segment)
    {
        const std::array<float, 3> point{start[0] + 10.0f * segment, start[1], start[2]};
        frames.push_back(FlightUpdate(1, 0, segment, 3, static_cast<std::uint8_t>(segment * 33), point, 90));
    }
    frames.push_back(FlightUpdate(0, 0, 3, 3, 100, {start[0] + 30.0f, start[1], start[2]}, 90));
    return frames;
}

native::WorldPacket ItemSources(std::uint8_t type, std::uint8_t typeId)
{
    native::WorldPacket packet{0xFE24, {type, typeId}};
    AddU16(packet.payload, 8);
    packet.payload.push_back(2);
    AddU16(packet.payload, 0);
    AddU16(packet.payload, 1);
    return packet;
}

native::WorldPacket StatBreakdownReply()
{
    native::WorldPacket packet{0xFE2A, {}};
    // Each stat takes 16 bytes, 256 in all. Stat 0 gives 10, 5, 0 and -3, the last sent in two's
    // complement as FD FF FF FF; stat 3 gives 13, 5, 0 and 0.
    for (std::int32_t stat = 0; stat < 16; ++stat)
    {
        AddU32(packet.payload, static_cast<std::uint32_t>(10 + stat));
        AddU32(packet.payload, static_cast<std::uint32_t>(stat % 3 == 0 ? 5 : 0));
        AddU32(packet.payload, 0);
        AddU32(packet.payload, static_cast<std::uint32_t>(stat == 0 ? -3 : 0));
    }
    return packet;
}

native::WorldPacket DyeItemChoices()
{
    // Ten entries of 27 bytes. The colour ramps stay within a byte for these ten: entry 9 has 40 +
    // 180 = 220 and 200 - 135 = 65. More entries need new steps, since entry 11 would reach 260
    // and wrap.
    std::vector<std::uint8_t> choices(270, 0);
    for (std::size_t j = 0; j < 10; ++j)
    {
        std::uint8_t* entry = choices.data() + 27 * j;
        entry[0] = j < 5 ? 1 : 0;
        entry[2] = 255;
        entry[3] = static_cast<std::uint8_t>(40 + 20 * j);
        entry[4] = static_cast<std::uint8_t>(200 - 15 * j);
        entry[5] = 90;
    }
    return {0x055C, std::move(choices)};
}

} // namespace realm
