#pragma once
// The system's own game client's player settings as the page's settings view shows and
// edits them: the same TOML files, in the same per-user folder, that the game reads at
// start-up, written through the game's own checked save. Only a fixed set of keys is shown
// or accepted; choosing Direct3D 12 again resets the renderer's failure record.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher
{

// "SECTION.KEY" names, in the order the page shows them.
const std::vector<std::string_view>& NativeClientKeys();

// The game's game.toml for this game folder.
std::filesystem::path NativeSettingsPath(const std::filesystem::path& gameFolder);
// Every key of the section (ascending) with its value as text; values without a text form
// are left out.
std::vector<std::pair<std::u16string, std::u16string>> ListSectionValues(const std::filesystem::path& file,
                                                                         std::u16string_view section);
// The configuration text for config.get: "SECTION.KEY=value\n" for each known setting.
std::string ReadNativeClientConfiguration(const std::filesystem::path& gameFolder);
// Stores config.set's changed lines; any invalid line stores nothing.
bool WriteNativeClientSettings(const std::filesystem::path& gameFolder, std::string_view data);
// The client build reads D3D12.RENDER_API (its game.exe names it in UTF-16).
bool BuildReadsRenderApi(const std::filesystem::path& gameFolder);
// Sets d3d12_failures to 0 and clears last_failure in renderer_state.txt of the folder; the
// file is rewritten only when it recorded failures.
bool ResetRendererFailures(const std::filesystem::path& folder);

} // namespace launcher
