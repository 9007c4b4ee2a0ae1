#pragma once
// The world's windows as the window manager knows them. The first seven ids are the order the
// keys and the pointer have always used (the mouse routing's window numbers); the windows after
// them joined the manager so that Escape and the order reach them too.

#include "client/ui/window_manager.h"

#include <optional>

namespace native
{

enum class WorldWindow : WindowId
{
    Stat = 0,
    Inventory = 1,
    Skill = 2,
    QuickSlotPages = 3, // the basic actions window
    QuestJournal = 4,
    Social = 5, // the community window
    MapBoard = 6,
    Identity = 7,
    PointShop = 8, // the item mall
    GiftBox = 9,   // the item mall's gift box, beside the bag
};

constexpr WindowId Id(WorldWindow window)
{
    return static_cast<WindowId>(window);
}

// The mouse routing's window number of the step that takes a window's presses: the identity
// window shares the modern windows' step with the community window. None for a window the
// routing has no step of its own for.
constexpr std::optional<int> RoutingStepOf(WindowId id)
{
    if (id <= Id(WorldWindow::MapBoard))
        return static_cast<int>(id);
    if (id == Id(WorldWindow::Identity))
        return static_cast<int>(Id(WorldWindow::Social));
    return std::nullopt;
}

} // namespace native
