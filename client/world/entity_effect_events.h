#pragma once
// Requests to change an owner's effects, made where world events happen (the receive worker's
// nearby-actor packets, level-ups, portals, quests) and carried to the main thread through the
// world state's effect event queue. Owner ids share one namespace: characters below 0x40000000,
// NPCs with bit 30 set, monsters with bit 31 set, 0xFFFFFFFF the gambling house's anchor.

#include "client/net/frames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace native
{

struct WorldState;

inline constexpr std::uint32_t kMonsterOwnerBit = 0x80000000u;
inline constexpr std::uint32_t kNpcOwnerBit = 0x40000000u;
inline constexpr std::uint32_t kFixedAnchorOwner = 0xFFFFFFFFu;

struct EntityEffectEvent
{
    std::uint32_t owner = 0;
    std::int32_t effect = -1; // negative: attaches nothing
    std::int32_t group = 0;
    float start = 0.0f;
    std::vector<std::int32_t> stopEffects; // removed from the owner first, in order
    std::int32_t followUp = 0;
    bool hasFollowUp = false;
    // The group is the owner's anchor byte (its class index), read when the event is applied.
    bool groupFromAnchor = false;

    bool operator==(const EntityEffectEvent&) const = default;
};

// Revenge-mark levels by character id (never 0).
using RevengeMarkLevels = std::map<std::uint32_t, std::uint32_t>;

std::int32_t RevengeMarkNoticeEffect(std::uint32_t level);
std::int32_t RevengeMarkLoopEffect(std::uint32_t level);

// 0x0229 (character id, level) for a known character: stores or clears the level.
std::optional<EntityEffectEvent> MakeRevengeMarkEvent(RevengeMarkLevels& levels, const WorldPacket& packet,
                                                      const std::function<bool(std::uint32_t)>& known);
std::optional<EntityEffectEvent> MakeRevengeMarkAppearEvent(const RevengeMarkLevels& levels, std::uint32_t id);
// A marked character coming into view within 30 units (inside: the range flag kept per id).
std::optional<EntityEffectEvent> MakeRevengeMarkRangeEvent(bool& inside, const RevengeMarkLevels& levels,
                                                           std::uint32_t id, bool inView, float distance);
// 0x3402 (monster flag, id, effect id).
std::optional<EntityEffectEvent> MakeServerEffectEvent(const WorldPacket& packet);

EntityEffectEvent MakeLevelUpEffectEvent(std::uint32_t owner);
// With the world state's mutex held: a character in `levelMarks` shows its level-up again (the
// own character's with its sound, played by the level step).
void QueueEntityRefresh(WorldState& state, std::uint32_t id);
EntityEffectEvent MakePortalEffectEvent(std::uint32_t owner);
std::optional<EntityEffectEvent> MakeAppearanceEffectEvent(std::uint32_t owner, std::uint8_t visibilityKind);
EntityEffectEvent MakeQuestUpEffectEvent(std::uint32_t owner);
std::optional<EntityEffectEvent> MakeSkillUpEffectEvent(std::uint32_t owner, std::uint32_t flag);
std::optional<EntityEffectEvent> MakeQuestMarkerEffectEvent(std::uint32_t owner, std::uint8_t kind, bool faction,
                                                            std::uint16_t mapId, bool inWorld);
std::optional<std::int32_t> FlareBombEffectId(char code, std::uint32_t type);

// The worker's hook on the nearby-actor path, with the world state's mutex held: the effect
// events of 0x0201 (appearances, revenge marks of players coming into sight), 0x0229 (revenge
// levels) and 0x3402 (server effects) go to the effect event queue around the nearby-motion
// update, whose result it returns.
std::optional<std::uint32_t> CollectEntityEffectEvents(
    WorldState& state, const WorldPacket& packet,
    const std::function<std::optional<std::uint32_t>()>& nearbyMotion);

} // namespace native
