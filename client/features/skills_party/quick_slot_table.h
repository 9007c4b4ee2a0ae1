#pragma once
// What the three quick-slot bars, the skill revolver and the two potion cells hold, which
// page each bar shows and how many cells each revolver page shows. Built at world entry from
// the character data's quick-slot list, changed by the bars, saved back as that list.

#include "client/net/authoritative_inventory.h"
#include "client/net/skill_packets.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace native
{

struct QuickSlotCell
{
    std::uint8_t used = 0;
    std::uint8_t kind = 1; // 0-5 a bag and slot, 100 a skill, 101 a basic action
    std::uint16_t id = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    bool operator==(const QuickSlotCell&) const = default;
};

inline constexpr std::uint8_t kQuickSlotSkill = 100;
inline constexpr std::uint8_t kQuickSlotAction = 101;

// The six bags of 24 items, as taken under the world state's lock.
using InventorySnapshot = std::array<std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>,
                                     AuthoritativeInventory::kGroupCount>;

// The potion the potion cells look for when theirs is gone.
struct WantedPotion
{
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    bool search = false;
};

// Range errors are std::out_of_range: "Quick-slot cell is outside the quick-slot table's pages
// of ten", "Revolver cell is outside the original four pages of six", "Potion cell is outside
// the original two cells".
struct QuickSlotTable
{
    std::array<QuickSlotCell, 100> cells{};
    std::array<QuickSlotCell, 24> revolver{};
    std::array<QuickSlotCell, 2> potions{};
    std::array<std::uint8_t, 3> barPages{0, 1, 0};
    std::array<std::int32_t, 4> revolverSizes{3, 3, 3, 3};

    static QuickSlotTable fromEntries(const std::vector<QuickSlotEntry>& entries,
                                      const InventorySnapshot* inventory = nullptr);
    // Bar cells, revolver cells, potion cells, then the one settings entry; a repeated page and
    // cell keeps its first entry.
    std::vector<QuickSlotEntry> toEntries() const;
    const QuickSlotCell& cell(std::size_t page, std::size_t cell) const;
    std::uint16_t setCell(std::size_t page, std::size_t cell, std::uint8_t kind, std::uint16_t id);
    void setPotion(std::size_t potion, std::uint8_t bag, std::uint8_t slot, std::uint8_t itemType,
                   std::uint8_t itemTypeId);
    bool setRevolver(std::size_t page, std::size_t cell, std::uint8_t kind, std::uint16_t id);
    void clearCell(std::size_t page, std::size_t cell);
    void clearPotion(std::size_t potion);
    void clearRevolver(std::size_t page, std::size_t cell);
    void clearSkills();
    // The bar cells whose skill is no longer learned and, with the bags, those whose bag cell
    // emptied are cleared; returns how many.
    std::size_t clearGone(const std::function<bool(std::uint16_t)>& learned, const InventorySnapshot* inventory);
    void moveCell(std::size_t fromPage, std::size_t fromCell, std::size_t toPage, std::size_t toCell);
    void potionToCell(std::size_t potion, std::size_t page, std::size_t cell);
    void cellToPotion(std::size_t page, std::size_t cell, std::size_t potion, std::uint8_t itemType,
                      std::uint8_t itemTypeId);
    void movePotion(std::size_t a, std::size_t b);
    bool cellToRevolver(std::size_t page, std::size_t cell, std::size_t revolverPage, std::size_t revolverCell);
    void moveRevolver(std::size_t page, std::size_t a, std::size_t b);
    void revolverToCell(std::size_t revolverPage, std::size_t revolverCell, std::size_t page, std::size_t cell);
    // The page bar 0, 1 or 2 shows (bar 2 shows pages 5-9).
    std::uint8_t barPage(std::size_t bar) const;
    std::int32_t growRevolverPage(std::size_t page);
    std::int32_t shrinkRevolverPage(std::size_t page, std::int32_t& selected);
    // Potion cells follow their items: a cell whose item went is moved to the same potion
    // elsewhere when the search flag asks, else emptied. The flag is cleared.
    void refreshPotions(const InventorySnapshot& inventory, WantedPotion& wanted);

  private:
    QuickSlotCell& barCell(std::size_t page, std::size_t cell);
    QuickSlotCell& revolverCell(std::size_t page, std::size_t cell);
    QuickSlotCell& potionCell(std::size_t potion);
};

std::uint8_t NextBarPage(std::uint8_t page);
std::uint8_t PreviousBarPage(std::uint8_t page);
std::int32_t WrapNext(std::int32_t index, std::int32_t count);
std::int32_t WrapPrevious(std::int32_t index, std::int32_t count);
// Items of the categories 25 and 100 go into potion cells.
bool IsPotionCellCategory(std::uint32_t category);

} // namespace native
