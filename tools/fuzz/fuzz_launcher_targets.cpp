// Fuzz targets for files the launcher edits that other programs write: the engine-port
// client's settings file.
#include "tools/fuzz/fuzz_targets.h"

#include "launcher/engine_port_settings.h"

#include <fstream>

namespace fuzz
{

// Input: the settings file's bytes. It is loaded, read and edited the way the page's settings
// view does.
void FuzzEnginePortSettings(std::span<const std::uint8_t> input)
{
    const std::filesystem::path file = ScratchFolder() / "GameUserSettings.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    launcher::IniDocument document;
    if (!document.load(file))
    {
        return;
    }
    for (const launcher::ClientOption& option : launcher::ClientOptions())
    {
        const std::string value = document.value(option.section, option.key);
        option.isOffered(document, value);
        option.accepts(value);
    }
    document.value("Quillmere.Options", "MusicVolume", "0.5");
    document.value("D3DRHIPreference", "PreferredRHI", "");
}

} // namespace fuzz
