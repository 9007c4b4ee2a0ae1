#pragma once
// Attacks shown when the attacker's swing lands. The server reports an attack the moment it
// is decided; the world keeps each attack of a shown attacker pending and resolves it when
// the attacker's drawn model finishes its motion, when the attacker attacks again or dies, or
// when the attacker leaves. Resolving applies the hit to the target, writes the combat chat
// line, places the floating numbers, plays the hit sounds and shakes the camera. NPC attacks
// follow the same pattern with a map of their own.
//
// Main thread; every operation expects the caller to hold the world state's mutex.

#include "client/world/entity_queries.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class HitFeedback;
struct WorldState;

inline constexpr std::uint8_t kAttackerPlayer = 0;
inline constexpr std::uint8_t kAttackerMonster = 1;
inline constexpr float kHitShakeSeconds = 0.2f;
inline constexpr std::uint32_t kOwnAttackChatChannel = 15;

using AttackerKey = std::pair<std::uint8_t, std::uint32_t>;

struct PendingAttack
{
    std::uint64_t counter = 0; // the attacker model's motion-end counter when the attack began
    bool targetIsMonster = false;
    std::uint32_t target = 0;
    std::uint8_t kind = 0;
    std::array<std::uint32_t, 3> values{};
    bool engaged = false;
    std::uint32_t drain = 0;
    Vec3 direction{};
    bool directionValid = false;
    std::optional<std::uint32_t> targetTag;
    // A weapon skill's blow: its lines came with the skill's result, so it writes none.
    bool skillBlow = false;
};

struct NpcAttackRecord
{
    bool targetIsMonster = false;
    std::uint8_t kind = 0;
    std::uint32_t npcId = 0;
    std::uint32_t target = 0;
    std::uint32_t damage = 0;
    std::optional<std::uint32_t> targetTag;
};

struct PendingNpcAttack
{
    std::uint64_t counter = 0;
    NpcAttackRecord record;
};

// Who a number belongs to, read by the numbers as they are made. Every operation that sets
// it puts the previous content back before it returns.
struct HitNumberContext
{
    std::uint8_t ownerKind = 0; // 0 none, 1 the own character, 2 any other
    std::uint32_t ownerId = 0;
    std::uint8_t killingBlow = 0;
    std::uint8_t presented = 0; // 1 for the numbers of a resolved pending attack
    std::uint8_t valueSlot = 0xFF;
    bool operator==(const HitNumberContext&) const = default;
};

// A number placed in the world for the floating-number list: where, how high, whose.
struct PlacedHitNumber
{
    Vec3 position{};
    float height = 0;
    std::uint32_t number = 0;
    std::uint8_t kind = 0;
    std::uint8_t variant = 0; // 0 damage, 1 and 2 the second and third values, 3 a drain
    std::uint32_t entityId = 0;
    bool isMonster = false;
    bool own = false;
    HitNumberContext context;
};

struct CombatChatLine
{
    std::uint32_t channel = 0;
    std::uint32_t messageId = 0;
    std::string p, t; // the "<p>" and "<t>" texts
    std::uint32_t v = 0;
};

// The chat message of the own attack on a monster: 1000, 1002, 1004 or none.
std::optional<std::uint32_t> OwnAttackMessageId(std::uint8_t kind);
// The numbers of a hit on a character: for kind 100 none; else variant 0 when the first
// value is not 0 or all three are 0, then variant 2 for a third value, then variant 1 for a
// second, each carrying the first value.
std::vector<std::pair<std::uint32_t, std::uint8_t>> CharacterHitNumbers(std::uint8_t kind,
                                                                       const std::array<std::uint32_t, 3>& values);

// A blow's hit effect: the group of the kind in Attack.EFT (effect 2), played once where the
// blow lands and facing the way it went.
inline constexpr std::int32_t kBlowEffect = 2;
struct BlowEffect
{
    std::uint8_t kind = 0;
    Vec3 origin{};
    Vec3 direction{};
    // Who struck: 0 a player, 1 a monster, 2 an NPC, and its id.
    std::uint8_t attackerKind = 0;
    std::uint32_t attacker = 0;
    bool operator==(const BlowEffect&) const = default;
};

// A monster or NPC (entity kind and id) to face the point.
struct ActorFacing
{
    std::int32_t kind = 0;
    std::uint32_t id = 0;
    Vec3 point{};
    bool operator==(const ActorFacing&) const = default;
};

// A shooting player's attack: its blow lands when the missile reaches the target, not at the
// end of the swing.
struct MissileShot
{
    std::uint32_t attacker = 0;
    bool targetIsMonster = false;
    std::uint32_t target = 0;
    std::uint8_t result = 0;
    std::array<std::uint32_t, 3> values{};
    bool operator==(const MissileShot&) const = default;
};

class AttackPresentation
{
  public:
    explicit AttackPresentation(HitFeedback& feedback) : feedback_(feedback) {}

    void BeginAttackPresentation(WorldView& view, bool attackerIsMonster, std::uint32_t attacker, bool targetIsMonster,
                                 std::uint32_t target, std::uint8_t kind, const std::array<std::uint32_t, 3>& values,
                                 std::optional<std::uint32_t> tag);
    // A player's weapon skill on a monster: its blow (status and values of the result) lands
    // on the monster like an attack, when the caster's skill motion ends.
    void BeginSkillBlow(WorldView& view, std::uint32_t caster, std::uint32_t monster, std::uint8_t status,
                        const std::array<std::uint32_t, 3>& values);
    void ResolveAttackPresentation(WorldView& view, bool attackerIsMonster, std::uint32_t attacker);
    // The per-frame check: resolves the attacks that came due and drops those whose attacker
    // left.
    void StepAttackPresentations(WorldView& view);
    // A player's swing that lands: its blow's effect at the target (kinds 0 and 1).
    void SpawnMeleeHitEffect(const WorldView& view, std::uint32_t attacker);
    void BeginNpcAttack(WorldView& view, const NpcAttackRecord& record);
    void ResolveNpcAttack(WorldView& view, std::uint32_t npcId);
    void PlaceHitNumber(const WorldView& view, const Vec3& position, float height, std::uint32_t number,
                        std::uint8_t kind, std::uint8_t variant, std::uint32_t entityId, bool isMonster);
    // World entry: numbers and pending attacks are forgotten.
    void clear();

    std::map<AttackerKey, PendingAttack> pending;
    std::map<std::uint32_t, PendingNpcAttack> npcAttacks;
    HitNumberContext context;
    // The numbers shown under the hit number settings, and the plain ones shown without them.
    bool hitNumberSettingsActive = true;
    std::vector<PlacedHitNumber> hitNumbers;
    std::vector<PlacedHitNumber> fallbackNumbers;
    std::vector<CombatChatLine> chatLines;
    // The blows' hit effects, taken each frame by the world effects.
    std::vector<BlowEffect> blowEffects;
    // A monster or a shown NPC that attacks turns to face its target, taken each frame by the
    // world's actors.
    std::vector<ActorFacing> facings;
    float shakeTimer = 0;
    // Players whose weapon shoots (kinds 11, 13 and 14): their swing shows no hit; each of their
    // attacks is queued here for its missile, which lands the blow on arrival.
    std::function<bool(std::uint32_t)> usesRangedWeapon;
    std::vector<MissileShot> missileShots;
    // Draws the clip of a monster's attack of kind 1 (seeded, so that a run replays).
    std::uint32_t attackMotionSeed = 1;

  private:
    std::optional<std::uint64_t> attackerCounter(const WorldView& view, const AttackerKey& key) const;
    void raiseShake() { shakeTimer = std::max(shakeTimer, kHitShakeSeconds); }

    HitFeedback& feedback_;
};

} // namespace native
