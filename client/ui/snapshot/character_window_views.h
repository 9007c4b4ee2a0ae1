#pragma once
// The character stat window and the battlefield entry window as the frame shows them. Places
// are in the pointer's pixels (the window's client area).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// A text of the stat window at its place (already centred in its box).
struct StatTextItem
{
    std::u16string text;
    std::int32_t x = 0, y = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
};

// Button states: 0 normal, 1 hovered, 2 pressed.
struct StatWindowFrame
{
    bool shown = false;
    bool allocating = false;
    std::int32_t x = 0, y = 0; // the window's corner; the window is 580 x 539
    std::vector<StatTextItem> texts;
    std::int32_t experienceBarWidth = 0;     // 0..183
    std::array<std::int32_t, 3> gaugeWidths{}; // 0..68
    std::uint8_t closeState = 0;
    std::uint8_t distributeState = 0;
    std::uint8_t confirmState = 0;
    std::uint8_t cancelState = 0;
    std::uint8_t automaticState = 0;
    std::array<std::uint8_t, 6> plusStates{};
    std::array<std::uint8_t, 6> minusStates{};
    // The preset list beside the automatic button while it is hovered or pressed.
    bool presetShown = false;
    std::vector<StatTextItem> presetTexts;

    // The raw values, for the modern layout. Stats, bonuses and pending points in row order.
    std::uint16_t level = 0;
    std::int32_t classIndex = -1;
    std::u16string name;
    std::u16string className;
    std::u16string modeLabel;
    std::u16string rankTitle;
    std::int64_t experienceInto = 0;
    std::int64_t experienceSpan = 0;
    std::int32_t availablePoints = 0;
    std::int32_t remainingPoints = 0;
    std::array<std::u16string, 6> statNames;
    std::array<std::int32_t, 6> stats{};
    std::array<std::int32_t, 6> bonuses{};
    std::array<std::int32_t, 6> pending{};
    std::array<std::int32_t, 3> gauges{};
    std::array<std::int32_t, 3> gaugeMaxima{};
    bool gaugeNumbers = false;
    bool bonusValid = false;
    std::u16string attackText, secondAttackText;
    std::int32_t defence = 0, resistance = 0;
    std::u16string attackSpeedText, moveSpeedText;
    std::array<std::uint32_t, 4> counters{};
    std::u16string pointsLabel; // the text after the point counts
};

struct BattlefieldRowView
{
    std::u16string levelText; // "Level 30-39"
    std::u16string mapText;
    bool current = false; // the bracket that holds the character's level
};

struct BattlefieldWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0;             // the corner
    std::int32_t width = 380, height = 136; // 136 + 26 per bracket
    std::int32_t pointerX = 0, pointerY = 0;
    std::u16string status;
    std::vector<BattlefieldRowView> rows;
    bool canEnter = false;
    std::u16string message;
};

} // namespace native
