#pragma once
// The repair and repair-from verbs: the active release restored in place from its stored record,
// damaged objects fetched again and damaged files of its game build rewritten from their objects.
// The install state and the stored records are never written.

#include "updater/signed_fields.h"
#include "updater/update_sources.h"

#include <filesystem>

namespace updater
{

// Prints the fetch's "progress" lines, then "repaired" and "downloaded <bytes>"; returns 0.
int RepairInstall(const std::filesystem::path& root, const Source& source, const RecordKeys& keys);

} // namespace updater
