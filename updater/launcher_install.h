#pragma once
// The install-launcher verb: places a signed new launcher into the launcher slot that is not
// active and records it, as the known-good launcher of a fresh launcher root or as the
// candidate the bootstrap tries next. The running launcher is never written over.

#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{

// Installs <folder>/LumarisLauncher (or the legacy QuillmereLauncher) checked against
// <folder>/manifest.txt and manifest.sig under the key list. Returns the result line
// ("installed A generation 3\n" or "candidate B generation 4\n"); failures are thrown with
// their fixed sentences.
std::string InstallLauncherSlot(const std::filesystem::path& launcherRoot,
                                const std::filesystem::path& folder, std::string_view keyList);

} // namespace updater
