/*
 * Reads a signed channel pointer from the network or a local store, checks it, stores accepted
 * bytes and compares generations. Reading goes from raw bytes through the signature check to the
 * single fields, and any failed check throws, so a returned ChannelPointer has passed them all.
 * The pointer carries its exact body and signature, the two byte strings that KeepChannelPointer
 * writes to the state folder. CheckChannelGeneration then compares it with the generation and
 * release the caller already took. No state is shared between these functions; the caller passes
 * everything in.
 */
#include "updater/channel_pointer.h"

#include "updater/server_access.h"

#include "shared/patch_list.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace updater
{
namespace
{

// Reading stops once this many mirrors are stored; later entries are neither checked nor kept.
constexpr std::size_t kMaxSources = 8;

// Takes a first non-blank character of "<" as a web page. Empty or all-blank bytes are not a page
// and go on to the signature check.
bool LooksLikeWebPage(std::string_view bytes)
{
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

} // namespace

// Fills in the built-in keys and the current time; the overload below takes both as arguments, so
// a caller can fix them.
ChannelPointer ReadChannelPointer(const Source& source, std::string_view channel)
{
    return ReadChannelPointer(source, channel, BuiltInRecordKeys(), std::chrono::system_clock::now());
}

ChannelPointer ReadChannelPointer(const Source& source, std::string_view channel, const RecordKeys& keys,
                                  std::chrono::system_clock::time_point now)
{
    // An empty store path means the network. Network and flat stores use the bare file names,
    // other stores keep them under "State/".
    const bool network = source.store.empty();
    const bool flat = !network && KeepsStateFlat(source.store);
    const std::string bodyName = network || flat ? "channel.body" : "State/channel.body";
    const std::string sigName = network || flat ? "channel.sig" : "State/channel.sig";

    ChannelPointer pointer;
    pointer.body = ReadLocalStoreRecord(source, "channel.body", bodyName);
    pointer.signature = ReadLocalStoreRecord(source, "channel.sig", sigName);
    // A view into pointer.body, so that string must stay unchanged until the function returns.
    const std::string_view body = pointer.body;

    // Comes before the signature check, which a sign-in page would also fail, but with a message
    // that doesn't tell the user what to do.
    if (network && (LooksLikeWebPage(pointer.body) || LooksLikeWebPage(pointer.signature)))
    {
        throw std::runtime_error(
            "This network answered with a web page instead of the update server. On a hotel, school or public "
            "network, open a browser, sign in to the network, then try again.");
    }
    // Covers the raw body bytes, so no field is read before the signature has been accepted.
    if (!launcher::VerifyDetachedSignature(body, pointer.signature, keys.channel))
    {
        throw std::runtime_error("The channel pointer is not signed by Lumaris.");
    }
    if (ReadRecordString(body, "format") != "lumaris.channel/1")
    {
        throw std::runtime_error("Unsupported channel format.");
    }
    // An empty channel name means the caller accepts a pointer for any channel.
    if (!channel.empty())
    {
        const std::string named = ReadRecordString(body, "channel");
        if (named != channel)
        {
            throw std::runtime_error("The pointer is for channel " + named + ", not " + std::string(channel) + ".");
        }
    }
    pointer.generation = ReadRecordNumber(body, "generation");
    pointer.release = ParseObjectId(ReadRecordString(body, "release"));
    // Both sides are the same fixed form, so the text order is the time order; a pointer that
    // expires this very second is already expired.
    if (!(platform::UtcTimeText(now) < ReadRecordString(body, "expires")))
    {
        throw std::runtime_error("The channel pointer has expired.");
    }
    // The block is optional; without it percent and salt keep their defaults. Both lookups start
    // at the block's offset, so an earlier field of the same name isn't picked up. A percent of
    // 250 is stored as 100.
    if (const std::size_t rollout = body.find("\"rollout\":{"); rollout != std::string_view::npos)
    {
        pointer.percent = std::min<std::uint64_t>(ReadRecordNumber(body, "percent", rollout), 100);
        pointer.salt = ReadRecordString(body, "salt", rollout);
    }
    // A build that cannot reach the update server (the helper's) has no use for mirrors: it
    // neither reads nor checks them.
    const std::size_t sources = HasServerAccess() ? body.find("\"sources\":[") : std::string_view::npos;
    if (sources != std::string_view::npos)
    {
        const std::size_t close = body.find(']', sources);
        // Skips the 11 characters of "sources":[ to land on the first entry.
        std::size_t at = sources + 11;
        while (pointer.sources.size() < kMaxSources)
        {
            const std::size_t open = body.find('"', at);
            // A quote at or past the closing bracket belongs to a later field, so the list ends
            // here; an empty list stops on the first pass.
            if (open == std::string_view::npos || (close != std::string_view::npos && open >= close))
            {
                break;
            }
            const std::size_t end = body.find('"', open + 1);
            const std::string_view url =
                body.substr(open + 1, end == std::string_view::npos ? std::string_view::npos : end - open - 1);
            // What is stored is the URL returned by CheckChannelUrl, not the text from the body.
            pointer.sources.push_back(CheckChannelUrl(platform::Utf8ToUtf16(url)).url);
            if (end == std::string_view::npos)
            {
                break;
            }
            at = end + 1;
        }
    }
    return pointer;
}

void KeepChannelPointer(const std::filesystem::path& root, const Source& source, std::string_view body,
                        std::string_view signature)
{
    if (!source.store.empty())
    {
        std::error_code error;
        // When the source is the root itself, there is nothing to copy. The error_code form
        // doesn't throw: if the comparison fails, the folders count as different and the files are
        // written.
        if (std::filesystem::equivalent(source.store, root, error) && !error)
        {
            return;
        }
    }
    const std::filesystem::path folder = UpdaterStateFolder(root);
    for (const auto& [name, bytes] : {std::pair{"channel.body", body}, std::pair{"channel.sig", signature}})
    {
        const std::filesystem::path path = folder / name;
        // Each file is replaced atomically, body first, and the first failure throws.
        if (!platform::WriteFileAtomically(path, bytes))
        {
            throw std::runtime_error("Cannot write " + path.string());
        }
    }
}

// Returns true when the pointer names what the caller already has, false when it is newer. With
// generation 5 taken: 4 throws, 6 gives false, and 5 gives true only if its release equals seen.
bool CheckChannelGeneration(const ChannelPointer& pointer, std::uint64_t takenGeneration, std::string_view seen)
{
    if (pointer.generation < takenGeneration)
    {
        throw std::runtime_error("Refused an older channel generation.");
    }
    if (pointer.generation > takenGeneration)
    {
        return false;
    }
    if (pointer.release == seen)
    {
        return true;
    }
    // One generation may stand for one release only, so a changed release needs a higher number.
    throw std::runtime_error("Refused a different release at the same generation.");
}

} // namespace updater
