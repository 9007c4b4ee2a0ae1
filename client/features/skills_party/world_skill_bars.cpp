/*
 * Keeps the player's skill bars, revolver and potion panel in place while the world runs. A frame
 * passes the client area's size to place(), which fills the optional layouts and sets
 * revolverPlaced once; until then the methods that need a place return early or report nothing
 * shown. Pointer code reads copies through places() and hands moved corners back through
 * keepBarPlaces(), while turnBar() and showNextExtraBars() change the stored layout directly.
 * savePlaces() writes the same state back to the settings file.
 */
#include "client/features/skills_party/world_skill_bars.h"

#include "client/features/skills_party/quick_slot_table.h"
#include "client/foundation/session_log.h"

#include <algorithm>

namespace native
{

void WorldSkillBars::enter()
{
    // Only the windows are reset here. The bar layout, potion panel and revolver keep their
    // values, so place() does not read the file again on a second world entry.
    skillWindow = SkillWindowState{};
    CloseQuickSlotPages(basicActionsWindow);
}

void WorldSkillBars::countDown(float seconds)
{
    CountDownSkillDrag(skillWindow, seconds);
    CountDownQuickSlotPages(basicActionsWindow, seconds);
    CountDownPotionHold(potionPointer, seconds);
    CountDownQuickSlotHold(quickBarsPointer, seconds);
    CountDownRevolverHold(revolverPointer, seconds);
}

void WorldSkillBars::place(const SkillBarsPlacing& placing, const QuickSlotTable& quickSlots)
{
    if (placing.width <= 0 || placing.height <= 0)
        return;
    // The empty optional is the "not read yet" mark. Reading again on a later frame would throw
    // away what the player has moved since.
    if (!quickSlotLayout)
    {
        quickSlotLayout = ReadQuickSlotLayout(placing.configPath, placing.width, placing.height);
        const WindowPoint potions = ReadQuickSlotPotionPosition(placing.configPath, placing.width, placing.height);
        potionPanel = PotionPanelPlace{potions.first, potions.second};
    }
    if (!revolverPlaced)
    {
        // Read once a world frame exists and its quick slots came: the page sizes size it.
        const RevolverSlotLayout layout =
            ReadRevolverSlotLayout(placing.configPath, placing.width, placing.height, quickSlots.revolverSizes);
        // The page and the expanded state come from the saved layout, and savePlaces() writes them
        // back from the same two fields.
        revolver = {layout.x, layout.y, layout.vertical, layout.addSlotPage, layout.addSlotShown, 0, 0, 0};
        ResizeRevolver(revolver, quickSlots);
        revolverPlaced = true;
    }
}

void WorldSkillBars::savePlaces(const SkillBarsPlacing& placing) const
{
    if (placing.width <= 0 || placing.height <= 0)
        return;
    // Each part is written only if it was placed, so leaving before the first sized frame does not
    // overwrite saved places with defaults.
    if (quickSlotLayout)
        WriteQuickSlotLayout(placing.configPath, placing.width, placing.height, *quickSlotLayout);
    if (potionPanel)
        SaveQuickSlotPotionPosition(placing.configPath, placing.width, placing.height,
                                    {(*potionPanel)[0], (*potionPanel)[1]});
    if (revolverPlaced)
    {
        RevolverSlotLayout layout;
        layout.x = revolver.x;
        layout.y = revolver.y;
        layout.vertical = revolver.vertical;
        layout.addSlotPage = revolver.page;
        layout.addSlotShown = revolver.expanded;
        WriteRevolverSlotLayout(placing.configPath, placing.width, placing.height, layout);
    }
}

QuickBarPlaces WorldSkillBars::places() const
{
    QuickBarPlaces places;
    if (!quickSlotLayout)
        return places;
    // The order main, first extra, second extra gives the bars their indexes 0 to 2;
    // keepBarPlaces() and turnBar() must list them in the same order.
    const QuickSlotBar* bars[3] = {&quickSlotLayout->main, &quickSlotLayout->firstExtra,
                                   &quickSlotLayout->secondExtra};
    // The third bar takes the pointer only while the second shows too.
    const bool shown[3] = {true, quickSlotLayout->firstExtraShown,
                           quickSlotLayout->firstExtraShown && quickSlotLayout->secondExtraShown};
    for (std::size_t b = 0; b < 3; ++b)
        places[b] = {shown[b], bars[b]->x, bars[b]->y, bars[b]->vertical};
    return places;
}

void WorldSkillBars::keepBarPlaces(const QuickBarPlaces& moved)
{
    if (!quickSlotLayout)
        return;
    QuickSlotBar* bars[3] = {&quickSlotLayout->main, &quickSlotLayout->firstExtra, &quickSlotLayout->secondExtra};
    for (std::size_t b = 0; b < 3; ++b)
    {
        // Only the corner is taken over. The shown flag and the orientation in the moved copy are
        // ignored, as the layout stays their owner.
        bars[b]->x = moved[b].x;
        bars[b]->y = moved[b].y;
    }
}

void WorldSkillBars::turnBar(std::size_t bar, std::int32_t width, std::int32_t height)
{
    if (!quickSlotLayout || bar >= 3)
        return;
    QuickSlotBar* bars[3] = {&quickSlotLayout->main, &quickSlotLayout->firstExtra, &quickSlotLayout->secondExtra};
    QuickSlotBar& turned = *bars[bar];
    // The flip comes first so that QuickBarSize measures the bar as it will stand, not as it
    // stood.
    turned.vertical = !turned.vertical;
    const auto [barWidth, barHeight] = QuickBarSize({true, turned.x, turned.y, turned.vertical});
    // The lower bound is applied last, so it wins when the bar is longer than the client area:
    // width 100 and bar 200 give min(x, -100), then 0.
    turned.x = std::max(0, std::min(turned.x, width - barWidth));
    turned.y = std::max(0, std::min(turned.y, height - barHeight));
    SessionLogPrintf("skills: quick-slot bar %zu turned %s", bar + 1, turned.vertical ? "upright" : "flat");
}

void WorldSkillBars::showNextExtraBars()
{
    if (!quickSlotLayout)
        return;
    // The steps run from no extra bar to the first, then both, then back to none; the main bar has
    // no flag and counts as the 1 in the log line.
    const std::array<bool, 2> shown =
        NextExtraBarsShown(quickSlotLayout->firstExtraShown, quickSlotLayout->secondExtraShown);
    quickSlotLayout->firstExtraShown = shown[0];
    quickSlotLayout->secondExtraShown = shown[1];
    SessionLogPrintf("skills: %d quick-slot bars shown", 1 + (shown[0] ? 1 : 0) + (shown[1] ? 1 : 0));
}

bool WorldSkillBars::dropOnRevolver(QuickSlotTable& quickSlots, std::int32_t x, std::int32_t y, std::uint8_t kind,
                                    std::uint16_t value)
{
    if (!revolverPlaced || !DropOnRevolver(revolverPointer, quickSlots, revolver, x, y, kind, value))
        return false;
    // The cell is looked up for the log alone, so a drop that was accepted returns true even when
    // no cell is found. Page, cell and basic action are logged counting from one, a skill by its
    // own value.
    if (const std::optional<std::size_t> cell = RevolverPageCellAt(revolver, quickSlots, x, y))
        SessionLogPrintf("skills: %s %u put on revolver page %u cell %zu", kind == kQuickSlotSkill ? "skill" : "basic action",
                         kind == kQuickSlotSkill ? value : value + 1u, revolver.page + 1u, *cell + 1);
    return true;
}

} // namespace native
