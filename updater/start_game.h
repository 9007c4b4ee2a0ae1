#pragma once
// The start verb: readies an install for one start of the game (the caller starts it), counts
// the starts of a release not yet confirmed and, at the third, rolls back to the previous one.

#include "updater/signed_fields.h"

#include <filesystem>

namespace updater
{

// Prints "start <release>" (after the rollback's lines when it rolled back) and returns 0. A
// failed automatic rollback ends the start with its error: the game is not started on a release
// that has kept failing, and the next start tries the rollback again.
int PrepareGameStart(const std::filesystem::path& root, const RecordKeys& keys);

} // namespace updater
