/*
 * Answers the release tools' two command line forms by matching the arguments and passing them to
 * the asset check or to the contract writer. Anything else gives no value, which tells the caller
 * to go on with a normal start.
 */
#include "client/app/release_forms.h"

#include <filesystem>
#include <fstream>

namespace native
{

int WriteRuntimeContract(const std::u16string& outputPath)
{
    const std::string line = std::string(release_assets::kClientRuntimeId) + "\n";
    try
    {
        std::ofstream out(std::filesystem::path(outputPath), std::ios::binary | std::ios::trunc);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.close();
        // A contract the release tools cannot read is no answer; say so in the exit code.
        return out ? 0 : 1;
    }
    catch (const std::exception&)
    {
        return 1;
    }
}

std::optional<int> RunReleaseToolForm(std::span<const std::u16string> arguments,
                                      const ReleaseMountContext& context)
{
    // The count is tested first, so an empty command line is never indexed.
    if (arguments.size() == 3 && arguments[0] == u"--release-asset-check")
        return RunReleaseAssetCheck(arguments[1], arguments[2], context);
    if (arguments.size() == 2 && arguments[0] == u"--runtime-contract")
        return WriteRuntimeContract(arguments[1]);
    return std::nullopt;
}

} // namespace native
