/*
 * Builds the records the quick-slot windows draw from the slot table, the skills, the bag and the
 * layout. BuildQuickSlotFramesView walks the three bars and has QuickSlotCellContents resolve
 * their cells one by one. A cell that cannot be resolved comes back as a default view instead of
 * an error.
 */
#include "client/ui/modern/windows/hud_views.h"

#include "client/data/tables/skill_tables.h"

#include <algorithm>

namespace native
{

QuickSlotCellView QuickSlotCellContents(const QuickSlotCell& cell, const SkillState& skills,
                                        const AuthoritativeInventory& inventory)
{
    QuickSlotCellView view;
    if (!cell.used)
        return view;
    if (cell.kind == kQuickSlotAction)
    {
        // An action's id serves directly as its icon number.
        view.content = QuickSlotContent::Action;
        view.icon = cell.id;
        return view;
    }
    if (cell.kind == kQuickSlotSkill)
    {
        if (skills.tables == nullptr)
            return view;
        const auto learned = std::find_if(skills.learned.begin(), skills.learned.end(),
                                          [&](const LearnedSkill& s) { return s.skillId == cell.id; });
        // An unlearned skill is looked up at level 1 to find its icon, but the view reports level
        // 0 for it.
        const std::uint8_t level = learned != skills.learned.end() ? learned->level : 1;
        const SkillLevel* definition = FindSkillDefinition(*skills.tables, cell.id, level);
        if (definition == nullptr)
            return view;
        view.content = QuickSlotContent::Skill;
        view.icon = SkillIconNumber(*definition);
        view.level = learned != skills.learned.end() ? learned->level : 0;
        if (learned != skills.learned.end())
        {
            view.cooldownTotal = learned->cooldown;
            // Keeps the remaining time within the total, so remaining / total stays at most 1.
            view.cooldownRemaining = std::min(learned->remaining, learned->cooldown);
        }
        return view;
    }
    // Kinds other than action and skill are taken as an inventory group. Both indexes are checked
    // before the bag is read, so a stale or odd cell stays empty.
    if (cell.kind < AuthoritativeInventory::kGroupCount && cell.id < AuthoritativeInventory::kSlotsPerGroup)
    {
        const InventoryItem& item = inventory.at(cell.kind, cell.id);
        if (!item.occupied)
            return view;
        view.content = QuickSlotContent::Item;
        view.item = item;
    }
    return view;
}

QuickSlotFramesView BuildQuickSlotFramesView(const QuickSlotTable& table, const SkillState& skills,
                                             const AuthoritativeInventory& inventory, const QuickSlotLayout& layout)
{
    QuickSlotFramesView view;
    const QuickSlotBar* places[3] = {&layout.main, &layout.firstExtra, &layout.secondExtra};
    // The main bar has no switch in the layout. Hidden bars are still filled below.
    const bool shown[3] = {true, layout.firstExtraShown, layout.secondExtraShown};
    for (std::size_t b = 0; b < 3; ++b)
    {
        QuickBarView& bar = view.bars[b];
        bar.shown = shown[b];
        bar.x = places[b]->x;
        bar.y = places[b]->y;
        bar.vertical = places[b]->vertical;
        const std::uint8_t page = table.barPage(b);
        // Only the page number shown for the third bar is lowered by 5; its cells are read with
        // the table's own page.
        bar.page = b == 2 ? static_cast<std::uint8_t>(page - 5) : page;
        for (std::size_t i = 0; i < kQuickBarCells; ++i)
            bar.cells[i] = QuickSlotCellContents(table.cell(page, i), skills, inventory);
    }
    // Index 0 gives "1", index 8 gives "9" and index 9 gives "0". The other two bars get no labels
    // here.
    for (std::size_t i = 0; i < kQuickBarCells; ++i)
        view.bars[0].keyLabels[i] = std::u16string(1, static_cast<char16_t>(i == 9 ? u'0' : u'1' + i));
    return view;
}

} // namespace native
