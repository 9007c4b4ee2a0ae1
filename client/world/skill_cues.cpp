/*
 * Works out which effects and sounds one skill use produces. BuildSkillCues drops uses that show
 * nothing, handles effect kind 23 and buff phases itself, and hands the rest to the weapon, magic
 * or default plan; BuildDirectSkillCues follows a shorter plan of its own. The plans get effect
 * ids from sorted tables, append cues to a shared list in order, and often look up a sound by the
 * same effect id. The ready cue and the hand bone functions stand apart from these lists.
 */
#include "client/world/skill_cues.h"

#include "client/audio/effect_sounds.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// One skill's effect ids; LookUpSkillEffect gives the second for any variant other than 0.
struct SkillEffectRow
{
    std::uint16_t skill;
    std::int32_t first;  // variant 0
    std::int32_t second; // variant 1
};

// Keyed by skill id, ascending; found only by the exact key.
constexpr SkillEffectRow kSkillHitEffects[] = {{29, 104, 104}, {47, 77, 104},   {48, 84, 104},  {52, 86, 85},
                                               {53, 87, 87},   {68, 88, 88},    {71, 91, 87},   {156, 100, 104},
                                               {162, 101, 102}, {163, 102, 102}, {184, 183, 104}, {415, 231, 104}};
// The second column repeats kCastEffectNone, which SkillCastEffectId returns for other variants
// before any lookup.
constexpr SkillEffectRow kSkillCastEffects[] = {{29, 20, 37},  {38, 53, 37},  {47, 21, 37},  {52, 23, 37},  {53, 24, 37},
                                                {68, 31, 37},  {71, 34, 37},  {154, 36, 37}, {156, 54, 37}, {162, 28, 37},
                                                {184, 29, 37}, {341, 237, 37}, {415, 258, 37}};
constexpr SkillEffectRow kSkillMissileEffects[] = {
    {29, 56, 56},   {34, 57, 57},   {37, 58, 58},   {45, 59, 59},   {67, 60, 59},   {72, 61, 59},   {80, 185, 59},
    {81, 62, 59},   {82, 135, 59},  {92, 64, 59},   {93, 63, 59},   {94, 64, 59},   {106, 65, 59},  {115, 66, 59},
    {122, 67, 59},  {137, 56, 59},  {149, 173, 59}, {154, 67, 59},  {162, 68, 59},  {163, 68, 59},  {164, 69, 59},
    {165, 70, 59},  {166, 71, 59},  {167, 72, 59},  {177, 63, 59},  {178, 73, 59},  {183, 64, 59},  {192, 56, 59},
    {314, 67, 59},  {315, 66, 59},  {354, 66, 59},  {415, 259, 59}};
constexpr SkillEffectRow kSkillBuffEffects[] = {{47, 77, 77},   {48, 84, 77},   {49, 78, 77},  {50, 85, 77},
                                                {52, 86, 77},   {96, 81, 77},   {119, 83, 77}, {398, 250, 77},
                                                {399, 251, 77}, {400, 252, 77}, {401, 253, 77}};

// A binary search, so the rows must stay in ascending id order or existing skills are missed. It
// stops at the first row not below the key, hence the equality test: id 30 in the hit table lands
// on the row for 47 and must give the no-entry value.
template <std::size_t N>
std::int32_t LookUpSkillEffect(const SkillEffectRow (&rows)[N], std::uint16_t skill, std::uint8_t variant,
                               std::int32_t none)
{
    const auto found =
        std::lower_bound(std::begin(rows), std::end(rows), skill,
                         [](const SkillEffectRow& row, std::uint16_t key) { return row.skill < key; });
    if (found == std::end(rows) || found->skill != skill)
    {
        return none;
    }
    return variant == 0 ? found->first : found->second;
}

constexpr std::uint8_t kNpcSkillLevelMark = 100;
constexpr std::int32_t kCastEffectNone = 37;
constexpr std::uint8_t kSideCaster = 0;
constexpr std::uint8_t kSideTarget = 1;
// The ground cues of a character target sit at its feet, below its anchor.
constexpr float kGroundBelowAnchor = -0.9f;

SkillCue MakeSkillCue(std::uint8_t type, std::uint8_t side, std::int32_t effect, std::int32_t group)
{
    SkillCue cue;
    cue.type = type;
    cue.onTarget = side;
    cue.effect = effect;
    cue.group = group;
    return cue;
}

void AddCue(SkillCueList& list, std::uint8_t type, std::uint8_t side, std::int32_t effect, std::int32_t group)
{
    list.cues.push_back(MakeSkillCue(type, side, effect, group));
}

// An effect the sound table has no name for adds nothing, so the callers pass on their looked-up
// id, -1 included, without testing it. A named sound keeps cue id 0.
void AddTableSound(SkillCueList& list, std::int32_t table, std::int32_t effect, std::uint8_t side)
{
    if (const std::optional<std::string_view> name = EffectSoundName(table, effect))
    {
        list.sounds.push_back({0, std::string(*name), side == kSideTarget});
    }
}

// Hit sounds are looked up in table 1 and area sounds in table 0, so the two helpers are not
// interchangeable for the same effect id.
void AddHitSound(SkillCueList& list, std::int32_t effect, std::uint8_t side)
{
    AddTableSound(list, 1, effect, side);
}

void AddAreaSound(SkillCueList& list, std::int32_t effect, std::uint8_t side)
{
    AddTableSound(list, 0, effect, side);
}

// The reverse of AddTableSound: the cue id picks the sound and no file name is set.
void AddCueSound(SkillCueList& list, std::int32_t cue, std::uint8_t side)
{
    list.sounds.push_back({cue, std::nullopt, side == kSideTarget});
}

void AddVoiceSound(SkillCueList& list, const SkillLevel& skill)
{
    // Five voice kinds map to cues 39 to 43; the others, such as 101 or 105, stay silent.
    switch (skill.voiceKind)
    {
    case 100:
        AddCueSound(list, 39, kSideCaster);
        break;
    case 102:
        AddCueSound(list, 40, kSideCaster);
        break;
    case 103:
        AddCueSound(list, 41, kSideCaster);
        break;
    case 104:
        AddCueSound(list, 42, kSideCaster);
        break;
    case 107:
        AddCueSound(list, 43, kSideCaster);
        break;
    default:
        break;
    }
}

std::int32_t LevelGroup(const SkillUseFacts& facts)
{
    // Levels count from 1 and groups from 0, so level 3 gives group 2. The subtraction is signed,
    // and level 0 gives -1.
    return static_cast<std::int32_t>(facts.level) - 1;
}

bool IsGroundAreaSkill(std::uint16_t id)
{
    return id == 53 || id == 68 || id == 71;
}

} // namespace

std::int32_t SkillEffectId(std::uint16_t skillId, std::uint8_t variant)
{
    return LookUpSkillEffect(kSkillHitEffects, skillId, variant, -1);
}

std::int32_t SkillCastEffectId(std::uint16_t skillId, std::uint8_t variant)
{
    // Other variants get the no-entry effect even when the skill has a row.
    if (variant != 0)
    {
        return kCastEffectNone;
    }
    return LookUpSkillEffect(kSkillCastEffects, skillId, variant, kCastEffectNone);
}

std::int32_t SkillMissileEffectId(std::uint16_t skillId, std::uint8_t variant)
{
    return LookUpSkillEffect(kSkillMissileEffects, skillId, variant, -1);
}

std::int32_t SkillBuffEffectId(std::uint16_t skillId, std::uint8_t variant)
{
    return LookUpSkillEffect(kSkillBuffEffects, skillId, variant, -1);
}

void AppendMissileCue(SkillCueList& list, std::int32_t kind, std::int32_t missileEffect, std::int32_t effect,
                      std::int32_t group, float param)
{
    // The hit effect travels inside the missile cue. The plans return right after adding one, so
    // no separate target cue or hit sound follows it.
    SkillCue cue = MakeSkillCue(4, kSideTarget, effect, group);
    cue.param = param;
    cue.missileKind = kind;
    cue.missileEffect = missileEffect;
    list.cues.push_back(cue);
}

SkillCueList BuildSkillCues(const SkillLevel& skill, const SkillUseFacts& facts)
{
    SkillCueList list;
    // Both cases give an empty list, which also leaves the hand effect state alone.
    if (facts.level == kNpcSkillLevelMark || facts.resultKind > 4)
    {
        return list;
    }
    const std::uint16_t id = skill.skillId;
    const std::uint8_t v = facts.variant;
    const std::int32_t g = LevelGroup(facts);
    // Tested before the buff branch, so the buff phase has no influence on this effect kind. Both
    // the cast and the hit effect go to the caster.
    if (skill.effectKind == 23)
    {
        AddCue(list, 1, kSideCaster, SkillCastEffectId(id, v), 0);
        const std::int32_t e = SkillEffectId(id, v);
        AddCue(list, 0, kSideCaster, e, g);
        AddHitSound(list, e, kSideCaster);
        return list;
    }
    // A buff skill in phase 0 does not stop here but runs through the plans below like any other
    // skill.
    if (skill.buffFlag == 1 && facts.buffPhase != 0)
    {
        // Another's buff shows only on the own party's members and on the own character.
        if (facts.casterInParty == 0 && !(facts.casterIsOwn != 0 && facts.targetIsOwn != 0))
        {
            // Outside the party both own flags are needed: an own caster with another target still
            // gives nothing.
            return list;
        }
        const std::int32_t e = SkillBuffEffectId(id, v);
        switch (facts.buffPhase)
        {
        case 1:
            AddCue(list, 0, kSideCaster, e, g);
            AddHitSound(list, e, kSideCaster);
            break;
        // The ending phases remove the effect that phase 1 added, so both must look up the same
        // id; the removal carries group 0 instead of the level group. Phases 2 and 4 reach the
        // default and give an empty list.
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            AddCue(list, 3, kSideCaster, e, 0);
            AddHitSound(list, e, kSideCaster);
            break;
        default:
            break;
        }
        return list;
    }
    // Both conditions are needed for the weapon and magic plans: hit type 3 with attack form 1
    // goes to the weapon plan, with form 3 to the magic plan, and with form 0 to the default plan.
    // Hit type 2 goes to the default plan whatever its form.
    const bool typed = skill.hitType == 1 || skill.hitType == 3 || skill.hitType == 5;
    if (typed && skill.attackForm != 0)
    {
        if (skill.attackForm == 1 || skill.attackForm == 2)
        {
            AppendWeaponSkillCues(list, skill, facts);
        }
        else
        {
            AppendMagicSkillCues(list, skill, facts);
        }
    }
    else
    {
        AppendDefaultSkillCues(list, skill, facts);
    }
    return list;
}

SkillCueList BuildDirectSkillCues(const SkillLevel& skill, const SkillUseFacts& facts)
{
    SkillCueList list;
    // Only the level mark is tested here; the result kind and the buff phase play no part.
    if (facts.level == kNpcSkillLevelMark)
    {
        return list;
    }
    const std::int32_t c = SkillCastEffectId(skill.skillId, facts.variant);
    const std::int32_t b = SkillEffectId(skill.skillId, facts.variant);
    const std::int32_t g = LevelGroup(facts);
    AddCue(list, 1, kSideCaster, c, 0);
    AddCue(list, 0, kSideTarget, b, g);
    AddHitSound(list, b, kSideTarget);
    // Attack form 1 gets a second cast cue, this time with the level group and the caster's speed
    // class, and a voice. Other forms only ask for the hand effect reset.
    if (skill.attackForm == 1)
    {
        SkillCue cue = MakeSkillCue(1, kSideCaster, c, g);
        cue.speedClass = facts.casterSpeedClass;
        list.cues.push_back(cue);
        AddVoiceSound(list, skill);
    }
    else
    {
        list.resetHandEffectState = true;
    }
    return list;
}

// Adds the cast cue, then the cues the area kind asks for, then the closing sounds. The cast cue
// always comes first and has group 0.
void AppendDefaultSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts)
{
    const std::uint16_t id = skill.skillId;
    const std::uint8_t v = facts.variant;
    const std::int32_t b = SkillEffectId(id, v);
    const std::int32_t g = LevelGroup(facts);
    AddCue(list, 1, kSideCaster, SkillCastEffectId(id, v), 0);
    switch (skill.areaKind)
    {
    case 1:
        AddCue(list, 1, kSideCaster, b, g);
        AddHitSound(list, b, kSideCaster);
        break;
    case 2:
    case 6:
        // Against a monster the first cue takes the buff effect, otherwise both carry the hit
        // effect. For id 47 in variant 1 the tables give 77 and then 104.
        AddCue(list, 0, kSideCaster, facts.targetIsMonster != 0 ? SkillBuffEffectId(id, v) : b, g);
        AddCue(list, 0, kSideCaster, b, g);
        AddHitSound(list, b, kSideCaster);
        break;
    case 7:
    {
        // The area spread goes into the cue, and the sound comes from the area table instead of
        // the hit table.
        SkillCue cue = MakeSkillCue(2, kSideTarget, b, g);
        cue.param = skill.areaSpread;
        list.cues.push_back(cue);
        AddAreaSound(list, b, kSideTarget);
        break;
    }
    default:
    {
        SkillCue cue = MakeSkillCue(0, kSideTarget, b, g);
        // Only this target cue sets a start value: 1 for a character, 0 for a monster.
        cue.start = facts.targetIsMonster != 0 ? 0.0f : 1.0f;
        list.cues.push_back(cue);
        AddHitSound(list, b, kSideTarget);
        break;
    }
    }
    // BuildSkillCues sends this combination to the weapon plan, so the test matters to callers
    // that use this function directly. It returns before the hand reset is requested.
    if (skill.hitType == 3 && skill.attackForm == 1)
    {
        AddCueSound(list, 39, kSideCaster);
        return;
    }
    list.resetHandEffectState = true;
    AddCueSound(list, 38, kSideCaster);
    // Hit type 2 adds a sound at the target for results 0 and 1 only.
    if (facts.resultKind <= 1 && skill.hitType == 2)
    {
        AddCueSound(list, 47, kSideTarget);
    }
}

// Splits on the result kind: 4, the release, shows the effect by area kind, while the others play
// the casting sound and then send a missile or show the hit at once.
void AppendMagicSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts)
{
    const std::uint16_t id = skill.skillId;
    const std::uint8_t v = facts.variant;
    const std::int32_t b = SkillEffectId(id, v);
    const std::int32_t g = LevelGroup(facts);
    list.resetHandEffectState = true;
    AddCue(list, 1, kSideCaster, SkillCastEffectId(id, v), 0);
    // Done before the split, so this caster cue comes for every result kind, in addition to what
    // the branches below add.
    if (skill.areaKind == 1)
    {
        AddCue(list, 1, kSideCaster, b, g);
        AddHitSound(list, b, kSideCaster);
    }
    if (facts.resultKind == 4)
    {
        if (skill.voiceKind == 1)
        {
            AddCueSound(list, 36, kSideCaster);
        }
        else if (id != 184)
        {
            // Id 184 is the exception: without voice kind 1 it plays the area sound of its own
            // effect instead of cue 34.
            AddCueSound(list, 34, kSideCaster);
        }
        else
        {
            AddAreaSound(list, b, kSideCaster);
        }
        switch (skill.areaKind)
        {
        case 2:
        case 6:
            AddCue(list, 0, kSideCaster, SkillBuffEffectId(id, v), g);
            AddCue(list, 0, kSideCaster, b, g);
            AddHitSound(list, b, kSideCaster);
            break;
        case 7:
            // Ids 53, 68 and 71 get a ground cue against any target, with group 0. Other skills
            // get an area cue only against a monster, yet the area sound below plays in all these
            // cases.
            if (IsGroundAreaSkill(id))
            {
                SkillCue cue = MakeSkillCue(5, kSideTarget, b, 0);
                cue.param = skill.areaSpread;
                // The offset is a float widened to double, so comparing the height with the double
                // literal -0.9 would fail.
                cue.height = facts.targetIsMonster != 0 ? 0.0 : static_cast<double>(kGroundBelowAnchor);
                list.cues.push_back(cue);
            }
            else if (facts.targetIsMonster != 0)
            {
                SkillCue cue = MakeSkillCue(2, kSideTarget, b, g);
                cue.param = skill.areaSpread;
                list.cues.push_back(cue);
            }
            AddAreaSound(list, b, kSideTarget);
            break;
        default:
            AddCue(list, 0, kSideTarget, b, g);
            AddHitSound(list, b, kSideTarget);
            break;
        }
        return;
    }
    AddCueSound(list, skill.voiceKind == 1 ? 36 : 34, kSideCaster);
    // A table miss is -1 and means a direct hit: id 29 in variant 0 sends missile effect 56, while
    // id 48 has no row and shows its hit on the target.
    if (const std::int32_t missile = SkillMissileEffectId(id, v); missile >= 0)
    {
        AppendMissileCue(list, 2, missile, b, g, 0.0f);
        return;
    }
    AddCue(list, 0, kSideTarget, b, g);
    AddHitSound(list, b, kSideTarget);
}

// Starts with a cast cue, then leaves early for several skill ids, and then splits into missiles
// for ranged weapons and area kinds for the rest. The order of the early returns decides which
// voice and hit cues are dropped.
void AppendWeaponSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts)
{
    const std::uint16_t id = skill.skillId;
    const std::uint8_t v = facts.variant;
    const std::int32_t g = LevelGroup(facts);
    const std::uint8_t weapon = facts.casterWeaponKind;
    const bool ranged = weapon == 11 || weapon == 13 || weapon == 14;
    const std::int32_t c = SkillCastEffectId(id, v);
    if (ranged)
    {
        AddCue(list, 1, kSideCaster, c, 0);
    }
    else
    {
        // Without a ranged weapon the cast cue carries the level group and the speed class; with
        // one it has group 0 and the default speed class.
        SkillCue cue = MakeSkillCue(1, kSideCaster, c, g);
        cue.speedClass = facts.casterSpeedClass;
        cue.height = id == 154 ? 1.0 : 0.0;
        list.cues.push_back(cue);
    }
    // These skills end with a sound file of their own: no voice, hit cue or missile follows.
    if (id == 38 || id == 156 || id == 341)
    {
        list.sounds.push_back({0, std::string("ef_in_spin01.wav"), false});
        return;
    }
    // Id 56 keeps just the cast cue.
    if (id == 56)
    {
        return;
    }
    AddVoiceSound(list, skill);
    const std::int32_t b = SkillEffectId(id, v);
    // Returns before the ranged test, so these two give a ground cue and no missile even when the
    // weapon is ranged.
    if (id == 162 || id == 163)
    {
        SkillCue cue = MakeSkillCue(5, kSideTarget, b, 0);
        cue.param = skill.areaSpread;
        cue.height = facts.targetIsMonster != 0 ? 0.0 : static_cast<double>(kGroundBelowAnchor);
        list.cues.push_back(cue);
        AddAreaSound(list, b, kSideTarget);
        return;
    }
    // Missiles carry the spread only for area kind 7; otherwise the parameter is 0.
    const float p = skill.areaKind == 7 ? static_cast<float>(skill.areaSpread) : 0.0f;
    if (ranged)
    {
        AddCueSound(list, 46, kSideCaster);
        // Effect kind 22 ends after cue 46, so the cast cue and any voice remain but no missile is
        // sent.
        if (skill.effectKind == 22)
        {
            return;
        }
        // Weapon 11 names no missile effect and uses missile kind 1. Weapons 13 and 14 use kind 4
        // with the skill's table entry, which is -1 for a skill without a row.
        if (weapon == 11)
        {
            AppendMissileCue(list, 1, -1, b, g, p);
        }
        else
        {
            AppendMissileCue(list, 4, SkillMissileEffectId(id, v), b, g, p);
        }
        return;
    }
    switch (skill.areaKind)
    {
    case 1:
        // With this effect kind nothing is added beyond the cast cue and the voice.
        if (skill.effectKind == 101)
        {
            return;
        }
        AddCue(list, 1, kSideCaster, b, g);
        AddHitSound(list, b, kSideCaster);
        break;
    case 2:
    case 6:
        // The hit effect comes before the buff effect here, the opposite of the magic plan, and
        // the list keeps that order.
        AddCue(list, 0, kSideCaster, b, g);
        AddCue(list, 0, kSideCaster, SkillBuffEffectId(id, v), g);
        AddHitSound(list, b, kSideCaster);
        break;
    case 7:
    {
        SkillCue cue = MakeSkillCue(2, kSideTarget, b, g);
        cue.param = skill.areaSpread;
        list.cues.push_back(cue);
        AddAreaSound(list, b, kSideTarget);
        break;
    }
    default:
    {
        SkillCue cue = MakeSkillCue(0, kSideTarget, b, g);
        cue.start = facts.targetIsMonster != 0 ? 0.0f : 1.0f;
        list.cues.push_back(cue);
        AddHitSound(list, b, kSideTarget);
        break;
    }
    }
}

SkillReadyCueRecord SkillReadyCue(const SkillLevel& skill, std::uint8_t variant)
{
    SkillReadyCueRecord cue;
    // Voice kind 1 wins over hit type 1: a skill with both gets 35, not 33. The 37 is a cue id
    // here, not the no-entry cast effect stored in the next field.
    cue.cueId = skill.voiceKind == 1 ? 35 : skill.hitType == 1 ? 33 : 37;
    cue.effect = SkillCastEffectId(skill.skillId, variant);
    cue.group = 1;
    return cue;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> HandBonePair(std::uint8_t modelKind, std::uint8_t variant,
                                                                  std::uint8_t alternate)
{
    using BonePair = std::pair<std::uint8_t, std::uint8_t>;
    // Per kind: {alternate 0 test false, alternate 0 test true, alternate test false, alternate test true}.
    static constexpr std::array<std::array<BonePair, 4>, 4> kHandBones{{
        {{{24, 14}, {24, 14}, {27, 17}, {27, 17}}},
        {{{22, 14}, {26, 17}, {26, 18}, {26, 18}}},
        {{{24, 14}, {22, 14}, {30, 20}, {28, 21}}},
        {{{24, 14}, {24, 14}, {28, 18}, {28, 18}}},
    }};
    bool test = false;
    // Each model kind groups its variants in its own way. Kinds 0 and 3 hold equal pairs for both
    // outcomes, so the variant does not change their answer. The default returns before the table
    // is indexed, which keeps the index within its four rows.
    switch (modelKind)
    {
    case 0:
    case 3:
        test = variant >= 2;
        break;
    case 1:
        test = variant != 2 && variant != 3;
        break;
    case 2:
        test = variant == 4 || variant == 5;
        break;
    default:
        return std::nullopt;
    }
    // The alternate flag picks the upper or lower half of the row and the test the entry in it:
    // kind 2, variant 4, alternate 1 gives 2 + 1, the pair {28, 21}.
    return kHandBones[modelKind][(alternate != 0 ? 2u : 0u) + (test ? 1u : 0u)];
}

std::pair<Matrix4, Matrix4> MakeHandTransforms(const Matrix4& firstBone, const Matrix4& secondBone,
                                               const Matrix4& world)
{
    const float angle = static_cast<float>(3.14159265358979323846);
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    // Cosine is -1 and sine nearly 0, not exactly, as the angle is rounded to float. The turn
    // stands to the left of the bone just as the bone stands to the left of the world, so it acts
    // in the bone's own space; moving it would turn the hand about another axis.
    const Matrix4 halfTurn{{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return {MultiplyMatrices(firstBone, world), MultiplyMatrices(MultiplyMatrices(halfTurn, secondBone), world)};
}

} // namespace native
