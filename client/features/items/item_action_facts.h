#pragma once
// The facts the item action menu and the item services ask about one item, and the one bag
// search every service uses to fetch its next material.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/inventory_marks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace native
{

struct WorldState;

using ItemTest = std::function<bool(const InventoryItem&)>;

// Bags 1 to 5 in order, every bag whatever the bag level: the first occupied cell that passes
// the test, is not locked and, unless favourites are allowed, carries no favourite mark. Takes
// the world mutex for the marks; never call it while holding that mutex.
std::optional<InventoryAddress> FindInventorySlot(WorldState& world, const AuthoritativeInventory& snapshot,
                                                  bool includeFavorites, const ItemTest& test);
// The same walk over marks the caller already holds.
std::optional<InventoryAddress> FindInventorySlotIn(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                    bool includeFavorites, const ItemTest& test);
ItemTest SameItemCode(std::uint8_t type, std::uint8_t typeId);
// Items whose definition marks them as a Recreation Rune.
ItemTest ItemDefinitionFlagged(const ItemDefinitionMap& definitions);
bool IsRecreationRuneCode(std::uint8_t code);
// Every kind takes rune rolls but 25, 27 to 30, 95 and 100.
bool RuneRollKindAllowed(std::uint8_t kind);
bool IsUnlinkableKind(std::uint8_t kind);
std::int32_t FreeGemCapacity(const InventoryItem& item, const ItemDefinition& definition,
                             const ItemDefinitionMap& definitions);
bool HasAnyGem(const InventoryItem& item);

// The 33 facts, in the order of the action table's tests.
struct ItemActionFacts
{
    bool usable = false;
    bool equippable = false;
    bool equipped = false;
    bool busy = false;
    bool servicesEnabled = false;
    bool enhanceable = false;
    bool enhanceAtMaximum = false;
    bool hasVarudez = false;
    bool hasEnhanceMaterial = false;
    bool linkable = false;
    bool hasFreeSocket = false;
    bool hasCompatibleTessera = false;
    bool hasLinkedTessera = false;
    bool bagSpaceForTessera = false;
    bool recreatable = false;
    bool hasRecreationRune = false;
    bool dyeable = false;
    bool repairable = false;
    bool damaged = false;
    bool locked = false;
    bool locksKnown = false;
    bool favorite = false;
    bool marksKnown = false;
    bool warehouseMovable = false;
    bool warehouseOpen = false;
    bool warehouseHasSpace = false;
    bool marketAvailable = false;
    bool tradable = false;
    bool hasDefinition = false;
    bool hasAlternatives = false;
    bool isSkin = false;
    bool skinPreviewActive = false;
    bool spiritFoxAvailable = false;

    bool operator==(const ItemActionFacts&) const = default;
};

// What the facts need of the application beyond the world state.
struct ItemFactsContext
{
    const ItemDefinitionMap* definitions = nullptr;
    bool remoteServices = false;    // REMOTE_ITEM_SERVICES
    bool servicesAvailable = false; // no reason blocks an item service
    bool automationActive = false;  // an Item Automation run or the auto reroll
    bool marketAnywhere = false;    // MARKET_ANYWHERE
    bool warehouseShown = false;    // the warehouse page of the NPC window
    bool skinPreviewActive = false;
};

// The bag cells holding a Varudez (type 95) or a Tessera (type 30) that fits the item, without
// favourites; used by the facts and the automation.
std::optional<InventoryAddress> FirstVarudezCandidate(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                      const ItemDefinitionMap& definitions, const InventoryItem& item);
std::optional<InventoryAddress> FirstLinkCandidate(const AuthoritativeInventory& snapshot, const InventoryMarks& marks,
                                                   const ItemDefinitionMap& definitions, const InventoryItem& item);

ItemActionFacts ComputeItemActionFacts(WorldState& world, const ItemFactsContext& context, InventoryAddress address);

} // namespace native
