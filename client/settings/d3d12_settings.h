/*
 * Moves player options between the config file at a given path and plain value records that
 * compare member by member. A record's member initializers double as the values that a read of an
 * empty section returns. Every function except the validator takes the config path, so a caller
 * holds no reader object between calls. Single keys go through the primitive readers and writers,
 * while related keys travel together as one record. Several writers can be gathered into one
 * OriginalConfigBatch.
 */
#pragma once
// The D3D12 section of the player settings: the game's own display, renderer, combat-text,
// loot, inventory and convenience options. Flags are stored as "1" or "0", numbers as
// decimal text. Strict readers throw on bad text (their callers fall back to defaults);
// lenient readers fall back or clamp silently.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace native
{

// Read strictly: one value outside its list fails the whole record instead of being replaced by
// its default. An anisotropy of 3 or a frame latency of 4 is refused.
struct RendererSettings
{
    bool vsync = true;
    bool allowTearing = false;
    // A stored 0 reads back as 144 until the background limit key is also present; from then on 0
    // is kept as 0.
    std::int32_t frameLimit = 144;
    std::int32_t backgroundFrameLimit = 30;
    std::int32_t remoteFrameLimit = 60;
    std::int32_t anisotropy = 1;
    std::int32_t maxFrameLatency = 2;
    std::int32_t textureSharpness = 0;
    bool reducedMotion = false;
    bool backfaceCulling = true;
    bool operator==(const RendererSettings&) const = default;
};

// Both values are checked against allowed lists on read and on write; an MSAA of 3 or a render
// scale of 110 throws.
struct SceneQualitySettings
{
    std::int32_t msaa = 1;
    std::int32_t renderScale = 100;
    bool operator==(const SceneQualitySettings&) const = default;
};

// Each member falls back on its own, so a stored scale of 95 reads as 100 while a valid emphasis
// of 2 beside it is kept.
struct CombatTextSettings
{
    bool enabled = true;
    std::uint8_t others = 1;
    std::int32_t scale = 100;
    std::int32_t emphasis = 1;
    bool grouping = true;
    bool damageDealt = true;
    bool damageTaken = true;
    bool healing = true;
    bool periodic = true;
    bool misses = true;
    bool incomingHeal = true;
    std::int32_t offscreenIndicators = 2;
    bool operator==(const CombatTextSettings&) const = default;
};

// Any nonzero number turns one of these flags on, so a stored 7 reads as true; text that is no
// number leaves the default.
struct LootSettings
{
    bool smartLoot = true;
    bool lootLabels = true;
    bool lootBeams = true;
    bool lootSound = true;
    bool operator==(const LootSettings&) const = default;
};

struct InventorySettings
{
    bool marks = true;
    bool favoritesFirst = true;
    bool keepFavorites = true;
    bool keepLocked = true;
    bool groupJunk = true;
    bool compactSlots = true;
    // For the preferred bags 0 is the fallback: a stored 5 is kept, a stored 6 reads as 0.
    std::uint8_t preferredBagTessera = 0;
    std::uint8_t preferredBagMaterials = 0;
    std::uint8_t preferredBagConsumables = 0;
    std::uint8_t preferredBagEquipment = 0;
    std::uint8_t preferredBagJewelry = 0;
    bool operator==(const InventorySettings&) const = default;
};

// Reading and writing differ for a bad scale: a stored 120 reads as 100, but writing 120 throws
// and stores neither member.
struct NameplateSettings
{
    std::uint8_t style = 1; // 0 Original, 1 Modern, 2 High readability
    std::int32_t scale = 100;
    bool operator==(const NameplateSettings&) const = default;
};

struct DisplayModeSettings
{
    std::uint8_t mode = 0;  // 0 Windowed, 1 Borderless fullscreen, 2 Fullscreen
    std::u16string monitor; // display device name beginning with \\.\, empty = none chosen
    // These four values stand or fall together. If one of them is out of range on read, all four
    // become 0.
    std::uint32_t fullscreenWidth = 0;
    std::uint32_t fullscreenHeight = 0;
    // The refresh rate is a fraction, so 60000 over 1001 stands for about 59.94 Hz without
    // rounding.
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
    bool operator==(const DisplayModeSettings&) const = default;
};

// The values are positional: index 6 is MODERN_EXPOSURE and index 12 is MODERN_AA. Reordering them
// would change which key each number is stored under.
inline constexpr std::size_t kModernSettingCount = 17;
using ModernSettings = std::array<std::int32_t, kModernSettingCount>;

// Primitive readers and writers.
std::int32_t ReadRendererSetting(const std::filesystem::path& configPath, std::u16string_view key,
                                 std::int32_t defaultValue);
std::int32_t ReadRendererProfileSetting(const std::filesystem::path& configPath, std::u16string_view key,
                                        std::int32_t defaultValue);
// Despite the name, a value below zero or above maximum gives defaultValue, not the nearer bound:
// 3 with default 1 and maximum 2 reads as 1. The maximum itself is accepted.
std::int32_t ReadRendererSettingClamped(const std::filesystem::path& configPath, std::u16string_view key,
                                        std::int32_t defaultValue, std::int32_t maximum);
// A missing key reads as true.
bool ReadRendererFlag(const std::filesystem::path& configPath, std::u16string_view key);
// Stores the number without a range check, so -4 ends up as the text "-4".
void WriteRendererSetting(const std::filesystem::path& configPath, std::u16string_view key,
                          std::int32_t value);
void WriteRendererFlag(const std::filesystem::path& configPath, std::u16string_view key, bool value);

// Strict record readers.
RendererSettings ReadRendererSettings(const std::filesystem::path& configPath);
SceneQualitySettings ReadSceneQualitySettings(const std::filesystem::path& configPath);
bool ReadShowFpsSetting(const std::filesystem::path& configPath);
std::int32_t ReadLightingMode(const std::filesystem::path& configPath, std::int32_t defaultMode);
// An absent key takes its value from the lighting preset in presetRow, so the result can mix
// stored and preset values.
ModernSettings ReadModernSettings(const std::filesystem::path& configPath, std::int32_t presetRow);
bool ReadBackWeaponsSetting(const std::filesystem::path& configPath);

// Lenient record readers.
NameplateSettings ReadNameplateSettings(const std::filesystem::path& configPath);
CombatTextSettings ReadCombatTextSettings(const std::filesystem::path& configPath);
LootSettings ReadLootSettings(const std::filesystem::path& configPath);
bool ReadInventorySearchSetting(const std::filesystem::path& configPath);
std::uint8_t ReadAutoLootMode(const std::filesystem::path& configPath);
bool ReadRemoteItemServicesSetting(const std::filesystem::path& configPath);
InventorySettings ReadInventorySettings(const std::filesystem::path& configPath);
std::int32_t ReadUiScaleSetting(const std::filesystem::path& configPath);
DisplayModeSettings ReadDisplayModeSettings(const std::filesystem::path& configPath);

// Throws "Invalid D3D12 renderer settings" for a value outside its allowed list or range.
void ValidateRendererSettings(const RendererSettings& settings);

// Record writers; each writes its keys in one list.
void WriteRendererSettings(const std::filesystem::path& configPath, const RendererSettings& settings);
void WriteSceneQualitySettings(const std::filesystem::path& configPath, const SceneQualitySettings& settings);
void WriteLightingMode(const std::filesystem::path& configPath, std::int32_t mode);
void WriteModernSettings(const std::filesystem::path& configPath, const ModernSettings& settings);
void WriteShowFpsSetting(const std::filesystem::path& configPath, bool show);
// Replaces an unsupported scale with 0 instead of throwing: 115 is stored as "0", 125 as "125".
void WriteUiScaleSetting(const std::filesystem::path& configPath, std::int32_t scale);
void WriteNameplateSettings(const std::filesystem::path& configPath, const NameplateSettings& settings);
void WriteCombatTextSettings(const std::filesystem::path& configPath, const CombatTextSettings& settings);
void WriteLootSettings(const std::filesystem::path& configPath, const LootSettings& settings);
void WriteInventorySearchSetting(const std::filesystem::path& configPath, bool enabled);
void WriteAutoLootMode(const std::filesystem::path& configPath, std::uint8_t mode);
void WriteRemoteItemServicesSetting(const std::filesystem::path& configPath, bool enabled);
void WriteInventorySettings(const std::filesystem::path& configPath, const InventorySettings& settings);
void SaveDisplayModeSettings(const std::filesystem::path& configPath, const DisplayModeSettings& settings);

} // namespace native
