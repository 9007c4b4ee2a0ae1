#include "client/features/skills_party/world_skill_bars.h"

#include "client/features/skills_party/quick_slot_table.h"

namespace native
{

void WorldSkillBars::enter()
{
    skillWindow = SkillWindowState{};
    CloseQuickSlotPages(basicActionsWindow);
}

void WorldSkillBars::place(const SkillBarsPlacing& placing, const QuickSlotTable& quickSlots)
{
    if (placing.width <= 0 || placing.height <= 0)
        return;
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
        revolver = {layout.x, layout.y, layout.vertical, layout.addSlotPage, layout.addSlotShown, 0, 0, 0};
        ResizeRevolver(revolver, quickSlots);
        revolverPlaced = true;
    }
}

void WorldSkillBars::savePlaces(const SkillBarsPlacing& placing) const
{
    if (placing.width <= 0 || placing.height <= 0)
        return;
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
    const QuickSlotBar* bars[3] = {&quickSlotLayout->main, &quickSlotLayout->firstExtra,
                                   &quickSlotLayout->secondExtra};
    // The third bar takes the pointer only while the second shows too.
    const bool shown[3] = {true, quickSlotLayout->firstExtraShown,
                           quickSlotLayout->firstExtraShown && quickSlotLayout->secondExtraShown};
    for (std::size_t b = 0; b < 3; ++b)
        places[b] = {shown[b], bars[b]->x, bars[b]->y, bars[b]->vertical};
    return places;
}

} // namespace native
