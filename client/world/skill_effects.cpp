/*
 * Turns the queued skill packets into started effects, hand effects and sounds. A drain works in
 * two passes: under the state's mutex it takes the queue and decodes each packet it handles into a
 * plan with copied positions and facts, then with the mutex released it plays the plans in arrival
 * order. Result frames go through the cue builders, cast frames through the ready cue, and monster
 * frames through their own presentation. The lists start empty at each drain, while the counters
 * keep growing. The missile of a values frame is worked out separately, from its arguments alone.
 */
#include "client/world/skill_effects.h"

#include "client/data/tables/skill_tables.h"
#include "client/foundation/session_log.h"
#include "client/world/hit_feedback.h"
#include "client/world/taken_queue.h"
#include "client/net/world_packets.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"

#include <cmath>
#include <deque>
#include <mutex>

namespace native
{
namespace
{

float SkillEffectDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// What one frame needs once the mutex is gone.
struct SkillFramePlan
{
    // Which fields are filled depends on the opcode: a result frame uses result and facts, a
    // monster skill frame monsterFrame and hitFacts, and a cast only the first few fields of
    // result.
    std::uint16_t opcode = 0;
    SkillResultFrame result;
    // Null when there are no tables or no matching record. The pointer is also kept in
    // monsterSkillsShown, so the record must stay in place after the drain for as long as that
    // list is read.
    const SkillLevel* skill = nullptr;
    SkillUseFacts facts;
    // What must be found differs: both ends for a result, only the source for a monster skill,
    // only the caster for a cast. While this is false the positions below are still zero and must
    // not be used.
    bool resolved = false;
    // Set for result frames only, with bit 31 marking a monster.
    std::uint32_t targetOwner = 0;
    Vec3 caster{};
    Vec3 target{};
    SkillFrame monsterFrame;
    SkillHitFacts hitFacts;
};

std::optional<Vec3> SkillOwnerPosition(const WorldView& view, std::uint32_t id, bool monster)
{
    // Takes the bare id from the packet, without bit 31; the flag alone picks the lookup.
    return monster ? NearbyMonsterPosition(view, id) : WorldEntityPosition(view, id);
}

} // namespace

// Fills in the two ends first, as they are the same for each outcome, then lets the skill decide
// whether and how the missile flies. The order of the tests matters: the fixed bolt, then the
// level and record gate, then the chained form, then the plain missile.
std::optional<StartedSkillEffect> SkillResultMissile(std::uint16_t opcode, std::uint8_t result,
                                                     std::uint32_t caster, std::uint32_t targetOwner,
                                                     std::uint16_t skillId, std::uint8_t level,
                                                     const std::array<std::int32_t, 3>& values,
                                                     const SkillLevel* skill)
{
    constexpr std::uint16_t kMonsterSkillValues = 0x0519;
    constexpr std::uint16_t kBoltSkill = 193;
    constexpr std::uint16_t kOwnMissileSkill = 415;
    StartedSkillEffect missile;
    missile.opcode = opcode;
    missile.type = 4;
    missile.owner = targetOwner;
    missile.caster = caster;
    missile.target = targetOwner;
    // Bit 31 tells the kinds apart: owner 0x80000005 is a monster and gives 0, owner 5 is a
    // character and gives 1.
    missile.missileMode = (targetOwner & 0x80000000u) != 0 ? 0 : 1;
    missile.skillId = skillId;
    missile.values = values;
    missile.result = result;
    // Tested before the level and record gate, so the bolt flies even with level 100 or a null
    // record. Its group stays 0 whatever the level.
    if (skillId == kBoltSkill)
    {
        // The bolt's look is fixed and it carries no blow of its own.
        missile.missileKind = 2;
        missile.missileEffect = 56;
        missile.effect = 104;
        missile.result = 100;
        return missile;
    }
    // The null test must stay ahead of the chained-form check below, which reads the record.
    if (level == 100 || skill == nullptr)
        return std::nullopt;
    // Groups count from 0: level 3 gives group 2, and level 0 stays at 0 instead of becoming -1.
    missile.group = level == 0 ? 0 : level - 1;
    missile.effect = SkillEffectId(skillId, 0);
    missile.missileEffect = SkillMissileEffectId(skillId, 0);
    if (skill->hitType == 2 && skill->effectKind == 22)
    {
        // The chained form: its hit may spread over an area around the target.
        missile.missileKind = 4;
        // With area kind 7 and a spread of 6 the radius is 6.0; with another area kind it is 0,
        // and the missile flies all the same.
        missile.param = skill->areaKind == 7 ? static_cast<float>(skill->areaSpread) : 0.0f;
        return missile;
    }
    // On a monster, a missile entry in the table is enough; with other opcodes only skill 415
    // flies. Skill 29 has missile 56, so it launches on 0x0519 and gives nothing on 0x0513.
    const bool flies =
        opcode == kMonsterSkillValues ? missile.missileEffect >= 0 : skillId == kOwnMissileSkill;
    if (!flies)
        return std::nullopt;
    missile.missileKind = 2;
    return missile;
}

// Builds the plan, then starts its effects, the hand reset and the sounds, in that order. It
// appends to startedEffects without clearing it, so the cues of several results add up within one
// drain.
bool SkillEffects::PlaySkillEffects(const SkillResultFrame& frame, const SkillLevel& skill,
                                    const SkillUseFacts& facts, std::uint32_t targetOwner,
                                    const Vec3& cameraPosition, const Vec3& casterPosition,
                                    const Vec3& targetPosition)
{
    // These two opcodes take the direct plan, which does not drop result 5 as the ordinary plan
    // does.
    const bool direct = frame.opcode == 0x0512 || frame.opcode == 0x0518;
    const SkillCueList list = direct ? BuildDirectSkillCues(skill, facts) : BuildSkillCues(skill, facts);
    bool launched = false;
    for (const SkillCue& cue : list.cues)
    {
        // A cue without an effect is skipped unless its type has a use without one: type 3 is the
        // cue that ends a buff, and type 4 names its picture in missileEffect.
        if (cue.effect < 0 && cue.type != 3 && cue.type != 4)
        {
            continue;
        }
        StartedSkillEffect started;
        started.opcode = frame.opcode;
        started.effect = cue.effect;
        started.group = cue.group;
        started.type = cue.type;
        // Only the carrier depends on the cue; caster and target below name both ends whichever of
        // them carries the effect.
        started.owner = cue.onTarget != 0 ? targetOwner : frame.caster;
        started.start = cue.start;
        started.param = cue.param;
        started.height = cue.height;
        started.speedClass = cue.speedClass;
        started.caster = frame.caster;
        started.target = targetOwner;
        started.missileKind = cue.missileKind;
        started.missileEffect = cue.missileEffect;
        // A missile's target flag: 0 for a monster, 1 for a character.
        started.missileMode = (targetOwner & 0x80000000u) != 0 ? 0 : 1;
        started.skillId = frame.skillId;
        for (std::size_t i = 0; i < 3; ++i)
            started.values[i] = static_cast<std::int32_t>(frame.values[i]);
        started.result = frame.result;
        startedEffects.push_back(started);
        ++effectCuesStarted;
        if (cue.type == 4)
        {
            launched = true;
            ++missilesLaunched;
        }
    }
    // The reset hangs on the plan, not on the loop above, so it happens even when each cue was
    // skipped.
    if (list.resetHandEffectState)
        resetHandEffectState(frame.caster);
    for (const SkillSoundCue& sound : list.sounds)
    {
        const Vec3& at = sound.onTarget ? targetPosition : casterPosition;
        // The view points into the string held by the plan, which lives until the end of this
        // method.
        const std::optional<std::string_view> name =
            sound.fileName ? std::optional<std::string_view>(*sound.fileName) : std::nullopt;
        // Counted apart from playing: a cue with a slot counts as requested even if the engine
        // then starts no voice.
        if (EffectSoundSlot(sound.cueId, name))
        {
            ++soundCuesRequested;
        }
        if (sounds.play(audio, sound.cueId, name, SkillEffectDistance(at, cameraPosition)))
        {
            ++soundCuesPlayed;
        }
    }
    return launched;
}

bool SkillEffects::PlaySkillEffectCue(std::uint32_t owner, const SkillLevel& skill, const Vec3& cameraPosition,
                                      const Vec3& ownerPosition)
{
    // Variant 0 is fixed here; the log line in the drain asks for the same variant, so change both
    // together.
    const SkillReadyCueRecord cue = SkillReadyCue(skill, 0);
    if (sounds.play(audio, cue.cueId, std::nullopt, SkillEffectDistance(ownerPosition, cameraPosition)))
        ++soundCuesPlayed;
    // A negative effect means that nothing shows in the hands; the sound and the reset are not
    // affected.
    if (cue.effect >= 0)
        startedHandEffects.push_back({owner, cue.effect, cue.group});
    // Every caster's cast makes its hand-effect entry fresh: the motion cues read it as casting.
    resetHandEffectState(owner);
    ++castCuesPlayed;
    return true;
}

void SkillEffects::PlayAttributeEffectCue(std::uint32_t owner, const Vec3& cameraPosition, const Vec3& ownerPosition)
{
    constexpr std::int32_t kAttributeHandEffect = 37;
    // The sound is chosen by its file name, with 0 passed as the cue id.
    if (sounds.play(audio, 0, std::string_view("ef_in_atrbu01.wav"), SkillEffectDistance(ownerPosition, cameraPosition)))
        ++soundCuesPlayed;
    startedHandEffects.push_back({owner, kAttributeHandEffect, 1});
    // Unlike a skill cast, this resets the entry only for the own character. The id comes from the
    // last drain and is 0 before the first one.
    if (owner == ownCharacterId)
        resetHandEffectState(owner);
    ++attributeCuesPlayed;
}

// The positions, party membership and weapon kind are looked up in the locked pass and copied into
// the plans, so the second pass can play sounds and call the feedback without holding up whoever
// else needs the mutex.
void SkillEffects::DrainSkillFrames(WorldView& view, HitFeedback* feedback)
{
    // These lists describe one drain only. Whatever reads them must do so before the next call,
    // and that includes hand effects added by an attribute cue in between.
    startedEffects.clear();
    startedHandEffects.clear();
    takenFrames.clear();
    monsterSkillsShown.clear();
    std::vector<SkillFramePlan> plans;
    {
        std::lock_guard lock(view.state.mutex);
        // The queue's packets come here whole, and the state keeps the emptied queue's room.
        TakenQueue taken(takenQueue_, view.state.skillPackets);
        // Counted before the packets are moved out.
        framesTaken += taken.size();
        // Read once, so that each packet of this drain is decoded with the same layout.
        const bool wide = ExtendedProtocolFlag() != 0;
        const std::uint32_t own = view.state.ownCharacterId;
        ownCharacterId = own;
        // The packets are moved, not copied, so from here on they must be read from takenFrames;
        // the elements left in taken are moved-from.
        takenFrames.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        for (const WorldPacket& packet : takenFrames)
        {
            SkillFramePlan plan;
            if (IsSkillCueFrame(packet.opcode))
            {
                plan.result = DecodeSkillResultFrame(packet, wide);
                const SkillResultFrame& r = plan.result;
                const bool monsterTarget = packet.opcode == 0x0517 || packet.opcode == 0x0518;
                plan.skill = skills != nullptr ? FindSkillDefinition(*skills, r.skillId, r.level) : nullptr;
                const std::optional<Vec3> caster = SkillOwnerPosition(view, r.caster, false);
                std::optional<Vec3> target = SkillOwnerPosition(view, r.target, monsterTarget);
                // Bit 31 keeps a monster apart from a character with the same number: monster 5
                // becomes 0x80000005.
                plan.targetOwner = monsterTarget ? (r.target | 0x80000000u) : r.target;
                if (caster && !target && !monsterTarget)
                {
                    // A character target out of view: the caster stands in its place.
                    target = caster;
                    plan.targetOwner = r.caster;
                }
                plan.resolved = caster && target;
                if (plan.resolved)
                {
                    plan.caster = *caster;
                    plan.target = *target;
                }
                // The facts describe the packet's own target, even when the caster has taken its
                // place as the carrier: targetIsOwn still compares r.target.
                plan.facts.resultKind = r.result;
                plan.facts.level = r.level;
                plan.facts.targetIsMonster = monsterTarget ? 1 : 0;
                plan.facts.casterIsOwn = r.caster == own ? 1 : 0;
                plan.facts.targetIsOwn = !monsterTarget && r.target == own ? 1 : 0;
                plan.facts.casterInParty = IsPartyMember(view, r.caster) ? 1 : 0;
                // Calling an empty std::function throws, hence the test before the call.
                plan.facts.casterWeaponKind = weaponKindOf ? weaponKindOf(r.caster) : 0;
            }
            else if (IsMonsterSkillFrame(packet.opcode))
            {
                plan.monsterFrame = DecodeSkillHitPacket(packet, wide);
                const SkillFrame& f = plan.monsterFrame;
                plan.skill = skills != nullptr ? FindSkillDefinition(*skills, f.skillId, f.level) : nullptr;
                const std::optional<Vec3> source = NearbyMonsterPosition(view, f.source);
                plan.hitFacts.sourceFound = source ? 1 : 0;
                plan.hitFacts.sourceVisualKnown = source ? 1 : 0;
                // Set for a target found among the nearby monsters, and also when the target is
                // the own character.
                plan.hitFacts.targetIsMonster = view.state.nearbyEntities.find(kEntityMonster, f.target) != nullptr ||
                                                        f.target == own
                                                    ? 1
                                                    : 0;
                plan.hitFacts.targetIsOwn = f.target == own ? 1 : 0;
                plan.hitFacts.targetInParty = IsPartyMember(view, f.target) ? 1 : 0;
                const std::optional<Vec3> target = WorldEntityPosition(view, f.target);
                // The target is not needed: when it has no position, the source's is used, so a
                // sound meant for the target is heard at the monster.
                plan.resolved = source.has_value();
                if (source)
                {
                    plan.caster = *source;
                    plan.target = target ? *target : *source;
                }
            }
            else if (packet.opcode == 0x0510 || packet.opcode == 0x0516)
            {
                // A cast starts: caster, target, skill id, level.
                plan.result.opcode = packet.opcode;
                // Caster at byte 0, target at 4, skill id at 8 and level at 10. The cue needs only
                // the caster's position, so the target is not looked up.
                plan.result.caster = PayloadU32At(packet.payload, 0);
                plan.result.target = PayloadU32At(packet.payload, 4);
                plan.result.skillId = PayloadU16At(packet.payload, 8);
                plan.result.level = PayloadByteAt(packet.payload, 10);
                plan.skill = skills != nullptr ? FindSkillDefinition(*skills, plan.result.skillId, plan.result.level)
                                               : nullptr;
                const std::optional<Vec3> caster = SkillOwnerPosition(view, plan.result.caster, false);
                plan.resolved = caster.has_value();
                if (caster)
                    plan.caster = *caster;
            }
            else
            {
                // Effects starting and ending and the counter notice are the skill state's,
                // the characters' ticks the world frame's, and 0x060E is logged as it arrives;
                // the other skill frames have no reader yet.
                if (packet.opcode != 0x050D && packet.opcode != 0x050E && packet.opcode != 0x0525 &&
                    packet.opcode != 0x050F && packet.opcode != 0x060E)
                    ++framesUnread;
                // Skips the plan but not the packet, which stays in takenFrames for the other
                // readers.
                continue;
            }
            plan.opcode = packet.opcode;
            plans.push_back(std::move(plan));
        }
    }
    const Vec3 camera = view.cameraPosition;
    for (const SkillFramePlan& plan : plans)
    {
        const std::uint16_t op = plan.opcode;
        if (IsSkillCueFrame(op))
        {
            const SkillResultFrame& r = plan.result;
            if (feedback != nullptr)
            {
                // Comes before the resolved check, so the hit is passed on even when an end is out
                // of view or the skill has no record; in the latter case the hit type is sent as
                // nullopt.
                feedback->PresentSkillHit(view, op, r.result, r.caster, r.target, r.skillId, r.level,
                                          plan.skill != nullptr ? std::optional<std::uint8_t>(plan.skill->hitType)
                                                                : std::nullopt);
            }
            if (!plan.resolved || plan.skill == nullptr)
            {
                continue;
            }
            // The counters are running totals, so the log line takes the difference to show what
            // this one result added.
            const std::uint64_t effectsBefore = effectCuesStarted;
            const std::uint64_t soundsBefore = soundCuesRequested;
            PlaySkillEffects(r, *plan.skill, plan.facts, plan.targetOwner, camera, plan.caster, plan.target);
            ++resultsPlayed;
            SessionLogPrintf("world: skill %04X skill %u level %u from %u on %u: %llu effect cues, %llu sound cues",
                             op, r.skillId, r.level, r.caster, r.target,
                             static_cast<unsigned long long>(effectCuesStarted - effectsBefore),
                             static_cast<unsigned long long>(soundCuesRequested - soundsBefore));
        }
        else if (op == 0x0510 || op == 0x0516)
        {
            // Both are needed: the ready cue is read from the record, and the sound is placed at
            // the caster.
            if (plan.resolved && plan.skill != nullptr)
            {
                PlaySkillEffectCue(plan.result.caster, *plan.skill, camera, plan.caster);
                SessionLogPrintf("world: cast %04X skill %u level %u by %u: ready cue %d, hand effect %d", op,
                                 plan.result.skillId, plan.result.level, plan.result.caster,
                                 SkillReadyCue(*plan.skill, 0).cueId, SkillReadyCue(*plan.skill, 0).effect);
            }
        }
        else if (IsMonsterSkillFrame(op))
        {
            const SkillFrame& f = plan.monsterFrame;
            // Runs without the resolved check, since the hit facts already say whether the source
            // was found. The record may be null here.
            const SkillHitPresentation shown = BuildSkillHitPresentation(f, plan.skill, plan.hitFacts);
            // The packet carries the bare monster id, so bit 31 is added to match the owner ids
            // used in the started effects.
            const std::uint32_t sourceOwner = f.source | 0x80000000u;
            for (const SkillEffectRequest& effect : shown.effects)
            {
                // A negative effect starts nothing and is not counted.
                if (effect.effect >= 0)
                {
                    StartedSkillEffect started;
                    started.opcode = op;
                    started.effect = effect.effect;
                    started.group = effect.group;
                    // On the ground: the ground effect's parts rain around the target (type 5).
                    started.type = effect.onGround != 0 ? 5 : 0;
                    started.owner = effect.onTarget != 0 ? f.target : sourceOwner;
                    started.start = effect.start;
                    started.param = static_cast<float>(effect.spread);
                    started.height = effect.onGround != 0 ? -0.9 : 0.0;
                    started.caster = sourceOwner;
                    started.target = f.target;
                    startedEffects.push_back(started);
                    ++effectCuesStarted;
                }
            }
            if (shown.missile)
            {
                // The monster's projectile: from the monster (or from the target's own anchor)
                // to the target, bringing the hit effect.
                const SkillMissileRequest& m = *shown.missile;
                StartedSkillEffect started;
                started.opcode = op;
                started.type = 4;
                started.effect = m.hitEffect;
                started.group = m.group;
                started.owner = f.target;
                started.caster = m.source | 0x80000000u;
                // Mode 0 means that the target is a monster and needs bit 31; the other modes name
                // a character, whose id is used as it is.
                started.target = m.mode == 0 ? (m.target | 0x80000000u) : m.target;
                started.missileKind = m.kind;
                started.missileEffect = m.missileEffect;
                started.missileMode = m.mode;
                started.startAtTarget = m.startAtTarget != 0;
                started.skillId = m.skillId;
                started.values = m.values;
                started.result = m.result;
                startedEffects.push_back(started);
                ++effectCuesStarted;
                ++missilesLaunched;
            }
            for (const SkillSoundRequest& sound : shown.sounds)
            {
                const std::optional<std::string_view> name = EffectSoundName(sound.table, sound.entry);
                const Vec3& at = sound.onTarget != 0 ? plan.target : plan.caster;
                // The resolved test keeps out plans whose positions are still zero, as their
                // distance would be measured from the world's origin. An entry without a name is
                // passed over too.
                if (name && plan.resolved && sounds.play(audio, 0, name, SkillEffectDistance(at, camera)))
                {
                    ++soundCuesPlayed;
                }
            }
            // Recorded even when the source was not found, so the later readers still get the
            // frame. Frame and presentation are copied because the plans end with this call; the
            // record is kept only as a pointer.
            monsterSkillsShown.push_back({f, shown, plan.skill});
            ++monsterFramesPresented;
            SessionLogPrintf("world: monster skill %04X skill %u from %u on %u: %zu effects, %zu numbers", op,
                             f.skillId, f.source, f.target, shown.effects.size(), shown.hitNumbers.size());
        }
    }
}

} // namespace native
