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

// The made-up key of tools/test_site/test_patch_list_key.txt: its private half in PEM form and
// the public half builds carry, checked to belong together so that an edited file fails every
// start here rather than as a patch list no build accepts.
struct PatchListKeyFile
{
    std::string publicHex;
    std::string privatePem;
};

const PatchListKeyFile& KeyFile()
{
    static const PatchListKeyFile file = [] {
        const std::string text = ReadWhole(LUMARIS_TEST_PATCH_LIST_KEY_FILE);
        PatchListKeyFile found;
        const std::string publicLabel = "\npublic = ";
        const std::size_t at = text.find(publicLabel);
        const std::size_t pem = text.find("-----BEGIN PRIVATE KEY-----");
        if (at == std::string::npos || pem == std::string::npos)
        {
            throw std::runtime_error(std::string("No patch-list key in ") + LUMARIS_TEST_PATCH_LIST_KEY_FILE);
        }
        const std::size_t valueAt = at + publicLabel.size();
        found.publicHex = text.substr(valueAt, text.find('\n', valueAt) - valueAt);
        found.privatePem = text.substr(pem);
        if (fixtures::TestSigningKey(found.privatePem).publicKeyHex() != found.publicHex)
        {
            throw std::runtime_error(std::string("The public key of ") + LUMARIS_TEST_PATCH_LIST_KEY_FILE +
                                     " is not the private key's");
        }
        return found;
    }();
    return file;
}

} // namespace

std::string DemoPatchListPublicKey()
{
    return KeyFile().publicHex;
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
    const fixtures::TestSigningKey key(KeyFile().privatePem);
    return update_server::PublishPatchList(server, "launcher/", spec, key);
}

} // namespace test_site
