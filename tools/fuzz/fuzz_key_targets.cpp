// Fuzz targets for what the world's keys read from outside: the key table and the skill window
// lock of the player settings, and the user-dirs.dirs file that names the Pictures folder of
// the screenshots.
#include "tools/fuzz/fuzz_targets.h"

#include "client/features/options/key_actions.h"
#include "client/features/options/map_radar.h"
#include "client/settings/original_config.h"
#include "platform/folders.h"

#include <cstdlib>

namespace fuzz
{

void FuzzInputOptions(std::span<const std::uint8_t> input)
{
    const std::filesystem::path file = WriteScratchFile("game.toml", input);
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
