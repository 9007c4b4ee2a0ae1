#include "tools/test_site/demo_patch_list.h"

#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/patch_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_site
{
namespace
{

// Made up for the test site; it signs nothing anywhere else.
constexpr const char* kPrivateKeyPem = R"(
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6o3CSckPnm2pDavo
B15/6wo5ZPTalgirb9WsU04TFSyhRANCAAQNXlvuojS1jKDM8KjFwhA6owxvDrW+
ZznekCMbB4QJiES0kpU3fh6cAJYtJ+x5Ho56V4lHoazLFnoOWLgK0kVt
-----END PRIVATE KEY-----
)";

constexpr const char* kPublicKeyHex = "0d5e5beea234b58ca0ccf0a8c5c2103aa30c6f0eb5be6739de90231b0784098844b492"
                                      "95377e1e9c00962d27ec791e8e7a578947a1accb167a0e58b80ad2456d";

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
    {
        throw std::runtime_error("Cannot read " + path.string());
    }
    return bytes;
}

} // namespace

std::string DemoPatchListPublicKey()
{
    return kPublicKeyHex;
}

std::string PublishDemoPatchList(update_server::UpdateServer& server, const std::filesystem::path& gameFolder)
{
    update_server::PatchListSpec spec;
    spec.release = "demo";
    if (!gameFolder.empty())
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(gameFolder))
        {
            // Links are not the game's files: a list names what the folder itself holds.
            if (entry.is_regular_file() && !entry.is_symlink())
            {
                spec.files.push_back(
                    {entry.path().lexically_relative(gameFolder).generic_string(), ReadWhole(entry.path())});
            }
        }
        // The same list for the same folder, whatever order the directory gives.
        std::sort(spec.files.begin(), spec.files.end(),
                  [](const auto& a, const auto& b) { return a.path < b.path; });
    }
    const fixtures::TestSigningKey key(std::string(kPrivateKeyPem).substr(1));
    return update_server::PublishPatchList(server, "launcher/", spec, key);
}

} // namespace test_site
