/*
 * Turns numbers that come from settings into values the renderer and the windows can use. The
 * rules come in two kinds: the normalizing functions quietly replace a bad number by a default,
 * while the validating and index functions throw. A ModernSettings value is a row of option
 * indices whose position i belongs to entry i of kModernSettings, so the presets and the fixed
 * position 16 depend on that table's order. The functions change no shared state.
 */
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// An entry's position is its index in ModernSettings, and the length of its option list sets the
// allowed range. Value 2 at position 1 therefore means "160". Reordering entries or options
// changes what existing index values mean.
const std::vector<ModernSettingInfo> kModernSettings = {
    {"Shadow quality", "MODERN_SHADOWS", {"Off", "Low", "Medium", "High"}},
    {"Shadow distance", "MODERN_SHADOW_DISTANCE", {"60", "100", "160", "250"}},
    {"Ambient occlusion", "MODERN_AO", {"Off", "Low", "Medium", "High"}},
    {"Contact shadows", "MODERN_CONTACT_SHADOWS", {"Off", "Low", "High"}},
    {"Fog", "MODERN_FOG", {"Original", "Light haze", "Volumetric"}},
    {"Bloom", "MODERN_BLOOM", {"Off", "Low", "Medium", "High"}},
    {"Exposure",
     "MODERN_EXPOSURE",
     {"-2.0 EV", "-1.5 EV", "-1.0 EV", "-0.5 EV", "0 EV", "+0.5 EV", "+1.0 EV", "+1.5 EV", "+2.0 EV"}},
    {"Auto exposure", "MODERN_AUTO_EXPOSURE", {"Off", "On"}},
    {"Sky", "MODERN_SKY", {"Painted", "Physical"}},
    {"Water", "MODERN_WATER", {"Original", "Modern"}},
    {"Day / night", "MODERN_DAY_NIGHT", {"Off", "On"}},
    {"Day length", "MODERN_DAY_LENGTH", {"10 min", "24 min", "48 min", "2 h"}},
    {"Anti-aliasing", "MODERN_AA", {"Off", "FXAA"}},
    {"Sharpening", "MODERN_SHARPEN", {"Off", "Low", "High"}},
    {"Saturation", "MODERN_SATURATION", {"Muted", "Soft", "Natural", "Vivid", "Rich"}},
    {"Vignette", "MODERN_VIGNETTE", {"Off", "On"}},
    {"View distance", "MODERN_VIEW_DISTANCE", {"Original", "1.5x", "2x", "3x"}},
};

// One index per entry of kModernSettings, in the same order. In the first row the 1 at position 0
// picks "Low", the 4 at position 6 picks "0 EV" and the 3 at position 14 picks "Vivid". Rows must
// differ, or FindModernPreset reports the earlier one.
constexpr std::array<ModernSettings, 4> kModernPresets = {{
    {1, 0, 0, 0, 1, 1, 4, 0, 1, 1, 0, 1, 1, 0, 3, 0, 0},
    {2, 1, 1, 1, 1, 2, 4, 0, 1, 1, 0, 1, 1, 1, 3, 1, 1},
    {2, 2, 2, 2, 1, 2, 4, 0, 1, 1, 0, 1, 1, 1, 3, 1, 2},
    {3, 3, 3, 2, 1, 2, 4, 0, 1, 1, 0, 1, 1, 1, 3, 1, 3},
}};

// NameplateScaleIndex returns positions in this list. The value 100 has to stay in it, because
// both normalizing functions fall back to it.
constexpr std::array<std::int32_t, 6> kNameplateScales = {80, 90, 100, 110, 125, 150};

// Keeps a window of the given extent inside the client area along one axis; the overflow
// test comes first, so a window larger than the client ends at a negative position.
std::int32_t ClampAxis(std::int32_t position, std::int32_t extent, std::int32_t client)
{
    // Added in 64 bits, since a position near the 32-bit limit would overflow. An exact fit is
    // left alone: 483 + 541 is not greater than 1024.
    if (static_cast<std::int64_t>(position) + extent > client)
    {
        // Position 900 with extent 541 in a client of 1024 gives 483.
        return client - extent;
    }
    return position < 0 ? 0 : position;
}

} // namespace

bool IsValidPixelBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                        std::uint64_t maximumBytes)
{
    if (width < 1 || width > 16384 || height < 1 || height > 16384 || depth == 0)
    {
        return false;
    }
    // The cast comes first so that the whole product is computed wide. In 32 bits 16384 * 16384 *
    // 4 * 4 is 2^32, which would wrap to 0 and pass any maximum.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(width) * height * depth * 4;
    return bytes <= maximumBytes;
}

NameplateSettings NormalizeNameplateSettings(std::int32_t style, std::int32_t scale)
{
    NameplateSettings settings;
    // The cast turns a negative style into a huge number, so one comparison rejects both ends; -1
    // and 3 both become style 1.
    settings.style = static_cast<std::uint32_t>(style) <= 2 ? static_cast<std::uint8_t>(style) : 1;
    // Only exact matches count: 105 becomes 100, not its nearest neighbour 110.
    settings.scale =
        std::find(kNameplateScales.begin(), kNameplateScales.end(), scale) != kNameplateScales.end() ? scale
                                                                                                     : 100;
    return settings;
}

std::int32_t ValidateLightingMode(std::int32_t mode)
{
    // Compared as unsigned, so negative modes are refused as well.
    if (static_cast<std::uint32_t>(mode) > 2)
    {
        throw std::runtime_error("D3D12 LIGHTING must be 0 (Original), 1 (Modern) or 2 (Ultra)");
    }
    return mode;
}

ModernSettings ModernLightingPreset(std::size_t row)
{
    return kModernPresets.at(row);
}

const ModernSettingInfo& ModernSettingOptions(std::size_t index)
{
    return kModernSettings.at(index);
}

std::u16string ModernSettingKey(std::size_t index)
{
    const std::string_view key = ModernSettingOptions(index).key;
    // Copying char by char is a correct widening only while the keys are plain ASCII.
    return std::u16string(key.begin(), key.end());
}

std::string_view LightingModeName(std::int32_t mode)
{
    static constexpr std::array<std::string_view, 3> names = {"Original", "Modern", "Ultra"};
    if (static_cast<std::uint32_t>(mode) >= names.size())
        throw std::runtime_error("Invalid lighting mode");
    return names[static_cast<std::size_t>(mode)];
}

std::string_view ModernPresetName(std::size_t row)
{
    static constexpr std::array<std::string_view, 4> names = {"Low", "Medium", "High", "Ultra"};
    return names.at(row);
}

std::optional<std::size_t> FindModernPreset(const ModernSettings& settings)
{
    for (std::size_t row = 0; row < kModernPresets.size(); ++row)
        if (kModernPresets[row] == settings)
            return row;
    return std::nullopt;
}

float ModernViewDistanceScale(const ModernSettings& settings)
{
    static constexpr std::array<float, 4> scales = {1.0f, 1.5f, 2.0f, 3.0f};
    // Position 16 is MODERN_VIEW_DISTANCE in kModernSettings. A negative value becomes huge in the
    // cast, so at() throws std::out_of_range for it too.
    return scales.at(static_cast<std::size_t>(settings.at(16)));
}

void ValidateModernSettings(const ModernSettings& settings)
{
    for (std::size_t i = 0; i < settings.size(); ++i)
    {
        // Unchecked access: the table needs at least as many entries as ModernSettings has values.
        const ModernSettingInfo& info = kModernSettings[i];
        // The sign is tested before the cast. Exposure has nine options, so it accepts 0 to 8.
        if (settings[i] < 0 || static_cast<std::size_t>(settings[i]) >= info.options.size())
        {
            throw std::runtime_error("Invalid D3D12 " + std::string(info.key));
        }
    }
}

void ValidateSceneQuality(std::int32_t msaa, std::int32_t renderScale)
{
    // These lists repeat kMsaaSampleCounts and kRenderScales; an option added there must be added
    // here, or this check refuses it.
    constexpr std::array<std::int32_t, 4> samples = {1, 2, 4, 8};
    constexpr std::array<std::int32_t, 7> scales = {50, 75, 100, 125, 150, 175, 200};
    if (std::find(samples.begin(), samples.end(), msaa) == samples.end() ||
        std::find(scales.begin(), scales.end(), renderScale) == scales.end())
    {
        throw std::runtime_error("Invalid D3D12 scene quality settings");
    }
}

std::size_t NameplateScaleIndex(std::int32_t scale)
{
    const auto it = std::find(kNameplateScales.begin(), kNameplateScales.end(), scale);
    if (it == kNameplateScales.end())
    {
        throw std::runtime_error("Invalid nameplate scale");
    }
    return static_cast<std::size_t>(it - kNameplateScales.begin());
}

std::pair<std::int32_t, std::int32_t>
ClampMapBoardPosition(std::int32_t x, std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight)
{
    return {ClampAxis(x, 541, clientWidth), ClampAxis(y, 580, clientHeight)};
}

std::uint8_t ClampModeToTwo(std::int32_t value)
{
    // Despite the name, a value above 2 is not pulled down to 2: 3 gives 0.
    return (value == 1 || value == 2) ? static_cast<std::uint8_t>(value) : 0;
}

CombatTextSettings NormalizeCombatTextSettings(CombatTextSettings settings)
{
    // Each field falls back on its own, so one bad value leaves the others as they were.
    if (settings.others > 2)
    {
        settings.others = 1;
    }
    if (std::find(kNameplateScales.begin(), kNameplateScales.end(), settings.scale) == kNameplateScales.end())
    {
        settings.scale = 100;
    }
    if (settings.offscreenIndicators < 0 || settings.offscreenIndicators > 3)
    {
        settings.offscreenIndicators = 2;
    }
    if (settings.emphasis < 0 || settings.emphasis > 2)
    {
        settings.emphasis = 1;
    }
    return settings;
}

std::pair<std::int32_t, std::int32_t> PlaceGuildSheetWindow(std::optional<std::int32_t> x,
                                                            std::optional<std::int32_t> y,
                                                            std::int32_t clientWidth,
                                                            std::int32_t clientHeight)
{
    // Without a stored x the window starts 350 from the right edge: a client 1024 wide gives 674,
    // and the 330 wide window leaves a gap of 20.
    return {ClampAxis(x.value_or(clientWidth - 350), 330, clientWidth),
            ClampAxis(y.value_or(0), 512, clientHeight)};
}

std::size_t MsaaSampleCountIndex(std::int32_t count)
{
    const auto it = std::find(kMsaaSampleCounts.begin(), kMsaaSampleCounts.end(), count);
    if (it == kMsaaSampleCounts.end())
        throw std::runtime_error("Invalid MSAA sample count");
    return static_cast<std::size_t>(it - kMsaaSampleCounts.begin());
}

std::size_t RenderScaleIndex(std::int32_t scale)
{
    const auto it = std::find(kRenderScales.begin(), kRenderScales.end(), scale);
    if (it == kRenderScales.end())
        throw std::runtime_error("Invalid render scale");
    return static_cast<std::size_t>(it - kRenderScales.begin());
}

std::u16string MsaaSampleCountLabel(std::int32_t count)
{
    // Called only for its exception; the index is not needed.
    MsaaSampleCountIndex(count);
    if (count == 1)
        return u"Off";
    const std::string digits = std::to_string(count);
    return std::u16string(digits.begin(), digits.end()) + u"x";
}

std::u16string RenderScaleLabel(std::int32_t scale)
{
    // Throws for a scale that is not offered, before any text is built.
    RenderScaleIndex(scale);
    const std::string digits = std::to_string(scale);
    return std::u16string(digits.begin(), digits.end()) + u"%";
}

} // namespace native
