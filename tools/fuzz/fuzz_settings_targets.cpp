// Fuzz targets for settings read from outside: player settings TOML, client.toml and the login
// address, CONFIG.INI import, the command line, game.ini's code page and game text.
#include "tools/fuzz/fuzz_targets.h"

#include "client/foundation/game_text.h"
#include "client/settings/character_option_state.h"
#include "client/settings/client_toml.h"
#include "client/settings/command_line.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/launch_options.h"
#include "client/settings/player_settings.h"
#include "client/settings/player_settings_toml.h"
#include "client/settings/settings_import.h"
#include "client/settings/window_layout.h"

#include "platform/fs.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <functional>

namespace fuzz
{
namespace
{

std::filesystem::path FreshFolder(const char* name)
{
    const std::filesystem::path folder = ScratchFolder() / name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

// Every section and key of a settings file, read back the ways the client reads them.
void ReadEverySetting(const std::filesystem::path& file)
{
    const toml::table table = native::LoadSettingsTable(file);
    for (const std::u16string& section : native::ListSettingsSections(file))
    {
        (void)native::ReadTomlSettingText(file, section, u"KEY");
    }
    for (auto&& [sectionKey, node] : table)
    {
        const std::u16string section = native::Utf8ToWideText(sectionKey.str());
        if (const toml::table* keys = node.as_table())
        {
            for (auto&& [key, value] : *keys)
            {
                (void)value;
                const std::u16string name = native::Utf8ToWideText(key.str());
                (void)native::FindSettingsKey(*keys, name);
                (void)native::ReadTomlSettingText(file, section, name);
            }
        }
    }
}

} // namespace

void FuzzPlayerSettingsToml(std::span<const std::uint8_t> input)
{
    const std::filesystem::path file = WriteScratchFile("game.toml", input);
    try
    {
        ReadEverySetting(file);
    }
    catch (const std::exception&)
    {
    }
    // A save merges into the file as it stands, so it reads it too.
    (void)native::WritePlayerSettingsToml(file,
                                          {{u"OPTION", u"KEY0", u"30"}, {u"USER", u"ID", std::nullopt}});
}

// Input: the 16-byte built-in login address field, a byte choosing the file, then its text.
void FuzzClientToml(std::span<const std::uint8_t> input)
{
    std::array<char, native::kLoginAddressFieldSize> field{};
    const std::size_t fieldBytes = std::min(input.size(), field.size());
    std::copy_n(input.begin(), fieldBytes, field.begin());
    input = input.subspan(fieldBytes);
    if (input.empty())
    {
        return;
    }
    const bool gameIni = (input[0] & 1) != 0;
    input = input.subspan(1);
    try
    {
        native::ParseLoginAddress(AsText(input));
    }
    catch (const std::exception&)
    {
    }
    const std::filesystem::path folder = FreshFolder("client");
    // Both kinds of data source stand beside the game, so the settings decide which is taken.
    std::filesystem::create_directories(folder / "data");
    std::filesystem::rename(WriteScratchFile("data.kvh", {}), folder / "data.kvh");
    const std::filesystem::path file = folder / (gameIni ? "game.ini" : "client.toml");
    const std::filesystem::path written = WriteScratchFile(gameIni ? "game.ini" : "client.toml", input);
    std::filesystem::rename(written, file);
    native::LaunchOptions options;
    native::LoadClientToml(options, folder, true, field);
}

void FuzzConfigIni(std::span<const std::uint8_t> input)
{
    const std::filesystem::path folder = FreshFolder("config");
    const std::filesystem::path ini = folder / "CONFIG.INI";
    std::filesystem::rename(WriteScratchFile("CONFIG.INI", input), ini);
    const std::filesystem::path config = folder / "game.toml";
    if (native::ImportConfigIni(ini, config))
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            if (entry.path().extension() == ".toml")
            {
                ReadEverySetting(entry.path());
            }
        }
    }
}

// Input: UTF-16LE units, arguments separated by a zero unit.
void FuzzCommandLine(std::span<const std::uint8_t> input)
{
    const std::u16string units = Utf16Units(input);
    std::vector<std::u16string> arguments;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = units.find(u'\0', start);
        arguments.push_back(
            units.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
        {
            break;
        }
        start = end + 1;
    }
    (void)native::ParseCommandLine(arguments);
}

void FuzzGameIniCodePage(std::span<const std::uint8_t> input)
{
    (void)native::ParseCodePageSetting(Utf16Units(input));
    (void)native::LoadTextCodePage(WriteScratchFile("game.ini", input));
}

// Input: a byte choosing the conversion, then the text (bytes, or UTF-16LE units).
void FuzzGameText(std::span<const std::uint8_t> input)
{
    static const bool codePage = []
    {
        native::SetGameCodePage(949);
        return true;
    }();
    (void)codePage;
    if (input.empty())
    {
        return;
    }
    const std::uint8_t which = input[0] % 10;
    input = input.subspan(1);
    const std::string_view bytes = AsText(input);
    switch (which)
    {
    case 0:
        (void)native::GameTextToWide(bytes);
        break;
    case 1:
        (void)native::Utf8ToWideText(bytes);
        break;
    case 2:
        (void)native::Utf8ToCp949(bytes);
        break;
    case 3:
        (void)native::MultiByteToWideStrict(bytes, 949, 0);
        break;
    case 4:
        (void)native::MultiByteToWideText(65001, 0, bytes);
        break;
    case 5:
        (void)native::WideToGameText(Utf16Units(input));
        (void)native::WideToUtf8(Utf16Units(input));
        break;
    case 6:
        (void)native::WideToCodePageStrict(Utf16Units(input), 949);
        (void)native::WideToMultiByteNoBestFit(1252, Utf16Units(input));
        break;
    case 7:
        (void)native::NormalizeWideText(native::NormalizationForm::C, Utf16Units(input));
        (void)native::NormalizeWideText(native::NormalizationForm::D, Utf16Units(input));
        break;
    case 8:
    {
        bool exact = false;
        (void)native::WideToMultiByteExact(932, Utf16Units(input), exact);
        (void)native::WideToGameTextFallback(949, Utf16Units(input));
        break;
    }
    default:
        (void)native::GameTextLastCharStart(bytes);
        (void)native::GameTextPrefixLength(bytes, bytes.size() / 2);
        if (!bytes.empty())
        {
            (void)native::GameTextCharLength(static_cast<std::uint8_t>(bytes[0]));
        }
        break;
    }
}

// Input: UTF-16LE lines, each a section digit (0 VIDEO, 1 SOUND, 2 USER), a key, "=" and the
// stored text (the form the options' page writer gives). Reading never fails: every value is
// defaulted or clamped into its range, so what comes out always passes the rules.
void FuzzCharacterOptions(std::span<const std::uint8_t> input)
{
    const std::u16string units = Utf16Units(input);
    std::vector<native::CharacterOptionEntry> entries;
    std::size_t start = 0;
    while (start < units.size())
    {
        std::size_t end = units.find(u'\n', start);
        if (end == std::u16string::npos)
            end = units.size();
        const std::u16string line = units.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find(u'=');
        if (line.empty() || equals == std::u16string::npos)
            continue;
        entries.push_back({line[0] - u'0', line.substr(1, equals - 1), line.substr(equals + 1)});
    }
    const native::CharacterOptionValues values = native::CharacterOptionValuesFromEntries(entries);
    for (std::int32_t page = 1; page <= 3; ++page)
        (void)native::CharacterOptionEntriesForPage(values, page);
}

// Input: the client area's width and height (u16 each, little-endian), a byte choosing the
// reader, then the player's settings text, standing as both settings files (game.toml and
// graphics.toml). Each reader parses the file again for every key, so one reader runs an input.
// A window position read back does not start beyond the client area.
void FuzzGameSettings(std::span<const std::uint8_t> input)
{
    if (input.size() < 5)
        return;
    const std::int32_t width = input[0] | (input[1] << 8);
    const std::int32_t height = input[2] | (input[3] << 8);
    const std::uint8_t choice = input[4];
    const std::filesystem::path file = FreshFolder("game-settings") / "game.toml";
    std::filesystem::rename(WriteScratchFile("game.toml", input.subspan(5)), file);
    std::filesystem::copy_file(file, file.parent_path() / "graphics.toml");
    using PositionReader = native::WindowPoint (*)(const std::filesystem::path&, std::int32_t, std::int32_t);
    const auto position = [&](PositionReader read)
    {
        const native::WindowPoint point = read(file, width, height);
        if (point.first > width || point.second > height)
            std::abort();
    };
    const std::function<void()> readers[] = {
        [&] { (void)native::ReadRendererSettings(file); },
        [&] { (void)native::ReadSceneQualitySettings(file); },
        [&] { (void)native::ReadShowFpsSetting(file); },
        [&] { (void)native::ReadLightingMode(file, 1); },
        [&] { (void)native::ReadModernSettings(file, 2); },
        [&] { (void)native::ReadBackWeaponsSetting(file); },
        [&] { (void)native::ReadNameplateSettings(file); },
        [&] { (void)native::ReadCombatTextSettings(file); },
        [&] { (void)native::ReadLootSettings(file); },
        [&] { (void)native::ReadInventorySearchSetting(file); },
        [&] { (void)native::ReadAutoLootMode(file); },
        [&] { (void)native::ReadRemoteItemServicesSetting(file); },
        [&] { (void)native::ReadInventorySettings(file); },
        [&] { (void)native::ReadUiScaleSetting(file); },
        [&] { (void)native::ReadDisplayModeSettings(file); },
        [&] { (void)native::ReadRendererSettingClamped(file, u"SHADOW", 0, 4); },
        [&] { (void)native::ReadInterfaceIntPair(file, u"MINIMAP_POS_X", u"MINIMAP_POS_Y"); },
        [&] { position(&native::ReadMinimapPosition); },
        [&] { position(&native::ReadPartyMiniBarPosition); },
        [&] { position(&native::ReadQuickSlotPotionPosition); },
        [&] { position(&native::ReadStatusMiniBarPosition); },
        [&] { position(&native::ReadStatusInfoBarPosition); },
        [&] { position(&native::ReadStatusSheetPosition); },
        [&] { position(&native::ReadGuildSheetPosition); },
        [&] { position(&native::ReadMapBoardPosition); },
        [&] { (void)native::ReadQuickSlotLayout(file, width, height); },
        [&] { (void)native::ReadRevolverSlotLayout(file, width, height, {4, 8, 12, 0}); },
    };
    // The strict readers and the viewport checks refuse by throwing.
    readers[choice % std::size(readers)]();
}

// The settings files as the game's writers leave them (renderer values in graphics.toml, window
// positions and the quick-slot and revolver layouts in game.toml), over a client area of
// 1024x768 and 800x600.
std::vector<Bytes> GameSettingsSeeds()
{
    const std::filesystem::path file = FreshFolder("game-settings-seed") / "game.toml";
    native::WriteRendererSetting(file, u"SHADOW", 3);
    native::WriteRendererFlag(file, u"SHOW_FPS", true);
    native::SaveMinimapPosition(file, 1024, 768, {900, 10});
    native::SaveStatusSheetPosition(file, 1024, 768, native::WindowPoint{40, 60});
    native::SaveMapBoardPosition(file, 1024, 768, {100, 80});
    native::QuickSlotLayout layout;
    layout.main = {300, 700, false};
    layout.firstExtra = {10, 200, true};
    layout.firstExtraShown = true;
    native::WriteQuickSlotLayout(file, 1024, 768, layout);
    native::RevolverSlotLayout revolver;
    revolver.x = 500;
    revolver.y = 600;
    revolver.addSlotShown = true;
    native::WriteRevolverSlotLayout(file, 1024, 768, revolver);
    Bytes text = platform::ReadWholeFile(file.parent_path() / "graphics.toml").value_or(Bytes{});
    const Bytes game = platform::ReadWholeFile(file).value_or(Bytes{});
    text.insert(text.end(), game.begin(), game.end());
    // Every reader over 1024x768, the window positions and layouts also over 800x600.
    std::vector<Bytes> seeds;
    for (std::uint8_t choice = 0; choice < 27; ++choice)
        for (const bool small : {false, true})
        {
            if (small && choice < 17)
                continue;
            Bytes seed = small ? Bytes{0x20, 0x03, 0x58, 0x02, choice} : Bytes{0x00, 0x04, 0x00, 0x03, choice};
            seed.insert(seed.end(), text.begin(), text.end());
            seeds.push_back(std::move(seed));
        }
    return seeds;
}

} // namespace fuzz
