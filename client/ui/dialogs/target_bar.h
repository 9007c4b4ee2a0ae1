#pragma once
// The target bar: names the monster, player or NPC the player selected and shows its health,
// with a trailing part that drains 60 pixels a second after a loss. Resolving the target and
// stepping the trail are plain functions over the frame's snapshot and the bar's state, which
// lives with the renderer's dialog windows between frames; the modern target window draws it.

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <optional>
#include <string>

namespace native
{

class SceneRenderer;
struct OriginalInterfaceTextures;

// What the bar keeps between frames.
struct TargetBarState
{
    bool shownLastFrame = false;
    std::uint32_t lastKind = 0;
    std::uint32_t lastId = 0;
    float trailing = 0; // pixels
};

struct TargetBarRecord
{
    float front = 0; // fractions of the bar
    float back = 0;
    bool shown = false;
};

// Everything the target window draws of a resolved target.
struct TargetBarDraw
{
    std::u16string name;
    std::u16string subtitle;
    std::uint32_t nameColour = 0xFFFFFFFF; // ARGB
    std::u16string kindLabel;              // "Monster", "Player" or "NPC"
    std::uint8_t marker = 0;
    TargetBarRecord bar;
    std::u16string healthText;
    // Another player's GM tag, drawn under the name (which then moves up).
    std::u16string tag;
    std::uint32_t tagColour = 0; // ARGB
};

// The distance beyond which a monster gets no bar.
inline constexpr double kTargetBarMonsterRange = 100.0;

// "current / maximum" with the current value clamped to 0..maximum.
std::u16string FormatHpFraction(std::int64_t current, std::int64_t maximum);

// Resolves the snapshot's target and steps the bar's trail; none when no bar is shown this frame
// (the state then forgets that a bar was shown). Throws "Invalid original target bar
// state/frame" for a trail or frame time out of bounds.
std::optional<TargetBarDraw> ResolveTargetBar(const UiFrameSnapshot& snapshot, TargetBarState& state,
                                              float frameTime);

// The modern target window at the snapshot's target bar position (window id 3).
void DrawTargetWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, const TargetBarDraw& draw, std::uint32_t uiWidth,
                      std::uint32_t uiHeight);

// The handler: nothing without the artwork or a shown target. Returns what it drew.
std::optional<TargetBarDraw> DrawTargetBar(ModernToolkit& toolkit, SceneRenderer* renderer,
                                           platform::gpu::CommandList& list, const OriginalInterfaceTextures& textures,
                                           const UiFrameSnapshot& snapshot, TargetBarState& state,
                                           std::uint32_t uiWidth, std::uint32_t uiHeight, float frameTime);

// One status-effect icon: (icon number, fade, scale, harmful).
struct EffectIconView
{
    std::uint16_t icon = 0;
    float fade = 1;
    float scale = 1;
    bool harmful = false;
};
// Where and how the icon is drawn: the page's sheet, top-left, side, UV transform and colour;
// none for a page of 3 or more.
struct EffectIconQuad
{
    std::uint32_t page = 0;
    float x = 0, y = 0, side = 0;
    std::array<float, 4> uv{};
    std::array<float, 4> colour{};
};
std::optional<EffectIconQuad> EffectIconPlacement(const EffectIconView& effect, float x, float y, float size,
                                                  float alpha);
// Draws it from the skill window's icon pages installed with the toolkit's icon textures
// (nothing while they are not loaded).
void DrawEffectIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, const EffectIconView& effect, float x,
                    float y, float size, float alpha, platform::gpu::PipelineState* pipeline, std::uint32_t uiWidth,
                    std::uint32_t uiHeight);

} // namespace native
