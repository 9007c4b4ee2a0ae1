/*
 * Turns one skill record into positioned, coloured text rows for a 200-pixel tooltip, and supplies
 * the timing, animation and hit-test arithmetic of the skill windows. SkillTooltipLines drives the
 * tooltip: it wraps the description first, because the row count feeds SkillTooltipHeight and
 * PlaceSkillTooltip needs that height to fit the box on the screen. SkillStatBlock then lays out
 * the upper rows and reports where the description continues. SkillTooltipPieces repacks the
 * finished view for the framed drawing path. Nothing is remembered between calls; where an
 * animation has state, such as the phase in PulseAlpha, the caller owns it.
 */
#include "client/features/skills_party/skill_tooltip.h"

#include "client/features/skills_party/skill_effect_model.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace native
{
namespace
{

constexpr std::uint32_t kNameColour = 0xFFFFFF00u;

// Text beyond 511 bytes is cut, since vsnprintf stops at the buffer size and still writes the
// terminator.
std::string SkillTooltipFormat(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string SkillTooltipMessage(const MessageSource& messages, std::uint32_t id) { return messages ? messages(id) : std::string(); }

const char16_t* const kAbilityNames[35] = {
    u"NULL",         u"최대HP",       u"최대MP",       u"최대SP",     u"근력STR",    u"반응REC",   u"지능INT",
    u"지혜WIS",      u"민첩DEX",      u"행운LUC",      u"회복속도HP", u"회복속도SP", u"회복속도MP", u"소모량감소SP",
    u"소모량감소MP", u"사거리",       u"공격속도",     u"이동속도",   u"크리티컬",   u"쿨타임",    u"물리공격성공",
    u"사격공격성공", u"마법공격성공", u"물리데미지",   u"사격데미지", u"마법데미지", u"물리방어력", u"사격방어력",
    u"마법방어력",   u"물리회피",     u"사격회피",     u"마법회피",   u"물리불가",   u"사격불가",  u"마법불가",
};

// Walks the ten slots in order and lets later ones overwrite earlier ones, so the last slot with a
// nonzero value decides. A -1 answer overwrites too, except in the tenth slot, where it leaves the
// earlier result standing. All values zero gives -1.
std::int32_t AbilityCategory(const std::array<std::uint8_t, 10>& types, const std::array<std::uint16_t, 10>& values,
                             const std::function<std::int32_t(std::uint8_t)>& answer)
{
    std::int32_t result = -1;
    for (std::size_t i = 0; i < 10; ++i)
    {
        if (values[i] == 0)
            continue;
        const std::int32_t a = answer(types[i]);
        if (i < 9 || a != -1)
            result = a;
    }
    return result;
}

} // namespace

// Advances the caller's y by one 15-pixel row, so consecutive calls stack downwards without the
// caller tracking positions.
void TooltipLines::add(std::int32_t x, std::int32_t& y, const std::string& text)
{
    lines.push_back({x, y, 0xFFFFFFFFu, text});
    y += 15;
}

// A value of 0 returns before y moves, so an absent figure leaves no gap in the block.
void TooltipLines::addStatLine(std::int32_t x, std::int32_t& y, std::uint16_t value, std::uint32_t labelId,
                               const MessageSource& messages)
{
    if (value == 0)
        return;
    const std::string label = SkillTooltipMessage(messages, labelId);
    if (value == 1)
        add(x, y, SkillTooltipFormat("%s: %s", label.c_str(), SkillTooltipMessage(messages, 5322).c_str()));
    else
        add(x, y, SkillTooltipFormat("%s: %d", label.c_str(), static_cast<int>(value)));
}

// The bound must match the size of kAbilityNames; type 34 is the last valid index.
std::string AbilityTypeName(std::uint8_t type)
{
    return type < 35 ? WideToGameText(kAbilityNames[type]) : std::string();
}

// Picks the fewest decimals that show the quarter count exactly: 8 gives "2", 6 gives "1.5" and 5
// gives "1.25", each followed by the unit text.
std::string CastTimeLine(std::uint8_t quarterSeconds, const MessageSource& messages)
{
    const std::string label = SkillTooltipMessage(messages, 5324);
    const std::string unit = SkillTooltipMessage(messages, 5330);
    if (quarterSeconds % 4 == 0)
        return SkillTooltipFormat("%s: %d%s", label.c_str(), quarterSeconds / 4, unit.c_str());
    const double seconds = quarterSeconds * 0.25;
    if (quarterSeconds % 2 == 0)
        return SkillTooltipFormat("%s: %.1f%s", label.c_str(), seconds, unit.c_str());
    return SkillTooltipFormat("%s: %.2f%s", label.c_str(), seconds, unit.c_str());
}

// Builds the rows from top to bottom with one running y that each added row advances. A nonzero
// effect kind selects the figures, zero the ability lines. endX and endY tell the caller where the
// next text goes.
TooltipLines SkillStatBlock(const SkillLevel& skill, std::int32_t x, std::int32_t y, const MessageSource& messages)
{
    TooltipLines block;
    block.lines.push_back({x + 10, y + 10, kNameColour, skill.name});
    // The name sits at y + 10 and takes 20 pixels instead of 15, which sets it apart from the rows
    // below.
    std::int32_t running = y + 30;
    const std::int32_t left = x + 10;
    if (SkillEffectKindOf(skill) != 0)
    {
        block.addStatLine(left, running, SkillFirstFigure(skill), 5320, messages);
        block.addStatLine(left, running, SkillSecondFigure(skill), 5321, messages);
        if (SkillCastQuarters(skill) != 0)
            block.add(left, running, CastTimeLine(SkillCastQuarters(skill), messages));
        // A cooldown of 1 gets no row; SkillTooltipHeight uses the same threshold, and the two
        // must change together.
        if (SkillCooldownSeconds(skill) >= 2)
            block.add(left, running, SkillTooltipFormat("%s: %d%s", SkillTooltipMessage(messages, 5223).c_str(),
                                            static_cast<int>(SkillCooldownSeconds(skill)), SkillTooltipMessage(messages, 5330).c_str()));
        if (SkillRangeMetres(skill) != 0)
            block.add(left, running,
                      SkillTooltipFormat("%s: %dm", SkillTooltipMessage(messages, 5224).c_str(), static_cast<int>(SkillRangeMetres(skill))));
        if (const std::uint8_t category = SkillCategory(skill); category != 0)
        {
            // Categories 1 to 15 map to messages 419 to 433; a larger one shows the literal text
            // instead of looking up an unrelated message.
            const std::string name = category <= 15 ? SkillTooltipMessage(messages, 418u + category) : std::string("(null)");
            block.add(left, running, SkillTooltipFormat("%s: %s", SkillTooltipMessage(messages, 5323).c_str(), name.c_str()));
        }
    }
    else
    {
        for (std::size_t i = 0; i < 10; ++i)
        {
            const std::uint8_t type = skill.abilityTypes[i];
            // The stored value is unsigned, so the cast to 16-bit signed is what lets a penalty
            // show as negative: 0xFFFB prints as -5.
            if (type >= 1 && type <= 34)
                block.add(left, running, SkillTooltipFormat("%s(+): %d", AbilityTypeName(type).c_str(),
                                                static_cast<int>(static_cast<std::int16_t>(skill.abilityValues[i]))));
        }
    }
    block.endX = x + 10;
    // Five extra pixels separate the description from the last row.
    block.endY = running + 5;
    return block;
}

// Counts rows without building them, because the height must be known before the tooltip can be
// placed. The name is the initial 1, and two spare rows cover the margins. A name, three figures
// and two description rows give (2 + 2 + 4) * 15 = 120.
std::int32_t SkillTooltipHeight(const SkillLevel& skill, std::int32_t extraRows)
{
    std::int32_t lines = 1;
    if (SkillTargetKind(skill) != 0)
    {
        lines += (SkillFirstFigure(skill) != 0) + (SkillSecondFigure(skill) != 0) + (SkillCastQuarters(skill) != 0) +
                 (SkillCooldownSeconds(skill) > 1) + (SkillRangeMetres(skill) != 0) + (SkillCategory(skill) != 0);
    }
    else
    {
        for (const std::uint8_t type : skill.abilityTypes)
            lines += type != 0 ? 1 : 0;
    }
    return (extraRows + 2 + lines) * 15;
}

// Works with the right edge first and subtracts the width of 200 at the end. The box normally ends
// at the cursor: cursorX 500 gives left 300. Below 200 it would leave the screen on the left, so
// it flips to the other side: cursorX 100 gives left 116.
std::array<std::int32_t, 2> PlaceSkillTooltip(std::int32_t cursorX, std::int32_t wantedY, std::int32_t height,
                                              std::int32_t screenWidth, std::int32_t screenHeight)
{
    const std::int32_t right = std::min(cursorX < 200 ? cursorX + 216 : cursorX, screenWidth);
    // The bottom limit is applied last and wins, so a tooltip taller than the screen gets a
    // negative top. With a screen height of 768 and a height of 120, a wanted y of 700 becomes
    // 648.
    const std::int32_t top = std::min(std::max(wantedY, 0), screenHeight - height);
    return {right - 200, top};
}

// The day part appears only from one full day on: 93784 seconds gives "01 - 02:03:04", while 59
// gives "00:00:59".
std::u16string FormatDuration(std::uint32_t seconds)
{
    const std::uint32_t days = seconds / 86400;
    const auto two = [](std::uint32_t v) { return SkillTooltipFormat(v < 10 ? "0%u" : "%u", v); };
    std::string text;
    if (days != 0)
        text += two(days) + " - ";
    text += two(seconds / 3600 % 24) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    // Copying char by char into UTF-16 is enough here, since the text holds only digits and ASCII
    // punctuation.
    return std::u16string(text.begin(), text.end());
}

std::int32_t EstimateTooltipTextWidth(std::string_view text)
{
    std::int32_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A high byte with no byte after it is counted as a single character, which keeps the scan
        // inside the text.
        if (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size())
        {
            width += 12;
            ++i;
        }
        else
            width += 7;
    }
    return width;
}

// Handles each newline-separated paragraph on its own and fills lines greedily, word by word. An
// empty paragraph yields no row, so empty text returns an empty list. Spaces at the start of a
// paragraph are dropped.
std::vector<std::string> WrapTooltipText(std::string_view text, std::int32_t width, const TooltipMeasure& measure)
{
    // An empty std::function would throw when called, so the estimate stands in. The conditional
    // produces a temporary, which the const reference keeps alive until the function returns.
    const TooltipMeasure& measureText = measure ? measure : TooltipMeasure(EstimateTooltipTextWidth);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size())
        {
            std::size_t next = paragraph.find(' ', at);
            if (next == std::string_view::npos)
                next = paragraph.size();
            std::string word(paragraph.substr(at, next - at));
            const std::string joined = line.empty() ? word : line + " " + word;
            // An empty line accepts the next word whatever its width, so the else branch never
            // pushes an empty row.
            if (measureText(joined) <= width || line.empty())
            {
                line = joined;
                // A word wider than the line is cut where it no longer fits, never inside a
                // double-byte character.
                while (measureText(line) > width && line.size() > 1)
                {
                    // Finds the longest prefix that fits. With the estimated widths and a limit of
                    // 185, a first word of 30 letters is cut after 26 (182 pixels), leaving 4.
                    std::size_t cut = 0, i = 0;
                    while (i < line.size())
                    {
                        const std::size_t step = static_cast<unsigned char>(line[i]) >= 0x80 && i + 1 < line.size() ? 2 : 1;
                        // The check on cut lets the first character through even if it alone is
                        // too wide; without it nothing would be removed and no progress made.
                        if (cut != 0 && measureText(std::string_view(line).substr(0, i + step)) > width)
                            break;
                        i += step;
                        cut = i;
                    }
                    // Stops when the whole line is a single character that cannot be divided.
                    if (cut == 0 || cut >= line.size())
                        break;
                    lines.push_back(line.substr(0, cut));
                    line.erase(0, cut);
                }
            }
            else
            {
                lines.push_back(line);
                line = word;
            }
            // Skips the space; after the last word this goes past the end and finishes the loop.
            at = next + 1;
        }
        if (!line.empty())
            lines.push_back(line);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return lines;
}

SkillTooltipView SkillTooltipLines(const SkillLevel* definition, std::int32_t anchorKind, std::uint32_t extraSeconds,
                                   std::int32_t pointerX, std::int32_t pointerY, std::int32_t viewportWidth,
                                   std::int32_t viewportHeight, const MessageSource& messages,
                                   const TooltipMeasure& measure)
{
    SkillTooltipView view;
    if (definition == nullptr)
        return view;
    const std::vector<std::string> description = WrapTooltipText(definition->description, 185, measure);
    // The remaining-time row adds 12 pixels, not a full 15, because it partly uses the bottom
    // margin.
    const std::int32_t height = SkillTooltipHeight(*definition, static_cast<std::int32_t>(description.size())) +
                                (extraSeconds != 0 ? 12 : 0);
    const auto [x, y] = PlaceSkillTooltip(pointerX, pointerY, height, viewportWidth, viewportHeight);
    view.shown = true;
    view.anchor = anchorKind;
    view.x = x;
    view.y = y + 10;
    view.width = 200;
    view.height = height;
    view.skillId = definition->skillId;
    view.level = definition->level;
    // Must receive the same y + 10 as the view, since row positions are absolute and not relative
    // to the box.
    const TooltipLines header = SkillStatBlock(*definition, x, y + 10, messages);
    for (const TooltipBlockLine& line : header.lines)
        view.lines.push_back({line.x, line.y, line.colour, GameTextToWide(line.text)});
    for (std::size_t i = 0; i < description.size(); ++i)
        view.lines.push_back({header.endX, header.endY + 15 * static_cast<std::int32_t>(i), 0xFFFFFFFFu,
                              GameTextToWide(description[i])});
    // Anchored to the bottom edge instead of following the description. With y 100, three figures
    // and two description rows, the height is 132: the description rows stand at 190 and 205, this
    // one at 227.
    if (extraSeconds != 0)
        view.lines.push_back({x + 10, y + 10 + height - 15, 0xFFFFFFFFu, FormatDuration(extraSeconds)});
    return view;
}

FramedPieceList SkillTooltipPieces(const SkillTooltipView& tooltip)
{
    FramedPieceList framed;
    if (!tooltip.shown)
        return framed;
    framed.shown = true;
    framed.x = tooltip.x;
    framed.y = tooltip.y;
    framed.width = tooltip.width;
    framed.height = tooltip.height;
    for (const SkillTooltipTextLine& line : tooltip.lines)
        framed.pieces.push_back({line.text, line.x, line.y, line.colour});
    return framed;
}

// Division rounds down, so 1999 becomes 1.
std::uint32_t CooldownUnits(std::uint8_t cellKind, bool timed, std::uint32_t value)
{
    return timed && cellKind != 100 ? value : value / 1000;
}

// The total must itself exceed the limit, so an effect that is short from the start never counts:
// 20 of 60 seconds left is true, 20 of 30 is false.
bool IsExpiringSoon(std::uint32_t total, std::uint32_t remaining, bool inSeconds)
{
    const std::uint32_t limit = inSeconds ? 30 : 30000;
    return remaining != 0 && remaining <= limit && total > limit;
}

// The phase runs from 1 down to 0 and restarts, one cycle a second. Alpha follows a triangle that
// peaks at 127 in the middle; phase 0.25 gives 63. The phase must not start above 1, or alpha
// would be negative before the unsigned cast.
std::uint32_t PulseAlpha(float& phase, float seconds)
{
    phase -= seconds;
    if (phase < 0.0f)
        phase = 1.0f;
    const float alpha = (phase > 0.5f ? 1.0f - phase : phase) * 255.0f;
    return static_cast<std::uint32_t>(alpha) << 24 | 0x00FFFFFFu;
}

// Crosses the 290 pixels from -128 to 162 in about 0.6 seconds, then starts over.
float SweepPosition(float position, float seconds)
{
    position += seconds * 486.0f;
    return position >= 162.0f ? -128.0f : position;
}

// A cosine with a period of one second, scaled to 0.45 to 1.0: full at 0 ms, 0.725 at 250 and
// lowest at 500. The remainder is taken before the conversion so that large clocks lose no
// precision.
float PulseBrightness(std::uint64_t ms)
{
    const double angle = static_cast<double>(ms % 1000) / 1000.0 * 2.0 * 3.14159265358979323846;
    return static_cast<float>((std::cos(angle) * 0.5 + 0.5) * 0.55 + 0.45);
}

bool IsListedPageSkill(std::uint32_t value) { return value == 88 || value == 90 || value == 94 || value == 95; }
bool IsSkillOrKind3(std::uint8_t kind, std::uint32_t value) { return kind == 100 || value == 3; }

bool RecordsRecentEffect(std::uint8_t level, std::uint8_t targetType)
{
    return targetType == 3 || targetType == 7 || (level == 100 && targetType != 0 && targetType != 4);
}

// Returns -1 when the kind or its values give no category. Only kinds 62 and 67 read the ability
// slots, through AbilityCategory.
std::int32_t EffectCategory(std::uint16_t effectKind, const std::array<std::uint16_t, 3>& values,
                            const std::array<std::uint8_t, 10>& abilityTypes,
                            const std::array<std::uint16_t, 10>& abilityValues)
{
    switch (effectKind)
    {
    case 63:
    case 74:
    case 75:
    case 76:
        return 7;
    case 64:
        return 9;
    case 65:
        return 0;
    case 66:
        return 8;
    case 68:
        return 3;
    case 90:
        return 4;
    case 61:
    case 101:
        // The highest nonzero index wins: {5, 0, 7} gives 6 and {5, 0, 0} gives 4.
        return values[2] != 0 ? 6 : values[1] != 0 ? 5 : values[0] != 0 ? 4 : -1;
    case 62:
        // With type 16 and then type 20 as the only nonzero slots, the answers are 2 and then 3,
        // so the result is 3.
        return AbilityCategory(abilityTypes, abilityValues, [](std::uint8_t t) {
            return t >= 32 && t <= 34 ? -1 : (t == 16 || t == 17) ? 2 : 3;
        });
    case 67:
        return AbilityCategory(abilityTypes, abilityValues, [](std::uint8_t t) {
            return t == 34 ? 10 : (t == 32 || t == 33) ? 1 : -1;
        });
    default:
        return -1;
    }
}

// On a screen smaller than the window the origin becomes negative, as the far edge is tested
// first. On a 1024-wide screen, x 900 becomes 749.
std::array<std::int32_t, 2> QuickSlotPagesClamp(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                                                std::int32_t screenHeight)
{
    const std::int32_t cx = x + 275 > screenWidth ? screenWidth - 275 : std::max(x, 0);
    const std::int32_t cy = y + 466 > screenHeight ? screenHeight - 466 : std::max(y, 0);
    return {cx, cy};
}

bool InQuickSlotPagesWindow(std::int32_t originX, std::int32_t originY, std::int32_t x, std::int32_t y)
{
    return x >= originX && x <= originX + 275 && y >= originY && y <= originY + 466;
}

// Cells run left to right in two columns and eight rows: cell 5 is in the right column, third row,
// at offset (159, 146). Boxes are spaced wider than their size, so at most one matches.
std::optional<std::int32_t> QuickSlotPagesCellAt(std::int32_t originX, std::int32_t originY, std::int32_t x,
                                                 std::int32_t y)
{
    for (std::int32_t i = 0; i < 16; ++i)
    {
        if (InBox32(originX + (i % 2 == 0 ? 46 : 159), originY + 58 + (i / 2) * 44, x, y))
            return i;
    }
    return std::nullopt;
}

bool InBox22(std::int32_t boxX, std::int32_t boxY, std::int32_t x, std::int32_t y)
{
    return x >= boxX && x <= boxX + 22 && y >= boxY && y <= boxY + 22;
}

bool InBox32(std::int32_t boxX, std::int32_t boxY, std::int32_t x, std::int32_t y)
{
    return x >= boxX && x <= boxX + 32 && y >= boxY && y <= boxY + 32;
}

// The first two elements are the box corner; a zero third element marks an empty cell, which
// reports 2 even under the pointer.
std::int32_t DragCellHover(const std::optional<std::array<std::int32_t, 3>>& cell, std::int32_t x, std::int32_t y)
{
    if (!cell)
        return 0;
    return InBox32((*cell)[0], (*cell)[1], x, y) && (*cell)[2] != 0 ? 1 : 2;
}

std::array<std::int32_t, 2> SkillListOrigin(std::int32_t screenWidth) { return {screenWidth - 300, 100}; }

// Cells run leftwards from the origin, ten to a row: n = 12 lies 74 pixels left and 42 down.
std::array<std::int32_t, 2> SkillGridCell(std::int32_t originX, std::int32_t originY, bool secondGroup, std::int32_t n)
{
    return {originX - (n % 10) * 37, originY + (n / 10) * 42 + (secondGroup ? 100 : 0)};
}

// The width is nine steps of 37 plus a 32-pixel cell. Counts round up to whole rows, with at least
// one for the first group. The 100 must match the second group's offset in SkillGridCell: counts
// 23 and 5 give max(126, 142) = 142.
std::array<std::int32_t, 2> SkillGridSize(std::int32_t firstCount, std::int32_t secondCount)
{
    std::int32_t height = std::max((firstCount + 9) / 10, 1) * 42;
    if (secondCount != 0)
        height = std::max(height, (secondCount + 9) / 10 * 42 + 100);
    return {365, height};
}

} // namespace native
