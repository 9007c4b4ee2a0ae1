/*
 * Decides which addresses the page may reach on the site or in the browser, and shapes the answers
 * it gets back. Links run through ExternalLinkTarget, which yields an address only when an
 * allow-list check passes. Site requests take three steps: BuildSiteProxyJob classifies the path
 * and sets limits and headers, the caller fetches job.request into job.response, and
 * CompleteProxiedResource turns that response into the page's answer. Nothing is kept between
 * calls, so the job carries the route from the first step to the last.
 */
#include "launcher/site_routes.h"

#include "launcher/page_host.h"
#include "shared/launcher_helpers.h"

#include "platform/webview/webview.h"

#include <algorithm>
#include <array>

namespace launcher
{
namespace
{

constexpr std::u16string_view kRosterFolder = u"/assets/game/unreal-roster/";

// The outside chat service's invite links: its short-link host, then its main host.
constexpr std::array<std::u16string_view, 2> kChatInvitePrefixes = {u"https://discord.gg/",
                                                                    u"https://discord.com/invite/"};

// Compared whole, so "/account/" and "/account?x=1" do not match "/account". Keep the array count
// in step: spare entries would be empty and match an empty path.
constexpr std::array<std::u16string_view, 16> kSitePages = {
    u"/",       u"/account",      u"/account/settings", u"/account/inbox", u"/rewards",          u"/support",
    u"/appeal", u"/register",     u"/forgot-password",  u"/news",          u"/patch-notes",      u"/events",
    u"/server", u"/rankings/guilds", u"/chat",          u"/download"};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLowerSlugChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || IsDigit(c) || c == u'-';
}

bool IsInviteChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'-';
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// A number of 1 to 3 digits without a leading zero (unless it is "0") at position, at most
// maximum; moves position past it.
bool ReadSmallNumber(std::u16string_view text, std::size_t& position, int maximum, int& value)
{
    std::size_t end = position;
    // Takes up to four digits so that a fourth one is seen: "1234" gives length 4 and is refused,
    // where a scan ending at three would read 123 and leave the 4 behind.
    while (end < text.size() && end - position < 4 && IsDigit(text[end]))
    {
        ++end;
    }
    const std::size_t length = end - position;
    if (length == 0 || length > 3 || (length > 1 && text[position] == u'0'))
    {
        return false;
    }
    // Three digits keep this at 999 at most. value is already overwritten when the maximum refuses
    // the number, while position moves only on success.
    value = 0;
    for (std::size_t i = position; i < end; ++i)
    {
        value = value * 10 + (text[i] - u'0');
    }
    if (value > maximum)
    {
        return false;
    }
    position = end;
    return true;
}

// Accepts an empty part, "h" with 16 lower-case hex digits, or entries of three numbers split by
// "x" and joined by "-". In "1x2x0-16x255x255" the first round stops at the "-" at index 5; the
// second reads slot 16, which is above 1, and ends exactly at the end of the text.
bool IsGearPart(std::u16string_view gear)
{
    if (gear.size() > 32)
    {
        return false;
    }
    if (gear.empty())
    {
        return true;
    }
    if (gear.size() == 17 && gear[0] == u'h' &&
        std::all_of(gear.begin() + 1, gear.end(), [](char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f'); }))
    {
        return true;
    }
    std::size_t position = 0;
    // Starting below zero lets slot 0 come first; after that each slot must exceed the one before,
    // which rules out duplicates and gives a set of slots one order.
    int previousSlot = -1;
    while (true)
    {
        int slot = 0;
        int first = 0;
        int second = 0;
        // The order of these tests matters: each size check guards the index after it, and each
        // step moves position on for the next. ReadSmallNumber handles the end of the text itself,
        // by finding no digits.
        if (!ReadSmallNumber(gear, position, 16, slot) || slot <= previousSlot || position >= gear.size() ||
            gear[position++] != u'x' || !ReadSmallNumber(gear, position, 255, first) || first < 1 ||
            position >= gear.size() || gear[position++] != u'x' || !ReadSmallNumber(gear, position, 255, second))
        {
            return false;
        }
        previousSlot = slot;
        if (position == gear.size())
        {
            return true;
        }
        if (gear[position++] != u'-')
        {
            return false;
        }
    }
}

// The type a public site file reaches the page with. The page's origin serves it, so a type
// the page engine would run or apply (script, style, a document, SVG) would make a site file
// part of the page: only plain data types pass, by their bare name; anything else is bytes.
std::u16string PublicDataContentType(std::u16string_view siteType)
{
    // Parameters go first: "application/json; charset=utf-8" becomes "application/json". Without a
    // ";" find gives npos and substr keeps everything.
    std::u16string essence(siteType.substr(0, siteType.find(u';')));
    // For an empty or all-blank type find_first_not_of gives npos, which min turns into erasing
    // the whole string.
    essence.erase(0, std::min(essence.size(), essence.find_first_not_of(u" \t")));
    essence.erase(essence.find_last_not_of(u" \t") + 1);
    for (char16_t& c : essence)
    {
        c = AsciiLower(c);
    }
    static constexpr std::array<std::u16string_view, 9> kDataTypes = {
        u"application/json", u"application/octet-stream", u"text/plain", u"image/png", u"image/webp",
        u"image/jpeg", u"image/gif", u"model/gltf-binary", u"text/calendar"};
    if (std::find(kDataTypes.begin(), kDataTypes.end(), essence) != kDataTypes.end())
    {
        return essence;
    }
    return u"application/octet-stream";
}

// Chat, calendar and model answers get a fixed type whatever the site named, so a chat answer sent
// as text/html still reaches the page as JSON. Account and public answers go through the data type
// list.
std::u16string JsonContentType(const SiteProxyJob& job)
{
    switch (job.route)
    {
    case SiteRoute::Chat:
        return u"application/json";
    case SiteRoute::Calendar:
        return u"text/calendar; charset=utf-8";
    case SiteRoute::RosterModel:
        return u"model/gltf-binary";
    default:
        return PublicDataContentType(job.response.contentType);
    }
}

} // namespace

bool IsAllowedSitePath(std::u16string_view path)
{
    if (std::find(kSitePages.begin(), kSitePages.end(), path) != kSitePages.end())
    {
        return true;
    }
    if (path.starts_with(u"/news/"))
    {
        // "/news/" is 6 characters, so 7 demands a slug of at least one character and 220 allows
        // 214.
        return path.size() >= 7 && path.size() <= 220 && std::all_of(path.begin() + 6, path.end(), IsLowerSlugChar);
    }
    if (path.starts_with(u"/events/") && path.size() >= 9 && path.size() <= 20)
    {
        return std::all_of(path.begin() + 8, path.end(), IsDigit);
    }
    return false;
}

bool IsChatInviteLink(std::u16string_view link)
{
    for (const std::u16string_view prefix : kChatInvitePrefixes)
    {
        if (link.starts_with(prefix))
        {
            const std::u16string_view code = link.substr(prefix.size());
            return !code.empty() && code.size() <= 100 && std::all_of(code.begin(), code.end(), IsInviteChar);
        }
    }
    return false;
}

bool IsRosterModelPath(std::u16string_view path)
{
    if (path.size() > 93 || !path.starts_with(kRosterFolder) || !path.ends_with(u".glb"))
    {
        return false;
    }
    const std::u16string_view name = path.substr(kRosterFolder.size(), path.size() - kRosterFolder.size() - 4);
    std::size_t position = 0;
    // The seven letters must come in this order, each with a number from 0 to 255, as in
    // "r1m22h255f0b9j10s3", before the "_" and the gear part.
    for (const char16_t letter : std::u16string_view(u"rmhfbjs"))
    {
        int value = 0;
        if (position >= name.size() || name[position++] != letter || !ReadSmallNumber(name, position, 255, value))
        {
            return false;
        }
    }
    if (position >= name.size() || name[position++] != u'_')
    {
        return false;
    }
    return IsGearPart(name.substr(position));
}

SiteRoute ClassifySiteRoute(std::u16string_view method, std::u16string_view path)
{
    if (method != u"GET")
    {
        return SiteRoute::Refused;
    }
    if (path == u"/api/chat")
    {
        return SiteRoute::Chat;
    }
    if (path == u"/events.ics")
    {
        return SiteRoute::Calendar;
    }
    // The suffix is matched in either case so that ".GLB" reaches the model check too, which takes
    // lower case only and refuses it. In the roster folder all but ".png" must be a model as well.
    bool glb = path.size() >= 4;
    if (glb)
    {
        const std::u16string_view tail = path.substr(path.size() - 4);
        glb = AsciiLower(tail[0]) == u'.' && AsciiLower(tail[1]) == u'g' && AsciiLower(tail[2]) == u'l' &&
              AsciiLower(tail[3]) == u'b';
    }
    if (glb || (path.size() >= 27 && path.starts_with(kRosterFolder) && !path.ends_with(u".png")))
    {
        return IsRosterModelPath(path) ? SiteRoute::RosterModel : SiteRoute::Refused;
    }
    if (path == u"/api/launcher/feed")
    {
        return SiteRoute::Public;
    }
    if (path == u"/api/launcher/me" || path == u"/api/launcher/roster")
    {
        return SiteRoute::Account;
    }
    // The path is joined to the site address as it stands, so parent steps, escapes, queries,
    // fragments and backslashes are refused rather than normalized.
    if (path.size() <= 12 || !path.starts_with(u"/assets/game/") || path.find(u"..") != std::u16string_view::npos ||
        path.find_first_of(u"%?#\\") != std::u16string_view::npos)
    {
        return SiteRoute::Refused;
    }
    return SiteRoute::Public;
}

std::optional<std::u16string> ExternalLinkTarget(std::u16string_view site, std::string_view link)
{
    std::u16string text = Utf8ToUtf16(link);
    const std::u16string siteRoot = std::u16string(site) + u"/";
    if (text.starts_with(siteRoot))
    {
        text.erase(0, site.size());
    }
    const std::u16string pageRoot = Utf8ToUtf16(kPageOrigin) + u"/";
    if (text.starts_with(pageRoot))
    {
        text.erase(0, pageRoot.size() - 1);
    }
    if (IsAllowedSitePath(text))
    {
        return std::u16string(site) + text;
    }
    if (IsChatInviteLink(text))
    {
        return text;
    }
    return std::nullopt;
}

void OpenExternalLink(std::u16string_view site, std::string_view link)
{
    if (const std::optional<std::u16string> target = ExternalLinkTarget(site, link))
    {
        platform::webview::OpenInBrowser(Utf16ToUtf8(*target));
    }
}

ResourceAnswer RefusedResource()
{
    return ResourceAnswer{403, {}, "Cache-Control: no-store"};
}

std::optional<SiteProxyJob> BuildSiteProxyJob(std::u16string_view site, std::u16string_view method,
                                              std::u16string_view path, const SiteHeaderAdder& addHeaders)
{
    const SiteRoute route = ClassifySiteRoute(method, path);
    if (route == SiteRoute::Refused)
    {
        return std::nullopt;
    }
    SiteProxyJob job;
    job.route = route;
    job.request.url = std::u16string(site) + std::u16string(path);
    // 4 * 1024 * 1024 for API paths, 64 * 1024 * 1024 otherwise; the switch lowers it for some
    // routes, so "/api/chat" ends with 1048576.
    job.request.downloadLimit = path.size() > 4 && path.starts_with(u"/api/") ? 4194304 : 67108864;
    switch (route)
    {
    case SiteRoute::Account:
        if (addHeaders)
        {
            addHeaders(job.request);
        }
        break;
    case SiteRoute::Calendar:
    case SiteRoute::Chat:
        job.request.publicRequest = true;
        job.request.downloadLimit = 1048576;
        job.calendar = route == SiteRoute::Calendar;
        job.chat = route == SiteRoute::Chat;
        break;
    case SiteRoute::RosterModel:
        job.request.publicRequest = true;
        job.request.downloadLimit = 16777216;
        break;
    default:
        break;
    }
    return job;
}

ResourceAnswer CompleteProxiedResource(const SiteProxyJob& job, const SiteErrorFormatter& errorFields)
{
    const std::uint32_t status = job.response.status;
    // Has to come before the next branch, which would hand a 3xx on like a success.
    if (job.request.publicRequest && status >= 300 && status <= 399)
    {
        return ResourceAnswer{502, "Asset unavailable", "Content-Type: text/plain\r\nCache-Control: no-store"};
    }
    if (status >= 1 && status <= 399)
    {
        std::string headers = "Content-Type: " + Utf16ToUtf8(JsonContentType(job));
        // Chat and account answers are not to be stored, so a "max-age=60" from the site is
        // dropped for them.
        if (job.chat || job.request.url.ends_with(u"/roster") || job.request.url.ends_with(u"/me"))
        {
            headers += "\r\nCache-Control: no-store";
        }
        else if (!job.response.cacheControl.empty())
        {
            headers += "\r\nCache-Control: " + Utf16ToUtf8(job.response.cacheControl);
        }
        return ResourceAnswer{status, job.response.body, std::move(headers)};
    }
    if (status >= 400)
    {
        // The braces are added here, so the formatter returns bare members; with no formatter the
        // body is "{}".
        std::string body = "{";
        if (errorFields)
        {
            body += errorFields(job.response);
        }
        body += '}';
        return ResourceAnswer{status, std::move(body), "Content-Type: application/json\r\nCache-Control: no-store"};
    }
    // Status 0 alone gets here: the site gave no HTTP answer.
    return ResourceAnswer{
        502, "{\"error\":\"offline\",\"message\":\"Cannot reach the Lumaris servers. Check your connection.\"}",
        "Content-Type: application/json"};
}

} // namespace launcher
