/*
 * Decides what using an item does, applies the server's answer and runs the cooldown and cast
 * timers. ResolveItemUse changes nothing: it reads the item's record, the cooldown state and the
 * player's situation and returns a refusal, a request to send or a window to open.
 * ApplyItemUseReply then changes the inventory and starts the group's cooldown, so a cooldown
 * begins with the reply and not with the request. TickItemCooldowns must run regularly afterwards,
 * because a group blocks further use until its remaining time has been counted down to zero. The
 * last two functions turn that state and the collected messages into data for display.
 */
#include "client/features/items/item_use.h"

#include "client/features/items/item_kinds.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr std::uint32_t kItemUseRefusalMessage = 227;
constexpr std::uint32_t kItemUseRefusalChannel = 31;
constexpr std::uint32_t kItemUseResultChannel = 19;

// Reading past the end gives 0, so a short record behaves as if its later fields were unset.
std::uint8_t ItemUseRecordByte(const std::vector<std::uint8_t>& record, std::size_t at)
{
    return at < record.size() ? record[at] : 0;
}

// Low byte first: the bytes 0x34 0x12 read as 0x1234.
std::uint16_t ItemUseRecordU16(const std::vector<std::uint8_t>& record, std::size_t at)
{
    return static_cast<std::uint16_t>(ItemUseRecordByte(record, at) | ItemUseRecordByte(record, at + 1) << 8);
}

ItemUseDecision RefuseItemUse(std::uint32_t message = kItemUseRefusalMessage)
{
    ItemUseDecision decision;
    decision.outcome = kItemUseRefused;
    decision.messages.push_back({message, kItemUseRefusalChannel, {}, {}, false, {}});
    return decision;
}

// Groups count from 1 and 0 means no cooldown. Callers index arrays with group - 1, so this check
// must come first, or group 0 would wrap to a huge index.
bool ItemUseGroupInRange(std::uint32_t group)
{
    return group >= 1 && group <= kCooldownGroups;
}

bool AnyBagItemAbove(const AuthoritativeInventory& inventory, std::size_t firstBag)
{
    for (std::size_t bag = firstBag; bag < AuthoritativeInventory::kGroupCount; ++bag)
        for (const InventoryItem& item : inventory.groups[bag])
            if (item.occupied && item.type != 0)
                return true;
    return false;
}

} // namespace

ItemUseFields ReadItemUseFields(const ItemDefinition& definition)
{
    const ItemRecordFields record = ReadItemRecordFields(definition);
    const std::vector<std::uint8_t>& r = definition.rawRecord;
    ItemUseFields f;
    f.requiredLevel = record.requiredLevel;
    f.grade = record.grade;
    f.stats = record.hpSpMp;
    f.useKind = ItemUseRecordByte(r, kItemUseKindOffset);
    f.cooldownGroup = ItemUseRecordByte(r, kItemCooldownGroupOffset);
    f.castSeconds = ItemUseRecordByte(r, kItemCastSecondsOffset);
    f.category = ItemUseRecordByte(r, kItemCategoryOffset);
    f.subCategory = ItemUseRecordByte(r, kItemSubCategoryOffset);
    f.effectVariant = ItemUseRecordByte(r, kItemEffectVariantOffset);
    f.refill = ItemUseRecordU16(r, kItemRefillOffset);
    f.specialUse = ItemUseRecordU16(r, kItemSpecialUseOffset);
    return f;
}

// Durations are in the unit of the clock values given to TickItemCooldowns. Group 1 lasts 15000
// and group 11 only 2000, so the table does not rise to its end. An unknown group gives 0, which
// counts as not running.
std::uint32_t CooldownGroupDuration(std::uint32_t group)
{
    static constexpr std::array<std::uint32_t, 11> kDurations{15000, 20000, 25000,  30000,  60000, 120000,
                                                              180000, 240000, 300000, 600000, 2000};
    return group >= 1 && group <= kDurations.size() ? kDurations[group - 1] : 0;
}

bool CooldownGroupActive(const ItemUseState& state, std::uint32_t group)
{
    return ItemUseGroupInRange(group) && state.groupRemaining[group - 1] != 0;
}

// Tells whether a member's level suits the map, with both limits included: map 30 takes levels 20
// to 30, so 31 does not fit. A map without a case takes every level.
bool PartySummonFits(std::uint16_t map, std::uint16_t level)
{
    switch (map)
    {
    case 0:
        return level >= 31;
    case 6:
    case 8:
        return level <= 35;
    case 18:
        return level <= 15;
    case 30:
    case 31:
    case 32:
        return level >= 20 && level <= 30;
    case 70:
        return level >= 60;
    case 81:
        return level >= 71;
    default:
        return true;
    }
}

ItemUseDecision ResolveItemUse(const ItemDefinition* definition, const ItemUseState& state,
                               const AuthoritativeInventory& inventory, const ItemUseContext& context)
{
    // Without a definition there is nothing to judge, so the decision keeps its default values and
    // carries no message.
    if (definition == nullptr)
        return {};
    const ItemUseFields f = ReadItemUseFields(*definition);
    if (f.useKind == 100 && !context.specialMap && context.mapId != 25)
        return RefuseItemUse();
    // The lock spares items with at least one nonzero stat value, the kinds 18 to 23 and 26, and
    // special use 199.
    const bool usableWhileLocked = f.stats[0] != 0 || f.stats[1] != 0 || f.stats[2] != 0 || f.useKind == 26 ||
                                   (f.useKind >= 18 && f.useKind <= 23) || f.specialUse == 199;
    if (context.locked && !usableWhileLocked)
        return RefuseItemUse();
    // This check and those around it refuse with the same message, so their order cannot be seen
    // by the player.
    if (CooldownGroupActive(state, f.cooldownGroup))
        return RefuseItemUse();
    // A required level of 0 means no limit.
    if (f.requiredLevel != 0 && f.requiredLevel > context.level)
        return RefuseItemUse();

    ItemUseDecision decision;
    // Sending is the default; the cases below either refuse or replace it with a local outcome.
    decision.outcome = kItemUseSend;
    switch (f.useKind)
    {
    case 31:
    {
        // Refused with an empty message list, unlike RefuseItemUse, which adds a line.
        if (!context.inParty)
            return ItemUseDecision{kItemUseRefused, {}, false};
        bool anyFits = false;
        bool anyOther = false;
        for (const ItemUsePartyMember& member : context.members)
        {
            // The player's own entry is skipped, so a party holding nobody else is refused
            // silently below.
            if (member.id == context.ownId)
                continue;
            anyOther = true;
            // One fitting member is enough to send. On map 0 with members of level 40 and 20,
            // message 805 names the second, 804 follows and the request goes out. If both were
            // below 31, there would be two 805 lines and a refusal.
            if (PartySummonFits(context.mapId, member.level))
                anyFits = true;
            else
                decision.messages.push_back({805, kItemUseRefusalChannel, {}, {}, false, member.name});
        }
        if (!anyOther)
            return ItemUseDecision{kItemUseRefused, {}, false};
        if (anyFits)
            decision.messages.push_back({804, kItemUseRefusalChannel, {}, {}, false, {}});
        else
            decision.outcome = kItemUseRefused;
        break;
    }
    case 33:
        // Every bag from index 3 up must be empty of items with a nonzero type before this kind
        // may be used.
        if (AnyBagItemAbove(inventory, 3))
            return RefuseItemUse(5171);
        break;
    case 35:
        if (context.npcBusy)
            return RefuseItemUse(806);
        // With a cue set, the window opens at once and nothing is sent, except on maps 100 to 200,
        // where the use is refused. Without a cue the request is sent, and ApplyItemUseReply asks
        // for the window.
        if (context.windowCue != 0)
        {
            if (context.mapId >= 100 && context.mapId <= 200)
                return RefuseItemUse();
            decision.outcome = kItemUseNpcMessageWindow;
        }
        break;
    case 110:
        if (context.npcBusy)
            return RefuseItemUse(806);
        decision.outcome = kItemUseDyeWindow;
        break;
    case 39:
    case 44:
    case 45:
    case 99:
    case 104:
        if (context.npcBusy)
            return RefuseItemUse(806);
        decision.outcome = f.useKind == 99 ? kItemUseSynthesisWindow : kItemUseDone;
        break;
    case 50:
        decision.outcome = kItemUseDone;
        break;
    default:
        break;
    }
    // Only a sent request is marked. If the reply is a refusal, the mark selects message 488 in
    // place of 227.
    if (decision.outcome == kItemUseSend)
        decision.marked = f.category == 100 && f.subCategory >= 177 && f.subCategory <= 180;
    return decision;
}

// Reads a character id of four bytes, low byte first, then five single bytes. Bytes beyond the
// payload read as 0, so a packet cut off after the id yields bag 0, which ApplyItemUseReply treats
// as a refusal.
ItemUseReply ParseItemUseReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const auto byte = [&](std::size_t at) -> std::uint8_t { return at < p.size() ? p[at] : 0; };
    ItemUseReply reply;
    reply.characterId = static_cast<std::uint32_t>(byte(0)) | static_cast<std::uint32_t>(byte(1)) << 8 |
                        static_cast<std::uint32_t>(byte(2)) << 16 | static_cast<std::uint32_t>(byte(3)) << 24;
    reply.bag = byte(4);
    reply.slot = byte(5);
    reply.type = byte(6);
    reply.typeId = byte(7);
    reply.count = byte(8);
    return reply;
}

ItemUseResult ApplyItemUseReply(AuthoritativeInventory& inventory, ItemUseState& state, bool& lastUseMarked,
                                const ItemUseReply& reply, std::uint32_t ownId, bool npcBusy,
                                const ItemDefinitionMap& definitions, std::uint32_t now)
{
    // The mark is copied and cleared before the owner is checked, so any reply uses it up, even
    // one for another character.
    const bool marked = lastUseMarked;
    lastUseMarked = false;
    ItemUseResult result;
    if (reply.characterId != ownId)
        return result;
    result.own = true;
    // Bag 0 holds the worn equipment, such as the weapon refilled below, so as the bag of a used
    // item it can serve as the refusal signal.
    if (reply.bag == 0)
    {
        result.refusalSound = true;
        result.messages.push_back({marked ? 488u : kItemUseRefusalMessage, kItemUseRefusalChannel, {}, {}, false, {}});
        return result;
    }
    if (reply.bag < AuthoritativeInventory::kGroupCount && reply.slot < AuthoritativeInventory::kSlotsPerGroup)
    {
        InventoryItem& cell = inventory.at(reply.bag, reply.slot);
        // The reply carries the new total and not the amount used: 0 empties the cell, and other
        // values overwrite the count. An empty cell is never filled here, since the reply alone
        // does not describe a whole item.
        if (reply.count == 0)
            cell.occupied = false;
        else if (cell.occupied)
            cell.count = reply.count;
        ++inventory.revision;
        ++inventory.updates;
    }
    const std::uint16_t key = static_cast<std::uint16_t>(reply.type << 8 | reply.typeId);
    const auto found = definitions.find(key);
    // An unknown item still has its count updated above, but gets no messages and starts no
    // cooldown.
    if (found == definitions.end())
        return result;
    const ItemUseFields f = ReadItemUseFields(found->second);
    result.itemCode = 1u << 16 | key;
    if (reply.type == 44 && reply.typeId == 147)
        result.messages.push_back({111, kItemUseResultChannel, {}, {}, true, {}});
    // Kinds 0 and 17 report each nonzero stat on its own line; kinds 18 to 23 skip this step, and
    // the other kinds get the general message 111.
    if (f.useKind == 0 || f.useKind == 17)
    {
        for (std::uint8_t i = 0; i < 3; ++i)
            if (f.stats[i] != 0)
                result.messages.push_back(
                    {f.useKind == 0 ? 100u : 110u, kItemUseResultChannel, f.stats[i], i, true, {}});
    }
    else if (f.useKind < 18 || f.useKind > 23)
    {
        result.messages.push_back({111, kItemUseResultChannel, {}, {}, true, {}});
    }
    if (ItemUseGroupInRange(f.cooldownGroup))
    {
        // Stamp and remaining time are set together, because the next tick subtracts the time
        // passed since the stamp.
        state.groupStamp[f.cooldownGroup - 1] = now;
        state.groupRemaining[f.cooldownGroup - 1] = CooldownGroupDuration(f.cooldownGroup);
    }
    if (f.useKind == 25)
    {
        InventoryItem& weapon = inventory.at(0, kWeaponSlot);
        if (weapon.occupied)
        {
            std::uint32_t maximum = 0;
            if (const auto own = definitions.find(weapon.key()); own != definitions.end())
                maximum = ReadItemRecordFields(own->second).maxDurability;
            // The limit is the weapon's base durability plus that of its stones. Gem 0 is an empty
            // socket and adds nothing.
            for (const std::uint8_t gem : weapon.gems)
            {
                // A stone of type 30 in a socket adds its own base durability.
                const auto stone = definitions.find(static_cast<std::uint16_t>(30 << 8 | gem));
                if (gem != 0 && stone != definitions.end())
                    maximum += ReadItemRecordFields(stone->second).maxDurability;
            }
            // Added in 32 bits so the sum cannot wrap before it is capped. With durability 321, a
            // maximum of 600 and a refill of 400, 721 is cut to 600. If the maximum is below the
            // present durability, for instance 0 for an unknown weapon, the present value stays.
            const std::uint32_t raised = static_cast<std::uint32_t>(weapon.durability) + f.refill;
            weapon.durability = static_cast<std::uint16_t>(std::min(raised, std::max<std::uint32_t>(maximum, weapon.durability)));
            ++inventory.revision;
        }
    }
    if (f.useKind == 35 && !npcBusy)
        result.npcMessageWindow = true;
    return result;
}

void TickItemCooldowns(ItemUseState& state, std::uint32_t now)
{
    const auto tick = [now](std::uint32_t& remaining, std::uint32_t& stamp)
    {
        if (remaining == 0)
            return;
        // Unsigned subtraction stays correct when the clock wraps around. The stamp moves to now
        // on each tick, so no time is counted twice: 15000 left, stamped at 1000 and ticked at
        // 5000, leaves 11000 stamped at 5000.
        const std::uint32_t elapsed = now - stamp;
        stamp = now;
        remaining = elapsed > remaining ? 0 : remaining - elapsed;
    };
    for (std::size_t g = 0; g < kCooldownGroups; ++g)
        tick(state.groupRemaining[g], state.groupStamp[g]);
    tick(state.stateRemaining, state.stateStamp);
}

// Returns true once, on the tick that uses up the remaining time. The state is cleared then, so
// later calls return false until a new cast is set up.
bool TickItemCast(ItemUseState& state, std::uint32_t now)
{
    if (!state.castActive || state.castRemaining == 0)
        return false;
    const std::uint32_t elapsed = now - state.castStamp;
    state.castStamp = now;
    if (elapsed < state.castRemaining)
    {
        state.castRemaining -= elapsed;
        return false;
    }
    state.castActive = false;
    state.castStamp = 0;
    state.castRemaining = 0;
    return true;
}

ItemCooldownView BuildItemCooldownView(const AuthoritativeInventory& inventory, const ItemUseState& state,
                                       const ItemDefinitionMap& definitions)
{
    ItemCooldownView view{};
    if (!inventory.initialized)
        return view;
    for (std::size_t bag = 0; bag < AuthoritativeInventory::kGroupCount; ++bag)
    {
        for (std::size_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
        {
            const InventoryItem& item = inventory.at(bag, slot);
            if (!item.occupied)
                continue;
            const std::uint8_t kind = ItemKindOfType(item.type);
            if (kind != 25 && kind != 100)
                continue;
            const auto found = definitions.find(item.key());
            if (found == definitions.end())
                continue;
            const std::uint8_t group = ReadItemUseFields(found->second).cooldownGroup;
            // The view is one flat array, bag after bag, and each running entry pairs the group's
            // full duration with the time left. All items of a group show the same cooldown,
            // whichever of them was used.
            if (CooldownGroupActive(state, group))
                view[bag * AuthoritativeInventory::kSlotsPerGroup + slot] = {CooldownGroupDuration(group),
                                                                             state.groupRemaining[group - 1]};
        }
    }
    return view;
}

// Adds a substitution only for what the message carries. The stat index merely decides whether
// <hp> is filled in; the caller must pass the matching name. An item name needs both the message's
// flag and a known name.
ItemUseChatLine ItemUseChatLineFor(const ItemUseMessage& message, const std::optional<std::string>& itemName,
                                   const std::string& statName)
{
    ItemUseChatLine line{message.messageId, message.channel, {}};
    if (message.value)
        line.substitutions.emplace_back("<v>", std::to_string(*message.value));
    if (message.statIndex)
        line.substitutions.emplace_back("<hp>", statName);
    if (message.itemName && itemName)
        line.substitutions.emplace_back("<i>", *itemName);
    if (message.name)
        line.substitutions.emplace_back("<p>", *message.name);
    return line;
}

} // namespace native
