#pragma once
// The exchange and the remake as the test realm plays them: Brin's trade invitation, the
// answers to the player's exchange requests with Brin's side of it, and the remake and
// creation answers.

#include "client/net/frames.h"
#include "tools/realm/test_realm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// Brin of the party scene is the trading partner.
inline constexpr std::uint32_t kRealmTradePartnerId = 9301;
inline constexpr std::uint32_t kRealmTradePartnerMoney = 1500;

// Brin asks to trade (0x0A01 with Brin's id).
std::vector<native::WorldPacket> TradeInvitationScene();

class RealmTradeSession
{
  public:
    // The answer to one exchange request (0x0A02, 0x0A05-0x0A08, 0x0A0A); `events` gets what
    // the realm records. A settle changes `inventory` and `money` and ends with the bag frame.
    std::vector<native::WorldPacket> answer(const native::WorldPacket& request, RealmInventory& inventory,
                                            std::uint32_t& money, std::vector<std::string>& events);
    bool open() const { return open_; }

  private:
    struct Offer
    {
        std::uint8_t bag = 0;
        std::uint8_t slot = 0;
        std::uint8_t count = 0;
        bool used = false;
    };
    bool open_ = false;
    std::array<Offer, 8> offers_{};
    std::uint32_t ownMoney_ = 0;
};

// The remake's answer: three cells of one item become one remade item in the first cell (the
// other two emptied by 0x0206, then 0x0807 code 0 with the item); anything else 0x0807 code 2.
std::vector<native::WorldPacket> RealmRemakeReply(const std::vector<std::uint8_t>& request, RealmInventory& inventory);
// The bag cells of the remake's three demo swords.
void PutRemakeItems(RealmInventory& inventory);

} // namespace realm
