#pragma once
// The heads-up windows' records made from what the world holds now: the quick-slot table with
// the own skills and bag, the quick-slot layout, and the own experience for the menu bar.

#include "client/features/skills_party/skill_state.h"
#include "client/net/authoritative_inventory.h"
#include "client/settings/window_layout.h"
#include "client/ui/snapshot/hud_windows_view.h"

namespace native
{

// A skill cell shows the learned skill's icon, level and cooldown (an unlearned skill its first
// level without one); an item cell the bag item it points at while that slot holds one.
QuickSlotCellView QuickSlotCellContents(const QuickSlotCell& cell, const SkillState& skills,
                                        const AuthoritativeInventory& inventory);

// The bars where the layout puts them, each showing its current page; the first bar labelled
// with the keys 1..9 and 0 that use its cells.
QuickSlotFramesView BuildQuickSlotFramesView(const QuickSlotTable& table, const SkillState& skills,
                                             const AuthoritativeInventory& inventory, const QuickSlotLayout& layout);

} // namespace native
