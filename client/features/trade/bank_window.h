#pragma once
// The bank window (NPC window kind 6, the banker's action 'n'): the items the server keeps for
// the character, 240 places in six tabs of forty. A press on an item picks it up; releasing it
// over the bag area of the item sheet asks the server for it (0xB102), and the answer moves it
// into the bag cell the server chose. Nothing goes into the bank from here. The store itself
// lives as long as the program and fills from 0xB101 whenever it arrives, window open or not.

#include "client/features/items/bank_store.h"
#include "client/features/trade/npc_window_frame.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <cstdint>
#include <optional>

namespace native
{

class NpcTradeHost;

inline constexpr std::int32_t kNpcWindowBank = 6;
inline constexpr std::int32_t kBankWindowWidth = 333;
inline constexpr std::int32_t kBankWindowHeight = 380;

struct BankWindowState
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t currentTab = 1; // 1..6
    std::int64_t carriedPlace = 0;
    bool carrying = false;
};

struct BankCounters
{
    std::uint64_t lists = 0;       // 0xB101 replies applied
    std::uint64_t requests = 0;    // 0xB102 requests sent
    std::uint64_t withdrawals = 0; // 0xB102 answers that moved an item into the bag
    std::uint64_t refused = 0;     // 0xB102 answers that named no bag cell
};

// Tab 1..6 under a window-relative point of the tab row, 0 when none.
std::int32_t BankTabAt(std::int32_t rx, std::int32_t ry);
// The place under an absolute point of the grid, for the shown tab; none off the grid.
std::optional<std::uint8_t> BankPlaceAt(const BankWindowState& state, std::int32_t x, std::int32_t y);

class BankWindow
{
  public:
    explicit BankWindow(NpcTradeHost& host) : host_(host) {}

    // The frame is already set for kind 6; the sheet opens beside the window.
    void open();
    bool press(NpcWindowFrame& frame, std::int32_t x, std::int32_t y);
    // `close` is set when the close button was released on.
    bool click(NpcWindowFrame& frame, std::int32_t x, std::int32_t y, bool& close);
    void moveTo(std::int32_t x, std::int32_t y);
    // The service windows closed: a carried place is let go.
    void endCarry() { state_.carrying = false; }
    // 0xB101 and 0xB102; false for other opcodes.
    bool applyReply(const WorldPacket& packet);
    StorageWindowView view(const NpcWindowFrame& frame, bool dialogActive, std::int32_t mouseX,
                          std::int32_t mouseY) const;

    const BankWindowState& state() const { return state_; }
    const BankStoredItems& store() const { return store_; }
    const BankCounters& counters() const { return counters_; }

  private:
    bool overBagArea(std::int32_t x, std::int32_t y);

    NpcTradeHost& host_;
    BankWindowState state_;
    BankStoredItems store_;
    BankCounters counters_;
};

} // namespace native
