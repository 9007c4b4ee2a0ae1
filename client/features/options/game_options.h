#pragma once
// The renderer and game options of the options window's page 6: the values it edits (each
// held applied and edited by the application), its eighty-two rows with the value each row
// position stands for and the text it shows, the quality presets and the Default values.

#include "client/settings/d3d12_settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kRendererRowCount = 82;
inline constexpr std::size_t kRendererSectionCount = 8;
inline constexpr std::size_t kItemsSubPageCount = 5;
inline constexpr std::size_t kItemsSection = 6;

// The single keys of the D3D12 section that the page edits.
struct SingleGameOptions
{
    bool sellJunk = true;
    std::int32_t smartHudLevel = 1;   // 0..2
    std::int32_t overheadHpBars = 0;  // bits 0-1 own and target, bits 2-3 others
    std::int32_t crowdHide = 0;       // bits 0-1 wings and pets, bits 2-3 capes and effects
    bool showKeyBindText = true;
    bool skillMove = false;
    bool mountBody = true;
    bool friendlyTargeting = false;
    bool loadingTips = true;
    bool skillSkins = true;
    std::int32_t otherSkillSkins = 2; // 0..2
    bool welcomeBack = true;
    bool marketAnywhere = true;
    bool craftingBrowser = true;
    bool marketPrices = true;
    bool itemMenu = true;
    bool autoReroll = true;
    bool universalSearch = true;
    bool operator==(const SingleGameOptions&) const = default;
};

// Default-constructed: the page's Default values.
struct GameOptionValues
{
    RendererSettings renderer;
    SceneQualitySettings sceneQuality;
    std::int32_t lighting = 0;
    ModernSettings modern = DefaultModernSettings();
    bool showFps = false;
    NameplateSettings nameplate;
    std::int32_t uiScale = 0; // percent, 0 automatic
    CombatTextSettings combatText;
    LootSettings loot;
    bool inventorySearch = true;
    std::uint8_t autoLoot = 0;
    bool remoteItemServices = true;
    InventorySettings inventory;
    SingleGameOptions singles;
    bool operator==(const GameOptionValues&) const = default;

    static ModernSettings DefaultModernSettings();
};

struct DisplayModeChoice
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
    std::u16string label;
};

struct MonitorChoice
{
    std::u16string deviceName;
    std::u16string label;
};

struct WindowSizeChoice
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const WindowSizeChoice&) const = default;
};

// The display rows' values and the lists they choose from.
struct DisplayEdits
{
    DisplayModeSettings edited;
    WindowSizeChoice editedWindowSize;
    bool windowSizeChanged = false;
    std::vector<MonitorChoice> monitors;
    std::u16string modesListedFor;
    std::vector<DisplayModeChoice> monitorModes;
    std::vector<WindowSizeChoice> windowSizeChoices;
};

// What the rows need of the device and the rest of the game.
struct RendererRowContext
{
    // The highest sample count the device supports up to the request.
    std::function<std::int32_t(std::int32_t)> supportedSampleCount;
    float automaticUiScale = 1.0f;
    // The Character Options resolution, shown by the window-size row until it is moved.
    WindowSizeChoice characterResolution;
};

struct RendererRowsView
{
    std::array<float, kRendererRowCount> position{};
    std::array<std::int32_t, kRendererRowCount> maximum{};
    std::array<std::u16string, kRendererRowCount> text;
};

std::u16string_view RendererRowLabel(std::size_t row);
std::u16string_view RendererSectionLabel(std::size_t section);
std::u16string_view ItemsSubPageLabel(std::size_t subPage);
// The section of a row, and its sub-page of the "Items" section (-1 elsewhere).
std::size_t RendererRowSection(std::size_t row);
std::int32_t RendererRowSubPage(std::size_t row);
bool RendererRowShown(std::size_t row, std::size_t section, std::size_t subPage);

// Sets the row's value for position t. Returns true when the monitor row chose another
// monitor (its modes are to be listed again). Throws "Invalid renderer slider" for a row
// above 81 and the standard out-of-range error for a position beyond a row's table.
bool ApplyRendererRow(GameOptionValues& edited, DisplayEdits& display, std::size_t row, std::size_t t,
                      const RendererRowContext& context);
RendererRowsView BuildRendererRows(const GameOptionValues& edited, const DisplayEdits& display,
                                   const RendererRowContext& context);

// The quality preset row: "Original", "Low", "Medium", "High".
std::u16string_view QualityPresetName(std::size_t preset);

// The four renderer checkboxes' labels.
std::u16string_view RendererCheckboxLabel(std::size_t index);

// "Invalid D3D12 renderer settings" for a frame limit, anisotropy, latency or sharpness
// outside its list; then the scene quality's own rule.
void ValidateGameOptionValues(const GameOptionValues& values);

std::u16string_view DisplayModeDisplayName(std::uint8_t mode);

} // namespace native
