#pragma once
// The market services in the running world: the auction house an auction NPC opens (its board,
// its answers each frame, its price line) and the stall notices the receive worker leaves for
// the chat. It sits first in the NPC dialogs' service chain; what it does not take goes on.

#include "client/features/trade/auction_house.h"
#include "client/features/trade/cape_window.h"
#include "client/features/trade/npc_service_extension.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/player_market_window.h"

#include <optional>
#include <string>
#include <vector>

namespace native
{

class MarketDesk final : public NpcServiceExtension
{
  public:
    MarketDesk(NpcTrade& trade, NpcTradeHost& host, NpcServiceExtension* next)
        : trade_(trade), host_(host), next_(next), auction_(host, &trade), stall_(host, trade), cape_(trade, host)
    {
    }

    AuctionHouse& auction() { return auction_; }
    const AuctionHouse& auction() const { return auction_; }
    // The player market window: the own stall and the browsed stall.
    PlayerMarketWindow& stall() { return stall_; }
    // The cape customisation window (the NPC action 'm').
    CapeWindow& cape() { return cape_; }
    const CapeWindow& cape() const { return cape_; }
    // A new world: the personal auction lists are fetched again.
    void enterWorld();
    // Once a frame after the NPC replies: the auction answers and price line, the board's close
    // button, the stall notices as chat lines and the player market window.
    void update(float seconds);
    // Escape: the player market window, then the auction board; true when one closed.
    bool escape();
    void closeAll();
    // Typing into the board's price entry or its name field (the search tab); true when taken.
    bool character(char16_t code, bool chatInputOpen);
    bool capturesKeys() const { return auction_.capturesKeys(); }
    // A key message while the board has the keyboard (Enter searches once per press).
    bool key(std::uint32_t message, std::uint32_t virtualKey) { return auction_.key(message, virtualKey); }
    std::vector<std::string> openWindows() const;

    // The board opened from the bags or the HUD, with no auction NPC (true when it opened).
    bool openBoardWithoutNpc();
    // A bag item waiting to be listed: once the board can take it, the registration panel opens
    // with it placed. Dropped when the board closes first.
    void listItem(InventoryAddress address) { pendingListing_ = address; }
    bool listingPending() const { return pendingListing_.has_value(); }

    // The NPC dialogs' chain.
    bool runNpcAction(char letter) override;
    bool runDialogOption(char code) override;
    bool runQuestButton() override;
    bool questButtonEnabled(const NpcRecord& npc) override;
    bool mouseDown(std::int32_t x, std::int32_t y) override;
    bool mouseUp(std::int32_t x, std::int32_t y) override;
    bool mouseMove(std::int32_t x, std::int32_t y) override;
    bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    bool windowsOpen() const override
    {
        return auction_.state().open || cape_.open() || (next_ != nullptr && next_->windowsOpen());
    }
    bool covers(std::int32_t x, std::int32_t y) const override
    {
        return auction_.covers(x, y) || cape_.covers(x, y) || (next_ != nullptr && next_->covers(x, y));
    }
    void npcReply(const WorldPacket& packet) override;
    bool answerPrompt(std::int32_t kind, bool yes) override;
    void serviceWindowsClosed() override;
    bool quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity) override;

  private:
    // True when a stall was opened for browsing since the last frame.
    bool postMarketNotices();

    void placePendingListing();

    NpcTrade& trade_;
    NpcTradeHost& host_;
    std::optional<InventoryAddress> pendingListing_;
    NpcServiceExtension* next_;
    AuctionHouse auction_;
    PlayerMarketWindow stall_;
    CapeWindow cape_;
};

// A stall notice as its chat line: the message text with the item's name for "<p>" and the
// number (with thousands separators) for "<b>".
std::u16string MarketNoticeText(const MarketNotice& notice, std::u16string text, const std::u16string& itemName);

} // namespace native
