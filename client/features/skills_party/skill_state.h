#pragma once
// The own character's skills as the server tells them: the learned skills with their
// cooldowns (0x0108 at entry, the learn reply 0x0209, the results 0x0511/0x0517/0x0512/0x0518),
// the own cast (0x0510/0x0516), the effects on the character (0x050D/0x050E) and the
// bonuses passive effects add. The world frame hands it, once a frame, the skill frames it took
// from the world state's skill queue and the learn replies; nothing here locks or sends.
// Times are 32-bit milliseconds of the steady clock and compare by difference, so the clock
// may wrap.

#include "client/data/cooked/table_records.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct SkillTables;

// The skill record's fields by their role, in the record's file order.
std::uint8_t SkillCastQuarters(const SkillLevel& skill);  // cast time, 250 ms units
std::uint16_t SkillCooldownSeconds(const SkillLevel& skill);
std::uint8_t SkillPointCost(const SkillLevel& skill);
std::uint8_t SkillPersistenceKind(const SkillLevel& skill); // 1 not counted down, 2 one shared entry
std::uint8_t SkillTargetKind(const SkillLevel& skill);      // 0 passive
std::uint8_t SkillAttackKind(const SkillLevel& skill);
std::uint16_t SkillEffectKindOf(const SkillLevel& skill);
std::uint16_t SkillIconNumber(const SkillLevel& skill);
std::uint16_t SkillDurationValue(const SkillLevel& skill); // seconds, or hours with the hour flag
bool SkillDurationInHours(const SkillLevel& skill);
std::uint8_t SkillRangeMetres(const SkillLevel& skill);

// One entry of the character data's learned-skill list (0x0108).
struct LearnedSkillRecord
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint8_t slot = 0;
    std::uint32_t remainingSeconds = 0;
    bool operator==(const LearnedSkillRecord&) const = default;
};

// One entry of the quick-slot list (0x010B, both ways).
struct QuickSlotEntry
{
    std::uint8_t page = 0;
    std::uint8_t cell = 0;
    std::uint8_t kind = 0;
    std::uint16_t id = 0;
    bool operator==(const QuickSlotEntry&) const = default;
};

// Readers never fail: the count byte leads and entries past the payload read as zeros.
// Each throws "Unexpected skill packet opcode" for another opcode.
std::vector<LearnedSkillRecord> ReadLearnedSkills(const WorldPacket& packet);
std::vector<QuickSlotEntry> ReadQuickSlotEntries(const WorldPacket& packet);

// The requests: 0x0511 (a character or the own one) or 0x0517 (a monster), {slot, target id};
// 0x0209 {skill id, level}; 0x010B {count, entries}.
WorldPacket BuildSkillSlotRequest(std::uint16_t opcode, std::uint8_t slot, std::uint32_t target);
WorldPacket BuildSkillLearnRequest(std::uint16_t skillId, std::uint8_t level);
WorldPacket BuildQuickSlotSave(const std::vector<QuickSlotEntry>& entries);

// The world state's send gate for throttled requests: passes when open or when more than
// 1000 ms passed since it closed (then opens); 0x0527 opens it.
struct SendGateState
{
    bool open = true;
    std::uint32_t time = 0;
};
bool SendGatePasses(SendGateState& gate, std::uint32_t nowMs);
void CloseSendGate(SendGateState& gate, std::uint32_t nowMs);

struct QuickSlotCell
{
    std::uint8_t used = 0;
    std::uint8_t kind = 1; // 0-5 a bag and slot, 100 a skill, 101 a basic action
    std::uint16_t id = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    bool operator==(const QuickSlotCell&) const = default;
};

inline constexpr std::uint8_t kQuickSlotSkill = 100;
inline constexpr std::uint8_t kQuickSlotAction = 101;

// What the three bars, the revolver and the two potion cells hold.
struct QuickSlotTable
{
    std::array<QuickSlotCell, 100> cells{};
    std::array<QuickSlotCell, 24> revolver{};
    std::array<QuickSlotCell, 2> potions{};
    std::array<std::uint8_t, 3> barPages{0, 1, 0};
    std::array<std::int32_t, 4> revolverSizes{3, 3, 3, 3};

    static QuickSlotTable fromEntries(const std::vector<QuickSlotEntry>& entries);
    std::vector<QuickSlotEntry> toEntries() const;
    // Throws std::out_of_range "Quick-slot cell is outside the quick-slot table's pages of ten".
    const QuickSlotCell& cell(std::size_t page, std::size_t cell) const;
    // The page bar 0, 1 or 2 shows (bar 2 shows pages 5-9).
    std::uint8_t barPage(std::size_t bar) const;
};

struct LearnedSkill
{
    std::uint8_t slot = 255;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t cooldown = 0;  // ms
    std::uint32_t remaining = 0; // ms; 0 ready
    bool operator==(const LearnedSkill&) const = default;
};

struct ActiveSkillEffect
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t duration = 0; // ms, or seconds for hour effects
    std::uint32_t stamp = 0;
    std::uint32_t remaining = 0;
    std::uint8_t marked = 0;
    bool operator==(const ActiveSkillEffect&) const = default;
};

// A numbered chat line the frame posts: message, chat kind and the placeholders' texts.
struct SkillChatLine
{
    std::uint32_t messageId = 0;
    std::uint8_t kind = 22;
    std::vector<std::pair<std::string, std::string>> substitutions;
    bool operator==(const SkillChatLine&) const = default;
};

// The failure message of an own result's status (5-11), 0 for none; status 6 needs the gauges.
std::uint32_t SkillFailureMessage(std::uint8_t status, bool gauge2Short, bool gauge1Short);

inline constexpr std::uint32_t kPersistentEffectKey = 0xFA56EA00u;

class SkillState
{
  public:
    const SkillTables* tables = nullptr;
    std::vector<LearnedSkill> learned;
    std::int64_t lastCooldownTickNs = 0;
    struct
    {
        std::uint16_t skillId = 0;
        std::uint8_t level = 0;
        bool pending = false;
    } pendingLearn;
    bool casting = false;
    std::uint32_t castDuration = 0;
    std::uint32_t castStart = 0;
    std::uint16_t castSkill = 0;
    bool castTargetPending = false;
    std::uint16_t rangeBonus = 0;
    std::uint16_t cooldownReduction = 0;
    std::map<std::uint32_t, ActiveSkillEffect> activeEffects;
    std::map<std::uint32_t, std::uint32_t> newEffectMarks;
    std::uint8_t lastFailureStatus = 0;
    std::uint32_t lastFailureTime = 0;
    bool lastFailureSet = false;
    struct
    {
        bool valid = false;
        std::uint32_t target = 0;
    } followUpTarget;
    std::uint32_t secondStamp = 0;
    std::uint32_t secondAccumulator = 0;

    // What the frame carries out after applying its packets.
    std::vector<SkillChatLine> chatLines;
    std::uint32_t failureSounds = 0; // UI sound 6 plays this many times
    std::uint64_t packetsApplied = 0;
    std::uint64_t packetsSkipped = 0;

    // World entry: the learned skills from 0x0108 (one per distinct slot with a record) and
    // the bonuses of the passives among them; the cast, the effects and the clock start over.
    void enterWorld(const std::vector<LearnedSkillRecord>& records);
    // The cooldown clock: counts every learned skill down by the whole milliseconds since the
    // last call, carrying the remainder.
    void advanceCooldowns(std::int64_t nowNs);
    // One learn reply (0x0209). Returns the skill points to take away (0 unless learned).
    std::uint32_t applyLearnReply(const WorldPacket& packet);
    // One skill frame; `ownId` the own character, `wide` the values' width. Throws on a frame
    // whose reader refuses it (the frame's caller skips it).
    void handlePacket(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs);
    // Applies every frame, each one alone: a frame that throws is skipped.
    void processPackets(const std::vector<WorldPacket>& frames, std::uint32_t ownId, bool wide,
                        std::uint32_t nowMs);
    // Ends a cast whose time ran out, drops old new-effect marks, counts the effects down.
    void updateTimers(std::uint32_t nowMs);

    const LearnedSkill* findLearned(std::uint16_t skillId) const;
    const LearnedSkill* learnedInSlot(std::uint8_t slot) const;
    // The status of the last own failure while it is younger than 4000 ms (the target bar
    // shows its hint), else none.
    std::optional<std::uint8_t> recentFailure(std::uint32_t nowMs) const;
    // The cast bar's fill, 0..1; none while not casting.
    std::optional<float> castProgress(std::uint32_t nowMs) const;

  private:
    const SkillLevel* definition(std::uint16_t skillId, std::uint8_t level) const;
    void addBonuses(const SkillLevel& skill);
    void removeBonuses(const SkillLevel& skill);
    void addEffect(std::uint32_t key, const SkillLevel& skill, std::uint32_t nowMs, bool loaded,
                   std::uint32_t loadedRemaining);
    void handleResult(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs);
};

// What pressing a quick-slot cell asks for.
struct QuickSlotUse
{
    std::optional<WorldPacket> request; // a skill request, to send throttled
    std::uint32_t refusalMessage = 0;   // a system message, or 0
    std::uint16_t skillId = 0;
    std::uint8_t slot = 255;
};

// A skill cell: nothing when the skill is not learned or has no record, or still cools down;
// else the request on the target (a monster with 0x0517, a character or, without a target,
// the own character with 0x0511). A ground cast waiting for its target refuses quick slots.
QuickSlotUse DecideQuickSlotUse(const SkillState& state, const QuickSlotCell& cell, std::optional<std::uint32_t> target,
                                bool targetIsMonster, std::uint32_t ownId);

} // namespace native
