/*
 * Holds the contents of the quick slots: ten pages of ten bar cells, four revolver pages of six,
 * and two potion cells, with the page each bar shows. fromEntries builds a table from a flat entry
 * list and toEntries writes it back, both using the entry's page number to tell the groups apart.
 * Single-cell edits go through barCell, revolverCell and potionCell, which throw std::out_of_range
 * on a bad index. Items are stored as bag and slot, not as copies, so clearGone and refreshPotions
 * have to be run against an inventory to drop cells whose item has gone.
 */
#include "client/features/skills_party/quick_slot_table.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace native
{
namespace
{

constexpr QuickSlotCell kEmptyCell{};

// Leaves itemType and itemTypeId as they were, unlike assigning kEmptyCell, which replaces the
// whole cell. Readers must therefore go by `used`.
void EmptyQuickSlot(QuickSlotCell& cell)
{
    cell.used = 0;
    cell.kind = 1;
    cell.id = 0;
}

// Returns null for a bag or slot out of range, so a stored kind and id can be looked up without
// checking them first.
const InventoryItem* QuickSlotItemAt(const InventorySnapshot& inventory, std::size_t bag, std::size_t slot)
{
    if (bag >= inventory.size() || slot >= inventory[bag].size())
        return nullptr;
    return &inventory[bag][slot];
}

} // namespace

QuickSlotCell& QuickSlotTable::barCell(std::size_t page, std::size_t index)
{
    if (page > 9 || index > 9)
        throw std::out_of_range("Quick-slot cell is outside the quick-slot table's pages of ten");
    // Page 3, cell 4 is element 34.
    return cells[page * 10 + index];
}

QuickSlotCell& QuickSlotTable::revolverCell(std::size_t page, std::size_t index)
{
    if (page > 3 || index > 5)
        throw std::out_of_range("Revolver cell is outside the original four pages of six");
    return revolver[page * 6 + index];
}

QuickSlotCell& QuickSlotTable::potionCell(std::size_t potion)
{
    if (potion > 1)
        throw std::out_of_range("Potion cell is outside the original two cells");
    return potions[potion];
}

// Sorts each entry by its page number first: 100 is a potion, 10..20 the revolver. Of the rest,
// kind 255 carries the bar pages and pages below 10 are bar cells. Entries that fit nowhere are
// skipped without an error, and a later entry for the same cell replaces an earlier one.
QuickSlotTable QuickSlotTable::fromEntries(const std::vector<QuickSlotEntry>& entries, const InventorySnapshot* inventory)
{
    QuickSlotTable table;
    for (const QuickSlotEntry& e : entries)
    {
        if (e.page == 100)
        {
            if (e.cell >= 2)
                continue;
            QuickSlotCell& potion = table.potions[e.cell];
            potion = {1, e.kind, e.id, 0, 0};
            // For a potion, kind is the bag and id the slot. The item's type is copied from the
            // inventory because refreshPotions later compares it with what lies in that slot;
            // without an inventory both type fields stay 0.
            if (inventory != nullptr && e.kind < 6 && e.id < 24)
            {
                const InventoryItem& item = (*inventory)[e.kind][e.id];
                if (item.occupied)
                {
                    potion.itemType = item.type;
                    potion.itemTypeId = item.typeId;
                }
            }
        }
        else if (e.page >= 10 && e.page <= 20)
        {
            const std::size_t index = static_cast<std::size_t>(e.page - 10) * 6 + e.cell;
            // The cell is checked on its own, since cell 7 of page 10 would otherwise land in the
            // next page. The size check drops pages beyond the array. Page 12, cell 3 is element
            // 15.
            if (e.cell < 6 && index < table.revolver.size())
            {
                table.revolver[index] = {1, e.kind, e.id, 0, 0};
                // The last entry read for a page sets its size. toEntries writes cells in rising
                // order, so the highest used one decides: cells 0 and 4 give 5, cell 1 alone gives
                // the minimum of 3.
                table.revolverSizes[index / 6] = std::max<std::int32_t>(3, e.cell + 1);
            }
        }
        else if (e.kind == 255)
        {
            // Undoes the 21 added by toEntries, so 23 means page 2. A page below 21 wraps to a
            // large byte, for instance 5 to 240, and the loop at the end resets it to 0.
            table.barPages[0] = static_cast<std::uint8_t>(e.page - 21);
            table.barPages[1] = e.cell;
            table.barPages[2] = e.id < 5 ? static_cast<std::uint8_t>(e.id) : 0;
        }
        else if (e.page < 10 && e.cell < 10 && (e.kind != 0 || e.id != 0))
        {
            table.cells[e.page * 10u + e.cell] = {1, e.kind, e.id, 0, 0};
        }
    }
    // Bar 2's page was already limited when it was read, so only the first two bars need it here.
    for (std::size_t bar = 0; bar < 2; ++bar)
    {
        if (table.barPages[bar] >= 5)
            table.barPages[bar] = 0;
    }
    return table;
}

std::vector<QuickSlotEntry> QuickSlotTable::toEntries() const
{
    std::vector<QuickSlotEntry> entries;
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        if (cells[i].used)
            entries.push_back({static_cast<std::uint8_t>(i / 10), static_cast<std::uint8_t>(i % 10), cells[i].kind, cells[i].id});
    }
    for (std::size_t i = 0; i < revolver.size(); ++i)
    {
        if (revolver[i].used)
            entries.push_back({static_cast<std::uint8_t>(10 + i / 6), static_cast<std::uint8_t>(i % 6), revolver[i].kind,
                               revolver[i].id});
    }
    for (std::uint8_t i = 0; i < potions.size(); ++i)
    {
        if (potions[i].used)
            entries.push_back({100, i, potions[i].kind, potions[i].id});
    }
    // One extra entry carries all three bar pages, with kind 255 as its mark. Pages 0..4 become
    // 21..25, clear of the revolver's 10..20 and the potions' 100, which fromEntries tests before
    // the kind.
    entries.push_back({static_cast<std::uint8_t>(barPages[0] + 21), barPages[1], 255, barPages[2]});
    std::set<std::pair<std::uint8_t, std::uint8_t>> seen;
    // The set's insert reports false for a page and cell pair already seen, so the first entry of
    // each pair stays and the order is kept.
    std::erase_if(entries, [&](const QuickSlotEntry& e) { return !seen.insert({e.page, e.cell}).second; });
    return entries;
}

const QuickSlotCell& QuickSlotTable::cell(std::size_t page, std::size_t index) const
{
    // Casting away const lets the read share barCell's range check; barCell itself changes nothing
    // and the result is handed out as const.
    return const_cast<QuickSlotTable*>(this)->barCell(page, index);
}

std::uint16_t QuickSlotTable::setCell(std::size_t page, std::size_t index, std::uint8_t kind, std::uint16_t id)
{
    // Overwrites whatever the cell held and zeroes the item types, which only potion cells carry.
    barCell(page, index) = {1, kind, id, 0, 0};
    return id;
}

void QuickSlotTable::setPotion(std::size_t potion, std::uint8_t bag, std::uint8_t slot, std::uint8_t itemType,
                               std::uint8_t itemTypeId)
{
    potionCell(potion) = {1, bag, slot, itemType, itemTypeId};
}

bool QuickSlotTable::setRevolver(std::size_t page, std::size_t index, std::uint8_t kind, std::uint16_t id)
{
    // The revolver takes skills and actions but no items. The kind is tested first, so a wrong
    // kind returns false even with an index that would throw.
    if (kind != kQuickSlotSkill && kind != kQuickSlotAction)
        return false;
    QuickSlotCell& c = revolverCell(page, index);
    c.used = 1;
    c.kind = kind;
    c.id = id;
    return true;
}

void QuickSlotTable::clearCell(std::size_t page, std::size_t index) { barCell(page, index) = kEmptyCell; }

void QuickSlotTable::clearPotion(std::size_t potion) { EmptyQuickSlot(potionCell(potion)); }

void QuickSlotTable::clearRevolver(std::size_t page, std::size_t index) { revolverCell(page, index) = kEmptyCell; }

// Clears skills from the bar pages and the revolver; items and actions stay, and the potion cells
// are not looked at.
void QuickSlotTable::clearSkills()
{
    for (QuickSlotCell& c : cells)
    {
        if (c.used && c.kind == kQuickSlotSkill)
            c = kEmptyCell;
    }
    for (QuickSlotCell& c : revolver)
    {
        if (c.used && c.kind == kQuickSlotSkill)
            c = kEmptyCell;
    }
}

// Drops bar cells whose skill is no longer learned or whose bag slot is now empty, and returns how
// many. The revolver and potion cells are not examined.
std::size_t QuickSlotTable::clearGone(const std::function<bool(std::uint16_t)>& learned,
                                      const InventorySnapshot* inventory)
{
    std::size_t cleared = 0;
    for (QuickSlotCell& c : cells)
    {
        if (!c.used)
            continue;
        // A kind that is neither a skill nor a valid bag and slot, such as an action, is kept.
        // Items are also kept when no inventory is given, since nothing can then be said about
        // them.
        const bool gone = c.kind == kQuickSlotSkill ? !learned(c.id)
                          : c.kind < AuthoritativeInventory::kGroupCount && c.id < AuthoritativeInventory::kSlotsPerGroup
                              ? inventory != nullptr && !(*inventory)[c.kind][c.id].occupied
                              : false;
        if (gone)
        {
            c = kEmptyCell;
            ++cleared;
        }
    }
    return cleared;
}

void QuickSlotTable::moveCell(std::size_t fromPage, std::size_t fromCell, std::size_t toPage, std::size_t toCell)
{
    QuickSlotCell& from = barCell(fromPage, fromCell);
    QuickSlotCell& to = barCell(toPage, toCell);
    // Without this the last line would erase the cell just written.
    if (&from == &to)
        return;
    // The target is marked used whatever the source held, so the source must be a used cell. The
    // bars meet this by starting a press only on used cells.
    to = {1, from.kind, from.id, 0, 0};
    from = kEmptyCell;
}

void QuickSlotTable::potionToCell(std::size_t potion, std::size_t page, std::size_t index)
{
    QuickSlotCell& from = potionCell(potion);
    QuickSlotCell& to = barCell(page, index);
    // Copies `used` too, so moving an empty potion cell empties the target.
    to.used = from.used;
    to.kind = from.kind;
    to.id = from.id;
    EmptyQuickSlot(from);
}

// Bar cells hold no item type, so the caller supplies the one that refreshPotions will check the
// potion against.
void QuickSlotTable::cellToPotion(std::size_t page, std::size_t index, std::size_t potion, std::uint8_t itemType,
                                  std::uint8_t itemTypeId)
{
    QuickSlotCell& from = barCell(page, index);
    QuickSlotCell& to = potionCell(potion);
    to = {from.used, from.kind, from.id, itemType, itemTypeId};
    from = kEmptyCell;
}

void QuickSlotTable::movePotion(std::size_t a, std::size_t b)
{
    QuickSlotCell& from = potionCell(a);
    QuickSlotCell& to = potionCell(b);
    if (&from == &to)
        return;
    // The item types move along with the bag and slot, or refreshPotions would empty the moved
    // potion.
    to = {1, from.kind, from.id, from.itemType, from.itemTypeId};
    EmptyQuickSlot(from);
}

bool QuickSlotTable::cellToRevolver(std::size_t page, std::size_t index, std::size_t revolverPage,
                                    std::size_t revolverIndex)
{
    QuickSlotCell& from = barCell(page, index);
    // Checked before anything is written, so a refused item stays in its bar cell.
    if (from.kind != kQuickSlotSkill && from.kind != kQuickSlotAction)
        return false;
    QuickSlotCell& to = revolverCell(revolverPage, revolverIndex);
    to.used = from.used;
    to.kind = from.kind;
    to.id = from.id;
    from = kEmptyCell;
    return true;
}

// Moves within one revolver page only; both indices belong to `page`.
void QuickSlotTable::moveRevolver(std::size_t page, std::size_t a, std::size_t b)
{
    QuickSlotCell& from = revolverCell(page, a);
    QuickSlotCell& to = revolverCell(page, b);
    if (&from == &to)
        return;
    to.used = 1;
    to.kind = from.kind;
    to.id = from.id;
    from = kEmptyCell;
}

void QuickSlotTable::revolverToCell(std::size_t revolverPage, std::size_t revolverIndex, std::size_t page,
                                    std::size_t index)
{
    QuickSlotCell& from = revolverCell(revolverPage, revolverIndex);
    QuickSlotCell& to = barCell(page, index);
    to.used = from.used;
    to.kind = from.kind;
    to.id = from.id;
    from = kEmptyCell;
}

std::uint8_t QuickSlotTable::barPage(std::size_t bar) const
{
    // Bars 0 and 1 share table pages 0..4, while bar 2 has 5..9 to itself: a stored 2 gives 7. A
    // bar number above 2 reads as bar 0.
    return bar == 2 ? static_cast<std::uint8_t>(barPages[2] + 5) : barPages[bar < 2 ? bar : 0];
}

std::int32_t QuickSlotTable::growRevolverPage(std::size_t page)
{
    if (page > 3)
        throw std::out_of_range("Revolver cell is outside the original four pages of six");
    // Page sizes stay within 3..6; growing a page of 6 leaves it at 6.
    revolverSizes[page] = std::min(revolverSizes[page] + 1, 6);
    return revolverSizes[page];
}

std::int32_t QuickSlotTable::shrinkRevolverPage(std::size_t page, std::int32_t& selected)
{
    if (page > 3)
        throw std::out_of_range("Revolver cell is outside the original four pages of six");
    revolverSizes[page] = std::max(revolverSizes[page] - 1, 3);
    // Keeps the selection on a cell that still exists: shrinking from 5 to 4 with cell 4 selected
    // selects cell 3. Cells beyond the new size keep their contents.
    if (selected >= revolverSizes[page])
        selected = revolverSizes[page] - 1;
    return revolverSizes[page];
}

// Checks each used potion cell against the inventory. When its slot no longer holds an item, the
// wanted type may be searched for once, and the cell is then kept only if the slot it points at
// matches its recorded type.
void QuickSlotTable::refreshPotions(const InventorySnapshot& inventory, WantedPotion& wanted)
{
    for (QuickSlotCell& potion : potions)
    {
        if (!potion.used)
            continue;
        const InventoryItem* here = QuickSlotItemAt(inventory, potion.kind, potion.id);
        if (here == nullptr || !here->occupied || here->type == 0)
        {
            potion.used = 0;
            if (wanted.search)
            {
                // Looks through bags 1 to 5 in order and takes the first match. `used`, cleared
                // above, doubles as the found flag that ends the outer loop.
                for (std::uint8_t bag = 1; bag < 6 && !potion.used; ++bag)
                {
                    for (std::uint8_t slot = 0; slot < 24; ++slot)
                    {
                        const InventoryItem& item = inventory[bag][slot];
                        if (item.occupied && item.type != 0 && item.type == wanted.itemType &&
                            item.typeId == wanted.itemTypeId)
                        {
                            potion.kind = bag;
                            potion.id = slot;
                            potion.used = 1;
                            break;
                        }
                    }
                }
            }
            // The first cell found missing uses up the search, so a second missing cell in the
            // same pass is not refilled.
            wanted.search = false;
        }
        const InventoryItem* item = QuickSlotItemAt(inventory, potion.kind, potion.id);
        const bool present = item != nullptr && item->occupied;
        const std::uint8_t type = present ? item->type : 0;
        const std::uint8_t typeId = present ? item->typeId : 0;
        // Catches both a failed search, where the slot reads as type 0, and a slot that now holds
        // a different item. A replacement also has to equal the cell's own recorded type, not just
        // the wanted one.
        if (type != potion.itemType || typeId != potion.itemTypeId)
            EmptyQuickSlot(potion);
    }
    wanted.search = false;
}

// Bar pages stop at the ends, 4 staying 4 and 0 staying 0, whereas the two Wrap functions go
// round.
std::uint8_t NextBarPage(std::uint8_t page) { return page >= 4 ? 4 : static_cast<std::uint8_t>(page + 1); }
std::uint8_t PreviousBarPage(std::uint8_t page) { return page == 0 ? 0 : static_cast<std::uint8_t>(page - 1); }
std::int32_t WrapNext(std::int32_t index, std::int32_t count) { return index + 1 >= count ? 0 : index + 1; }
// With a count of 6, index 0 goes to 5. The count has to be at least 1, as 0 would give -1.
std::int32_t WrapPrevious(std::int32_t index, std::int32_t count) { return index - 1 < 0 ? count - 1 : index - 1; }
bool IsPotionCellCategory(std::uint32_t category) { return category == 25 || category == 100; }

} // namespace native
