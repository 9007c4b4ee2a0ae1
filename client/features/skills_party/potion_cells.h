#pragma once
// The potion panel: two cells bound to Z and X that hold a potion stack of the bags. A press on
// a used cell is a click when released on it within half a second; otherwise it is dragged to
// the other cell, onto a bar cell or off the panels (which empties the cell). The panel moves by
// its free area. Potions are used at most once every 300 ms by keys and right clicks. The frame
// owns the state and drinks the potions asked for; nothing here locks or sends.

#include "client/features/skills_party/quick_slot_bars.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

inline constexpr std::int32_t kPotionPanelWidth = 89;
inline constexpr std::int32_t kPotionPanelHeight = 53;
inline constexpr std::uint32_t kPotionKeyPauseMs = 300;

using PotionPanelPlace = std::array<std::int32_t, 2>;

struct PotionPanelPointer
{
    bool pressed = false;
    std::size_t cell = 0;
    float hold = 0.0f;
    bool grabbed = false;
    std::int32_t dx = 0, dy = 0;
};

// Potion cell 0 or 1 under the point; edges count as inside.
std::optional<std::size_t> PotionCellAt(const PotionPanelPlace& panel, std::int32_t x, std::int32_t y);
bool InPotionPanel(const PotionPanelPlace& panel, std::int32_t x, std::int32_t y);

// A left press: on a used cell (unless the character is held) a press starts, anywhere else on
// the panel the panel is grabbed. True when the point lay on the panel.
bool PressPotionPanel(PotionPanelPointer& pointer, const QuickSlotTable& table, PotionPanelPlace panel,
                      std::int32_t x, std::int32_t y, bool held);
// A grabbed panel follows the pointer within the client area; a press that left its cell drags.
void DragPotionPanel(PotionPanelPointer& pointer, PotionPanelPlace& panel, std::int32_t x, std::int32_t y,
                     std::int32_t clientWidth, std::int32_t clientHeight);
void CountDownPotionHold(PotionPanelPointer& pointer, float seconds);
// The release of a press or a grab: `use` takes the cell clicked. True when the panel had the
// press.
bool ReleasePotionPanel(PotionPanelPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& bars,
                        const PotionPanelPlace& panel, std::int32_t x, std::int32_t y, std::optional<std::size_t>& use);

// A bar cell dropped on the panel: on a potion cell, a bag item cell whose item is a potion
// (`isPotion` of its item type) moves there; anywhere on the panel the bar cell is otherwise left
// as it was. True when the point lay on the panel.
bool DropBarCellOnPotionPanel(PotionPanelPointer& pointer, QuickSlotTable& table, const PotionPanelPlace& panel,
                              std::size_t page, std::size_t cell, std::int32_t x, std::int32_t y,
                              const InventorySnapshot& inventory, const std::function<bool(std::uint8_t)>& isPotion);

// The pause between potion uses by key or right click: a use is allowed once the 32-bit tick
// count has passed the guard (compared as a difference, so the count may wrap).
struct PotionKeyGuard
{
    std::uint32_t until = 0;
    bool armed = false;
    bool allows(std::uint32_t nowMs) const { return !armed || static_cast<std::int32_t>(nowMs - until) >= 0; }
    void arm(std::uint32_t nowMs)
    {
        until = nowMs + kPotionKeyPauseMs;
        armed = true;
    }
};

} // namespace native
