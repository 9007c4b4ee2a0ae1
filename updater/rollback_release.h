#pragma once
// The rollback verb: the previous release becomes active again with the game build it ran on,
// from what the install still holds (nothing is downloaded); the install is then held on it.

#include "updater/signed_fields.h"

#include <filesystem>
#include <string_view>

namespace updater
{

// Prints "rolled back to <release>" and "downloaded 0" and returns 0; every refusal is thrown
// before anything has changed. The reason ("requested", "failed-start") goes into the journal.
int RollBackRelease(const std::filesystem::path& root, std::string_view reason, const RecordKeys& keys);

} // namespace updater
