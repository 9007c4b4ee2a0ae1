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

bool SocialRequestSettings::refuses(SocialRequestKind kind) const
{
    switch (kind)
    {
    case SocialRequestKind::Duel: return userFlags[kRejectFightUserFlag];
    case SocialRequestKind::Party: return userFlags[kRejectPartyUserFlag];
    case SocialRequestKind::Trade: return userFlags[kRejectTradeUserFlag];
    }
    throw std::runtime_error("Unsupported original social request kind");
}

std::optional<WorldPacket> SocialAutoRefusal(const SocialRequest& request, const SocialRequestSettings& settings,
                                             std::uint32_t ownCharacterId, bool marketFlag)
{
    if (!marketFlag && !settings.refuses(request.kind))
        return std::nullopt;
    const auto answerWithOwnId = [ownCharacterId](std::uint16_t opcode)
    {
        WorldPacket answer{opcode, {1}};
        for (int i = 0; i < 4; ++i)
            answer.payload.push_back(static_cast<std::uint8_t>(ownCharacterId >> (8 * i)));
        return answer;
    };
    switch (request.kind)
    {
    case SocialRequestKind::Duel:
        if (ownCharacterId == 0)
            throw std::runtime_error("Cannot route a duel without the local character identity");
        // Only a duel aimed at the player is the player's to refuse.
        if (request.requesterId == ownCharacterId || request.targetId != ownCharacterId)
            return std::nullopt;
        return WorldPacket{0x2402, {0}};
    case SocialRequestKind::Party:
        if (ownCharacterId == 0)
            throw std::runtime_error("Cannot refuse a party request without the local identity");
        return answerWithOwnId(request.unionForm ? 0x0B15 : 0x0B03);
    case SocialRequestKind::Trade: return WorldPacket{0x0A02, {1}};
    }
    throw std::runtime_error("Unsupported original social request kind");
}

} // namespace native
