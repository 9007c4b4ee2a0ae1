#pragma once
// The interface core's overlay passes over the 3D world: projected overlay items, character
// overlays, anchored texts, nameplates, the queue of depth-tested overlay items, drop labels and
// the scaled text layer. Each draws itself from the snapshot and the renderer's state; every call
// does nothing until the interface core implements it.

#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

struct UiFrameSnapshot;
class UploadedCharacterModel;

class UiCoreHooks
{
  public:
    virtual ~UiCoreHooks() = default;

    // The projected world overlay items of the frame; the renderer's item list is emptied after.
    virtual void drawWorldOverlayItems(platform::gpu::CommandList&, const UiFrameSnapshot&) {}
    virtual void clearWorldOverlayItems() {}
    virtual void drawCharacterOverlays(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                       const UploadedCharacterModel* /*localModel*/)
    {
    }
    // Texts anchored at the local player or at a nearby player found by id.
    virtual void drawAnchoredTexts(platform::gpu::CommandList&, const UiFrameSnapshot&) {}
    virtual void drawWorldNameplates(platform::gpu::CommandList&, const UiFrameSnapshot&) {}

    // The queue of overlay items drawn against the scene's depth.
    virtual bool hasDepthTestedItems() { return false; }
    // Draws the queued items and empties the queue.
    virtual void drawDepthTestedItems(platform::gpu::CommandList&) {}

    virtual void drawDropLabels(platform::gpu::CommandList&, const UiFrameSnapshot&) {}
    virtual void drawScaledTextLayer(platform::gpu::CommandList&, const UiFrameSnapshot&) {}
};

} // namespace native
