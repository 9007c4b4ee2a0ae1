/*
 * Turns server packets and game events into requests that attach, stop or chain effects on an
 * owner. The small makers compute one request, or nothing when their condition fails, and leave
 * queueing to their caller. The packet hook and the level-up refresh do queue, into the bounded
 * effect queue of the world state. Revenge marks also keep a level per character, which later
 * decides what is shown when that character appears or comes close.
 */
#include "client/world/entity_effect_events.h"

#include "client/world/world_payloads.h"
#include "client/world/world_state.h"

#include <algorithm>

namespace native
{
namespace
{

// A player's revenge-mark level (id, level).
constexpr std::uint16_t kOpcodeRevengeMarkLevel = 0x0229;

} // namespace

std::int32_t RevengeMarkNoticeEffect(std::uint32_t level)
{
    // 999 must be tested before parity: it is odd and would otherwise give 262.
    if (level == 999)
        return 264;
    return level % 2 != 0 ? 262 : 263;
}

std::int32_t RevengeMarkLoopEffect(std::uint32_t level)
{
    if (level == 0)
        return 300;
    // Levels 1 to 8 map to 265 to 272 and higher ones stay at 272. Limiting the unsigned value
    // before the cast keeps a huge level from turning negative.
    return 264 + static_cast<std::int32_t>(std::min<std::uint32_t>(level, 8));
}

// Level 0 clears a stored mark and any other level stores one, so the map never gains a zero here.
// Returns nothing for other opcodes, for characters that known rejects and for clearing a mark
// that was not stored.
std::optional<EntityEffectEvent> MakeRevengeMarkEvent(RevengeMarkLevels& levels, const WorldPacket& packet,
                                                      const std::function<bool(std::uint32_t)>& known)
{
    if (packet.opcode != kOpcodeRevengeMarkLevel)
        return std::nullopt;
    const std::uint32_t id = PayloadU32At(packet.payload, 0);
    const std::uint32_t level = PayloadU32At(packet.payload, 4);
    // This must come before the map is touched, or an unknown id would leave an entry behind. An
    // empty callback counts as knowing nobody.
    if (!known || !known(id))
        return std::nullopt;
    if (level == 0)
    {
        const auto found = levels.find(id);
        if (found == levels.end())
            return std::nullopt;
        // Copied first because erase invalidates the iterator, and the old level is needed to name
        // the loop to stop.
        const std::uint32_t stored = found->second;
        levels.erase(found);
        EntityEffectEvent event;
        event.owner = id;
        event.stopEffects = {RevengeMarkLoopEffect(stored)};
        return event;
    }
    levels[id] = level;
    EntityEffectEvent event;
    event.owner = id;
    event.effect = RevengeMarkNoticeEffect(level);
    // Stopping the notice lets the same one start afresh, and the second entry removes the loop of
    // the level below. Level 2 stops 263 and 265, then shows 263 followed by 266. The subtraction
    // cannot wrap, since level 0 has already returned.
    event.stopEffects = {RevengeMarkNoticeEffect(level), RevengeMarkLoopEffect(level - 1)};
    event.followUp = RevengeMarkLoopEffect(level);
    event.hasFollowUp = true;
    return event;
}

// Replays the notice and loop for a stored level. It stops nothing, unlike a level change, and
// leaves the map as it is.
std::optional<EntityEffectEvent> MakeRevengeMarkAppearEvent(const RevengeMarkLevels& levels, std::uint32_t id)
{
    const auto found = levels.find(id);
    if (found == levels.end())
        return std::nullopt;
    EntityEffectEvent event;
    event.owner = id;
    event.effect = RevengeMarkNoticeEffect(found->second);
    event.followUp = RevengeMarkLoopEffect(found->second);
    event.hasFollowUp = true;
    return event;
}

// Fires on entering the range, not while staying in it. The caller must keep one flag per
// character and pass it back on each call; leaving view or reaching 30 units rearms it.
std::optional<EntityEffectEvent> MakeRevengeMarkRangeEvent(bool& inside, const RevengeMarkLevels& levels,
                                                           std::uint32_t id, bool inView, float distance)
{
    if (!inView || distance >= 30.0f)
    {
        inside = false;
        return std::nullopt;
    }
    if (inside)
        return std::nullopt;
    // Set before the lookup, so an unmarked character uses up its entry as well and gets an event
    // only after leaving and returning with a mark.
    inside = true;
    const auto found = levels.find(id);
    if (found == levels.end())
        return std::nullopt;
    EntityEffectEvent event;
    event.owner = id;
    event.effect = 264;
    event.stopEffects = {264, RevengeMarkLoopEffect(found->second)};
    event.followUp = RevengeMarkLoopEffect(found->second);
    event.hasFollowUp = true;
    return event;
}

std::optional<EntityEffectEvent> MakeServerEffectEvent(const WorldPacket& packet)
{
    if (packet.opcode != 0x3402)
        return std::nullopt;
    const bool monster = PayloadByteAt(packet.payload, 0) != 0;
    const std::uint32_t id = PayloadU32At(packet.payload, 1);
    EntityEffectEvent event;
    // Monster and character ids may coincide, so the top bit separates them: monster 7 becomes
    // owner 0x80000007.
    event.owner = monster ? (id | kMonsterOwnerBit) : id;
    event.effect = static_cast<std::int32_t>(PayloadU32At(packet.payload, 5));
    return event;
}

EntityEffectEvent MakeLevelUpEffectEvent(std::uint32_t owner)
{
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 3;
    event.groupFromAnchor = true;
    return event;
}

void QueueEntityRefresh(WorldState& state, std::uint32_t id)
{
    // Without a level mark nothing is queued and no sound is counted.
    if (state.levelMarks.count(id) == 0)
        return;
    QueueFromPeer(state.effectEvents, MakeLevelUpEffectEvent(id), kPeerRecordQueueBound, "effectEvents");
    if (id == state.ownCharacterId)
        ++state.ownLevelSoundsDue;
}

EntityEffectEvent MakePortalEffectEvent(std::uint32_t owner)
{
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 5;
    return event;
}

std::optional<EntityEffectEvent> MakeAppearanceEffectEvent(std::uint32_t owner, std::uint8_t visibilityKind)
{
    // The mask ignores bit 1, so kinds 0 and 2 show nothing while 1, 3 and 4 do.
    if ((visibilityKind & 0xFD) == 0)
        return std::nullopt;
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 4;
    return event;
}

EntityEffectEvent MakeQuestUpEffectEvent(std::uint32_t owner)
{
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 12;
    // Group 1 distinguishes this from the skill-up request, which uses the same effect with group
    // 0.
    event.group = 1;
    return event;
}

std::optional<EntityEffectEvent> MakeSkillUpEffectEvent(std::uint32_t owner, std::uint32_t flag)
{
    // Just the low byte counts: 0x100 still shows the effect, 0x101 does not.
    if ((flag & 0xFF) != 0)
        return std::nullopt;
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 12;
    return event;
}

std::optional<EntityEffectEvent> MakeQuestMarkerEffectEvent(std::uint32_t owner, std::uint8_t kind, bool faction,
                                                            std::uint16_t mapId, bool inWorld)
{
    if (mapId == 60 || !inWorld || (kind != 1 && kind != 2))
        return std::nullopt;
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = 11;
    // Packs two choices into groups 0 to 3: kind 2 without faction gives 0, kind 1 with faction
    // gives 3.
    event.group = 2 * (faction ? 1 : 0) + (kind == 1 ? 1 : 0);
    return event;
}

std::optional<std::int32_t> FlareBombEffectId(char code, std::uint32_t type)
{
    if (code != '.')
        return std::nullopt;
    // The upper bytes are ignored, so 0x103 counts as 3 and gives 212. Values without a case, 0
    // and 1 among them, give 210.
    switch (type & 0xFF)
    {
    case 2:
        return 211;
    case 3:
        return 212;
    case 4:
        return 213;
    default:
        return 210;
    }
}

std::optional<std::uint32_t> CollectEntityEffectEvents(WorldState& state, const WorldPacket& packet,
                                                       const std::function<std::optional<std::uint32_t>()>& nearbyMotion)
{
    const std::uint32_t own = state.ownCharacterId;
    std::optional<EntityEffectEvent> first;
    std::uint32_t appearing = 0;
    std::uint8_t visibility = 0;
    if (packet.opcode == 0x0201)
    {
        appearing = PayloadU32At(packet.payload, 0);
        visibility = PayloadByteAt(packet.payload, 4);
        // Must be decided before the nearby update runs, because afterwards the newcomer may
        // already be in the map and could not be told from a player seen earlier.
        if (appearing != own && !state.nearbyCharacters.characters.contains(appearing))
            first = MakeRevengeMarkAppearEvent(state.revengeMarkLevels, appearing);
    }
    else if (packet.opcode == kOpcodeRevengeMarkLevel)
    {
        // Only this frame is read there: other frames skip making the lookup.
        first = MakeRevengeMarkEvent(state.revengeMarkLevels, packet, [&](std::uint32_t id)
                                     { return id == own || state.nearbyCharacters.characters.contains(id); });
    }
    // Runs once for any opcode when a callback is given. The requests are queued after it, the
    // revenge mark ahead of the appearance effect.
    std::optional<std::uint32_t> result = nearbyMotion ? nearbyMotion() : std::nullopt;
    if (first)
        QueueFromPeer(state.effectEvents, std::move(*first), kPeerRecordQueueBound, "effectEvents");
    if (packet.opcode == 0x0201 && appearing != own)
    {
        if (auto event = MakeAppearanceEffectEvent(appearing, visibility))
            QueueFromPeer(state.effectEvents, std::move(*event), kPeerRecordQueueBound, "effectEvents");
    }
    // The maker checks the opcode itself, so every packet can be handed to it.
    if (auto event = MakeServerEffectEvent(packet))
        QueueFromPeer(state.effectEvents, std::move(*event), kPeerRecordQueueBound, "effectEvents");
    return result;
}

} // namespace native
