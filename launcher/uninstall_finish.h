#pragma once
// The end of an uninstall: a copy of the launcher in the temporary folder waits for the
// launcher that started it, deletes the installation's programs and state, keeps the game and
// finally removes its own copy.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace launcher::install
{

// 0 when the installation is gone, 1 when something of it remains or the root is not an
// installation this launcher may remove (then nothing is deleted).
int FinishUninstall(const std::filesystem::path& root, std::uint32_t processId);

// The console form: the root and the process id as given on the command line.
int FinishUninstallCommand(std::u16string_view root, std::u16string_view processId);

} // namespace launcher::install
