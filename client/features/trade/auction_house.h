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
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class NpcTrade;
class NpcTradeHost;

inline constexpr std::int32_t kServiceAuction = 12;
inline constexpr std::int32_t kPromptAuctionBuyNow = 9;
inline constexpr std::int32_t kPromptAuctionCancel = 10;
inline constexpr std::int32_t kPromptAuctionClearWatch = 11;

// One text row of the detail panel (the item's tooltip lines laid out in rows).
struct AuctionDetailLine
{
    std::int32_t row = 0;
    std::int32_t x = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    std::string text;
};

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
    std::int32_t bidPanelX = 0, bidPanelY = 0;
    bool detailOpen = false;
    std::int32_t detailX = 0, detailY = 0;
    AuctionEntry detailEntry;
    std::int32_t detailList = 0;
    std::vector<AuctionDetailLine> detailLines;
    std::int32_t detailLineCount = 0;
    float detailScroll = 0.0f;
    std::string detailSubtitle;
    // The registration panel: the placed bag item (slot 255: none), its count and prices.
    bool registerOpen = false;
    std::int32_t registerX = 0, registerY = 0;
    std::uint8_t registerGroup = 0, registerSlot = 255, registerCount = 0;
    std::uint32_t startPrice = 0, buyoutPrice = 0, deposit = 0;
    std::int32_t durationIndex = 2;
    bool durationListOpen = false;
    // The price entry of the bid (target 0) and registration panels (1 start, 2 buyout price).
    bool priceEntryOpen = false;
    bool priceEntryEditing = true;
    std::string priceText; // at most 10 characters
    std::int32_t priceEntryX = 0, priceEntryY = 0;
    std::uint8_t priceTarget = 0;
    bool okPressed = false, cancelPressed = false, closePressed = false;
    // The panel being dragged: 1 bid, 2 registration, 3 detail.
    std::int32_t dragPanel = 0;
    std::int32_t grabX = 0, grabY = 0;
    bool enterHeld = false;
};

// The least acceptable next bid (and least buyout for a start price): a + 5 %.
std::uint32_t AuctionMinimumRaise(std::uint32_t amount);
std::uint32_t AuctionCommission(std::uint32_t amount);
std::uint32_t AuctionDeposit(std::uint32_t startPrice, std::int32_t durationIndex);
// "30 days: average A, lowest L each (N sold)"; empty when nothing sold.
std::string FormatPriceHistory(const PriceHistoryRecord& record);
std::array<std::int32_t, 2> AuctionWindowDefaultOrigin(std::int32_t width, std::int32_t height);
double SteadySeconds();

// What lies under the pointer on the board: the item whose tooltip shows (a row's icon on the
// search, own listings and bids, collection and watch lists, or a filled socket of the detail
// panel) and the search or own-listing entry the item information window may ask about.
struct AuctionBoardHover
{
    std::optional<InventoryItem> tooltipItem;
    AuctionEntry hoveredEntry;
    bool hasHoveredEntry = false;
};

struct TooltipFacts;
struct TooltipServices;

class AuctionHouse
{
  public:
    // The trade state opens the quantity popup for a stack placed on the registration panel.
    AuctionHouse(NpcTradeHost& host, NpcTrade* trade = nullptr) : host_(host), trade_(trade) {}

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
    // Every pointer move: a dragged panel follows, the drop-downs select by hovering.
    void mouseMove(std::int32_t x, std::int32_t y);
    bool wheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    // The price entry takes typing even while the chat's input line is open; the name filter
    // does not.
    bool character(char16_t code, bool chatInputOpen);
    // A key message: true when the board keeps a key down (0x100) or up (0x101) from the hotkeys;
    // system key messages pass on, though they end a held Enter.
    bool key(std::uint32_t message, std::uint32_t virtualKey);
    bool capturesKeys() const;
    void pressButton(std::uint8_t id);
    void openPriceEntry(std::int32_t panelX, std::int32_t panelY, std::uint8_t target);
    void confirmPrice(bool entered);
    void closePanel();
    // Once a frame: the buttons' enabled flags, hovered drop-down and duration rows, the
    // registration panel docked to the bag sheet, ended collection entries dropped.
    void update();

    // A bag item released over the registration panel (true: the board took it).
    bool dropItem(InventoryAddress address, std::int32_t x, std::int32_t y);
    // The quantity popup's answer for a placed stack (0 or less: the item goes back).
    void setListingCount(std::int32_t count);
    void releaseListingItem();
    // The registration panel is open and no request or pacing holds the board.
    bool listingReady() const;
    // The close button was released: the interaction ends (once per release).
    bool takeCloseRequest()
    {
        const bool requested = closeRequested_;
        closeRequested_ = false;
        return requested;
    }

    // `hover` (may be null) learns what lies under the pointer.
    AuctionHouseView view(std::int32_t mouseX, std::int32_t mouseY, AuctionBoardHover* hover = nullptr);

    AuctionHouseState& state() { return state_; }
    const AuctionHouseState& state() const { return state_; }
    // Whether the point lies on the open board or one of its panels.
    bool covers(std::int32_t x, std::int32_t y) const;
    AuctionLists& lists() { return lists_; }
    bool showMarketPrices = true;
    // The rows' "MarketID" / "MoneyID" lines: the debug display with a GM's authority.
    bool showIdLines = false;
    // The bag's tooltip services and the character's facts, which the detail panel lays its
    // item's lines out with (its text measure, word wrap and requirement checks).
    std::function<void(TooltipServices&, TooltipFacts&)> tooltipSource;
    const std::string& priceHistoryText() const { return priceHistoryText_; }

  private:
    void resetState();
    // The notice box of a refusal (nothing while another box is up) and of an answer (which
    // ends the pending request and replaces a notice or an auction question).
    bool showNotice(std::uint16_t id);
    void showReplyNotice(std::uint16_t id);
    std::u16string itemName(std::uint8_t type, std::uint8_t id);

    bool listClick(std::int32_t rx, std::int32_t ry);
    // A press on the scroll bar of one of the tab's lists (relative to the board).
    bool listScrollbarClick(std::int32_t rx, std::int32_t ry);
    std::int64_t serverClockOffset();
    std::int64_t secondsUntil(std::uint32_t endTime, std::int64_t offset) const;
    void pushRows(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY, AuctionBoardHover* hover);
    void closePriceEntry();
    void openDetailPanel(const AuctionEntry& entry);
    bool inputBlocked();
    void pushButtons(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY,
                     const std::vector<std::uint8_t>& ids);
    void pushPanel(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY);

    NpcTradeHost& host_;
    NpcTrade* trade_ = nullptr;
    AuctionHouseState state_;
    std::array<std::int32_t, 2> cursor_{0, 0};
    AuctionLists lists_;
    std::optional<std::array<std::uint8_t, 2>> priceHistoryItem_;
    std::string priceHistoryText_;
    bool closeRequested_ = false;
    // The board itself follows the pointer from a press on its free area until the release.
    bool boardDrag_ = false;
    std::int32_t boardGrabX_ = 0, boardGrabY_ = 0;
};

} // namespace native
