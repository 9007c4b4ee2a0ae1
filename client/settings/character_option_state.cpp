/*
 * Turns stored option texts into checked numbers and flags, turns them back into texts one page at
 * a time, and holds the applied and edited copies behind the options window. Reading runs from the
 * entry list through defaults and clamping to ValidateCharacterOptionValues, and building the
 * entries of a page validates again before any text is made. In CharacterOptionState a page must
 * be selected before its setter, reset or commit is accepted. Edits stay in the edited copy until
 * commitPage has written them and made them the applied copy.
 */
#include "client/settings/character_option_state.h"

#include "client/settings/character_options.h"
#include "client/settings/window_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// A key's position is its index in graphicFlags, so the order must stay in step with the
// kShadowGraphicFlag group of constants and with the default flags in GraphicOptionValues.
const std::array<std::u16string_view, kGraphicFlagCount> kGraphicFlagKeys = {u"SHADOW", u"WATER", u"CLOAK",
                                                                             u"HELMET", u"WEAPONEFF"};
// Positions are the indexes of userFlags: SHOW_INTERFACE at 7 is kShowInterfaceUserFlag and
// SCREEN_SWING at 13 is kScreenShakeUserFlag. Moving a key would attach those constants and the
// defaults to another setting.
const std::array<std::u16string_view, kUserFlagCount> kUserFlagKeys = {
    u"USE_MOUSE",    u"INV_MOUSE",    u"INV_MOUSE_UPDOWN", u"MY_NAME",     u"USER_NAME",    u"MONSTER_NAME",
    u"USE_FILTER",   u"SHOW_INTERFACE", u"REJECT_FIGHT",   u"REJECT_PARTY", u"WARNING_MSG", u"REJECT_TRADE",
    u"UI_REOPEN",    u"SCREEN_SWING", u"TALK_BALLOON",     u"HIDE_DAMAGE"};
// The position is the number kept in texture and range: LOW is 0, MIDDLE 1, HIGH 2.
const std::array<std::u16string_view, 3> kQualityWords = {u"LOW", u"MIDDLE", u"HIGH"};

[[noreturn]] void ThrowSliderRange()
{
    throw std::runtime_error("Original character option is outside its slider range");
}

std::u16string OptionDecimal(std::int32_t value)
{
    const std::string text = std::to_string(value);
    // Decimal digits and the minus sign are ASCII, so widening each char gives the same character
    // in UTF-16.
    return std::u16string(text.begin(), text.end());
}

std::u16string OptionFlagText(bool on)
{
    return on ? u"TRUE" : u"FALSE";
}

// Missing or empty text gives the default, but an unknown word gives 0 (LOW). The comparison is
// case-sensitive, so "high" reads as LOW even where the default is HIGH.
std::int32_t ReadQualityWord(const std::optional<std::u16string>& value, std::int32_t defaultValue)
{
    if (!value || value->empty())
        return defaultValue;
    for (std::size_t i = 0; i < kQualityWords.size(); ++i)
    {
        if (*value == kQualityWords[i])
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

bool OutsideSlider(std::int32_t value, std::uint32_t maximum)
{
    // The cast turns a negative value into a very large one (-1 becomes 4294967295), so a single
    // comparison rejects both ends of the range.
    return static_cast<std::uint32_t>(value) > maximum;
}

// Both sides must match exactly. Null means the size is not in the table, which lets callers tell
// a real match from a fallback.
const OriginalResolution* FindResolutionBySize(std::int32_t width, std::int32_t height)
{
    for (const OriginalResolution& entry : OriginalResolutionTable())
    {
        if (entry.width == width && entry.height == height)
            return &entry;
    }
    return nullptr;
}

} // namespace

const std::vector<OriginalResolution>& OriginalResolutionTable()
{
    // Built on the first call and kept until the program exits, so references and pointers to its
    // entries can be held. Ids do not follow the positions: 1280x1024 has id 2 but stands at index
    // 6. Look entries up by id, not by index.
    static const std::vector<OriginalResolution> table = {
        {0, 800, 600, u"800x600"},       {1, 1024, 768, u"1024x768"},   {8, 1152, 864, u"1152X864"},
        {6, 1280, 720, u"1280x720"},     {12, 1280, 800, u"1280X800"},  {9, 1280, 960, u"1280X960"},
        {2, 1280, 1024, u"1280x1024"},   {3, 1360, 768, u"1360x768"},   {7, 1600, 900, u"1600x900"},
        {10, 1600, 1200, u"1600X1200"},  {5, 1680, 1050, u"1680x1050"}, {13, 1600, 1024, u"1600X1024"},
        {11, 1920, 1080, u"1920X1080"},  {4, 1920, 1200, u"1920x1200"},
    };
    return table;
}

const OriginalResolution& OriginalResolutionById(std::int32_t id)
{
    for (const OriginalResolution& entry : OriginalResolutionTable())
    {
        if (entry.id == id)
            return entry;
    }
    throw std::runtime_error("Invalid original character resolution ID");
}

OriginalResolution FindOriginalResolution(const std::vector<CharacterOptionEntry>& entries)
{
    // Each side takes its default on its own. With only SIZE_X stored as 1920 the size becomes
    // 1920x1024, which is not in the table and so ends in the fallback.
    const std::int32_t width = ConfigValueToInt(FindCharacterOption(entries, kVideoSection, u"SIZE_X"), 1280);
    const std::int32_t height = ConfigValueToInt(FindCharacterOption(entries, kVideoSection, u"SIZE_Y"), 1024);
    if (const OriginalResolution* entry = FindResolutionBySize(width, height))
        return *entry;
    // The fallback is 1024x768, not the 1280x1024 that missing keys give. A custom size such as
    // 1366x768 also ends here, since this function knows only table sizes.
    return OriginalResolutionById(1);
}

OriginalResolution ReadCharacterResolution(const std::filesystem::path& configPath)
{
    return FindOriginalResolution(ReadCharacterOptions(configPath));
}

// Each value gets a default, a clamp or a fallback on the way in, so the final validation throws
// only if the ranges used here stop agreeing with the rules there.
CharacterOptionValues CharacterOptionValuesFromEntries(const std::vector<CharacterOptionEntry>& entries)
{
    CharacterOptionValues values;
    const SoundOptions sound = ReadSoundOptions(entries);
    // The order BGM, effect, world is relied on by ToSoundOptions, which reads the levels back by
    // index.
    values.sound.soundLevels = {sound.bgmVolume, sound.effectVolume, sound.worldVolume};
    values.sound.voiceChar = sound.voiceChar;
    values.sound.voiceNpc = sound.voiceNpc;
    values.sound.dangerDetect = sound.dangerDetect;

    const auto video = [&](std::u16string_view key) { return FindCharacterOption(entries, kVideoSection, key); };
    GraphicOptionValues& graphic = values.graphic;
    graphic.resolutionId = FindOriginalResolution(entries).id;
    const std::int32_t width = ConfigValueToInt(video(u"SIZE_X"), 1280);
    const std::int32_t height = ConfigValueToInt(video(u"SIZE_Y"), 1024);
    // The lookup is repeated because id 1 from FindOriginalResolution may be a stored 1024x768 or
    // just the fallback. Only a size outside the table that also passes the custom size check
    // replaces it; otherwise the custom sides stay 0.
    if (FindResolutionBySize(width, height) == nullptr && IsValidCustomClientSize(width, height))
    {
        graphic.resolutionId = kCustomResolutionId;
        graphic.customWidth = width;
        graphic.customHeight = height;
    }
    // Only 16 is kept; other numbers, such as 24, become 32.
    graphic.colorDepth = ConfigValueToInt(video(u"COLOR"), 32) == 16 ? 16 : 32;
    graphic.glowLevel = std::clamp(ConfigValueToInt(video(u"GLOW_LEVEL"), 2), 0, 2);
    graphic.gamma = std::clamp(ConfigValueToInt(video(u"GAMMA"), 2), 0, 4);
    graphic.texture = ReadQualityWord(video(u"TEXTURE"), 2);
    graphic.range = ReadQualityWord(video(u"RANGE"), 1);
    // The flag's constructed default is passed as the fallback, so a missing key leaves it as it
    // was, for example WATER off.
    for (std::size_t i = 0; i < kGraphicFlagCount; ++i)
        graphic.graphicFlags[i] = ConfigValueToBool(video(kGraphicFlagKeys[i]), graphic.graphicFlags[i]);

    for (std::size_t i = 0; i < kUserFlagCount; ++i)
    {
        values.user.userFlags[i] = ConfigValueToBool(FindCharacterOption(entries, kUserSection, kUserFlagKeys[i]),
                                                     values.user.userFlags[i]);
    }
    values.user.mouseSensitivity =
        std::clamp(ConfigValueToInt(FindCharacterOption(entries, kUserSection, u"MOUSE_SENSITIVITY"), 3), 0, 6);
    ValidateCharacterOptionValues(values);
    return values;
}

CharacterOptionValues ReadCharacterOptionValues(const std::filesystem::path& configPath)
{
    return CharacterOptionValuesFromEntries(ReadCharacterOptions(configPath));
}

// Throws at the first broken rule: resolution, color depth, graphic sliders, sound levels, then
// mouse sensitivity. The custom sides are checked only under the custom id, so leftovers beside a
// table id do no harm.
void ValidateCharacterOptionValues(const CharacterOptionValues& values)
{
    const GraphicOptionValues& graphic = values.graphic;
    if (graphic.resolutionId == kCustomResolutionId)
    {
        if (!IsValidCustomClientSize(graphic.customWidth, graphic.customHeight))
            throw std::runtime_error("Custom client size is out of range");
    }
    else
    {
        // Called for its exception on an unknown id; the returned entry is not needed.
        OriginalResolutionById(graphic.resolutionId);
    }
    if (graphic.colorDepth != 16 && graphic.colorDepth != 32)
        throw std::runtime_error("Original character color depth must be 16 or 32");
    if (OutsideSlider(graphic.glowLevel, 2) || OutsideSlider(graphic.gamma, 4) || OutsideSlider(graphic.texture, 2) ||
        OutsideSlider(graphic.range, 2))
        ThrowSliderRange();
    for (std::int32_t level : values.sound.soundLevels)
    {
        if (OutsideSlider(level, 6))
            ThrowSliderRange();
    }
    if (OutsideSlider(values.user.mouseSensitivity, 6))
        ThrowSliderRange();
}

std::vector<CharacterOptionEntry> CharacterOptionEntriesForPage(const CharacterOptionValues& values,
                                                                std::int32_t page)
{
    // Checks the whole set, so a bad sound level also stops the graphic page. It also keeps
    // texture and range within 0..2 before they index kQualityWords.
    ValidateCharacterOptionValues(values);
    std::vector<CharacterOptionEntry> entries;
    if (page == 1)
    {
        const GraphicOptionValues& graphic = values.graphic;
        std::int32_t width = graphic.customWidth;
        std::int32_t height = graphic.customHeight;
        // The id is not stored, only the size. Reading finds the id again from the table, or
        // treats the size as custom.
        if (graphic.resolutionId != kCustomResolutionId)
        {
            const OriginalResolution& entry = OriginalResolutionById(graphic.resolutionId);
            width = entry.width;
            height = entry.height;
        }
        entries = {
            {kVideoSection, u"SIZE_X", OptionDecimal(width)},
            {kVideoSection, u"SIZE_Y", OptionDecimal(height)},
            {kVideoSection, u"COLOR", OptionDecimal(graphic.colorDepth)},
            {kVideoSection, u"GLOW_LEVEL", OptionDecimal(graphic.glowLevel)},
            {kVideoSection, u"GAMMA", OptionDecimal(graphic.gamma)},
            {kVideoSection, u"TEXTURE", std::u16string(kQualityWords[static_cast<std::size_t>(graphic.texture)])},
            {kVideoSection, u"RANGE", std::u16string(kQualityWords[static_cast<std::size_t>(graphic.range)])},
        };
        for (std::size_t i = 0; i < kGraphicFlagCount; ++i)
            entries.push_back({kVideoSection, std::u16string(kGraphicFlagKeys[i]), OptionFlagText(graphic.graphicFlags[i])});
        return entries;
    }
    if (page == 2)
        return SoundOptionEntries(ToSoundOptions(values.sound));
    if (page == 3)
    {
        for (std::size_t i = 0; i < kUserFlagCount; ++i)
            entries.push_back({kUserSection, std::u16string(kUserFlagKeys[i]), OptionFlagText(values.user.userFlags[i])});
        entries.push_back({kUserSection, u"MOUSE_SENSITIVITY", OptionDecimal(values.user.mouseSensitivity)});
        return entries;
    }
    // Reached for page 0 and the pages from 4 up, which have no entries in this model.
    throw std::runtime_error("Categories have no original settings to commit");
}

float GammaFactor(std::int32_t gamma)
{
    if (gamma < 0 || gamma > 4)
        ThrowSliderRange();
    // Each step away from 2 adds or takes 0.15: gamma 0 gives 1 - 2 * 0.15 = 0.70. The sum is done
    // in double and narrowed once at the end.
    return static_cast<float>(1.0 + static_cast<double>(gamma - 2) * static_cast<double>(0.15f));
}

std::int32_t TextureLimitForQuality(std::int32_t texture)
{
    switch (texture)
    {
    case 0:
        return 64;
    case 1:
        return 128;
    case 2:
        return -1;
    default:
        // ThrowSliderRange is marked noreturn, so no return value is needed after the switch.
        ThrowSliderRange();
    }
}

bool IsUserCheckboxEditable(std::size_t index)
{
    if (index >= kUserFlagCount)
        throw std::runtime_error("Invalid original User checkbox");
    return true;
}

SoundOptions ToSoundOptions(const SoundOptionValues& sound)
{
    SoundOptions options;
    options.bgmVolume = sound.soundLevels[0];
    options.effectVolume = sound.soundLevels[1];
    options.worldVolume = sound.soundLevels[2];
    options.voiceChar = sound.voiceChar;
    options.voiceNpc = sound.voiceNpc;
    options.dangerDetect = sound.dangerDetect;
    return options;
}

CharacterOptionState::CharacterOptionState(const CharacterOptionValues& values) : applied_(values), edited_(values)
{
    // Throwing here means no object comes into being, so a model starts only with values that keep
    // the rules.
    ValidateCharacterOptionValues(values);
}

void CharacterOptionState::selectPage(std::int32_t page)
{
    if (page < 0 || page > 8)
        throw std::runtime_error("Invalid original options page selection");
    // Choosing the page that is already open closes it: 1 followed by 1 gives 0.
    page_ = page == page_ ? 0 : page;
    // Dropping the edits on each change of page keeps the two copies different in the open page's
    // block at most, which commitPage depends on.
    edited_ = applied_;
}

void CharacterOptionState::discardEdits()
{
    edited_ = applied_;
    page_ = 0;
}

void CharacterOptionState::setGraphicValues(const GraphicOptionValues& block)
{
    // Works on a copy, so a throw leaves the edited values as they were. Values are checked before
    // the page, so a bad block reports its range error even when another page is open.
    CharacterOptionValues candidate = edited_;
    candidate.graphic = block;
    ValidateCharacterOptionValues(candidate);
    if (page_ != 1)
        throw std::runtime_error("Graphic options page is not open");
    edited_ = candidate;
}

void CharacterOptionState::setSoundValues(const SoundOptionValues& block)
{
    CharacterOptionValues candidate = edited_;
    candidate.sound = block;
    ValidateCharacterOptionValues(candidate);
    if (page_ != 2)
        throw std::runtime_error("Sound options page is not open");
    edited_ = candidate;
}

void CharacterOptionState::setUserValues(const UserOptionValues& block)
{
    CharacterOptionValues candidate = edited_;
    candidate.user = block;
    ValidateCharacterOptionValues(candidate);
    if (page_ != 3)
        throw std::runtime_error("User options page is not open");
    edited_ = candidate;
}

void CharacterOptionState::resetPageDefaults()
{
    // Default construction supplies the reset values. Only the edited copy changes; the applied
    // copy and the settings wait for commitPage.
    const CharacterOptionValues defaults;
    switch (page_)
    {
    case 1:
        edited_.graphic = defaults.graphic;
        return;
    case 2:
        edited_.sound = defaults.sound;
        return;
    case 3:
        edited_.user = defaults.user;
        return;
    default:
        throw std::runtime_error("No original options page is open to reset");
    }
}

void CharacterOptionState::commitPage(const std::filesystem::path& configPath)
{
    if (page_ < 1 || page_ > 3)
        throw std::runtime_error("Categories have no original settings to commit");
    // Writing comes first: if it throws, the applied copy, the edits and the open page are
    // unchanged and the commit can be tried again.
    WriteCharacterOptions(configPath, CharacterOptionEntriesForPage(edited_, page_));
    // Copying everything is right although only one page was written, because the other blocks
    // still equal the applied ones.
    applied_ = edited_;
    page_ = 0;
}

void CharacterOptionState::toggleShowInterface()
{
    // Starts from the applied flag and sets both copies, so neither dropping nor committing an
    // open page undoes the switch. Nothing is written to the settings here.
    const bool shown = !applied_.user.userFlags[kShowInterfaceUserFlag];
    applied_.user.userFlags[kShowInterfaceUserFlag] = shown;
    edited_.user.userFlags[kShowInterfaceUserFlag] = shown;
}

} // namespace native
