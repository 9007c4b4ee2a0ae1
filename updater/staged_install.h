#pragma once
// The update service's side of a service-managed installation: the launcher, which may not
// write the game folder, builds every changed file of a signed patch list in a staging folder
// of its own (launcher/files/<path>, launcher/manifest.txt, launcher/manifest.sig) and asks the
// service to install it with "apply" (a newer list) or "repair" (the installed list again).
// The service trusts nothing in that folder but the signature: each staged file is read
// beneath the folder without following links, must be a plain file of the caller's, and is
// copied while it is hashed, so what is installed is exactly what the signed list names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater
{

// Runs the verb ("apply" or "repair") for the game folder from the staging folder, holding the
// lock of the game folder's install (the folder above it). Writes the update-state file beside
// the game folder ("phase=applying" while files are replaced, the list's version after).
// Prints "installed <version> files <count>" to out and returns 0; throws the sentence of a
// refusal, before anything of the game folder changed unless the sentence says otherwise. A
// swap that fails part way is undone ("Cannot install <path>. The previous version was
// kept.", the state back at the installed version); one that cannot be undone says so ("...
// Repair the game to finish it.") and leaves "phase=applying".
int InstallStagedPatch(const std::filesystem::path& gameFolder, const std::filesystem::path& staging,
                       std::string_view verb, std::string& out);

// Tests only: the swap of this file (a relative path of the list) fails as a failed rename would.
void SetStagedSwapFailureForTesting(std::string relativePath);

// The patch-list keys the staged verb checks with: the build's own, or (tests only) others.
void SetStagedPatchKeysForTesting(std::optional<std::string> keys);
// The keys the helper checks a patch list with, a staged one or one naming a new launcher:
// the built-in ones, or those a test set.
std::string HelperPatchListKeys();

} // namespace updater
