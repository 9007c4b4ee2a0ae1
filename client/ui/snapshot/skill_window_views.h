#pragma once
// The skill window, the own effect bar and the cast bar as the frame shows them. Places are
// in viewport pixels; the skill window's rows are already scrolled.

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct SkillRowView
{
    std::uint16_t skillId = 0;
    std::uint8_t shownLevel = 0;
    std::uint8_t slot = 255;
    std::uint16_t icon = 0;
    std::uint32_t cooldownMs = 0;
    std::uint32_t remainingMs = 0;
    std::u16string cooldownText; // "mm:ss" while cooling down
    std::u16string name;
    bool learned = false;
    bool active = false; // can be dragged onto a quick slot
    std::uint8_t nextLevel = 0; // 0 at the last level
    std::uint8_t pointCost = 0; // of the next level
    bool canLearn = false;      // the next level exists and the points suffice
    bool hidden = false;        // not learned and the character's level is too low
    std::uint16_t requiredLevel = 0; // of the next level, 0 when it has no requirement
    // "<requirement> : <level> nn" and "<points> nn" of the next level, when it has a
    // requirement; short: the character's level or its skill points fall below it.
    std::u16string requirementText;
    std::u16string costText;
    bool levelShort = false;
    bool pointsShort = false;
};

// A skill tooltip: a 200-wide block and its lines in viewport pixels.
struct SkillTooltipTextLine
{
    std::int32_t x = 0, y = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::u16string text;
};

struct SkillTooltipView
{
    bool shown = false;
    std::int32_t anchor = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t width = 200, height = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::vector<SkillTooltipTextLine> lines;
};

struct SkillWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0; // the window's corner
    std::uint8_t tab = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t firstEntry = 0;
    std::uint32_t skillPoints = 0;
    std::u16string pointsText;
    std::u16string pointsWord; // the message table's word for the points, over their number
    std::int32_t hoverRow = -1;
    bool closeHover = false;
    bool closePressed = false;
    std::int32_t pressedLearn = -1; // the row whose learn button is held
    std::vector<SkillRowView> rows; // at most nine
    // A skill dragged out of the window, drawn at the pointer.
    bool dragging = false;
    std::uint16_t dragIcon = 0;
    std::uint8_t dragLevel = 0;
    SkillTooltipView tooltip; // of the row under the pointer
};

struct EffectBarIcon
{
    std::uint32_t key = 0;
    std::uint16_t skillId = 0;
    std::uint16_t icon = 0;
    std::uint8_t level = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t duration = 0; // ms, or seconds for hour effects
    std::uint32_t remaining = 0;
    bool harmful = false;
    bool hours = false;
    bool fixed = false;          // harmful and of the NPC table or aimed at enemies (target kind 3)
    std::int32_t condition = -1; // a harmful effect's condition (0-10), -1 for none
    std::int32_t flash = 1200; // ms since a harmful effect started, capped at 1200
    bool blink = false;        // a beneficial effect about to run out
};

struct EffectBarView
{
    std::vector<EffectBarIcon> icons;
    std::int32_t x = 0, y = 0; // the rightmost first icon's corner
    std::int32_t width = 365, height = 42;
    float pulse = 1.0f;
    // The flash laid over fixed effects: white, its alpha rising to 127 and back to 0 each second.
    std::uint32_t flashColour = 0x00FFFFFF;
    bool castShown = false;
    std::uint32_t castDuration = 0;
    std::uint32_t castRemaining = 0;
    // Where the glint running along the cast bar's fill stands, in pixels from the fill's start.
    float castSweep = -128.0f;
    std::u16string castName;
};

// The basic actions window: sixteen action icons in two columns, the one under a held button,
// the one being dragged and the close button's state (0 normal, 1 under the pointer, 2 pressed
// under it).
struct BasicActionsView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t highlighted = -1;
    std::int32_t dragged = -1;
    std::int32_t dragX = 0, dragY = 0;
    std::int32_t closeState = 0;
};

} // namespace native
