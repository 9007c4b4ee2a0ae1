/*
 * Lays out the skill window and the bar of active effects, and turns pointer input on them into
 * state changes or results for the caller. SkillWindowEntries builds the current tab's list,
 * BuildSkillWindowView cuts it to the visible rows, and the press, release and tooltip functions
 * rebuild that view so their row numbers match it. SkillWindowState carries a press to its
 * release, so mouse down, drag countdown and mouse up must work on the same state in that order. A
 * released learn button yields a choice that passes through OfferSkillLearn and, when a prompt is
 * needed, AnswerSkillLearnPrompt. The effect bar works likewise: BuildEffectBarView places the
 * icons, and its tooltip, cancel and press tests search those same icons.
 */
#include "client/features/skills_party/skill_window.h"

#include "client/features/skills_party/skill_tooltip.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace native
{
namespace
{

// Both edges count on each axis, so a box from 26 to 57 is 32 pixels wide. Callers that start from
// a width or height must subtract one.
bool SkillWindowInside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// The close box is given relative to the window's origin; BuildSkillWindowView repeats the same
// four numbers for its hover flag, so the two must change together.
bool SkillWindowOnClose(std::int32_t x, std::int32_t y, std::array<std::int32_t, 2> origin)
{
    const auto [ox, oy] = origin;
    return SkillWindowInside(x - ox, y - oy, 426, 11, 448, 33);
}

// The last column and row are size minus one because SkillWindowInside counts its far edges.
bool SkillWindowOnSheet(std::int32_t x, std::int32_t y, std::array<std::int32_t, 2> origin)
{
    const auto [ox, oy] = origin;
    return SkillWindowInside(x - ox, y - oy, 0, 0, kSkillWindowWidth - 1, kSkillWindowHeight - 1);
}

// The visible row whose learn button lies under the pointer, -1 for none.
std::int32_t SkillWindowLearnRow(std::size_t rows, std::int32_t x, std::int32_t y,
                                 std::array<std::int32_t, 2> origin)
{
    const auto [ox, oy] = origin;
    for (std::size_t r = 0; r < rows; ++r)
    {
        // Learn buttons sit 5 pixels below the top of their row and repeat every 50: row 0 covers
        // y 108 to 130, row 2 covers 208 to 230. The result indexes the visible rows, not the
        // scrolled list.
        const std::int32_t top = 108 + 50 * static_cast<std::int32_t>(r);
        if (SkillWindowInside(x - ox, y - oy, 360, top, 426, top + 22))
            return static_cast<std::int32_t>(r);
    }
    return -1;
}

// The visible row whose skill icon lies under the pointer (x 26..57), -1 for none.
std::int32_t SkillWindowIconRow(std::size_t rows, std::int32_t x, std::int32_t y,
                                std::array<std::int32_t, 2> origin, std::int32_t right = 57,
                                std::int32_t height = 31)
{
    const auto [ox, oy] = origin;
    for (std::size_t r = 0; r < rows; ++r)
    {
        // Icon tops start at 103 with the same 50 pixel step as the learn buttons, so row 1 covers
        // y 153 to 184 with the default height.
        const std::int32_t top = 103 + 50 * static_cast<std::int32_t>(r);
        if (SkillWindowInside(x - ox, y - oy, 26, top, right, top + height))
            return static_cast<std::int32_t>(r);
    }
    return -1;
}

// The tab under the pointer, -1 for none.
std::int32_t SkillWindowTabAt(std::int32_t x, std::int32_t y, std::array<std::int32_t, 2> origin)
{
    const auto [ox, oy] = origin;
    // Tabs are 84 pixels wide on a step of 88: tab 0 covers x 16 to 99 and tab 1 covers 104 to
    // 187. The four pixels between them belong to no tab and give -1.
    for (std::int32_t i = 0; i < 4; ++i)
        if (SkillWindowInside(x - ox, y - oy, 16 + 88 * i, 54, 99 + 88 * i, 81))
            return i;
    return -1;
}

// Widens byte by byte, going through unsigned char so that a byte above 127 is not sign-extended
// into a wrong 16-bit unit. It does no decoding, so it suits plain ASCII such as the cooldown
// digits.
std::u16string SkillWindowAscii(const char* text)
{
    std::u16string wide;
    for (const char* p = text; *p != 0; ++p)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return wide;
}

} // namespace

// The default place hangs from the right edge of the viewport: a width of 1024 gives x 548, y 150.
std::array<std::int32_t, 2> SkillSheetPosition(std::int32_t viewportWidth) { return {viewportWidth - 476, 150}; }

// A stored origin wins over the default. While none is stored, the window follows the viewport
// width, so drawing and hit tests must be given the same width.
std::array<std::int32_t, 2> SkillWindowOrigin(const SkillWindowState& state, std::int32_t viewportWidth)
{
    return state.origin ? *state.origin : SkillSheetPosition(viewportWidth);
}

// Formats the time as minutes and seconds, and gives an empty text once nothing is left.
std::u16string SkillCooldownText(std::uint32_t remainingMs)
{
    if (remainingMs == 0)
        return {};
    // Rounds up so that a running cooldown does not read 00:00: 1 ms gives 00:01, and 61001 ms
    // gives 62 seconds, shown as 01:02. Testing the remainder instead of adding 999 first keeps
    // values near the 32-bit limit from wrapping.
    const std::uint32_t seconds = remainingMs / 1000 + (remainingMs % 1000 != 0 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    return SkillWindowAscii(text);
}

// Turns the rows of BuildSkillList into display rows, with names widened and the next learnable
// level resolved. Rows whose level is too low stay in the result marked hidden, so the entry count
// and the scroll position include them. Without tables the list is empty.
std::vector<SkillRowView> SkillWindowEntries(const SkillState& skills, std::uint32_t skillPoints,
                                             const SkillWindowState& state)
{
    std::vector<SkillRowView> entries;
    if (skills.tables == nullptr)
        return entries;
    for (SkillListRow& listed : BuildSkillList(*skills.tables, skills.learned, state.tab, state.job,
                                               state.characterLevel, skillPoints, state.faction, state.mode))
    {
        // This record belongs to the level shown, not the next one. It decides whether the skill
        // counts as active, meaning its target kind is not zero, which is what lets its icon be
        // dragged.
        const SkillLevel* definition = FindSkillDefinition(*skills.tables, listed.skillId, listed.level);
        SkillRowView row;
        row.skillId = listed.skillId;
        row.shownLevel = listed.level;
        row.slot = listed.slot;
        row.icon = listed.icon;
        row.cooldownMs = listed.cooldown;
        row.remainingMs = listed.remaining;
        row.cooldownText = listed.learned ? SkillCooldownText(listed.remaining) : std::u16string();
        row.name = GameTextToWide(listed.name);
        row.learned = listed.learned;
        row.active = definition != nullptr && SkillTargetKind(*definition) != 0;
        // A learned skill's next level; for one not learned yet, its first.
        const std::uint8_t next = listed.learned ? static_cast<std::uint8_t>(listed.level + 1) : 1;
        // A next level counts only up to 15 and only if the tables hold its record. A skill
        // learned at level 4 gets nextLevel 5; one at 15 computes 16 and skips this block, leaving
        // its cost and required level unset.
        if (next <= 15 && FindSkillDefinition(*skills.tables, listed.skillId, next) != nullptr)
        {
            row.nextLevel = next;
            row.pointCost = listed.nextCost;
            row.requiredLevel = listed.hasNext ? listed.nextRequiredLevel : 0;
        }
        // The list's own verdict is not enough: without a resolved next level there would be
        // nothing to put in the learn choice.
        row.canLearn = listed.canLearn && row.nextLevel != 0;
        row.hidden = listed.levelTooLow;
        entries.push_back(std::move(row));
    }
    return entries;
}

// Builds a fresh snapshot for one pointer position without touching the state. The hit tests call
// it too, leaving out the message source because they need just the rows and their flags.
SkillWindowView BuildSkillWindowView(const SkillWindowState& state, const SkillState& skills,
                                     std::uint32_t skillPoints, std::int32_t pointerX, std::int32_t pointerY,
                                     std::int32_t viewportWidth,
                                     const std::function<std::string(std::uint32_t)>& messages)
{
    SkillWindowView view;
    view.open = state.open;
    const auto [ox, oy] = SkillWindowOrigin(state, viewportWidth);
    view.x = ox;
    view.y = oy;
    view.tab = state.tab;
    view.skillPoints = skillPoints;
    // An empty std::function throws when called, so a missing message source is turned into empty
    // words here.
    const auto message = [&](std::uint32_t id) { return messages ? messages(id) : std::string(); };
    const std::string pointsWord = message(kSkillPointsMessage);
    char points[160];
    std::snprintf(points, sizeof points, "%3u %s", skillPoints, pointsWord.c_str());
    view.pointsText = GameTextToWide(points);
    view.pointsWord = GameTextToWide(pointsWord);
    std::vector<SkillRowView> entries = SkillWindowEntries(skills, skillPoints, state);
    view.entryCount = entries.size();
    // The last useful scroll position is the entry count less one page, or 0 when everything fits
    // on one page. The subtraction is guarded because the counts are unsigned and would wrap.
    const std::uint64_t last = entries.size() > kSkillWindowRows ? entries.size() - kSkillWindowRows : 0;
    // The stored scroll may be out of date after the list has shrunk, so the view clamps its own
    // copy; SkillWindowWheel is what corrects the state.
    view.firstEntry = std::min<std::uint64_t>(state.scroll, last);
    const std::string requirementWord = message(kSkillRequirementMessage);
    const std::string levelWord = message(kSkillLevelMessage);
    // Hidden entries are passed over without using up a row, so the loop can read further than one
    // page into the list. A visible row number therefore can't be turned into an entry by adding
    // firstEntry.
    for (std::size_t i = view.firstEntry; i < entries.size() && view.rows.size() < kSkillWindowRows; ++i)
    {
        if (entries[i].hidden)
            continue;
        // The entry is moved out, which is fine because the list is local and this index is not
        // read again.
        SkillRowView& row = view.rows.emplace_back(std::move(entries[i]));
        // Zero means there is no level requirement to show, so the row keeps its requirement and
        // cost texts empty and is not checked for missing level or points.
        if (row.requiredLevel == 0)
            continue;
        char text[320];
        std::snprintf(text, sizeof text, "%s : %s %2u", requirementWord.c_str(), levelWord.c_str(),
                      static_cast<unsigned>(row.requiredLevel));
        row.requirementText = GameTextToWide(text);
        std::snprintf(text, sizeof text, "%s %2u", pointsWord.c_str(), static_cast<unsigned>(row.pointCost));
        row.costText = GameTextToWide(text);
        // These two flags say separately which condition fails: at character level 18 with 3
        // points, a row asking for level 20 and 2 points is short of level but not of points.
        row.levelShort = state.characterLevel < row.requiredLevel;
        row.pointsShort = skillPoints < row.pointCost;
    }
    const std::int32_t px = pointerX - ox, py = pointerY - oy;
    for (std::size_t r = 0; r < view.rows.size(); ++r)
    {
        const std::int32_t top = 103 + 50 * static_cast<std::int32_t>(r);
        // The hover band spans the row from x 16 to 436 but is only 32 pixels high on a 50 pixel
        // step, so no row is hovered in the space between two bands.
        if (SkillWindowInside(px, py, 16, top, 436, top + 31))
            view.hoverRow = static_cast<std::int32_t>(r);
    }
    view.closeHover = SkillWindowInside(px, py, 426, 11, 448, 33);
    view.closePressed = state.closePressed;
    view.pressedLearn = state.pressedLearn;
    // The dragged icon appears only after the click time has run out; until then the press may
    // still turn out to be a click. The skill is looked up among the learned ones again, so the
    // icon and level are the current ones, and nothing is shown if it is no longer there.
    if (state.dragging && state.clickSeconds <= 0.0f && skills.tables != nullptr)
        for (const LearnedSkill& learned : skills.learned)
            if (learned.skillId == state.dragSkill)
                if (const SkillLevel* definition = FindSkillDefinition(*skills.tables, learned.skillId, learned.level))
                {
                    view.dragging = true;
                    view.dragIcon = SkillIconNumber(*definition);
                    view.dragLevel = learned.level;
                    break;
                }
    return view;
}

// True when a press here would land on the open sheet but on none of its working controls. The
// tests must stay in step with SkillWindowMouseDown, or one point could both grip the window and
// work a control.
bool SkillWindowGrips(const SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                      std::int32_t x, std::int32_t y, std::int32_t viewportWidth)
{
    const std::array<std::int32_t, 2> origin = SkillWindowOrigin(state, viewportWidth);
    if (!state.open || !SkillWindowOnSheet(x, y, origin) || SkillWindowOnClose(x, y, origin) ||
        SkillWindowTabAt(x, y, origin) >= 0)
        return false;
    const SkillWindowView view = BuildSkillWindowView(state, skills, skillPoints, x, y, viewportWidth);
    if (const std::int32_t row = SkillWindowIconRow(view.rows.size(), x, y, origin); row >= 0)
    {
        // Only a learned, active skill claims its icon for dragging. A passive or unlearned
        // skill's icon falls through and grips like bare sheet.
        const SkillRowView& pressed = view.rows[static_cast<std::size_t>(row)];
        if (pressed.learned && pressed.active)
            return false;
    }
    const std::int32_t learnRow = SkillWindowLearnRow(view.rows.size(), x, y, origin);
    // A learn button that can't be used at present also counts as bare sheet.
    return learnRow < 0 || !view.rows[static_cast<std::size_t>(learnRow)].canLearn;
}

// Tests the close box, the tabs, the icons and the learn buttons in that order, and returns true
// when the window takes the press. Closing and learning are merely armed here; SkillWindowMouseUp
// completes them.
bool SkillWindowMouseDown(SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                          std::int32_t x, std::int32_t y, std::int32_t viewportWidth)
{
    if (!state.open)
        return false;
    if (SkillWindowOnClose(x, y, SkillWindowOrigin(state, viewportWidth)))
    {
        state.closePressed = true;
        return true;
    }
    if (const std::int32_t tab = SkillWindowTabAt(x, y, SkillWindowOrigin(state, viewportWidth)); tab >= 0)
    {
        if (tab == 3 && state.mode == 0)
        {
            // The fourth tab stays locked in the character's first mode: a notice instead.
            state.lockedTabPressed = true;
            return true;
        }
        state.tab = static_cast<std::uint8_t>(tab);
        // Scroll and the armed learn row are positions in the old tab's list and would point at
        // unrelated skills in the new one.
        state.scroll = 0;
        state.pressedLearn = -1;
        return true;
    }
    const SkillWindowView view = BuildSkillWindowView(state, skills, skillPoints, x, y, viewportWidth);
    if (const std::int32_t iconRow =
            SkillWindowIconRow(view.rows.size(), x, y, SkillWindowOrigin(state, viewportWidth));
        iconRow >= 0)
    {
        const SkillRowView& pressed = view.rows[static_cast<std::size_t>(iconRow)];
        if (pressed.learned && pressed.active)
        {
            // A press on an icon starts as both click and drag. The press point and the half
            // second stored here let SkillWindowMouseUp tell them apart, while CountDownSkillDrag
            // uses up the time.
            state.dragging = true;
            state.dragSkill = pressed.skillId;
            state.pressX = x;
            state.pressY = y;
            state.clickSeconds = 0.5f;
            return true;
        }
    }
    const std::int32_t row =
        SkillWindowLearnRow(view.rows.size(), x, y, SkillWindowOrigin(state, viewportWidth));
    // Storing -1 on a miss also clears a row left armed by an earlier press. The sheet still takes
    // the press, so it does not pass through to whatever lies behind the window.
    state.pressedLearn = row >= 0 && view.rows[static_cast<std::size_t>(row)].canLearn ? row : -1;
    return state.pressedLearn >= 0 || SkillWindowOnSheet(x, y, SkillWindowOrigin(state, viewportWidth));
}

// Finishes what SkillWindowMouseDown began. Both outputs are cleared first, so a value in either
// one comes from this release. The return value says whether the window used the release, not
// whether something was chosen.
bool SkillWindowMouseUp(SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                        std::int32_t x, std::int32_t y, std::int32_t viewportWidth,
                        std::optional<SkillLearnChoice>& learn, std::optional<SkillDragEnd>& dragEnd)
{
    learn.reset();
    dragEnd.reset();
    // The drag is settled before the open test, so one that began in the window still ends
    // properly if the window was closed meanwhile.
    if (state.dragging)
    {
        state.dragging = false;
        // Movement is measured per axis and 32 pixels still counts as near: from (100, 100), a
        // release at (132, 68) passes and one at (133, 100) does not. It is a click only if time
        // is also left.
        const bool near = std::abs(x - state.pressX) <= 32 && std::abs(y - state.pressY) <= 32;
        dragEnd = SkillDragEnd{state.dragSkill, near && state.clickSeconds > 0.0f, x, y};
        return true;
    }
    if (!state.open)
        return false;
    if (state.closePressed)
    {
        state.closePressed = false;
        // Releasing elsewhere cancels the close but still uses up the release.
        if (SkillWindowOnClose(x, y, SkillWindowOrigin(state, viewportWidth)))
            state.open = false;
        return true;
    }
    const std::int32_t pressed = state.pressedLearn;
    // Disarmed before the checks, so each way out below leaves no row pressed.
    state.pressedLearn = -1;
    if (pressed >= 0)
    {
        const SkillWindowView view = BuildSkillWindowView(state, skills, skillPoints, x, y, viewportWidth);
        // The list may have changed since the press, so the stored row is checked against the
        // rebuilt view before it is used as an index.
        const SkillRowView* row = static_cast<std::size_t>(pressed) < view.rows.size()
                                      ? &view.rows[static_cast<std::size_t>(pressed)]
                                      : nullptr;
        // The release must be on the same button, the row must still be learnable, and no earlier
        // learn request may be pending; the last test keeps a second click from asking again
        // before the first is settled.
        if (row != nullptr && row->canLearn && !skills.pendingLearn.pending &&
            SkillWindowLearnRow(view.rows.size(), x, y, SkillWindowOrigin(state, viewportWidth)) == pressed)
            learn = SkillLearnChoice{row->skillId, row->nextLevel};
        return true;
    }
    return SkillWindowOnSheet(x, y, SkillWindowOrigin(state, viewportWidth));
}

// Decides what happens to a learn choice. Without confirmation it is to be sent at once and the
// state stays untouched. With confirmation, an already active modal state drops the choice, since
// its prompt could not be shown; otherwise the choice is stored for AnswerSkillLearnPrompt.
SkillLearnStep OfferSkillLearn(SkillWindowState& state, const SkillLearnChoice& choice, bool confirm,
                               std::int32_t modalState)
{
    if (!confirm)
        return SkillLearnStep::send;
    if (modalState != 0)
        return SkillLearnStep::none;
    state.promptSkill = choice.skillId;
    state.promptLevel = choice.level;
    state.promptAsked = true;
    return SkillLearnStep::ask;
}

// Gives back the choice stored by OfferSkillLearn if the answer is yes.
std::optional<SkillLearnChoice> AnswerSkillLearnPrompt(SkillWindowState& state, bool yes)
{
    const bool asked = state.promptAsked;
    // The flag is cleared whatever the answer is, so one prompt can be answered once and a
    // repeated yes yields nothing.
    state.promptAsked = false;
    if (!yes || !asked || state.promptSkill == 0)
        return std::nullopt;
    return SkillLearnChoice{state.promptSkill, state.promptLevel};
}

// Takes the elapsed seconds off the click time and stops at zero: 0.5 less 0.3 leaves 0.2, and
// another 0.3 leaves 0. Without these calls a long hold near the press point would still end as a
// click.
void CountDownSkillDrag(SkillWindowState& state, float seconds)
{
    if (state.dragging)
        state.clickSeconds = std::max(0.0f, state.clickSeconds - seconds);
}

// Chooses which level of the hovered skill to describe. For a skill learned at level 4, the icon
// shows level 4, while the name shows level 5 if that level has a level requirement and level 4
// otherwise. A skill not learned yet shows its listed level in both places.
SkillTooltipView SkillWindowTooltip(const SkillWindowState& state, const SkillState& skills, std::uint32_t skillPoints,
                                    std::int32_t pointerX, std::int32_t pointerY, std::int32_t viewportWidth,
                                    std::int32_t viewportHeight, const MessageSource& messages)
{
    if (!state.open || state.dragging || skills.tables == nullptr)
        return {};
    const SkillWindowView view = BuildSkillWindowView(state, skills, skillPoints, pointerX, pointerY, viewportWidth);
    const auto [ox, oy] = SkillWindowOrigin(state, viewportWidth);
    const SkillLevel* shown = nullptr;
    for (std::size_t r = 0; r < view.rows.size(); ++r)
    {
        const SkillRowView& row = view.rows[r];
        const std::int32_t top = 103 + 50 * static_cast<std::int32_t>(r);
        // These boxes reach one pixel further right and down than the icon box used for presses.
        const bool onIcon = SkillWindowInside(pointerX - ox, pointerY - oy, 26, top, 58, top + 32);
        const bool onName = SkillWindowInside(pointerX - ox, pointerY - oy, 68, top, 326, top + 32);
        if (!onIcon && !onName)
            continue;
        const SkillLevel* next =
            row.learned && row.shownLevel < 15
                ? FindSkillDefinition(*skills.tables, row.skillId, static_cast<std::uint8_t>(row.shownLevel + 1))
                : nullptr;
        // A learned skill below 15 whose next level has no record gets no tooltip, neither on the
        // icon nor on the name.
        if (row.learned && row.shownLevel < 15 && next == nullptr)
            continue;
        // At level 15 there is no next level to preview, so the name is silent and only the icon
        // answers.
        if (row.learned && row.shownLevel >= 15 && !onIcon)
            continue;
        const SkillLevel* current = FindSkillDefinition(*skills.tables, row.skillId, row.shownLevel);
        if (onName && next != nullptr && SkillRequiredLevel(*next) != 0)
            shown = next;
        else if (current != nullptr)
            shown = current;
    }
    return SkillTooltipLines(shown, 2, 0, pointerX, pointerY, viewportWidth, viewportHeight, messages);
}

// Looks at the revolver first and at the quick bars only if no skill was found there. A pressed
// revolver, a pressed bar or locked bars take their own panel out of the search.
SkillTooltipView QuickSlotTooltip(const QuickSlotTooltipPanels& panels, const SkillState& skills, std::int32_t pointerX,
                                  std::int32_t pointerY, std::int32_t viewportWidth, std::int32_t viewportHeight,
                                  const MessageSource& messages)
{
    if (skills.tables == nullptr)
        return {};
    // Resolves a cell to the record of the level the character has learned. Empty cells, cells of
    // another kind and skills not learned give null, which the callers treat as nothing to show.
    const auto learnedSkill = [&](const QuickSlotCell& cell) -> const SkillLevel*
    {
        if (cell.used == 0 || cell.kind != kQuickSlotSkill)
            return nullptr;
        const LearnedSkill* learned = skills.findLearned(cell.id);
        return learned != nullptr ? FindSkillDefinition(*skills.tables, cell.id, learned->level) : nullptr;
    };
    const SkillLevel* shown = nullptr;
    if (panels.revolver != nullptr && !panels.revolverPressed)
    {
        const RevolverPanel& revolver = *panels.revolver;
        const auto consider = [&](const RevolverRect& r, std::size_t cell)
        {
            const std::int32_t x = pointerX - revolver.x - r.x;
            const std::int32_t y = pointerY - revolver.y - r.y;
            // A cell without a skill does not overwrite an earlier hit. Where rectangles overlap,
            // the last cell that holds a learned skill wins, so the expanded page's cells take
            // precedence over the shown ones.
            if (x >= 0 && x <= r.w && y >= 0 && y <= r.h)
                if (const SkillLevel* skill = learnedSkill(RevolverCell(panels.table, revolver, cell)))
                    shown = skill;
        };
        const std::array<std::size_t, 3> cells = RevolverShownCells(revolver, panels.table);
        for (std::size_t k = 0; k < cells.size(); ++k)
            consider(RevolverShownCellRect(revolver, k), cells[k]);
        if (revolver.expanded)
            for (std::size_t i = 0; i < static_cast<std::size_t>(RevolverPageSize(revolver, panels.table)); ++i)
                consider(RevolverPageCellRect(revolver, i), i);
    }
    if (shown == nullptr && !panels.bars.pressed && !panels.barsLocked)
    {
        const std::optional<QuickBarSpot> spot = QuickSlotBarAt(panels.places, pointerX, pointerY);
        if (spot && spot->cell)
            shown = learnedSkill(panels.table.cell(panels.table.barPage(spot->bar), *spot->cell));
    }
    if (shown == nullptr)
        return {};
    return SkillTooltipLines(shown, 1, 0, pointerX, pointerY, viewportWidth, viewportHeight, messages);
}

// Moves one entry per call whatever the size of delta; a negative delta goes down the list. The
// count must include hidden entries, as the view's entryCount does, or the end of the list would
// be cut off. The wheel is used up even at either end.
bool SkillWindowWheel(SkillWindowState& state, std::uint64_t entryCount, std::int32_t delta, std::int32_t x,
                      std::int32_t y, std::int32_t viewportWidth)
{
    if (!state.open || delta == 0 || !SkillWindowOnSheet(x, y, SkillWindowOrigin(state, viewportWidth)))
        return false;
    const std::uint64_t last = entryCount > kSkillWindowRows ? entryCount - kSkillWindowRows : 0;
    if (delta < 0 && state.scroll < last)
        ++state.scroll;
    else if (delta > 0 && state.scroll > 0)
        --state.scroll;
    // Brings back a scroll left too far by a shrunken list: with 9 stored and 4 as the last
    // position, either direction ends at 4.
    state.scroll = std::min(state.scroll, last);
    return true;
}

// The target kind decides first and the level only settles the remaining kinds. Kinds 3 and 7 are
// harmful at any level and kinds 0 and 4 at none, so a level 100 effect of kind 0 is still not
// harmful; kind 2 is harmful at level 100 but not at 5.
bool IsHarmfulEffect(std::uint8_t level, std::uint8_t targetKind)
{
    if (targetKind == 3 || targetKind == 7)
        return true;
    if (targetKind == 0 || targetKind == 4)
        return false;
    return level == 100;
}

namespace
{

// The conditions a harmful effect's tooltip names in its second line.
constexpr std::array<EffectConditionLine, 11> kEffectConditions{{
    {0xFFC9A6FFu, "Immobilized - cannot move"},
    {0xFFFF8A1Fu, "Disarmed - cannot attack"},
    {0xFF44B9AFu, "Slowed - attack/move speed"},
    {0xFF9AA3ADu, "Weakened - stats reduced"},
    {0xFFD74023u, "HP damage over time"},
    {0xFF25D2E3u, "MP damage over time"},
    {0xFFCDAF1Au, "SP damage over time"},
    {0xFF7A2BD6u, "Confused - moves erratically"},
    {0xFFE040C8u, "Asleep - wakes when damaged"},
    {0xFF3A5FCAu, "Stunned - cannot act"},
    {0xFFFF4F8Bu, "Silenced - cannot use skills"},
}};

} // namespace

// The result is used as a position in kEffectConditions, so the order of that table must match the
// numbers EffectCategory returns.
std::int32_t EffectConditionIndex(const SkillLevel& skill)
{
    return EffectCategory(SkillEffectKindOf(skill), SkillDamageOverTime(skill), skill.abilityTypes,
                          skill.abilityValues);
}

// Accepts 0 to 10. A negative or larger index means no condition line, and EffectBarTooltip then
// leaves its text as it is.
std::optional<EffectConditionLine> EffectConditionOf(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(kEffectConditions.size()))
        return std::nullopt;
    return kEffectConditions[static_cast<std::size_t>(index)];
}

std::array<std::int32_t, 2> EffectBarOrigin(std::int32_t viewportWidth)
{
    return SkillListOrigin(viewportWidth);
}

namespace
{

// The effects the bar shows, in its order, with their records.
template <typename Visit> void ForEachShownEffect(const SkillState& skills, Visit&& visit)
{
    // Both the bar's height and its icons come from this one walk, so a filter added here applies
    // to both and they can't disagree about the number of effects.
    if (skills.tables == nullptr)
        return;
    for (const auto& [key, effect] : skills.activeEffects)
    {
        // Frozen effects, and those without a record for their level, take no place in the bar.
        if (effect.frozen != 0)
            continue;
        if (const SkillLevel* definition = FindSkillDefinition(*skills.tables, effect.skillId, effect.level))
            visit(key, effect, *definition);
    }
}

// Index 0 counts the helpful effects and index 1 the harmful ones; callers must keep that order.
std::int32_t BarHeightFor(const std::int32_t (&counts)[2])
{
    return SkillGridSize(counts[0], counts[1])[1];
}

} // namespace

// Counts the effects as BuildEffectBarView does but builds no icons, for callers that need just
// the height.
std::int32_t EffectBarHeight(const SkillState& skills)
{
    std::int32_t counts[2] = {0, 0};
    ForEachShownEffect(skills, [&](std::uint32_t, const ActiveEffect& effect, const SkillLevel& definition)
                       { ++counts[IsHarmfulEffect(effect.level, SkillTargetKind(definition)) ? 1 : 0]; });
    return BarHeightFor(counts);
}

std::uint32_t EffectFlashColour(std::uint64_t clockMs)
{
    const auto phase = static_cast<std::uint32_t>(clockMs % 1000);
    // Alpha rises for half a second and falls for the next: 0 at 0 ms, 63 at 250, 127 at 500 and
    // 63 again at 750. The colour stays white, and at its peak it is about half opaque.
    const std::uint32_t alpha = (phase < 500 ? phase : 1000 - phase) * 127 / 500;
    return alpha << 24 | 0x00FFFFFFu;
}

// Builds the bar for one moment. nowMs is compared with the stored effect marks and the cast
// start, so it must come from the same clock as those; pulseMs drives only the pulse and flash
// looks.
EffectBarView BuildEffectBarView(const SkillState& skills, std::uint32_t nowMs, std::uint64_t pulseMs,
                                 std::array<std::int32_t, 2> origin, std::optional<ItemCastTimes> itemCast)
{
    EffectBarView view;
    const std::int32_t ox = origin[0], oy = origin[1];
    view.x = ox;
    view.y = oy;
    view.pulse = PulseBrightness(pulseMs);
    view.flashColour = EffectFlashColour(pulseMs);
    std::int32_t counts[2] = {0, 0};
    ForEachShownEffect(
        skills,
        [&](std::uint32_t key, const ActiveEffect& effect, const SkillLevel& definition)
        {
            EffectBarIcon icon;
            icon.key = key;
            icon.skillId = effect.skillId;
            icon.icon = SkillIconNumber(definition);
            icon.level = effect.level;
            icon.duration = effect.duration;
            icon.remaining = effect.remaining;
            icon.hours = SkillDurationInHours(definition);
            icon.harmful = IsHarmfulEffect(effect.level, SkillTargetKind(definition));
            // Harmful and helpful effects are numbered separately, so each group fills its own
            // cells from 0 in the order of the walk.
            const std::int32_t n = counts[icon.harmful ? 1 : 0]++;
            const auto [x, y] = SkillGridCell(ox, oy, icon.harmful, n);
            icon.x = x;
            icon.y = y;
            if (icon.harmful)
            {
                // These are two of the conditions under which EffectBarCancelKey refuses an
                // effect, so the two places should change together.
                icon.fixed = effect.level == 100 || SkillTargetKind(definition) == 3;
                icon.condition = EffectConditionIndex(definition);
                const auto mark = skills.newEffectMarks.find(key);
                // The time since the mark, held at 1200 ms once that has passed; an effect without
                // a mark starts at 1200 and so looks finished. Unsigned subtraction keeps the
                // result right when the millisecond clock wraps.
                icon.flash = mark == skills.newEffectMarks.end()
                                 ? 1200
                                 : static_cast<std::int32_t>(std::min<std::uint32_t>(nowMs - mark->second, 1200));
            }
            else
            {
                icon.blink = IsExpiringSoon(icon.duration, icon.remaining, icon.hours);
            }
            view.icons.push_back(std::move(icon));
        });
    view.height = BarHeightFor(counts);
    if (skills.casting)
    {
        view.castShown = true;
        view.castDuration = skills.castDuration;
        view.castSweep = skills.castSweep;
        // With a start of 5000 and a duration of 3000, 2000 ms remain at 6000 and none at 8000.
        // Reading the difference as signed catches a start that lies ahead of nowMs, which also
        // gives 0.
        const std::uint32_t elapsed = nowMs - skills.castStart;
        view.castRemaining = static_cast<std::int32_t>(elapsed) < 0 || elapsed >= skills.castDuration
                                 ? 0
                                 : skills.castDuration - elapsed;
        if (skills.tables != nullptr)
        {
            // A skill being cast without being among the learned ones is named from its level 1
            // record.
            const LearnedSkill* learned = skills.findLearned(skills.castSkill);
            const SkillLevel* definition =
                FindSkillDefinition(*skills.tables, skills.castSkill, learned != nullptr ? learned->level : 1);
            if (definition != nullptr)
                view.castName = GameTextToWide(definition->name);
        }
    }
    else if (itemCast && itemCast->duration != 0)
    {
        // An item cast uses the same display, but only while no skill is being cast and if its
        // duration is not zero. The remaining time is capped at the duration, so it can't exceed
        // the full length.
        view.castShown = true;
        view.castDuration = itemCast->duration;
        view.castSweep = skills.castSweep;
        view.castRemaining = std::min(itemCast->remaining, itemCast->duration);
    }
    return view;
}

namespace
{

// The icons that hold the point, in the bar's order (both edges count).
std::vector<EffectBarIcon> EffectIconsAt(const SkillState& skills, std::uint32_t nowMs, std::int32_t x,
                                         std::int32_t y, std::array<std::int32_t, 2> origin)
{
    // The pulse time can be 0 because it affects only the brightness and flash colour, which are
    // dropped here. The origin must be the one used for drawing.
    std::vector<EffectBarIcon> icons = BuildEffectBarView(skills, nowMs, 0, origin).icons;
    std::erase_if(icons, [&](const EffectBarIcon& icon)
                  { return !SkillWindowInside(x, y, icon.x, icon.y, icon.x + 32, icon.y + 32); });
    return icons;
}

} // namespace

SkillTooltipView EffectBarTooltip(const SkillState& skills, std::uint32_t nowMs, std::int32_t pointerX,
                                  std::int32_t pointerY, std::array<std::int32_t, 2> origin,
                                  std::int32_t viewportWidth, std::int32_t viewportHeight,
                                  const MessageSource& messages)
{
    const std::vector<EffectBarIcon> under = EffectIconsAt(skills, nowMs, pointerX, pointerY, origin);
    if (under.empty() || skills.tables == nullptr)
        return {};
    // Touching icons can both hold the point because edges count, and the last one in the bar's
    // order is then described.
    const EffectBarIcon& icon = under.back();
    // An hour effect of a player skill counts its time in seconds already.
    const std::uint32_t seconds = icon.hours && icon.level != 100 ? icon.remaining : icon.remaining / 1000;
    SkillTooltipView tooltip = SkillTooltipLines(FindSkillDefinition(*skills.tables, icon.skillId, icon.level), 5,
                                                 seconds, pointerX, pointerY, viewportWidth, viewportHeight, messages);
    // A harmful effect says what it does to the character right under its name.
    const std::optional<EffectConditionLine> condition = EffectConditionOf(icon.condition);
    if (condition && !tooltip.lines.empty())
    {
        // Taken as a copy, since the insertion below may move the vector's storage and leave a
        // reference dangling.
        const SkillTooltipTextLine first = tooltip.lines.front();
        // Makes room for one 15 pixel line: with lines at y 100, 115 and 130, the last two move to
        // 130 and 145 and the condition takes 115. The height grows by the same 15.
        for (std::size_t i = 1; i < tooltip.lines.size(); ++i)
            tooltip.lines[i].y += 15;
        tooltip.lines.insert(tooltip.lines.begin() + 1,
                             SkillTooltipTextLine{first.x, first.y + 15, condition->colour,
                                                  std::u16string(condition->text.begin(), condition->text.end())});
        tooltip.height += 15;
    }
    return tooltip;
}

// Gives the key of the effect under the point that may be cancelled, or nothing. Level 100
// effects, target kind 3 and skills that IsListedPageSkill rejects are passed over, so an icon
// sharing the edge can still be chosen.
std::optional<std::uint32_t> EffectBarCancelKey(const SkillState& skills, std::uint32_t nowMs, std::int32_t x,
                                                std::int32_t y, std::array<std::int32_t, 2> origin)
{
    std::optional<std::uint32_t> found;
    for (const EffectBarIcon& icon : EffectIconsAt(skills, nowMs, x, y, origin))
    {
        const SkillLevel* definition = FindSkillDefinition(*skills.tables, icon.skillId, icon.level);
        // The record can't be null here: an icon exists only if ForEachShownEffect found the same
        // skill and level in these tables, and without tables there are no icons to loop over.
        const std::uint16_t kind = SkillEffectKindOf(*definition);
        if (icon.level != 100 && SkillTargetKind(*definition) != 3 && IsListedPageSkill(kind))
            found = icon.key;
    }
    return found;
}

// True when the press is on an icon inside the bar's rectangle; the space between icons does not
// count.
bool EffectBarPressMoves(const SkillState& skills, std::uint32_t nowMs, std::int32_t x, std::int32_t y,
                         std::array<std::int32_t, 2> origin)
{
    // The origin is where the icons start, so the bar's left edge lies further left by the first
    // icon's offset. Testing this rectangle first spares building the icons for presses elsewhere.
    const std::int32_t left = origin[0] - kEffectBarFirstIcon;
    const std::int32_t top = origin[1];
    if (!SkillWindowInside(x, y, left, top, left + kEffectBarWidth, top + EffectBarHeight(skills)))
        return false;
    return !EffectIconsAt(skills, nowMs, x, y, origin).empty();
}

} // namespace native
