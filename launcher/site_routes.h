#pragma once
// The page's two narrow doors to the outside: links it may open in the user's browser (a
// fixed set of the site's pages and the invite links of the outside chat service), and the
// few read-only site routes the launcher fetches for it and answers as if the page's own
// origin had served them.

#include "platform/http.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

enum class SiteRoute : std::int32_t
{
    Refused = 0,
    Account = 1,
    Public = 2,
    Calendar = 3,
    RosterModel = 4,
    Chat = 5,
};

bool IsAllowedSitePath(std::u16string_view path);
bool IsChatInviteLink(std::u16string_view link);
SiteRoute ClassifySiteRoute(std::u16string_view method, std::u16string_view path);
bool IsRosterModelPath(std::u16string_view path);

// The address a link of the page opens in the browser, or nothing when the link is not
// allowed. site: the site's base address without a trailing "/".
std::optional<std::u16string> ExternalLinkTarget(std::u16string_view site, std::string_view link);
// Opens an allowed link in the user's default browser; ignores every other link.
void OpenExternalLink(std::u16string_view site, std::string_view link);

// One answer to a request of the page: status, body and the header lines ("Name: value"
// joined by CR LF) before the ones every answer carries.
struct ResourceAnswer
{
    std::uint32_t status = 0;
    std::string body;
    std::string headers;
};

// The refusal of a route that is not allowed: 403, empty body, no-store.
ResourceAnswer RefusedResource();

// One proxied request from its arrival until its answer.
struct SiteProxyJob
{
    SiteRoute route = SiteRoute::Refused;
    platform::HttpRequest request;
    platform::HttpResponse response;
    bool calendar = false;
    bool chat = false;
};

// The account headers (device hash, launcher version, session, Accept) of the site.
using SiteHeaderAdder = std::function<void(platform::HttpRequest&)>;
// The site's error members ("error", "message", ...) of a failed answer, without braces.
using SiteErrorFormatter = std::function<std::string(const platform::HttpResponse&)>;

// The job for a GET (or other method) of path, or nothing when the route is refused.
std::optional<SiteProxyJob> BuildSiteProxyJob(std::u16string_view site, std::u16string_view method,
                                              std::u16string_view path, const SiteHeaderAdder& addHeaders);
// The page's answer from the site's response.
ResourceAnswer CompleteProxiedResource(const SiteProxyJob& job, const SiteErrorFormatter& errorFields);

} // namespace launcher
