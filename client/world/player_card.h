#pragma once
// The items another character's player card lists (0x0307), and the distance rule that
// closes the card when the two characters stand apart.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kPlayerCardMaxItems = 17;

struct PlayerCardItem
{
    std::uint8_t slot = 0;
    std::uint8_t typeCode = 0;
    std::uint8_t index = 0;
    std::uint8_t count = 1;
    std::uint16_t value = 0;
    std::array<std::uint8_t, 6> options{};
    std::string text;
};

struct CardPosition
{
    float x = 0, y = 0, z = 0;
    std::uint8_t flag = 0;
};

std::vector<PlayerCardItem> ReadPlayerCardItems(const WorldPacket& packet);
// Farther than 3 units apart; false while either position is unknown.
bool PositionsApart(const std::optional<CardPosition>& a, const std::optional<CardPosition>& b);

} // namespace native
