#pragma once
// The player market window in its two modes: the own stall (a seated character sets it up,
// places bag items with a unit price, titles it, opens it for business, stops and closes it)
// and the browse window of another player's stall (a listing dragged onto the bag sheet is
// bought through the quantity popup and the purchase prompt). The stall's state lives in the
// world state, changed by the receive worker; this window reads it each frame under the mutex
// and queues the stall requests.

#include "client/features/trade/personal_market.h"
#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/market_views.h"
#include "client/world/player_market.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace native
{

class NpcTrade;
class NpcTradeHost;

inline constexpr std::int32_t kPromptMarketPurchase = 16;
inline constexpr std::int32_t kModalMarketNotice = 18;
// A seller farther than this (in world units) ends the browse.
inline constexpr float kMarketBrowseReach = 11.0f;
inline constexpr std::size_t kStallTitleLimit = 60;
inline constexpr std::size_t kMarketPriceLimit = 10;

// The parts of the window a press remembers.
enum PlayerMarketPart : std::int32_t
{
    kMarketPartNone = 0,
    kMarketPartOpen = 1,
    kMarketPartStop = 2, // Leave while browsing
    kMarketPartClose = 3,
    kMarketPartDrag = 4,
    kMarketPartPriceOk = 5,
    kMarketPartPriceCancel = 6,
    kMarketPartPriceClose = 7,
};

struct PlayerMarketWindowState
{
    std::int32_t marketMode = 0; // 0 closed, 1 own stall, 2 browsing
    std::array<std::int32_t, 2> stallOrigin{};
    bool selling = false;
    bool canOpen = false, canStop = false;
    bool closeSent = false;
    std::int32_t selectedStallSlot = -1;
    std::uint8_t placeStallSlot = 0, placeBag = 0, placeSlot = 0;
    bool pricePanelOpen = false, priceEditing = false;
    std::string priceText;
    std::array<std::int32_t, 2> pricePanelOrigin{};
    bool titleEditing = false;
    std::string titleText; // game text, at most 60 bytes
    bool stallWindowOpen = false;
    std::array<std::int32_t, 2> browseOrigin{};
    bool leaveSent = false;
    std::int32_t pendingListing = -1;
    std::uint8_t buySlot = 0, buyCount = 0;
    bool browsing = false;
    std::int32_t pressedPart = kMarketPartNone;
    std::array<std::int32_t, 2> dragOffset{};
    float caretPhase = 0.0f;
    bool noticeShown = false; // this window's notice is in the notice box
};

// The grid cell (0..19) under a point relative to the window's corner; -1 off the grid.
std::int32_t MarketGridCellAt(std::int32_t rx, std::int32_t ry);
// Where the window opens: left of the bag sheet, or right of it when that would leave the screen.
std::array<std::int32_t, 2> PlaceLeftOf(std::array<std::int32_t, 2> sheet, std::int32_t width);
// The caret shows during the first half of each second of editing.
inline bool CaretBlink(float phase) { return phase < 0.5f; }

class PlayerMarketWindow
{
  public:
    PlayerMarketWindow(NpcTradeHost& host, NpcTrade& trade) : host_(host), trade_(trade) {}

    // The basic action "market": the own stall starts when the character sits. False when
    // another window is in the way.
    bool openOwnStall();
    bool canOpen() const;
    // Once a frame after the stall notices: true when a stall was opened for browsing.
    void update(float seconds, bool browseOpened);
    // Escape: true when the window was shown (and is now closed).
    bool close();
    void reset();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    bool character(char16_t code);
    // Key messages stay with the title or price field while one is edited.
    bool textEntryActive() const;
    // A bag item released over the own stall; true when the window took it.
    bool dropItem(InventoryAddress address, std::int32_t x, std::int32_t y);
    bool contains(std::int32_t x, std::int32_t y) const;
    // The quantity popup's OK for a purchase, and the purchase prompt's answer.
    void buy(std::int32_t count);
    void answerPurchase(bool yes);
    // The price panel's OK with a read price.
    void placeItem(std::uint32_t price);

    PlayerMarketView view(std::int32_t mouseX, std::int32_t mouseY) const;
    // The listing of another player's stall under the point as an item record (none off its
    // grid, on an empty cell or while no stall is browsed).
    std::optional<InventoryItem> browsedItemAt(std::int32_t x, std::int32_t y) const;
    // The item of a view's hovered cell with its unit price: the own stall's bag item or the
    // browsed stall's listing (none when no cell is hovered).
    std::optional<std::pair<InventoryItem, std::uint32_t>> hoveredItem(const PlayerMarketView& view) const;
    const PlayerMarketWindowState& state() const { return state_; }

  private:
    void updateOwnStall();
    void updateBrowse();
    void closeOwnStall();
    void closeBrowse();
    void commitTitle();
    void askPurchase();
    void refuse(std::uint32_t message);
    // A notice of the stall in the notice box, unless another box is up.
    void showNotice(std::uint32_t message);
    bool ownMouseDown(std::int32_t rx, std::int32_t ry);
    bool ownMouseUp(std::int32_t x, std::int32_t y);
    bool browseMouseDown(std::int32_t rx, std::int32_t ry);
    bool browseMouseUp(std::int32_t x, std::int32_t y);
    void finishPriceEditing();
    std::u16string itemName(std::uint8_t type, std::uint8_t id) const;
    bool itemKnown(std::uint8_t type, std::uint8_t id) const;

    NpcTradeHost& host_;
    NpcTrade& trade_;
    PlayerMarketWindowState state_;
};

} // namespace native
