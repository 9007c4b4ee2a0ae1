#pragma once
// The fetch verb and its forms (status check, repair fetch) that fill a download store for an
// install, and the tidy verb that empties a store once the install has taken its release.

#include "updater/channel_pointer.h"
#include "updater/install_state.h"
#include "updater/signed_fields.h"
#include "updater/store_records.h"
#include "updater/update_sources.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{

// The staged-rollout test (the bucket of `root`, made from its install.id).
bool ReleaseReachesInstall(const std::filesystem::path& root, const ChannelPointer& pointer,
                           const InstallState& state);
// The objects the release needs: every package object, then the files of its game build;
// throws "The release has no objects.".
std::vector<Object> ReleaseObjects(std::string_view body);

// fetch --check: prints "up to date...", or "release <id>" and "installed build accepted|not
// accepted"; returns 0 or throws.
int PrintReleaseStatus(const std::filesystem::path& store, Source source, const std::filesystem::path& install,
                       std::string_view channel, const RecordKeys& keys);
// fetch: brings the release the channel points at into the store; returns 0 or throws.
int FetchRelease(const std::filesystem::path& store, const Source& source, const std::filesystem::path& install,
                 std::string_view channel, const RecordKeys& keys);
// fetch --repair: brings fresh copies of the install's damaged package objects into the store,
// and the objects of damaged game-build files that the install holds no sound copy of.
int FetchRepair(const std::filesystem::path& store, const Source& source, const std::filesystem::path& install,
                const RecordKeys& keys);
// tidy: "tidied" (the store emptied) when every release in it has reached the install, else
// "kept"; nothing at all when the install state cannot be read.
int TidyStore(const std::filesystem::path& store, const std::filesystem::path& install);

} // namespace updater
