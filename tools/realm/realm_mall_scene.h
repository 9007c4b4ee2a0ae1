#pragma once
// The item mall as the test realm plays it: the points balance and a waiting gift at world
// entry with the server's clock, the cosmetics the character owns and wears and its country's
// blessing, and the answers to purchases, gifts, gift box takes, balance asks and loadout
// changes.

#include "client/net/frames.h"
#include "tools/realm/test_realm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace realm
{

inline constexpr std::uint32_t kRealmMallBalance = 5000;

class RealmMall
{
  public:
    // The balance with an empty history (0x2601), the server time (0x0114), the owned and worn
    // cosmetics (0xFE04, 0xFE02), the blessing of country 0 (0x020F) and its time (0x0211), and
    // a gift from Brin waiting in the gift box (0x2604, cell 0).
    std::vector<native::WorldPacket> entryFrames(std::uint32_t ownId);
    // The answer to a purchase (0x2602), gift (0x2603), balance ask (0x2605), gift box take
    // (0x2607), mall open ask (0x2612) or loadout change (0xFE03); nothing for other frames.
    // `events` gets what the realm records.
    std::optional<std::vector<native::WorldPacket>> answer(const native::WorldPacket& request,
                                                           RealmInventory& inventory, std::uint32_t ownId,
                                                           std::vector<std::string>& events);

  private:
    std::uint32_t balance_ = kRealmMallBalance;
    std::array<std::uint8_t, 3> giftCell_{};
    std::set<std::uint16_t> owned_{1, 2, 1001, 2001, 4001};
    std::array<std::uint16_t, 4> worn_{1, 0, 0, 0};
};

// The packed date and time of a calendar moment (year 2000-2063).
std::uint32_t PackRealmTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second);

} // namespace realm
