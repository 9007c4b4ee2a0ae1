/*
 * Builds the quick-slot view records from the slot table, the skills and the bag. Each cell is
 * resolved on its own, and the same routine serves the bars and the cell drawn while dragging. The
 * frames view is built first, then the extra bars' key labels and the press marks are written into
 * it. Nothing is kept between calls, so the view follows the state passed in.
 */
#include "client/features/skills_party/hud_views.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_window.h"

#include <algorithm>

namespace native
{

// Every early return gives back the view as constructed, so a cell that cannot be resolved looks
// the same as an unused one.
QuickSlotCellView QuickSlotCellContents(const QuickSlotCell& cell, const SkillState& skills,
                                        const AuthoritativeInventory& inventory)
{
    QuickSlotCellView view;
    if (!cell.used)
        return view;
    if (cell.kind == kQuickSlotAction)
    {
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
        // An unlearned skill borrows level 1 only to find a definition and its icon; the level
        // reported below is 0.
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
            // The remaining time is capped at the total so the pair stays consistent, while the
            // text uses the uncapped value: 12 left of 10 gives 10 here and a text made from 12.
            view.cooldownRemaining = std::min(learned->remaining, learned->cooldown);
            view.text = SkillCooldownText(learned->remaining);
        }
        return view;
    }
    // For items the kind is the bag group and the id the slot. Both are range-checked before the
    // lookup, and the cell shows whatever that slot holds now.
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
    // The third bar hangs on the second: hiding the second hides both.
    const bool shown[3] = {true, layout.firstExtraShown, layout.firstExtraShown && layout.secondExtraShown};
    // A hidden bar still gets its place, page and cells; only its shown flag differs.
    for (std::size_t b = 0; b < 3; ++b)
    {
        QuickBarView& bar = view.bars[b];
        bar.shown = shown[b];
        bar.x = places[b]->x;
        bar.y = places[b]->y;
        bar.vertical = places[b]->vertical;
        const std::uint8_t page = table.barPage(b);
        // The third bar's page is reported 5 lower than the table's, so 7 reads as 2, while its
        // cells are still taken from page 7.
        bar.page = b == 2 ? static_cast<std::uint8_t>(page - 5) : page;
        for (std::size_t i = 0; i < kQuickBarCells; ++i)
            bar.cells[i] = QuickSlotCellContents(table.cell(page, i), skills, inventory);
    }
    // Index 0 gives "1", index 8 gives "9" and index 9 wraps to "0". The other two bars get their
    // labels from FillQuickBarKeyLabels.
    for (std::size_t i = 0; i < kQuickBarCells; ++i)
        view.bars[0].keyLabels[i] = std::u16string(1, static_cast<char16_t>(i == 9 ? u'0' : u'1' + i));
    return view;
}

void FillQuickBarKeyLabels(QuickSlotFramesView& view, const HotkeyTable& keys)
{
    for (std::size_t i = 0; i < kQuickBarCells; ++i)
    {
        // The second bar's bindings sit in consecutive hotkey slots, one for each cell in order.
        const std::uint8_t code = keys[kFirstAddKeySlot + i];
        view.bars[1].keyLabels[i] = code != 0 ? HotkeyKeyName(code) : std::u16string();
        view.bars[2].keyLabels[i] = std::u16string(u"^") + static_cast<char16_t>(i == 9 ? u'0' : u'1' + i);
    }
}

void MarkQuickSlotPresses(QuickSlotFramesView& view, const QuickSlotTable& table, const SkillState& skills,
                          const AuthoritativeInventory& inventory, const QuickSlotPresses& presses,
                          const QuickSlotKeysHeld& keys, std::optional<std::size_t> potionUnderPointer,
                          std::int32_t pointerX, std::int32_t pointerY)
{
    const QuickBarsPointer& bars = presses.bars;
    for (std::size_t b = 0; b < view.bars.size(); ++b)
        for (std::size_t i = 0; i < kQuickBarCells; ++i)
        {
            // The first bar ignores Ctrl, so holding left Ctrl with 3 lights the third cell of
            // both the first and the third bar.
            const bool keyHeld = b == 0   ? keys.digits[i]
                                 : b == 1 ? keys.barOneKeys[i]
                                          : keys.digits[i] && keys.leftCtrl && !keys.leftAlt;
            // A press lights its cell while hold is above 0 and becomes a drag at 0 or below, so
            // the same press never does both.
            view.bars[b].lit[i] = keyHeld || (bars.pressed && bars.bar == b && bars.cell == i && bars.hold > 0.0f);
        }
    const PotionPanelPointer& potions = presses.potions;
    // An empty potionUnderPointer equals no index, so a press that has left the cells lights none.
    for (std::size_t i = 0; i < view.potions.lit.size(); ++i)
        view.potions.lit[i] =
            (potions.pressed && potions.cell == i && potions.hold > 0.0f && potionUnderPointer == i) ||
            (keys.potionKeys[i] && !keys.leftCtrl && !keys.chatActive);
    // Points into the table and is used only within this call. The chain gives bars priority over
    // potions and potions over the revolver; the index checks come before the lookups, and a bar
    // index out of range falls through to the next source.
    const QuickSlotCell* dragged = nullptr;
    if (bars.pressed && bars.hold <= 0.0f && bars.bar < 3 && bars.cell < kQuickBarCells)
        dragged = &table.cell(table.barPage(bars.bar), bars.cell);
    else if (potions.pressed && potions.hold <= 0.0f && potions.cell < table.potions.size())
        dragged = &table.potions[potions.cell];
    else if (presses.revolver.pressed && presses.revolver.hold <= 0.0f)
        dragged = &RevolverCell(table, presses.revolverPanel, presses.revolver.cell);
    // Cleared before the early return so a reused view does not keep an earlier drag.
    view.dragged = {};
    if (dragged == nullptr)
        return;
    view.dragged.cell = QuickSlotCellContents(*dragged, skills, inventory);
    // Dragging a cell that resolves to nothing draws nothing.
    view.dragged.shown = view.dragged.cell.content != QuickSlotContent::Empty;
    // The drawn cell's corner sits 16 left of and above the pointer: a pointer at 200, 150 puts it
    // at 184, 134.
    view.dragged.x = pointerX - 16;
    view.dragged.y = pointerY - 16;
}

} // namespace native
