#pragma once
// The item windows' part of the frame's interface snapshot (world_item_windows_view.cpp): the
// bag, the item information window, the popup menu, the trade, market, emblem, NPC, vault and
// item-service windows with the tooltips of the items under the pointer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class CapeTooltip;
class FeatureContext;
class ItemServiceDesk;
class ItemWindows;
class MarketDesk;
class NpcTrade;
class QuestServices;
struct PopupMenuView;
struct UiFrameSnapshot;

// What the view reads of the world session; the world entry flow makes it over its item,
// trade, market and quest objects, which outlive it.
struct ItemWindowsWorld
{
    ItemWindows& items;
    ItemServiceDesk& services;
    NpcTrade& trade;
    MarketDesk& market;
    QuestServices& quests;
    std::function<bool()> inWorld;
    std::function<PopupMenuView(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)>
        popupMenu;
};

// What the view reaches of the client beside the feature context (the pointer, the sizes, the
// clock and the item tooltips). The debug display and the GM's authority are read each frame.
struct ItemWindowsViewLinks
{
    FeatureContext& context;
    CapeTooltip& capeTooltip;
    const std::unique_ptr<platform::WindowSystem>& windows; // Tab held: the guild registry's list
    const bool& debugDisplay;
    const bool& authority;
    std::function<ItemWindowsWorld&()> world;
    // The world windows' saved places put back (once a stay).
    std::function<void()> placeWorldWindows;
};

class WorldItemWindowsView
{
  public:
    explicit WorldItemWindowsView(ItemWindowsViewLinks links);

    // The bag window's state and the tooltip of the item under the pointer, and the other item
    // windows'; the world windows' saved places are put back first.
    void fill(UiFrameSnapshot& snapshot);

    // The interface pass's fourth item-tooltip place follows the emblem (cape) window.
    static constexpr std::size_t kEmblemTooltipSlot = 3;
    static constexpr std::size_t kVendorTooltipSlot = 1; // drawn just after the NPC service windows
    static constexpr std::size_t kMarketTooltipSlot = 2; // drawn over the player's windows

  private:
    ItemWindowsViewLinks links_;
    const bool& debugDisplay_;
    const bool& authority_;
    bool vendorTooltipLogged_ = false;      // the ware tooltip's first showing is logged once per hover
    std::int32_t marketTooltipLogged_ = -1; // the stall cell whose tooltip was last logged
    std::int64_t itemHoverClock_ = 0;       // the last frame's time, for how long an item is hovered
};

} // namespace native
