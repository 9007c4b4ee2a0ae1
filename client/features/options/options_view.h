#pragma once
// What the options window shows, built afresh from the window's state every time the window
// is drawn or pressed, so that drawing and input use the same geometry.

#include "client/features/options/game_options.h"
#include "client/features/options/help_data.h"
#include "client/settings/character_option_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::size_t kOptionsMenuEntryCount = 9;
inline constexpr std::size_t kKeyRowCount = 20;

struct OptionsAction
{
    std::int32_t type = 0;
    std::uint64_t value = 0;
    bool operator==(const OptionsAction&) const = default;
};

struct OptionsOrigin
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct OptionsView
{
    bool visible = false;
    std::int32_t page = 0;
    bool inWorld = false;
    std::int32_t viewportWidth = 1280;
    std::int32_t viewportHeight = 720;
    std::optional<OptionsOrigin> origin;
    std::array<bool, kOptionsMenuEntryCount> menuEnabled{true, true, true, true, true, false, false, false, true};
    bool administrator = false;
    // Page 8: the performance overlay's lines (an empty line keeps its place).
    std::array<std::u16string, 18> adminLines;

    // Key binding pages.
    std::array<std::u16string, kKeyRowCount> keyNames;
    std::array<bool, kKeyRowCount> keyRowEnabled{};
    std::uint64_t hotkeyCaptureRow = 0;
    bool hotkeyCaptureActive = false;
    OptionsAction hovered;
    bool hoveredValid = false;
    std::optional<OptionsAction> pressed;
    bool caretOn = false;

    // Help page.
    HelpSelection help;

    // Page 6.
    std::array<bool, 4> rendererCheckboxes{};
    bool tearingOffered = false;
    RendererRowsView rows;
    std::size_t rendererSection = 0;
    std::size_t itemsSubPage = 0;

    // Pages 1-3.
    CharacterOptionValues characterValues;
    bool resolutionListOpen = false;
    bool colorDepthListOpen = false;
    // The colour depth is the display's: its drop-down is shown dimmed and never opens.
    bool colorDepthAvailable = false;
    std::int32_t pendingResolutionId = 1;
    std::int32_t pendingColorDepth = 32;
};

} // namespace native
