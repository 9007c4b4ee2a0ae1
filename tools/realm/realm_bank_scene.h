#pragma once
// The bank as the test realm plays it: the banker by the spawn, the items the realm keeps for
// the character (sent as 0xB101 pages at world entry) and the answers to withdrawals (0xB102),
// which put the item into the first free bag cell.

#include "client/net/frames.h"
#include "tools/realm/test_realm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// The banker: NPC type 1 number 5 (kind 9 in the demo tables, its action the bank).
inline constexpr std::uint32_t kRealmBankerId = 8130;

std::vector<native::WorldPacket> BankerWorldScene(float x, float y, float z);

class RealmBank
{
  public:
    // The demo sword on the first tab (row 0, column 1), a potion stack of five on the first
    // tab (row 1, column 0) and a charm on the second tab.
    RealmBank();
    // The stored items as 0xB101 pages of at most `perPage` entries.
    std::vector<native::WorldPacket> listFrames(std::size_t perPage = 2) const;
    // The answer to 0xB102 (place, npc): the place's item goes into the first free bag cell
    // of `inventory` and the answer names it; a short request, an empty place or full bags are
    // answered with bag 0. `event` says what happened.
    native::WorldPacket withdraw(const std::vector<std::uint8_t>& request, RealmInventory& inventory,
                                 std::string& event);

  private:
    struct Place
    {
        std::uint8_t type = 0, typeId = 0, count = 0;
    };
    std::array<Place, 240> places_{};
};

// The guild house keeper (id 8131, NPC type 1 number 6, kind 100: the guild house window) and
// the guild's house figures at world entry: a base maintenance fee of 2500 (0x0D38) and the
// levels held (0x0D24: the guild shop at level 1, the storage at level 2).
inline constexpr std::uint32_t kRealmGuildHouseKeeperId = 8131;
inline constexpr std::uint32_t kRealmGuildMerit = 12500;
std::vector<native::WorldPacket> GuildHouseWorldScene(float x, float y, float z);

} // namespace realm
