#pragma once
// The rewards as the test realm plays them: the welcome-back greeting with a reward ready on
// day 3, the Ascension record and its ascend, the mode badges, the Warrior Reward NPC's step
// counts and grants, and the gambling house's croupier with its tables, a won deal, a
// double-up and one withheld reply.

#include "client/net/frames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// The drillmaster (NPC type 4 number 1) and the croupier (type 5 number 1).
inline constexpr std::uint32_t kRealmDrillmasterId = 8140;
inline constexpr std::uint32_t kRealmCroupierId = 8141;

// What a world entry brings: the drillmaster at (x, y, z) and the croupier 1.2 beside him
// toward -x, the server's Ascension feature,
// the welcome-back record, the own badge, the Ascension levels of the realm's players and the
// table stakes. `features` is the feature mask the realm announces otherwise.
std::vector<native::WorldPacket> RewardsWorldScene(std::uint32_t ownId, float x, float y, float z,
                                                   std::uint8_t features);

class RealmRewards
{
  public:
    static bool Handles(std::uint16_t opcode);
    // The answers to one request; `events` gets what the realm records, `money` the character's.
    std::vector<native::WorldPacket> answer(const native::WorldPacket& request, std::uint32_t& money,
                                            std::vector<std::string>& events);

  private:
    std::vector<native::WorldPacket> gambling(const native::WorldPacket& request, std::uint32_t& money,
                                              std::vector<std::string>& events);

    int claims_ = 0;
    std::uint16_t ascension_ = 0;
    bool ultimate_ = false;
    std::uint32_t tokens_ = 0;
    std::uint32_t stake_ = 0;
    std::uint32_t onTable_ = 0;
    int deals_ = 0;
};

} // namespace realm
