#pragma once
// The table of the monsters and NPCs the server has shown the player: where they stand and
// walk, their hit points, the motions they are asked to play and their deaths. The receive
// worker applies the entity frames to it; the world tick, the locomotion step and the drawing
// side read and step it. It holds no lock of its own: every call runs with the WorldState
// mutex held, and readers copy what they need.
//
// The frame readers here are strict about the opcode and lenient about the length: another
// opcode throws, missing bytes read as zero, longer payloads are accepted.

#include "client/world/key_ordered_table.h"
#include "client/net/frames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::size_t kNearbyEntityLimit = 512;
inline constexpr float kMaxEntityCoordinate = 1000000.0f;
inline constexpr float kEntityDetailsDistance = 60.0f;

enum : std::int32_t
{
    kEntityMonster = 0,
    kEntityNpc = 1,
};

// Motion numbers the table asks for.
inline constexpr std::uint32_t kMotionNpcAction = 2;
inline constexpr std::uint32_t kMotionDeath = 5;
inline constexpr std::uint32_t kMotionHitReaction = 7;

struct NearbyEntity
{
    std::int32_t kind = kEntityMonster;
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    std::uint16_t type = 0;
    std::uint8_t spawnFlags = 0;
    std::uint8_t running = 0;
    float spawnX = 0, spawnZ = 0;
    std::optional<float> spawnY;
    float destinationX = 0, destinationZ = 0;
    std::optional<float> destinationY;
    std::optional<std::uint16_t> facing;
    bool hasDestination = false;
    bool stopped = false;
    std::uint64_t moveCount = 0;
    std::optional<std::uint32_t> maximumHitPoints;
    std::uint32_t hitPoints = 0;
    bool hitPointsKnown = false;
    std::optional<std::uint32_t> defaultMaximumHitPoints;
    bool hitPointsChanged = false;
    std::uint32_t hitPointRevision = 0;
    // Who dealt the last damage report (0x051A/0x051B): combat text tells the player's own hits.
    std::uint32_t lastAttacker = 0;
    std::uint64_t motionRequests = 0;
    std::uint32_t requestedMotion = 0;
    // Carried with the record for the drawing side; the table never changes them.
    std::uint16_t drawWord = 0;
    std::uint8_t drawByte = 0;
    float drawScale = 30.0f;
    std::uint32_t drawValue = 0;
    std::uint8_t drawFlag = 0;
    std::uint64_t drawCounterA = 0, drawCounterB = 0;
    bool dead = false;
    bool detailsRequested = false;
    bool deathQueued = false;
    bool deathClaimed = false;
    bool deathPending = false;
    std::uint8_t killerKind = 0;
    std::uint32_t killerId = 0;
    std::uint8_t actionSpeed = 3;
    std::uint8_t moveSpeed = 2;
};

// An NPC's spawn keeps its NPC type (the NPC table it belongs to) in the spawn byte and its
// number within that table in the type word.
inline std::uint8_t NpcTypeOfEntity(const NearbyEntity& npc) { return npc.spawnFlags; }
inline std::uint16_t NpcNumberOfEntity(const NearbyEntity& npc) { return npc.type; }

struct EntityDeathEvent
{
    std::uint32_t id = 0;
    std::uint16_t type = 0;
    std::uint8_t killerKind = 0;
    std::uint32_t killerId = 0;

    bool operator==(const EntityDeathEvent&) const = default;
};

struct EntityMovement
{
    std::int32_t kind = kEntityMonster;
    std::uint32_t id = 0;
    std::uint8_t running = 0;
    float x = 0, z = 0;
    std::optional<float> y;
};

struct MonsterSkillTick
{
    std::uint32_t monsterId = 0;
    std::uint16_t skillId = 0;
    std::uint8_t skillLevel = 0;
    std::uint32_t values[3] = {0, 0, 0};
};

struct NpcAction
{
    bool secondForm = false;
    std::uint8_t action = 0;
    std::uint32_t npcId = 0;
    std::uint32_t value = 0;
    std::uint16_t word = 0;
};

struct CharacterStateRecord
{
    std::uint32_t characterId = 0;
    std::uint8_t state = 0;
    std::uint32_t a = 0, b = 0;
};

struct CharacterStateClear
{
    std::uint32_t characterId = 0;
    std::uint8_t kind = 0;
    std::uint16_t value = 0;
};

struct ResurrectionRecord
{
    std::uint32_t characterId = 0;
    std::uint8_t kind = 0; // 3, 4 or 5 for a usable place
    std::uint32_t experience = 0;
    float x = 0, y = 0, z = 0;
};

using EntityKey = std::pair<std::int32_t, std::uint32_t>;
// The entities by kind and id, in key order: the table every world frame walks beside the
// actors and the drawn figures, changed only as entities come and go.
using NearbyEntityEntries = KeyOrderedTable<EntityKey, NearbyEntity>;

struct NearbyEntityTable
{
    bool worldReady = false;
    std::uint64_t serial = 0;
    NearbyEntityEntries entities;
    std::uint64_t spawns = 0, removals = 0, movements = 0, ignored = 0, hitPointReports = 0,
                  hitPointsForgotten = 0;
    std::vector<EntityDeathEvent> deathEvents;
    std::vector<std::uint8_t> attackClassByType;
    std::vector<std::int32_t> defaultMaximumByType;
    std::function<int()> random;

    // Applies one world frame; an opcode it does not handle leaves the table unchanged.
    void applyPacket(const WorldPacket& packet, bool wide);

    NearbyEntity* monster(std::uint32_t id);
    const NearbyEntity* find(std::int32_t kind, std::uint32_t id) const;

    void applyHit(std::uint32_t id, std::uint32_t damage, std::uint8_t hitKind, bool noReaction,
                  std::optional<std::uint32_t> expectedRevision);
    void applyDamage(std::uint32_t id, std::uint32_t damage);
    void changeHitPoints(std::uint32_t id, std::uint32_t amount, bool heal);
    void forgetHitPoints(std::uint32_t id, bool onlyIfUnchanged);
    void clearHitPointsChanged(std::uint32_t id);
    void requestMotion(std::uint32_t id, std::uint32_t motion);
    void kill(std::uint32_t id, bool markDead);
    void finishPendingDeath(std::uint32_t id);
    // True when the caller should ask the server for the monster's details (0x0304).
    bool needsDetails(std::uint32_t id, float distance, float& requestTimer);
    std::vector<EntityDeathEvent> takeDeathEvents();
    void clear() { entities.clear(); }

  private:
    void showDeath(NearbyEntity& entity);
    // A monster found dead by damage: shown at once before world ready, pending afterwards.
    void deathByDamage(NearbyEntity& entity);
};

void AddMonsterHitPoints(NearbyEntityTable& table, std::uint32_t id, std::int32_t amount);

std::uint32_t SaturatingSubtract(std::uint32_t value, std::uint32_t amount);
// Four bytes when wide, else two (zero-extended); zero fill past the end.
std::uint32_t PayloadWordAt(const std::vector<std::uint8_t>& payload, std::size_t offset, bool wide);

NearbyEntity ParseEntitySpawn(const WorldPacket& packet);
EntityMovement ParseEntityMovement(const WorldPacket& packet);
bool IsValidEntityPosition(float x, float z, std::optional<float> y);
MonsterSkillTick ParseMonsterSkillTick(const WorldPacket& packet, bool wide);
MonsterSkillTick ParseMonsterSkillTick(const WorldPacket& packet); // the process-wide width
std::optional<NpcAction> ParseNpcAction(const WorldPacket& packet);
CharacterStateRecord ParseCharacterState(const WorldPacket& packet);
bool IsCharacterStatePacket(const WorldPacket& packet);
std::optional<CharacterStateClear> ParseCharacterStateClear(const WorldPacket& packet);
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseCharacterPair(const WorldPacket& packet);
ResurrectionRecord ParseResurrection(const WorldPacket& packet);
std::uint8_t NextCharacterState(std::uint8_t current, std::uint8_t reported, bool forced, std::uint8_t other);
// 3: the own character killed it; 4: a party member did; none otherwise.
std::optional<int> KillMessageKind(const EntityDeathEvent& death, std::uint32_t ownCharacterId,
                                   bool killerInParty);

} // namespace native
