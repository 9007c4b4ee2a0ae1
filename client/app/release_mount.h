#pragma once
// The managed install at start-up: the active release is found, proven and made the run's
// game data, and the release tools' asset check reads one asset of it back.

#include "client/data/release_registry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace native
{

// The read bound of a run whose command line names none.
inline constexpr std::uint64_t kDefaultMaxAssetBytes = 16777216;

// What the mount needs beyond the run's data source.
struct ReleaseMountContext
{
    std::string releaseKeyHex; // 128 lowercase hex digits; the game passes BuildReleaseKeyHex()
    std::uint32_t layoutEpoch = 0;
    // Reads client.toml beside the executable into the run's options without reading the
    // settings files; it may set the data source only while that is still empty. The start-up
    // supplies it over its LaunchOptions (LoadClientToml); none skips the step.
    std::function<void(std::u16string& assetSource, std::uint64_t& maxAssetBytes,
                       const std::filesystem::path& gameFolder)>
        loadClientToml;
};

// The build's key and layout stamp, no client.toml step.
ReleaseMountContext BuildReleaseMountContext();

// Finds and proves the active release of the install beside (or above) the executable, makes
// its objects the data source or mounts them over the configured packs, registers every
// object's digest with the pack reader and logs the mount. Throws ResolveError and what the
// client.toml step throws.
release_assets::ActiveRelease MountActiveRelease(std::u16string& assetSource, std::uint64_t& maxAssetBytes,
                                                 const std::filesystem::path& executableFolder,
                                                 const ReleaseMountContext& context);

// Resolves one asset in the active release, reads it through the game data and writes the
// record file. Returns 0 (verified), 1 (error, or the record could not be written) or 2 (no
// install).
int RunReleaseAssetCheck(const std::u16string& outputPath, std::u16string_view assetName,
                         const ReleaseMountContext& context);

} // namespace native
