/*
 * Works out which actions one inventory item allows, from a copy of the world state and the item
 * definitions. ComputeItemActionFacts copies the inventory, marks and feature mask under the world
 * mutex, releases it, and derives the facts from those copies, so they describe one moment. The
 * searches for materials, runes, Varudez and Tessera all end in FindInventorySlotIn, which applies
 * the same lock and favourite rules to each; the small kind and code predicates decide which
 * searches run and what they accept.
 */
#include "client/features/items/item_action_facts.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/items/item_service_fields.h"
#include "client/world/warehouse_frames.h"
#include "client/world/world_state.h"

namespace native
{

namespace
{

// Asked only for worn items; an item in a bag counts as repairable on its maximum durability
// alone.
bool WornTypeRepairable(std::uint8_t type)
{
    return (type >= 1 && type <= 21) || (type >= 31 && type <= 36) || (type >= 45 && type <= 77) ||
           (type >= 81 && type <= 92);
}

// Shared search behind the Varudez and link candidates: the cell must hold the wanted type, and
// its own definition must fit the kind of the target item. A cell whose definition is not found is
// passed over. Favourites are excluded.
std::optional<InventoryAddress> FirstFitting(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                             const ItemDefinitionMap& definitions, std::uint8_t type, std::uint8_t kind)
{
    return FindInventorySlotIn(snapshot, marks, false,
                               [&](const InventoryItem& candidate)
                               {
                                   if (candidate.type != type)
                                       return false;
                                   const ItemDefinition* d = FindItemDefinition(definitions, candidate.type, candidate.typeId);
                                   // ItemFitsKind needs this third argument, but its value is not
                                   // used here.
                                   bool weapon = false;
                                   return d != nullptr && ItemFitsKind(*d, kind, weapon);
                               });
}

} // namespace

std::optional<InventoryAddress> FindInventorySlotIn(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                    bool includeFavorites, const ItemTest& test)
{
    // Starts at 1 because group 0 holds the worn items, which must not be picked as material.
    for (std::uint8_t group = 1; group <= 5; ++group)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = snapshot.at(group, slot);
            const InventoryAddress address = MakeInventoryAddress(group, slot);
            // The lock table is flat with 24 cells per group, group 0 included, so group 2 slot 5
            // is entry 53. The occupied check comes first, so the test never sees an empty cell.
            if (!item.occupied || !test(item) || marks.locked[group * 24u + slot])
                continue;
            // Bit 0 of the slot marks is the favourite flag.
            if (!includeFavorites && (InventorySlotMarks(marks, address) & 1) != 0)
                continue;
            return address;
        }
    return std::nullopt;
}

std::optional<InventoryAddress> FindInventorySlot(WorldState& world, const AuthoritativeInventory& snapshot,
                                                  bool includeFavorites, const ItemTest& test)
{
    // The mutex is held for the whole walk, including each call of the test, so a test that locks
    // world.mutex itself would deadlock. The snapshot belongs to the caller and is not refreshed
    // here.
    std::lock_guard<std::mutex> lock(world.mutex);
    return FindInventorySlotIn(snapshot, world.inventoryMarks, includeFavorites, test);
}

ItemTest SameItemCode(std::uint8_t type, std::uint8_t typeId)
{
    return [type, typeId](const InventoryItem& item) { return item.type == type && item.typeId == typeId; };
}

bool IsRecreationRuneCode(std::uint8_t code)
{
    // In ASCII the range V to [ covers V, W, X, Y, Z and [, so seven codes pass in total.
    return code == '>' || (code >= 'V' && code <= '[');
}

ItemTest ItemDefinitionFlagged(const ItemDefinitionMap& definitions)
{
    // The map is captured by reference, so it must outlive the returned test.
    return [&definitions](const InventoryItem& item)
    {
        const ItemDefinition* d = FindItemDefinition(definitions, item.type, item.typeId);
        return d != nullptr && IsRecreationRuneCode(ReadItemRecordFields(*d).specialCode);
    };
}

bool RuneRollKindAllowed(std::uint8_t kind)
{
    return !(kind == 25 || (kind >= 27 && kind <= 30) || kind == 95 || kind == 100);
}

// The kinds refused for rune rolls plus 24 and 39; a change to one list does not reach the other.
bool IsUnlinkableKind(std::uint8_t kind)
{
    return kind == 24 || kind == 25 || (kind >= 27 && kind <= 30) || kind == 39 || kind == 95 || kind == 100;
}

// Starts from the item's socket count and subtracts the socket count of each linked Tessera,
// looked up as type 30 with the gem byte as its id. With 4 sockets and Tessera of 1 and 2, 1
// remains. A zero byte is an empty place, and a gem without a definition takes nothing off.
std::int32_t FreeGemCapacity(const InventoryItem& item, const ItemDefinition& definition,
                             const ItemDefinitionMap& definitions)
{
    std::int32_t free = ReadItemRecordFields(definition).socketCount;
    for (const std::uint8_t gem : item.gems)
        if (gem != 0)
            if (const ItemDefinition* tessera = FindItemDefinition(definitions, 30, gem))
                free -= ReadItemRecordFields(*tessera).socketCount;
    // Tessera that fill more sockets than the item has leave no room, not a debt.
    return free < 0 ? 0 : free;
}

// Counts a gem even when its definition is unknown, unlike FreeGemCapacity.
bool HasAnyGem(const InventoryItem& item)
{
    for (const std::uint8_t gem : item.gems)
        if (gem != 0)
            return true;
    return false;
}

std::optional<InventoryAddress> FirstVarudezCandidate(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                      const ItemDefinitionMap& definitions, const InventoryItem& item)
{
    return FirstFitting(snapshot, marks, definitions, 95, ItemKindOfType(item.type));
}

std::optional<InventoryAddress> FirstLinkCandidate(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                   const ItemDefinitionMap& definitions, const InventoryItem& item)
{
    return FirstFitting(snapshot, marks, definitions, 30, ItemKindOfType(item.type));
}

ItemActionFacts ComputeItemActionFacts(WorldState& world, const ItemFactsContext& context, InventoryAddress address)
{
    ItemActionFacts facts;
    // An invalid address or a missing definition map yields the default facts, with hasDefinition
    // false.
    if (!InventoryAddressValid(address) || context.definitions == nullptr)
        return facts;
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    AuthoritativeInventory snapshot;
    InventoryMarks marks;
    std::uint16_t features = 0;
    bool warehouseSpace = false;
    {
        // Everything needed from the world is read in this one scope. The warehouse is scanned in
        // place, not copied, and only while it is shown; the first empty cell on an available page
        // settles it.
        std::lock_guard<std::mutex> lock(world.mutex);
        snapshot = world.inventory;
        marks = world.inventoryMarks;
        features = world.serverFeatureMask;
        facts.locksKnown = world.locksKnown;
        facts.marksKnown = world.marksKnown;
        if (context.warehouseShown)
            for (std::uint32_t cell = 0; cell < Warehouse::kSlotCount; ++cell)
                if (!world.warehouse.items[cell].occupied && BagPageAvailable(world.warehouse, cell))
                {
                    warehouseSpace = true;
                    break;
                }
    }
    const InventoryItem& item = snapshot.at(group, slot);
    const ItemDefinition* definition = item.occupied ? FindItemDefinition(*context.definitions, item.type, item.typeId) : nullptr;
    if (definition == nullptr)
        return ItemActionFacts{};
    const ItemDefinitionMap& definitions = *context.definitions;
    const ItemRecordFields fields = ReadItemRecordFields(*definition);
    const ItemServiceFields service = ReadItemServiceFields(*definition);
    facts.hasDefinition = true;
    const std::uint8_t kind = ItemKindOfType(item.type);
    // A single result feeds both usable and equippable, so an item is never both.
    const int use = ItemUseKind(item.type, item.typeId, fields.specialCode);
    facts.isSkin = item.type == 151 || item.type == 152;
    facts.skinPreviewActive = context.skinPreviewActive;
    facts.usable = use == 2;
    facts.equippable = use == 1;
    facts.equipped = group == 0;
    facts.servicesEnabled = context.remoteServices;
    facts.busy = !context.servicesAvailable || context.automationActive;

    const auto [materialType, materialId] = ItemCodeToTypeId(service.materialCode);
    // A material code that decodes to type 0 and id 0 names no material, so the item is not
    // enhanceable and its material searches are skipped.
    if (IsEnchantableCategory(kind) && (materialType != 0 || materialId != 0))
    {
        facts.enhanceable = true;
        facts.enhanceAtMaximum = EnchantLevelFromCraftCode(item.craftCode) >= 20;
        facts.hasVarudez = FirstVarudezCandidate(snapshot, marks, definitions, item).has_value();
        facts.hasEnhanceMaterial =
            FindInventorySlotIn(snapshot, marks, false, SameItemCode(materialType, materialId)).has_value();
    }
    if (!IsUnlinkableKind(kind) && fields.socketCount != 0)
    {
        facts.linkable = true;
        facts.hasFreeSocket = FreeGemCapacity(item, *definition, definitions) > 0;
        facts.hasLinkedTessera = HasAnyGem(item);
        facts.hasCompatibleTessera = FirstLinkCandidate(snapshot, marks, definitions, item).has_value();
        // Each linked Tessera needs a bag cell of its own: 3 gems fit with 3 free cells but not
        // with 2. Cells are counted over bags 1 to 5, and an item without gems passes even with
        // full bags.
        unsigned gems = 0, freeCells = 0;
        for (const std::uint8_t gem : item.gems)
            gems += gem != 0;
        for (std::uint8_t g = 1; g <= 5; ++g)
            for (const InventoryItem& cell : snapshot.groups[g])
                freeCells += !cell.occupied;
        facts.bagSpaceForTessera = gems <= freeCells;
    }
    facts.recreatable = RuneRollKindAllowed(kind);
    if (facts.recreatable)
        facts.hasRecreationRune =
            FindInventorySlotIn(snapshot, marks, false, ItemDefinitionFlagged(definitions)).has_value();
    // A maximum durability of 0 means there is nothing to repair. Damaged is set only inside this
    // branch, so it implies repairable.
    if (fields.maxDurability != 0 && (!facts.equipped || WornTypeRepairable(item.type)))
    {
        facts.repairable = true;
        facts.damaged = item.durability < fields.maxDurability;
    }
    facts.warehouseMovable = !facts.equipped && kind != 27;
    // One restriction flag is enough to block trading, and so is wearing the item.
    facts.tradable = !facts.equipped && !AnyRestrictionFlag(fields.restrictionFlags[0], fields.restrictionFlags[1],
                                                            fields.restrictionFlags[2]);
    facts.locked = marks.locked[group * 24u + slot];
    facts.favorite = (InventorySlotMarks(marks, address) & 1) != 0;
    facts.warehouseOpen = context.warehouseShown;
    facts.warehouseHasSpace = context.warehouseShown && warehouseSpace;
    // Needs both the local setting and bit 0 of the server's feature mask; dyeing below depends on
    // bit 2.
    facts.marketAvailable = context.marketAnywhere && (features & 0x01) != 0;
    // Since the item must be equipped, slot is a position in group 0 here, and only the listed
    // positions take dye.
    facts.dyeable = facts.equipped && (features & 0x04) != 0 &&
                    (slot <= 6 || slot == 13 || slot == 14 || slot == 15 || slot == 17);
    return facts;
}

} // namespace native
