#include "client/net/player_status.h"

#include <stdexcept>

namespace native
{
namespace
{

WorldPacket U32Request(std::uint16_t opcode, std::uint32_t value)
{
    return WorldPacket{opcode,
                       {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

} // namespace

CharacterSummary BuildSlotSummary(const CharacterSlot& slot)
{
    if (slot.characterId == 0 || slot.level == 0 || slot.classId() > 5)
    {
        throw std::runtime_error("Player status requires an occupied valid roster character");
    }
    CharacterSummary summary;
    summary.level = slot.level;
    summary.classId = slot.classId();
    summary.mode = slot.mode();
    for (std::size_t i = 0; i < summary.values.size(); ++i)
    {
        summary.values[i] = slot.values[i];
    }
    summary.placeholder = 0;
    return summary;
}

PlayerStatus BuildPlayerStatus(std::uint32_t characterId, const CharacterSummary& summary)
{
    if (characterId == 0)
    {
        throw std::runtime_error("Player status requires the selected character identity");
    }
    return PlayerStatus{characterId, summary};
}

bool ApplyPlayerStatusPacket(PlayerStatus&, const WorldPacket&, std::uint8_t)
{
    // The world session reads its state frames into the status; until it does, none is used.
    return false;
}

std::optional<std::uint8_t> ParseActorSpeedPacket(const WorldPacket& packet, std::uint32_t ownCharacterId)
{
    std::size_t speedAt = packet.opcode == kOpcodeActorSpeed ? 13 : 5;
    if ((packet.opcode != kOpcodeActorSpeed && packet.opcode != kOpcodeActorSpeedShort) ||
        packet.payload.size() <= speedAt)
    {
        return std::nullopt;
    }
    const auto& p = packet.payload;
    std::uint32_t id = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    if (id != ownCharacterId)
    {
        return std::nullopt;
    }
    return p[speedAt];
}

WorldPacket BuildMonsterSelectionRequest(std::uint32_t monsterId)
{
    return U32Request(kOpcodeMonsterSelect, monsterId);
}

WorldPacket BuildNearbyAppearanceRequest(std::uint32_t characterId)
{
    if (characterId == 0)
    {
        throw std::runtime_error("Zero nearby player identity");
    }
    return U32Request(kOpcodeNearbyAppearance, characterId);
}

} // namespace native
