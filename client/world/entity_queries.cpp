/*
 * Looks up entities by id in the world state and answers where they are, what they are called and
 * whether they are in the party. Positions of monsters and NPCs come first from the drawn model,
 * then from what the entity table holds. Names go through the monster definitions or the NPC name
 * callback. A failed lookup gives an empty optional, an empty string or the unknown-monster name,
 * so callers must handle those results.
 */
#include "client/world/entity_queries.h"

#include "client/foundation/game_text.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_state.h"

namespace native
{

std::pair<float, float> EntityMapPosition(const NearbyEntity& entity)
{
    if (entity.hasDestination)
    {
        return {entity.destinationX, entity.destinationZ};
    }
    return {entity.spawnX, entity.spawnZ};
}

std::optional<std::uint64_t> EntityMotionEndCounter(const WorldView& view, ActorKind kind, std::uint32_t id)
{
    if (view.drawn == nullptr)
    {
        return std::nullopt;
    }
    // Player leaves the switch instead of returning inside it, so the player lookup at the end
    // also gives the function a result on every path.
    switch (kind)
    {
    case ActorKind::Monster:
        return view.drawn->entityMotionEnd(kEntityMonster, id);
    case ActorKind::Npc:
        return view.drawn->entityMotionEnd(kEntityNpc, id);
    case ActorKind::Player:
        break;
    }
    return view.drawn->playerMotionEnd(id);
}

// The entity table is asked first, so a monster that has left it gives no placement whatever the
// drawing side would answer.
std::optional<DrawnPlacement> DrawnMonster(const WorldView& view, std::uint32_t id)
{
    if (view.drawn == nullptr || view.state.nearbyEntities.find(kEntityMonster, id) == nullptr)
    {
        return std::nullopt;
    }
    return view.drawn->entityPlacement(kEntityMonster, id);
}

std::optional<Vec3> NearbyMonsterPosition(const WorldView& view, std::uint32_t id)
{
    const NearbyEntity* monster = view.state.nearbyEntities.find(kEntityMonster, id);
    if (monster == nullptr)
    {
        return std::nullopt;
    }
    if (view.drawn != nullptr)
    {
        // Drawing may be running while this monster has no model yet; the search then goes on to
        // the ground position below.
        if (const std::optional<DrawnPlacement> drawn = view.drawn->entityPlacement(kEntityMonster, id))
        {
            return drawn->position;
        }
    }
    if (view.navigation == nullptr)
    {
        return std::nullopt;
    }
    // Without a model, a walking monster is placed at its destination, not at a point along the
    // way. The table's position is only x and z, so the height comes from the ground there.
    const auto [x, z] = EntityMapPosition(*monster);
    return Vec3{x, view.navigation->groundHeight(x, z), z};
}

std::optional<std::pair<Vec3, Vec3>> NearbyNpcPlacement(const WorldView& view, std::uint32_t id)
{
    const NearbyEntity* npc = view.state.nearbyEntities.find(kEntityNpc, id);
    if (npc == nullptr)
    {
        return std::nullopt;
    }
    if (view.drawn != nullptr)
    {
        if (const std::optional<DrawnPlacement> drawn = view.drawn->entityPlacement(kEntityNpc, id))
        {
            return std::pair{drawn->position, drawn->facing};
        }
    }
    // The spawn pose, when the spawn carried both its height and its facing.
    if (!npc->spawnY || !npc->facing)
    {
        return std::nullopt;
    }
    // The spawn gives an angle in degrees, while callers expect a direction vector like the drawn
    // model's. Unlike for monsters, a destination is not considered here.
    const PlayerVec facing = FacingFromDegrees(*npc->facing);
    return std::pair{Vec3{npc->spawnX, *npc->spawnY, npc->spawnZ}, Vec3{facing.x, facing.y, facing.z}};
}

std::optional<Vec3> WorldEntityPosition(const WorldView& view, std::uint32_t id)
{
    // The own id is tested first because the own position is kept in the view, not taken from the
    // nearby characters.
    if (id == view.state.ownCharacterId)
    {
        return view.ownPosition;
    }
    const auto found = view.state.nearbyCharacters.characters.find(id);
    if (found == view.state.nearbyCharacters.characters.end())
    {
        return std::nullopt;
    }
    return Vec3{found->second.x, found->second.y, found->second.z};
}

std::string MonsterDefinitionName(const WorldView& view, std::uint16_t type)
{
    // The order matters: the pointer and the range must be checked before the entry's name is
    // read. A table of 5 entries accepts types 0 to 4.
    if (view.monsters == nullptr || type >= view.monsters->size() || (*view.monsters)[type].name.empty())
    {
        return view.unknownMonsterName;
    }
    return WideToUtf8((*view.monsters)[type].name);
}

std::string NearbyMonsterName(const WorldView& view, std::uint32_t id)
{
    const NearbyEntity* monster = view.state.nearbyEntities.find(kEntityMonster, id);
    // The range is checked on the entity's own type value, before it is passed on as a 16-bit
    // number. An entry with an empty name is handled in MonsterDefinitionName.
    if (monster != nullptr && view.monsters != nullptr && monster->type < view.monsters->size())
    {
        return MonsterDefinitionName(view, monster->type);
    }
    return view.unknownMonsterName;
}

std::string NearbyNpcName(const WorldView& view, std::uint32_t id)
{
    const NearbyEntity* npc = view.state.nearbyEntities.find(kEntityNpc, id);
    // Calling an empty std::function throws, so an unset callback is treated like an NPC that is
    // not in view.
    if (npc == nullptr || !view.npcName)
    {
        return {};
    }
    return view.npcName(NpcTypeOfEntity(*npc), NpcNumberOfEntity(*npc));
}

bool IsPartyMember(const WorldState& state, std::uint32_t id)
{
    // The party list looks ids up as signed numbers, so an id above 2,147,483,647 is searched as a
    // negative one: 0xFFFFFFFF becomes -1.
    return state.party.findMember(static_cast<std::int32_t>(id)) != nullptr;
}

bool IsPartyMember(const WorldView& view, std::uint32_t id)
{
    // Either source is enough: the view's own set of ids, or the party list in the world state.
    return view.partyMembers.count(id) != 0 || IsPartyMember(view.state, id);
}

} // namespace native
