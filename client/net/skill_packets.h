#pragma once
// The skill family of the world protocol on the wire: the readers that turn a received frame
// into a plain record, the requests it builds and the opcodes that go to the skill queue.
// Readers read leniently: a field past the payload's end takes the bytes that are there, low
// end first, and zeros for the rest; a list's count is its first byte. Each reader throws
// std::runtime_error "Unexpected skill packet opcode" for a frame of another opcode.

#include "client/net/frames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native
{

struct SkillCastNotice
{
    std::uint32_t casterId = 0;
    std::uint32_t targetId = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    bool operator==(const SkillCastNotice&) const = default;
};

struct SkillEffectNotice
{
    std::uint32_t key = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    bool operator==(const SkillEffectNotice&) const = default;
};

struct SkillEffectValues
{
    std::uint32_t targetId = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t values[3]{};
    bool operator==(const SkillEffectValues&) const = default;
};

struct SkillLearnResult
{
    std::uint8_t result = 0;
    std::uint8_t slot = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    bool operator==(const SkillLearnResult&) const = default;
};

struct SkillResult
{
    std::uint8_t kind = 0;
    std::uint32_t casterId = 0;
    std::uint32_t targetId = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t values[3]{};
    std::uint8_t trailing = 0; // 0x0511 only
    // 0x0512 and 0x0518: what the draining caster gains (zeros when the frame stops before it).
    std::uint32_t drained[3]{};
    bool operator==(const SkillResult&) const = default;
};

// One entry of the character data's learned-skill list (0x0108).
struct LearnedSkillRecord
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint8_t slot = 0;
    std::uint32_t remainingSeconds = 0;
    bool operator==(const LearnedSkillRecord&) const = default;
};

// One debuff the character carries into the world (0x010A).
struct LoginDebuffRecord
{
    std::uint32_t key = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t remainingSeconds = 0;
    bool operator==(const LoginDebuffRecord&) const = default;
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

// `expected` names the cast notice the caller waits for: 0x0510 or 0x0516.
SkillCastNotice ReadSkillCastNotice(const WorldPacket& packet, std::uint16_t expected);
SkillEffectNotice ReadSkillEffectAdded(const WorldPacket& packet);
std::uint32_t ReadSkillEffectRemoved(const WorldPacket& packet);
SkillEffectValues ReadSkillEffectValues(const WorldPacket& packet, bool wide);
SkillLearnResult ReadSkillLearnResult(const WorldPacket& packet);
// 0x0511, 0x0512, 0x0517, 0x0518; the values are 4 bytes wide with `wide`, else 2.
SkillResult ReadSkillResult(const WorldPacket& packet, bool wide);
std::vector<LearnedSkillRecord> ReadLearnedSkills(const WorldPacket& packet);
std::vector<LoginDebuffRecord> ReadLoginDebuffs(const WorldPacket& packet);
std::vector<QuickSlotEntry> ReadQuickSlotEntries(const WorldPacket& packet);

// The 12-byte result header and its three values from `offset`, leaving it after the third.
SkillResult ReadSkillResultHeader(const std::vector<std::uint8_t>& payload, std::size_t& offset, bool wide);
// One value of 2 or 4 bytes at `offset`; the offset moves by the width even past the end.
std::uint32_t ReadSkillValue(const std::vector<std::uint8_t>& payload, std::size_t& offset, bool wide);
void ReadSkillValueTriple(const std::vector<std::uint8_t>& payload, std::size_t offset, bool wide,
                          std::uint32_t (&values)[3]);

// The message a learn result shows: 0 -> 59, 1 -> 318, 2 -> 319, else 320.
std::uint32_t SkillLearnMessageId(std::uint8_t result);

// The skill results the receive worker hands to the skill queue: 0x0511, 0x0512, 0x0517, 0x0518.
bool IsSkillResultOpcode(std::uint16_t opcode);

WorldPacket BuildSkillLearnRequest(std::uint16_t skillId, std::uint8_t level);
// 0x0511 or 0x0517 {slot, target id}.
WorldPacket BuildSkillSlotRequest(std::uint16_t opcode, std::uint8_t slot, std::uint32_t target);
WorldPacket BuildSkillUseRequest(std::uint8_t slot, std::uint32_t target);
WorldPacket BuildSkillUseAltRequest(std::uint8_t slot, std::uint32_t target);
// 0x0559 {a, b, c, target id}.
WorldPacket BuildItemSkillRequest(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint32_t target);
// 0x010B {count, entries}; throws std::runtime_error "Quick slots packet count must be below
// 128" for more than 127 entries.
WorldPacket BuildQuickSlotSave(const std::vector<QuickSlotEntry>& entries);
// 0x0502 {target id}.
WorldPacket BuildAttackRequest(std::uint32_t target);

} // namespace native
