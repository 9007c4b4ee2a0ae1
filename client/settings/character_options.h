#pragma once
// The per-computer character options of the older game: the VIDEO, SOUND and USER sections
// with their fixed list of 41 keys, and the conversions of their value texts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::int32_t kVideoSection = 0;
inline constexpr std::int32_t kSoundSection = 1;
inline constexpr std::int32_t kUserSection = 2;

struct CharacterOptionEntry
{
    std::int32_t section = 0; // 0 VIDEO, 1 SOUND, 2 USER
    std::u16string key;
    std::optional<std::u16string> value;
};

struct SoundOptions
{
    std::int32_t bgmVolume = 6;
    std::int32_t effectVolume = 6;
    std::int32_t worldVolume = 6;
    bool voiceChar = true;
    bool voiceNpc = true;
    bool dangerDetect = true;
};

// The keys of each section, in list order.
const std::vector<std::u16string_view>& CharacterOptionKeys(std::int32_t section);

std::vector<CharacterOptionEntry> ReadCharacterOptions(const std::filesystem::path& configPath);
void ReadCharacterOptionSection(std::vector<CharacterOptionEntry>& list,
                                const std::filesystem::path& configPath, std::int32_t section,
                                const std::vector<std::u16string_view>& keys);
std::optional<std::u16string> FindCharacterOption(const std::vector<CharacterOptionEntry>& list,
                                                  std::int32_t section, std::u16string_view key);

std::int32_t ConfigValueToInt(const std::optional<std::u16string>& value, std::int32_t defaultValue);
bool ConfigValueToBool(const std::optional<std::u16string>& value, bool defaultValue);

SoundOptions ReadSoundOptions(const std::vector<CharacterOptionEntry>& list);
std::vector<CharacterOptionEntry> SoundOptionEntries(const SoundOptions& options);

// Hundredths of a decibel for a sound level 0..6.
std::int32_t SoundLevelToAttenuation(std::int32_t level);

// Writes character options back; every key must belong to its section's list.
void WriteCharacterOptions(const std::filesystem::path& configPath,
                           const std::vector<CharacterOptionEntry>& entries);

} // namespace native
