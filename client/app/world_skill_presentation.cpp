// How the skill results of a frame look in the world: each caster plays the motion of its
// skill and weapon (motion 93 for a skill that attacks nobody), an own charge skill runs the
// character to its target with the charge effect on it, and a result on the own character or
// a party member shows its hit effect and floating numbers.

#include "client/app/world_frame.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_hit_presentation.h"
#include "client/foundation/session_log.h"
#include "client/net/skill_packets.h"
#include "client/world/actor_motion.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

bool IsPresentedResult(std::uint16_t op) { return op == 0x0511 || op == 0x0512 || op == 0x0517 || op == 0x0518; }

// A skill's values on a character: who used it on whom and the three values it changed.
constexpr std::uint16_t kCharacterSkillValues = 0x0513;
// Its lines: on the own character, on a party member; the values' names follow message 416.
constexpr std::uint32_t kOwnSkillValueMessage = 1304;
constexpr std::uint32_t kPartySkillValueMessage = 1202;
constexpr std::uint32_t kValueNameMessageBase = 416;
constexpr std::uint8_t kSkillValueChatKind = 20;

} // namespace

std::uint8_t WorldFrame::weaponKindOf(const WorldState& state, std::uint32_t id) const
{
    if (id == state.ownCharacterId)
        return ItemTypeWeaponKind(weaponItemType);
    const auto found = state.nearbyCharacters.characters.find(id);
    if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
        return 0;
    return ItemTypeWeaponKind(found->second.slots[kMainHandEquipmentIndex].itemType);
}

void WorldFrame::presentSkillResults(WorldState& state)
{
    if (!skillTables)
        return;
    const bool wide = ExtendedProtocolFlag() != 0;
    for (const WorldPacket& packet : skillEffects.takenFrames)
    {
        const std::uint16_t op = packet.opcode;
        if (op == kCharacterSkillValues)
        {
            applySkillResultText(state, packet, wide);
            continue;
        }
        if (!IsPresentedResult(op))
            continue;
        SkillResult r;
        try
        {
            r = ReadSkillResult(packet, wide);
        }
        catch (const std::exception&)
        {
            continue;
        }
        // A failed use shows nothing; a result without a record has no look.
        if (r.kind > 4)
            continue;
        const SkillLevel* skill = FindSkillDefinition(*skillTables, r.skillId, r.level);
        if (skill == nullptr)
            continue;
        const std::uint32_t variant = static_cast<std::uint32_t>(NextWorldTickRandom(skillMotionSeed));
        WorldFrameLock lock(state.mutex);
        const std::uint32_t own = state.ownCharacterId;
        if (const std::optional<std::uint32_t> motion = SkillResultMotion(op, *skill, weaponKindOf(state, r.casterId), variant))
        {
            if (r.casterId == own)
            {
                if (!state.ownCombat.dead)
                {
                    state.ownCombat.motion.motionId = *motion;
                    ++state.ownCombat.motion.revision;
                    state.ownCombat.motion.options = {1, 0, 1};
                    ++skillMotionsPlayed;
                    SessionLogPrintf("skills: own motion %u for skill %u", *motion, r.skillId);
                }
            }
            else if (const auto caster = state.nearbyCharacters.characters.find(r.casterId);
                     caster != state.nearbyCharacters.characters.end())
            {
                caster->second.actionId = static_cast<std::int32_t>(*motion);
                ++caster->second.actionRevision;
                ++skillMotionsPlayed;
            }
        }
        // The charge: the caster runs to where its target stands.
        if (IsChargeSkill(*skill) && r.casterId == own)
        {
            std::optional<Vec3> target;
            if (op == 0x0517 || op == 0x0518)
            {
                if (const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, r.targetId))
                {
                    const auto [x, z] = EntityMapPosition(*monster);
                    target = Vec3{x, ownPosition_[1], z};
                }
            }
            else if (const auto found = state.nearbyCharacters.characters.find(r.targetId);
                     found != state.nearbyCharacters.characters.end())
            {
                target = Vec3{found->second.x, found->second.y, found->second.z};
            }
            if (target)
            {
                ownCharge.start(*target, state.ownCombat.motion.revision, state.ownMotionRevision);
                ++chargesStarted;
                StartedSkillEffect effect;
                effect.opcode = op;
                effect.effect = kChargeEffect;
                effect.owner = effect.caster = effect.target = own;
                effect.skillId = r.skillId;
                skillEffects.startedEffects.push_back(effect);
                SessionLogPrintf("skills: charge to %.1f %.1f", static_cast<double>((*target)[0]),
                                 static_cast<double>((*target)[2]));
            }
        }
        // A character result on the own character or a party member: its hit effect and
        // numbers.
        if (op != 0x0511 && op != 0x0512)
            continue;
        const std::vector<std::int32_t> members = state.party.memberIds();
        const HitPlace place = r.targetId == own ? HitPlace::Player
                               : std::find(members.begin(), members.end(), static_cast<std::int32_t>(r.targetId)) !=
                                       members.end()
                                   ? HitPlace::PartyMember
                                   : HitPlace::Other;
        if (place == HitPlace::Other)
            continue;
        const std::array<std::uint32_t, 3> values{r.values[0], r.values[1], r.values[2]};
        const std::optional<SkillHitNumbersPlan> plan = SkillHitNumbers(*skill, r.kind, values, place);
        if (!plan)
            continue;
        std::optional<Vec3> at;
        if (r.targetId == own)
            at = ownPosition_;
        else if (const auto found = state.nearbyCharacters.characters.find(r.targetId);
                 found != state.nearbyCharacters.characters.end())
            at = Vec3{found->second.x, found->second.y, found->second.z};
        if (!at)
            continue;
        if (plan->mainEffect)
        {
            StartedSkillEffect effect;
            effect.opcode = op;
            effect.effect = *plan->mainEffect;
            effect.owner = effect.target = r.targetId;
            effect.caster = r.casterId;
            effect.skillId = r.skillId;
            skillEffects.startedEffects.push_back(effect);
        }
        WorldView numbersView = view(state, nullptr);
        for (const SkillHitNumber& number : plan->numbers)
        {
            combat.presentation.PlaceHitNumber(numbersView, *at, -1.0f, number.value, number.kind, number.slot,
                                               r.targetId, false);
            ++skillNumbersShown;
        }
    }
}

void WorldFrame::applySkillResultText(WorldState& state, const WorldPacket& packet, bool wide)
{
    std::size_t offset = 0;
    const SkillResult r = ReadSkillResultHeader(packet.payload, offset, wide);
    if (r.values[0] == 0 && r.values[1] == 0 && r.values[2] == 0)
        return;
    const SkillLevel* skill = FindSkillDefinition(*skillTables, r.skillId, r.level == 100 ? 100 : r.level);
    WorldFrameLock lock(state.mutex);
    const std::uint32_t own = state.ownCharacterId;
    const std::vector<std::int32_t> members = state.party.memberIds();
    const bool inParty =
        std::find(members.begin(), members.end(), static_cast<std::int32_t>(r.targetId)) != members.end();
    const auto nameOf = [&](std::uint32_t id) -> std::string
    {
        if (id == own)
            return state.ownName;
        const auto found = state.nearbyCharacters.characters.find(id);
        return found != state.nearbyCharacters.characters.end() ? found->second.name : std::string();
    };
    std::optional<Vec3> at;
    if (r.targetId == own)
        at = ownPosition_;
    else if (const auto found = state.nearbyCharacters.characters.find(r.targetId);
             found != state.nearbyCharacters.characters.end())
        at = Vec3{found->second.x, found->second.y, found->second.z};
    const std::uint32_t message = r.targetId == own ? kOwnSkillValueMessage : inParty ? kPartySkillValueMessage : 0;
    WorldView numbersView = view(state, nullptr);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const std::uint32_t value = r.values[i];
        if (value == 0)
            continue;
        if (message != 0)
        {
            SkillChatLine line{message,
                               kSkillValueChatKind,
                               {{"<s>", skill != nullptr ? skill->name : std::string()},
                                {"<p>", nameOf(r.casterId)},
                                {"<t>", nameOf(r.targetId)},
                                {"<v>", std::to_string(value)}},
                               kValueNameMessageBase + i};
            ownSkills.chatLines.push_back(std::move(line));
        }
        if (at)
        {
            combat.presentation.PlaceHitNumber(numbersView, *at, -1.0f, value, r.kind, static_cast<std::uint8_t>(i),
                                               r.targetId, false);
            ++skillNumbersShown;
        }
    }
}

std::optional<Vec3> WorldFrame::stepCharge(WorldState& state, float seconds)
{
    if (!ownCharge.active)
        return std::nullopt;
    std::uint64_t counterA = 0, counterB = 0;
    {
        WorldFrameLock lock(state.mutex);
        counterA = state.ownCombat.motion.revision;
        counterB = state.ownMotionRevision;
    }
    const ChargeStep step = ownCharge.step(ownPosition_, seconds, ownSkills.movementLock.held != 0, counterA, counterB);
    if (step.hasDirection)
        ownYaw_ = std::atan2(step.direction[0], step.direction[1]);
    if (!step.active)
    {
        SessionLogPrintf("skills: charge ended at %.1f %.1f", static_cast<double>(ownPosition_[0]),
                         static_cast<double>(ownPosition_[2]));
        return std::nullopt;
    }
    return Vec3{step.move[0], 0.0f, step.move[1]};
}

} // namespace native
