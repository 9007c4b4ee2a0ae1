/*
 * Turns the rows of the options panel into setting changes and the settings back into slider
 * positions, upper ends and texts. A row is known by its number alone, and the label table, the
 * section bounds and the switches all rely on the same numbering. ApplyRendererRow takes a row and
 * a slider stop and writes the field behind it; BuildRendererRows makes the reverse trip for all
 * rows at once. FlagRow and PreferredBag serve both directions. Edits of the monitor, screen mode
 * and window size go to DisplayEdits, the others to GameOptionValues.
 */
#include "client/features/options/game_options.h"

#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// The order is the slider's order: stop 4 is 144 and the last stop, 8, is 0 for unlimited. A
// change of length must also change the upper end given in BuildRendererRows.
constexpr std::array<std::int32_t, 9> kFrameLimitChoices = {30, 60, 90, 120, 144, 165, 240, 360, 0};
constexpr std::array<std::int32_t, 5> kAnisotropyChoices = {1, 2, 4, 8, 16};
constexpr const auto& kSampleChoices = kMsaaSampleCounts;
constexpr const auto& kRenderScaleChoices = kRenderScales;
// Shared by the world name size in row 29 and the combat text size in row 39, both with an upper
// end of 5.
constexpr std::array<std::int32_t, 6> kTextScaleChoices = {80, 90, 100, 110, 125, 150};
constexpr std::array<std::int32_t, 9> kUiScaleChoices = {0, 80, 90, 100, 110, 125, 150, 175, 200};
// The highest stop of each modern setting, where element k belongs to row 8 + k: element 6 is row
// 14, Exposure, with stops 0 to 8.
constexpr std::array<std::int32_t, 17> kModernRowMaxima = {3, 3, 3, 2, 2, 3, 8, 1, 1, 1, 1, 3, 1, 2, 4, 1, 3};

// The five values that the quality row sets together. The sample count is a request, which
// SupportedSamples may change for the device.
struct QualityPreset
{
    std::int32_t frameLimit;
    std::int32_t anisotropy;
    std::int32_t sharpness;
    std::int32_t msaa;
    std::int32_t renderScale;
};
// In the order of QualityPresetName: the last entry is High, with a limit of 144, 16x filtering,
// sharpness 1, 4 samples and full render scale.
constexpr std::array<QualityPreset, 4> kQualityPresets = {{
    {144, 1, 0, 1, 100},
    {30, 1, 0, 1, 75},
    {60, 4, 0, 1, 100},
    {144, 16, 1, 4, 100},
}};

// The index is the row number. A label put in the middle would shift all later rows away from the
// numbers used in the switches, which is why the quality preset stands last, at 81, though it
// belongs to the first section.
constexpr std::array<std::u16string_view, kRendererRowCount> kRowLabels = {
    u"Frame rate limit", u"Anisotropic filtering", u"Max queued frames", u"Texture sharpness (mip bias)",
    u"Anti-aliasing (MSAA)", u"Render scale (3D world)", u"Lighting (HDR, shadows)", u"Modern preset",
    u"Shadow quality", u"Shadow distance", u"Ambient occlusion", u"Contact shadows", u"Fog", u"Bloom", u"Exposure",
    u"Auto exposure", u"Sky", u"Water", u"Day / night", u"Day length", u"Anti-aliasing (FXAA)", u"Sharpening",
    u"Saturation", u"Vignette", u"View distance", u"Display mode", u"Monitor", u"Fullscreen resolution",
    u"World name style", u"World name size", u"Window size (Windowed)", u"Interface scale",
    u"Overhead HP bars: own, target", u"Overhead HP bars: others", u"Hide on other players: wings, pets",
    u"Hide on other players: capes, effects", u"Show keybind text", u"Smart combat text", u"Other players",
    u"Text size", u"Critical emphasis", u"Group multi-hits", u"Damage numbers", u"Healing", u"Periodic effects",
    u"Misses", u"Incoming heals", u"Off-screen indicators", u"Smart loot", u"Loot labels", u"Loot beams",
    u"Loot sound", u"Favorites first", u"Keep favorites in place", u"Keep locked in place", u"Group junk",
    u"Compact slots", u"Inventory marks", u"Inventory search", u"Auto loot", u"Remote item services", u"Sell Junk",
    u"Loading Tips", u"Smart HUD", u"Move to Range for Heal | Dispel", u"Ignore Allies when Mouse Targeting",
    u"Skill Skins", u"Other Players' Skins", u"Welcome Back", u"Market button", u"Auto Reroll", u"Universal Search",
    u"Mount Body Collision", u"Preferred bag: tessera", u"Preferred bag: materials", u"Preferred bag: consumables",
    u"Preferred bag: equipment", u"Preferred bag: jewelry", u"Recipe browser", u"Market prices",
    u"Right-click item menu", u"Quality preset"};

// Widens byte by byte, so the text has to be plain ASCII; a character of several UTF-8 bytes would
// come apart.
std::u16string RowWide(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string RowNumber(std::int64_t value)
{
    return RowWide(std::to_string(value));
}

std::u16string OnOff(bool on)
{
    return on ? u"On" : u"Off";
}

// The slider stop of a value. A value missing from the table gives the table's length: a frame
// limit of 100 gives 9.
template <std::size_t N> float PositionIn(const std::array<std::int32_t, N>& table, std::int32_t value)
{
    const auto found = std::find(table.begin(), table.end(), value);
    return static_cast<float>(found - table.begin());
}

// The reverse of PositionIn. A stop past the table throws std::out_of_range, so the assignment
// that called it does not happen.
template <std::size_t N> std::int32_t ChoiceAt(const std::array<std::int32_t, N>& table, std::size_t t)
{
    return table.at(t);
}

// An index outside the list gives an empty text instead of an exception, so an odd stored value
// cannot stop the whole panel from being built.
template <std::size_t N> std::u16string_view TextAt(const std::array<std::u16string_view, N>& texts, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return u"";
    return texts[static_cast<std::size_t>(index)];
}

// The scene-quality labels; a value outside the lists (a hand-edited file) still shows.
std::u16string SampleCountName(std::int32_t count)
{
    // The label function is called only for listed counts; an unlisted one gets its own number
    // with an x, or Off at 1 and below.
    const auto found = std::find(kMsaaSampleCounts.begin(), kMsaaSampleCounts.end(), count);
    if (found == kMsaaSampleCounts.end())
        return count <= 1 ? std::u16string(u"Off") : RowNumber(count) + u"x";
    return MsaaSampleCountLabel(count);
}

std::u16string RenderScaleName(std::int32_t scale)
{
    const auto found = std::find(kRenderScales.begin(), kRenderScales.end(), scale);
    return found != kRenderScales.end() ? RenderScaleLabel(scale) : RowNumber(scale) + u"%";
}

// Without a device to ask, the answer is one sample, which means no multisampling.
std::int32_t SupportedSamples(const RendererRowContext& context, std::int32_t request)
{
    return context.supportedSampleCount ? context.supportedSampleCount(request) : 1;
}

// All five values must match. The sample count is compared with what the device grants: if it
// gives 2 for a request of 4, choosing High stores 2, and comparing with 4 would show Custom
// straight after the choice.
std::optional<std::size_t> FindQualityPreset(const GameOptionValues& values, const RendererRowContext& context)
{
    for (std::size_t i = 0; i < kQualityPresets.size(); ++i)
    {
        const QualityPreset& p = kQualityPresets[i];
        if (values.renderer.frameLimit == p.frameLimit && values.renderer.anisotropy == p.anisotropy &&
            values.renderer.textureSharpness == p.sharpness &&
            values.sceneQuality.msaa == SupportedSamples(context, p.msaa) &&
            values.sceneQuality.renderScale == p.renderScale)
            return i;
    }
    return std::nullopt;
}

// Gives the field behind an on/off row, or null for the other rows. ApplyRendererRow asks here
// first and BuildRendererRows last, so a new switch needs only a case here besides its label and
// section.
bool* FlagRow(GameOptionValues& v, std::size_t row)
{
    switch (row)
    {
    case 36: return &v.singles.showKeyBindText;
    case 37: return &v.combatText.enabled;
    case 41: return &v.combatText.grouping;
    case 43: return &v.combatText.healing;
    case 44: return &v.combatText.periodic;
    case 45: return &v.combatText.misses;
    case 46: return &v.combatText.incomingHeal;
    case 48: return &v.loot.smartLoot;
    case 49: return &v.loot.lootLabels;
    case 50: return &v.loot.lootBeams;
    case 51: return &v.loot.lootSound;
    case 52: return &v.inventory.favoritesFirst;
    case 53: return &v.inventory.keepFavorites;
    case 54: return &v.inventory.keepLocked;
    case 55: return &v.inventory.groupJunk;
    case 56: return &v.inventory.compactSlots;
    case 57: return &v.inventory.marks;
    case 58: return &v.inventorySearch;
    case 60: return &v.remoteItemServices;
    case 61: return &v.singles.sellJunk;
    case 62: return &v.singles.loadingTips;
    case 64: return &v.singles.skillMove;
    case 65: return &v.singles.friendlyTargeting;
    case 66: return &v.singles.skillSkins;
    case 68: return &v.singles.welcomeBack;
    case 69: return &v.singles.marketAnywhere;
    case 70: return &v.singles.autoReroll;
    case 71: return &v.singles.universalSearch;
    case 72: return &v.singles.mountBody;
    case 78: return &v.singles.craftingBrowser;
    case 79: return &v.singles.marketPrices;
    case 80: return &v.singles.itemMenu;
    default: return nullptr;
    }
}

// Callers pass rows 73 to 77 only. The default stands for 77, and another row would silently reach
// the jewelry bag.
std::uint8_t* PreferredBag(InventorySettings& inventory, std::size_t row)
{
    switch (row)
    {
    case 73: return &inventory.preferredBagTessera;
    case 74: return &inventory.preferredBagMaterials;
    case 75: return &inventory.preferredBagConsumables;
    case 76: return &inventory.preferredBagEquipment;
    default: return &inventory.preferredBagJewelry;
    }
}

// Choice lists of the rows whose texts are fixed words.
const std::array<std::u16string_view, 4> kOwnBars = {u"Off", u"Own", u"Target", u"Own and target"};
// This list and the other three for rows 32 to 35 are indexed by a two-bit value: bit 0 is the
// first word, bit 1 the second, and 3 is both.
const std::array<std::u16string_view, 4> kOtherBars = {u"Off", u"Friendlies", u"Enemies", u"Friendlies and enemies"};
const std::array<std::u16string_view, 4> kHideWings = {u"Off", u"Wings", u"Pets", u"Wings and pets"};
const std::array<std::u16string_view, 4> kHideCapes = {u"Off", u"Capes", u"Effects", u"Capes and effects"};
const std::array<std::u16string_view, 3> kOthersText = {u"Off", u"Reduced", u"Full"};
const std::array<std::u16string_view, 3> kEmphasis = {u"Off", u"Normal", u"Strong"};
// Off is the last entry here, not the first; the order matches the decoding of row 42 in
// ApplyRendererRow.
const std::array<std::u16string_view, 4> kDamage = {u"Dealt and taken", u"Dealt", u"Taken", u"Off"};
const std::array<std::u16string_view, 4> kIndicators = {u"Off", u"Party", u"Party and target", u"All"};
const std::array<std::u16string_view, 3> kAutoLoot = {u"Off", u"Rare and quest", u"All"};
const std::array<std::u16string_view, 3> kSmartHud = {u"Off", u"On", u"Reduced"};
const std::array<std::u16string_view, 3> kSkinLevels = {u"Default", u"Reduced", u"Full"};
const std::array<std::u16string_view, 3> kSharpness = {u"Original", u"-0.5", u"-1.0"};
const std::array<std::u16string_view, 3> kNameplateStyles = {u"Original", u"Modern", u"High readability"};

} // namespace

// The same number is the stop where row 7 rests when the settings match no preset.
ModernSettings GameOptionValues::DefaultModernSettings()
{
    return ModernLightingPreset(2);
}

std::u16string_view RendererRowLabel(std::size_t row)
{
    return kRowLabels.at(row);
}

std::u16string_view RendererSectionLabel(std::size_t section)
{
    static constexpr std::array<std::u16string_view, kRendererSectionCount> labels = {
        u"Display", u"Lighting", u"Atmosphere", u"Post", u"Screen", u"Combat", u"Items", u"Bags"};
    return labels.at(section);
}

std::u16string_view ItemsSubPageLabel(std::size_t subPage)
{
    static constexpr std::array<std::u16string_view, kItemsSubPageCount> labels = {u"Loot", u"Inventory", u"Services",
                                                                                  u"Skills", u"Interface"};
    return labels.at(subPage);
}

std::u16string_view QualityPresetName(std::size_t preset)
{
    static constexpr std::array<std::u16string_view, 4> names = {u"Original", u"Low", u"Medium", u"High"};
    return names.at(preset);
}

std::u16string_view RendererCheckboxLabel(std::size_t index)
{
    static constexpr std::array<std::u16string_view, 4> labels = {
        u"VSync (sync to monitor refresh)", u"Allow tearing (VSync off)", u"Show FPS", u"Reduce motion"};
    return labels.at(index);
}

// Values other than 1 and 2 read as Windowed.
std::u16string_view DisplayModeDisplayName(std::uint8_t mode)
{
    return mode == 1 ? u"Borderless fullscreen" : mode == 2 ? u"Fullscreen" : u"Windowed";
}

// The tests run upwards and each names only the last row of its section: row 20 fails the test for
// 19 and lands in section 3. Row 81 has to be caught first, or it would fall through to the last
// section.
std::size_t RendererRowSection(std::size_t row)
{
    if (row >= kRendererRowCount)
        throw std::runtime_error("Invalid renderer slider");
    if (row <= 5 || row == 81)
        return 0;
    if (row <= 11)
        return 1;
    if (row <= 19)
        return 2;
    if (row <= 24)
        return 3;
    if (row <= 36)
        return 4;
    if (row <= 47)
        return 5;
    if (row <= 72)
        return 6;
    return 7;
}

// Gives -1 outside the items section. The rows of a page need not be neighbours: Auto loot is row
// 59 but sits with the loot rows 48 to 51.
std::int32_t RendererRowSubPage(std::size_t row)
{
    if (RendererRowSection(row) != kItemsSection)
        return -1;
    if ((row >= 48 && row <= 51) || row == 59)
        return 0;
    if (row >= 52 && row <= 58)
        return 1;
    if (row == 60 || row == 61 || row == 69 || row == 70)
        return 2;
    if ((row >= 64 && row <= 67) || row == 72)
        return 3;
    return 4; // 62, 63, 68, 71
}

// The page counts only in the items section; elsewhere a matching section is enough.
bool RendererRowShown(std::size_t row, std::size_t section, std::size_t subPage)
{
    if (RendererRowSection(row) != section)
        return false;
    return section != kItemsSection || RendererRowSubPage(row) == static_cast<std::int32_t>(subPage);
}

// Writes slider stop t of a row into the settings. On/off rows, modern settings and bags are
// handled by range before the switch takes the rest. The result is true only for the monitor row,
// when the caller has to list that monitor's modes anew. An unknown row or a stop past the end of
// a fixed list throws.
bool ApplyRendererRow(GameOptionValues& v, DisplayEdits& display, std::size_t row, std::size_t t,
                      const RendererRowContext& context)
{
    if (row >= kRendererRowCount)
        throw std::runtime_error("Invalid renderer slider");
    // The cap at 1,048,576 keeps the narrowing from wrapping, so a huge stop stays a huge number
    // and cannot turn into a small or negative one that passes a check.
    const std::int32_t ti = static_cast<std::int32_t>(std::min<std::size_t>(t, 1u << 20));
    if (bool* flag = FlagRow(v, row))
    {
        *flag = t != 0;
        return false;
    }
    // Row 8 is element 0 and row 24 is element 16. The check takes the whole array, so it runs
    // after the new value is in place.
    if (row >= 8 && row <= 24)
    {
        v.modern.at(row - 8) = ti;
        ValidateModernSettings(v.modern);
        return false;
    }
    // Stop 0 means any bag; 1 to 5 name a bag.
    if (row >= 73 && row <= 77)
    {
        if (t > 5)
            throw std::out_of_range("invalid array<T, N> subscript");
        *PreferredBag(v.inventory, row) = static_cast<std::uint8_t>(t);
        return false;
    }
    switch (row)
    {
    case 0:
        v.renderer.frameLimit = ChoiceAt(kFrameLimitChoices, t);
        return false;
    case 1:
        v.renderer.anisotropy = ChoiceAt(kAnisotropyChoices, t);
        return false;
    case 2:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        // Stops 0 to 2 are stored as 1 to 3 queued frames; BuildRendererRows takes the one off
        // again.
        v.renderer.maxFrameLatency = ti + 1;
        return false;
    case 3:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.renderer.textureSharpness = ti;
        return false;
    case 4:
        // Stores the count the device grants, so the slider may come to rest on another stop than
        // the one chosen.
        v.sceneQuality.msaa = SupportedSamples(context, ChoiceAt(kSampleChoices, t));
        return false;
    case 5:
        v.sceneQuality.renderScale = ChoiceAt(kRenderScaleChoices, t);
        return false;
    case 6:
        v.lighting = ValidateLightingMode(ti);
        return false;
    case 7:
        // Replaces all modern settings at once, so rows 8 to 24 change with this one.
        v.modern = ModernLightingPreset(t);
        return false;
    case 25:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        display.edited.mode = static_cast<std::uint8_t>(t);
        return false;
    case 26:
    {
        // Without this test the clamp below would compute size minus one on an empty list, which
        // wraps to a huge index.
        if (display.monitors.empty())
            return false;
        const MonitorChoice& monitor = display.monitors[std::min(t, display.monitors.size() - 1)];
        // Has to be compared before the next line overwrites the name.
        const bool changed = display.edited.monitor != monitor.deviceName;
        display.edited.monitor = monitor.deviceName;
        // New modes are needed after a change of monitor, but also when none are listed yet or the
        // list was made for another monitor.
        return changed || display.monitorModes.empty() || display.modesListedFor != monitor.deviceName;
    }
    case 27:
    {
        if (display.monitorModes.empty())
            return false;
        // A stop past the end takes the last mode. Size and refresh rate are copied together,
        // because BuildRendererRows finds the mode again only if all four numbers match.
        const DisplayModeChoice& mode = display.monitorModes[std::min(t, display.monitorModes.size() - 1)];
        display.edited.fullscreenWidth = mode.width;
        display.edited.fullscreenHeight = mode.height;
        display.edited.refreshNumerator = mode.refreshNumerator;
        display.edited.refreshDenominator = mode.refreshDenominator;
        return false;
    }
    case 28:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.nameplate.style = static_cast<std::uint8_t>(t);
        return false;
    case 29:
        v.nameplate.scale = ChoiceAt(kTextScaleChoices, t);
        return false;
    case 30:
        if (display.windowSizeChoices.empty())
            return false;
        // The choice is kept beside the current size; the flag set next makes BuildRendererRows
        // show it instead of the context's resolution.
        display.editedWindowSize = display.windowSizeChoices[std::min(t, display.windowSizeChoices.size() - 1)];
        display.windowSizeChanged = true;
        return false;
    case 31:
        v.uiScale = ChoiceAt(kUiScaleChoices, t);
        return false;
    case 32:
    case 33:
    case 34:
    case 35:
    {
        if (t > 3)
            throw std::out_of_range("invalid array<T, N> subscript");
        // Two rows share one number: the first uses bits 0 and 1, the second bits 2 and 3.
        std::int32_t& field = row <= 33 ? v.singles.overheadHpBars : v.singles.crowdHide;
        const int shift = (row == 33 || row == 35) ? 2 : 0;
        // Clears the row's two bits and leaves its neighbour's alone. With 1 stored (own bar),
        // stop 2 of row 33 gives (1 & ~12) | 8 = 9, so the own bar stays and enemies are added.
        field = (field & ~(3 << shift)) | (ti << shift);
        return false;
    }
    case 38:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.combatText.others = static_cast<std::uint8_t>(t);
        return false;
    case 39:
        v.combatText.scale = ChoiceAt(kTextScaleChoices, t);
        return false;
    case 40:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.combatText.emphasis = ti;
        return false;
    case 42:
        if (t > 3)
            throw std::out_of_range("invalid array<T, N> subscript");
        // Splits one stop into two flags: 0 sets both, 1 only dealt, 2 only taken, 3 neither.
        v.combatText.damageDealt = t < 2;
        v.combatText.damageTaken = t == 0 || t == 2;
        return false;
    case 47:
        if (t > 3)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.combatText.offscreenIndicators = ti;
        return false;
    case 59:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.autoLoot = static_cast<std::uint8_t>(t);
        return false;
    case 63:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.singles.smartHudLevel = ti;
        return false;
    case 67:
        if (t > 2)
            throw std::out_of_range("invalid array<T, N> subscript");
        v.singles.otherSkillSkins = ti;
        return false;
    case 81:
    {
        // The lookup throws on a bad stop before a field is written, so a preset is never half
        // applied.
        const QualityPreset& preset = kQualityPresets.at(t);
        v.renderer.frameLimit = preset.frameLimit;
        v.renderer.anisotropy = preset.anisotropy;
        v.renderer.textureSharpness = preset.sharpness;
        v.sceneQuality.msaa = SupportedSamples(context, preset.msaa);
        v.sceneQuality.renderScale = preset.renderScale;
        return false;
    }
    default:
        throw std::runtime_error("Invalid renderer slider");
    }
}

// Fills position, upper end and text for each row from the current settings and pending display
// edits. A row with neither a set call nor a case in FlagRow would keep the view's initial values.
RendererRowsView BuildRendererRows(const GameOptionValues& v, const DisplayEdits& display,
                                   const RendererRowContext& context)
{
    RendererRowsView view;
    // The maximum is the highest stop, not the number of choices: nine frame limits give 8.
    auto set = [&](std::size_t row, float position, std::int32_t maximum, std::u16string text)
    {
        view.position[row] = position;
        view.maximum[row] = maximum;
        view.text[row] = std::move(text);
    };
    set(0, PositionIn(kFrameLimitChoices, v.renderer.frameLimit), 8,
        v.renderer.frameLimit == 0 ? std::u16string(u"Unlimited") : RowNumber(v.renderer.frameLimit) + u" FPS");
    // No anisotropy (one sample) reads as off.
    set(1, PositionIn(kAnisotropyChoices, v.renderer.anisotropy), 4,
        v.renderer.anisotropy == 1 ? std::u16string(u"Off") : RowNumber(v.renderer.anisotropy) + u"x");
    set(2, static_cast<float>(v.renderer.maxFrameLatency - 1), 2, RowNumber(v.renderer.maxFrameLatency));
    set(3, static_cast<float>(v.renderer.textureSharpness), 2,
        std::u16string(TextAt(kSharpness, v.renderer.textureSharpness)));
    set(4, PositionIn(kSampleChoices, v.sceneQuality.msaa), 3, SampleCountName(v.sceneQuality.msaa));
    set(5, PositionIn(kRenderScaleChoices, v.sceneQuality.renderScale), 6, RenderScaleName(v.sceneQuality.renderScale));
    set(6, static_cast<float>(v.lighting), 2,
        v.lighting >= 0 && v.lighting <= 2 ? RowWide(LightingModeName(v.lighting)) : std::u16string());
    // Found by comparing the settings, since the chosen preset is not stored; one changed modern
    // row is enough to make row 7 read Custom.
    const std::optional<std::size_t> modernPreset = FindModernPreset(v.modern);
    set(7, modernPreset ? static_cast<float>(*modernPreset) : 2.0f, 3,
        modernPreset ? RowWide(ModernPresetName(*modernPreset)) : std::u16string(u"Custom"));
    for (std::size_t k = 0; k < kModernSettingCount; ++k)
    {
        const std::int32_t value = v.modern[k];
        // The texts come from the setting's own option list, and a value outside it gets an empty
        // text.
        const auto& options = ModernSettingOptions(k).options;
        set(8 + k, static_cast<float>(value), kModernRowMaxima[k],
            value >= 0 && static_cast<std::size_t>(value) < options.size()
                ? RowWide(options[static_cast<std::size_t>(value)])
                : std::u16string());
    }

    set(25, static_cast<float>(display.edited.mode), 2, std::u16string(DisplayModeDisplayName(display.edited.mode)));
    {
        // If the edited monitor is not among those listed, the slider stays at 0 and the first
        // monitor's label is shown. The upper end is at least 1, even with one monitor or none.
        std::size_t monitorIndex = 0;
        std::u16string label;
        for (std::size_t i = 0; i < display.monitors.size(); ++i)
        {
            if (display.monitors[i].deviceName == display.edited.monitor)
            {
                monitorIndex = i;
                label = display.monitors[i].label;
            }
        }
        if (label.empty() && !display.monitors.empty())
            label = display.monitors[0].label;
        set(26, static_cast<float>(monitorIndex),
            std::max<std::int32_t>(1, static_cast<std::int32_t>(display.monitors.size()) - 1), label);
    }
    {
        // Stays 0 when no listed mode matches, so the text below falls back to the first mode's
        // label.
        std::size_t modeIndex = 0;
        for (std::size_t i = 0; i < display.monitorModes.size(); ++i)
        {
            const DisplayModeChoice& m = display.monitorModes[i];
            if (m.width == display.edited.fullscreenWidth && m.height == display.edited.fullscreenHeight &&
                m.refreshNumerator == display.edited.refreshNumerator &&
                m.refreshDenominator == display.edited.refreshDenominator)
            {
                modeIndex = i;
                break;
            }
        }
        std::u16string text;
        // The empty list has to be tested first, because the last branch reads an element. A width
        // of 0 stands for the desktop resolution.
        if (display.monitorModes.empty())
            text = u"Not available on this output";
        else if (display.edited.fullscreenWidth == 0)
            text = u"Desktop resolution";
        else
            text = display.monitorModes[modeIndex].label;
        set(27, static_cast<float>(modeIndex),
            std::max<std::int32_t>(1, static_cast<std::int32_t>(display.monitorModes.size()) - 1), text);
    }
    set(28, static_cast<float>(v.nameplate.style), 2, std::u16string(TextAt(kNameplateStyles, v.nameplate.style)));
    set(29, PositionIn(kTextScaleChoices, v.nameplate.scale), 5,
        v.nameplate.style == 0 ? std::u16string(u"Original") : RowNumber(v.nameplate.scale) + u"%");
    {
        // A pending choice wins over the size in the context.
        const WindowSizeChoice size = display.windowSizeChanged ? display.editedWindowSize : context.characterResolution;
        // A window dragged to a size that is not in the list puts the slider at 0, but the text
        // still gives its real width and height.
        const auto found = std::find(display.windowSizeChoices.begin(), display.windowSizeChoices.end(), size);
        const float position = found == display.windowSizeChoices.end()
                                   ? 0.0f
                                   : static_cast<float>(found - display.windowSizeChoices.begin());
        set(30, position, std::max<std::int32_t>(1, static_cast<std::int32_t>(display.windowSizeChoices.size()) - 1),
            RowNumber(size.width) + u" x " + RowNumber(size.height));
    }
    set(31, PositionIn(kUiScaleChoices, v.uiScale), 8,
        v.uiScale == 0 ? u"Auto (" + RowNumber(std::lround(context.automaticUiScale * 100.0f)) + u"%)"
                       : RowNumber(v.uiScale) + u"%");
    set(32, static_cast<float>(v.singles.overheadHpBars & 3), 3,
        std::u16string(TextAt(kOwnBars, v.singles.overheadHpBars & 3)));
    set(33, static_cast<float>((v.singles.overheadHpBars >> 2) & 3), 3,
        std::u16string(TextAt(kOtherBars, (v.singles.overheadHpBars >> 2) & 3)));
    set(34, static_cast<float>(v.singles.crowdHide & 3), 3, std::u16string(TextAt(kHideWings, v.singles.crowdHide & 3)));
    set(35, static_cast<float>((v.singles.crowdHide >> 2) & 3), 3,
        std::u16string(TextAt(kHideCapes, (v.singles.crowdHide >> 2) & 3)));
    set(38, static_cast<float>(v.combatText.others), 2, std::u16string(TextAt(kOthersText, v.combatText.others)));
    set(39, PositionIn(kTextScaleChoices, v.combatText.scale), 5, RowNumber(v.combatText.scale) + u"%");
    set(40, static_cast<float>(v.combatText.emphasis), 2, std::u16string(TextAt(kEmphasis, v.combatText.emphasis)));
    {
        // The reverse of row 42 in ApplyRendererRow: dealt without taken gives 1, taken without
        // dealt gives 2.
        const std::int32_t damage = v.combatText.damageDealt ? (v.combatText.damageTaken ? 0 : 1)
                                                             : (v.combatText.damageTaken ? 2 : 3);
        set(42, static_cast<float>(damage), 3, std::u16string(TextAt(kDamage, damage)));
    }
    set(47, static_cast<float>(v.combatText.offscreenIndicators), 3,
        std::u16string(TextAt(kIndicators, v.combatText.offscreenIndicators)));
    set(59, static_cast<float>(v.autoLoot), 2, std::u16string(TextAt(kAutoLoot, v.autoLoot)));
    set(63, static_cast<float>(v.singles.smartHudLevel), 2, std::u16string(TextAt(kSmartHud, v.singles.smartHudLevel)));
    set(67, static_cast<float>(v.singles.otherSkillSkins), 2,
        std::u16string(TextAt(kSkinLevels, v.singles.otherSkillSkins)));
    // FlagRow and PreferredBag return writable pointers and so cannot take the constant settings.
    // The copy is only read.
    GameOptionValues copy = v;
    for (std::size_t row = 73; row <= 77; ++row)
    {
        const std::uint8_t bag = *PreferredBag(copy.inventory, row);
        set(row, static_cast<float>(bag), 5, bag == 0 ? std::u16string(u"Any") : u"Bag " + RowNumber(bag));
    }
    // Asks FlagRow about each row; a null answer leaves what the calls above have set.
    for (std::size_t row = 0; row < kRendererRowCount; ++row)
    {
        if (const bool* flag = FlagRow(copy, row))
            set(row, *flag ? 1.0f : 0.0f, 1, OnOff(*flag));
    }
    // Without a match the slider rests at 0, the same stop as Original, and only the text Custom
    // tells them apart.
    const std::optional<std::size_t> quality = FindQualityPreset(v, context);
    set(81, quality ? static_cast<float>(*quality) : 0.0f, 3,
        quality ? std::u16string(QualityPresetName(*quality)) : std::u16string(u"Custom"));
    return view;
}

// Checks the renderer and scene quality groups only. The modern settings and the lighting mode are
// checked in ApplyRendererRow as they are set.
void ValidateGameOptionValues(const GameOptionValues& values)
{
    ValidateRendererSettings(values.renderer);
    ValidateSceneQuality(values.sceneQuality.msaa, values.sceneQuality.renderScale);
}

} // namespace native
