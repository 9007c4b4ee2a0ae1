/*
 * Reads the listed keys of three settings sections into one flat list of optional texts, converts
 * those texts to numbers and flags, and writes entries back. Reading keeps an entry for a key
 * without a value, and the converters supply the default later. Writing accepts only section and
 * key pairs from the same key lists, and checks all entries before the first one is stored.
 */
#include "client/settings/character_options.h"

#include "client/settings/config_number.h"
#include "client/settings/original_config.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// REJECT_FIGHT is listed here and under USER, so a key names a setting only together with its
// section.
const std::vector<std::u16string_view> kVideoKeys = {
    u"SIZE_X",   u"SIZE_Y",     u"COLOR",        u"TEXTURE",    u"RANGE",     u"FULLSCREEN",
    u"WATER",    u"GLOW_LEVEL", u"GAMMA",        u"SHADOW",     u"CLOAK",     u"HELMET",
    u"YM_WATER", u"WEAPONEFF",  u"SKILLWNDLOCK", u"GUILDCLOAK", u"REDUCEEFF", u"REJECT_FIGHT",
};
const std::vector<std::u16string_view> kSoundKeys = {
    u"VOL_BGM", u"VOL_EFFECT", u"VOL_WORLD", u"VOICE_CHAR", u"VOICE_NPC", u"DANGER_DETECT",
};
const std::vector<std::u16string_view> kUserKeys = {
    u"USE_MOUSE",    u"INV_MOUSE",    u"INV_MOUSE_UPDOWN", u"MOUSE_SENSITIVITY", u"MY_NAME",
    u"USER_NAME",    u"MONSTER_NAME", u"USE_FILTER",       u"SHOW_INTERFACE",    u"REJECT_FIGHT",
    u"REJECT_PARTY", u"WARNING_MSG",  u"REJECT_TRADE",     u"UI_REOPEN",         u"SCREEN_SWING",
    u"TALK_BALLOON", u"HIDE_DAMAGE",
};

// Returns null for an unknown section instead of throwing, so the reading and writing callers can
// each raise their own message.
const char16_t* SectionName(std::int32_t section)
{
    switch (section)
    {
    case kVideoSection:
        return u"VIDEO";
    case kSoundSection:
        return u"SOUND";
    case kUserSection:
        return u"USER";
    default:
        return nullptr;
    }
}

std::int32_t ReadVolume(const std::vector<CharacterOptionEntry>& list, std::u16string_view key)
{
    // Missing or empty text gives full volume, 6. Numbers outside the range move to the nearer
    // end: 9 becomes 6 and -2 becomes 0.
    return std::clamp(ConfigValueToInt(FindCharacterOption(list, kSoundSection, key), 6), 0, 6);
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string FlagText(bool on)
{
    return on ? u"TRUE" : u"FALSE";
}

} // namespace

const std::vector<std::u16string_view>& CharacterOptionKeys(std::int32_t section)
{
    switch (section)
    {
    case kVideoSection:
        return kVideoKeys;
    case kSoundSection:
        return kSoundKeys;
    case kUserSection:
        return kUserKeys;
    default:
        throw std::runtime_error("Invalid original character-options section");
    }
}

std::vector<CharacterOptionEntry> ReadCharacterOptions(const std::filesystem::path& configPath)
{
    // Checked before any section is read, so a relative path never depends on the current
    // directory.
    if (!configPath.is_absolute())
    {
        throw std::runtime_error("Original character-options configuration requires an absolute path");
    }
    std::vector<CharacterOptionEntry> list;
    list.reserve(kVideoKeys.size() + kSoundKeys.size() + kUserKeys.size());
    // The section order and the key order together fix each entry's position: VIDEO takes 0 to 17,
    // SOUND 18 to 23 and USER 24 to 40.
    ReadCharacterOptionSection(list, configPath, kVideoSection, kVideoKeys);
    ReadCharacterOptionSection(list, configPath, kSoundSection, kSoundKeys);
    ReadCharacterOptionSection(list, configPath, kUserSection, kUserKeys);
    return list;
}

// Appends to the list without clearing it, which lets ReadCharacterOptions gather three sections
// in one list.
void ReadCharacterOptionSection(std::vector<CharacterOptionEntry>& list,
                                const std::filesystem::path& configPath, std::int32_t section,
                                const std::vector<std::u16string_view>& keys)
{
    const char16_t* name = SectionName(section);
    if (name == nullptr)
    {
        throw std::runtime_error("Invalid original character-options section");
    }
    for (std::u16string_view key : keys)
    {
        // An entry is added even when the setting has no value, so the list's length does not
        // depend on what is stored.
        list.push_back(CharacterOptionEntry{section, std::u16string(key),
                                            ReadOriginalConfigValue(configPath, name, key)});
    }
}

std::optional<std::u16string> FindCharacterOption(const std::vector<CharacterOptionEntry>& list,
                                                  std::int32_t section, std::u16string_view key)
{
    // The match is exact and case-sensitive. A key that is not in the list and an entry without a
    // value both come back as nullopt, so one default at the caller covers both.
    for (const CharacterOptionEntry& entry : list)
    {
        if (entry.section == section && entry.key == key)
        {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::int32_t ConfigValueToInt(const std::optional<std::u16string>& value, std::int32_t defaultValue)
{
    if (!value || value->empty())
    {
        return defaultValue;
    }
    // The default is only for missing or empty text. Text that does not start with a number, such
    // as "abc", gives 0 instead.
    return ParseBase10(*value).value;
}

bool ConfigValueToBool(const std::optional<std::u16string>& value, bool defaultValue)
{
    if (!value || value->empty())
    {
        return defaultValue;
    }
    // Only the exact text FALSE turns a flag off; "false" and "0" count as on.
    return *value != u"FALSE";
}

SoundOptions ReadSoundOptions(const std::vector<CharacterOptionEntry>& list)
{
    SoundOptions options;
    options.bgmVolume = ReadVolume(list, u"VOL_BGM");
    options.effectVolume = ReadVolume(list, u"VOL_EFFECT");
    options.worldVolume = ReadVolume(list, u"VOL_WORLD");
    options.voiceChar = ConfigValueToBool(FindCharacterOption(list, kSoundSection, u"VOICE_CHAR"), true);
    options.voiceNpc = ConfigValueToBool(FindCharacterOption(list, kSoundSection, u"VOICE_NPC"), true);
    options.dangerDetect =
        ConfigValueToBool(FindCharacterOption(list, kSoundSection, u"DANGER_DETECT"), true);
    return options;
}

// Levels are written as they come. CharacterOptionEntriesForPage checks their range before calling
// this.
std::vector<CharacterOptionEntry> SoundOptionEntries(const SoundOptions& options)
{
    return {
        {kSoundSection, u"VOL_BGM", Widen(std::to_string(options.bgmVolume))},
        {kSoundSection, u"VOL_EFFECT", Widen(std::to_string(options.effectVolume))},
        {kSoundSection, u"VOL_WORLD", Widen(std::to_string(options.worldVolume))},
        {kSoundSection, u"VOICE_CHAR", FlagText(options.voiceChar)},
        {kSoundSection, u"VOICE_NPC", FlagText(options.voiceNpc)},
        {kSoundSection, u"DANGER_DETECT", FlagText(options.dangerDetect)},
    };
}

std::int32_t SoundLevelToAttenuation(std::int32_t level)
{
    if (level < 0 || level > 6)
    {
        throw std::runtime_error("Original sound volume must be between zero and six");
    }
    // Level 6 gives 0 and level 0 gives -5000. The cast cuts toward zero: level 1 is 833.33 - 5000
    // = -4166.67, which becomes -4166.
    return static_cast<std::int32_t>(static_cast<double>(level) / 6.0 * 5000.0 - 5000.0);
}

void WriteCharacterOptions(const std::filesystem::path& configPath,
                           const std::vector<CharacterOptionEntry>& entries)
{
    // Edits are collected first and written in a single call, so a refused entry leaves even the
    // accepted ones before it unwritten.
    std::vector<OriginalConfigEdit> edits;
    edits.reserve(entries.size());
    for (const CharacterOptionEntry& entry : entries)
    {
        const char16_t* name = SectionName(entry.section);
        // Must come before CharacterOptionKeys, which would throw a different message for an
        // unknown section.
        if (name == nullptr)
        {
            throw std::runtime_error("Invalid original character-options configuration key");
        }
        const auto& keys = CharacterOptionKeys(entry.section);
        // The list holds views, so the key is compared as a view, by its characters and with case.
        if (std::find(keys.begin(), keys.end(), std::u16string_view(entry.key)) == keys.end())
        {
            throw std::runtime_error("Invalid original character-options configuration key");
        }
        edits.push_back(OriginalConfigEdit{name, entry.key, entry.value});
    }
    WriteOriginalConfigValues(configPath, edits);
}

} // namespace native
