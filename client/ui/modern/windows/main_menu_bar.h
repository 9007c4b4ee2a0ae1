#pragma once
// The main menu bar at the bottom centre of the world screen: the progress strip (experience on
// the left, the blessing of the player's side on the right) and above it the row of fifteen
// menu buttons. The HUD menu input presses and releases the buttons on the same rectangles.

#include "client/ui/modern/ui_rect.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "client/ui/snapshot/shop_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kMenuStripWindowId = 5;
inline constexpr std::uint32_t kMenuRowWindowId = 6;

// The strip: S = min(W - 32, 760) wide, 28 high, at (dx + (W - S) / 2, dy + H - 36).
UiRect MenuStripRect(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy);
// The button row: 740 x 52 at (dx + (W - 740) / 2, dy + H - 94).
UiRect MenuRowRect(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy);

// The experience percent of the strip: 100 at the level end, else the share of the level's span
// clamped to 0.001..99.9; 0 for an empty span.
float MenuExperiencePercent(std::uint32_t current, std::uint32_t levelStart, std::uint32_t levelEnd);

struct MenuButtonEntry
{
    std::u16string label;
    std::u16string key; // empty: no shortcut letter
};
const MenuButtonEntry& MenuButton(std::size_t index);

struct MenuTooltip
{
    std::u16string title; // empty: no tooltip
    std::vector<std::u16string> lines;
};
// The tooltip of the hovered button, else of the hovered half of the strip. messageText gives the
// message table's text of a number (none: the blessing effects add no lines).
MenuTooltip MainMenuTooltip(const MainMenuBarView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::int32_t width, std::int32_t height,
                            const std::function<std::u16string(std::uint32_t)>& messageText);

// The trails of the two meters in 1/128ths, kept between frames.
struct MainMenuBarTrails
{
    float experience = 0;
    float blessing = 0;
    // The strip's value texts with the values they were made from (the percentage's bits), made
    // again only when the value changes.
    std::optional<std::uint32_t> percentBits;
    std::u16string percentText;
    std::optional<std::uint32_t> points;
    std::u16string pointsText;
};

// Draws both pieces and the hovered piece's tooltip; nothing while the view is not shown or the
// toolkit has no pipeline. The renderer (may be none) gets its scene descriptors bound again.
// Answers the tooltip drawn (an empty title when none was).
MenuTooltip DrawMainMenuBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const MainMenuBarView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t width, std::uint32_t height, MainMenuBarTrails& trails,
                            const std::function<std::u16string(std::uint32_t)>& messageText = {});

// The full-blessing banner: 256 x 64 at (W / 2 - 128, H / 3 - 64), its opacity the banner's
// alpha (nothing at 0), the time the blessing runs under the title.
inline constexpr std::uint32_t kBlessingBannerWindowId = 7;
UiRect BlessingBannerRect(std::int32_t width, std::int32_t height);
void DrawBlessingBanner(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const BlessingBannerView& banner, std::uint32_t timeLeftMs, std::uint32_t width,
                        std::uint32_t height);

} // namespace native
