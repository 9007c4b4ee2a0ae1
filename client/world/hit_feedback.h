#pragma once
// What a hit does on the characters besides its numbers: the own stats and the nearby
// characters' health go down, the own armour and weapon wear, and the character voices and
// monster hit sounds play. Main thread; the caller holds the world state's mutex.

#include "client/data/tables/skill_tables.h"
#include "client/net/authoritative_inventory.h"
#include "client/world/entity_queries.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class AudioEngine;
struct DecodedSound;

// Armour cells of the equipment group in the order they wear; the weapon is cell 5.
inline constexpr std::array<std::uint8_t, 6> kArmorWearOrder{6, 0, 1, 3, 2, 4};
inline constexpr std::uint8_t kWeaponCell = 5;
// Voice slot bases: the attack shout, the hit cry and the death cry.
inline constexpr std::int32_t kAttackVoiceBase = 41;
inline constexpr std::int32_t kHitVoiceBase = 49;
inline constexpr std::int32_t kDeathCryBase = 57;
inline constexpr float kSoundRange = 30.0f;
// Machines with at most this much memory pool 3 voices per monster hit sound, others 5.
inline constexpr std::uint64_t kSmallMachineMemory = 419'430'400;

// One combat chat line: the message replaces "<p>", "<t>" and "<v>" with the two names and
// the value; chat kind 15 tells of a blow dealt, 16 of a blow taken.
struct CombatMessage
{
    std::int32_t messageId = 0;
    std::uint8_t chatKind = 0;
    std::string firstName;
    std::string secondName;
    std::int32_t value = 0;
    bool operator==(const CombatMessage&) const = default;
};

// The four message ids of a hit type (own attack, own hurt, party attack, party hurt); none
// for a type above 3.
std::optional<std::array<std::int32_t, 4>> CombatMessageIds(std::uint8_t hitType);
// The chat lines of a hit: one per value (the first when it is not 0 or all are 0, then the
// third, then the second, when not 0), each under the first of the four flags that is set.
std::vector<CombatMessage> BuildHitCombatMessages(std::uint8_t hitType, const std::array<std::int32_t, 3>& values,
                                                  bool ownAttacks, bool ownIsHit, bool partyAttacks,
                                                  bool partyIsHit, const std::string& attackerName,
                                                  const std::string& targetName);
// The blow-taken line of a hit on the own character or a party member, in the two name
// orders the world's two entity updates use.
std::optional<CombatMessage> TargetHitMessageA(std::uint8_t hitType, std::int32_t value, bool ownIsHit,
                                               bool partyIsHit, const std::string& nameP, const std::string& nameQ);
std::optional<CombatMessage> TargetHitMessageB(std::uint8_t hitType, std::int32_t value, bool ownIsHit,
                                               bool partyIsHit, const std::string& nameP, const std::string& nameQ);
// The monster hit sound of a hit kind: 13 or 14 by the draw for kind 0, 15 for kind 1.
std::optional<std::uint32_t> MonsterHitSoundId(std::uint8_t hitKind, std::int32_t draw);
// Where a blow lands: 0.3 back along the attacker's facing.
Vec3 RecoilPoint(const Vec3& position, const Vec3& direction);
// The sum of two points lifted by 0.9.
Vec3 LiftedSum(const Vec3& a, const Vec3& b);
// A monster standing where a blow lands, with the size its effects are drawn at.
struct SizedPoint
{
    Vec3 position{};
    float scale = 0;
};
// Where a blow's effect starts: 0.3 short of a character target along the blow's direction d;
// else `scale` short of a monster target, lifted by 0.9; else at a + b (the attacker's
// position and facing).
Vec3 EffectOriginOffset(const Vec3& a, const Vec3& b, const Vec3& d, const std::optional<Vec3>& character,
                        const std::optional<SizedPoint>& monster);
// The blow kinds that show a hit effect and sound (the low byte 0 or 1).
bool IsLowEffectKind(std::uint32_t kind);

// A hit reaction starts only when it is asked for and the character is neither blocked (seated)
// nor busy (sitting down, acting, jumping, dead); the caller then plays the reaction motion.
bool StartHitReaction(bool blocked, bool requested, bool busy);
// Ends a reaction while one plays (state 7): the state goes back to 0, and unless the motion is
// kept the caller blends back to standing (the answer says whether a reaction ended).
inline constexpr std::uint8_t kHitReactionPlaying = 7;
bool EndHitReaction(std::uint8_t& reactionState);

// The durability of an equipment cell.
std::uint16_t ItemDurability(const InventoryItem& item);
// The voice slot offset of a race and body; none for a race above 3.
std::optional<std::int32_t> VoiceIndex(const VoiceIdentity& identity);
// The file of a monster hit sound number (13..15); null for any other.
const char* MonsterHitSoundFile(std::uint32_t sound);

// What a skill hit does besides its numbers: the attacker's weapon and the target's armour
// wear (the armour with the given hit result), and the target shows the skill's hit mark.
struct SkillHitFlags
{
    bool weaponWear = false;
    bool armourWear = false;
    std::uint8_t armourResult = 0;
    bool skillMark = false;
    bool operator==(const SkillHitFlags&) const = default;
};

// The flags of a skill hit frame (0x0511 to 0x0518). `hitType` is byte 97 of the skill's
// level record, none when the skill is not known.
SkillHitFlags SkillHitFlagsOf(std::uint16_t opcode, std::uint8_t result, bool attackerKnown, bool targetKnown,
                              std::uint16_t skillId, std::uint8_t level, std::optional<std::uint8_t> hitType);

// Whether a state on the own character stops its equipment from wearing: a skill whose level
// record's first ability is '$'. `states` maps any key to entries with a skill id and a level
// (the own character's active skill effects).
template <typename States> bool HasMarkedSkillState(const States& states, const SkillTables& tables)
{
    for (const auto& entry : states)
    {
        const SkillLevel* skill = FindSkillDefinition(tables, entry.second.skillId, entry.second.level);
        if (skill != nullptr && skill->abilityTypes[0] == '$')
            return true;
    }
    return false;
}

class HitFeedback
{
  public:
    explicit HitFeedback(AudioEngine* audio = nullptr, std::uint64_t physicalMemory = 0);

    // Applies a hit's values: the own status loses (first, third, second) from its (hp, mp,
    // sp); another character loses the first from its health.
    void ApplyEntityHit(WorldView& view, std::uint32_t id, std::uint8_t kind, const std::array<std::uint32_t, 3>& values);
    // Marks the target's hit reaction and wears one armour cell of the own character; the
    // cell that wore, if any.
    std::optional<std::uint8_t> WearArmorOnHit(WorldView& view, std::uint8_t result, std::uint32_t target);
    bool WearWeaponOnAttack(WorldView& view, std::uint8_t result, std::uint32_t attacker);
    void PlayCharacterVoice(const WorldView& view, std::uint32_t id, std::int32_t base, bool rangeCheck);
    // Plays the death cry once when a character's dead flag turns on.
    void UpdateCombatStateSound(const WorldView& view, std::uint32_t id);
    void PlayMonsterHitSound(const WorldView& view, std::uint8_t kind, const Vec3& position);
    // One skill hit frame (0x0511 to 0x0518 but 0x0516): wear and marks. Takes the state's
    // mutex itself.
    void PresentSkillHit(WorldView& view, std::uint16_t opcode, std::uint8_t result, std::uint32_t attacker,
                         std::uint32_t target, std::uint16_t skillId, std::uint8_t level,
                         std::optional<std::uint8_t> hitType);
    // A 15-bit draw of the generator.
    std::uint32_t draw15() { return static_cast<std::uint32_t>(random_() & 0x7FFF); }

    void setAudio(AudioEngine* audio) { audio_ = audio; }
    // The client's sound cache: a sound file by name, null when it is missing or unplayable.
    std::function<const DecodedSound*(const std::string&)> loadSound;
    // An interface sound; nothing without an audio engine.
    void PlayUiSound(std::int32_t slot, float gain);

    std::uint32_t armorWearCursor = 0;
    std::set<std::uint32_t> combatSoundIds;
    // {character id, mark}: 0 a hit reaction, 1 a skill hit mark; the drawing side shows and
    // empties it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hitMarks;
    // Grows with every durability change; the windows compare it with the one they drew.
    std::uint64_t inventoryChanges = 0;
    // An active skill state keeps the equipment from wearing (HasMarkedSkillState), set by the
    // world frame before it steps the combat.
    bool wearProtection = false;

  private:
    AudioEngine* audio_;
    std::uint64_t physicalMemory_;
    std::mt19937 random_;
};

} // namespace native
