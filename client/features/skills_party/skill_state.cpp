#include "client/features/skills_party/skill_state.h"

#include "client/data/tables/skill_tables.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

void RequireSkillOpcode(const WorldPacket& packet, std::uint16_t opcode)
{
    if (packet.opcode != opcode)
        throw std::runtime_error("Unexpected skill packet opcode");
}

bool SkillTimeReached(std::uint32_t nowMs, std::uint32_t since, std::uint32_t span)
{
    return static_cast<std::int32_t>(nowMs - since - span) >= 0;
}

std::uint32_t EffectDurationOf(const SkillLevel& skill)
{
    if (SkillEffectKindOf(skill) == 6)
        return 30000;
    if (SkillDurationInHours(skill))
        return static_cast<std::uint32_t>(SkillDurationValue(skill)) * 3600u;
    return static_cast<std::uint32_t>(SkillDurationValue(skill)) * 1000u;
}

bool HarmfulSkillEffect(const SkillLevel& skill)
{
    const std::uint8_t kind = SkillTargetKind(skill);
    return kind == 3 || kind == 7 || (skill.level == 100 && kind != 0 && kind != 4);
}

} // namespace

// The record's fields in file order: listed, icon, motion, persistence, required level,
// faction, job flags, mode, cost, tab, attack kind, target kind, effect kind, the two costs,
// cast time, cooldown, range, category, duration; the ten abilities, then the hour flag.
std::uint8_t SkillCastQuarters(const SkillLevel& skill) { return skill.byte45; }
std::uint16_t SkillCooldownSeconds(const SkillLevel& skill) { return skill.word46; }
std::uint8_t SkillPointCost(const SkillLevel& skill) { return skill.byte19; }
std::uint8_t SkillPersistenceKind(const SkillLevel& skill) { return skill.buffFlag; }
std::uint8_t SkillTargetKind(const SkillLevel& skill) { return skill.hitType; }
std::uint8_t SkillAttackKind(const SkillLevel& skill) { return skill.attackForm; }
std::uint16_t SkillEffectKindOf(const SkillLevel& skill) { return static_cast<std::uint16_t>(skill.effectKind % 1000); }
std::uint16_t SkillIconNumber(const SkillLevel& skill) { return skill.word1; }
std::uint16_t SkillDurationValue(const SkillLevel& skill) { return skill.word51; }
bool SkillDurationInHours(const SkillLevel& skill) { return skill.byte130 == 1; }
std::uint8_t SkillRangeMetres(const SkillLevel& skill) { return skill.byte48; }

std::vector<LearnedSkillRecord> ReadLearnedSkills(const WorldPacket& packet)
{
    RequireSkillOpcode(packet, 0x0108);
    const Payload& p = packet.payload;
    std::vector<LearnedSkillRecord> records(PayloadByteAt(p, 0));
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const std::size_t at = 1 + i * 8;
        records[i] = {PayloadU16At(p, at), PayloadByteAt(p, at + 2), PayloadByteAt(p, at + 3), PayloadU32At(p, at + 4)};
    }
    return records;
}

std::vector<QuickSlotEntry> ReadQuickSlotEntries(const WorldPacket& packet)
{
    RequireSkillOpcode(packet, 0x010B);
    const Payload& p = packet.payload;
    std::vector<QuickSlotEntry> entries(PayloadByteAt(p, 0));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const std::size_t at = 1 + i * 5;
        entries[i] = {PayloadByteAt(p, at), PayloadByteAt(p, at + 1), PayloadByteAt(p, at + 2), PayloadU16At(p, at + 3)};
    }
    return entries;
}

WorldPacket BuildSkillSlotRequest(std::uint16_t opcode, std::uint8_t slot, std::uint32_t target)
{
    WorldPacket packet{opcode, {slot, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        packet.payload[1 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    return packet;
}

WorldPacket BuildSkillLearnRequest(std::uint16_t skillId, std::uint8_t level)
{
    return {0x0209, {static_cast<std::uint8_t>(skillId), static_cast<std::uint8_t>(skillId >> 8), level}};
}

WorldPacket BuildQuickSlotSave(const std::vector<QuickSlotEntry>& entries)
{
    if (entries.size() > 255)
        throw std::runtime_error("Quick-slot save holds more than 255 entries");
    WorldPacket packet{0x010B, {static_cast<std::uint8_t>(entries.size())}};
    for (const QuickSlotEntry& e : entries)
    {
        packet.payload.insert(packet.payload.end(), {e.page, e.cell, e.kind, static_cast<std::uint8_t>(e.id),
                                                     static_cast<std::uint8_t>(e.id >> 8)});
    }
    return packet;
}

bool SendGatePasses(SendGateState& gate, std::uint32_t nowMs)
{
    if (gate.open)
        return true;
    if (nowMs - gate.time > 1000)
    {
        gate.open = true;
        return true;
    }
    return false;
}

void CloseSendGate(SendGateState& gate, std::uint32_t nowMs)
{
    gate.open = false;
    gate.time = nowMs;
}

QuickSlotTable QuickSlotTable::fromEntries(const std::vector<QuickSlotEntry>& entries)
{
    QuickSlotTable table;
    for (const QuickSlotEntry& e : entries)
    {
        if (e.page == 100)
        {
            if (e.cell < 2)
                table.potions[e.cell] = {1, e.kind, e.id, 0, 0};
        }
        else if (e.page >= 10 && e.page <= 20)
        {
            const std::size_t index = static_cast<std::size_t>(e.page - 10) * 6 + e.cell;
            if (e.cell < 6 && index < table.revolver.size())
            {
                table.revolver[index] = {1, e.kind, e.id, 0, 0};
                table.revolverSizes[index / 6] = std::max<std::int32_t>(3, e.cell + 1);
            }
        }
        else if (e.kind == 255)
        {
            table.barPages[0] = static_cast<std::uint8_t>(e.page - 21);
            table.barPages[1] = e.cell;
            table.barPages[2] = e.id < 5 ? static_cast<std::uint8_t>(e.id) : 0;
        }
        else if (e.page < 10 && e.cell < 10 && (e.kind != 0 || e.id != 0))
        {
            table.cells[e.page * 10u + e.cell] = {1, e.kind, e.id, 0, 0};
        }
    }
    for (std::size_t bar = 0; bar < 2; ++bar)
    {
        if (table.barPages[bar] >= 5)
            table.barPages[bar] = 0;
    }
    return table;
}

std::vector<QuickSlotEntry> QuickSlotTable::toEntries() const
{
    std::vector<QuickSlotEntry> entries;
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        if (cells[i].used)
            entries.push_back({static_cast<std::uint8_t>(i / 10), static_cast<std::uint8_t>(i % 10), cells[i].kind, cells[i].id});
    }
    for (std::size_t i = 0; i < revolver.size(); ++i)
    {
        if (revolver[i].used)
            entries.push_back({static_cast<std::uint8_t>(10 + i / 6), static_cast<std::uint8_t>(i % 6), revolver[i].kind,
                               revolver[i].id});
    }
    for (std::uint8_t i = 0; i < potions.size(); ++i)
    {
        if (potions[i].used)
            entries.push_back({100, i, potions[i].kind, potions[i].id});
    }
    entries.push_back({static_cast<std::uint8_t>(barPages[0] + 21), barPages[1], 255, barPages[2]});
    return entries;
}

const QuickSlotCell& QuickSlotTable::cell(std::size_t page, std::size_t index) const
{
    if (page > 9 || index > 9)
        throw std::out_of_range("Quick-slot cell is outside the quick-slot table's pages of ten");
    return cells[page * 10 + index];
}

std::uint8_t QuickSlotTable::barPage(std::size_t bar) const
{
    return bar == 2 ? static_cast<std::uint8_t>(barPages[2] + 5) : barPages[bar < 2 ? bar : 0];
}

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

const SkillLevel* SkillState::definition(std::uint16_t skillId, std::uint8_t level) const
{
    return tables != nullptr ? FindSkillDefinition(*tables, skillId, level) : nullptr;
}

void SkillState::addBonuses(const SkillLevel& skill)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (skill.abilityTypes[i] == 15)
            rangeBonus = static_cast<std::uint16_t>(rangeBonus + skill.abilityValues[i]);
        else if (skill.abilityTypes[i] == 19)
            cooldownReduction = static_cast<std::uint16_t>(cooldownReduction + skill.abilityValues[i]);
    }
}

void SkillState::removeBonuses(const SkillLevel& skill)
{
    // Added from three slots but removed over all ten: a total stops at 0 instead of wrapping.
    for (std::size_t i = 0; i < skill.abilityTypes.size(); ++i)
    {
        std::uint16_t* total = skill.abilityTypes[i] == 15   ? &rangeBonus
                               : skill.abilityTypes[i] == 19 ? &cooldownReduction
                                                             : nullptr;
        if (total != nullptr)
            *total = *total > skill.abilityValues[i] ? static_cast<std::uint16_t>(*total - skill.abilityValues[i]) : 0;
    }
}

void SkillState::enterWorld(const std::vector<LearnedSkillRecord>& records)
{
    learned.clear();
    lastCooldownTickNs = 0;
    rangeBonus = 0;
    cooldownReduction = 0;
    for (const LearnedSkillRecord& r : records)
    {
        const SkillLevel* skill = definition(r.skillId, r.level);
        if (skill == nullptr || r.slot == 255 || learnedInSlot(r.slot) != nullptr)
            continue;
        const std::uint32_t cooldown = SkillCooldownSeconds(*skill) * 1000u;
        const std::uint32_t remaining =
            r.remainingSeconds > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu : r.remainingSeconds * 1000u;
        learned.push_back({r.slot, r.skillId, r.level, cooldown, remaining});
        if (SkillTargetKind(*skill) == 0 && SkillEffectKindOf(*skill) != 6)
            addBonuses(*skill);
    }
    casting = false;
    castDuration = castStart = 0;
    castTargetPending = false;
    activeEffects.clear();
    newEffectMarks.clear();
    lastFailureSet = false;
    followUpTarget = {};
}

void SkillState::advanceCooldowns(std::int64_t nowNs)
{
    if (lastCooldownTickNs == 0)
        lastCooldownTickNs = nowNs;
    const std::int64_t elapsed = (nowNs - lastCooldownTickNs) / 1'000'000;
    if (elapsed <= 0)
        return;
    const std::uint32_t step = elapsed > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(elapsed);
    for (LearnedSkill& skill : learned)
        skill.remaining = skill.remaining > step ? skill.remaining - step : 0;
    lastCooldownTickNs += elapsed * 1'000'000;
}

std::uint32_t SkillState::applyLearnReply(const WorldPacket& packet)
{
    RequireSkillOpcode(packet, 0x0209);
    const Payload& p = packet.payload;
    const std::uint8_t result = PayloadByteAt(p, 0);
    const std::uint8_t slot = PayloadByteAt(p, 1);
    const std::uint16_t skillId = PayloadU16At(p, 2);
    const std::uint8_t level = PayloadByteAt(p, 4);
    if (pendingLearn.pending && pendingLearn.skillId == skillId && pendingLearn.level == level)
        pendingLearn.pending = false;
    if (result != 0)
    {
        chatLines.push_back({result == 1 ? 318u : result == 2 ? 319u : 320u, 22, {}});
        return 0;
    }
    const SkillLevel* skill = definition(skillId, level);
    if (skill == nullptr || slot == 255)
    {
        chatLines.push_back({59, 22, {}});
        return 0;
    }
    const std::uint32_t cooldown = SkillCooldownSeconds(*skill) * 1000u;
    auto found = std::find_if(learned.begin(), learned.end(), [&](const LearnedSkill& s) { return s.slot == slot; });
    if (found != learned.end())
    {
        found->skillId = skillId;
        found->level = level;
        found->cooldown = cooldown;
    }
    else
    {
        learned.push_back({slot, skillId, level, cooldown, 0});
    }
    const bool passive = SkillTargetKind(*skill) == 0 && SkillEffectKindOf(*skill) != 6;
    if (level > 1)
    {
        if (const SkillLevel* before = definition(skillId, static_cast<std::uint8_t>(level - 1));
            before != nullptr && SkillTargetKind(*before) == 0 && SkillEffectKindOf(*before) != 6)
            removeBonuses(*before);
    }
    if (passive)
        addBonuses(*skill);
    chatLines.push_back({59, 22, {{"<s>", skill->name}}});
    return SkillPointCost(*skill);
}

void SkillState::addEffect(std::uint32_t key, const SkillLevel& skill, std::uint32_t nowMs, bool loaded,
                           std::uint32_t loadedRemaining)
{
    const bool persistent = SkillPersistenceKind(skill) == 2;
    const std::uint32_t at = persistent ? kPersistentEffectKey : key;
    const bool fresh = activeEffects.find(at) == activeEffects.end();
    if (persistent && !fresh)
        return;
    if (fresh)
    {
        addBonuses(skill);
        if (SkillPersistenceKind(skill) == 0 && HarmfulSkillEffect(skill))
            newEffectMarks[at] = nowMs;
    }
    ActiveSkillEffect& effect = activeEffects[at];
    const std::uint8_t marked = fresh ? (SkillPersistenceKind(skill) == 1 ? 1 : 0) : effect.marked;
    const std::uint32_t duration = EffectDurationOf(skill);
    effect = {skill.skillId, skill.level, duration, nowMs, loaded ? loadedRemaining : duration, marked};
}

void SkillState::handleResult(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs)
{
    const Payload& p = packet.payload;
    const std::uint16_t op = packet.opcode;
    const std::uint8_t status = PayloadByteAt(p, 0);
    const std::uint32_t caster = PayloadU32At(p, 1);
    const std::uint32_t target = PayloadU32At(p, 5);
    const std::uint16_t skillId = PayloadU16At(p, 9);
    const std::uint8_t level = PayloadByteAt(p, 11);
    const SkillLevel* skill = definition(skillId, level);
    const bool own = caster == ownId;
    if (op == 0x0513 || op == 0x0519)
    {
        if (p.size() == (wide ? 24u : 18u) && skillId == 193)
            casting = castTargetPending = false;
        return;
    }
    if (op == 0x0511 && own)
        followUpTarget = {true, target};
    if (op == 0x0511 && level == 100)
        return;
    if (!own)
        return;
    casting = false;
    castTargetPending = false;
    auto found = std::find_if(learned.begin(), learned.end(),
                              [&](const LearnedSkill& s) { return s.skillId == skillId && s.level == level; });
    if ((op == 0x0512 || op == 0x0518) && skill != nullptr && found != learned.end())
        found->cooldown = found->remaining = SkillCooldownSeconds(*skill) * 1000u;
    if (status >= 5)
    {
        lastFailureStatus = status;
        lastFailureTime = nowMs;
        lastFailureSet = true;
        if (const std::uint32_t message = SkillFailureMessage(status, false, false); message != 0)
            chatLines.push_back({message, 31, {}});
        ++failureSounds;
        return;
    }
    if ((op == 0x0511 || op == 0x0517) && skill != nullptr && found != learned.end())
    {
        const std::uint16_t cooldown = SkillCooldownSeconds(*skill);
        if (cooldownReduction < cooldown)
            found->cooldown = found->remaining = (cooldown - cooldownReduction) * 1000u;
    }
}

void SkillState::handlePacket(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs)
{
    const Payload& p = packet.payload;
    switch (packet.opcode)
    {
    case 0x050D:
    {
        const std::uint32_t key = PayloadU32At(p, 0);
        if (const SkillLevel* skill = definition(PayloadU16At(p, 4), PayloadByteAt(p, 6)))
            addEffect(key, *skill, nowMs, false, 0);
        break;
    }
    case 0x050E:
    {
        const auto found = activeEffects.find(PayloadU32At(p, 0));
        if (found == activeEffects.end())
            break;
        const SkillLevel* skill = definition(found->second.skillId, found->second.level);
        if (skill != nullptr && SkillPersistenceKind(*skill) == 2)
            break;
        if (skill != nullptr)
        {
            removeBonuses(*skill);
            if (SkillEffectKindOf(*skill) == 46)
                chatLines.push_back({837, 23, {}});
        }
        newEffectMarks.erase(found->first);
        activeEffects.erase(found);
        break;
    }
    case 0x0510:
    case 0x0516:
    {
        const std::uint32_t caster = PayloadU32At(p, 0);
        const SkillLevel* skill = definition(PayloadU16At(p, 8), PayloadByteAt(p, 10));
        if (skill != nullptr && caster == ownId)
        {
            casting = true;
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
    default:
        // The other frames of the family (ticks, monster frames, movement echoes) are the
        // presentation's; the state keeps nothing of them.
        break;
    }
}

void SkillState::processPackets(const std::vector<WorldPacket>& frames, std::uint32_t ownId, bool wide,
                                std::uint32_t nowMs)
{
    for (const WorldPacket& packet : frames)
    {
        try
        {
            handlePacket(packet, ownId, wide, nowMs);
            ++packetsApplied;
        }
        catch (const std::exception&)
        {
            ++packetsSkipped;
        }
    }
}

void SkillState::updateTimers(std::uint32_t nowMs)
{
    if (casting && castDuration != 0 && SkillTimeReached(nowMs, castStart, castDuration))
    {
        casting = false;
        castDuration = castStart = 0;
        castTargetPending = false;
    }
    std::erase_if(newEffectMarks, [&](const auto& mark) { return SkillTimeReached(nowMs, mark.second, 1200); });
    std::uint32_t wholeSeconds = 0;
    if (SkillTimeReached(nowMs, secondStamp, 1000))
    {
        secondAccumulator += nowMs - secondStamp;
        secondStamp = nowMs;
    }
    if (secondAccumulator > 1000)
    {
        wholeSeconds = (secondAccumulator - 1) / 1000;
        secondAccumulator = (secondAccumulator - 1) % 1000 + 1;
    }
    for (auto& [key, effect] : activeEffects)
    {
        if (effect.marked)
            continue;
        const SkillLevel* skill = definition(effect.skillId, effect.level);
        if (skill == nullptr)
            continue; // an unknown skill stops only its own count-down
        if (SkillDurationInHours(*skill))
        {
            effect.remaining = effect.remaining > wholeSeconds ? effect.remaining - wholeSeconds : 0;
        }
        else if (effect.remaining != 0)
        {
            const std::uint32_t passed = nowMs - effect.stamp;
            effect.remaining = passed > effect.remaining ? 0 : effect.remaining - passed;
            effect.stamp = nowMs;
        }
    }
}

const LearnedSkill* SkillState::findLearned(std::uint16_t skillId) const
{
    for (const LearnedSkill& skill : learned)
    {
        if (skill.skillId == skillId)
            return &skill;
    }
    return nullptr;
}

const LearnedSkill* SkillState::learnedInSlot(std::uint8_t slot) const
{
    for (const LearnedSkill& skill : learned)
    {
        if (skill.slot == slot)
            return &skill;
    }
    return nullptr;
}

std::optional<std::uint8_t> SkillState::recentFailure(std::uint32_t nowMs) const
{
    if (!lastFailureSet || SkillTimeReached(nowMs, lastFailureTime, 4000))
        return std::nullopt;
    return lastFailureStatus;
}

std::optional<float> SkillState::castProgress(std::uint32_t nowMs) const
{
    if (!casting || castDuration == 0)
        return std::nullopt;
    return std::min(1.0f, static_cast<float>(nowMs - castStart) / static_cast<float>(castDuration));
}

QuickSlotUse DecideQuickSlotUse(const SkillState& state, const QuickSlotCell& cell, std::optional<std::uint32_t> target,
                                bool targetIsMonster, std::uint32_t ownId)
{
    QuickSlotUse use;
    if (!cell.used || cell.kind != kQuickSlotSkill)
        return use;
    const LearnedSkill* skill = state.findLearned(cell.id);
    if (skill == nullptr || state.tables == nullptr || FindSkillDefinition(*state.tables, skill->skillId, skill->level) == nullptr)
        return use;
    use.skillId = skill->skillId;
    use.slot = skill->slot;
    // A quick slot while a ground cast waits for its target or the skill still cools down asks
    // nothing: the key is simply early. A cast in progress does not block it (a cast of no
    // length never ends by time; the server judges).
    if (state.castTargetPending || skill->remaining != 0)
        return use;
    const bool monster = target.has_value() && targetIsMonster;
    use.request = BuildSkillSlotRequest(monster ? 0x0517 : 0x0511, skill->slot, target.value_or(ownId));
    return use;
}

} // namespace native
