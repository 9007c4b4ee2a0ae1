/*
 * Keeps the own character's skill state in step with the server and decides what pressing a skill
 * leads to. enterWorld resets the state, processPackets runs each frame through the target
 * tracking and then the main dispatch, and advanceCooldowns and updateTimers move time forward.
 * DecideSkillUse just reads the state and hands back a request or a message for its caller to act
 * on. The range and cooldown bonuses are running sums shared by passives and active effects, so
 * whatever adds a share must be matched by one removal.
 */
#include "client/features/skills_party/skill_state.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_use.h"

#include "client/data/tables/skill_tables.h"
#include "client/net/world_packets.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// The signed view of the unsigned difference keeps this right across the clock's wrap. With since
// 0xFFFFFFF0, span 0x20 and now 0x10, the sum comes to 0, so the time is reached. It holds while
// now and the deadline are less than 2^31 ms apart.
bool SkillTimeReached(std::uint32_t nowMs, std::uint32_t since, std::uint32_t span)
{
    return static_cast<std::int32_t>(nowMs - since - span) >= 0;
}

} // namespace

// Passing an open gate does not shut it; the caller must call close for that. A closed gate opens
// by itself once more than 1000 ms have gone by, so a reply that is lost cannot block requests for
// good. At exactly 1000 ms it is still shut.
bool SkillRequestGate::tryOpen(std::uint32_t nowMs)
{
    if (open)
        return true;
    if (nowMs - closedAt > 1000)
    {
        open = true;
        return true;
    }
    return false;
}

void SkillRequestGate::close(std::uint32_t nowMs)
{
    open = false;
    closedAt = nowMs;
}

void SkillRequestGate::reopen()
{
    open = true;
    closedAt = 0;
}

// Returns 0 for a status that has no line of its own, which handleResult takes as nothing to
// print. Status 6 splits in two: 214 when a gauge was too low, otherwise 313.
std::uint32_t SkillFailureMessage(std::uint8_t status, bool gauge2Short, bool gauge1Short)
{
    switch (status)
    {
    case 5:
        return 312;
    case 6:
        return gauge2Short || gauge1Short ? 214 : 313;
    case 7:
        return 314;
    case 8:
        return 315;
    case 9:
        return 215;
    case 10:
        return 316;
    case 11:
        return 317;
    default:
        return 0;
    }
}

// Null when no tables are set or the lookup finds nothing, so callers have to check before use.
const SkillLevel* SkillState::definition(std::uint16_t skillId, std::uint8_t level) const
{
    return tables != nullptr ? FindSkillDefinition(*tables, skillId, level) : nullptr;
}

// Clears the old state first, even when no tables are set, then rebuilds the skills and effects
// and sums their bonuses. Returns how many of the login debuffs were taken in.
std::size_t SkillState::enterWorld(const std::vector<LearnedSkillRecord>& records,
                                   const std::vector<LoginDebuffRecord>& debuffs, std::uint32_t nowMs)
{
    learned.clear();
    lastCooldownTickNs = 0;
    rangeBonus = 0;
    cooldownReduction = 0;
    activeEffects.clear();
    newEffectMarks.clear();
    movementLock = {};
    notice = {};
    buffClass = 1;
    std::size_t applied = 0;
    if (tables != nullptr)
    {
        learned.rebuild(records, *tables);
        for (const LearnedSkill& entry : learned)
        {
            if (const SkillLevel* skill = definition(entry.skillId, entry.level))
            {
                AddRangeBonus(rangeBonus, *skill, true);
                AddCooldownBonus(cooldownReduction, *skill, true);
            }
        }
        applied = CountKnownLoginDebuffs(debuffs, *tables);
        // The count covers the leading run of debuffs whose skill is known, which is why the
        // record is used below without a null check. Known, unknown, known gives 1, and the third
        // is not reached.
        for (std::size_t i = 0; i < applied; ++i)
        {
            const LoginDebuffRecord& d = debuffs[i];
            const SkillLevel* skill = definition(d.skillId, d.level);
            // A repeated key is refused, and its bonus must then not be added a second time.
            if (activeEffects.addLoginDebuff(d.key, *skill, d.remainingSeconds, nowMs))
            {
                AddRangeBonus(rangeBonus, *skill, false);
                AddCooldownBonus(cooldownReduction, *skill, false);
            }
        }
        buffClass = StrongestBuffClass(activeEffects, *tables);
    }
    casting = false;
    castDuration = castStart = 0;
    castTargetPending = false;
    lastFailureSet = false;
    followUpTarget = {};
    // The whole-second clock starts from now; left at an older time, it would charge the gap to
    // the hour effects on the first update.
    seconds = {nowMs, 0};
    return applied;
}

// Counts whole milliseconds and leaves the rest in lastCooldownTickNs. Two calls 0.6 ms apart take
// nothing and then 1 ms, with 0.2 ms kept for later; moving the mark to now each time would lose
// those parts. The first call after a reset just sets the mark.
void SkillState::advanceCooldowns(std::int64_t nowNs)
{
    if (lastCooldownTickNs == 0)
        lastCooldownTickNs = nowNs;
    const std::int64_t elapsed = (nowNs - lastCooldownTickNs) / 1'000'000;
    if (elapsed <= 0)
        return;
    // Held at the 32-bit maximum, since a plain cast of a very long gap would wrap to a small
    // step.
    const std::uint32_t step = elapsed > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(elapsed);
    for (LearnedSkill& skill : learned)
        skill.remaining = skill.remaining > step ? skill.remaining - step : 0;
    lastCooldownTickNs += elapsed * 1'000'000;
}

std::uint32_t SkillState::applyLearnReply(const WorldPacket& packet)
{
    const SkillLearnResult result = ReadSkillLearnResult(packet);
    // Any answer to this skill and level ends the wait, a refusal included. A reply about another
    // request leaves it pending.
    if (pendingLearn.pending && pendingLearn.skillId == result.skillId && pendingLearn.level == result.level)
        pendingLearn.pending = false;
    if (tables == nullptr)
        return 0;
    const LearnResultEffect effect = learned.applyLearnResult(result, *tables);
    const SkillLevel* skill = definition(result.skillId, result.level);
    if (result.result == 0 && skill != nullptr && result.slot != 255)
    {
        // The new level's passive share replaces the previous level's.
        if (result.level > 1)
        {
            // A reply for level 3 takes out level 2's share before adding level 3's. Level 1 has
            // nothing before it to remove.
            if (const SkillLevel* before = definition(result.skillId, static_cast<std::uint8_t>(result.level - 1)))
            {
                RemoveRangeBonus(rangeBonus, *before, true);
                RemoveCooldownBonus(cooldownReduction, *before, true);
            }
        }
        AddRangeBonus(rangeBonus, *skill, true);
        AddCooldownBonus(cooldownReduction, *skill, true);
        chatLines.push_back({effect.messageId, 22, {{"<s>", skill->name}}});
    }
    else
    {
        chatLines.push_back({effect.messageId, 22, {}});
    }
    return effect.cost;
}

void SkillState::handleResult(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs)
{
    const std::uint16_t op = packet.opcode;
    if (op == 0x0513 || op == 0x0519)
    {
        const std::uint16_t skillId = static_cast<std::uint16_t>(PayloadU16At(packet.payload, 9));
        // These two opcodes go no further than this check: skill 193, in a frame of exactly the
        // expected size, ends the cast, and nothing else is touched.
        if (packet.payload.size() == (wide ? 24u : 18u) && skillId == 193)
            casting = castTargetPending = false;
        return;
    }
    const SkillResult r = ReadSkillResult(packet, wide);
    const bool own = r.casterId == ownId;
    // Runs ahead of the exits below, because a result that leaves early must still be able to
    // advance the revolver.
    if (ConsumePendingSkill(pendingRevolverSkill, op, r.kind, r.casterId, ownId, r.skillId))
        ++revolverAdvances;
    if (op == 0x0511 && own)
        followUpTarget = {true, r.targetId};
    // A result on the own character of a holding or pushing skill.
    if (r.targetId == ownId && r.kind <= 4 && (op == 0x0511 || op == 0x0517 || op == 0x0512 || op == 0x0518))
    {
        if (const SkillLevel* hit = definition(r.skillId, r.level))
        {
            std::array<float, 2> caster = ownPosition;
            if (casterPosition)
                caster = casterPosition(r.casterId).value_or(ownPosition);
            movementLock.applySkill(*hit, r.casterId, caster[0], caster[1], ownPosition[0], ownPosition[1]);
        }
    }
    // A level 100 result says nothing about the own cast or cooldowns. The exit has to stay below
    // the movement lock, which such a hit can still set.
    if (op == 0x0511 && r.level == 100)
        return;
    if (!own)
        return;
    casting = false;
    castTargetPending = false;
    // Comes before the failure check, so for these two opcodes a failed use restarts the cooldown
    // too. The restart takes no account of cooldownReduction, unlike startCooldown at the end.
    if ((op == 0x0512 || op == 0x0518) && tables != nullptr)
        learned.restartCooldown(r.skillId, r.level, *tables);
    if (r.kind >= 5)
    {
        lastFailureStatus = r.kind;
        lastFailureTime = nowMs;
        lastFailureSet = true;
        // Short of a gauge the use needed: the line names it ("<hp>", message 416 + gauge).
        const SkillLevel* used = definition(r.skillId, r.level);
        // One gauge is named at a time, with gauge 2 going first: if both are short, the line uses
        // base + 2 and gauge 1 is not mentioned.
        const bool gauge2Short = used != nullptr && ownGauge2 < SkillFirstFigure(*used);
        const bool gauge1Short = used != nullptr && !gauge2Short && ownGauge1 < SkillSecondFigure(*used);
        const std::uint32_t message = SkillFailureMessage(r.kind, gauge2Short, gauge1Short);
        if (message == kSkillGaugeShortMessage)
            chatLines.push_back({message, 31, {}, kGaugeNameMessageBase + (gauge2Short ? 2u : 1u)});
        else if (message != 0)
            chatLines.push_back({message, 31, {}});
        ++failureSounds;
        return;
    }
    if ((op == 0x0511 || op == 0x0517) && tables != nullptr)
        learned.startCooldown(r, ownId, *tables, cooldownReduction);
}

void SkillState::handlePacket(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs)
{
    const Payload& p = packet.payload;
    switch (packet.opcode)
    {
    case 0x050D:
    {
        const SkillEffectNotice added = ReadSkillEffectAdded(packet);
        const SkillLevel* skill = definition(added.skillId, added.level);
        if (skill == nullptr || tables == nullptr)
            break;
        const auto [key, fresh] = activeEffects.addOrRefresh(added.key, *skill, nowMs);
        // A refresh keeps the bonuses the first notice added: adding them again would grow
        // them with every refresh while a removal takes them once.
        if (fresh)
        {
            AddRangeBonus(rangeBonus, *skill, false);
            AddCooldownBonus(cooldownReduction, *skill, false);
            // The mark holds the arrival time, and updateTimers drops it after 1200 ms.
            if (SkillPersistenceKind(*skill) == 0 &&
                RecordsRecentEffect(skill->level, SkillTargetKind(*skill)))
                newEffectMarks[key] = nowMs;
        }
        buffClass = StrongestBuffClass(activeEffects, *tables);
        break;
    }
    case 0x050E:
    {
        const std::uint32_t key = ReadSkillEffectRemoved(packet);
        const auto found = activeEffects.find(key);
        // A repeated removal ends here, so the bonuses are not taken off twice.
        if (found == activeEffects.end())
            break;
        const SkillLevel* skill = definition(found->second.skillId, found->second.level);
        // An effect of persistence kind 2 stays, with its bonuses, when the server reports its
        // removal; its shared entry is left to other paths such as endEffects.
        if (skill != nullptr && SkillPersistenceKind(*skill) == 2)
            break;
        if (skill != nullptr)
        {
            RemoveRangeBonus(rangeBonus, *skill, false);
            RemoveCooldownBonus(cooldownReduction, *skill, false);
        }
        if (IsRemovalNoticeSkill(skill))
            chatLines.push_back({837, 23, {}});
        newEffectMarks.erase(key);
        activeEffects.remove(key, skill);
        if (tables != nullptr)
            buffClass = StrongestBuffClass(activeEffects, *tables);
        break;
    }
    case 0x0558:
        notice = ReadSkillNotice(packet, nowMs, noticeTarget);
        break;
    case 0x0510:
    case 0x0516:
    {
        const SkillCastNotice cast = ReadSkillCastNotice(packet, packet.opcode);
        const SkillLevel* skill = definition(cast.skillId, cast.level);
        if (skill != nullptr && cast.casterId == ownId)
        {
            casting = true;
            // Cast time is stored in quarter seconds: 6 gives 6 * 250 = 1500 ms.
            castDuration = SkillCastQuarters(*skill) * 250u;
            castStart = nowMs;
            castSkill = skill->skillId;
        }
        break;
    }
    case 0x0525:
        chatLines.push_back({1011, 22, {{"<p>", std::to_string(PayloadU16At(p, 0))}}});
        break;
    case 0x0511:
    case 0x0512:
    case 0x0513:
    case 0x0517:
    case 0x0518:
    case 0x0519:
        handleResult(packet, ownId, wide, nowMs);
        break;
    case kOpcodeMovement:
        // The own movement echo: a character held by a skill loses the cast it was making,
        // its own or the item's.
        if ((casting || itemCastActive) && tables != nullptr && activeEffects.hasHoldEffect(*tables))
        {
            casting = false;
            castDuration = castStart = 0;
            if (itemCastActive)
            {
                itemCastActive = false;
                itemCastBroken = true;
            }
            ++castsBrokenByHold;
        }
        break;
    default:
        // The other frames of the family (ticks, monster frames) are the presentation's; the
        // state keeps nothing of them.
        break;
    }
}

// A frame that throws is counted as skipped and the ones after it still run. Changes made before
// the throw stay: if tracking succeeds and handlePacket then fails, the tracked effect is kept.
void SkillState::processPackets(const std::vector<WorldPacket>& frames, std::uint32_t ownId, bool wide,
                                std::uint32_t nowMs)
{
    for (const WorldPacket& packet : frames)
    {
        try
        {
            trackTargetEffect(packet, ownId, nowMs);
            handlePacket(packet, ownId, wide, nowMs);
            ++packetsApplied;
        }
        catch (const std::exception&)
        {
            ++packetsSkipped;
        }
    }
}

namespace
{

// Ticks that stopped coming well before the nominal end (signed 32-bit differences).
bool TrackedTicksOverdue(const TrackedTargetEffect& e, std::uint32_t nowMs)
{
    // Overdue means now has reached lastTick + 1.5 periods + 500 ms while that moment still lies
    // before start + duration. With a period of 2000, last tick 10000, start 4000 and duration
    // 20000, it begins at 13500, well before the end at 24000.
    const std::uint32_t half = e.period / 2;
    return static_cast<std::int32_t>(nowMs - half - e.lastTick - e.period - 500) >= 0 &&
           static_cast<std::int32_t>(e.period + e.lastTick + half - e.duration - e.start + 500) < 0;
}

} // namespace

// An overdue effect goes once 1.5 periods + 1100 ms have passed since its last tick, 14100 for a
// period of 2000 and a last tick at 10000. Others, including those with no measured period, go at
// start + duration.
void SkillState::pruneTrackedTargetEffects(std::uint32_t nowMs)
{
    std::erase_if(trackedTargetEffects,
                  [&](const TrackedTargetEffect& e)
                  {
                      if (e.period != 0 && TrackedTicksOverdue(e, nowMs))
                          return static_cast<std::int32_t>(nowMs - e.period - e.period / 2 - e.lastTick - 1100) >= 0;
                      return static_cast<std::int32_t>(nowMs - e.duration - e.start) >= 0;
                  });
}

// Follows the effects the own character has put on others. Results of own casts create or renew an
// entry; tick frames just update entries that exist, since they carry no duration to start one
// from.
void SkillState::trackTargetEffect(const WorldPacket& packet, std::uint32_t ownId, std::uint32_t nowMs)
{
    const Payload& p = packet.payload;
    const std::uint16_t op = packet.opcode;
    if (op == 0x050F || op == 0x0607)
    {
        // Bit 32 keeps the two id families apart: id 7 becomes 0x100000007 from one opcode and
        // stays 7 from the other, so equal ids do not share an entry.
        const std::uint64_t key = std::uint64_t{PayloadU32At(p, 0)} | (op == 0x050F ? std::uint64_t{1} << 32 : 0);
        const std::uint16_t skill = PayloadU16At(p, 4);
        pruneTrackedTargetEffects(nowMs);
        for (TrackedTargetEffect& e : trackedTargetEffects)
        {
            if (e.targetKey != key || e.skillId != skill)
                continue;
            // A period needs two ticks, so the gap between the cast and the first tick is not
            // used. Gaps under 500 ms are ignored too, though lastTick still moves with them.
            if (e.tickSeen && nowMs - e.lastTick > 499)
                e.period = nowMs - e.lastTick;
            e.tickSeen = true;
            e.lastTick = nowMs;
        }
        return;
    }
    const bool character = op >= 0x0511 && op <= 0x0513;
    if (!character && !(op >= 0x0517 && op <= 0x0519))
        return;
    const std::uint8_t status = PayloadByteAt(p, 0);
    const std::uint32_t caster = PayloadU32At(p, 1);
    const std::uint32_t target = PayloadU32At(p, 5);
    const std::uint16_t skill = PayloadU16At(p, 9);
    const std::uint8_t level = PayloadByteAt(p, 11);
    if (caster != ownId || target == caster || status > 1 || level == 100 || tables == nullptr)
        return;
    const SkillLevel* definition = FindSkillDefinition(*tables, skill, level);
    if (definition == nullptr || (SkillDurationValue(*definition) == 0 && SkillTargetKind(*definition) == 2))
        return;
    pruneTrackedTargetEffects(nowMs);
    // The duration is given in seconds; a zero that got past the check above is tracked for one
    // second.
    const std::uint32_t duration = SkillDurationValue(*definition) != 0 ? SkillDurationValue(*definition) * 1000u : 1000u;
    const std::uint64_t key = std::uint64_t{target} | (character ? std::uint64_t{1} << 32 : 0);
    for (TrackedTargetEffect& e : trackedTargetEffects)
    {
        if (e.targetKey != key || e.skillId != skill)
            continue;
        // Renewing keeps the measured period unless the ticks had already stopped; then it is
        // measured afresh. The return below keeps one entry per target and skill.
        if (e.period != 0 && TrackedTicksOverdue(e, nowMs))
        {
            e.tickSeen = false;
            e.period = 0;
        }
        e.icon = SkillIconNumber(*definition);
        e.lastTick = nowMs;
        e.level = level;
        e.start = nowMs;
        e.duration = duration;
        return;
    }
    trackedTargetEffects.push_back({key, skill, level, SkillIconNumber(*definition), nowMs, duration, nowMs, 0, false});
}

// The sweep covers 162 units in a third of a second and then jumps to the start, dropping any
// overshoot: from 100, 0.1 s gives 148.6, while 0.2 s would give 197.2 and restarts.
float AdvanceCastSweep(float sweep, float seconds)
{
    sweep += 486.0f * seconds;
    return sweep >= 162.0f ? kCastSweepStart : sweep;
}

void SkillState::updateTimers(std::uint32_t nowMs, std::uint32_t currentTarget)
{
    if (casting && castDuration != 0 && SkillTimeReached(nowMs, castStart, castDuration))
    {
        casting = false;
        castDuration = castStart = 0;
        castTargetPending = false;
    }
    const float sweepSeconds =
        castSweepClock ? static_cast<float>(static_cast<double>(nowMs - *castSweepClock) / 1000.0) : 0.0f;
    // Moved even when nothing is being cast, otherwise the first step of the next cast would
    // include the idle time.
    castSweepClock = nowMs;
    if (casting)
        castSweep = AdvanceCastSweep(castSweep, sweepSeconds);
    std::erase_if(newEffectMarks, [&](const auto& mark) { return SkillTimeReached(nowMs, mark.second, 1200); });
    // Taken once before the loop, because the call uses the seconds up; inside it, the first
    // effect would get them and the rest none.
    const std::uint32_t wholeSeconds = TakeWholeSeconds(seconds, nowMs);
    for (auto& [key, effect] : activeEffects)
    {
        if (effect.frozen)
            continue;
        const SkillLevel* skill = definition(effect.skillId, effect.level);
        if (skill == nullptr)
            continue; // an unknown skill stops only its own count-down
        effect.countDown(SkillDurationInHours(*skill), wholeSeconds, nowMs);
    }
    // Follows the count-down, since the lock leaves out effects that are about to end.
    if (tables != nullptr)
        movementLock.fromEffects(activeEffects, *tables);
    if (notice.active && notice.expired(nowMs, currentTarget))
        notice.active = 0;
    noticeTarget = currentTarget;
}

// Returns the first entry of the skill, or null. The pointer leads into the learned list and is
// good only until that list changes.
const LearnedSkill* SkillState::findLearned(std::uint16_t skillId) const
{
    for (const LearnedSkill& skill : learned)
    {
        if (skill.skillId == skillId)
            return &skill;
    }
    return nullptr;
}

const LearnedSkill* SkillState::learnedInSlot(std::uint8_t slot) const { return learned.findBySlot(slot); }

// Takes out the effects the given purge covers and returns their table records, so the bonuses can
// still be worked out after the entries are gone.
std::vector<const SkillLevel*> SkillState::endEffects(EffectPurge purge)
{
    if (tables == nullptr)
        return {};
    std::vector<const SkillLevel*> ended = PurgeActiveEffects(activeEffects, *tables, purge);
    for (const SkillLevel* skill : ended)
    {
        // A record of target kind 0 (a passive's) never counted toward the range here.
        if (SkillTargetKind(*skill) != 0)
            RemoveRangeBonus(rangeBonus, *skill, false);
        RemoveCooldownBonus(cooldownReduction, *skill, false);
    }
    if (!ended.empty())
        buffClass = StrongestBuffClass(activeEffects, *tables);
    return ended;
}

// The status is reported for 4000 ms after a failure and is empty from exactly then on.
std::optional<std::uint8_t> SkillState::recentFailure(std::uint32_t nowMs) const
{
    if (!lastFailureSet || SkillTimeReached(nowMs, lastFailureTime, 4000))
        return std::nullopt;
    return lastFailureStatus;
}

// Runs from 0 to 1: 750 ms into a 1500 ms cast gives 0.5. The cap covers a cast that is over but
// not yet cleared by updateTimers.
std::optional<float> SkillState::castProgress(std::uint32_t nowMs) const
{
    if (!casting || castDuration == 0)
        return std::nullopt;
    return std::min(1.0f, static_cast<float>(nowMs - castStart) / static_cast<float>(castDuration));
}

bool IsGroundPlacedSkill(const SkillLevel& definition)
{
    // The area hits (area kind 7) of the three skills whose effect the world lays flat on the
    // ground where they land, and of the item skill, whose area goes where its item is thrown.
    const std::uint16_t id = definition.skillId;
    return definition.areaKind == 7 && (id == 53 || id == 68 || id == 71 || id == kItemSkillId);
}

// The first rule that applies decides, so the order of the checks matters. An unknown skill
// returns the default result with no id or slot; an early key press returns it with both filled
// in.
SkillUseDecision DecideSkillUse(const SkillState& state, std::uint16_t skillId, const SkillUseInput& input,
                                std::uint32_t ownId)
{
    SkillUseDecision use;
    const LearnedSkill* skill = state.findLearned(skillId);
    if (skill == nullptr || state.tables == nullptr)
        return use;
    const SkillLevel* definition = FindSkillDefinition(*state.tables, skill->skillId, skill->level);
    if (definition == nullptr)
        return use;
    use.skillId = skill->skillId;
    use.slot = skill->slot;
    // A key pressed while a ground cast waits for its point, or while the character cannot act,
    // is simply early.
    if ((input.source == 1 && input.castPending) || input.blocked)
        return use;
    // Placed ahead of the cooldown check, so that a rider can dismount while the skill is still
    // cooling.
    if (skill->skillId == kDismountSkillId && input.riding)
    {
        use.result = SkillUseResult::Dismount;
        use.request = WorldPacket{0x0556, {}};
        return use;
    }
    if (skill->remaining != 0)
    {
        // The bars' keys are pressed again and again: only the window's click is answered.
        if (input.source == 0)
        {
            use.result = SkillUseResult::Message;
            use.message = kSkillCoolingMessage;
            use.sound = true;
        }
        return use;
    }
    if (input.zone.refusesTargetType(SkillTargetKind(*definition)))
    {
        use.result = SkillUseResult::Message;
        use.message = kSkillRefusedMessage;
        return use;
    }
    if (IsGroundPlacedSkill(*definition))
    {
        use.result = SkillUseResult::PlacedRequest;
        // No request is built here: the flag tells the caller that a ground point is still needed.
        use.ground = true;
        return use;
    }
    if (input.targetKind == 1)
    {
        use.targetId = input.targetId;
        // Only a skill that strikes its target (target kinds 1, 3 and 5) needs the monster in
        // reach; any other goes to it from where the character stands.
        const std::uint8_t kind = SkillTargetKind(*definition);
        if (input.targetBeyondReach && (kind == 1 || kind == 3 || kind == 5))
        {
            use.result = SkillUseResult::Approach;
            return use;
        }
        use.result = SkillUseResult::PlacedRequest;
        use.request = BuildSkillUseAltRequest(skill->slot, input.targetId);
        return use;
    }
    // Without a character as target the skill goes to the own character.
    use.targetId = input.targetKind == 2 ? input.targetId : ownId;
    use.result = SkillUseResult::CharacterRequest;
    use.request = BuildSkillUseRequest(skill->slot, use.targetId);
    return use;
}

} // namespace native
