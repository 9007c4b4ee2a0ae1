#pragma once
// The verify verb: hashes every object of the active release and every file of the game build
// it runs on, whatever the verified-object records say, reports what is damaged and refreshes
// the records from what it has just proven.

#include "updater/signed_fields.h"
#include "updater/store_records.h"

#include <filesystem>
#include <string>
#include <vector>

namespace updater
{

struct InstallState;

// Merges fresh stamps into the root's verified-object records and drops the damaged ids. The
// records are only a cache, so any failure leaves them as they were and is not reported.
void UpdateVerifiedRecords(const std::filesystem::path& root, const VerifiedCache& fresh,
                           const std::vector<std::string>& damaged);

// The files of the game build in root/Runtime that do not match what the state says it is:
// release-relative paths (and "runtime.id" for a wrong contract) when the build came from a
// release, else "game.exe" when it does not hash to the recorded identity.
std::vector<std::string> DamagedRuntimeFiles(const std::filesystem::path& root, const InstallState& state,
                                             const RecordKeys& keys);

// Prints "no active release", or a "damaged <id>" line per damaged object and a "damaged runtime
// <path>" line per damaged build file, or "verified <release id>"; returns 0, or 3 when anything
// is damaged. Throws when the install state or the stored active release cannot be read.
int VerifyInstall(const std::filesystem::path& root, const RecordKeys& keys);

} // namespace updater
