/*
 * Builds a small world in memory that a test can edit directly. CombatWorld makes the state, binds
 * the view to it and sets fixed values for the own character; its helpers then put entities into
 * the state's maps and return references for further changes. FakeDrawn answers questions about
 * motions and placements from two public maps, so the test decides what counts as drawn by adding
 * or removing entries.
 */
#pragma once
// What the combat tests share: a world state with an own character, monsters, NPCs and
// players placed by hand, and a drawing side whose models finish their motions on demand.

#include "client/world/entity_queries.h"
#include "client/world/world_state.h"

#include <map>
#include <memory>
#include <mutex>

namespace native::combat_test
{

class FakeDrawn final : public DrawnModels
{
  public:
    std::optional<std::uint64_t> playerMotionEnd(std::uint32_t id) const override
    {
        // An absent id gives nullopt, while a stored 0 is a real answer, so a test must erase the
        // entry to make a player count as not drawn.
        const auto found = players.find(id);
        return found == players.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
    }
    std::optional<std::uint64_t> entityMotionEnd(std::int32_t kind, std::uint32_t id) const override
    {
        const auto found = entities.find({kind, id});
        return found == entities.end() ? std::nullopt : std::optional<std::uint64_t>(found->second.counter);
    }
    std::optional<DrawnPlacement> entityPlacement(std::int32_t kind, std::uint32_t id) const override
    {
        const auto found = entities.find({kind, id});
        return found == entities.end() ? std::nullopt : std::optional<DrawnPlacement>(found->second.placement);
    }

    struct Entity
    {
        std::uint64_t counter = 0;
        DrawnPlacement placement;
    };
    std::map<std::uint32_t, std::uint64_t> players;
    std::map<EntityKey, Entity> entities;
};

inline constexpr std::uint32_t kOwnId = 5;

struct CombatWorld
{
    CombatWorld() : state(MakeWorldState(kOwnId, PlayerStatus{}, AuthoritativeInventory{})), view(*state)
    {
        state->ownName = "Me";
        state->ownStatus.initialised = true;
        state->ownStatus.hp = 100;
        state->ownStatus.mp = 50;
        state->ownStatus.sp = 40;
        view.ownPosition = {10.0f, 0.0f, 10.0f};
        view.cameraPosition = {10.0f, 0.0f, 10.0f};
        // The view keeps the address of this object's own vector, so a copied CombatWorld would
        // have a view that still points at the original's records.
        view.monsters = &monsters;
        view.unknownMonsterName = "Unknown";
    }
    NearbyEntity& monster(std::uint32_t id, std::uint16_t type = 0, std::uint32_t hitPoints = 100)
    {
        // Indexing creates the entry on first use. A second call with the same id resets the
        // fields below and leaves the others as the test set them.
        NearbyEntity& e = state->nearbyEntities.entities[{kEntityMonster, id}];
        e.kind = kEntityMonster;
        e.id = id;
        e.type = type;
        e.serial = id;
        // With the own position at (10, 10) in x and z, a monster starts 10 units away along x;
        // player() places its character only 2 units away.
        e.spawnX = 20.0f;
        e.spawnZ = 10.0f;
        e.hitPoints = hitPoints;
        e.hitPointsKnown = true;
        return e;
    }
    NearbyEntity& npc(std::uint32_t id)
    {
        NearbyEntity& e = state->nearbyEntities.entities[{kEntityNpc, id}];
        e.kind = kEntityNpc;
        e.id = id;
        e.spawnX = 1.0f;
        e.spawnY = 2.0f;
        e.spawnZ = 3.0f;
        e.facing = 0;
        return e;
    }
    NearbyPlayer& player(std::uint32_t id, std::uint32_t health = 100)
    {
        NearbyPlayer& p = state->nearbyCharacters.characters[id];
        p.id = id;
        p.x = 12.0f;
        p.z = 10.0f;
        p.health = health;
        p.name = "Other";
        return p;
    }

    std::shared_ptr<WorldState> state;
    std::vector<MonsterRecord> monsters{Named(u"Wolf"), Named(u"Bear")};

    static MonsterRecord Named(std::u16string name)
    {
        MonsterRecord monster;
        monster.name = std::move(name);
        return monster;
    }
    FakeDrawn drawn;
    // Must stay declared after state: members are initialised in declaration order, and the view's
    // initialiser dereferences state.
    WorldView view;
};

} // namespace native::combat_test
