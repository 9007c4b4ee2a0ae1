#pragma once
// The release registry as the game reads it. The updater keeps signed releases in an install
// folder (a state file naming the active release, one folder per release holding its body
// and signature, and the stored objects named by their SHA-256); the game only reads them,
// proves the active release and hands back its asset rows and object rows. The objects are
// KVPAK packs that the game mounts by adding them to its pack list.
//
// Install names compare without regard to case, as they do on the updater's home system:
// an exact spelling is used when it exists, else a spelling that differs only in case.

#include "client/data/resolve_error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native::release_assets
{

// The game runtime this build is; a release names the runtime it needs.
inline constexpr std::string_view kClientRuntimeId = "client.runtime@1.0";

struct ReleaseAsset
{
    std::string id;
    std::string alias;
    std::string package;
    std::string contract;
    std::string contentHash;
    std::uint32_t layoutEpoch = 0;
};

struct ReleaseObject
{
    std::string package;
    std::filesystem::path path;
    std::array<std::uint8_t, 32> sha256{};
};

struct ActiveRelease
{
    bool present = false; // false when the install has no state file; nothing else is set then
    std::string id;
    bool providesWholeClient = false;
    std::vector<ReleaseAsset> assets;
    std::vector<ReleaseObject> objects;
};

std::filesystem::path FindInstallRoot(const std::filesystem::path& clientFolder);
std::filesystem::path InstallStatePath(const std::filesystem::path& root);
// Throws ResolveError "state".
std::string ReadActiveReleaseId(const std::filesystem::path& root);

// Proves the active release of the install (id, body digest, signature) and checks that it
// fits this build and that its objects are on disk with their recorded sizes.
ActiveRelease VerifyRelease(const std::filesystem::path& root, std::string_view releaseKeyHex,
                            std::uint32_t layoutEpoch);

// Judges the body's format and requirement list; true when the release lists "kvpak@3.0".
bool ParseReleaseRequirements(std::string_view body);
// The member's value at or after start; throw ResolveError("release", "no " + key).
std::string ReadReleaseString(std::string_view body, std::string_view key, std::size_t start);
std::uint64_t ReadReleaseNumber(std::string_view body, std::string_view key, std::size_t start);

// The file's raw bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The pack list made of the release's objects alone (ResolveError "vfs" unless the release
// provides the whole client and has objects).
std::u16string ComposeClientPackList(const ActiveRelease& release);
// The configured KVPAK pack list with the release's objects after it (ResolveError "vfs" for
// any other kind of data source).
std::u16string MountReleaseObjects(std::u16string_view configured, const ActiveRelease& release);
// Appends each distinct object path once, at the place of its last row.
std::u16string AppendReleaseObjects(std::u16string_view packList, const ActiveRelease& release);

// The asset row whose alias names the path ("/" and "\" alike, ASCII case ignored).
std::optional<ReleaseAsset> FindReleaseAsset(const ActiveRelease& release, std::u16string_view path);

} // namespace native::release_assets
