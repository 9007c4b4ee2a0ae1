#pragma once
// The block a skill tooltip shows for one skill record (the name, then the active skill's
// figures or the passive skill's ability lines), its height and place on the screen, and the
// small time and animation formulas and fixed geometry of the skill windows. Texts are game
// text; labels come from the message table through the caller's message source.

#include "client/data/cooked/table_records.h"
#include "client/ui/snapshot/inventory_view.h"
#include "client/ui/snapshot/skill_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

using MessageSource = std::function<std::string(std::uint32_t)>;

struct TooltipBlockLine
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::string text; // game text
    bool operator==(const TooltipBlockLine&) const = default;
};

struct TooltipLines
{
    std::vector<TooltipBlockLine> lines;
    std::int32_t endX = 0;
    std::int32_t endY = 0;

    void add(std::int32_t x, std::int32_t& y, const std::string& text);
    // 0 adds nothing; 1 shows message 5322; any other value the number.
    void addStatLine(std::int32_t x, std::int32_t& y, std::uint16_t value, std::uint32_t labelId,
                     const MessageSource& messages);
};

// The name of an ability type 0-34 as game text; empty above 34.
std::string AbilityTypeName(std::uint8_t type);

TooltipLines SkillStatBlock(const SkillLevel& skill, std::int32_t x, std::int32_t y, const MessageSource& messages);
std::string CastTimeLine(std::uint8_t quarterSeconds, const MessageSource& messages);
std::int32_t SkillTooltipHeight(const SkillLevel& skill, std::int32_t extraRows);
// {left, top} of a 200-wide tooltip.
std::array<std::int32_t, 2> PlaceSkillTooltip(std::int32_t cursorX, std::int32_t wantedY, std::int32_t height,
                                              std::int32_t screenWidth, std::int32_t screenHeight);
std::u16string FormatDuration(std::uint32_t seconds);

// The width in pixels of a game text in the tooltip's font.
using TooltipMeasure = std::function<std::int32_t(std::string_view)>;
// Seven pixels a character, twelve for a double-byte one: for callers without the font.
std::int32_t EstimateTooltipTextWidth(std::string_view text);
// Breaks a description into lines no wider than `width` at spaces (a word longer than a line
// is cut); line breaks in the text are kept.
std::vector<std::string> WrapTooltipText(std::string_view text, std::int32_t width, const TooltipMeasure& measure);
// The tooltip of one skill level near the pointer: the name, the figures or ability lines, the
// description wrapped to 185 pixels and, with `extraSeconds`, the remaining time; nothing
// without a definition.
SkillTooltipView SkillTooltipLines(const SkillLevel* definition, std::int32_t anchorKind, std::uint32_t extraSeconds,
                                   std::int32_t pointerX, std::int32_t pointerY, std::int32_t viewportWidth,
                                   std::int32_t viewportHeight, const MessageSource& messages,
                                   const TooltipMeasure& measure = {});
// The same tooltip as a framed list of its lines (the tip-box frame the HUD draws for the
// target's effect icons); not shown when the tooltip is not.
FramedPieceList SkillTooltipPieces(const SkillTooltipView& tooltip);
std::uint32_t CooldownUnits(std::uint8_t cellKind, bool timed, std::uint32_t value);
bool IsExpiringSoon(std::uint32_t total, std::uint32_t remaining, bool inSeconds);
std::uint32_t PulseAlpha(float& phase, float seconds);
float SweepPosition(float position, float seconds);
float PulseBrightness(std::uint64_t ms);
bool IsListedPageSkill(std::uint32_t value);
bool IsSkillOrKind3(std::uint8_t kind, std::uint32_t value);
bool RecordsRecentEffect(std::uint8_t level, std::uint8_t targetType);
std::int32_t EffectCategory(std::uint16_t effectKind, const std::array<std::uint16_t, 3>& values,
                            const std::array<std::uint8_t, 10>& abilityTypes,
                            const std::array<std::uint16_t, 10>& abilityValues);

// Geometry of the quick-slot pages window (275 x 466) and the skill grid; edges count as inside.
std::array<std::int32_t, 2> QuickSlotPagesClamp(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                                                std::int32_t screenHeight);
bool InQuickSlotPagesWindow(std::int32_t originX, std::int32_t originY, std::int32_t x, std::int32_t y);
std::optional<std::int32_t> QuickSlotPagesCellAt(std::int32_t originX, std::int32_t originY, std::int32_t x,
                                                 std::int32_t y);
bool InBox22(std::int32_t boxX, std::int32_t boxY, std::int32_t x, std::int32_t y);
bool InBox32(std::int32_t boxX, std::int32_t boxY, std::int32_t x, std::int32_t y);
// 0 no cell; 1 over a non-empty cell; 2 otherwise.
std::int32_t DragCellHover(const std::optional<std::array<std::int32_t, 3>>& cell, std::int32_t x, std::int32_t y);
std::array<std::int32_t, 2> SkillListOrigin(std::int32_t screenWidth);
std::array<std::int32_t, 2> SkillGridCell(std::int32_t originX, std::int32_t originY, bool secondGroup, std::int32_t n);
std::array<std::int32_t, 2> SkillGridSize(std::int32_t firstCount, std::int32_t secondCount);

} // namespace native
