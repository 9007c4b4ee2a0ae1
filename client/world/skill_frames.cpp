/*
 * Decodes raw skill packets into fixed records and works out from a monster skill record what to
 * show, without drawing or playing anything itself. DecodeSkillHitPacket fills the record that
 * BuildSkillHitPresentation takes together with the level record and the facts about both ends.
 * That function branches on opcode and then mostly on result, and returns once a case is settled,
 * so the order of its checks decides the outcome. SkillHitBuilder appends the recurring entries to
 * the one output, and 0x060D goes through BuildSkillResultPresentation instead. No state is kept
 * between calls.
 */
#include "client/world/skill_frames.h"

#include "client/world/skill_cues.h"
#include "client/world/world_payloads.h"

namespace native
{
namespace
{

constexpr std::uint8_t kNpcSkillFrameLevel = 100;

// Any width other than 4 reads two bytes, so callers turn the wide flag into 4 or 2 first.
std::uint32_t SkillFrameValueAt(const Payload& payload, std::size_t offset, std::size_t width)
{
    return width == 4 ? PayloadU32At(payload, offset) : PayloadU16At(payload, offset);
}

// Level record positions read here: the ground effect group (126) and the seventh ability's
// type and value (175, 192), which name a thrown missile's kind.
std::uint8_t SkillGroundGroupByte(const SkillLevel& skill)
{
    return skill.byte50;
}

// Holds references only, so the frame, facts and output must outlive it. Entries are appended in
// call order, and each hit effect goes in with its sound.
class SkillHitBuilder
{
  public:
    SkillHitBuilder(const SkillFrame& frame, const SkillHitFacts& facts, SkillHitPresentation& out)
        : frame_(frame), facts_(facts), out_(out)
    {
    }

    // Wide values use all 32 bits and come back signed: 0xFFFFFFFF becomes -1.
    std::int32_t value(std::size_t i) const { return static_cast<std::int32_t>(frame_.values[i]); }

    void hitOnSource(std::int32_t effect, std::int32_t group)
    {
        out_.effects.push_back({0, 0, effect, group, 0.0f, 0});
        out_.sounds.push_back({1, effect, 0});
    }

    void hitOnTarget(std::int32_t effect, std::int32_t group, float start)
    {
        out_.effects.push_back({0, 1, effect, group, start, 0});
        out_.sounds.push_back({1, effect, 1});
    }

    // A zero adds nothing. Any other value adds a number, and a chat line only when the target is
    // the own character or, failing that, in the party. Value 25 at index 1 with result 1 on the
    // own character gives message 1302 and a number with index 1.
    void valueMessage(std::int32_t v, std::size_t index)
    {
        if (v == 0)
        {
            return;
        }
        const auto i = static_cast<std::int32_t>(index);
        if (facts_.targetIsOwn != 0)
        {
            out_.messages.push_back({frame_.result == 0 ? 1301 : 1302, v, 1, i});
        }
        else if (facts_.targetInParty != 0)
        {
            out_.messages.push_back({frame_.result == 0 ? 1200 : 1201, v, 1, i});
        }
        out_.hitNumbers.push_back({1, v, frame_.result, static_cast<std::uint8_t>(index), 255});
    }

    void valueMessages()
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            valueMessage(value(i), i);
        }
    }

    // Source numbers carry shown 0 and indices 3 to 5, which keeps them apart from the target's 0
    // to 2 in the same list. Zeros are skipped, but firstValue is set regardless.
    void sourceNumbers()
    {
        out_.firstValue = value(0);
        for (std::size_t i = 0; i < 3; ++i)
        {
            if (value(i) != 0)
            {
                out_.hitNumbers.push_back({0, value(i), frame_.result, static_cast<std::uint8_t>(i + 3), 255});
            }
        }
    }

    void pending(std::uint8_t kind)
    {
        out_.pendingHit = kind;
        out_.pendingValues = {value(0), value(1), value(2)};
        out_.pendingResult = frame_.result;
        // Only 0x060C decodes more than three values, so pendingFourth stays empty for the other
        // opcodes.
        if (frame_.opcode == 0x060C)
        {
            out_.pendingFourth = value(3);
        }
    }

    void missile(std::int32_t kind, std::int32_t missileEffect, std::int32_t hitEffect, const SkillLevel& skill)
    {
        // Must run before the request is built, which copies pendingValues from the output.
        pending(2);
        // Type 'n' in entry 7 replaces the kind passed in, even the 0 used for results of 4 and
        // up. Values 1, 2 and 3 give kinds 7, 6 and 5; other values keep the caller's kind.
        if (frame_.opcode == 0x060B && skill.abilityTypes[7] == 'n')
        {
            switch (skill.abilityValues[7])
            {
            case 1:
                kind = 7;
                break;
            case 2:
                kind = 6;
                break;
            case 3:
                kind = 5;
                break;
            default:
                break;
            }
        }
        out_.missile = SkillMissileRequest{kind,          missileEffect,  hitEffect,      frame_.skillId,
                                           2,             0,              2,              frame_.source,
                                           frame_.target, out_.pendingValues, frame_.result};
    }

  private:
    const SkillFrame& frame_;
    const SkillHitFacts& facts_;
    SkillHitPresentation& out_;
};

// Fills the output for 0x060D. Types 2 and 4 show on the source alone and finish before the target
// is looked at. The other types need targetIsMonster, which gates the own character as a target
// too.
void BuildSkillResultPresentation(const SkillFrame& frame, const SkillLevel& skill, const SkillHitFacts& facts,
                                  SkillHitPresentation& out)
{
    SkillHitBuilder b(frame, facts, out);
    const std::uint8_t v = facts.variant;
    const std::int32_t f = SkillEffectId(frame.skillId, v);
    const std::uint8_t type = skill.hitType;
    if (type == 2 || type == 4)
    {
        b.sourceNumbers();
        b.hitOnSource(f, 2);
        return;
    }
    if (facts.targetIsMonster == 0)
    {
        return;
    }
    if (skill.effectKind == 76 && facts.targetIsOwn != 0)
    {
        out.stateFlagD = 1;
    }
    // Skill 415 puts its values on the missile, so no hit effect, number or message is added. A
    // negative missile effect id adds no missile either.
    if (frame.skillId == 415)
    {
        const std::int32_t missileEffect = SkillMissileEffectId(415, v);
        if (missileEffect >= 0)
        {
            out.specialMissile = true;
            out.pendingValues = {b.value(0), b.value(1), b.value(2)};
            out.pendingResult = frame.result;
            // Levels count from 1 and groups from 0: level 2 flies group 1.
            out.missile = SkillMissileRequest{2,
                                              missileEffect,
                                              SkillEffectId(415, v),
                                              415,
                                              static_cast<std::uint8_t>(frame.level - 1),
                                              1,
                                              0,
                                              frame.source,
                                              frame.target,
                                              out.pendingValues,
                                              frame.result};
        }
        return;
    }
    // Type 3 passes start 1.0 and gets no effect 103. The other types reaching this point get it
    // even when their own effect id is negative.
    if (type == 3)
    {
        b.hitOnTarget(f, 2, 1.0f);
    }
    else
    {
        if (f >= 0)
        {
            b.hitOnTarget(f, 2, 0.0f);
        }
        // Bytes 1 to 4 map to groups 2, 0, 3 and 1; anything else keeps 4.
        std::int32_t group = 4;
        switch (SkillGroundGroupByte(skill))
        {
        case 1:
            group = 2;
            break;
        case 2:
            group = 0;
            break;
        case 3:
            group = 3;
            break;
        case 4:
            group = 1;
            break;
        default:
            break;
        }
        out.effects.push_back({0, 1, 103, group, 0.0f, 0});
    }
    // Results 0 and 1 deliver values, 2 and 3 give at most a chat line, and higher ones add
    // nothing beyond the effects above.
    if (frame.result <= 1)
    {
        out.hitValues = {b.value(0), b.value(1), b.value(2)};
        b.valueMessages();
        out.hitValuesSet = true;
    }
    else if (frame.result <= 3)
    {
        if (facts.targetIsOwn != 0)
        {
            out.messages.push_back({1307, 0, 0, 0});
        }
        else if (facts.targetInParty != 0)
        {
            out.messages.push_back({1208, 0, 0, 0});
        }
    }
}

} // namespace

// The opcodes are listed singly because 0x0513 to 0x0516 lie between them and are not cue frames.
bool IsSkillCueFrame(std::uint16_t opcode)
{
    return opcode == 0x0511 || opcode == 0x0512 || opcode == 0x0517 || opcode == 0x0518;
}

bool IsMonsterSkillFrame(std::uint16_t opcode)
{
    return opcode >= 0x060B && opcode <= 0x060D;
}

// Does not check the opcode, so the caller must pick fitting packets. Values sit at bytes 12, 14
// and 16, or at 12, 16 and 20 when wide.
SkillResultFrame DecodeSkillResultFrame(const WorldPacket& packet, bool wide)
{
    const Payload& p = packet.payload;
    SkillResultFrame frame;
    frame.opcode = packet.opcode;
    frame.result = PayloadByteAt(p, 0);
    frame.caster = PayloadU32At(p, 1);
    frame.target = PayloadU32At(p, 5);
    frame.skillId = PayloadU16At(p, 9);
    frame.level = PayloadByteAt(p, 11);
    const std::size_t width = wide ? 4 : 2;
    for (std::size_t i = 0; i < 3; ++i)
    {
        frame.values[i] = SkillFrameValueAt(p, 12 + i * width, width);
    }
    return frame;
}

SkillFrame DecodeSkillHitPacket(const WorldPacket& packet, bool wide)
{
    SkillFrame frame;
    if (!IsMonsterSkillFrame(packet.opcode))
    {
        return frame;
    }
    const Payload& p = packet.payload;
    frame.opcode = packet.opcode;
    frame.result = PayloadByteAt(p, 0);
    frame.source = PayloadU32At(p, 1);
    frame.target = PayloadU32At(p, 5);
    // 0x060D has no slot byte, so its later fields sit one byte earlier. With a slot, the skill id
    // is at 10, the level at 12 and the values start at 13; without one, at 9, 11 and 12.
    std::size_t at = 9;
    if (packet.opcode != 0x060D)
    {
        frame.slot = PayloadByteAt(p, at++);
    }
    frame.skillId = PayloadU16At(p, at);
    frame.level = PayloadByteAt(p, at + 2);
    at += 3;
    // 0x060C holds six two-byte values whatever wide says, hence its own loop and return.
    if (packet.opcode == 0x060C)
    {
        for (std::size_t i = 0; i < 6; ++i)
        {
            frame.values[i] = PayloadU16At(p, at + i * 2);
        }
        return frame;
    }
    const std::size_t width = wide ? 4 : 2;
    for (std::size_t i = 0; i < 3; ++i)
    {
        frame.values[i] = SkillFrameValueAt(p, at + i * width, width);
    }
    return frame;
}

// No result byte comes before the source id, so the level is at 10 and the values start at 11.
SkillDamageFrame DecodeSkillDamagePacket(const WorldPacket& packet, bool wide)
{
    const Payload& p = packet.payload;
    SkillDamageFrame frame;
    frame.source = PayloadU32At(p, 0);
    frame.target = PayloadU32At(p, 4);
    frame.skillId = PayloadU16At(p, 8);
    frame.level = PayloadByteAt(p, 10);
    const std::size_t width = wide ? 4 : 2;
    for (std::size_t i = 0; i < 3; ++i)
    {
        frame.values[i] = SkillFrameValueAt(p, 11 + i * width, width);
    }
    return frame;
}

// A field left at its default means the settled case has nothing for it. With a source found but a
// null skill, only targetHitReaction can be set, plus sourceAttackFlag on 0x060D.
SkillHitPresentation BuildSkillHitPresentation(const SkillFrame& frame, const SkillLevel* skill,
                                               const SkillHitFacts& facts)
{
    SkillHitPresentation out;
    if (!IsMonsterSkillFrame(frame.opcode))
    {
        return out;
    }
    SkillHitBuilder b(frame, facts, out);
    // Without a source only the target's values remain to show. Index stays 0 here and the
    // position goes into slot: values 12, 0, 7 give numbers with slots 0 and 2.
    if (facts.sourceFound == 0)
    {
        if (facts.targetIsMonster != 0)
        {
            out.hitValues = {b.value(0), b.value(1), b.value(2)};
            out.hitValuesSet = true;
            for (std::size_t i = 0; i < 3; ++i)
            {
                if (b.value(i) != 0)
                {
                    out.hitNumbers.push_back({1, b.value(i), frame.result, 0, static_cast<std::uint8_t>(i)});
                }
            }
        }
        return out;
    }
    out.targetHitReaction = frame.level == kNpcSkillFrameLevel && frame.result <= 1 && facts.targetIsMonster != 0;
    if (frame.opcode == 0x060D)
    {
        // The output is emptied before the other builder fills it, so the reaction is carried over
        // by hand.
        const bool reaction = out.targetHitReaction;
        out = SkillHitPresentation{};
        if (facts.sourceVisualKnown != 0 && skill != nullptr)
        {
            BuildSkillResultPresentation(frame, *skill, facts, out);
        }
        out.targetHitReaction = reaction;
        out.sourceAttackFlag = frame.result < 5;
        return out;
    }
    if (skill == nullptr)
    {
        return out;
    }
    const std::uint8_t type = skill->hitType;
    out.sourceAttackFlag = type == 1 || type == 3;
    if (facts.sourceVisualKnown == 0)
    {
        return out;
    }
    std::int32_t motion = 2;
    // The slot is tested first because it indexes a three-entry array. An entry of 1, 2 or 3 gives
    // motion 2, 3 or 4; anything else keeps 2.
    if (frame.slot <= 2 && facts.sourceSlots[frame.slot] >= 1 && facts.sourceSlots[frame.slot] <= 3)
    {
        motion = 2 + (facts.sourceSlots[frame.slot] - 1);
    }
    out.sourceMotion = motion;
    const std::uint8_t v = facts.variant;
    const std::int32_t f = SkillEffectId(frame.skillId, v);
    const std::int32_t g = SkillMissileEffectId(frame.skillId, v);
    const bool isHit = frame.opcode == 0x060B;
    const std::uint16_t special = skill->effectKind;
    // Kept signed, so level 1 gives group 0, level 100 gives 99 and level 0 gives -1 instead of
    // wrapping.
    const std::int32_t levelGroup = static_cast<std::int32_t>(frame.level) - 1;
    // Only 0x060B ends here; 0x060C with the same types goes on to the target checks.
    if ((type == 2 || type == 4) && isHit)
    {
        b.sourceNumbers();
        b.hitOnSource(f, 2);
        return out;
    }
    // Result 4 takes its effect group from the level, while the later hits use group 2. It does
    // not return, so a target message and a missile can still follow.
    if (frame.result == 4)
    {
        if (special == 23)
        {
            out.stateChange = 1;
        }
        const std::uint8_t area = skill->areaKind;
        const std::uint16_t id = frame.skillId;
        // Area 7 draws for these three ids only; other ids with that area add no effect in this
        // block.
        if (area == 7 && (id == 53 || id == 68 || id == 71) && facts.targetIsMonster != 0)
        {
            out.effects.push_back({1, 1, f, levelGroup, 0.0f, skill->areaSpread});
            out.sounds.push_back({0, f, 1});
        }
        else if (area == 2 || area == 6)
        {
            // Two effects go on the source with a single sound, which hitOnSource brings.
            out.effects.push_back({0, 0, SkillBuffEffectId(id, v), levelGroup, 0.0f, 0});
            b.hitOnSource(f, levelGroup);
        }
        else if (area != 7 && facts.targetIsMonster != 0)
        {
            b.hitOnTarget(f, levelGroup, 0.0f);
        }
    }
    if (facts.targetIsMonster == 0)
    {
        return out;
    }
    // This includes results 2 and 3, which then get a second line at the end. Result 2 of a type 1
    // skill on the own character gives 1300 and then 1306.
    if (frame.result <= 4)
    {
        if (facts.targetIsOwn != 0)
        {
            out.messages.push_back({1300, 0, 0, 0});
        }
        else if (facts.targetInParty != 0)
        {
            out.messages.push_back({1213, 0, 0, 0});
        }
    }
    out.usedFlag = true;
    if (frame.result <= 1)
    {
        if (isHit)
        {
            // Effect kind 23 sets stateChange to 1 on result 4 and to 0 here. It shows the first
            // value alone, and the return below skips hit effects and missile.
            if (special == 23)
            {
                out.stateChange = 0;
                out.hitValues = {b.value(0), 0, 0};
                out.hitValuesSet = true;
                b.valueMessage(b.value(0), 0);
            }
            else if (special == 88)
            {
                out.stateFlagC = 1;
            }
            else if (special == 76 && facts.targetIsOwn != 0)
            {
                out.stateFlagD = 1;
            }
        }
        if (isHit && special == 23)
        {
            return out;
        }
        // A negative missile effect id means nothing flies, so the hit shows at once. Otherwise
        // the missile takes the values along and no number is added here.
        if (g < 0)
        {
            if (type == 2 || type == 4)
            {
                b.hitOnSource(f, 2);
            }
            else
            {
                b.hitOnTarget(f, 2, 0.0f);
            }
            // These attacks leave their values pending, with no numbers yet. Other uses add them
            // now, but only on 0x060B.
            if ((type == 1 || type == 3) && (skill->attackForm == 1 || skill->attackForm == 2))
            {
                b.pending(1);
            }
            else if (isHit)
            {
                out.hitValues = {b.value(0), 0, 0};
                out.hitValuesSet = true;
                b.valueMessages();
            }
        }
        else
        {
            b.missile(2, g, f, *skill);
        }
        return out;
    }
    if (frame.result >= 4)
    {
        // Results of 4 and up still launch a missile on 0x060B, with kind 0 unless entry 7 names
        // another.
        if (isHit && g >= 0)
        {
            b.missile(0, g, f, *skill);
        }
        return out;
    }
    // Results 2 and 3: the use failed on the target.
    const bool magic = type >= 2 && type <= 4;
    if (facts.targetIsOwn != 0)
    {
        out.messages.push_back({magic ? 1307 : 1306, 0, 0, 0});
    }
    else if (facts.targetInParty != 0)
    {
        out.messages.push_back({magic ? 1208 : 1203, 0, 0, 0});
    }
    return out;
}

} // namespace native
