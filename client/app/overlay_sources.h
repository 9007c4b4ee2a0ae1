#pragma once
// What the diagnostic overlays read of the options window, the world session and the status
// entries.

#include "client/render/overlay_feeds.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstdint>
#include <functional>

namespace native
{

// What the diagnostic overlays read of the subsystems that own it: the options window (its
// page and the performance overlay's switch), the world session (its state and the player's
// position) and the status entries. Those subsystems fill these in as they arrive; until then
// both overlays stay off.
struct OverlaySources
{
    bool optionsOpen = false;
    std::int32_t optionsPage = 0;
    // Drops the options window's edits; called when its performance page is closed.
    std::function<void()> discardOptionsEdits;
    bool perfOverlayOn = false;
    bool worldOverlayOn = false;
    WorldOverlayState* world = nullptr;
    std::array<float, 3> playerPosition{};
    std::uint32_t statusValue = 0;
    std::array<UiStatusEntry, kStatusEntryCount> statusEntries;
};

} // namespace native
