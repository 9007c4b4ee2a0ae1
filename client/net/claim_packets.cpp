/*
 * Packs and unpacks the welcome-back, reward and Ascension payloads, which are little-endian
 * fields set side by side without padding. Decoders check the size before they read a field,
 * because the readers index without a bounds check, and answer nullopt on a mismatch. The writers
 * append the same fields in the same order, so a layout change has to be made in the decoder, its
 * length check and the writer together. No state is kept between calls.
 */
#include "client/net/claim_packets.h"

namespace native
{
namespace
{

// The caller must have made sure that at + 1 is inside the payload.
std::uint16_t U16(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}

// Each byte is widened before its shift: as a promoted int, a byte of 0x80 or more shifted by 24
// would reach the sign bit.
std::uint32_t U32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Shifts of 0, 8, 16 and 24 put the lowest byte first.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::optional<WelcomeBackRecord> ParseWelcomeBack(const std::vector<std::uint8_t>& p)
{
    // 11 = three 16-bit fields, the greet byte, two more 16-bit fields. Any non-zero greet byte
    // reads as true, though the writer emits 1.
    if (p.size() != 11)
        return std::nullopt;
    return WelcomeBackRecord{U16(p, 0), U16(p, 2), U16(p, 4), p[6] != 0, U16(p, 7), U16(p, 9)};
}

std::optional<RewardClaimResult> ParseRewardClaimResult(const std::vector<std::uint8_t>& p)
{
    if (p.size() != 5)
        return std::nullopt;
    return RewardClaimResult{U16(p, 0), p[2], U16(p, 3)};
}

std::optional<AscensionRecord> ParseAscensionRecord(const std::vector<std::uint8_t>& p)
{
    // 1 + 2 + 4 + 1 + 2 = 10 bytes. The size is tested first, so p[0] is not read from an empty
    // payload. Unlike the greet flag, a first byte above 1 refuses the whole record.
    if (p.size() != 10 || p[0] > 1)
        return std::nullopt;
    return AscensionRecord{p[0] == 1, U16(p, 1), U32(p, 3), p[7], U16(p, 8)};
}

std::optional<AscensionResult> ParseAscensionResult(const std::vector<std::uint8_t>& p)
{
    if (p.size() != 8)
        return std::nullopt;
    return AscensionResult{p[0], p[1], U16(p, 2), U32(p, 4)};
}

std::optional<ModeBadgeFrame> ParseModeBadge(const std::vector<std::uint8_t>& p)
{
    // Byte 4 must be 1 and is not kept in the frame; ModeBadgePayload writes it back as a
    // constant.
    if (p.size() != 9 || p[4] != 1)
        return std::nullopt;
    return ModeBadgeFrame{U32(p, 0), U16(p, 5), U16(p, 7)};
}

std::optional<AscensionLevelTable> ParseAscensionLevels(const std::vector<std::uint8_t>& p)
{
    if (p.size() < 2)
        return std::nullopt;
    const std::size_t count = U16(p, 0);
    // The count is at most 65535, so the product cannot overflow. A count of 2 requires exactly 14
    // bytes, which keeps the reads below in range.
    if (p.size() != 2 + 6 * count)
        return std::nullopt;
    AscensionLevelTable table;
    // Entry 1 has its id at offset 8 and its level at 12. Assigning through the index lets a
    // repeated id overwrite the earlier level.
    for (std::size_t i = 0; i < count; ++i)
        table[U32(p, 2 + 6 * i)] = U16(p, 6 + 6 * i);
    return table;
}

std::vector<std::uint8_t> MakeRewardClaimPayload(std::uint16_t rewardDay)
{
    std::vector<std::uint8_t> out;
    Put16(out, rewardDay);
    return out;
}

std::uint32_t AscendRequestToken(std::uint64_t tickMs)
{
    // The OR drops the lowest bit's information: ticks 2 and 3 both give 3.
    return (static_cast<std::uint32_t>(tickMs) ^ static_cast<std::uint32_t>(tickMs >> 32)) | 1u;
}

std::vector<std::uint8_t> MakeAscendPayload(std::uint32_t token, std::uint16_t level)
{
    std::vector<std::uint8_t> out;
    Put32(out, token);
    Put16(out, level);
    return out;
}

std::vector<std::uint8_t> WelcomeBackPayload(const WelcomeBackRecord& r)
{
    std::vector<std::uint8_t> out;
    Put16(out, r.streak);
    Put16(out, r.totalDays);
    Put16(out, r.daysAway);
    out.push_back(r.greet ? 1 : 0);
    Put16(out, r.rewardDay);
    Put16(out, r.nextMilestone);
    return out;
}

std::vector<std::uint8_t> RewardClaimResultPayload(const RewardClaimResult& r)
{
    std::vector<std::uint8_t> out;
    Put16(out, r.day);
    out.push_back(r.code);
    Put16(out, r.nextRewardDay);
    return out;
}

std::vector<std::uint8_t> AscensionRecordPayload(const AscensionRecord& r)
{
    std::vector<std::uint8_t> out;
    out.push_back(r.ultimate ? 1 : 0);
    Put16(out, r.level);
    Put32(out, r.tokens);
    out.push_back(r.status);
    Put16(out, r.bonus);
    return out;
}

std::vector<std::uint8_t> AscensionResultPayload(const AscensionResult& r)
{
    // Braces select the list constructor, so these are the first two bytes, not a size and a fill
    // value.
    std::vector<std::uint8_t> out{r.code, r.status};
    Put16(out, r.level);
    Put32(out, r.tokens);
    return out;
}

std::vector<std::uint8_t> ModeBadgePayload(const ModeBadgeFrame& b)
{
    std::vector<std::uint8_t> out;
    Put32(out, b.characterId);
    out.push_back(1);
    Put16(out, b.level);
    Put16(out, b.colour);
    return out;
}

std::vector<std::uint8_t> AscensionLevelsPayload(const AscensionLevelTable& table)
{
    std::vector<std::uint8_t> out;
    // Goes first because the decoder derives the expected length from it; the field is 16 bits
    // wide. Entries follow in ascending id order, as the map iterates.
    Put16(out, static_cast<std::uint16_t>(table.size()));
    for (const auto& [id, level] : table)
    {
        Put32(out, id);
        Put16(out, level);
    }
    return out;
}

} // namespace native
