#pragma once
// The item windows' part of the frame's interface snapshot (world_item_windows_view.cpp), over
// the world's input links: the bag, the item information window, the popup menu, the trade,
// market, emblem, NPC, vault and item-service windows with the tooltips of the items under the
// pointer.

#include "client/app/world_keys.h"

#include <cstddef>
#include <cstdint>

namespace native
{

class WorldWindowsWiring;
struct UiFrameSnapshot;

class WorldItemWindowsView : public WorldInputParts
{
  public:
    // The debug display and the GM's authority are the application's, read each frame.
    WorldItemWindowsView(WorldInputLinks links, WorldWindowsWiring& worldWindows, const bool& debugDisplay,
                         const bool& authority);

    // The bag window's state and the tooltip of the item under the pointer, and the other item
    // windows'; the world windows' saved places are put back first.
    void fill(UiFrameSnapshot& snapshot);

    // The interface pass's fourth item-tooltip place follows the emblem (cape) window.
    static constexpr std::size_t kEmblemTooltipSlot = 3;
    static constexpr std::size_t kVendorTooltipSlot = 1; // drawn just after the NPC service windows
    static constexpr std::size_t kMarketTooltipSlot = 2; // drawn over the player's windows

  private:
    WorldWindowsWiring& worldWindows_;
    const bool& debugDisplay_;
    const bool& authority_;
    bool vendorTooltipLogged_ = false;      // the ware tooltip's first showing is logged once per hover
    std::int32_t marketTooltipLogged_ = -1; // the stall cell whose tooltip was last logged
    std::int64_t itemHoverClock_ = 0;       // the last frame's time, for how long an item is hovered
};

} // namespace native
