// How the skill results of a frame look in the world: each caster plays the motion of its
// skill and weapon (motion 93 for a skill that attacks nobody), an own charge skill runs the
// character to its target with the charge effect on it, and a result on the own character or
// a party member shows its hit effect and floating numbers.

#include "client/app/world_frame.h"
#include "client/features/skills_party/skill_bars_wiring.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_combat_messages.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_hit_presentation.h"
#include "client/foundation/session_log.h"
#include "client/net/skill_packets.h"
#include "client/audio/effect_sounds.h"
#include "client/net/player_status.h"
#include "client/world/actor_motion.h"
#include "client/world/entity_effect_events.h"
#include "client/world/entity_queries.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

// A healing skill's effect kind, and the one whose use only plays the caster's motion anew.
constexpr std::uint16_t kEffectKindHeal = 23;
// applyMonsterSkillResult keeps this kind out of the blows that wait for the caster's motion, so
// its value is taken from the monster at once.
constexpr std::uint16_t kRestartEffectKind = 22;

// Tested last in the dispatch of presentSkillResults, after the value, tick and cast opcodes have
// gone to their own handlers. 0x0517 and 0x0518 name a monster as target when a charge looks for
// its goal; the other two name a character.
bool IsPresentedResult(std::uint16_t op) { return op == 0x0511 || op == 0x0512 || op == 0x0517 || op == 0x0518; }

// A skill's values on a character: who used it on whom and the three values it changed.
constexpr std::uint16_t kCharacterSkillValues = 0x0513;
// The same on a monster.
constexpr std::uint16_t kMonsterSkillValues = 0x0519;
// One beat of a lasting skill on a monster, handled by applyMonsterSkillTick.
constexpr std::uint16_t kMonsterSkillTick = 0x0607;
// One beat of a lasting skill on a character, handled by applyCharacterSkillTick. It moves the own
// gauges when the own character is the target.
constexpr std::uint16_t kCharacterSkillTick = 0x050F;
// Its lines: on the own character, on a party member; the values' names follow message 416.
constexpr std::uint32_t kOwnSkillValueMessage = 1304;
constexpr std::uint32_t kPartySkillValueMessage = 1202;
// The index of a value is added to this base, so the third value of a triple (index 2) is named by
// message 418.
constexpr std::uint32_t kValueNameMessageBase = 416;
constexpr std::uint8_t kSkillValueChatKind = 20;

// A skill's chat line: the skill, who used it and on whom, and where the line carries one, the
// value (its index names it: message 416 on).
SkillChatLine SkillLine(std::uint32_t message, const std::string& skill, const std::string& caster,
                        const std::string& target, std::optional<std::int64_t> value = std::nullopt,
                        std::uint32_t valueIndex = 0)
{
    SkillChatLine line{message, kSkillValueChatKind, {{"<s>", skill}, {"<p>", caster}, {"<t>", target}}, 0};
    // The test is on presence and not on the amount: a value of 0 that is passed in still gets its
    // text and its name, while an absent one gets neither. Callers that want zeros left out must
    // skip them before calling.
    if (value)
    {
        line.substitutions.emplace_back("<v>", std::to_string(*value));
        line.valueNameMessage = kValueNameMessageBase + valueIndex;
    }
    return line;
}

} // namespace

// Weapon kind that helps PlanSkillResultLook choose the caster's motion. The own character's comes
// from the frame's own weapon item, another character's from its main hand slot; 0 is the answer
// for somebody out of view.
std::uint8_t WorldFrame::weaponKindOf(const WorldState& state, std::uint32_t id) const
{
    if (id == state.ownCharacterId)
        return ItemTypeWeaponKind(weaponItemType);
    const auto found = state.nearbyCharacters.characters.find(id);
    // The equipment slots are read only once the appearance is known; until then the character
    // counts as having weapon kind 0.
    if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
        return 0;
    return ItemTypeWeaponKind(found->second.slots[kMainHandEquipmentIndex].itemType);
}

// An empty result means the character is not in view, and callers use it as that test as well as
// for the position. The own character has a place in every case, taken from the frame's position
// rather than from the nearby list.
std::optional<Vec3> WorldFrame::characterPlace(const WorldState& state, std::uint32_t id) const
{
    if (id == state.ownCharacterId)
        return ownPosition_;
    const auto found = state.nearbyCharacters.characters.find(id);
    if (found == state.nearbyCharacters.characters.end())
        return std::nullopt;
    return Vec3{found->second.x, found->second.y, found->second.z};
}

namespace
{

// The own id is tested before the party list, so the own character is reported as Player even if
// the list holds it too.
HitPlace HitPlaceOf(const WorldState& state, std::uint32_t id)
{
    if (id == state.ownCharacterId)
        return HitPlace::Player;
    const std::vector<std::int32_t> members = state.party.memberIds();
    // The party list holds signed ids, so the id is cast to the same type before the comparison.
    return std::find(members.begin(), members.end(), static_cast<std::int32_t>(id)) != members.end()
               ? HitPlace::PartyMember
               : HitPlace::Other;
}

} // namespace

// Call with state.mutex held, as both call sites in presentSkillResults do. The motion id and its
// revision are changed together, because the same motion played twice in a row leaves the id equal
// and only the revision tells the second use from the first.
void WorldFrame::playCasterMotion(WorldState& state, std::uint32_t caster, std::uint32_t motion, std::uint16_t skillId)
{
    if (caster == state.ownCharacterId)
    {
        // A dead own character keeps its current motion; neither the revision nor the counter
        // moves.
        if (state.ownCombat.dead)
            return;
        state.ownCombat.motion.motionId = motion;
        // This revision is also one of the two counters a running charge is given at its start and
        // at each step, so an own motion played during a charge shows up there.
        ++state.ownCombat.motion.revision;
        state.ownCombat.motion.options = {1, 0, 1};
        ++skillMotionsPlayed;
        SessionLogPrintf("skills: own motion %u for skill %u", motion, skillId);
        return;
    }
    const auto found = state.nearbyCharacters.characters.find(caster);
    // A caster out of view has no record to carry the motion, so nothing is played or counted.
    if (found == state.nearbyCharacters.characters.end())
        return;
    found->second.actionId = static_cast<std::int32_t>(motion);
    ++found->second.actionRevision;
    ++skillMotionsPlayed;
    SessionLogPrintf("skills: character %u motion %u for skill %u", caster, motion, skillId);
}

// Runs once over the skill packets taken for the frame. Monster skills prepared elsewhere come
// first, then each packet in arrival order goes to the handler of its opcode. The value and tick
// handlers lock state.mutex themselves and are called without it; the helpers used for a full
// result further down rely on the lock taken in this loop.
void WorldFrame::presentSkillResults(WorldState& state)
{
    presentMonsterSkillLines(state);
    // The tables are dereferenced without a further check here and in the packet handlers, so this
    // return must stay ahead of the loop. The monster lines above do not need them.
    if (!skillTables)
        return;
    const bool wide = ExtendedProtocolFlag() != 0;
    for (const WorldPacket& packet : skillEffects.takenFrames)
    {
        const std::uint16_t op = packet.opcode;
        // There is no continue here on purpose of the flow: the same packet first starts its
        // missile and then goes on to the handler that applies its values.
        if (op == kCharacterSkillValues || op == kMonsterSkillValues)
            launchSkillResultMissile(packet, wide);
        if (op == kCharacterSkillValues)
        {
            applySkillResultText(state, packet, wide);
            continue;
        }
        if (op == kMonsterSkillValues)
        {
            applyMonsterSkillValues(state, packet, wide);
            continue;
        }
        if (op == kMonsterSkillTick)
        {
            applyMonsterSkillTick(state, packet, wide);
            continue;
        }
        if (op == kCharacterSkillTick)
        {
            applyCharacterSkillTick(state, packet, wide);
            continue;
        }
        if (op == 0x0510 || op == 0x0516)
        {
            // A cast starts: its caster plays the cast's motion while it lasts.
            SkillCastNotice cast;
            try
            {
                cast = ReadSkillCastNotice(packet, op);
            }
            catch (const std::exception&)
            {
                // A packet that cannot be parsed is dropped alone; the loop goes on with the next
                // one.
                continue;
            }
            // The motion comes from the skill's record, so a cast whose skill and level are not in
            // the tables plays none.
            if (const SkillLevel* skill = FindSkillDefinition(*skillTables, cast.skillId, cast.level))
            {
                WorldFrameLock lock(state.mutex);
                playCasterMotion(state, cast.casterId, CastMotion(*skill), cast.skillId);
            }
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
        // A failed use shows nothing.
        if (r.kind > 4)
            continue;
        // The record may be missing. From here on skill is passed as a pointer and each user
        // checks it or accepts null, so it must not be dereferenced without a test.
        const SkillLevel* skill = FindSkillDefinition(*skillTables, r.skillId, r.level);
        const std::uint32_t variant = static_cast<std::uint32_t>(NextWorldTickRandom(skillMotionSeed));
        // Held to the end of this iteration, since the plan, the lines, the gauges and the effects
        // below read and change the same world state and must see one consistent picture.
        WorldFrameLock lock(state.mutex);
        const std::uint32_t own = state.ownCharacterId;
        SkillResultFacts facts;
        facts.opcode = op;
        facts.resultKind = r.kind;
        facts.extra = r.trailing;
        facts.place = HitPlaceOf(state, r.targetId);
        facts.casterKnown = r.casterId == own || state.nearbyCharacters.characters.count(r.casterId) != 0;
        // A character result from a caster out of view shows its three values at the target and
        // takes them from the own character when it is the one hit; nothing else of it shows.
        if (op == 0x0511 && !facts.casterKnown)
        {
            // The triple goes into slots 0 to 2. With the target out of view too, no number is
            // placed.
            if (const std::optional<Vec3> at = characterPlace(state, r.targetId))
                placeSkillNumbers(state, *at, r.targetId, {r.values[0], r.values[1], r.values[2]}, r.kind, 0);
            // With an unknown caster the function leaves through its first branch, which only
            // subtracts from the own gauges; the missing skill record and the last argument play
            // no part then.
            applySkillResultToOwnGauges(state, r, skill, facts, true);
            continue;
        }
        // These facts are filled in after the out of view exit because they serve only the plan
        // and the steps that follow it.
        facts.weaponKind = weaponKindOf(state, r.casterId);
        facts.variant = variant;
        facts.values = {r.values[0], r.values[1], r.values[2]};
        facts.hasKindOneEffect = EffectSoundName(1, r.skillId).has_value();
        // The plan decides what this result shows; the steps below carry it out one field at a
        // time. It is made once, before any gauge or motion changes.
        const SkillResultLook look = PlanSkillResultLook(facts, skill);
        if (skill != nullptr && facts.casterKnown && (op == 0x0511 || op == 0x0517))
            postSkillResultLines(state, op, r, *skill, facts.hasKindOneEffect);
        // Runs before playCasterMotion, so a blow that is to land with the caster's motion is
        // registered before that motion is started.
        if (op == 0x0517)
            applyMonsterSkillResult(state, r, skill, facts);
        if (look.casterMotion)
            playCasterMotion(state, r.casterId, *look.casterMotion, r.skillId);
        // The plan may ask for a refresh of a caster that is not in view, hence the second test.
        if (look.refreshCaster && facts.casterKnown)
            QueueEntityRefresh(state, r.casterId);
        // Another character's charge: it runs to where its target stands, with the charge's
        // effect on it.
        if (look.charge && r.casterId != own)
        {
            std::optional<Vec3> target;
            // The opcode says in which list the target id must be looked up: monsters for these
            // two, characters otherwise.
            if (op == 0x0517 || op == 0x0518)
            {
                if (const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, r.targetId))
                {
                    const auto [x, z] = EntityMapPosition(*monster);
                    // A map position has only x and z. The height 0 is a filler that is not copied
                    // to the runner below.
                    target = Vec3{x, 0.0f, z};
                }
            }
            else
            {
                target = characterPlace(state, r.targetId);
            }
            const auto caster = state.nearbyCharacters.characters.find(r.casterId);
            // Both ends are needed: without a target place there is nowhere to run, and without a
            // caster record nobody to move.
            if (target && caster != state.nearbyCharacters.characters.end())
            {
                NearbyPlayer& runner = caster->second;
                runner.target.x = (*target)[0];
                runner.target.z = (*target)[2];
                // Only a character target brings a real height. For a monster the runner keeps the
                // target height it already had.
                if (op != 0x0517 && op != 0x0518)
                    runner.target.y = (*target)[1];
                // The runner may have reached its former target, so the flag is cleared along with
                // setting the new one.
                runner.arrived = false;
                startSkillEffect(op, kChargeEffect, r.casterId, r.casterId, r.skillId);
                SessionLogPrintf("skills: character %u charges to %.1f %.1f", r.casterId,
                                 static_cast<double>((*target)[0]), static_cast<double>((*target)[2]));
            }
        }
        // The charge: the caster runs to where its target stands.
        if (look.charge && r.casterId == own)
        {
            // The own charge does not set a movement target as another character's does; it starts
            // ownCharge, which stepCharge then advances.
            std::optional<Vec3> target;
            if (op == 0x0517 || op == 0x0518)
            {
                if (const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, r.targetId))
                {
                    const auto [x, z] = EntityMapPosition(*monster);
                    // The own height stands in for the monster's, as the map position has none.
                    target = Vec3{x, ownPosition_[1], z};
                }
            }
            else if (r.targetId != own)
            {
                // A charge result that names the own character as its target finds no place, so no
                // charge starts.
                target = characterPlace(state, r.targetId);
            }
            if (target)
            {
                // The skill's own motion was played further up, so the revision recorded here
                // already includes it. Moving this start ahead of playCasterMotion would make the
                // charge's own motion look like a later change.
                ownCharge.start(*target, state.ownCombat.motion.revision, state.ownMotionRevision);
                ++chargesStarted;
                startSkillEffect(op, kChargeEffect, own, own, r.skillId);
                SessionLogPrintf("skills: charge to %.1f %.1f", static_cast<double>((*target)[0]),
                                 static_cast<double>((*target)[2]));
            }
        }
        // The last argument tells whether the plan's hit numbers, placed further down, already
        // cover the values, so that they are not shown twice. Skills of level 100 do not pass
        // through the gauges here.
        if (op == 0x0511 && r.level != 100)
            applySkillResultToOwnGauges(state, r, skill, facts, look.numbers.has_value());
        // A drain takes from the own character and gives the caster its second triple.
        if (look.drain.first && r.targetId == own)
            SubtractStatDelta(state.ownStatus, r.values[0], r.values[1], r.values[2]);
        if (look.drain.second)
        {
            // Only the own character has gauges to fill here; for another caster the gain is just
            // shown.
            if (r.casterId == own)
                AccumulateStatDelta(state.ownStatus, static_cast<std::int32_t>(r.drained[0]),
                                    static_cast<std::int32_t>(r.drained[1]), static_cast<std::int32_t>(r.drained[2]));
            // Drained values use slots 3 to 5, apart from the slots 0 to 2 of the values taken. A
            // drained triple of 12, 0 and 4 gives 12 in slot 3 and 4 in slot 5.
            if (const std::optional<Vec3> at = characterPlace(state, r.casterId))
                placeSkillNumbers(state, *at, r.casterId, {r.drained[0], r.drained[1], r.drained[2]}, r.kind, 3);
        }
        if (look.valueAtTarget)
        {
            // At the target, or at the caster when the target's place is not known.
            std::optional<Vec3> at = characterPlace(state, r.targetId);
            if (!at)
                at = characterPlace(state, r.casterId);
            // Only the first value is shown, and it is filed under the target's id even when it is
            // placed at the caster.
            if (at)
                placeSkillNumbers(state, *at, r.targetId, {r.values[0], 0, 0}, r.kind, 0);
        }
        // A character result on the own character or a party member: its hit effects and
        // numbers.
        if (look.hitEffects.empty() && !look.numbers)
            continue;
        const std::optional<Vec3> at = characterPlace(state, r.targetId);
        // Hit effects and numbers both belong at the target, so without its place neither is
        // started.
        if (!at)
            continue;
        for (const std::int32_t effect : look.hitEffects)
            startSkillEffect(op, effect, r.targetId, r.casterId, r.skillId);
        if (!look.numbers)
            continue;
        // The main effect belongs to the numbers and is started in addition to the hit effects
        // above.
        if (look.numbers->mainEffect)
            startSkillEffect(op, *look.numbers->mainEffect, r.targetId, r.casterId, r.skillId);
        WorldView numbersView = view(state, nullptr);
        for (const SkillHitNumber& number : look.numbers->numbers)
        {
            // Kind and slot come from the plan for each number, unlike placeSkillNumbers, which
            // derives the slot from the position in the triple.
            combat.presentation.PlaceHitNumber(numbersView, *at, -1.0f, number.value, number.kind, number.slot,
                                               r.targetId, false);
            ++skillNumbersShown;
        }
    }
}

// Call with state.mutex held. Despite the name it also serves other characters: it knocks the
// affected one out of its action and places numbers, and only the last part touches the own
// gauges. hitNumbersShown suppresses numbers and never the gauge change.
void WorldFrame::applySkillResultToOwnGauges(WorldState& state, const SkillResult& r, const SkillLevel* skill,
                                             const SkillResultFacts& facts, bool hitNumbersShown)
{
    const std::uint32_t own = state.ownCharacterId;
    if (!facts.casterKnown)
    {
        // From a caster out of view only the values taken from the own character count.
        if (r.targetId == own)
            SubtractStatDelta(state.ownStatus, r.values[0], r.values[1], r.values[2]);
        return;
    }
    // The affected one is the target when its place is known, else the caster.
    const std::uint32_t affected = characterPlace(state, r.targetId) ? r.targetId : r.casterId;
    // Without a record the kind of hit cannot be told, so neither numbers nor gauges change for a
    // caster in view.
    if (skill == nullptr)
        return;
    // The code drives both halves below: 1 takes the first value alone, 2 takes all three, 3 gives
    // all three, and anything else leaves the gauges as they are.
    const std::uint8_t hit = SkillHitKindByResult(*skill, r.kind, r.trailing != 0, facts.hasKindOneEffect);
    if (hit == 2 && NeedsTargetRefresh(*skill, r.kind, facts.hasKindOneEffect))
    {
        // A knocking blow stops what the affected one was doing. Its numbers show here unless
        // the own character's or a party member's hit numbers already did.
        knockSkillTarget(state, affected);
        // Values taken go into slots 0 to 2, values given (hit 3 below) into slots 3 to 5.
        if (!hitNumbersShown)
            if (const std::optional<Vec3> at = characterPlace(state, affected))
                placeSkillNumbers(state, *at, affected, {r.values[0], r.values[1], r.values[2]}, r.kind, 0);
    }
    else if (hit == 3 && !hitNumbersShown)
    {
        if (const std::optional<Vec3> at = characterPlace(state, affected))
            placeSkillNumbers(state, *at, affected, {r.values[0], r.values[1], r.values[2]}, r.kind, 3);
    }
    // The fallback to the caster counts here as well: when the own character used the skill and
    // the target has no known place, the affected one is the own character and its gauges change.
    if (affected != own)
        return;
    switch (hit)
    {
    case 1:
        // The other two values are left out for this kind, so a triple of 30, 5 and 2 costs 30 of
        // the first gauge and nothing else.
        SubtractStatDelta(state.ownStatus, r.values[0], 0, 0);
        break;
    case 2:
        SubtractStatDelta(state.ownStatus, r.values[0], r.values[1], r.values[2]);
        break;
    case 3:
        AccumulateStatDelta(state.ownStatus, static_cast<std::int32_t>(r.values[0]),
                            static_cast<std::int32_t>(r.values[1]), static_cast<std::int32_t>(r.values[2]));
        break;
    default:
        break;
    }
}

// For another character this stops the action in its record; for the own one it ends a running
// skill cast and an item cast. Call with state.mutex held.
void WorldFrame::knockSkillTarget(WorldState& state, std::uint32_t affected)
{
    if (affected != state.ownCharacterId)
    {
        if (state.nearbyCharacters.characters.count(affected) == 0)
            return;
        state.nearbyCharacters.stopAction(affected);
        SessionLogPrintf("skills: character %u knocked out of its action", affected);
        return;
    }
    // Read before the reset, because the log line below still needs to know whether a cast was
    // running.
    const bool wasCasting = ownSkills.casting;
    // The cast fields are cleared together, so no duration, start time or pending target is left
    // over for the next cast.
    ownSkills.casting = false;
    ownSkills.castDuration = 0;
    ownSkills.castStart = 0;
    ownSkills.castTargetPending = false;
    // The callback is optional and may be unset.
    if (cancelItemCast)
        cancelItemCast();
    SessionLogPrintf("skills: own character knocked%s", wasCasting ? ", its cast ends" : "");
}

// Only queues a record in skillEffects.startedEffects; nothing is drawn here. The order of calls
// is the order in the queue.
void WorldFrame::startSkillEffect(std::uint16_t opcode, std::int32_t effectId, std::uint32_t owner,
                                  std::uint32_t caster, std::uint16_t skillId)
{
    StartedSkillEffect effect;
    effect.opcode = opcode;
    effect.effect = effectId;
    // Owner and target are the same for these effects, as each one sits on a single character. A
    // charge passes the runner as caster too.
    effect.owner = effect.target = owner;
    effect.caster = caster;
    effect.skillId = skillId;
    skillEffects.startedEffects.push_back(effect);
}

// Places one number for each value that is not zero. Slots follow the position in the triple and
// do not close up: with firstSlot 3, the values 5, 0 and 7 land in slots 3 and 5. Callers use 0
// for the ordinary triple and 3 for drains and values given.
void WorldFrame::placeSkillNumbers(WorldState& state, const Vec3& at, std::uint32_t id,
                                   const std::array<std::uint32_t, 3>& values, std::uint8_t kind,
                                   std::uint8_t firstSlot)
{
    WorldView numbersView = view(state, nullptr);
    for (std::uint8_t i = 0; i < 3; ++i)
    {
        if (values[i] == 0)
            continue;
        // The -1.0f goes where applyMonsterSkillResult passes the drawn monster's height; callers
        // here have a position but no such height.
        combat.presentation.PlaceHitNumber(numbersView, at, -1.0f, values[i], kind,
                                           static_cast<std::uint8_t>(firstSlot + i), id, false);
        ++skillNumbersShown;
    }
}

// Reads only the packet header and the skill tables, so it needs no world lock. A missile is one
// more entry in startedEffects, and the packet's values are still applied by its own handler
// afterwards.
void WorldFrame::launchSkillResultMissile(const WorldPacket& packet, bool wide)
{
    std::size_t offset = 0;
    SkillResult r;
    try
    {
        r = ReadSkillResultHeader(packet.payload, offset, wide);
    }
    catch (const std::exception&)
    {
        return;
    }
    const bool monster = packet.opcode == kMonsterSkillValues;
    // The high bit marks a monster id, so monster 5 becomes 0x80000005 and cannot be taken for
    // character 5. The plain id stays in r for other uses.
    const std::uint32_t target = monster ? (r.targetId | 0x80000000u) : r.targetId;
    const std::array<std::int32_t, 3> values{static_cast<std::int32_t>(r.values[0]),
                                             static_cast<std::int32_t>(r.values[1]),
                                             static_cast<std::int32_t>(r.values[2])};
    // The record may be null here. An empty result means the skill throws nothing, and then no
    // entry is queued.
    if (const std::optional<StartedSkillEffect> missile =
            SkillResultMissile(packet.opcode, r.kind, r.casterId, target, r.skillId, r.level, values,
                               FindSkillDefinition(*skillTables, r.skillId, r.level)))
    {
        skillEffects.startedEffects.push_back(*missile);
        SessionLogPrintf("skills: skill %u flies missile kind %d to %u", static_cast<unsigned>(r.skillId),
                         missile->missileKind, target);
    }
}

// Applies the values a skill changed on a character. When both sides are in view and the record is
// known, the full path writes lines, moves the own gauges and may hold the character; otherwise
// the shorter path at the end shows the numbers and, depending on the style, takes values or
// writes simple lines.
void WorldFrame::applySkillResultText(WorldState& state, const WorldPacket& packet, bool wide)
{
    std::size_t offset = 0;
    const SkillResult r = ReadSkillResultHeader(packet.payload, offset, wide);
    // With nothing changed, the packet ends here, before any line, number or movement hold.
    if (r.values[0] == 0 && r.values[1] == 0 && r.values[2] == 0)
        return;
    const SkillLevel* skill = FindSkillDefinition(*skillTables, r.skillId, r.level);
    // The NPC table's skills must be known; a player skill's values show without their record.
    if (r.level == 100 && skill == nullptr)
        return;
    WorldFrameLock lock(state.mutex);
    const std::uint32_t own = state.ownCharacterId;
    const bool casterKnown = r.casterId == own || state.nearbyCharacters.characters.count(r.casterId) != 0;
    // Style 0 (the cast's end, skill 193) tells nothing; 1 (a caster out of view or an NPC
    // skill) shows the numbers alone; 2 also writes the lines.
    const std::uint8_t style = HitNumberStyle(r.skillId, r.level, casterKnown);
    if (style == 0)
        return;
    // Reads the character list, so it may be called only while the lock above is held.
    const auto nameOf = [&](std::uint32_t id) { return characterName(state, id); };
    const std::optional<Vec3> casterAt = characterPlace(state, r.casterId);
    const std::optional<Vec3> targetAt = characterPlace(state, r.targetId);
    // Style 2 alone does not lead in here: a missing record or a missing place sends the result to
    // the simple path below.
    if (style == 2 && skill != nullptr && casterAt && targetAt)
    {
        // Both in view: the lines tell who used the skill on whom, and healing as healing.
        SkillRelation relation;
        // The relation tells SkillValueEntries who is who, from which it picks the message and the
        // wording side of the result.
        relation.casterOwn = r.casterId == own;
        relation.affectedOwn = r.targetId == own;
        relation.casterIsAffected = r.casterId == r.targetId;
        relation.casterInParty = IsPartyMember(state, r.casterId);
        relation.affectedInParty = IsPartyMember(state, r.targetId);
        const SkillValueResult values =
            SkillValueEntries(*skill, r.kind, {r.values[0], r.values[1], r.values[2]}, relation, false);
        // An invalid combination ends the packet before the gauges, the lines and the numbers, so
        // none of them can show a part of it.
        if (!values.valid)
            return;
        if (r.targetId == own)
        {
            // The own gauges take the values; a harmful skill may also hold or push the character.
            if (values.healing)
                AccumulateStatDelta(state.ownStatus, static_cast<std::int32_t>(r.values[0]),
                                    static_cast<std::int32_t>(r.values[1]), static_cast<std::int32_t>(r.values[2]));
            else
            {
                SubtractStatDelta(state.ownStatus, r.values[0], r.values[1], r.values[2]);
                // Takes the caster's x and z, then the target's. A healing result does not come
                // here, so it cannot hold or push the character.
                ownSkills.movementLock.applySkill(*skill, r.casterId, (*casterAt)[0], (*casterAt)[2], (*targetAt)[0],
                                                  (*targetAt)[2]);
            }
        }
        postSkillValueLines(*skill, r.skillId, values, nameOf(r.casterId), nameOf(r.targetId));
        placeSkillNumbers(state, *targetAt, r.targetId, {r.values[0], r.values[1], r.values[2]}, r.kind, 0);
        return;
    }
    // From a caster out of view or an NPC skill the values are taken from the own gauges.
    if (style == 1 && r.targetId == own)
        SubtractStatDelta(state.ownStatus, r.values[0], r.values[1], r.values[2]);
    // A style 2 result that arrives here leaves the own gauges alone; only style 1 subtracts
    // above.
    const HitPlace place = HitPlaceOf(state, r.targetId);
    // 0 stands for no message and keeps the loop below from running. Lines are thus written for
    // style 2 on the own character or a party member, and for nobody else.
    const std::uint32_t message = style != 2                    ? 0
                                  : place == HitPlace::Player      ? kOwnSkillValueMessage
                                  : place == HitPlace::PartyMember ? kPartySkillValueMessage
                                                                   : 0;
    for (std::uint32_t i = 0; i < 3 && message != 0; ++i)
    {
        const std::uint32_t value = r.values[i];
        if (value == 0)
            continue;
        // The index goes along to name the value: the second one (index 1) is named by message
        // 417. A skill without a record gives an empty name.
        ownSkills.chatLines.push_back(SkillLine(message, skill != nullptr ? skill->name : std::string(),
                                                nameOf(r.casterId), nameOf(r.targetId), value, i));
    }
    // Placed whether or not a line was written.
    if (const std::optional<Vec3> at = characterPlace(state, r.targetId))
        placeSkillNumbers(state, *at, r.targetId, {r.values[0], r.values[1], r.values[2]}, r.kind, 0);
}

// Writes one chat line for each entry, all with the one message chosen for the result. The entry's
// gauge serves as the value index, so gauge 2 is named by message 418.
void WorldFrame::postSkillValueLines(const SkillLevel& skill, std::uint16_t skillId, const SkillValueResult& values,
                                     const std::string& casterName, const std::string& affectedName)
{
    // A result may be valid and still have no message; its values are then applied and shown by
    // the caller without a line.
    if (!values.messageId)
        return;
    for (const SkillValueEntry& entry : values.entries)
        ownSkills.chatLines.push_back(
            SkillLine(*values.messageId, skill.name, casterName, affectedName, entry.value, entry.gauge));
    if (!values.entries.empty())
        SessionLogPrintf("skills: %zu value lines for skill %u (message %u)", values.entries.size(), skillId,
                         *values.messageId);
}

// Parses the packet and finds the record before locking, then leaves the work to
// giveMonsterSkillValues in its ordinary mode, where the first value may heal or hurt.
void WorldFrame::applyMonsterSkillValues(WorldState& state, const WorldPacket& packet, bool wide)
{
    std::size_t offset = 0;
    SkillResult r;
    try
    {
        r = ReadSkillResultHeader(packet.payload, offset, wide);
    }
    catch (const std::exception&)
    {
        return;
    }
    // The monster table's skills (level 100) tell no values here.
    const SkillLevel* skill = r.level == 100 ? nullptr : FindSkillDefinition(*skillTables, r.skillId, r.level);
    if (skill == nullptr)
        return;
    WorldFrameLock lock(state.mutex);
    giveMonsterSkillValues(state, r, *skill, false);
}

// Shared by the value packet (addOnly false) and a helping skill's result (addOnly true). The flag
// settles when the hit points change: before the entries are checked when only adding, after it
// otherwise. Call with state.mutex held. A true return means that the monster and the caster were
// both found, not that a line was written.
bool WorldFrame::giveMonsterSkillValues(WorldState& state, const SkillResult& r, const SkillLevel& skill, bool addOnly)
{
    const std::uint32_t own = state.ownCharacterId;
    const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, r.targetId);
    const bool casterKnown = r.casterId == own || state.nearbyCharacters.characters.count(r.casterId) != 0;
    if (monster == nullptr || !casterKnown)
        return false;
    // A helping skill's result adds its first value to a monster still alive (never past its
    // known maximum).
    if (addOnly && !monster->dead)
        state.nearbyEntities.changeHitPoints(r.targetId, r.values[0], true);
    // The affected side keeps its defaults, since a monster is neither the own character nor a
    // party member.
    SkillRelation relation;
    relation.casterOwn = r.casterId == own;
    relation.casterInParty = IsPartyMember(state, r.casterId);
    const SkillValueResult values =
        SkillValueEntries(skill, r.kind, {r.values[0], r.values[1], r.values[2]}, relation, false);
    // When only adding, the hit points were already handled above, so the result still counts as
    // done although no line or number follows.
    if (!values.valid)
        return addOnly;
    // The first value heals or hurts the monster.
    if (!addOnly)
        state.nearbyEntities.changeHitPoints(r.targetId, r.values[0], values.healing);
    postSkillValueLines(skill, r.skillId, values, characterName(state, r.casterId),
                        NearbyMonsterName(view(state, nullptr), r.targetId));
    // The monster pointer is used again after the hit point change, so that call must leave the
    // record in place in the list.
    const auto [x, z] = EntityMapPosition(*monster);
    placeSkillNumbers(state, Vec3{x, ownPosition_[1], z}, r.targetId, {r.values[0], r.values[1], r.values[2]}, r.kind, 0);
    // Only a harmful result refreshes the caster.
    if (!values.healing)
        QueueEntityRefresh(state, r.casterId);
    return true;
}

void WorldFrame::applyMonsterSkillResult(WorldState& state, const SkillResult& r, const SkillLevel* skill,
                                         const SkillResultFacts& facts)
{
    if (skill == nullptr)
        return;
    const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, r.targetId);
    const std::uint8_t target = SkillTargetKind(*skill);
    const std::uint8_t attack = SkillAttackKind(*skill);
    const std::uint16_t effect = SkillEffectKindOf(*skill);
    // Skills that strike at a monster (aimed at enemies, with an attack of some kind).
    const bool monsterHit = (target == 1 || target == 3 || target == 5) && attack != 0;
    // The caster's side of a result on a drawn monster: numbers, or a weapon skill's blow that
    // lands with the caster's motion and so takes the monster's hit points itself.
    if (monster != nullptr && facts.casterKnown && r.level != 100)
    {
        // A monster that is known but not drawn skips this part, so its damage is not handed to a
        // motion and is taken directly below.
        WorldView drawnView = view(state, nullptr);
        if (const std::optional<DrawnPlacement> drawn = DrawnMonster(drawnView, r.targetId))
        {
            if (effect == kEffectKindHeal)
            {
                // A heal shows its first value alone and then goes on to the checks below.
                placeSkillNumbers(state, drawn->position, r.targetId, {r.values[0], 0, 0}, r.kind, 0);
            }
            else if (NeedsTargetRefresh(*skill, r.kind, facts.hasKindOneEffect))
            {
                // These numbers use the drawn height, and the slot is the position in the triple,
                // with zeros skipped. The function does not return afterwards, so a striking skill
                // still takes its hit points below.
                for (std::uint8_t i = 0; i < 3; ++i)
                {
                    if (r.values[i] == 0)
                        continue;
                    combat.presentation.PlaceHitNumber(drawnView, drawn->position, drawn->height, r.values[i], r.kind,
                                                       i, r.targetId, true);
                    ++skillNumbersShown;
                }
            }
            else if ((attack == 1 || attack == 2) && monsterHit && effect != kRestartEffectKind)
            {
                // The blow is handed to the caster's motion (effect kind 22 only plays the motion
                // anew, below, and its value is taken at once).
                combat.presentation.BeginSkillBlow(drawnView, r.casterId, r.targetId, r.kind,
                                                   {r.values[0], r.values[1], r.values[2]});
                SessionLogPrintf("skills: skill %u blow on monster %u lands with the motion of %u", r.skillId,
                                 r.targetId, r.casterId);
                // This return is what keeps the damage single: the blow now carries the values,
                // and going on would take them from the monster a second time at once.
                return;
            }
        }
    }
    if (monsterHit)
    {
        // An unknown monster has no hit points to change, and the log line below reads through the
        // pointer.
        if (monster == nullptr)
            return;
        // Only the first value is damage to a monster; the other two of the triple do not change
        // it.
        state.nearbyEntities.applyDamage(r.targetId, r.values[0]);
        SessionLogPrintf("skills: skill %u took %u from monster %u (%u left%s)", r.skillId, r.values[0], r.targetId,
                         monster->hitPoints, monster->dead ? ", dead" : "");
        return;
    }
    // The call comes last in the condition because it changes state and must run only when the
    // other tests hold. Its true return also shows that the monster was found, so the log may read
    // its hit points.
    if (IsMagicOrOtherSkill(*skill) && target == 2 && r.kind < 2 && giveMonsterSkillValues(state, r, *skill, true))
        SessionLogPrintf("skills: skill %u gave %u to monster %u (%u now)", r.skillId, r.values[0], r.targetId,
                         monster->hitPoints);
}

// Unlike a value packet, a tick writes no chat line. It changes the hit points by the first value
// and shows all three as numbers.
void WorldFrame::applyMonsterSkillTick(WorldState& state, const WorldPacket& packet, bool wide)
{
    MonsterSkillTick tick;
    try
    {
        tick = ParseMonsterSkillTick(packet, wide);
    }
    catch (const std::exception&)
    {
        return;
    }
    const SkillLevel* skill = FindSkillDefinition(*skillTables, tick.skillId, tick.skillLevel);
    if (skill == nullptr)
        return;
    // A lasting skill on a monster: the first value heals it (a skill aimed at monsters of the
    // own side) or hurts it, and each value shows at the monster.
    const bool healing = IsTargetType4(*skill);
    // The healing flag settles two things below: the direction of the hit point change and the
    // slots, 3 to 5 for a heal and 0 to 2 for harm.
    WorldFrameLock lock(state.mutex);
    const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, tick.monsterId);
    // Without the monster there is neither a gauge to change nor a place for the numbers.
    if (monster == nullptr)
        return;
    state.nearbyEntities.changeHitPoints(tick.monsterId, tick.values[0], healing);
    const auto [x, z] = EntityMapPosition(*monster);
    placeSkillNumbers(state, Vec3{x, ownPosition_[1], z}, tick.monsterId, {tick.values[0], tick.values[1], tick.values[2]},
                      0, healing ? 3 : 0);
}

// Numbers show for any character in view, but only the own character's gauges are changed.
void WorldFrame::applyCharacterSkillTick(WorldState& state, const WorldPacket& packet, bool wide)
{
    SkillEffectValues tick;
    try
    {
        tick = ReadSkillEffectValues(packet, wide);
    }
    catch (const std::exception&)
    {
        return;
    }
    const SkillLevel* skill = FindSkillDefinition(*skillTables, tick.skillId, tick.level);
    if (skill == nullptr)
        return;
    // A lasting heal (target kind 4) gives its values back; any other lasting skill takes them.
    const bool healing = IsTargetType4(*skill);
    const std::array<std::uint32_t, 3> values{tick.values[0], tick.values[1], tick.values[2]};
    WorldFrameLock lock(state.mutex);
    const bool own = tick.targetId == state.ownCharacterId;
    const std::optional<Vec3> at =
        own ? std::optional<Vec3>(ownPosition_) : characterPlace(state, tick.targetId);
    // The place and the gauges are separate matters: a target out of view loses the numbers but is
    // still counted and logged below.
    if (at)
        placeSkillNumbers(state, *at, tick.targetId, values, 0, healing ? 3 : 0);
    if (own)
    {
        if (healing)
            AccumulateStatDelta(state.ownStatus, static_cast<std::int32_t>(values[0]),
                                static_cast<std::int32_t>(values[1]), static_cast<std::int32_t>(values[2]));
        else
            SubtractStatDelta(state.ownStatus, values[0], values[1], values[2]);
    }
    ++characterTicksApplied;
    SessionLogPrintf("skills: tick of skill %u on %u: %u %u %u%s", tick.skillId, tick.targetId, values[0],
                     values[1], values[2], healing ? " healed" : "");
}

// Works on results that were prepared before, each with its frame, its skill record and what to
// show. For each one the lines come first, then the numbers, then applyMonsterSkillOutcome changes
// the world, so names and places are read as they were before the blow.
void WorldFrame::presentMonsterSkillLines(WorldState& state)
{
    if (skillEffects.monsterSkillsShown.empty())
        return;
    // Held over the whole list, because the view made next and the lookups for each entry read the
    // shared state. The outcome helper relies on it too.
    WorldFrameLock lock(state.mutex);
    WorldView numbersView = view(state, nullptr);
    for (const SkillEffects::MonsterSkillShown& used : skillEffects.monsterSkillsShown)
    {
        const SkillFrame& f = used.frame;
        // The target id is looked up among the monsters first; one not found there is treated as a
        // character for its name, its place and its outcome.
        const bool monsterTarget = state.nearbyEntities.find(kEntityMonster, f.target) != nullptr;
        const std::string source = NearbyMonsterName(numbersView, f.source);
        const std::string target =
            monsterTarget ? NearbyMonsterName(numbersView, f.target) : characterName(state, f.target);
        for (const SkillChatRequest& m : used.shown.messages)
        {
            // hasValue, not the amount, decides whether the line carries a value, so a value of 0
            // can still be written.
            ownSkills.chatLines.push_back(SkillLine(
                static_cast<std::uint32_t>(m.messageId), used.skill != nullptr ? used.skill->name : std::string(),
                source, target, m.hasValue != 0 ? std::optional<std::int64_t>(m.value) : std::nullopt,
                static_cast<std::uint32_t>(m.valueIndex)));
        }
        const std::optional<Vec3> at =
            monsterTarget ? NearbyMonsterPosition(numbersView, f.target) : WorldEntityPosition(numbersView, f.target);
        std::size_t placed = 0;
        for (const SkillNumberRequest& n : used.shown.hitNumbers)
        {
            // Numbers kept for the monster's own bookkeeping are not shown.
            if (n.shown == 0 || !at)
                continue;
            // The slot of a number is passed through the shared context, so the old context is put
            // back after each number. Left in place, this slot would carry over to numbers placed
            // later by other callers.
            const HitNumberContext saved = combat.presentation.context;
            combat.presentation.context = HitNumberContext{};
            combat.presentation.context.valueSlot = n.slot;
            combat.presentation.PlaceHitNumber(numbersView, *at, -1.0f, static_cast<std::uint32_t>(n.value), n.result,
                                               n.index, f.target, monsterTarget);
            combat.presentation.context = saved;
            ++skillNumbersShown;
            ++placed;
        }
        // Something that showed neither a line nor a number is not logged here, though its outcome
        // is still applied below.
        if (!used.shown.messages.empty() || placed != 0)
            SessionLogPrintf("skills: monster %u skill %u on %u: %zu lines, %zu numbers", f.source, f.skillId,
                             f.target, used.shown.messages.size(), placed);
        applyMonsterSkillOutcome(state, numbersView, used, monsterTarget);
    }
}

// Carries out the parts of the prepared result that change the world, each guarded by its own
// flag: flinch, values, the monster's motion, a kept hit and a push. Names of the steps taken
// gather in done for one log line, such as " reaction values". Call with state.mutex held.
void WorldFrame::applyMonsterSkillOutcome(WorldState& state, WorldView& numbersView,
                                          const SkillEffects::MonsterSkillShown& used, bool monsterTarget)
{
    const SkillFrame& f = used.frame;
    const SkillHitPresentation& shown = used.shown;
    const std::uint32_t own = state.ownCharacterId;
    // A monster target was already found in the list by the caller, so only a character needs its
    // place checked.
    const bool targetInView = monsterTarget || WorldEntityPosition(numbersView, f.target).has_value();
    std::string done;
    // The target flinches: a monster plays its hit reaction, a character its hit motion.
    if (shown.targetHitReaction && targetInView)
    {
        // The reaction itself takes nothing: both branches pass zero amounts, and the values are
        // taken by the next step. A dead monster does not flinch.
        if (monsterTarget)
        {
            const NearbyEntity* hit = state.nearbyEntities.find(kEntityMonster, f.target);
            if (hit != nullptr && !hit->dead)
                state.nearbyEntities.applyHit(f.target, 0, 0, false, std::nullopt);
        }
        else
            combat.feedback.hitMarks.emplace_back(f.target, 0);
        done += " reaction";
    }
    // The blow's values leave the target's gauges.
    if (shown.hitValuesSet && targetInView)
    {
        // Negative values become 0 before the cast; without that, -1 would turn into 4294967295
        // taken from the gauge.
        const std::array<std::uint32_t, 3> taken{static_cast<std::uint32_t>(std::max(shown.hitValues[0], 0)),
                                                 static_cast<std::uint32_t>(std::max(shown.hitValues[1], 0)),
                                                 static_cast<std::uint32_t>(std::max(shown.hitValues[2], 0))};
        // A monster loses the first value only, while a character hit gets the whole triple and
        // the result kind.
        if (monsterTarget)
            state.nearbyEntities.changeHitPoints(f.target, taken[0], false);
        else
            combat.feedback.ApplyEntityHit(numbersView, f.target, f.result, taken);
        done += " values";
    }
    // The monster swings its skill's attack clip.
    const NearbyEntity* source = state.nearbyEntities.find(kEntityMonster, f.source);
    // The monster is looked up after the target's values were taken, so the dead test sees the
    // state they left behind.
    if (shown.sourceMotion && source != nullptr && !source->dead)
    {
        state.nearbyEntities.requestMotion(f.source, static_cast<std::uint32_t>(*shown.sourceMotion));
        done += " motion " + std::to_string(*shown.sourceMotion);
    }
    // A thrown attack or a projectile: the hit is kept for the monster, not yet under way (its
    // next attack lands first and takes over the drain the fourth value gives back to it).
    if (shown.pendingHit != 0 && source != nullptr)
    {
        // The kept hits are stored by attacker, one for each monster. An earlier one is resolved
        // here first, because the assignment below would overwrite it.
        combat.presentation.ResolveAttackPresentation(numbersView, true, f.source);
        PendingAttack kept;
        kept.targetIsMonster = monsterTarget;
        kept.target = f.target;
        kept.kind = shown.pendingResult;
        for (std::size_t i = 0; i < 3; ++i)
            kept.values[i] = static_cast<std::uint32_t>(shown.pendingValues[i]);
        kept.engaged = false;
        // A missing or negative fourth value counts as no drain.
        kept.drain = static_cast<std::uint32_t>(std::max(shown.pendingFourth.value_or(0), 0));
        combat.presentation.pending[{kAttackerMonster, f.source}] = kept;
        done += " pending " + std::to_string(shown.pendingHit);
    }
    // A pushing skill on the own character takes its control away from the monster.
    if (shown.stateFlagD != 0 && f.target == own && used.skill != nullptr)
    {
        // The push is worked out from the monster's place towards the own one, so a monster
        // without a known position pushes nobody.
        const std::optional<Vec3> from = NearbyMonsterPosition(numbersView, f.source);
        const Vec3 at = ownPosition_;
        // The lock on movement is applied inside the condition; its answer decides whether the
        // push is logged.
        if (from && ownSkills.movementLock.applySkill(*used.skill, f.source, (*from)[0], (*from)[2], at[0], at[2]))
            done += " pushed";
    }
    if (!done.empty())
        SessionLogPrintf("skills: monster %u skill %u on %u:%s", f.source, f.skillId, f.target, done.c_str());
}

// Somebody out of view has an empty name, and lines that mention them are written with that empty
// name. Reads the character list, so the lock must be held.
std::string WorldFrame::characterName(const WorldState& state, std::uint32_t id) const
{
    if (id == state.ownCharacterId)
        return state.ownName;
    const auto found = state.nearbyCharacters.characters.find(id);
    return found != state.nearbyCharacters.characters.end() ? found->second.name : std::string();
}

// Builds the chat lines of a full result, for a monster target from the caster's side and for a
// character from both sides, then queues them in the same way. It reads names and places but
// changes no gauges.
void WorldFrame::postSkillResultLines(WorldState& state, std::uint16_t opcode, const SkillResult& r,
                                      const SkillLevel& skill, bool hasKindOneEffect)
{
    const std::uint32_t own = state.ownCharacterId;
    const std::array<std::uint32_t, 3> values{r.values[0], r.values[1], r.values[2]};
    std::vector<SkillResultMessage> lines;
    std::string affectedName;
    if (opcode == 0x0517)
    {
        // On a monster in view: the caster's side alone.
        if (state.nearbyEntities.find(kEntityMonster, r.targetId) == nullptr)
            return;
        lines = MonsterSkillResultMessages(skill, r.kind, values, r.casterId == own, IsPartyMember(state, r.casterId),
                                           hasKindOneEffect);
        affectedName = NearbyMonsterName(view(state, nullptr), r.targetId);
    }
    else
    {
        // The affected one is the target when its place is known, else the caster.
        const std::uint32_t affected = characterPlace(state, r.targetId) ? r.targetId : r.casterId;
        // The same fallback as in applySkillResultToOwnGauges, so the line names the one whose
        // gauges that function changes. A skill on somebody out of view thus reads as used on its
        // caster.
        SkillRelation relation;
        relation.casterOwn = r.casterId == own;
        relation.affectedOwn = affected == own;
        relation.casterIsAffected = r.casterId == affected;
        relation.casterInParty = IsPartyMember(state, r.casterId);
        relation.affectedInParty = IsPartyMember(state, affected);
        lines = CharacterSkillResultMessages(skill, r.kind, r.trailing, values, relation, hasKindOneEffect);
        affectedName = characterName(state, affected);
    }
    const std::string casterName = characterName(state, r.casterId);
    for (const SkillResultMessage& line : lines)
    {
        // A negative value index marks a line without a value. Otherwise it picks the amount and
        // its name together: index 1 takes the second value and message 417.
        ownSkills.chatLines.push_back(
            line.value >= 0 ? SkillLine(line.id, skill.name, casterName, affectedName,
                                        values[static_cast<std::size_t>(line.value)],
                                        static_cast<std::uint32_t>(line.value))
                            : SkillLine(line.id, skill.name, casterName, affectedName));
    }
    if (!lines.empty())
        SessionLogPrintf("skills: %zu combat lines for skill %u (first %u)", lines.size(), r.skillId, lines.front().id);
}

// Gives the own character's movement for this frame while a charge runs, and nothing when there is
// none or when it ends in this step. The position itself is not changed here; the caller gets the
// displacement.
std::optional<Vec3> WorldFrame::stepCharge(WorldState& state, float seconds)
{
    if (!ownCharge.active)
        return std::nullopt;
    std::uint64_t counterA = 0, counterB = 0;
    {
        // The lock covers just the copying of the two counters. The step compares against these
        // copies and runs without holding it.
        WorldFrameLock lock(state.mutex);
        counterA = state.ownCombat.motion.revision;
        counterB = state.ownMotionRevision;
    }
    // The counters match the pair given to ownCharge.start, so a motion begun since then can be
    // told from the charge's own. A held movement lock is passed in as well.
    const ChargeStep step = ownCharge.step(ownPosition_, seconds, ownSkills.movementLock.held != 0, counterA, counterB);
    // The direction is a pair of x and z, so a run along z gives yaw 0 and one along x gives a
    // quarter turn. It is set before the end test, so the last step can still turn the character.
    if (step.hasDirection)
        ownYaw_ = std::atan2(step.direction[0], step.direction[1]);
    if (!step.active)
    {
        SessionLogPrintf("skills: charge ended at %.1f %.1f", static_cast<double>(ownPosition_[0]),
                         static_cast<double>(ownPosition_[2]));
        return std::nullopt;
    }
    // The move is flat: its second part goes to z, and the height is left at 0.
    return Vec3{step.move[0], 0.0f, step.move[1]};
}

// Bundles the bars' state with callbacks into this frame. The initialisers are matched by
// position, so their order must follow the members of SkillBarsFrame. The callbacks capture this
// and must not be called after the WorldFrame is gone.
SkillBarsFrame WorldFrame::skillBarsFrame()
{
    return SkillBarsFrame{skillBars,
                          ownSkills,
                          quickSlots,
                          statWindow,
                          battlefieldWindow,
                          itemCastTimes,
                          [this](WorldState& state, std::uint16_t skillId, std::uint32_t nowMs)
                          { useSkill(state, skillId, nowMs); },
                          [this](WorldState& state, std::uint32_t key, std::uint32_t nowMs)
                          { return cancelOwnEffect(state, key, nowMs); },
                          [this](WorldState& state, std::uint16_t action) { RunBasicAction(state, action); },
                          [this](WorldState& state, std::size_t page, std::size_t cell, std::uint32_t nowMs)
                          { useQuickSlot(state, page, cell, nowMs); },
                          [this](WorldState& state, std::uint32_t nowMs) { useRevolverSkill(state, nowMs); },
                          [this](WorldState& state, std::size_t cell) { return usePotionCell(state, cell); },
                          [this](WorldState& state, std::size_t cell, std::uint32_t nowMs)
                          { return usePotionKey(state, cell, nowMs); }};
}

} // namespace native
