// The bag window's item use: the decision and the use request, the per-frame answers of the
// server, the character-state item's cast and saved places, and the cell cooldowns.

#include "client/features/items/bag_window.h"

#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{
namespace
{

constexpr std::int32_t kItemUseRefusalSound = 6;

// Gathers what the use rules need from the world; the caller holds the world's mutex meanwhile.
// The fields the host answers for, such as npcBusy and specialMap, are filled in by useBagItem.
ItemUseContext ItemUseContextOf(const WorldState& world)
{
    ItemUseContext context;
    context.level = world.ownStatus.level;
    context.mapId = world.serverMapId;
    context.ownId = world.ownCharacterId;
    context.inParty = world.party.inParty;
    for (const PartyMember& member : world.party.members)
        context.members.push_back(
            {static_cast<std::uint32_t>(member.id), member.name, member.level, member.map});
    return context;
}

} // namespace

bool ItemWindows::isItemUseLocked()
{
    // castActive covers a cast the server has started, pending the time between a sent use and its
    // answer; either one alone locks, as do a running skill and a held character action.
    return host_.skillCastRunning() || itemUse_.state.castActive || host_.characterActionHeld() ||
           itemUse_.pending;
}

// Decides a use from a copy of the world's state and acts on the outcome. kItemUseSend queues a
// request and marks it pending; a refusal ends with its messages and a log line, and the window
// outcomes open a window without setting pending. What the server answers is applied later, by
// updateItemUse.
void ItemWindows::useBagItem(InventoryAddress address, const InventoryItem& item)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* definition = nullptr;
    if (definitions != nullptr)
        if (const auto found = definitions->find(item.key()); found != definitions->end())
            definition = &found->second;
    ItemUseContext context;
    AuthoritativeInventory inventory;
    {
        // The inventory is copied so that ResolveItemUse and the host calls below run without the
        // lock.
        std::lock_guard lock(world->mutex);
        context = ItemUseContextOf(*world);
        inventory = world->inventory;
    }
    context.locked = isItemUseLocked();
    context.npcBusy = host_.npcBusy();
    context.windowCue = itemUse_.npcWindowCue;
    context.specialMap = host_.mapHasOwnImageSize();
    const ItemUseDecision decision = ResolveItemUse(definition, itemUse_.state, inventory, context);
    // Bit 16 says that an item code is present, which keeps a key of 0 apart from no item: key
    // 0x0307 becomes 0x10307.
    showItemUseMessages(decision.messages, 1u << 16 | item.key());
    const unsigned group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    switch (decision.outcome)
    {
    case kItemUseSend:
        itemUse_.lastUseMarked = decision.marked;
        // From here isItemUseLocked reports a lock until an own answer, an own cast's end or a
        // cast running out clears this.
        itemUse_.pending = true;
        QueueWorldPacket(world, MakeUseItemRequest(InventoryAddressGroup(address), InventoryAddressSlot(address)));
        SessionLogPrintf("items: use request %u %u (item %u/%u)", group, slot, static_cast<unsigned>(item.type),
                         static_cast<unsigned>(item.typeId));
        break;
    case kItemUseRefused:
        SessionLogPrintf("items: use of %u %u refused before sending", group, slot);
        break;
    case kItemUseNpcMessageWindow:
        itemUse_.npcWindowCue = 2;
        SessionLogPrintf("items: use of %u %u opens the NPC message window", group, slot);
        host_.openNpcMessageWindow();
        break;
    case kItemUseSynthesisWindow:
        SessionLogPrintf("items: use of %u %u opens the synthesis window", group, slot);
        host_.openSynthesisWindow(address);
        break;
    case kItemUseDyeWindow:
        SessionLogPrintf("items: use of %u %u opens the dye window", group, slot);
        host_.useDyeItem(address);
        break;
    default:
        break;
    }
}

// Shows each message in the chat with its names filled in. The item name is looked up once and
// stays unset when bit 16 of itemCode is clear or the definition is missing; ItemUseChatLineFor
// then gets no name.
void ItemWindows::showItemUseMessages(const std::vector<ItemUseMessage>& messages, std::uint32_t itemCode)
{
    std::optional<std::string> itemName;
    if ((itemCode & 1u << 16) != 0)
        if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
            if (const auto found = definitions->find(static_cast<std::uint16_t>(itemCode)); found != definitions->end())
                itemName = found->second.nameText;
    for (const ItemUseMessage& message : messages)
    {
        // The stat names start at message 416, so index 3 reads message 419.
        const std::string statName = message.statIndex ? host_.messageText(416u + *message.statIndex) : std::string();
        const ItemUseChatLine line = ItemUseChatLineFor(message, itemName, statName);
        host_.chatSubstituted(static_cast<int>(line.channel), line.messageId, line.substitutions);
    }
}

// Uses the item worn in kCharacterStateSlot. Nothing is sent unless the inventory is known, the
// slot is filled and CheckCharacterStateItemUse allows it; the server's answers come back through
// updateCharacterState.
void ItemWindows::useCharacterStateItem(bool fromBag)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    InventoryItem worn;
    {
        std::lock_guard lock(world->mutex);
        if (!world->inventory.known)
            return;
        worn = world->inventory.at(0, kCharacterStateSlot);
    }
    // Outside the bag only kCharacterStateItemType will do, while a use from the bag goes on with
    // a worn item of another type as long as it isn't 0.
    if (!worn.occupied || worn.type == 0 || (!fromBag && worn.type != kCharacterStateItemType))
        return;
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* definition = nullptr;
    if (definitions != nullptr)
        if (const auto found = definitions->find(worn.key()); found != definitions->end())
            definition = &found->second;
    const CharacterStateCheck check =
        CheckCharacterStateItemUse(definition, itemUse_.state, host_.mapHasOwnImageSize(),
                                   itemUse_.stateChanged, isItemUseLocked(), fromBag);
    if (check.refused)
    {
        host_.chatMessage(31, check.messageId);
        SessionLogPrintf("items: character-state item refused (message %u)", check.messageId);
        return;
    }
    if (!check.allowed)
        return;
    // The cast's length is entered before the server answers; castActive is turned on later, by
    // the start packet, which writes the length again.
    itemUse_.state.castRemaining = check.castMs;
    itemUse_.castTotal = check.castMs;
    QueueWorldPacket(world, BuildCharacterStateUse());
    SessionLogPrintf("items: character-state item used, cast %u ms", check.castMs);
}

// Needs a world, which updateItemUse has checked, and must be called with the mutex free, since it
// takes it itself.
void ItemWindows::showItemUseEffect(const ItemUseReply& reply, bool own, const ItemDefinitionMap& definitions)
{
    // An item of use kind 46 shows its effect on the character that used it (not on a refusal
    // of the own use), with a line naming that character when it stands in the world.
    if (own && reply.bag == 0)
        return;
    const auto found = definitions.find(static_cast<std::uint16_t>(reply.type << 8 | reply.typeId));
    if (found == definitions.end())
        return;
    const ItemUseFields fields = ReadItemUseFields(found->second);
    if (fields.useKind != kItemUseEffectKind)
        return;
    // Variants 2, 3 and 4 give effects 211, 212 and 213; another variant gives 210.
    const std::int32_t effect = fields.effectVariant >= 2 && fields.effectVariant <= 4 ? 209 + fields.effectVariant : 210;
    WorldState* world = host_.world();
    std::string name;
    {
        // Name lookup and queueing share one lock, so the character can't leave the table in
        // between; one that is neither own nor nearby gets no effect and no line.
        std::lock_guard lock(world->mutex);
        if (reply.characterId == world->ownCharacterId)
            name = world->ownName;
        else if (const auto character = world->nearbyCharacters.characters.find(reply.characterId);
                 character != world->nearbyCharacters.characters.end())
            name = character->second.name;
        else
            return;
        EntityEffectEvent event;
        event.owner = reply.characterId;
        event.effect = effect;
        QueueFromPeer(world->effectEvents, std::move(event), kPeerRecordQueueBound, "effectEvents");
    }
    host_.chatSubstituted(kItemUseEffectChannel, kItemUseEffectMessage, {{"<p>", name}});
    SessionLogPrintf("items: use effect %d on %u", static_cast<int>(effect), reply.characterId);
}

// Applies the queued use replies to the inventory, shows what they brought, handles the
// character-state packets, and then lets the cast and the cooldowns run on. The order matters:
// server answers come before the local timers.
void ItemWindows::updateItemUse(std::uint32_t nowMs)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    const bool npcBusy = host_.npcBusy();
    const ItemDefinitionMap empty;
    const ItemDefinitionMap& definitions = host_.itemDefinitions() != nullptr ? *host_.itemDefinitions() : empty;
    // Results are collected under the lock and shown after it: showItemUseEffect takes the same
    // mutex, which one thread must not lock twice.
    std::vector<std::pair<ItemUseReply, ItemUseResult>> results;
    {
        std::lock_guard lock(world->mutex);
        for (const WorldPacket& packet : world->itemUseReplies)
        {
            const ItemUseReply reply = ParseItemUseReply(packet);
            results.emplace_back(reply, ApplyItemUseReply(world->inventory, itemUse_.state, itemUse_.lastUseMarked, reply,
                                                          world->ownCharacterId, npcBusy, definitions, nowMs));
        }
        world->itemUseReplies.clear();
    }
    for (const auto& [reply, result] : results)
    {
        showItemUseEffect(reply, result.own, definitions);
        // Another character's reply can bring an effect, but it must not clear the own pending use
        // or show its messages.
        if (!result.own)
        {
            SessionLogPrintf("items: use answer for character %u", reply.characterId);
            continue;
        }
        // The server has answered the waiting use.
        itemUse_.pending = false;
        if (result.refusalSound)
            host_.uiSound(kItemUseRefusalSound);
        showItemUseMessages(result.messages, result.itemCode);
        if (result.npcMessageWindow && !npcBusy)
        {
            itemUse_.npcWindowCue = 2;
            host_.openNpcMessageWindow();
        }
        // Bag 0 marks a refusal; its messages have been shown by now, and there is no used item to
        // log.
        if (reply.bag == 0)
        {
            SessionLogPrintf("items: use refused by the server");
            continue;
        }
        std::uint32_t group = 0;
        if (const auto found = definitions.find(static_cast<std::uint16_t>(reply.type << 8 | reply.typeId));
            found != definitions.end())
            group = ReadItemUseFields(found->second).cooldownGroup;
        SessionLogPrintf("items: used %u %u, count %u, group %u cools %u ms", static_cast<unsigned>(reply.bag),
                         static_cast<unsigned>(reply.slot), static_cast<unsigned>(reply.count), group,
                         CooldownGroupDuration(group));
    }
    // Run before the cast timer, so an end that the server sent this frame clears the cast before
    // the timer looks at it.
    updateCharacterState(nowMs);
    // Without an end packet the cast's own length ends it here: the pending use is released and
    // the motion let go, with no character given meaning the own one.
    if (TickItemCast(itemUse_.state, nowMs))
    {
        itemUse_.pending = false;
        endCastMotion(std::nullopt);
        SessionLogPrintf("items: character-state cast ran out");
    }
    // Which groups were cooling before the tick is noted, so a group is logged once, at the tick
    // that brings it to 0. Index 0 is logged as group 1.
    std::array<bool, kCooldownGroups> cooling{};
    for (std::size_t g = 0; g < kCooldownGroups; ++g)
        cooling[g] = itemUse_.state.groupRemaining[g] != 0;
    TickItemCooldowns(itemUse_.state, nowMs);
    for (std::size_t g = 0; g < kCooldownGroups; ++g)
        if (cooling[g] && itemUse_.state.groupRemaining[g] == 0)
            SessionLogPrintf("items: cooldown group %zu ready", g + 1);
}

// Lets go of a cast's held motion for the own character, or marks a nearby character's record as
// changed. An empty character means the own one; an id that isn't nearby changes nothing.
void ItemWindows::endCastMotion(std::optional<std::uint32_t> character)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    std::lock_guard lock(world->mutex);
    if (!character || *character == world->ownCharacterId)
    {
        // The cast's motion was held for the cast's length: a cast that ends, early or on time,
        // lets it go. A newer motion (a blow, a flinch) is left as it is, and no new motion is
        // asked for, so the cast's own motion does not start again.
        CombatMotionRequest& motion = world->ownCombat.motion;
        if (motion.motionId == kCharacterStateCastMotion && motion.timerRevision == motion.revision &&
            motion.timer > 0.0f)
        {
            motion.timer = 0.0f;
            SessionLogPrintf("items: the cast's motion is let go");
        }
        return;
    }
    // Another character's record changes with its cast: what reads it (the target bar) looks again.
    NearbyPlayerTable& table = world->nearbyCharacters;
    if (const auto found = table.characters.find(*character); found != table.characters.end())
    {
        // Table and record get the same new number: a table at 41 moves both to 42.
        found->second.revision = ++table.revision;
        SessionLogPrintf("items: player %u changed with its cast's end", *character);
    }
}

// Takes the waiting character-state packets and turns them into cast, saved-place and
// changed-state data plus effects, sounds and chat lines. Needs a world; updateItemUse calls it
// after checking for one.
void ItemWindows::updateCharacterState(std::uint32_t nowMs)
{
    WorldState* world = host_.world();
    std::deque<WorldPacket> packets;
    InventoryItem worn;
    std::uint32_t ownId = 0;
    {
        std::lock_guard lock(world->mutex);
        // The swap empties the shared queue at once, so the packets can be handled without the
        // lock, which several cases take again for themselves.
        packets.swap(world->characterStatePackets);
        worn = world->inventory.at(0, kCharacterStateSlot);
        ownId = world->ownCharacterId;
    }
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* wornDefinition = nullptr;
    if (definitions != nullptr && worn.occupied)
        if (const auto found = definitions->find(worn.key()); found != definitions->end())
            wornDefinition = &found->second;
    // Leaves pending alone; the cast-end case clears that itself.
    const auto clearCast = [this]
    {
        itemUse_.state.castActive = false;
        itemUse_.state.castRemaining = 0;
        itemUse_.castTotal = 0;
    };
    for (const WorldPacket& packet : packets)
    {
        switch (packet.opcode)
        {
        // The size is tested before byte 4 is read, so a payload of four bytes or fewer counts as
        // the unchanged state.
        case 0x051D:
            // The own state record: a state other than 0 is the changed state.
            itemUse_.stateChanged = packet.payload.size() > 4 && packet.payload[4] != 0;
            break;
        case 0x0524:
            // Routed only when the own state is not kept: the end of the changed state.
            itemUse_.stateChanged = false;
            // At most 8 end cues wait; further ones are dropped.
            if (itemUse_.stateEndCues < 8)
                ++itemUse_.stateEndCues;
            break;
        case 0x0226:
        case 0x021C:
        {
            // The character's appearance change and the damage transfer: an effect on it, when
            // it is the own character or one in view.
            const std::uint32_t character = ReadCharacterId(packet);
            const std::int32_t effect = packet.opcode == 0x0226 ? kAppearanceChangeEffect : kDamageTransferEffect;
            {
                std::lock_guard lock(world->mutex);
                // This break leaves the whole case, so a character out of view gets no sound or
                // log line either.
                if (character != ownId && !world->nearbyCharacters.characters.contains(character))
                    break;
                EntityEffectEvent event;
                event.owner = character;
                event.effect = effect;
                QueueFromPeer(world->effectEvents, std::move(event), kPeerRecordQueueBound, "effectEvents");
            }
            // Its sound at the character: effect cue 35, or the transformation's sound.
            if (packet.opcode == 0x0226)
                host_.characterStateSound(character, kAppearanceChangeSoundCue, std::nullopt);
            else
                host_.characterStateSound(character, 0, std::string_view(kDamageTransferSound));
            SessionLogPrintf("items: effect %d on %u", static_cast<int>(effect), character);
            break;
        }
        case 0x0217:
        case 0x0221:
        {
            const std::uint32_t character = ReadCharacterId(packet);
            SessionLogPrintf("items: cast starts on %u", character);
            host_.itemCastStarted(character);
            if (character != ownId)
            {
                // Another character in view plays the cast's motion too.
                std::lock_guard lock(world->mutex);
                const auto found = world->nearbyCharacters.characters.find(character);
                if (found != world->nearbyCharacters.characters.end())
                {
                    found->second.actionId = static_cast<std::int32_t>(kCharacterStateCastMotion);
                    ++found->second.actionRevision;
                }
                // What follows is the own cast's state, which another character's cast must not
                // touch.
                break;
            }
            // The length comes from the worn item's definition, which is null when the slot is
            // empty or the table lacks the item.
            const std::uint32_t length = CastDuration(wornDefinition);
            {
                // The character plays the cast's motion while it lasts.
                std::lock_guard lock(world->mutex);
                world->ownCombat.motion.motionId = kCharacterStateCastMotion;
                // The revision is raised before the timer is set: endCastMotion lets a motion go
                // only while timerRevision equals revision. A length of 2500 ms is passed on as
                // 2.5 seconds.
                ++world->ownCombat.motion.revision;
                MotionTimer::set(world->ownCombat.motion, static_cast<float>(length) / 1000.0f, false);
            }
            itemUse_.state.castActive = true;
            itemUse_.state.castRemaining = length;
            itemUse_.state.castStamp = nowMs;
            itemUse_.castTotal = length;
            break;
        }
        case 0x0220:
        {
            const SavedPlaceRecord record = ReadSavedPlace(packet);
            if (record.result == 1 || record.result == 2)
                host_.chatMessage(31, record.result == 1 ? 441 : 227);
            StoreSavedPlace(itemUse_.savedPlaces, record);
            break;
        }
        case 0x0225:
            StoreSavedPlaces(itemUse_.savedPlaces, ReadSavedPlaces(packet));
            SessionLogPrintf("items: saved places %u", static_cast<unsigned>(ReadSavedPlaces(packet).size()));
            break;
        case 0x0222:
        {
            const CastEnd end = ReadCastEnd(packet);
            endCastMotion(end.characterId);
            // The own cast's end also clears the cast, releases the pending use and writes to the
            // chat; for another character endCastMotion has done what is needed.
            if (end.characterId == ownId)
            {
                clearCast();
                itemUse_.pending = false;
                if (end.destination == 0)
                {
                    host_.chatSubstituted(31, 1108, {{"<t>", ""}, {"<s>", host_.messageText(5289)}});
                }
                else
                {
                    std::string place;
                    // Destinations 1 to 4 name saved places, so 3 reads savedPlaces[2]. 254 takes
                    // message 5417, and a value such as 5 leaves place empty and shows no line.
                    if (end.destination >= 1 && end.destination <= 4)
                        place = host_.placeName(itemUse_.savedPlaces[end.destination - 1].mapId);
                    else if (end.destination == 254)
                        place = host_.messageText(5417);
                    if (!place.empty())
                        host_.chatSubstituted(22, 821, {{"<t>", place}});
                }
            }
            SessionLogPrintf("items: cast ends on %u at destination %u", end.characterId,
                             static_cast<unsigned>(end.destination));
            break;
        }
        default:
        {
            // The answer to the own use request 0x0216.
            const UseAnswer answer = ReadUseAnswer(packet);
            if (answer.done == 0)
                host_.chatMessage(31, 5245);
            else
                host_.chatMessage(22, answer.on != 0 ? 5243 : 5244);
            // Turned off: the character leaves the changed state with its end cue.
            if (answer.done != 0 && answer.on == 0 && itemUse_.stateEndCues < 8)
                ++itemUse_.stateEndCues;
            clearCast();
            SessionLogPrintf("items: character-state answer done %u on %u", static_cast<unsigned>(answer.done),
                             static_cast<unsigned>(answer.on));
            break;
        }
        }
    }
}

ItemCooldownView ItemWindows::itemCooldowns()
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return ItemCooldownView{};
    return BuildItemCooldownView(*inventory, itemUse_.state, *definitions);
}

// Works on the same npcWindowCue that useBagItem and updateItemUse set to 2 when they open the NPC
// message window.
bool ItemWindows::consumeStoreSkillCue(const SkillLevel& skill, bool restricted)
{
    return ConsumeCharacterStateCue(itemUse_.npcWindowCue, skill, restricted);
}

// Watches for the end of a portable store skill's effect, given the effects now in force. While
// one is present it arms the cue and returns false; the first call without it returns what
// ConsumeCharacterStateCue says, and later calls return false until a new effect appears.
bool ItemWindows::followStoreSkillEffects(const std::vector<const SkillLevel*>& effectSkills)
{
    const SkillLevel* store = nullptr;
    for (const SkillLevel* skill : effectSkills)
        if (skill != nullptr && IsPortableStoreSkill(*skill, false))
        {
            store = skill;
            ArmCharacterStateCue(itemUse_.npcWindowCue, *skill, false);
        }
    if (store != nullptr)
    {
        if (!storeSkillEffect_)
        {
            // A copy is kept, because the skill is gone from effectSkills by the time its end is
            // noticed below.
            storeSkillEffect_ = *store;
            SessionLogPrintf("items: the store skill's effect is on (skill %u)", static_cast<unsigned>(store->skillId));
        }
        return false;
    }
    if (!storeSkillEffect_)
        return false;
    // Consumed before the reset, since the call still reads the remembered skill.
    const bool wasOpen = ConsumeCharacterStateCue(itemUse_.npcWindowCue, *storeSkillEffect_, false);
    storeSkillEffect_.reset();
    SessionLogPrintf("items: the store skill's effect ended%s", wasOpen ? " with the store open" : "");
    return wasOpen;
}

// Starts the cooldown of the item worn in kCharacterStateSlot. With no world, an empty slot or no
// definition the cooldown state is left as it was.
void ItemWindows::startStateCooldown(std::uint32_t nowMs)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    InventoryItem worn;
    {
        std::lock_guard lock(world->mutex);
        worn = world->inventory.at(0, kCharacterStateSlot);
    }
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (definitions == nullptr || !worn.occupied)
        return;
    const auto found = definitions->find(worn.key());
    if (found == definitions->end())
        return;
    // For this item the field counts seconds: 30 becomes 30000 ms. 0 sets both total and remaining
    // to 0, and nothing is logged.
    const std::uint32_t total = ReadItemUseFields(found->second).cooldownGroup * 1000u;
    itemUse_.state.stateTotal = total;
    itemUse_.state.stateRemaining = total;
    itemUse_.state.stateStamp = nowMs;
    if (total != 0)
        SessionLogPrintf("items: state cooldown %u ms", total);
}

} // namespace native
