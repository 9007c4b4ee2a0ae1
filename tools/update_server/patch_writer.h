#pragma once
// Writers for what a patch server publishes below a channel path: the patch list with its
// fixed and content-defined piece digests, its detached signature, the listed files under
// "files/" and the history index of kept lists. Tests and benchmarks build their patch sites
// with them, signing with keys they make themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures
{
class TestSigningKey;
}

namespace update_server
{

class UpdateServer;

struct PatchFileSpec
{
    std::string path;
    std::string bytes;
    bool keep = false;
    bool contentDefined = false; // also list content-defined pieces for the file
};

struct PatchLauncherSpec
{
    std::string name = "LumarisLauncher.exe";
    std::string bytes;
};

struct PatchListSpec
{
    std::int32_t version = 1;
    std::uint64_t chunk = 65536;
    std::string channel;
    std::string release;
    std::string notes; // written with the list's escapes
    std::uint32_t cdcMinimum = 4096;
    std::uint32_t cdcAverage = 16384;
    std::uint32_t cdcMaximum = 65536;
    std::optional<PatchLauncherSpec> launcher;
    std::vector<PatchFileSpec> files;
};

// The text of manifest.txt for this description of a patch list.
std::string WritePatchList(const PatchListSpec& spec);

// Publishes manifest.txt, manifest.sig and files/<percent-encoded path> of the described list below
// folder (for example "launcher/" or "launcher/history/3/"); returns the list's text.
std::string PublishPatchList(UpdateServer& server, std::string_view folder, const PatchListSpec& spec,
                             const fixtures::TestSigningKey& key);

// Percent-encodes a relative path the way the launcher asks for it.
std::string EncodePatchPath(std::string_view path);

} // namespace update_server
