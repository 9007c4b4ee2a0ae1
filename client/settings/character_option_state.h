#pragma once
// The Character Options model: the VIDEO, SOUND and USER values the options window edits,
// the table of the older client's resolutions, how the values are read from and written to
// the settings, and the rules every value must keep. The game runs with the applied copy;
// the open options page changes the edited copy until OK commits it or Cancel drops it.

#include "client/settings/character_options.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace native
{

struct OriginalResolution
{
    std::int32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string_view label;
};

inline constexpr std::int32_t kCustomResolutionId = 100;
inline constexpr std::size_t kGraphicFlagCount = 5; // SHADOW, WATER, CLOAK, HELMET, WEAPONEFF
inline constexpr std::size_t kUserFlagCount = 16;
inline constexpr std::size_t kShadowGraphicFlag = 0;
inline constexpr std::size_t kWaterGraphicFlag = 1;
inline constexpr std::size_t kCloakGraphicFlag = 2;
inline constexpr std::size_t kMyNameUserFlag = 3;
inline constexpr std::size_t kUserNameUserFlag = 4;
inline constexpr std::size_t kMonsterNameUserFlag = 5;
inline constexpr std::size_t kShowInterfaceUserFlag = 7;
inline constexpr std::size_t kScreenShakeUserFlag = 13;
inline constexpr std::size_t kHideDamageUserFlag = 15;

// The fourteen resolutions in the window's order.
const std::vector<OriginalResolution>& OriginalResolutionTable();
// Throws "Invalid original character resolution ID" for an id not in the table.
const OriginalResolution& OriginalResolutionById(std::int32_t id);
// The entry whose size equals SIZE_X/SIZE_Y (defaults 1280 x 1024), else the entry of id 1.
OriginalResolution FindOriginalResolution(const std::vector<CharacterOptionEntry>& entries);
OriginalResolution ReadCharacterResolution(const std::filesystem::path& configPath);

struct GraphicOptionValues
{
    std::int32_t resolutionId = 1;
    std::int32_t customWidth = 0; // for kCustomResolutionId
    std::int32_t customHeight = 0;
    std::int32_t colorDepth = 32;
    std::int32_t glowLevel = 2;
    std::int32_t gamma = 2;
    std::int32_t texture = 2;
    std::int32_t range = 1;
    std::array<bool, kGraphicFlagCount> graphicFlags{true, false, true, true, true};
    bool operator==(const GraphicOptionValues&) const = default;
};

struct SoundOptionValues
{
    std::array<std::int32_t, 3> soundLevels{6, 6, 6}; // VOL_BGM, VOL_EFFECT, VOL_WORLD
    bool voiceChar = true;
    bool voiceNpc = true;
    bool dangerDetect = true;
    bool operator==(const SoundOptionValues&) const = default;
};

struct UserOptionValues
{
    std::array<bool, kUserFlagCount> userFlags{true, false, false, true, true, true, true, true,
                                               false, false, true, false, true, true, true, false};
    std::int32_t mouseSensitivity = 3;
    bool operator==(const UserOptionValues&) const = default;
};

// Default-constructed: the reset and fallback values.
struct CharacterOptionValues
{
    GraphicOptionValues graphic;
    SoundOptionValues sound;
    UserOptionValues user;
    bool operator==(const CharacterOptionValues&) const = default;
};

// Reads, clamps and validates the three sections.
CharacterOptionValues ReadCharacterOptionValues(const std::filesystem::path& configPath);
// The same from an already read entry list (what the reader above does after reading).
CharacterOptionValues CharacterOptionValuesFromEntries(const std::vector<CharacterOptionEntry>& entries);
void ValidateCharacterOptionValues(const CharacterOptionValues& values);
std::vector<CharacterOptionEntry> CharacterOptionEntriesForPage(const CharacterOptionValues& values,
                                                                std::int32_t page);
// 0.70 .. 1.30 for gamma steps 0..4 (2 is neutral).
float GammaFactor(std::int32_t gamma);
// 64, 128 or -1 (no limit) for texture quality 0..2.
std::int32_t TextureLimitForQuality(std::int32_t texture);
bool IsUserCheckboxEditable(std::size_t index);
SoundOptions ToSoundOptions(const SoundOptionValues& sound);

// The model the options window edits. Pages: 0 none, 1 graphic, 2 sound, 3 user; 4..8 are
// the window's further pages, whose values live outside this model.
class CharacterOptionState
{
  public:
    explicit CharacterOptionState(const CharacterOptionValues& values);

    const CharacterOptionValues& applied() const { return applied_; }
    const CharacterOptionValues& edited() const { return edited_; }
    std::int32_t page() const { return page_; }

    void selectPage(std::int32_t page);
    void discardEdits();
    void setGraphicValues(const GraphicOptionValues& block);
    void setSoundValues(const SoundOptionValues& block);
    void setUserValues(const UserOptionValues& block);
    void resetPageDefaults();
    void commitPage(const std::filesystem::path& configPath);

    bool cameraToggle() const { return cameraToggle_; }
    void clearCameraToggle() { cameraToggle_ = false; }
    bool flipCameraToggle() { return cameraToggle_ = !cameraToggle_; }
    void toggleShowInterface();

  private:
    CharacterOptionValues applied_;
    CharacterOptionValues edited_;
    std::int32_t page_ = 0;
    bool cameraToggle_ = false;
};

} // namespace native
