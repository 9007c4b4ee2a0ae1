// Fuzz targets for what the world's keys read from outside: the key table with the pick-up and
// warning keys, the skill window lock, the map radar's layers, the union windows' opacity and
// the quick travel lists of the player settings, and the user-dirs.dirs file that names the
// Pictures folder of the screenshots.
#include "tools/fuzz/fuzz_targets.h"

#include "client/features/options/key_actions.h"
#include "client/features/items/quick_travel.h"
#include "client/features/options/map_radar.h"
#include "client/features/skills_party/union_party_windows.h"
#include "client/world/raid_roster.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <cstdlib>
#include <string_view>

namespace fuzz
{

namespace
{
// The settings keep their sections in files beside each other (OPTION in input.toml, VIDEO and
// D3D12 in graphics.toml, the rest in game.toml): each of them holds the input.
constexpr const char* kSectionFiles[] = {"game.toml", "input.toml", "graphics.toml"};
} // namespace

void FuzzInputOptions(std::span<const std::uint8_t> input)
{
    for (const char* name : kSectionFiles)
        WriteScratchFile(name, input);
    const std::filesystem::path file = ScratchFolder() / "game.toml";
    try
    {
        (void)native::LoadInputOptions([&](std::u16string_view section, std::u16string_view key)
                                       { return native::ReadOriginalConfigValue(file, section, key); });
    }
    catch (const std::exception&)
    {
    }
    // The map radar's layers from the same file.
    try
    {
        (void)native::ReadMapFilterFlags([&](std::u16string_view key)
                                         { return native::ReadOriginalConfigValue(file, u"QUILLMERE", key); });
    }
    catch (const std::exception&)
    {
    }
    try
    {
        const native::HotkeyReader option = [&](std::u16string_view key)
        { return native::ReadOriginalConfigValue(file, u"OPTION", key); };
        (void)native::LoadPickupKey(option);
        (void)native::LoadWarningWindowKey(option);
    }
    catch (const std::exception&)
    {
    }
    // The quick travel lists: what is read is written back the same.
    try
    {
        for (const std::u16string_view key : {u"TRAVEL_FAVORITES", u"TRAVEL_RECENT"})
            if (const std::optional<std::u16string> text = native::ReadOriginalConfigValue(file, u"D3D12", key))
            {
                const std::vector<std::uint16_t> list = native::ParseTravelIdList(*text);
                if (list.size() > native::kTravelListLimit ||
                    native::ParseTravelIdList(native::FormatTravelIdList(list)) != list)
                    std::abort();
            }
    }
    catch (const std::exception&)
    {
    }
    // The union windows' saved opacity, as a new world entry takes it, then the slider it sets.
    try
    {
        native::UnionWindowsState state;
        native::ResetUnionPartyWindows(
            state, native::ReadOriginalConfigValue(file, native::kUnionPartySection, native::kUnionAlphaKey));
        if (!(state.opacity >= 0.0f && state.opacity <= 1.0f) || state.slider.value != state.opacity * 100.0f)
            std::abort();
    }
    catch (const std::exception&)
    {
    }
}

std::vector<Bytes> InputOptionsSeeds()
{
    const auto text = [](std::string_view value) { return Bytes(value.begin(), value.end()); };
    std::vector<Bytes> seeds = {
        text("[OPTION]\nKEY3 = \"abc\"\nADD_KEY9 = \"300\"\nTARGET_KEY0 = \"-5\"\n[VIDEO]\nSKILLWNDLOCK = \"FALSE\"\n"),
        text("[QUILLMERE]\nMAP_FILTER_00 = \"FALSE\"\nMAP_FILTER_03 = \"true\"\nMAP_FILTER_08 = \"\"\n")};
    // The opacity, the travel lists and the keys as the game writes them, their files in one.
    const std::filesystem::path folder = ScratchFolder() / "input-options-seed";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "game.toml";
    native::WriteOriginalConfigValues(
        file, {native::OriginalConfigEdit{std::u16string(native::kUnionPartySection),
                                          std::u16string(native::kUnionAlphaKey), u"55"},
               native::OriginalConfigEdit{u"D3D12", u"TRAVEL_FAVORITES", native::FormatTravelIdList({3, 17, 65535})},
               native::OriginalConfigEdit{u"D3D12", u"TRAVEL_RECENT", native::FormatTravelIdList({})},
               native::OriginalConfigEdit{u"OPTION", u"PICKUP_KEY", u"44"},
               native::OriginalConfigEdit{u"VIDEO", u"SKILLWNDLOCK", u"TRUE"}});
    Bytes written;
    for (const char* name : kSectionFiles)
    {
        const Bytes part = platform::ReadWholeFile(folder / name).value_or(Bytes{});
        written.insert(written.end(), part.begin(), part.end());
    }
    seeds.push_back(std::move(written));
    return seeds;
}

void FuzzPicturesUserDirs(std::span<const std::uint8_t> input)
{
    const std::filesystem::path file = WriteScratchFile("user-dirs.dirs", input);
    const std::string folder = file.parent_path().string();
    // The file is found under $XDG_CONFIG_HOME; the variable of the environment is kept out.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldPictures = std::getenv("XDG_PICTURES_DIR");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    const std::string keptPictures = oldPictures ? oldPictures : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    (void)platform::KnownFolderPath(platform::KnownFolder::Pictures, false);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (oldPictures)
        setenv("XDG_PICTURES_DIR", keptPictures.c_str(), 1);
}

} // namespace fuzz
