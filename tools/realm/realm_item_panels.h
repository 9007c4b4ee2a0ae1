#pragma once
// The test realm's answers to the popup-menu questions: quick travel destinations, a travel
// cast and a flight in segments, an item's sources and the stat breakdown.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <vector>

namespace realm
{

// 0xFE2C: three destinations (travel allowed to 1; 2 refuses travel on this map but may be
// flown to; 3 refuses both).
native::WorldPacket TravelDestinations();
// 0xFE2D: state (0 none, else a cast), refusal, the cast's length in milliseconds.
native::WorldPacket QuickTravelCast(std::uint8_t state, std::uint8_t refusal, std::uint32_t castMs);
// 0xFE2F: the flight's segment updates from a start toward a point 30 units along x, then its
// end (status 0). Three segments.
std::vector<native::WorldPacket> FlightSegments(const std::array<float, 3>& start);
native::WorldPacket FlightUpdate(std::uint8_t status, std::uint8_t refusal, std::uint8_t segment,
                                 std::uint8_t segmentCount, std::uint8_t percent, const std::array<float, 3>& point,
                                 std::uint16_t heading);
// 0xFE24: the monsters 0 and 1 of the list drop the item, of 8 that do.
native::WorldPacket ItemSources(std::uint8_t type, std::uint8_t typeId);
// 0xFE2A: base, gear, set and skills of the 16 stats.
native::WorldPacket StatBreakdownReply();
// 0x055C: the dye item's ten colours at full strength, the first five available.
native::WorldPacket DyeItemChoices();

} // namespace realm
