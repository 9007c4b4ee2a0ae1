#pragma once
// Small value rules of the renderer, world rendering, UI core, HUD windows and the client
// application that the D3D12 section and the window layout apply when they read and write.
// They live here because the settings code sits below those subsystems; the subsystems
// use these same functions.

#include "client/settings/d3d12_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

// Client application: width and height 1..16384, depth not 0, width*height*depth*4 within
// the maximum byte size.
bool IsValidPixelBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                        std::uint64_t maximumBytes);

// Renderer core.
NameplateSettings NormalizeNameplateSettings(std::int32_t style, std::int32_t scale);

// World rendering.
std::int32_t ValidateLightingMode(std::int32_t mode);
ModernSettings ModernLightingPreset(std::size_t row);
struct ModernSettingInfo
{
    std::string_view label;
    std::string_view key;
    std::vector<std::string_view> options;
};
const ModernSettingInfo& ModernSettingOptions(std::size_t index);
// A modern setting's key widened for the settings interface.
std::u16string ModernSettingKey(std::size_t index);
void ValidateModernSettings(const ModernSettings& settings);
void ValidateSceneQuality(std::int32_t msaa, std::int32_t renderScale);
// "Original", "Modern" or "Ultra"; any other mode throws "Invalid lighting mode".
std::string_view LightingModeName(std::int32_t mode);
// "Low", "Medium", "High" or "Ultra" for rows 0..3 (std::out_of_range otherwise).
std::string_view ModernPresetName(std::size_t row);
// The first preset row whose 17 values all equal the settings; none shows them as custom.
std::optional<std::size_t> FindModernPreset(const ModernSettings& settings);
// The world view distance scale MODERN_VIEW_DISTANCE chooses: 1, 1.5, 2 or 3.
float ModernViewDistanceScale(const ModernSettings& settings);

// Scene quality: the sample counts and render scales the options offer.
inline constexpr std::array<std::int32_t, 4> kMsaaSampleCounts = {1, 2, 4, 8};
inline constexpr std::array<std::int32_t, 7> kRenderScales = {50, 75, 100, 125, 150, 175, 200};
// Positions in the lists above (the options' indices); "Invalid MSAA sample count" and
// "Invalid render scale" for anything else.
std::size_t MsaaSampleCountIndex(std::int32_t count);
std::size_t RenderScaleIndex(std::int32_t scale);
// "Off", "2x", "4x", "8x"; "50%" .. "200%".
std::u16string MsaaSampleCountLabel(std::int32_t count);
std::u16string RenderScaleLabel(std::int32_t scale);

// UI core.
std::size_t NameplateScaleIndex(std::int32_t scale);
std::pair<std::int32_t, std::int32_t>
ClampMapBoardPosition(std::int32_t x, std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight);

// HUD windows.
std::uint8_t ClampModeToTwo(std::int32_t value);
CombatTextSettings NormalizeCombatTextSettings(CombatTextSettings settings);
std::pair<std::int32_t, std::int32_t> PlaceGuildSheetWindow(std::optional<std::int32_t> x,
                                                            std::optional<std::int32_t> y,
                                                            std::int32_t clientWidth,
                                                            std::int32_t clientHeight);

} // namespace native
