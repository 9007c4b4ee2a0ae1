#pragma once
// The battlefield entry window: the level brackets the server offers, whether one holds the
// character's level, the entry request (0x0233) and the server's move result as the window's
// line. The frame owns the state and reads the brackets and results under the world mutex.

#include "client/ui/snapshot/character_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeBattlefieldEnter = 0x0233;
inline constexpr std::int32_t kBattlefieldWindowWidth = 380;

struct BattlefieldBracket
{
    std::uint16_t minLevel = 0;
    std::uint16_t maxLevel = 0;
    std::uint16_t mapId = 0;
};

struct BattlefieldWindowState
{
    bool open = false;
    std::int32_t offsetX = 0, offsetY = 0;
    std::int32_t dragX = 0, dragY = 0;
    bool dragging = false;
    std::u16string message;
};

// The six bytes of a 0xFE1B entry: three little-endian u16.
BattlefieldBracket BattlefieldBracketOf(const std::array<std::uint8_t, 6>& bytes);
std::vector<BattlefieldBracket> BattlefieldBracketsOf(std::span<const std::array<std::uint8_t, 6>> entries);

void ToggleBattlefieldWindow(BattlefieldWindowState& state);
// The map's name, or empty when it has none ("Map <id>" then).
using MapNameLookup = std::function<std::u16string(std::uint16_t)>;
BattlefieldWindowView BuildBattlefieldWindowView(const BattlefieldWindowState& state, bool worldPresent,
                                                 std::uint16_t level, std::uint16_t mapId,
                                                 const std::vector<BattlefieldBracket>& brackets,
                                                 std::int32_t pointerX, std::int32_t pointerY,
                                                 std::int32_t viewportWidth, std::int32_t viewportHeight,
                                                 const MapNameLookup& mapName);

struct BattlefieldPress
{
    bool taken = false;
    bool enter = false; // send 0x0233
};
BattlefieldPress BattlefieldWindowMouseDown(BattlefieldWindowState& state, const BattlefieldWindowView& view);
// While dragging: the window follows the pointer.
void DragBattlefieldWindow(BattlefieldWindowState& state, std::int32_t pointerX, std::int32_t pointerY);
std::u16string BattlefieldResultText(std::uint8_t result);
// The move results in arrival order: the last one's text stays, result 0 closes the window.
void ApplyBattlefieldMoveResults(BattlefieldWindowState& state, std::span<const std::uint8_t> results);

} // namespace native
