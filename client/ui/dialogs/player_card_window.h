#pragma once
// The inspect window: another character's worn equipment in the player card's sixteen places,
// the tooltip of the pointed item, and the character's live figure rendered each frame into the
// renderer's inspect targets (one 512 x 512 square per frame slot) and laid over the window.

#include "client/ui/dialogs/status_hud.h"
#include "client/ui/snapshot/player_card_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kInspectWindowId = 62;

// The figure's square on the screen: its top-left (131 pixels left of and 201 above the window's
// corner) from the placement's centre, and its scale (100 for preview kind 3, else 120).
struct InspectFigureSquare
{
    float scale = 120;
    std::int32_t left = 0, top = 0;
};
InspectFigureSquare InspectFigureSquareOf(const InspectView& view, std::int32_t uiHeight);

// The sixteen places of the window (1..16), relative to its corner.
std::array<std::int32_t, 2> InspectSlotPlace(std::int32_t place);

// What the window keeps per renderer between frames: the figure's own model copy and its clock.
struct InspectPreviewState
{
    std::shared_ptr<UploadedCharacterModel> source; // compared by identity
    std::shared_ptr<CharacterModel> copy;
    float clock = 0; // animation frames, 30 a second
    std::uint64_t renders = 0;
};

// Advances the figure's clock by seconds x 30 frames; it starts again at 0 when it reaches the
// action's frame count.
float AdvanceInspectClock(float clock, float seconds, float frames);

// Renders the inspected character into the slot's target; the shader slot of that target, or
// nothing (no figure: not shown, no targets, slot 3 or more, the character has no model, its
// first action is not action 0).
std::optional<std::uint32_t> RenderInspectPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                  const InspectView& view, const StatusHudFrame& frame,
                                                  InspectPreviewState& state, std::uint32_t uiWidth,
                                                  std::uint32_t uiHeight);

// The modern frame, header and places, the figure (previewSlot), the worn items' icons and the
// tooltip. Nothing unless open; true when drawn.
bool DrawInspectWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const InspectView& view, std::optional<std::uint32_t> previewSlot, std::int32_t mouseX,
                       std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

// The "Player Card" text panel at its corner: the title over one row per line. Nothing without
// rows; true when drawn.
inline constexpr std::uint32_t kPlayerCardTextWindowId = 68;
bool DrawPlayerCardTextPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const InspectView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
