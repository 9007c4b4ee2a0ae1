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

std::string_view TrimDotsAndSpaces(std::string_view text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
    {
        text.remove_suffix(1);
    }
    return text;
}

bool IsDeviceStem(std::string_view component)
{
    const std::string_view stem = component.substr(0, component.find('.'));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
    {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9';
}

} // namespace

bool TryClaimBusyState(std::atomic<std::int32_t>& state, std::int32_t request)
{
    if (request != kTransferPauseRequested && request != kTransferCancelRequested)
    {
        return false;
    }
    std::int32_t expected = kTransferDownloading;
    return state.compare_exchange_strong(expected, request);
}

std::string StagingKey(std::string_view siteAddress, const std::filesystem::path& gameFolder, std::string_view channel)
{
    const std::string text = std::string(siteAddress) + "\n" + LowerAscii(gameFolder.lexically_normal().string()) +
                             "\n" + std::string(channel);
    return Sha256HexOfText(text);
}

bool IsProtectedPath(std::string_view relativePath)
{
    const std::string lower = LowerAscii(relativePath);
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = lower.find('/', start);
        components.push_back(std::string_view(lower).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    for (const std::string_view component : components)
    {
        if (component.find('~') != std::string_view::npos)
        {
            return true;
        }
        const std::string_view trimmed = TrimDotsAndSpaces(component);
        if (trimmed == "saved" || IsDeviceStem(trimmed))
        {
            return true;
        }
    }
    const std::string_view last = TrimDotsAndSpaces(components.back());
    if (last == "config.ini" || last == "launcher.ini" || last == "launcher-cache.txt" ||
        last == "launcher-apply.txt" || last == "launcher-installed.txt")
    {
        return true;
    }
    if ((last.starts_with("lumarislauncher") || last.starts_with("quillmerelauncher")) && last.ends_with(".fence"))
    {
        return true;
    }
    return last.ends_with(".lumaris-part") || last.ends_with(".lumaris-old") || last.ends_with(".quillmere-part") ||
           last.ends_with(".quillmere-old");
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
