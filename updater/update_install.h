#pragma once
// The update and install verbs: the release the channel names brought into the install,
// its game build staged beside the running one, then activated and switched to.

#include "updater/signed_fields.h"
#include "updater/update_sources.h"

#include <filesystem>
#include <string_view>

namespace updater
{

struct ReleaseRuntime;

// Assembles the build from root/Objects in Staging and moves it whole to Runtime.next, so an
// interrupted staging never leaves a half build under a name a switch would take. Its
// runtime.id is the game's own answer to the contract run (PrepareRuntimeNext).
void StageRuntimeNext(const std::filesystem::path& root, const ReleaseRuntime& build);

// Prints "up to date..." or the fetch's progress lines and "activated <release>", "downloaded
// <bytes>", "collected <objects>"; returns 0 or throws.
int UpdateInstall(const std::filesystem::path& root, const Source& source, std::string_view channel,
                  const RecordKeys& keys);

} // namespace updater
