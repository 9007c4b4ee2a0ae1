#pragma once
// The cape weaver as the test realm plays it: an NPC by the spawn whose service is the cape
// customisation window, a cape in the character's first bag, the gold for the fee and a level
// high enough to use it; a design is answered with the money after the fee, a removal with
// its plain answer.

#include "client/net/frames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// The weaver: NPC type 1 number 7 (kind 8 in the demo's NPC table).
inline constexpr std::uint32_t kRealmCapeWeaverId = 8150;
// The cape the realm lays into bag 1 and the gold and level it gives the character.
inline constexpr std::uint8_t kRealmCapeBag = 1;
inline constexpr std::uint8_t kRealmCapeSlot = 20;
inline constexpr std::uint32_t kRealmCapeGold = 1000000;
inline constexpr std::uint16_t kRealmCapeLevel = 20;
inline constexpr std::uint32_t kRealmCapeFee = 450000;

// The weaver at (x, y, z), the cape in its bag cell, the gold (0x0213) and the character's
// level (0x0508 for `ownId`).
std::vector<native::WorldPacket> CapeWorldScene(std::uint32_t ownId, float x, float y, float z);

class RealmCape
{
  public:
    static bool Handles(std::uint16_t opcode) { return opcode == 0x0803 || opcode == 0x0804; }
    // The answer to a design (0x0803) or removal (0x0804); `events` gets "cape-design 1 20 1 0 2
    // 5 35 9" or "cape-clear 1 20". A design the gold does not cover is refused (result 0).
    std::vector<native::WorldPacket> answer(const native::WorldPacket& request, std::uint32_t& money,
                                            std::vector<std::string>& events);
};

} // namespace realm
