#pragma once
// The heads-up windows' records made from what the world holds now: the quick-slot table with
// the own skills and bag, the quick-slot layout, and the own experience for the menu bar.

#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/revolver_panel.h"
#include "client/features/skills_party/skill_state.h"
#include "client/net/authoritative_inventory.h"
#include "client/settings/hotkeys.h"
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

// The second and third bars' key labels: the second bar's bound keys (an unbound key leaves its
// cell unlabelled) and Ctrl with 1..9 and 0 for the third bar ("^1".."^0").
void FillQuickBarKeyLabels(QuickSlotFramesView& view, const HotkeyTable& keys);

// The keys the quick-slot cells light by, as held now.
struct QuickSlotKeysHeld
{
    std::array<bool, kQuickBarCells> digits{};     // 1..9 and 0
    std::array<bool, kQuickBarCells> barOneKeys{}; // the second bar's bound keys
    std::array<bool, 2> potionKeys{};              // Z and X
    bool leftCtrl = false;
    bool leftAlt = false;
    bool chatActive = false;
};

// The presses on the bars, the potion panel and the revolver's page.
struct QuickSlotPresses
{
    const QuickBarsPointer& bars;
    const PotionPanelPointer& potions;
    const RevolverPointer& revolver;
    const RevolverPanel& revolverPanel;
};

// Lights the cells: a bar cell while its press may still be a click or its key is held (the
// third bar's with left Ctrl and without left Alt); a potion cell while its press may still be
// a click with the pointer on it, or while Z / X is held without left Ctrl and outside the chat
// input. The first press that turned into a drag (bar, potion, revolver) gives the cell drawn at
// the pointer.
void MarkQuickSlotPresses(QuickSlotFramesView& view, const QuickSlotTable& table, const SkillState& skills,
                          const AuthoritativeInventory& inventory, const QuickSlotPresses& presses,
                          const QuickSlotKeysHeld& keys, std::optional<std::size_t> potionUnderPointer,
                          std::int32_t pointerX, std::int32_t pointerY);

} // namespace native
