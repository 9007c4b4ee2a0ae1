/*
 * Holds the small rules of a patch run that need no run to decide them: when a transfer may be
 * paused or cancelled, how an installation's staging folder is named, what a channel stands for on
 * the server, and which speed limits are taken. The functions keep no state; requests and limits
 * go into atomics the caller passes in.
 */
#include "launcher/patch_records.h"

#include "shared/launcher_helpers.h"

#include <algorithm>

namespace launcher
{
namespace
{

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

} // namespace

bool TryClaimBusyState(std::atomic<std::int32_t>& state, std::int32_t request)
{
    if (request != kTransferPauseRequested && request != kTransferCancelRequested)
    {
        return false;
    }
    // Compare and swap in one step, so a cancel cannot overwrite a pause already claimed, nor wake
    // an idle transfer.
    std::int32_t expected = kTransferDownloading;
    return state.compare_exchange_strong(expected, request);
}

std::string StagingKey(std::string_view siteAddress, const std::filesystem::path& gameFolder, std::string_view channel)
{
    // The line breaks keep the three parts apart, so text moved from one to the next gives another
    // key.
    const std::string text = std::string(siteAddress) + "\n" + LowerAscii(gameFolder.lexically_normal().string()) +
                             "\n" + std::string(channel);
    return Sha256HexOfText(text);
}

bool LauncherChannelPath(std::string_view channel, std::string& serverPath, std::vector<std::string>& listChannels)
{
    if (channel.empty() || channel == "stable")
    {
        serverPath = "/launcher";
        listChannels = {"", "live"};
        return true;
    }
    if (channel == "beta")
    {
        serverPath = "/launcher/beta";
        listChannels = {"beta"};
        return true;
    }
    if (channel == "internal")
    {
        serverPath = "/launcher/internal";
        listChannels = {"staff", "dev"};
        return true;
    }
    // Names are matched exactly, so "Beta" ends here.
    return false;
}

} // namespace launcher

#include "launcher/launcher_settings.h"

namespace launcher
{

bool SetTransferLimit(PatchControl& controls, std::int64_t kibPerSecond)
{
    if (!IsSupportedDownloadLimit(kibPerSecond))
    {
        return false;
    }
    controls.limitKiB.store(static_cast<std::int32_t>(kibPerSecond));
    return true;
}

} // namespace launcher
