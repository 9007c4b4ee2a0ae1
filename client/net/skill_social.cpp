#include "client/net/skill_social.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

void Require(const WorldPacket& packet, std::uint16_t opcode)
{
    if (packet.opcode != opcode)
    {
        throw std::runtime_error("Unexpected skill packet opcode");
    }
}

} // namespace

std::vector<LoginDebuffRecord> ParseBurstList010A(const WorldPacket& packet)
{
    return ReadLoginDebuffs(packet);
}

std::optional<std::vector<std::uint8_t>> ParseBurstList0108(const WorldPacket& packet)
{
    Require(packet, kOpcodeBurstList0108);
    return packet.payload;
}

std::vector<QuickSlotEntry> ParseBurstList010B(const WorldPacket& packet)
{
    return ReadQuickSlotEntries(packet);
}

SocialRequest ParseSocialRequest(const WorldPacket& packet)
{
    SocialRequest request;
    switch (packet.opcode)
    {
    case kOpcodeDuelRequest:
        request.kind = SocialRequestKind::Duel;
        break;
    case kOpcodePartyRequest:
        request.kind = SocialRequestKind::Party;
        break;
    case kOpcodeTradeRequest:
        request.kind = SocialRequestKind::Trade;
        break;
    default:
        throw std::runtime_error("Unsupported original social request opcode");
    }
    // Missing bytes read as zero: a short request still asks, from an unknown character.
    const auto word = [&packet](std::size_t at)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4 && at + i < packet.payload.size(); ++i)
            value |= static_cast<std::uint32_t>(packet.payload[at + i]) << (8 * i);
        return value;
    };
    request.requesterId = word(0);
    if (request.kind == SocialRequestKind::Duel)
        request.targetId = word(4);
    return request;
}

std::optional<WorldPacket> SocialAutoRefusal(const SocialRequest&, const SocialRequestSettings&,
                                             std::uint32_t, bool)
{
    // The refusal frames are built by the social subsystem; until then nothing is answered.
    return std::nullopt;
}

} // namespace native
