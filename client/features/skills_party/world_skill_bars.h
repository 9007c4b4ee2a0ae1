#pragma once
// The skill bars in the running world (world_skill_bars.cpp): the skill window, the basic actions
// window, the three quick-slot bars, the revolver and the potion cells, with the pointer on each.
// The world frame owns them and counts their holds down each frame; the places are read from the
// game folder's settings file once the client area's size is known, and written back there when
// the world is left.

#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/quick_slot_bars.h"
#include "client/features/skills_party/revolver_panel.h"
#include "client/features/skills_party/skill_window.h"
#include "client/settings/window_layout.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace native
{

struct QuickSlotTable;

// Where the bars find and keep their places: the client area and the game folder's settings file.
struct SkillBarsPlacing
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::filesystem::path& configPath;
};

class WorldSkillBars
{
  public:
    // A world entry: the skill window closes and forgets its place and drag, the basic actions
    // window closes.
    void enter();
    // One frame of the holds: a press on a cell or an icon is a click only within half a second.
    void countDown(float seconds);
    // Reads the bars' and the potion cells' places once, and the revolver's once its pages'
    // sizes are known from the quick slots; nothing while the client area has no size yet.
    void place(const SkillBarsPlacing& placing, const QuickSlotTable& quickSlots);
    // Writes the places beside the layout (the world left, an orderly shutdown).
    void savePlaces(const SkillBarsPlacing& placing) const;
    // The bars where they stand; none shows before their places were read.
    QuickBarPlaces places() const;
    // The bars as the pointer moved them: they keep those places for the rest of the run.
    void keepBarPlaces(const QuickBarPlaces& moved);
    // A bar's orientation button: the bar turns about its corner and is pulled back inside the
    // client area.
    void turnBar(std::size_t bar, std::int32_t width, std::int32_t height);
    // Bar 0's plus button: the next of one, two or three bars shown.
    void showNextExtraBars();
    // A skill or basic action dragged from its window onto the expanded revolver's page.
    bool dropOnRevolver(QuickSlotTable& quickSlots, std::int32_t x, std::int32_t y, std::uint8_t kind,
                        std::uint16_t value);

    // The skill window (closed at every world entry) and the basic actions window.
    SkillWindowState skillWindow;
    QuickSlotPageWindow basicActionsWindow;
    // The pointer on the quick-slot bars: a press, its hold time and a grabbed bar.
    QuickBarsPointer quickBarsPointer;
    // The potion panel's pointer.
    PotionPanelPointer potionPointer;
    // The skill revolver: where it stands and which page and cell it shows, and the pointer on it.
    RevolverPanel revolver;
    bool revolverPlaced = false;
    RevolverPointer revolverPointer;
    // Where the quick-slot bars and the potion cells stand, read on the first world frame.
    std::optional<QuickSlotLayout> quickSlotLayout;
    std::optional<PotionPanelPlace> potionPanel;
    // The skill (id << 8 | level) whose tooltip a revolver cell last showed, 0 for none.
    std::uint32_t revolverTooltipLogged = 0;
};

} // namespace native
