#pragma once
// The skill window and the own effect and cast bars: what they show of the skill state, and
// what a press, a release, the wheel or a right click on them asks for. The frame owns the
// window's state and carries out the requests; nothing here locks, sends or draws.

#include "client/features/skills_party/quick_slot_bars.h"
#include "client/features/skills_party/revolver_panel.h"
#include "client/features/skills_party/skill_state.h"
#include "client/ui/snapshot/skill_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

inline constexpr std::int32_t kSkillWindowWidth = 460;
inline constexpr std::int32_t kSkillWindowHeight = 568;
inline constexpr std::size_t kSkillWindowRows = 9;

struct SkillWindowState
{
    bool open = false;
    // Where the player moved the window; none: its own place at the right edge.
    std::optional<std::array<std::int32_t, 2>> origin;
    std::uint8_t tab = 0;
    std::uint64_t scroll = 0;
    bool closePressed = false;
    std::int32_t pressedLearn = -1; // the row whose learn button was pressed
    // A learned active skill pressed on its icon: a click while `clickSeconds` is above 0 and
    // the release lies within 32 pixels of the press, else dropped where it is released.
    bool dragging = false;
    std::uint16_t dragSkill = 0;
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    float clickSeconds = 0.0f;
    // The character the tabs list skills for: class, level, faction and mode (the frame keeps
    // them current).
    std::uint8_t job = 0;
    std::uint16_t characterLevel = 1;
    std::uint8_t faction = 0;
    std::uint8_t mode = 0;
    // The fourth tab pressed while the character's mode keeps it locked: the frame shows the
    // notice (modal state 11) and clears the flag.
    bool lockedTabPressed = false;
    // The level waiting for the player's yes (modal state 10); `asked` while the prompt is up.
    std::uint16_t promptSkill = 0;
    std::uint8_t promptLevel = 0;
    bool promptAsked = false;
};

// The message table's words of the window: the skill points, a row's requirement and its level.
inline constexpr std::uint32_t kSkillPointsMessage = 480;
inline constexpr std::uint32_t kSkillRequirementMessage = 5249;
inline constexpr std::uint32_t kSkillLevelMessage = 5065;

// The modal states of the skill window's two boxes.
inline constexpr std::int32_t kSkillLearnPromptBox = 10;
inline constexpr std::int32_t kSkillTabLockedBox = 11;

// What a released skill drag asks for: the skill used at once, or dropped at the point.
struct SkillDragEnd
{
    std::uint16_t skillId = 0;
    bool use = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A skill level to learn, asked by a learn button released on the row it was pressed on.
struct SkillLearnChoice
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
};

// The window's corner: 476 pixels from the right edge, at y 150.
std::array<std::int32_t, 2> SkillSheetPosition(std::int32_t viewportWidth);
// The window's top-left corner: where it was moved, else its own place.
std::array<std::int32_t, 2> SkillWindowOrigin(const SkillWindowState& state, std::int32_t viewportWidth);
// "mm:ss" of a cooldown's remaining time rounded up to whole seconds; empty at 0.
std::u16string SkillCooldownText(std::uint32_t remainingMs);

// The entries of the window's tab: its learned skills and those the character may learn, by
// the required level of their first level; hidden ones (not learned, level too low) count for
// the scroll but take no row. A row can learn when its next level's requirements are met.
std::vector<SkillRowView> SkillWindowEntries(const SkillState& skills, std::uint32_t skillPoints,
                                             const SkillWindowState& state);
// The rows' requirement and cost texts and the points line take their words from the message
// table (`messages`, by id, as game text); without it they stay empty.
SkillWindowView BuildSkillWindowView(const SkillWindowState& state, const SkillState& skills,
                                     std::uint32_t skillPoints, std::int32_t pointerX, std::int32_t pointerY,
                                     std::int32_t viewportWidth,
                                     const std::function<std::string(std::uint32_t)>& messages = {});

// Whether a press grips the open sheet to move it: anywhere on it but the close button, the
// tabs, a learned active skill's icon (which starts a drag) and a learn button of a row that can
// learn.
bool SkillWindowGrips(const SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                      std::int32_t x, std::int32_t y, std::int32_t viewportWidth);
// A press: taken when it lies in the open window (the close button arms the close, a tab is
// chosen, the icon of a learned active skill starts a drag, a learn button of a row that can
// learn arms the learn).
bool SkillWindowMouseDown(SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                          std::int32_t x, std::int32_t y, std::int32_t viewportWidth);
// A release: taken when the window had the press or lies under it; closes the window when the
// close button was pressed and released on it; `learn` takes the level to learn when a learn
// button was pressed and released on the same row, no learn is pending and the row can learn.
bool SkillWindowMouseUp(SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                        std::int32_t x, std::int32_t y, std::int32_t viewportWidth,
                        std::optional<SkillLearnChoice>& learn, std::optional<SkillDragEnd>& dragEnd);
// A level chosen to learn: asked at once without the confirmation setting; with it the level
// waits for the player's yes (and true is returned) unless another modal box is up (then
// nothing happens and false is returned; the choice is dropped).
enum class SkillLearnStep
{
    send,
    ask,
    none,
};
SkillLearnStep OfferSkillLearn(SkillWindowState& state, const SkillLearnChoice& choice, bool confirm,
                               std::int32_t modalState);
// The player's answer to the learn prompt: the level to learn on yes; the prompt is gone either way.
std::optional<SkillLearnChoice> AnswerSkillLearnPrompt(SkillWindowState& state, bool yes);

// The click time of a skill drag runs down with the frames; the icon follows the pointer once
// it reached 0.
void CountDownSkillDrag(SkillWindowState& state, float seconds);
// The wheel scrolls one entry (a negative delta down) within [0, entries - 9].
bool SkillWindowWheel(SkillWindowState& state, std::uint64_t entryCount, std::int32_t delta, std::int32_t x,
                      std::int32_t y, std::int32_t viewportWidth);

// Message texts by id, as game text (the tooltips' labels).
using MessageSource = std::function<std::string(std::uint32_t)>;

// The tooltip of the row under the pointer: nothing while closed or dragging; a learned row
// below level 15 shows one only when its next level exists (its name area the next level, its
// icon the learned one); a level-15 row only on its icon.
SkillTooltipView SkillWindowTooltip(const SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                                    std::int32_t pointerX, std::int32_t pointerY, std::int32_t viewportWidth,
                                    std::int32_t viewportHeight, const MessageSource& messages);

// The tooltip of a quick-slot cell under the pointer that holds a learned skill (its learned
// level, anchor kind 1): first the revolver's shown cells and, expanded, its page cells (a
// later match wins; none while a revolver cell is pressed), then the first shown bar with a
// cell under the pointer (none while a bar cell is pressed or the bars are locked).
struct QuickSlotTooltipPanels
{
    const QuickSlotTable& table;
    const QuickBarsPointer& bars;
    const QuickBarPlaces& places;
    bool barsLocked = false;
    const RevolverPanel* revolver = nullptr; // none until it is placed
    bool revolverPressed = false;
};
SkillTooltipView QuickSlotTooltip(const QuickSlotTooltipPanels& panels, const SkillState& skills, std::int32_t pointerX,
                                  std::int32_t pointerY, std::int32_t viewportWidth, std::int32_t viewportHeight,
                                  const MessageSource& messages);

// Harmful: target kind 3 or 7; never for 0 or 4; otherwise only the monsters' level 100.
bool IsHarmfulEffect(std::uint8_t level, std::uint8_t targetKind);
// What a harmful effect does to the character, as an index into the condition lines (0-10):
// the effect category of its record (kind, damage over time, abilities); -1 when none.
std::int32_t EffectConditionIndex(const SkillLevel& skill);
// The condition line's colour and text (an index outside 0-10 gives none).
struct EffectConditionLine
{
    std::uint32_t colour = 0;
    std::string_view text;
};
std::optional<EffectConditionLine> EffectConditionOf(std::int32_t index);

// The bar's place: the first, rightmost icon sits 333 pixels right of the bar's corner. The
// bar is HUD panel 1 (the BUFFBAR dock), 365 wide; the frame keeps where it was moved.
inline constexpr std::int32_t kEffectBarWidth = 365;
inline constexpr std::int32_t kEffectBarFirstIcon = 333;
inline constexpr std::size_t kEffectBarDock = 1;
// The first icon's corner while the bar has not been moved.
std::array<std::int32_t, 2> EffectBarOrigin(std::int32_t viewportWidth);
// The bar's height by the number of helpful and harmful icons it shows.
std::int32_t EffectBarHeight(const SkillState& skills);
// The white flash over fixed effects at the steady clock's ms: its alpha rises from 0 to 127 in
// the first half of each second and falls back in the second.
std::uint32_t EffectFlashColour(std::uint64_t clockMs);
// An item's use that takes time: its whole length and what is left of it, in ms.
struct ItemCastTimes
{
    std::uint32_t duration = 0;
    std::uint32_t remaining = 0;
};
// `pulseMs` the steady clock in ms, for the bar's pulse and flash; `origin` the first icon's corner.
// Without a skill cast the cast bar shows an item's use while one runs.
EffectBarView BuildEffectBarView(const SkillState& skills, std::uint32_t nowMs, std::uint64_t pulseMs,
                                 std::array<std::int32_t, 2> origin,
                                 std::optional<ItemCastTimes> itemCast = std::nullopt);
// The tooltip of the effect icon under the pointer (a later icon wins): its skill level's lines
// with the time left (anchor kind 5), and for a harmful effect its condition as the second
// line; nothing off the icons.
SkillTooltipView EffectBarTooltip(const SkillState& skills, std::uint32_t nowMs, std::int32_t pointerX,
                                  std::int32_t pointerY, std::array<std::int32_t, 2> origin,
                                  std::int32_t viewportWidth, std::int32_t viewportHeight,
                                  const MessageSource& messages);
// The effect a right click ends: a beneficial cancellable one (kinds 88, 90, 94, 95) under the
// pointer; the frame sends 0x0511 {255, key} through the throttle.
std::optional<std::uint32_t> EffectBarCancelKey(const SkillState& skills, std::uint32_t nowMs, std::int32_t x,
                                                std::int32_t y, std::array<std::int32_t, 2> origin);
// A left press moves the bar when it lies on an icon inside the bar.
bool EffectBarPressMoves(const SkillState& skills, std::uint32_t nowMs, std::int32_t x, std::int32_t y,
                         std::array<std::int32_t, 2> origin);

} // namespace native
