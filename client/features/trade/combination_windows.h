#pragma once
// The two NPC windows in which bag items are laid into slots and the server turns them into a
// new item: the remake window (three identical enchantable items, request 0x0807, the result
// shown with a short glow) and the creation window (a creation item and a vial, request
// 0x080D). Both share the reply, the view record and most of the logic; the items stay in the
// bag, a slot only names its cell, and the cell is marked held while it sits in a slot.

#include "client/features/trade/npc_window_frame.h"
#include "client/ui/snapshot/npc_window_views.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class NpcTradeHost;

inline constexpr std::int32_t kNpcWindowRemake = 15;
inline constexpr std::int32_t kNpcWindowCreation = 18;
inline constexpr std::uint16_t kOpcodeRemake = 0x0807;
inline constexpr std::uint16_t kOpcodeCreation = 0x080D;
inline constexpr std::uint32_t kRemakeGlowMs = 500;

struct WindowSlot
{
    std::uint8_t bag = 0;
    std::uint8_t cell = 0;
    bool used = false;
};

struct CombinationWindowState
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::array<WindowSlot, 3> inputs{}; // the creation window uses the first two
    WindowSlot result;
    std::int32_t heldSlot = -1;
    bool glowOn = false;
    std::uint32_t glowDeadline = 0;
    bool glowFalling = false;
    std::int32_t glowAlpha = 0;
    NpcDescription description;
    std::uint64_t seenRevision = 0;
};

// What a produced-item reply says; `item` holds the 48 bytes of the new bag item.
struct CombinationReply
{
    std::uint16_t opcode = 0;
    std::uint8_t code = 0;
    std::uint8_t bag = 0;
    std::uint8_t cell = 0;
    InventoryItem item;
};
// None for another opcode, an empty payload or a success shorter than 35 bytes.
std::optional<CombinationReply> ParseCombinationReply(const WorldPacket& packet);
WorldPacket BuildRemakeRequest(const std::array<WindowSlot, 3>& inputs, std::uint32_t npc);
WorldPacket BuildCreationRequest(const WindowSlot& item, const WindowSlot& vial, std::uint32_t npc);
// 250 - t/2 before the peak, t/2 after it, never below 0 (t the milliseconds left).
std::int32_t TimedPanelAlpha(std::uint32_t left, bool falling);
// The remake takes items of an enchantable kind, of the reference's type and id when there is one.
bool RemakeItemAccepted(const InventoryItem& item, const InventoryItem* reference);
// Slot 0 takes a creation item (class 62) of two or more, slot 1 a vial (93 to 98) once slot 0 is used.
bool CreationSlotAccepts(std::int32_t slot, std::uint8_t itemClass, std::uint8_t count, bool slot0Used);

// What a click asks of the NPC dealings.
enum class CombinationClick
{
    None,
    Cancel, // the window is reset: close the service windows and go back to the NPC's dialogue
    Close,  // the window is reset: the NPC interaction ends
};

struct CombinationCounters
{
    std::uint64_t requests = 0;
    std::uint64_t produced = 0;
    std::uint64_t refused = 0;
};

class CombinationWindows
{
  public:
    explicit CombinationWindows(NpcTradeHost& host) : host_(host) {}

    // `kind` is kNpcWindowRemake or kNpcWindowCreation; the frame is already set for it.
    void open(std::int32_t kind, const NpcWindowFrame& frame);
    void reset(std::int32_t kind);
    bool press(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y);
    // `consumed` is false for a release outside the window that started with nothing pressed.
    CombinationClick click(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y, bool& consumed);
    // The bag's right click on a cell while the window is open.
    void placeItem(std::int32_t kind, std::uint8_t bag, std::uint8_t cell);
    // The drag of the window body.
    void moveTo(std::int32_t kind, std::int32_t x, std::int32_t y);
    // Replies 0x0807 and 0x080D (consumed whatever their payload); false for other opcodes.
    bool applyReply(const WorldPacket& packet);
    // After the frame's replies: `currentKind` is the NPC window that is up, `now` the tick count.
    void update(std::int32_t kind, std::int32_t currentKind, std::uint32_t now);
    CombinationWindowView view(std::int32_t kind, const NpcWindowFrame& frame, bool dialogActive, std::int32_t mouseX,
                               std::int32_t mouseY);

    const CombinationWindowState& state(std::int32_t kind) const { return kind == kNpcWindowRemake ? remake_ : creation_; }
    bool pendingResultSet() const { return pendingResultSet_; }
    const CombinationCounters& counters() const { return counters_; }

  private:
    CombinationWindowState& stateOf(std::int32_t kind) { return kind == kNpcWindowRemake ? remake_ : creation_; }
    std::optional<InventoryItem> itemAt(const std::optional<AuthoritativeInventory>& snapshot, const WindowSlot& slot) const;
    std::optional<AuthoritativeInventory> snapshot() const;
    std::optional<std::uint8_t> itemClassOf(const InventoryItem& item) const;
    bool hasDefinition(const InventoryItem& item) const;
    void unmark(const WindowSlot& slot);
    void mark(const WindowSlot& slot);
    void clearCreationSlot(std::int32_t index);
    void requestRemake(const NpcWindowFrame& frame);
    void requestCreation(const NpcWindowFrame& frame);
    void dropRemake(std::int32_t slot, InventoryAddress carried);
    void dropCreation(std::int32_t slot, InventoryAddress carried);
    void refuseCreation();

    NpcTradeHost& host_;
    CombinationWindowState remake_;
    CombinationWindowState creation_;
    WindowSlot pendingResultCell_;
    bool pendingResultSet_ = false;
    CombinationCounters counters_;
};

} // namespace native
