#pragma once
// The window in which two players exchange items and money (a trade, or the exchange that
// goes with a duel): the per-frame update that applies the exchange packets, its mouse and
// key input, bag items dropped on it, the money popup, the requests it queues and the record
// it hands to the drawing each frame. Main thread only.

#include "client/features/trade/personal_market.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace native
{

class NpcTradeHost;

inline constexpr std::int32_t kTradeWindowWidth = 200;
inline constexpr std::int32_t kTradeWindowHeight = 490;
inline constexpr std::int32_t kTradeMoneyPopupWidth = 200;
inline constexpr std::int32_t kTradeMoneyPopupHeight = 110;
inline constexpr std::int32_t kTradePartnerGridRow = 92;
inline constexpr std::int32_t kTradeOwnGridRow = 293;
inline constexpr std::size_t kTradeMoneyTextLimit = 10;

enum TradeWindowPart : std::int32_t
{
    kTradeNoPart = 0,
    kTradeClosePart = 1,
    kTradeAcceptPart = 2,
    kTradeReadyPart = 3,
    kTradeDragPart = 4,
    kTradeMoneyOkPart = 5,
    kTradeMoneyCancelPart = 6,
    kTradeMoneyClosePart = 7,
};

// x = sheet x - 199 when that stays on the screen, else right of the sheet.
std::array<std::int32_t, 2> TradeWindowOrigin(std::int32_t sheetX, std::int32_t sheetY, std::int32_t sheetWidth);
// The cell (0..7) of the eight-cell grid whose first row is at `row`, both ends included.
std::optional<std::int32_t> TradeGridCellAt(std::int32_t rx, std::int32_t ry, std::int32_t row);

struct TradeWindowCounters
{
    std::uint64_t packetsApplied = 0;
    std::uint64_t packetsFailed = 0;
    std::uint64_t settled = 0;
};

class TradeWindow
{
  public:
    // `askCount` opens the shared quantity popup for an offer of a stack (address, cell, bound).
    using AskCount = std::function<void(InventoryAddress, std::uint8_t, std::int32_t)>;
    TradeWindow(NpcTradeHost& host, AskCount askCount) : host_(host), askCount_(std::move(askCount)) {}

    void update();
    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    bool key(char16_t character);
    bool dropItem(InventoryAddress address, std::int32_t x, std::int32_t y);
    // The quantity popup's OK for an offer: the chosen count of the item goes into the cell.
    void offerCount(InventoryAddress address, std::uint8_t cell, std::int32_t count);
    TradeWindowView view(std::int32_t mouseX, std::int32_t mouseY);

    bool isOpen() const { return model_.open; }
    bool contains(std::int32_t x, std::int32_t y) const;
    bool textEntryCapturesKeys() const { return model_.open && moneyPopupOpen_ && moneyFocus_; }
    const PersonalMarketState& model() const { return model_; }
    PersonalMarketState& modelForTest() { return model_; }
    std::array<std::int32_t, 2> origin() const { return {x_, y_}; }
    std::int32_t pressedCell() const { return pressedCell_; }
    bool moneyPopupOpen() const { return moneyPopupOpen_; }
    const std::string& moneyText() const { return moneyText_; }
    const TradeWindowCounters& counters() const { return counters_; }

  private:
    void queue(const WorldPacket& packet);
    void clearOwnMarks();
    void endWindowState();
    void closeMoneyPopup();

    NpcTradeHost& host_;
    AskCount askCount_;
    PersonalMarketState model_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t pressedPart_ = kTradeNoPart;
    std::int32_t pressedCell_ = -1;
    std::int32_t dragOffsetX_ = 0;
    std::int32_t dragOffsetY_ = 0;
    bool moneyPopupOpen_ = false;
    bool moneyFocus_ = false;
    std::string moneyText_;
    std::int32_t moneyPopupX_ = 0;
    std::int32_t moneyPopupY_ = 0;
    TradeWindowCounters counters_;
};

} // namespace native
