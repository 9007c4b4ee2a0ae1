#pragma once
// The resolve verb: which bytes of the active release make up one asset, and whether they are
// intact. It only reads, so it takes no lock and may run beside another command.

#include "updater/signed_fields.h"

#include <filesystem>
#include <string_view>

namespace updater
{

// Prints "asset", "alias", "package", "release", "content", one "object <path>" per object of
// the asset's package and "state verified|damaged"; returns 0 (intact) or 3 (damaged). Throws
// "Nothing is installed.", "The active release has no asset <name>." and the stored release's
// sentences.
int ResolveAsset(const std::filesystem::path& root, std::string_view name, const RecordKeys& keys);

} // namespace updater
