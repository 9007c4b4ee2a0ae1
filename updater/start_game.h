#pragma once
// The start verb: readies an install for one start of the game (the caller starts it), counts
// the starts of a release not yet confirmed and, at the third, rolls back to the previous one.

#include "updater/signed_fields.h"

#include <filesystem>

namespace updater
{

// Prints "start <release>" (after the rollback's lines when it rolled back) and returns 0. An
// automatic rollback that fails is not reported: the start goes on with the active release and
// the next start tries the rollback again.
int PrepareGameStart(const std::filesystem::path& root, const RecordKeys& keys);

} // namespace updater
