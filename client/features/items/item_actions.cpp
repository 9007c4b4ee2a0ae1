/*
 * Turns the facts of one item into the rows of its action menu. A row in the table pairs a
 * visibility test with a function that gives the reason for disabling it; an empty reason means
 * the action is enabled. BuildItemActionList() walks the table in order, drops the rows whose test
 * fails and asks for the reason only for the rest. The functions depend on nothing but the facts
 * passed in, so equal facts give equal lists.
 */
#include "client/features/items/item_actions.h"

namespace native
{
namespace
{

using Reason = std::optional<std::u16string_view>;
using F = ItemActionFacts;

// The reasons are views of string literals, which last for the whole program, so the views may be
// returned and kept.
constexpr std::u16string_view kLocked = u"Item is locked";
constexpr std::u16string_view kBusy = u"Not available right now";
constexpr std::u16string_view kNeedsServer = u"Needs the updated server";

// The first failing check wins, so an item that is both locked and busy reports the lock. The
// other reason functions rely on the order of their checks in the same way.
Reason EnhanceReason(const F& f)
{
    if (f.locked)
        return kLocked;
    if (f.busy)
        return kBusy;
    if (f.enhanceAtMaximum)
        return u"Already at maximum enhancement";
    return std::nullopt;
}

// Asks EnhanceReason() first, so a lock or the maximum level is reported before missing materials.
Reason EnhanceToReason(const F& f)
{
    if (Reason r = EnhanceReason(f))
        return r;
    if (!(f.hasEnhanceMaterial && f.hasVarudez))
        return u"Insufficient materials";
    return std::nullopt;
}

Reason LinkReason(const F& f)
{
    if (f.locked)
        return kLocked;
    if (f.busy)
        return kBusy;
    if (!f.hasFreeSocket)
        return u"No empty Tessera slots";
    if (!f.hasCompatibleTessera)
        return u"No compatible Tessera";
    return std::nullopt;
}

Reason ExtractReason(const F& f)
{
    if (f.locked)
        return kLocked;
    if (f.busy)
        return kBusy;
    if (!f.bagSpaceForTessera)
        return u"Not enough bag space";
    return std::nullopt;
}

Reason RerollReason(const F& f)
{
    if (f.locked)
        return kLocked;
    if (f.busy)
        return kBusy;
    if (!f.hasRecreationRune)
        return u"No Recreation Rune";
    return std::nullopt;
}

// The lock is not consulted here, so a locked item can still be repaired.
Reason RepairReason(const F& f)
{
    if (f.busy)
        return kBusy;
    if (!f.damaged)
        return u"Not damaged";
    return std::nullopt;
}

Reason LockReason(const F& f) { return f.locksKnown ? Reason{} : Reason{kNeedsServer}; }
Reason MarkReason(const F& f) { return f.marksKnown ? Reason{} : Reason{kNeedsServer}; }

// Neither locked nor busy is tested, just the warehouse itself.
Reason WarehouseReason(const F& f)
{
    if (!f.warehouseOpen)
        return u"Open a warehouse first";
    if (!f.warehouseHasSpace)
        return u"Warehouse is full";
    return std::nullopt;
}

Reason MarketReason(const F& f)
{
    if (f.locked)
        return kLocked;
    if (f.busy)
        return kBusy;
    if (!f.marketAvailable)
        return kNeedsServer;
    return std::nullopt;
}

// Fills the reason column of rows that are always enabled, because BuildItemActionList() calls the
// pointer without a null test.
Reason None(const F&) { return std::nullopt; }

// Table order is menu order, which is why code 22 stands among the group 3 rows. Rows sharing a
// code have tests that exclude each other: a worn skin passes "Unequip Skin" but not "Equip Skin".
// Keep kItemActionRowCount equal to the number of rows; too large a count would leave trailing
// rows with null function pointers, which BuildItemActionList() would call.
const std::array<ItemActionTableRow, kItemActionRowCount> kTable{{
    {0, 0, u"Use", [](const F& f) { return f.usable; }, None},
    {1, 0, u"Equip", [](const F& f) { return f.equippable && !f.equipped && !f.isSkin; }, None},
    {1, 0, u"Equip Skin", [](const F& f) { return f.isSkin && !f.equipped; }, None},
    {2, 0, u"Unequip Skin", [](const F& f) { return f.isSkin && f.equipped; }, None},
    {3, 0, u"Preview Skin", [](const F& f) { return f.isSkin && !f.skinPreviewActive; }, None},
    {3, 0, u"End Preview", [](const F& f) { return f.isSkin && f.skinPreviewActive; }, None},
    {4, 0, u"Enhance", [](const F& f) { return f.servicesEnabled && f.enhanceable; }, EnhanceReason},
    {5, 0, u"Link Tessera", [](const F& f) { return f.servicesEnabled && f.linkable; }, LinkReason},
    {6, 0, u"Extract Tessera", [](const F& f) { return f.servicesEnabled && f.linkable && f.hasLinkedTessera; },
     ExtractReason},
    {7, 0, u"Reroll Stats", [](const F& f) { return f.servicesEnabled && f.recreatable; }, RerollReason},
    {8, 0, u"Dye", [](const F& f) { return f.dyeable; }, None},
    {9, 1, u"Enhance to...", [](const F& f) { return f.servicesEnabled && f.enhanceable; }, EnhanceToReason},
    {10, 1, u"Reroll Until...", [](const F& f) { return f.servicesEnabled && f.recreatable; }, RerollReason},
    {11, 1, u"Link All...", [](const F& f) { return f.servicesEnabled && f.linkable; }, LinkReason},
    {12, 1, u"Extract All...", [](const F& f) { return f.servicesEnabled && f.linkable && f.hasLinkedTessera; },
     ExtractReason},
    {13, 1, u"Repair", [](const F& f) { return f.servicesEnabled && f.repairable; }, RepairReason},
    {14, 2, u"Lock", [](const F& f) { return !f.locked; }, LockReason},
    {14, 2, u"Unlock", [](const F& f) { return f.locked; }, LockReason},
    {15, 2, u"Favorite", [](const F& f) { return !f.favorite; }, MarkReason},
    {15, 2, u"Remove Favorite", [](const F& f) { return f.favorite; }, MarkReason},
    {16, 2, u"Move to Warehouse", [](const F& f) { return f.warehouseMovable; }, WarehouseReason},
    {17, 3, u"Compare / Details", [](const F&) { return true; }, None},
    {18, 3, u"Compare Alternatives", [](const F& f) { return f.hasAlternatives; }, None},
    {19, 3, u"Find Source", [](const F& f) { return f.hasDefinition; }, None},
    {22, 3, u"Ask the Spirit Fox", [](const F& f) { return f.spiritFoxAvailable; }, None},
    {20, 4, u"List on Market", [](const F& f) { return f.tradable; }, MarketReason},
    {21, 5, u"Link in Chat", [](const F& f) { return f.hasDefinition; }, None},
}};

} // namespace

const std::array<ItemActionTableRow, kItemActionRowCount>& ItemActionTable()
{
    return kTable;
}

std::vector<ItemActionRow> BuildItemActionList(const ItemActionFacts& facts)
{
    std::vector<ItemActionRow> rows;
    for (const ItemActionTableRow& row : ItemActionTable())
    {
        if (!row.visible(facts))
            continue;
        // Evaluated once, then used for both the enabled flag and the text, so the two can't
        // disagree.
        const Reason reason = row.reason(facts);
        rows.push_back({row.action, row.group, std::u16string(row.label), !reason.has_value(),
                        reason ? std::u16string(*reason) : std::u16string()});
    }
    return rows;
}

// Group 0 has no case of its own and gets "Actions" through the default, as does an unknown group.
std::u16string_view ItemActionGroupName(std::uint8_t group)
{
    switch (group)
    {
    case 1: return u"Quick Actions";
    case 2: return u"Management";
    case 3: return u"Information";
    case 4: return u"Economy";
    case 5: return u"Social";
    default: return u"Actions";
    }
}

} // namespace native
