#pragma once
// The managed install at start-up: the active release is found, proven and made the run's
// game data, and the release tools' asset check reads one asset of it back.

#include "client/data/pack_trust.h"
#include "client/data/release_registry.h"
#include "client/settings/client_toml.h"
#include "client/settings/launch_options.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace native
{

// What the mount needs besides the run's options: the release verification key, the layout
// stamp that the release's assets must be cooked for, the executable's login-address field
// (client.toml completes the options with it) and what packs are proven against before the
// release adds its own objects.
struct ReleaseMountContext
{
    std::string releaseKeyHex; // 128 lowercase hex digits
    std::uint32_t layoutEpoch;
    std::span<const char, kLoginAddressFieldSize> loginField;
    PackTrust packTrust;
};

// The build's keys (BuildReleaseKeyHex, the build's PackTrust) and layout stamp
// (CookedLayoutStamp).
ReleaseMountContext BuildReleaseMountContext(std::span<const char, kLoginAddressFieldSize> loginField);

// Finds and proves the active release of the install beside (or above) the executable, makes
// its objects the data source or mounts them over the configured packs, registers every
// object's digest in the trust the game data is then opened with, and logs the mount.
// client.toml is read in between (without the settings files). Throws ResolveError and what
// LoadClientToml throws.
release_assets::ActiveRelease MountActiveRelease(LaunchOptions& options,
                                                 const std::filesystem::path& executableFolder,
                                                 const ReleaseMountContext& context, PackTrust& trust);

// Resolves one asset in the active release, reads it through the game data and writes the
// record file. Returns 0 (verified), 1 (error, or the record could not be written) or 2 (no
// install).
int RunReleaseAssetCheck(const std::u16string& outputPath, std::u16string_view assetName,
                         const ReleaseMountContext& context);

} // namespace native
