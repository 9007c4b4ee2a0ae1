/*
 * Turns the outcome of a hit into its effects on the client: lost points, worn equipment, hit
 * marks, combat messages, voices and impact sounds. The free functions decide from plain values
 * alone, while the HitFeedback methods apply such decisions to the world state and keep what lasts
 * between hits, such as the armour cursor, the marks and the set of characters whose death was
 * already voiced. PresentSkillHit ties several together: it locks the world state, gets its flags
 * from SkillHitFlagsOf and passes them to the two wear methods. Those methods and ApplyEntityHit
 * take no lock themselves.
 */
#include "client/world/hit_feedback.h"

#include "client/audio/audio_engine.h"
#include "client/audio/effect_sounds.h"
#include "client/world/world_state.h"

#include <cmath>
#include <mutex>

namespace native
{
namespace
{

// Storage mode 2 (frame 0xB103, kept as the warehouse's page access) stops equipment wear.
bool NoWearStorage(const WorldState& state)
{
    return state.warehouse.pageAccess == 2;
}

bool Known(const WorldView& view, std::uint32_t id)
{
    // The own id is tested separately, so the player counts as known without an entry among the
    // nearby characters.
    return id == view.state.ownCharacterId || view.state.nearbyCharacters.characters.count(id) != 0;
}

float Distance(const Vec3& a, const Vec3& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Takes one point of durability in place and tells whether it did. An item already at 0 is
// refused, which also keeps the unsigned value from wrapping round; an item that reaches 0 here
// stays in its cell.
bool Wears(InventoryItem& item)
{
    if (!item.occupied || item.type == 0 || item.durability == 0)
    {
        return false;
    }
    --item.durability;
    return true;
}

} // namespace

std::uint16_t ItemDurability(const InventoryItem& item)
{
    return item.durability;
}

std::optional<std::int32_t> VoiceIndex(const VoiceIdentity& identity)
{
    return CharacterVoiceOffset(identity.race, identity.body != 0);
}

// Covers the ids that MonsterHitSoundId returns. PlayMonsterHitSound hands the result straight to
// loadSound, so a new id there needs a file name here.
const char* MonsterHitSoundFile(std::uint32_t sound)
{
    switch (sound)
    {
    case 13:
        return "mob_hit001.wav";
    case 14:
        return "mob_hit002.wav";
    case 15:
        return "mob_hit003.wav";
    default:
        return nullptr;
    }
}

// Kind 0 picks between two sounds by the parity of the draw: 8 gives 13 and 7 gives 14. Kind 1
// ignores the draw, and other kinds have no sound.
std::optional<std::uint32_t> MonsterHitSoundId(std::uint8_t hitKind, std::int32_t draw)
{
    if (hitKind == 0)
    {
        return 13u + static_cast<std::uint32_t>(draw % 2 != 0 ? 1 : 0);
    }
    if (hitKind == 1)
    {
        return 15u;
    }
    return std::nullopt;
}

// Steps back against the direction by 0.3 times its length, so the distance is 0.3 only for a unit
// vector. From x = 2 along (1, 0, 0) the result is x = 1.7.
Vec3 RecoilPoint(const Vec3& position, const Vec3& direction)
{
    return {position[0] - 0.3f * direction[0], position[1] - 0.3f * direction[1], position[2] - 0.3f * direction[2]};
}

Vec3 LiftedSum(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1] + 0.9f, a[2] + b[2]};
}

// A character takes precedence over a monster, and a and b count only when neither is given. The
// monster's step back uses its own scale in place of 0.3, and its point is raised by 0.9; the
// other two cases are not raised.
Vec3 EffectOriginOffset(const Vec3& a, const Vec3& b, const Vec3& d, const std::optional<Vec3>& character,
                        const std::optional<SizedPoint>& monster)
{
    if (character)
    {
        return RecoilPoint(*character, d);
    }
    if (monster)
    {
        const auto back = [&](int i) { return static_cast<float>(d[i] * monster->scale); };
        return {monster->position[0] - back(0), monster->position[1] - back(1) + 0.9f,
                monster->position[2] - back(2)};
    }
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

bool IsLowEffectKind(std::uint32_t kind)
{
    // Only the low byte decides: 0x0301 is low, 0x0102 is not.
    return (kind & 0xFF) <= 1;
}

bool StartHitReaction(bool blocked, bool requested, bool busy)
{
    return !blocked && requested && !busy;
}

// Returns true once per reaction: the state is cleared here, so a second call finds nothing to
// end.
bool EndHitReaction(std::uint8_t& reactionState)
{
    if (reactionState != kHitReactionPlaying)
        return false;
    reactionState = 0;
    return true;
}

// The four ids are ordered by role: the player attacks, the player is hit, a party member attacks,
// a party member is hit. Callers index by that order. Hit types 2 and 3 use 1010 for both party
// roles.
std::optional<std::array<std::int32_t, 4>> CombatMessageIds(std::uint8_t hitType)
{
    switch (hitType)
    {
    case 0:
        return std::array<std::int32_t, 4>{1000, 1001, 1006, 1007};
    case 1:
        return std::array<std::int32_t, 4>{1002, 1003, 1008, 1009};
    case 2:
    case 3:
        return std::array<std::int32_t, 4>{1004, 1005, 1010, 1010};
    default:
        return std::nullopt;
    }
}

// Writes up to three lines, one for each value that counts. The first role that applies decides
// the id and channel, so when the player is both attacker and target only the attacker's line
// appears. With no role set, or an unknown hit type, the list is empty.
std::vector<CombatMessage> BuildHitCombatMessages(std::uint8_t hitType, const std::array<std::int32_t, 3>& values,
                                                  bool ownAttacks, bool ownIsHit, bool partyAttacks,
                                                  bool partyIsHit, const std::string& attackerName,
                                                  const std::string& targetName)
{
    std::vector<CombatMessage> messages;
    const std::optional<std::array<std::int32_t, 4>> ids = CombatMessageIds(hitType);
    if (!ids)
    {
        return messages;
    }
    const auto add = [&](std::int32_t value)
    {
        if (ownAttacks)
        {
            messages.push_back({(*ids)[0], 15, attackerName, targetName, value});
        }
        else if (ownIsHit)
        {
            messages.push_back({(*ids)[1], 16, attackerName, attackerName, value});
        }
        else if (partyAttacks)
        {
            messages.push_back({(*ids)[2], 15, attackerName, targetName, value});
        }
        else if (partyIsHit)
        {
            messages.push_back({(*ids)[3], 16, targetName, attackerName, value});
        }
    };
    // The first value is also reported when all three are 0, so a hit without damage still gives
    // one line. {0, 0, 0} gives a single 0, while {0, 5, 3} skips the first value.
    if (values[0] != 0 || (values[1] == 0 && values[2] == 0))
    {
        add(values[0]);
    }
    // The third value goes before the second: {7, 5, 3} is listed as 7, 3, 5.
    if (values[2] != 0)
    {
        add(values[2]);
    }
    if (values[1] != 0)
    {
        add(values[1]);
    }
    return messages;
}

std::optional<CombatMessage> TargetHitMessageA(std::uint8_t hitType, std::int32_t value, bool ownIsHit,
                                               bool partyIsHit, const std::string& nameP, const std::string& nameQ)
{
    const std::optional<std::array<std::int32_t, 4>> ids = CombatMessageIds(hitType);
    if (!ids || (!ownIsHit && !partyIsHit))
    {
        return std::nullopt;
    }
    // Types above 3 have already returned, so false here means type 2 or 3. That reverses the two
    // names in the party line: Q then P for types 0 and 1, P then Q for 2 and 3.
    const bool early = hitType <= 1;
    if (ownIsHit)
    {
        return CombatMessage{(*ids)[1], 16, early ? nameQ : nameP, nameP, value};
    }
    return CombatMessage{(*ids)[3], 16, early ? nameQ : nameP, early ? nameP : nameQ, value};
}

// Differs from TargetHitMessageA only in the names: the player's line leaves the first one empty
// for hit types 0 and 1, and the party line has Q before P for every type.
std::optional<CombatMessage> TargetHitMessageB(std::uint8_t hitType, std::int32_t value, bool ownIsHit,
                                               bool partyIsHit, const std::string& nameP, const std::string& nameQ)
{
    const std::optional<std::array<std::int32_t, 4>> ids = CombatMessageIds(hitType);
    if (!ids || (!ownIsHit && !partyIsHit))
    {
        return std::nullopt;
    }
    if (ownIsHit)
    {
        return CombatMessage{(*ids)[1], 16, hitType <= 1 ? std::string() : nameP, nameP, value};
    }
    return CombatMessage{(*ids)[3], 16, nameQ, nameP, value};
}

// Decides without touching any state, so the caller must look up beforehand whether both
// characters are known. An opcode without a case gets the default flags.
SkillHitFlags SkillHitFlagsOf(std::uint16_t opcode, std::uint8_t result, bool attackerKnown, bool targetKnown,
                              std::uint16_t skillId, std::uint8_t level, std::optional<std::uint8_t> hitType)
{
    constexpr std::uint8_t kNpcSkillLevel = 100;
    constexpr std::uint16_t kSkillWithoutHit = 193;
    SkillHitFlags flags;
    switch (opcode)
    {
    case 0x0511:
        if (attackerKnown && level != kNpcSkillLevel && result <= 4)
        {
            flags.weaponWear = true;
            flags.armourResult = result;
            // A missing hitType compares unequal to both numbers, so without one the armour is
            // spared.
            flags.armourWear = hitType == 1 || hitType == 3;
        }
        break;
    case 0x0512:
        if (attackerKnown && targetKnown && result <= 4)
        {
            flags.weaponWear = true;
            flags.armourWear = true;
            flags.armourResult = result;
        }
        break;
    case 0x0513:
        if (skillId == kSkillWithoutHit || !attackerKnown || !targetKnown)
        {
            break;
        }
        if (level == kNpcSkillLevel)
        {
            // At this level 0x0513 only marks the target, and only for results 0 and 1; at other
            // levels it can wear armour but sets no mark.
            flags.skillMark = result <= 1;
        }
        else
        {
            flags.armourResult = result;
            flags.armourWear = hitType == 1 && result <= 4;
        }
        break;
    case 0x0514:
        // The armour flag is set whatever the result, and armourResult keeps its initial value.
        flags.armourWear = true;
        flags.skillMark = attackerKnown && targetKnown && level == kNpcSkillLevel;
        break;
    case 0x0515:
        flags.armourWear = true;
        break;
    case 0x0517:
        // No check for a known attacker is made here. WearWeaponOnAttack acts only for the
        // player's own character, and of the results let through only on 1.
        flags.weaponWear = level != kNpcSkillLevel && result <= 4;
        break;
    case 0x0518:
        flags.weaponWear = result < 5;
        break;
    default:
        break;
    }
    return flags;
}

HitFeedback::HitFeedback(AudioEngine* audio, std::uint64_t physicalMemory) : audio_(audio), physicalMemory_(physicalMemory)
{
}

// For other characters only the first value is applied. For the player all three count, and the
// order is crossed: the second is taken from sp and the third from mp.
void HitFeedback::ApplyEntityHit(WorldView& view, std::uint32_t id, std::uint8_t kind,
                                 const std::array<std::uint32_t, 3>& values)
{
    (void)kind;
    WorldState& state = view.state;
    if (id != state.ownCharacterId)
    {
        state.nearbyCharacters.applyDamage(id, values[0]);
        return;
    }
    PlayerStatus& status = state.ownStatus;
    // Without an initialised status there is nothing to subtract from, and the revision stays as
    // it was.
    if (!status.initialised)
    {
        return;
    }
    status.hp = SaturatingSubtract(status.hp, values[0]);
    status.mp = SaturatingSubtract(status.mp, values[2]);
    status.sp = SaturatingSubtract(status.sp, values[1]);
    ++status.revision;
}

// Marks the target and then wears at most one piece of the player's armour, returning its cell, or
// nothing if no piece was worn.
std::optional<std::uint8_t> HitFeedback::WearArmorOnHit(WorldView& view, std::uint8_t result, std::uint32_t target)
{
    if (Known(view, target))
    {
        // Done before the checks below, so other characters, hits with result 3 and protected
        // equipment still leave a mark.
        hitMarks.emplace_back(target, 0);
    }
    if (target != view.state.ownCharacterId || result == 3 || NoWearStorage(view.state) || wearProtection)
    {
        return std::nullopt;
    }
    auto& equipment = view.state.inventory.groups[0];
    // The search runs from the cursor to the last position and does not wrap within one hit,
    // so a run of broken cells sends the next hit back to the first position.
    for (std::uint32_t i = armorWearCursor; i < kArmorWearOrder.size(); ++i)
    {
        // Moved on before the cell is tested, so an empty or broken cell is passed over and not
        // tried again on the next hit. If position 2 is empty and 3 wears, the next search starts
        // at 4, or at 0 if 3 was the last.
        armorWearCursor = i + 1 == kArmorWearOrder.size() ? 0 : i + 1;
        const std::uint8_t cell = kArmorWearOrder[i];
        if (Wears(equipment[cell]))
        {
            ++inventoryChanges;
            return cell;
        }
    }
    // A search that ran to the end has already reset the cursor; this also covers a cursor that
    // started beyond the last position.
    armorWearCursor = 0;
    return std::nullopt;
}

// Only result 1 costs the weapon durability. Unlike WearArmorOnHit, this adds no hit mark.
bool HitFeedback::WearWeaponOnAttack(WorldView& view, std::uint8_t result, std::uint32_t attacker)
{
    if (attacker != view.state.ownCharacterId || result != 1 || NoWearStorage(view.state) || wearProtection)
    {
        return false;
    }
    if (!Wears(view.state.inventory.groups[0][kWeaponCell]))
    {
        return false;
    }
    ++inventoryChanges;
    return true;
}

void HitFeedback::PlayCharacterVoice(const WorldView& view, std::uint32_t id, std::int32_t base, bool rangeCheck)
{
    if (audio_ == nullptr || !view.voiceIdentity)
    {
        return;
    }
    const std::optional<Vec3> position = WorldEntityPosition(view, id);
    const std::optional<VoiceIdentity> identity = view.voiceIdentity(id);
    if (!position || !identity)
    {
        return;
    }
    const std::optional<std::int32_t> index = VoiceIndex(*identity);
    if (!index)
    {
        return;
    }
    const float distance = Distance(view.cameraPosition, *position);
    // Without rangeCheck the voice is played at any distance, but its gain still follows the
    // distance.
    if (rangeCheck && !IsWithinSoundRange(distance))
    {
        return;
    }
    audio_->playUiSound(base + *index, SoundDistanceGain(distance));
}

// Can be called repeatedly for the same character: the set remembers who has been voiced, so the
// cry comes once per death. An id that is alive or no longer nearby is removed, and a character
// who comes back dead cries again.
void HitFeedback::UpdateCombatStateSound(const WorldView& view, std::uint32_t id)
{
    bool dead = false;
    if (id == view.state.ownCharacterId)
    {
        dead = view.state.ownStatus.dead;
    }
    else if (const auto found = view.state.nearbyCharacters.characters.find(id);
             found != view.state.nearbyCharacters.characters.end())
    {
        dead = found->second.dead;
    }
    if (!dead)
    {
        combatSoundIds.erase(id);
        return;
    }
    // The id is recorded before the voice is tried, so a cry that could not be played is not
    // repeated later.
    if (combatSoundIds.insert(id).second)
    {
        PlayCharacterVoice(view, id, kDeathCryBase, false);
    }
}

void HitFeedback::PresentSkillHit(WorldView& view, std::uint16_t opcode, std::uint8_t result, std::uint32_t attacker,
                                  std::uint32_t target, std::uint16_t skillId, std::uint8_t level,
                                  std::optional<std::uint8_t> hitType)
{
    if (opcode < 0x0511 || opcode > 0x0518 || opcode == 0x0516)
    {
        return;
    }
    // Held for the lookups, the wear and the marks together; the functions called below do not
    // lock it.
    std::lock_guard lock(view.state.mutex);
    const SkillHitFlags flags =
        SkillHitFlagsOf(opcode, result, Known(view, attacker), Known(view, target), skillId, level, hitType);
    if (flags.weaponWear)
    {
        WearWeaponOnAttack(view, result, attacker);
    }
    // The mark of 0x0514 follows its hit reaction; the others' comes first.
    if (opcode != 0x0514 && flags.skillMark)
    {
        hitMarks.emplace_back(target, 1);
    }
    if (flags.armourWear)
    {
        WearArmorOnHit(view, flags.armourResult, target);
    }
    // skillMark requires a known target here, so 0x0514 leaves two marks in this order: 0 from
    // WearArmorOnHit, then 1.
    if (opcode == 0x0514 && flags.skillMark)
    {
        hitMarks.emplace_back(target, 1);
    }
}

void HitFeedback::PlayUiSound(std::int32_t slot, float gain)
{
    if (audio_ != nullptr)
    {
        audio_->playUiSound(slot, gain);
    }
}

void HitFeedback::PlayMonsterHitSound(const WorldView& view, std::uint8_t kind, const Vec3& position)
{
    // The generator advances for every kind but 1, so the draws of later hits do not depend
    // on which kinds came before.
    const std::int32_t draw = kind == 1 ? 0 : static_cast<std::int32_t>(draw15());
    const std::optional<std::uint32_t> id = MonsterHitSoundId(kind, draw);
    if (!id)
    {
        return;
    }
    const std::uint32_t sound = *id;
    // Tested after the draw, so the generator advances in the same way with or without audio.
    if (audio_ == nullptr)
    {
        return;
    }
    // The sound id fills the upper half and 16 the lower: sound 13 gives 13 * 65536 + 16 = 851984.
    const std::uint32_t key = sound * 65536 + 16;
    if (!audio_->hasGroupSound(key))
    {
        // The pool is loaded on first use, even if that hit is out of range. A failed load stores
        // nothing, so the next hit with this sound tries again.
        const DecodedSound* decoded = loadSound ? loadSound(MonsterHitSoundFile(sound)) : nullptr;
        if (decoded == nullptr)
        {
            return;
        }
        audio_->loadGroupSoundPool(key, *decoded, physicalMemory_ <= kSmallMachineMemory ? 3 : 5);
    }
    const float distance = Distance(view.cameraPosition, position);
    if (distance <= kSoundRange)
    {
        audio_->playGroupSound(key, SoundDistanceGain(distance));
    }
}

} // namespace native
