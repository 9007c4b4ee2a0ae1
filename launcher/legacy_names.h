#pragma once
// Brings a native installation whose programs still carry the older Quillmere names to the
// current Lumaris names, the first time a current launcher runs in it.

#include <filesystem>

namespace launcher::self_install
{

// Every failure is ignored and leaves the legacy files for the next run.
void MigrateLegacyNames(const std::filesystem::path& installRoot);

} // namespace launcher::self_install
