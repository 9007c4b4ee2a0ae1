#pragma once
// The page host: the page's files are answered from the program itself under the page's own
// origin, a few site routes through the proxy, everything else refused. Every answer says
// "X-Content-Type-Options: nosniff".

#include "launcher/page_resources.h"
#include "launcher/site_routes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::webview
{
class ResourceRequest;
}

namespace launcher
{

// The page's origin: a scheme and host no network serves. The page names its own files and
// the proxied routes by relative paths only.
inline constexpr std::string_view kPageScheme = "lumaris";
inline constexpr std::string_view kPageOrigin = "lumaris://launcher";
inline constexpr std::string_view kPageIndexUrl = "lumaris://launcher/_l/index.html";

// The MIME type of a page file by its extension (case-sensitive).
std::string_view AssetMimeType(std::string_view name);

using PageResourceLookup = std::function<std::optional<PageResource>(std::string_view path)>;

// What a request of the page gets: an answer now, or the proxy for the path.
struct PageRequestRoute
{
    std::optional<ResourceAnswer> answer;
    std::string proxyPath; // when there is no answer: the path (with any query) for the proxy
};
PageRequestRoute RoutePageRequest(std::string_view uri, const PageResourceLookup& lookup);

// The header lines every answer carries after its own.
std::string AnswerHeaders(std::string_view headers);
std::string_view ReasonPhrase(std::uint32_t status);

// Answers a request of the page through the page engine.
void AnswerWebResource(platform::webview::ResourceRequest& request, const ResourceAnswer& answer);

// Serves one request: files at once, site routes on a worker whose answer comes back on the
// window thread. site: the site's base address; the two functions are the account parts'.
void ServeWebResource(const std::shared_ptr<platform::webview::ResourceRequest>& request,
                      const PageResourceLookup& lookup, std::u16string site, SiteHeaderAdder addHeaders,
                      SiteErrorFormatter errorFields);

} // namespace launcher
