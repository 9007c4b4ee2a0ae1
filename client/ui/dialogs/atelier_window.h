#pragma once
// The atelier: the modern dye window with its live character preview, the worn equipment, the
// dye item's rolled colours or the free colour editor, and the action bar. Drawn only from the
// frame's `DyeWindowView`; the dye window's input hit-tests the same rectangles
// (client/features/items/dye_window.h).

#include "client/ui/dialogs/inventory_window.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/dye_window_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kAtelierWindowId = 102;

// Where the preview stands: the character's origin and the pet's, window-relative pixels.
struct PreviewFraming
{
    float originX = 0, originY = 0;
    float petX = 0;
    float base = 156;
    float zoom = 1;
};
// modelKind 3 is framed at 130 pixels a model unit, the others at 156.
PreviewFraming FramePreview(const DyeWindowView& view, std::uint8_t modelKind);
// Target pixels (x from the left, y up from the bottom) for the framed, turned character.
std::array<std::array<float, 4>, 4> AtelierPreviewProjection(const PreviewFraming& framing, float yawDegrees);
// The floor shadow's opacity factor for the framing (0 hides it).
float AtelierShadowFactor(const PreviewFraming& framing);

// The swatch helpers the editor and the rolled colours share.
void DrawSwatchCard(ModernCanvas& canvas, float x, float y, float width, float height, const UiColour& colour,
                    float cut);
void DrawEmptyChip(ModernCanvas& canvas, float x, float y, float width, float height, float cut);
void DrawSelectionOutline(ModernCanvas& canvas, float x, float y, float width, float height);

// Renders the own character dressed in the view's colours into the frame slot's preview target
// and puts the interface target back; the heap slot to draw, none when nothing can be drawn.
std::optional<std::uint32_t> RenderAtelierPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                  const DyeWindowView& view, std::uint8_t bodyType,
                                                  const StatusHudFrame& frame, InventoryPreviewState& state,
                                                  std::uint32_t uiWidth, std::uint32_t uiHeight);

// Nothing unless visible and the toolkit holds the interface pipeline; true when drawn. The
// model kind (the own character's body type) frames the floor shadow as it frames the preview.
bool DrawAtelierWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const DyeWindowView& view, std::uint32_t viewWidth, std::uint32_t viewHeight,
                       std::optional<std::uint32_t> previewSlot = std::nullopt, std::uint8_t modelKind = 0);

} // namespace native
