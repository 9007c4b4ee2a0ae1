#pragma once
// The start-up splash and the map-loading screen: drawn alone, from 2D quads in back-buffer
// pixels, while the snapshot shows either of them.

#include "client/render/interface_canvas.h"
#include "client/render/textured_quad.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace native
{

struct UiFrameSnapshot;
struct UiTextItem;

struct StartupRect
{
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

// The start-up logo's place: 512 x 256 centred (halves rounded down). Throws "Invalid Ostrel
// startup viewport" for a width or height of 0 or above 32768.
StartupRect OstrelStartupRect(std::uint32_t width, std::uint32_t height);

// The Ostrel loading bar for a W x H viewport, done and total stages (total 0: unknown).
struct LoadingBarLayout
{
    std::int32_t frameX = 0, frameY = 0;   // 1024 x 256
    std::int32_t fillX = 0, fillY = 0;     // fillWidth x 32
    std::uint32_t fillWidth = 0;           // 0..473
    std::int32_t markerX = 0, markerY = 0; // 64 x 64
};

// Throws "Invalid Ostrel loading viewport" for a width or height of 0 or above 32768.
LoadingBarLayout OstrelLoadingBarLayout(std::uint32_t width, std::uint32_t height, std::uint32_t done,
                                        std::uint32_t total);

// Where a loading screen's tip line stands: x centres content of that width, y is the line's
// baseline, 95% of the way down above a 13-pixel line; the tip box is drawn 9 pixels above it.
struct LoadingTipPlace
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};
LoadingTipPlace LoadingTipPosition(std::int32_t width, std::int32_t height, std::int32_t contentWidth);

// The renderer's pictures the two screens use (heap slots) and the sizes they need.
struct StartupScreenArt
{
    bool ostrelLayout = false;
    std::uint32_t whiteSlot = 0;
    std::uint32_t logoSlot = 0;
    std::uint32_t textSlot = 0;        // this frame slot's text texture
    std::uint32_t statusLineWidth = 0; // pixels of the start-up status line in the text texture
    std::uint32_t backgroundSlot = 0;  // the selected background: the loading picture
    std::uint32_t backgroundWidth = 0;
    std::uint32_t backgroundHeight = 0;
    std::uint32_t barFrameSlot = 0;
    std::uint32_t barFillSlot = 0;
    std::uint32_t barMarkerSlot = 0;
    bool modernInterface = false; // the renderer has the modern interface pipeline
    // The front end draws the loading texts in the modern look (its loading record is on):
    // they take the place of the text texture's loading text.
    bool modernLoadingTexts = false;
};

// What the loading screen asks of the front-end screens, the modern interface and the text
// drawing; bound to the renderer by the caller.
class LoadingScreenCalls
{
  public:
    virtual ~LoadingScreenCalls() = default;
    virtual void drawModernLoadingCaption(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                          std::uint32_t width, std::uint32_t height, float barY) = 0;
    // A modern canvas over the whole target for the given window, without mouse input.
    virtual std::unique_ptr<InterfaceCanvas> openModernCanvas(platform::gpu::CommandList& list,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t windowId) = 0;
    virtual void drawTextItems(platform::gpu::CommandList& list, const std::vector<UiTextItem>& items,
                               std::uint32_t width, std::uint32_t height) = 0;
};

inline constexpr std::uint32_t kLoadingTipWindowId = 76;

void DrawSplashScreen(QuadRenderer& renderer, platform::gpu::CommandList& list, const StartupScreenArt& art,
                      const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height);

void DrawLoadingScreen(QuadRenderer& renderer, platform::gpu::CommandList& list, const StartupScreenArt& art,
                       const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height,
                       LoadingScreenCalls& calls);

// Alpha values of fades are kept to whole 1/255 steps, rounded down.
float QuantiseAlpha(float alpha);

} // namespace native
