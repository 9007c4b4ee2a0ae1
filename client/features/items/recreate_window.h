#pragma once
// The Recreate window rerolls an item's bonus stats. In the rune mode an item and a Recreation
// Rune go in and 0x0806 spends the rune; in the single-item mode only the item goes in and
// 0x0808 names it. The reply's craft code replaces the item's.

#include "client/features/items/enhance_window.h"
#include "client/features/items/item_services.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeRuneRoll = 0x0806;
inline constexpr std::uint16_t kOpcodeRecreateSingle = 0x0808;

bool IsRecreateReply(std::uint16_t opcode);

struct RuneRollReply
{
    std::uint8_t result = 0;
    std::uint8_t group = 0, slot = 0;
    std::array<char, 21> craftCode{};
};
// 0x0806: whatever came, up to 24 bytes over a zeroed record; none for an empty payload.
std::optional<RuneRollReply> ParseRuneRollReply(const std::vector<std::uint8_t>& payload);
// 0x0808: a failure keeps only its code; a success needs the whole 24 bytes.
std::optional<RuneRollReply> ParseRecreateSingleReply(const std::vector<std::uint8_t>& payload);
WorldPacket BuildRuneRollRequest(std::uint8_t runeGroup, std::uint8_t runeSlot, std::uint8_t itemGroup,
                                 std::uint8_t itemSlot, std::uint32_t npcId);
WorldPacket BuildRecreateSingleRequest(std::uint8_t itemGroup, std::uint8_t itemSlot);
// A code that is not exactly 20 characters is stored empty; false for a cell outside the bags
// or an empty one. What follows the NUL is zero.
bool WriteCraftCode(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                    const std::array<char, 21>& code);

struct RecreateCell
{
    std::uint8_t group = 0, slot = 0;
    bool set = false;
};

struct RecreateWindowState
{
    bool open = false;
    std::uint8_t mode = 0; // 0 the rune mode, 1 the single-item mode
    std::array<std::int32_t, 2> origin{};
    std::array<RecreateCell, 2> cells{}; // the item, the rune
    std::int32_t pickedCell = -1;
    std::int32_t pressedPart = 0; // 1 close, 2 back, 3 roll, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    bool flashActive = false;
    std::uint32_t flashEndTick = 0;
    std::int32_t flashLevel = 0;
    std::vector<std::u16string> description;
    float descriptionScroll = 0;
    std::uint64_t seenMovesConfirmed = 0;
    std::u16string nameLine;
    std::u16string titleLine;
};

class RecreateWindow
{
  public:
    explicit RecreateWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(std::uint8_t mode, const std::u16string& nameLine, const std::u16string& titleLine);
    void close();
    bool isOpen() const { return state_.open; }
    const RecreateWindowState& state() const { return state_; }

    bool cellAccepts(std::int32_t cell, InventoryAddress address);
    void setCell(std::int32_t cell, InventoryAddress address);
    void clearCell(std::int32_t cell);
    // A click on a bag item: into the first cell that takes it, or out again.
    void toggleItem(InventoryAddress address);
    void sendRequest();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    // 0x0806 and 0x0808; true for those, also when a reply is ignored.
    bool handleReply(const WorldPacket& packet);
    void update();
    ItemCraftWindowView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::optional<AuthoritativeInventory> snapshot();

    EnhanceWindowHost& host_;
    RecreateWindowState state_;
};

} // namespace native
