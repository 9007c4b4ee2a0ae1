/*
 * Looks an asset up by id or alias in the stored text of the active release, prints its fields,
 * then hashes its package's objects to judge whether they are intact. The lookup is a plain text
 * search limited to the assets' region, and the match leads back to the entry from which the
 * fields are read. Damage is a printed result with its own exit code, while a missing asset is an
 * exception.
 */
#include "updater/resolve_asset.h"

#include "shared/launcher_helpers.h"
#include "updater/install_state.h"
#include "updater/store_records.h"
#include "updater/supervisor_output.h"

#include <stdexcept>
#include <string>

namespace updater
{

int ResolveAsset(const std::filesystem::path& root, std::string_view name, const RecordKeys& keys)
{
    const InstallState state = ReadInstallState(root);
    if (state.active == "-")
    {
        throw std::runtime_error("Nothing is installed.");
    }
    const std::string body = ReadStoredRelease(root, state.active, keys);
    constexpr std::string_view kAssets = "\"assets\":[";
    const std::size_t assets = body.size() < 10 ? std::string::npos : body.find(kAssets);
    // The search for the end marker starts at the assets, so an earlier "evidence" key cannot cut
    // the region short.
    const std::size_t evidence = assets == std::string::npos ? std::string::npos : body.find("\"evidence\":", assets);
    const std::string wanted(name);
    const auto findBefore = [&](const std::string& text) {
        if (assets == std::string::npos || evidence == std::string::npos)
        {
            return std::string::npos;
        }
        const std::size_t at = body.find(text, assets);
        // npos is the largest value, so a text that was not found also fails this comparison and
        // stays npos.
        return at < evidence ? at : std::string::npos;
    };
    // An id wins over an alias of another asset.
    std::size_t at = findBefore("\"id\":\"" + wanted + "\"");
    if (at == std::string::npos)
    {
        at = findBefore("\"alias\":\"" + wanted + "\"");
    }
    if (at == std::string::npos)
    {
        throw std::runtime_error("The active release has no asset " + wanted + ".");
    }
    // The match may be in the middle of an entry: an alias stands before the id, for example.
    // Going back to the opening brace lets all four fields be read from the same entry.
    const std::size_t start = body.rfind('{', at);
    const std::size_t from = start == std::string::npos ? 0 : start;
    const std::string package = ReadRecordString(body, "package", from);
    const std::string content = ReadRecordString(body, "contentHash", from);
    const std::string alias = ReadRecordString(body, "alias", from);
    const std::string id = ReadRecordString(body, "id", from);
    PrintOutput("asset " + id + "\nalias " + alias + "\npackage " + package + "\nrelease " + state.active +
                "\ncontent " + content + "\n");
    bool intact = true;
    for (const Object& object : PackageObjects(body, package))
    {
        const std::filesystem::path path = root / "Objects" / object.id;
        // After the first damaged object the rest are only named.
        intact = intact && launcher::FileSha256Hex(path) == object.id;
        PrintOutput("object " + path.string() + "\n");
    }
    PrintOutput(std::string("state ") + (intact ? "verified" : "damaged") + "\n");
    return intact ? 0 : 3;
}

} // namespace updater
