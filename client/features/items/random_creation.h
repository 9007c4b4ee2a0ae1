#pragma once
// The random creation window: three materials and some of a catalyst stack go in, Random asks
// the server for a new item (0x080B with Tessera, 0x080C with Varudez) and the created item the
// reply carries is written into the bags and shown in the result cell. The 35-byte item result
// is shared with the Varudez Cube.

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

inline constexpr std::uint16_t kOpcodeRandomCreationTessera = 0x080B;
inline constexpr std::uint16_t kOpcodeRandomCreationVarudez = 0x080C;
inline constexpr std::int32_t kQuantityRandomCreationCatalyst = 6;
inline constexpr std::int32_t kRandomCreationWidth = 505;
inline constexpr std::int32_t kRandomCreationHeight = 431;
inline constexpr std::size_t kItemCreationGradeOffset = 34;

bool IsRandomCreationReply(std::uint16_t opcode);

// The created item: result 0 is a success and carries the whole cell.
struct ItemResultReply
{
    std::uint8_t result = 0;
    std::uint8_t group = 0, slot = 0, type = 0, typeId = 0;
    std::uint16_t durability = 0;
    std::array<std::uint8_t, 6> gems{};
    std::uint8_t count = 0;
    std::array<char, 21> craftCode{};
};
// None for an empty payload or a success shorter than 35 bytes; a failure keeps its code alone.
std::optional<ItemResultReply> ParseItemResultReply(const std::vector<std::uint8_t>& payload);
// Writes a success into its cell (zero-filled behind the code's NUL); false for a failure or a
// cell outside the bags.
bool ApplyItemResult(AuthoritativeInventory& inventory, const ItemResultReply& reply);

struct RandomCreationCell
{
    InventoryAddress address = 0;
    bool filled = false;
};

// 0 a Tessera material, 1 a Varudez material, 2 the catalyst, 3 ignored, 4 refused, 5 unknown.
std::uint8_t RandomCreationCellRule(std::int32_t cell, std::uint8_t mode, std::uint8_t type,
                                    const ItemDefinition* definition);
std::uint8_t RandomCreationCatalystNeed(std::uint8_t mode,
                                        const std::array<const ItemDefinition*, 3>& materials,
                                        const std::array<bool, 3>& filled);
bool RandomCreationReady(const std::array<bool, 3>& filled, std::uint8_t need, std::uint8_t catalystCount);
std::uint8_t RandomCreationPlaceholderId(std::uint8_t mode);
WorldPacket BuildRandomCreationRequest(std::uint8_t mode, const std::array<RandomCreationCell, 4>& cells,
                                       std::uint8_t catalystCount, std::uint32_t npcId);

struct RandomCreationState
{
    bool active = false;
    std::array<std::int32_t, 2> origin{};
    std::uint8_t mode = 0;
    std::array<RandomCreationCell, 5> cells{}; // 0-2 materials, 3 the catalyst, 4 the result
    std::uint8_t catalystCount = 0;
    std::int32_t pressedCell = -1;
    std::int32_t pressedPart = 0; // 1 close, 2 Cancel, 3 Random, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    std::vector<std::u16string> description;
    float descriptionScroll = 0;
    std::uint64_t movesSeen = 0;
    InventoryAddress pendingCatalyst = 0;
    InventoryAddress resultAddress = 0;
    bool resultShown = false;
    std::u16string title;
    std::u16string subtitle;
};

class RandomCreationWindow
{
  public:
    explicit RandomCreationWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(std::uint8_t mode, const std::u16string& title, const std::u16string& subtitle);
    void close();
    bool isOpen() const { return state_.active; }
    const RandomCreationState& state() const { return state_; }
    std::uint64_t requests() const { return requests_; }

    void placeInCell(std::int32_t cell, InventoryAddress address);
    // A right click in the bags: in, or out again when it is already in.
    void sendItem(InventoryAddress address);
    void confirmQuantity(std::int32_t quantity);
    // The created-item mark the Varudez Cube shares: a cube result names its cell, and the cube
    // clears the mark when it closes or takes a new stack.
    void markResult(InventoryAddress address);
    void clearResultMark() { state_.resultShown = false; }
    bool ready();
    void send();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    // 0x080B and 0x080C; true when taken.
    bool handleReply(const WorldPacket& packet);
    void update();
    ItemCraftWindowView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::optional<AuthoritativeInventory> snapshot();
    const ItemDefinition* definitionAt(const AuthoritativeInventory& inventory,
                                       InventoryAddress address) const;
    std::uint8_t need(const AuthoritativeInventory& inventory) const;
    void clearCell(std::int32_t cell);
    void setCell(std::int32_t cell, InventoryAddress address);

    EnhanceWindowHost& host_;
    RandomCreationState state_;
    std::uint64_t requests_ = 0;
};

} // namespace native
