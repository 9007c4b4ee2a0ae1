// Fuzz target for the skill frames' readers: every frame is read as a skill result, a monster
// skill frame and its short form, and the readings go through the cue plans and the monster
// frame's presentation with a skill record drawn from the input, the way the world frame
// hands them over.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/skill_cues.h"
#include "client/world/skill_frames.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>

namespace fuzz
{
namespace
{

void FuzzWorldSkillTargetsPut(Bytes& out, const native::WorldPacket& packet)
{
    out.push_back(static_cast<std::uint8_t>(packet.opcode));
    out.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
}

// A record whose deciding bytes come from the frame's own payload, so that mutations reach
// every family of the plans.
native::SkillLevel FuzzSkillRecord(const native::WorldPacket& packet, std::uint16_t skillId)
{
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < packet.payload.size() ? packet.payload[i] : 0; };
    native::SkillLevel skill;
    skill.skillId = skillId;
    skill.hitType = at(0) % 6;
    skill.attackForm = at(1) % 4;
    skill.areaKind = at(2) % 8;
    skill.areaSpread = at(3);
    skill.voiceKind = at(4);
    skill.buffFlag = at(5) & 1;
    skill.effectKind = at(6);
    skill.byte50 = at(7);
    skill.abilityTypes[7] = at(8);
    skill.abilityValues[7] = at(9) % 4;
    return skill;
}

} // namespace

// Input: a flag byte (bit 0 wide values, bits 1..7 the facts of the presentation and the cue
// plans), then frames of opcode u16, length u16 and payload.
void FuzzWorldSkillFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const std::uint8_t flags = input[0];
    const bool wide = (flags & 1) != 0;
    input = input.subspan(1);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        const native::SkillResultFrame result = native::DecodeSkillResultFrame(packet, wide);
        const native::SkillFrame frame = native::DecodeSkillHitPacket(packet, wide);
        const native::SkillDamageFrame damage = native::DecodeSkillDamagePacket(packet, wide);
        if (!native::IsMonsterSkillFrame(packet.opcode) && frame != native::SkillFrame{})
            std::abort();
        if (packet.opcode == 0x060C && !wide && frame.values[3] > 0xFFFF)
            std::abort();
        (void)damage;
        const native::SkillLevel skill = FuzzSkillRecord(packet, result.skillId);
        native::SkillUseFacts facts;
        facts.resultKind = result.result;
        facts.level = result.level;
        facts.buffPhase = static_cast<std::uint8_t>(flags >> 4);
        facts.targetIsMonster = (flags >> 1) & 1;
        facts.casterIsOwn = (flags >> 2) & 1;
        facts.targetIsOwn = (flags >> 3) & 1;
        facts.casterInParty = (flags >> 5) & 1;
        facts.casterWeaponKind = static_cast<std::uint8_t>(11 + (flags >> 6));
        facts.variant = (flags >> 7) & 1;
        const native::SkillCueList cues = native::BuildSkillCues(skill, facts);
        const native::SkillCueList direct = native::BuildDirectSkillCues(skill, facts);
        if (result.level == 100 && (!cues.cues.empty() || !direct.cues.empty()))
            std::abort();
        native::SkillHitFacts hitFacts;
        hitFacts.sourceFound = (flags >> 1) & 1;
        hitFacts.sourceVisualKnown = (flags >> 2) & 1;
        hitFacts.sourceSlots = {static_cast<std::uint8_t>(flags & 3), 1, 3};
        hitFacts.targetIsMonster = (flags >> 3) & 1;
        hitFacts.targetIsOwn = (flags >> 4) & 1;
        hitFacts.targetInParty = (flags >> 5) & 1;
        hitFacts.variant = (flags >> 7) & 1;
        const native::SkillLevel monsterSkill = FuzzSkillRecord(packet, frame.skillId);
        const native::SkillHitPresentation shown =
            native::BuildSkillHitPresentation(frame, (flags & 0x40) != 0 ? &monsterSkill : nullptr, hitFacts);
        // A zero value shows no number.
        for (const native::SkillNumberRequest& number : shown.hitNumbers)
            if (number.value == 0)
                std::abort();
    }
}

std::vector<Bytes> WorldSkillSeeds(std::string_view target)
{
    if (target != "world_skill_frames")
        return {};
    std::vector<Bytes> seeds;
    for (const bool wide : {false, true})
    {
        Bytes seed{static_cast<std::uint8_t>(wide ? 0x4F : 0x5E)};
        for (const native::WorldPacket& packet : realm::SkillWorldScene(7, 7000, wide))
            FuzzWorldSkillTargetsPut(seed, packet);
        seeds.push_back(seed);
    }
    return seeds;
}

} // namespace fuzz
