/*
 * Loads and saves the options of one config section, turning text into typed settings structs and
 * back. Reading follows one of two policies: the strict path through ReadRendererProfileSetting
 * throws on text it can't accept, while the lenient path through ReadRendererSetting falls back to
 * a default. The struct readers pick a policy per group, then validate, normalize or clamp what
 * they got. Writers turn each field into decimal text and pass the edits to
 * WriteOriginalConfigValues, some of them validating first. No state is held here; the config path
 * comes in with each call.
 */
#include "client/settings/d3d12_settings.h"

#include "client/settings/config_number.h"
#include "client/settings/original_config.h"
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

// Read and Edit both take the section from here, which keeps loading and saving on the same keys.
constexpr char16_t kSection[] = u"D3D12";

// Shared by the foreground, background and remote limits. 0 stands for an unlimited rate, and a
// value between the steps, such as 100, is not accepted.
constexpr std::array<std::int32_t, 9> kFrameLimits = {30, 60, 90, 120, 144, 165, 240, 360, 0};
constexpr std::array<std::int32_t, 5> kAnisotropy = {1, 2, 4, 8, 16};
// 0 is a listed value and also the fallback for a scale that is not listed, both on reading and on
// writing.
constexpr std::array<std::int32_t, 9> kUiScales = {0, 80, 90, 100, 110, 125, 150, 175, 200};

template <std::size_t N> bool InList(const std::array<std::int32_t, N>& list, std::int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The 64-bit parameter takes signed settings, unsigned 32-bit sizes and byte-sized modes without
// changing their value; a byte of 2 becomes the text "2", not a character code. Widening char by
// char is enough because std::to_string yields just ASCII digits and a minus sign.
std::u16string Decimal(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string DigitFlagText(bool on)
{
    return on ? u"1" : u"0";
}

OriginalConfigEdit Edit(std::u16string_view key, std::u16string value)
{
    return OriginalConfigEdit{kSection, std::u16string(key), std::move(value)};
}

// Callers tell an empty optional from an empty string: ReadRendererSetting answers both with its
// default, while ReadRendererProfileSetting uses the default for the first and throws on the
// second.
std::optional<std::u16string> Read(const std::filesystem::path& configPath, std::u16string_view key)
{
    return ReadOriginalConfigValue(configPath, kSection, key);
}

// A strict flag: the profile value must be exactly 0 or 1.
bool StrictFlag(const std::filesystem::path& configPath, std::u16string_view key, std::int32_t defaultValue,
                const char* message)
{
    // Text that is not a whole number throws the strict reader's own message; a readable number
    // such as 2 gets past it and throws the caller's message below. The default goes through the
    // same test, so it must be 0 or 1 as well.
    const std::int32_t value = ReadRendererProfileSetting(configPath, key, defaultValue);
    if (value != 0 && value != 1)
    {
        throw std::runtime_error(message);
    }
    return value == 1;
}

// Shared by the flags of ReadRendererSettings; SHOW_FPS and BACK_WEAPONS pass messages that name
// their key.
constexpr const char* kBooleanMessage = "D3D12 boolean settings must be zero or one";

} // namespace

// Lenient read: missing, empty or partly numeric text such as "60fps" gives the default, and
// nothing is thrown for bad digits. There is no range check. "99999999999" counts as whole and
// comes back saturated as 2147483647, so callers that need a range must test the result
// themselves.
std::int32_t ReadRendererSetting(const std::filesystem::path& configPath, std::u16string_view key,
                                 std::int32_t defaultValue)
{
    const auto text = Read(configPath, key);
    if (!text || text->empty())
    {
        return defaultValue;
    }
    const ParsedInteger parsed = ParseBase10(*text);
    return parsed.whole ? parsed.value : defaultValue;
}

// Strict read: a missing key gives the default, but text that is present must be a whole number
// from -1 to 360. Empty text has no digits and therefore throws. The range is one loose bound for
// all strict settings, with 360 matching the highest frame limit, so callers still have to apply
// the rule of the particular setting. The default is returned without a check.
std::int32_t ReadRendererProfileSetting(const std::filesystem::path& configPath, std::u16string_view key,
                                        std::int32_t defaultValue)
{
    const auto text = Read(configPath, key);
    if (!text)
    {
        return defaultValue;
    }
    const ParsedInteger parsed = ParseBase10(*text);
    if (!parsed.whole || parsed.value < -1 || parsed.value > 360)
    {
        throw std::runtime_error("Invalid numeric D3D12 profile setting");
    }
    return parsed.value;
}

// A value outside 0 to maximum yields the default, not the nearest bound: with a default of 2 and
// a maximum of 5, a stored 9 gives 2. The default itself is not compared with maximum.
std::int32_t ReadRendererSettingClamped(const std::filesystem::path& configPath, std::u16string_view key,
                                        std::int32_t defaultValue, std::int32_t maximum)
{
    const std::int32_t value = ReadRendererSetting(configPath, key, defaultValue);
    return (value < 0 || value > maximum) ? defaultValue : value;
}

// On unless the text is a whole number equal to zero. A missing key, unreadable text, "2" and "-1"
// all give true.
bool ReadRendererFlag(const std::filesystem::path& configPath, std::u16string_view key)
{
    return ReadRendererSetting(configPath, key, 1) != 0;
}

// Stores the value without a range check. If the key is later read through
// ReadRendererProfileSetting, a value outside -1 to 360 makes that read throw.
void WriteRendererSetting(const std::filesystem::path& configPath, std::u16string_view key,
                          std::int32_t value)
{
    WriteOriginalConfigValues(configPath, {Edit(key, Decimal(value))});
}

void WriteRendererFlag(const std::filesystem::path& configPath, std::u16string_view key, bool value)
{
    WriteOriginalConfigValues(configPath, {Edit(key, DigitFlagText(value))});
}

// Strict as a group: one bad key throws and no settings are returned. The flags name their
// defaults here, while the numeric fields use the values a fresh RendererSettings starts with, so
// changing those initial values changes what a missing key means.
RendererSettings ReadRendererSettings(const std::filesystem::path& configPath)
{
    RendererSettings settings;
    settings.vsync = StrictFlag(configPath, u"VSYNC", 1, kBooleanMessage);
    settings.allowTearing = StrictFlag(configPath, u"ALLOW_TEARING", 0, kBooleanMessage);
    settings.frameLimit = ReadRendererProfileSetting(configPath, u"FRAME_LIMIT", settings.frameLimit);
    // The missing background key marks the older meaning. WriteRendererSettings sends both keys in
    // one batch, so a 0 it saved stays 0, while a config with FRAME_LIMIT=0 and no
    // BACKGROUND_FRAME_LIMIT reads as 144. The test asks for the key's presence, not its value, so
    // it must look at the config and not at backgroundFrameLimit.
    if (settings.frameLimit == 0 && !Read(configPath, u"BACKGROUND_FRAME_LIMIT"))
    {
        // A 0 written before the background limit existed meant the old default, not
        // an unlimited frame rate.
        settings.frameLimit = 144;
    }
    settings.backgroundFrameLimit =
        ReadRendererProfileSetting(configPath, u"BACKGROUND_FRAME_LIMIT", settings.backgroundFrameLimit);
    settings.remoteFrameLimit =
        ReadRendererProfileSetting(configPath, u"REMOTE_FRAME_LIMIT", settings.remoteFrameLimit);
    settings.anisotropy = ReadRendererProfileSetting(configPath, u"ANISOTROPY", settings.anisotropy);
    settings.maxFrameLatency =
        ReadRendererProfileSetting(configPath, u"MAX_FRAME_LATENCY", settings.maxFrameLatency);
    settings.textureSharpness =
        ReadRendererProfileSetting(configPath, u"TEXTURE_SHARPNESS", settings.textureSharpness);
    settings.reducedMotion = StrictFlag(configPath, u"REDUCED_MOTION", 0, kBooleanMessage);
    settings.backfaceCulling = StrictFlag(configPath, u"BACKFACE_CULLING", 1, kBooleanMessage);
    // The reads above only enforce -1 to 360. A FRAME_LIMIT of 100 gets through them and is
    // refused here, as it is not in kFrameLimits.
    ValidateRendererSettings(settings);
    return settings;
}

// Uses the strict reader, so a RENDER_SCALE above 360 throws before ValidateSceneQuality sees the
// pair. WriteSceneQualitySettings runs the same check before saving.
SceneQualitySettings ReadSceneQualitySettings(const std::filesystem::path& configPath)
{
    SceneQualitySettings settings;
    settings.msaa = ReadRendererProfileSetting(configPath, u"MSAA", 1);
    settings.renderScale = ReadRendererProfileSetting(configPath, u"RENDER_SCALE", 100);
    ValidateSceneQuality(settings.msaa, settings.renderScale);
    return settings;
}

// Strict like the renderer flags: a missing key means off, and anything but 0 or 1 throws.
bool ReadShowFpsSetting(const std::filesystem::path& configPath)
{
    return StrictFlag(configPath, u"SHOW_FPS", 0, "D3D12 SHOW_FPS must be zero or one");
}

// defaultMode passes through ValidateLightingMode just like a stored value, so a caller's default
// has to satisfy the same rule.
std::int32_t ReadLightingMode(const std::filesystem::path& configPath, std::int32_t defaultMode)
{
    return ValidateLightingMode(ReadRendererProfileSetting(configPath, u"LIGHTING", defaultMode));
}

// Starts from a preset and lets each stored key override its own slot, so a config with only some
// of the keys mixes stored and preset values. presetRow must not be negative, since the cast turns
// -1 into the largest std::size_t.
ModernSettings ReadModernSettings(const std::filesystem::path& configPath, std::int32_t presetRow)
{
    ModernSettings settings = ModernLightingPreset(static_cast<std::size_t>(presetRow));
    for (std::size_t i = 0; i < settings.size(); ++i)
    {
        // The slot still holds the preset value when it is passed as the default. The index ties
        // key to slot, and WriteModernSettings relies on the same pairing.
        settings[i] = ReadRendererProfileSetting(configPath, ModernSettingKey(i), settings[i]);
    }
    ValidateModernSettings(settings);
    return settings;
}

bool ReadBackWeaponsSetting(const std::filesystem::path& configPath)
{
    return StrictFlag(configPath, u"BACK_WEAPONS", 1, "D3D12 BACK_WEAPONS must be zero or one");
}

// Lenient reads followed by normalization, so unreadable text does not throw here. The helper
// takes style before scale; both arguments are std::int32_t, so swapping them would still compile.
NameplateSettings ReadNameplateSettings(const std::filesystem::path& configPath)
{
    const std::int32_t scale = ReadRendererSetting(configPath, u"NAMEPLATE_SCALE", 100);
    const std::int32_t style = ReadRendererSetting(configPath, u"NAMEPLATE_STYLE", 1);
    return NormalizeNameplateSettings(style, scale);
}

// The on/off fields default to on and treat any nonzero number as on. Scale, emphasis and the
// off-screen indicators are passed on as read, and NormalizeCombatTextSettings has the last word
// on them.
CombatTextSettings ReadCombatTextSettings(const std::filesystem::path& configPath)
{
    CombatTextSettings settings;
    settings.enabled = ReadRendererSetting(configPath, u"COMBAT_TEXT", 1) != 0;
    const std::int32_t others = ReadRendererSetting(configPath, u"COMBAT_TEXT_OTHERS", 1);
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and falls back
    // to 1, as does 3, while 0, 1 and 2 are kept. The test has to come before the narrowing,
    // because 256 cut to a byte would pass as 0.
    settings.others = static_cast<std::uint32_t>(others) > 2 ? 1 : static_cast<std::uint8_t>(others);
    settings.scale = ReadRendererSetting(configPath, u"COMBAT_TEXT_SCALE", 100);
    settings.emphasis = ReadRendererSetting(configPath, u"COMBAT_TEXT_EMPHASIS", 1);
    settings.grouping = ReadRendererSetting(configPath, u"COMBAT_TEXT_GROUPING", 1) != 0;
    settings.damageDealt = ReadRendererSetting(configPath, u"COMBAT_TEXT_DAMAGE_DEALT", 1) != 0;
    settings.damageTaken = ReadRendererSetting(configPath, u"COMBAT_TEXT_DAMAGE_TAKEN", 1) != 0;
    settings.healing = ReadRendererSetting(configPath, u"COMBAT_TEXT_HEALING", 1) != 0;
    settings.periodic = ReadRendererSetting(configPath, u"COMBAT_TEXT_PERIODIC", 1) != 0;
    settings.misses = ReadRendererSetting(configPath, u"COMBAT_TEXT_MISSES", 1) != 0;
    settings.incomingHeal = ReadRendererSetting(configPath, u"COMBAT_TEXT_INCOMING_HEAL", 1) != 0;
    settings.offscreenIndicators = ReadRendererSetting(configPath, u"OFFSCREEN_INDICATORS", 2);
    return NormalizeCombatTextSettings(settings);
}

LootSettings ReadLootSettings(const std::filesystem::path& configPath)
{
    // Filled by position, so the keys must follow the field order of LootSettings. All four values
    // are bool, and a swapped pair would compile unnoticed. Missing keys read as on.
    return LootSettings{
        ReadRendererFlag(configPath, u"SMART_LOOT"), ReadRendererFlag(configPath, u"LOOT_LABELS"),
        ReadRendererFlag(configPath, u"LOOT_BEAMS"), ReadRendererFlag(configPath, u"LOOT_SOUND")};
}

bool ReadInventorySearchSetting(const std::filesystem::path& configPath)
{
    return ReadRendererFlag(configPath, u"INVENTORY_SEARCH");
}

// Missing or unreadable text becomes 0, and ClampModeToTwo then turns the full 32-bit number into
// the byte returned. Clamping before narrowing matters for the same reason as in
// ReadCombatTextSettings.
std::uint8_t ReadAutoLootMode(const std::filesystem::path& configPath)
{
    return ClampModeToTwo(ReadRendererSetting(configPath, u"AUTO_LOOT", 0));
}

bool ReadRemoteItemServicesSetting(const std::filesystem::path& configPath)
{
    return ReadRendererFlag(configPath, u"REMOTE_ITEM_SERVICES");
}

InventorySettings ReadInventorySettings(const std::filesystem::path& configPath)
{
    // Accepts 1 to 5 and maps everything else to 0, which is also the default: a stored 6 gives 0,
    // not 5. The range test makes the cast to a byte lossless.
    auto bag = [&configPath](std::u16string_view key) -> std::uint8_t
    {
        const std::int32_t value = ReadRendererSetting(configPath, key, 0);
        return (value >= 1 && value <= 5) ? static_cast<std::uint8_t>(value) : 0;
    };
    InventorySettings settings;
    settings.marks = ReadRendererFlag(configPath, u"INVENTORY_MARKS");
    settings.favoritesFirst = ReadRendererFlag(configPath, u"FAVORITES_FIRST");
    settings.keepFavorites = ReadRendererFlag(configPath, u"KEEP_FAVORITES");
    settings.keepLocked = ReadRendererFlag(configPath, u"KEEP_LOCKED");
    settings.groupJunk = ReadRendererFlag(configPath, u"GROUP_JUNK");
    settings.compactSlots = ReadRendererFlag(configPath, u"COMPACT_SLOTS");
    settings.preferredBagTessera = bag(u"PREFERRED_BAG_TESSERA");
    settings.preferredBagMaterials = bag(u"PREFERRED_BAG_MATERIALS");
    settings.preferredBagConsumables = bag(u"PREFERRED_BAG_CONSUMABLES");
    settings.preferredBagEquipment = bag(u"PREFERRED_BAG_EQUIPMENT");
    settings.preferredBagJewelry = bag(u"PREFERRED_BAG_JEWELRY");
    return settings;
}

// Matches listed scales exactly and does not round: 125 is kept, while 120 becomes 0.
std::int32_t ReadUiScaleSetting(const std::filesystem::path& configPath)
{
    const std::int32_t scale = ReadRendererSetting(configPath, u"UI_SCALE", 0);
    return InList(kUiScales, scale) ? scale : 0;
}

DisplayModeSettings ReadDisplayModeSettings(const std::filesystem::path& configPath)
{
    DisplayModeSettings settings;
    settings.mode = ClampModeToTwo(ReadRendererSetting(configPath, u"DISPLAY_MODE", 0));
    const auto monitor = Read(configPath, u"DISPLAY_MONITOR");
    if (monitor && monitor->size() >= 4 && monitor->size() <= 31 && monitor->compare(0, 4, u"\\\\.\\") == 0)
    {
        settings.monitor = *monitor;
    }
    auto size = [&configPath](std::u16string_view key) -> std::uint32_t
    {
        const std::int32_t value = ReadRendererSetting(configPath, key, 0);
        // Zero and negatives become 0 before the cast; without this, -1 would turn into a width of
        // 4294967295.
        return value < 1 ? 0u : static_cast<std::uint32_t>(value);
    };
    settings.fullscreenWidth = size(u"FULLSCREEN_WIDTH");
    settings.fullscreenHeight = size(u"FULLSCREEN_HEIGHT");
    settings.refreshNumerator = size(u"FULLSCREEN_REFRESH_NUM");
    settings.refreshDenominator = size(u"FULLSCREEN_REFRESH_DEN");
    // Size and refresh rate stand or fall together. With 1920 by 1080 stored but
    // FULLSCREEN_REFRESH_DEN missing, the denominator reads as 0 and all four fields are cleared,
    // so callers don't get a size with half a rate. Mode and monitor are kept.
    if (!IsValidPixelBuffer(settings.fullscreenWidth, settings.fullscreenHeight, 1, UINT64_MAX) ||
        settings.refreshDenominator == 0)
    {
        settings.fullscreenWidth = 0;
        settings.fullscreenHeight = 0;
        settings.refreshNumerator = 0;
        settings.refreshDenominator = 0;
    }
    return settings;
}

// Shared by ReadRendererSettings and WriteRendererSettings, so loading and saving obey the same
// limits. Frame limits and anisotropy must be listed values, maxFrameLatency must be 1 to 3 and
// textureSharpness 0 to 2. The flags are not checked, and the one message doesn't tell which field
// failed.
void ValidateRendererSettings(const RendererSettings& settings)
{
    if (!InList(kFrameLimits, settings.frameLimit) || !InList(kFrameLimits, settings.backgroundFrameLimit) ||
        !InList(kFrameLimits, settings.remoteFrameLimit) || !InList(kAnisotropy, settings.anisotropy) ||
        settings.maxFrameLatency < 1 || settings.maxFrameLatency > 3 || settings.textureSharpness < 0 ||
        settings.textureSharpness > 2)
    {
        throw std::runtime_error("Invalid D3D12 renderer settings");
    }
}

void WriteRendererSettings(const std::filesystem::path& configPath, const RendererSettings& settings)
{
    // Throws before the write call, so rejected settings leave the config as it was.
    ValidateRendererSettings(settings);
    WriteOriginalConfigValues(configPath,
                              {
                                  Edit(u"VSYNC", DigitFlagText(settings.vsync)),
                                  Edit(u"ALLOW_TEARING", DigitFlagText(settings.allowTearing)),
                                  Edit(u"FRAME_LIMIT", Decimal(settings.frameLimit)),
                                  Edit(u"BACKGROUND_FRAME_LIMIT", Decimal(settings.backgroundFrameLimit)),
                                  Edit(u"REMOTE_FRAME_LIMIT", Decimal(settings.remoteFrameLimit)),
                                  Edit(u"ANISOTROPY", Decimal(settings.anisotropy)),
                                  Edit(u"MAX_FRAME_LATENCY", Decimal(settings.maxFrameLatency)),
                                  Edit(u"TEXTURE_SHARPNESS", Decimal(settings.textureSharpness)),
                                  Edit(u"REDUCED_MOTION", DigitFlagText(settings.reducedMotion)),
                                  Edit(u"BACKFACE_CULLING", DigitFlagText(settings.backfaceCulling)),
                              });
}

void WriteSceneQualitySettings(const std::filesystem::path& configPath, const SceneQualitySettings& settings)
{
    ValidateSceneQuality(settings.msaa, settings.renderScale);
    WriteOriginalConfigValues(configPath, {Edit(u"MSAA", Decimal(settings.msaa)),
                                           Edit(u"RENDER_SCALE", Decimal(settings.renderScale))});
}

// The mode is saved as given. It has to lie within -1 to 360 and satisfy ValidateLightingMode,
// because ReadLightingMode applies both rules when it loads the value.
void WriteLightingMode(const std::filesystem::path& configPath, std::int32_t mode)
{
    WriteOriginalConfigValues(configPath, {Edit(u"LIGHTING", Decimal(mode))});
}

// Saves all slots, including those that still equal a preset. From then on ReadModernSettings
// finds a stored value for each slot, and its presetRow no longer affects the result while those
// keys remain.
void WriteModernSettings(const std::filesystem::path& configPath, const ModernSettings& settings)
{
    ValidateModernSettings(settings);
    // Edits are gathered first so that the whole set goes out in a single write call.
    std::vector<OriginalConfigEdit> edits;
    edits.reserve(settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i)
    {
        edits.push_back(Edit(ModernSettingKey(i), Decimal(settings[i])));
    }
    WriteOriginalConfigValues(configPath, edits);
}

void WriteShowFpsSetting(const std::filesystem::path& configPath, bool show)
{
    WriteOriginalConfigValues(configPath, {Edit(u"SHOW_FPS", DigitFlagText(show))});
}

void WriteUiScaleSetting(const std::filesystem::path& configPath, std::int32_t scale)
{
    // Applies the same fallback as ReadUiScaleSetting, so an unlisted 120 is stored as 0 and reads
    // back as 0.
    WriteOriginalConfigValues(configPath, {Edit(u"UI_SCALE", Decimal(InList(kUiScales, scale) ? scale : 0))});
}

void WriteNameplateSettings(const std::filesystem::path& configPath, const NameplateSettings& settings)
{
    // Nothing is done with a result here; the call stands before the write so that, if it throws
    // for this scale, neither key is saved. The style gets no check at this point and is
    // normalized when read.
    NameplateScaleIndex(settings.scale);
    WriteOriginalConfigValues(configPath, {Edit(u"NAMEPLATE_STYLE", Decimal(settings.style)),
                                           Edit(u"NAMEPLATE_SCALE", Decimal(settings.scale))});
}

// Stores the fields as they are, leaving range handling to ReadCombatTextSettings.
// COMBAT_TEXT_OTHERS is written as a number because it has three values, 0 to 2, where the
// neighbouring switches have two.
void WriteCombatTextSettings(const std::filesystem::path& configPath, const CombatTextSettings& settings)
{
    WriteOriginalConfigValues(configPath,
                              {
                                  Edit(u"COMBAT_TEXT", DigitFlagText(settings.enabled)),
                                  Edit(u"COMBAT_TEXT_OTHERS", Decimal(settings.others)),
                                  Edit(u"COMBAT_TEXT_SCALE", Decimal(settings.scale)),
                                  Edit(u"COMBAT_TEXT_EMPHASIS", Decimal(settings.emphasis)),
                                  Edit(u"COMBAT_TEXT_GROUPING", DigitFlagText(settings.grouping)),
                                  Edit(u"COMBAT_TEXT_DAMAGE_DEALT", DigitFlagText(settings.damageDealt)),
                                  Edit(u"COMBAT_TEXT_DAMAGE_TAKEN", DigitFlagText(settings.damageTaken)),
                                  Edit(u"COMBAT_TEXT_HEALING", DigitFlagText(settings.healing)),
                                  Edit(u"COMBAT_TEXT_PERIODIC", DigitFlagText(settings.periodic)),
                                  Edit(u"COMBAT_TEXT_MISSES", DigitFlagText(settings.misses)),
                                  Edit(u"COMBAT_TEXT_INCOMING_HEAL", DigitFlagText(settings.incomingHeal)),
                                  Edit(u"OFFSCREEN_INDICATORS", Decimal(settings.offscreenIndicators)),
                              });
}

void WriteLootSettings(const std::filesystem::path& configPath, const LootSettings& settings)
{
    WriteOriginalConfigValues(configPath, {
                                              Edit(u"SMART_LOOT", DigitFlagText(settings.smartLoot)),
                                              Edit(u"LOOT_LABELS", DigitFlagText(settings.lootLabels)),
                                              Edit(u"LOOT_BEAMS", DigitFlagText(settings.lootBeams)),
                                              Edit(u"LOOT_SOUND", DigitFlagText(settings.lootSound)),
                                          });
}

void WriteInventorySearchSetting(const std::filesystem::path& configPath, bool enabled)
{
    WriteOriginalConfigValues(configPath, {Edit(u"INVENTORY_SEARCH", DigitFlagText(enabled))});
}

// The byte is stored unchecked; ReadAutoLootMode brings it into range on loading.
void WriteAutoLootMode(const std::filesystem::path& configPath, std::uint8_t mode)
{
    WriteOriginalConfigValues(configPath, {Edit(u"AUTO_LOOT", Decimal(mode))});
}

void WriteRemoteItemServicesSetting(const std::filesystem::path& configPath, bool enabled)
{
    WriteOriginalConfigValues(configPath, {Edit(u"REMOTE_ITEM_SERVICES", DigitFlagText(enabled))});
}

// The six switches go out in one call and each preferred bag in a call of its own, so the save is
// not a single step: if a later call throws, the earlier ones have already run.
void WriteInventorySettings(const std::filesystem::path& configPath, const InventorySettings& settings)
{
    WriteOriginalConfigValues(configPath, {
                                              Edit(u"INVENTORY_MARKS", DigitFlagText(settings.marks)),
                                              Edit(u"FAVORITES_FIRST", DigitFlagText(settings.favoritesFirst)),
                                              Edit(u"KEEP_FAVORITES", DigitFlagText(settings.keepFavorites)),
                                              Edit(u"KEEP_LOCKED", DigitFlagText(settings.keepLocked)),
                                              Edit(u"GROUP_JUNK", DigitFlagText(settings.groupJunk)),
                                              Edit(u"COMPACT_SLOTS", DigitFlagText(settings.compactSlots)),
                                          });
    // Bag numbers are written unchecked. ReadInventorySettings keeps 1 to 5 and turns anything
    // else into 0.
    WriteOriginalConfigValues(configPath,
                              {Edit(u"PREFERRED_BAG_TESSERA", Decimal(settings.preferredBagTessera))});
    WriteOriginalConfigValues(configPath,
                              {Edit(u"PREFERRED_BAG_MATERIALS", Decimal(settings.preferredBagMaterials))});
    WriteOriginalConfigValues(
        configPath, {Edit(u"PREFERRED_BAG_CONSUMABLES", Decimal(settings.preferredBagConsumables))});
    WriteOriginalConfigValues(configPath,
                              {Edit(u"PREFERRED_BAG_EQUIPMENT", Decimal(settings.preferredBagEquipment))});
    WriteOriginalConfigValues(configPath,
                              {Edit(u"PREFERRED_BAG_JEWELRY", Decimal(settings.preferredBagJewelry))});
}

// Stores the fields without validation, since ReadDisplayModeSettings sorts out unusable values.
// An empty monitor name is written as empty text and fails the length test on loading, so it reads
// back as no stored monitor. A refresh denominator of 0 makes the reader clear the whole
// fullscreen size and rate.
void SaveDisplayModeSettings(const std::filesystem::path& configPath, const DisplayModeSettings& settings)
{
    WriteOriginalConfigValues(configPath,
                              {
                                  Edit(u"DISPLAY_MODE", Decimal(settings.mode)),
                                  Edit(u"DISPLAY_MONITOR", settings.monitor),
                                  Edit(u"FULLSCREEN_WIDTH", Decimal(settings.fullscreenWidth)),
                                  Edit(u"FULLSCREEN_HEIGHT", Decimal(settings.fullscreenHeight)),
                                  Edit(u"FULLSCREEN_REFRESH_NUM", Decimal(settings.refreshNumerator)),
                                  Edit(u"FULLSCREEN_REFRESH_DEN", Decimal(settings.refreshDenominator)),
                              });
}

} // namespace native
