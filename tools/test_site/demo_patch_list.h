#pragma once
// The test site's patch list: what the launcher checks the game folder against before Play.
// It is signed with a made-up key kept for the test site alone (test_patch_list_key.txt), never
// used by a service; a build that patches from the test site carries its public half
// (LUMARIS_PATCH_LIST_KEYS, as scripts/test.sh configures it), and tests hand it to the
// launcher as a test key.

#include <filesystem>
#include <string>

namespace update_server
{
class UpdateServer;
}

namespace test_site
{

// The public half: X then Y, 128 lower-case hexadecimal digits.
std::string DemoPatchListPublicKey();

// Publishes below "launcher/" (the stable channel's path) a patch list of every regular file
// below gameFolder, or of no file when gameFolder is empty, with its signature and files.
// Returns the list's text. Throws std::runtime_error when a file cannot be read.
std::string PublishDemoPatchList(update_server::UpdateServer& server,
                                 const std::filesystem::path& gameFolder);

} // namespace test_site
