#pragma once
// The world's windows with the window manager: every one registered at the world entry with how
// it opens, closes, stands, is gripped and where its place is kept; their saved places put back
// once a stay; the topmost window under the pointer; the drawing order; the drags and Escape's
// modal step. Through the world's input links, never the application.

#include "client/app/world_keys.h"

#include <optional>

namespace native
{

struct HudMenuWindowIds;
struct UiFrameSnapshot;

// The windows the main menu bar's buttons toggle, by their ids.
HudMenuWindowIds HudMenuWindows();

class WorldWindowsWiring : public WorldInputParts
{
  public:
    using WorldInputParts::WorldInputParts;

    void registerWorldWindows();
    // Puts the windows with a saved place there, once a world stay, after the bag's first frame.
    void placeWorldWindows();
    std::optional<int> topWindowAt(int x, int y) const;
    // A press on the modern windows' step given to the one of them on top; none: the step's own
    // order.
    std::optional<bool> pressTopModernWindow(InputCall which, const InputArgs& args);
    // The managed windows' drawing order for the interface pass, back to front.
    void fillWindowStack(UiFrameSnapshot& snapshot);
    void syncOpenWindowOrder();
    bool bringWindowToFront(std::uint8_t id, bool clicked);
    bool windowManagerInput(InputCall which, const InputArgs& args);

  private:
    bool worldWindowsPlaced_ = false; // the saved places were put back in this world stay
};

} // namespace native
