#pragma once
// The Varudez Cube: a right click on the cube item in the bags opens it, a stack of Varudez goes
// into its first cell, and Combine asks the server (0x080E) to turn enough of that Varudez into
// one of the next level. The created item comes back as the 35-byte item result.

#include "client/data/tables/pru_data.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_services.h"
#include "client/features/items/random_creation.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeVarudezCube = 0x080E;
inline constexpr std::int32_t kVarudezCubeWidth = 420;
inline constexpr std::int32_t kVarudezCubeHeight = 245;
inline constexpr std::uint8_t kVarudezItemType = 95;

bool IsVarudezCubeReply(std::uint16_t opcode);
// The NPC-service kinds of the item-service windows: 7, 13, 14, 15, 17, 18, 21 and 22.
bool IsItemServiceWindowOpen(std::int32_t serviceKind);
WorldPacket BuildVarudezCubeRequest(std::uint8_t cubeGroup, std::uint8_t cubeSlot, std::uint8_t targetType,
                                    std::uint8_t targetId);

struct VarudezLevelCost
{
    std::int32_t minLevel = 0;
    std::int32_t count = 0;
};

// Ids firstId .. firstId + maxLevel - 1 of a type are the levels 1 .. maxLevel; two series a row.
struct VarudezSeries
{
    std::int32_t type = 0, firstId = 0, type2 = 0, firstId2 = 0;
};

struct VarudezCubeRules
{
    std::int32_t cubeType = 0, cubeId = 0;
    std::int32_t maxLevel = 0;
    std::vector<VarudezLevelCost> levelCosts; // the first whose minLevel is at most the level applies
    std::vector<VarudezSeries> series;
    bool present = false;
};

// The cube's rules are the game data's PRU table: its CALL_PRU_ITEM names the cube, its level
// groups are the costs (minimum level, count) and its material list the Varudez series.
VarudezCubeRules VarudezCubeRulesFromPru(const PruData& pru);

struct VarudezCombineCheck
{
    std::uint8_t code = 4; // 0 combinable, 1 too few in the bags, 2 not combinable, 4 unknown item
    std::uint8_t need = 0;
    std::uint16_t target = 0xFFFF; // type << 8 | id of the Varudez to combine
};
VarudezCombineCheck CheckVarudezCombine(const VarudezCubeRules& rules, const AuthoritativeInventory& inventory,
                                        const ItemDefinitionMap& definitions, InventoryAddress address);
// The message-table text of a refusal: 511 too few, 494 otherwise.
std::uint32_t VarudezCombineMessage(std::uint8_t code);

struct VarudezCubeCell
{
    InventoryAddress address = 0;
    bool filled = false;
    std::uint8_t count = 0;
};

struct VarudezCubeState
{
    bool active = false;
    std::array<std::int32_t, 2> origin{};
    std::array<VarudezCubeCell, 2> cells{}; // the Varudez to combine, the result
    std::int32_t pressedCell = -1;
    std::int32_t pressedPart = 0; // 1 close, 2 Cancel, 3 Combine, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    InventoryAddress cubeAddress = 0xFFFF;
    std::uint16_t target = 0xFFFF;
    std::vector<std::u16string> descriptionLines;
};

class VarudezCubeWindow
{
  public:
    // The cube shares the random creation's created-item mark.
    VarudezCubeWindow(EnhanceWindowHost& host, RandomCreationWindow& creation)
        : host_(host), creation_(creation)
    {
    }

    // A new world: the window closes, the rules are those the world came with (none: the cube does
    // nothing) and the window stands in the middle of the screen.
    void resetAtWorldEntry(const std::optional<VarudezCubeRules>& rules);
    const VarudezCubeRules& rules() const { return rules_; }

    // A right-clicked bag item that no service window took: true when it is the cube; the
    // window opens unless another item-service window is open.
    bool useCube(InventoryAddress address, bool serviceWindowOpen);
    void open(InventoryAddress cube);
    void close();
    bool isOpen() const { return state_.active; }
    const VarudezCubeState& state() const { return state_; }
    std::uint64_t requests() const { return requests_; }

    // A right click on a bag item while the window is open.
    void sendItem(InventoryAddress address);
    void combine();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    // 0x080E; true when taken. The refusals 1 to 3 free the window only while no item-service
    // window is open.
    bool handleReply(const WorldPacket& packet, bool serviceWindowOpen);
    void update();
    VarudezCubeView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    void clearCell(std::int32_t cell);
    void dropVarudez(InventoryAddress address);
    std::optional<VarudezCombineCheck> check(InventoryAddress address);

    EnhanceWindowHost& host_;
    RandomCreationWindow& creation_;
    VarudezCubeRules rules_;
    VarudezCubeState state_;
    std::uint64_t requests_ = 0;
};

} // namespace native
