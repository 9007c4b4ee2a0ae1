#pragma once
// The market as the test realm plays it: an auctioneer by the spawn whose auction house holds
// a few lots on two pages, the player's own listings, bids and waiting collections, and the
// 30-day prices of the demo sword; and a player's stall near the spawn that answers a browse,
// a purchase and a leave, while the player's own stall requests are answered in turn (an
// opened stall sells three of its first item at once).

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// The auctioneer: NPC type 1 number 4 (kind 117 in the demo's NPC table).
inline constexpr std::uint32_t kRealmAuctioneerId = 8120;
// The stall keeper is the first nearby player of the actor scene.
inline constexpr std::uint32_t kRealmStallKeeperId = 9001;
inline constexpr std::uint16_t kRealmStallMap = 42;

// The auctioneer beside (x, y, z), and the stall keeper's sign when `stallKeeper`.
std::vector<native::WorldPacket> MarketWorldScene(float x, float y, float z, bool stallKeeper);

class RealmMarket
{
  public:
    // Whether the realm answers this request here (the auction family, the price history and
    // the stall family).
    static bool Handles(std::uint16_t opcode);
    // The answers to one request; `events` gets what the realm records. `money` is the
    // character's and changes with purchases, bids and collections.
    std::vector<native::WorldPacket> answer(const native::WorldPacket& request, std::uint32_t& money,
                                            std::vector<std::string>& events);

    struct Lot
    {
        std::uint32_t id = 0;
        std::uint8_t type = 0, typeId = 0, count = 1;
        std::uint32_t price = 0, buyout = 0;
    };

  private:
    std::vector<native::WorldPacket> auction(const native::WorldPacket& request, std::uint32_t& money,
                                             std::vector<std::string>& events);
    std::vector<native::WorldPacket> stall(const native::WorldPacket& request, std::uint32_t& money,
                                           std::vector<std::string>& events);
    native::WorldPacket page(std::uint16_t opcode, std::size_t first) const;

    std::vector<Lot> lots_ = DefaultLots();
    std::vector<Lot> itemsToCollect_{{701, 1, 1, 1, 0, 0}, {702, 25, 1, 5, 0, 0}, {703, 42, 1, 1, 0, 0}};
    std::vector<Lot> moneyToCollect_{{801, 1, 1, 1, 2500, 0}, {802, 25, 1, 3, 900, 0}};
    std::size_t pageStart_ = 0;
    std::uint8_t nextCollectSlot_ = 16;
    std::uint32_t nextListingId_ = 950;
    // The own stall: the placed items (stall slot to bag, slot, price) and whether it is open.
    struct Placed
    {
        bool used = false;
        std::uint8_t bag = 0, slot = 0;
        std::uint32_t price = 0;
    };
    std::array<Placed, 20> placed_{};
    // The stall keeper's listings (slot 0..2): sword, potions, charm.
    std::array<Lot, 3> keeperStall_{{{0, 1, 1, 1, 3000, 0}, {1, 25, 1, 10, 50, 0}, {2, 42, 1, 1, 12000, 0}}};

    static std::vector<Lot> DefaultLots();
};

} // namespace realm
