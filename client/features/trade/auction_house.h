#pragma once
// The auction house an auction NPC opens (service window kind 12): its tabs, the actions its
// buttons run (search, pages, bids, collections, the watch list), the pacing of its requests
// (one awaiting its answer at a time, not faster than every half second), the answers of each
// frame and the 30-day price line of the highlighted item. Main thread only; the world state's
// mutex is taken for each queued request, each read of the money and each change of the bags.

#include "client/features/trade/auction_lists.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/market_views.h"
#include "client/world/player_market.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class NpcTradeHost;

inline constexpr std::int32_t kServiceAuction = 12;
inline constexpr std::int32_t kPromptAuctionBuyNow = 9;
inline constexpr std::int32_t kPromptAuctionCancel = 10;
inline constexpr std::int32_t kPromptAuctionClearWatch = 11;

struct AuctionHouseState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t tab = -1;
    bool ready = true;
    double requestTime = -1.0e9;
    std::int32_t selectedList = -1;
    std::int32_t selectedRow = 0;
    double lastClickTime = 0.0;
    std::uint8_t pendingListRequest = 0;
    std::uint32_t promptListingId = 0;
    bool sortOption1 = true;
    bool sortOption2 = true;
    std::int32_t openDropdown = -1;
    std::int32_t levelMin = 0, levelMax = 0;
    std::int32_t grade = 7;
    std::int32_t category = -1, subcategory = -1;
    std::string nameFilter; // at most 14 bytes of game text
    float scrollA = 0.0f, scrollB = 0.0f;
    std::array<bool, 55> buttonEnabled{};
    std::uint8_t pressedButton = 0;
    bool bidPanelOpen = false;
    AuctionEntry bidEntry;
    std::uint32_t bidAmount = 0;
    bool bidIsBuyout = false;
    bool detailOpen = false;
    AuctionEntry detailEntry;
    std::int32_t detailList = 0;
    std::string detailSubtitle;
};

// The least acceptable next bid (and least buyout for a start price): a + 5 %.
std::uint32_t AuctionMinimumRaise(std::uint32_t amount);
std::uint32_t AuctionCommission(std::uint32_t amount);
std::uint32_t AuctionDeposit(std::uint32_t startPrice, std::int32_t durationIndex);
// "30 days: average A, lowest L each (N sold)"; empty when nothing sold.
std::string FormatPriceHistory(const PriceHistoryRecord& record);
std::string FormatAuctionThousands(std::uint32_t value);
std::array<std::int32_t, 2> AuctionWindowDefaultOrigin(std::int32_t width, std::int32_t height);
double SteadySeconds();

class AuctionHouse
{
  public:
    explicit AuctionHouse(NpcTradeHost& host) : host_(host) {}

    void open(std::int32_t viewportWidth, std::int32_t viewportHeight);
    void close();
    void selectTab(std::int32_t tab);
    void runAction(std::int32_t code);
    bool answerPrompt(std::int32_t kind);
    void queueRequest(const WorldPacket& packet, bool stamp);
    bool listBusy() const;
    std::uint32_t playerMoney();
    const AuctionEntry* selectedEntry() const;
    void select(std::int32_t list, std::int32_t row);

    // Once a frame from the world tick.
    void drainReplies();
    void updatePriceHistory();
    void applyReplyEffects(const AuctionReplyOutcome& outcome);

    // Entering the world forgets the personal lists.
    void enterWorld() { lists_.clearPersonal(); }

    // Input: true when the board took the event.
    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool character(char16_t code);
    // The close button was released: the interaction ends (once per release).
    bool takeCloseRequest()
    {
        const bool requested = closeRequested_;
        closeRequested_ = false;
        return requested;
    }

    AuctionHouseView view(std::int32_t mouseX, std::int32_t mouseY);

    AuctionHouseState& state() { return state_; }
    const AuctionHouseState& state() const { return state_; }
    AuctionLists& lists() { return lists_; }
    bool showMarketPrices = true;
    const std::string& priceHistoryText() const { return priceHistoryText_; }

  private:
    void resetState();
    void showNotice(std::uint16_t id);
    std::u16string itemName(std::uint8_t type, std::uint8_t id);
    std::int32_t pressedPart(std::int32_t x, std::int32_t y) const;

    NpcTradeHost& host_;
    AuctionHouseState state_;
    AuctionLists lists_;
    std::optional<std::array<std::uint8_t, 2>> priceHistoryItem_;
    std::string priceHistoryText_;
    std::int32_t pressed_ = 0;
    bool closeRequested_ = false;
};

} // namespace native
