#pragma once
// The skill window, the own effect bar and the cast bar as the world's interface pass draws
// them from the frame's records: frames and texts through the modern toolkit, the skill icons
// from the skill icon pages (none without the skill artwork).

#include "client/ui/snapshot/skill_window_views.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kSkillWindowCanvasId = 140;
inline constexpr std::uint32_t kEffectBarCanvasId = 141;
inline constexpr std::uint32_t kCastBarCanvasId = 142;
inline constexpr std::uint32_t kSkillTooltipCanvasId = 146;

// Each returns whether it drew (the window open, any icon, a cast in progress).
bool DrawSkillWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const SkillWindowView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight);
// The tooltip of a skill level (drawn over the skill window by `DrawSkillWindow`).
bool DrawSkillTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const SkillTooltipView& tooltip,
                      std::uint32_t uiWidth, std::uint32_t uiHeight);
// Each effect in a framed box with its duration bar; a harmful effect of a known condition is
// framed and barred in that condition's colour, or, with the badge atlas (8 x 2 cells of 32
// pixels), wears its condition's badge after flying it in from the middle of the screen with the
// condition's name. A fixed effect is lit by the view's flash colour.
bool DrawEffectBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const EffectBarView& view, std::optional<std::uint32_t> badgeAtlas, std::int32_t mouseX,
                   std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
// The cast bar's artwork: its background and fill (the bar is drawn with the toolkit unless both
// exist) and the glint laid over the fill; each may be missing.
struct CastBarArtwork
{
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> fill;
    std::optional<std::uint32_t> glint;
};
inline constexpr std::u16string_view kCastBarBackground = u"interface\\Statusminibar\\SkillBar_Bg.tga";
inline constexpr std::u16string_view kCastBarFill = u"interface\\Statusminibar\\SkillBar.tga";
bool DrawCastBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const EffectBarView& view, const CastBarArtwork& artwork, std::uint32_t uiWidth,
                 std::uint32_t uiHeight, bool* glintDrawn = nullptr);
// The part of the 128-pixel glint standing at `sweep` that lies over the first `fill` pixels of
// the bar: its left edge and width in pixels from the fill's start (no width when none shows).
struct CastGlintSpan
{
    float left = 0, width = 0;
};
CastGlintSpan CastGlintOver(float sweep, float fill);

// The cast bar's corner: centred 200 pixels wide, three quarters down the viewport.
std::array<std::int32_t, 2> CastBarPosition(std::uint32_t uiWidth, std::uint32_t uiHeight);
// The filled pixels of the cast bar's 162: the share of the cast done (0 without a length),
// held to 0..162.
std::int32_t CastBarFill(std::uint32_t totalMs, std::uint32_t remainingMs);
// The seconds left with one decimal, cut (not rounded); empty for 0.
std::u16string CastTimeText(std::uint32_t remainingMs);
// The duration bar's length in 30 steps (0 when either time is 0).
std::int32_t EffectDurationSteps(std::uint32_t total, std::uint32_t remaining);

// Where a condition badge flies at t ms after its effect appeared, on its way to the badge's
// place (its top-left corner given): from the middle of the screen it grows from 40 to 110 pixels
// in 300 ms, shrinks to 32 by 800 ms, then glides onto its place by 1200 ms, fading from 0.4 to 0.2.
struct BadgeFlight
{
    float x = 0, y = 0, size = 0, alpha = 0;
};
BadgeFlight EffectBadgeFlyIn(std::uint32_t elapsedMs, std::uint32_t uiWidth, std::uint32_t uiHeight,
                             std::array<float, 2> target);
// The name shown while an effect of the harmful condition (0-10) is on; empty for any other.
std::u16string_view EffectConditionName(std::int32_t condition);

} // namespace native
