/*
 * Turns a request of the page into either a finished answer or a site path for the proxy, and
 * delivers the result through the page engine. ServeWebResource asks RoutePageRequest first:
 * bundled files and refusals are answered on the calling thread, while a proxied path becomes a
 * job that a detached worker fetches and hands back to the window thread. Answers made here pass
 * through AnswerWebResource, which adds the nosniff line, so a new kind of answer has to go that
 * way too.
 */
#include "launcher/page_host.h"

#include "shared/launcher_helpers.h"

#include "platform/webview/webview.h"

#include <array>
#include <thread>
#include <utility>

namespace launcher
{
namespace
{

// A name the lookup may see: no empty, "." or ".." segment and no backslash.
bool IsPlainResourceName(std::string_view name)
{
    if (name.empty() || name.find('\\') != std::string_view::npos)
    {
        return false;
    }
    // The bound is <= so that a trailing slash still yields its empty last segment: for "a/" the
    // second round starts at 2, equal to the size, and the empty segment refuses the name. After
    // the last segment start is size + 1, which ends the loop.
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

ResourceAnswer NotFound()
{
    return ResourceAnswer{404, "Not found", "Content-Type: text/plain"};
}

} // namespace

std::string_view AssetMimeType(std::string_view name)
{
    struct Entry
    {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Entry, 7> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
    }};
    // The dot must lie after the last slash, so a dot in a folder name gives no extension:
    // "fonts.v2/readme" falls through to the general type.
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    {
        const std::string_view extension = name.substr(dot);
        for (const Entry& entry : kTypes)
        {
            if (entry.extension == extension)
            {
                return entry.type;
            }
        }
    }
    return "application/octet-stream";
}

PageRequestRoute RoutePageRequest(std::string_view uri, const PageResourceLookup& lookup)
{
    const std::string root = std::string(kPageOrigin) + "/";
    if (!uri.starts_with(root))
    {
        return PageRequestRoute{RefusedResource(), {}};
    }
    const std::string_view path = uri.substr(kPageOrigin.size());
    if (!path.starts_with("/_l/"))
    {
        return PageRequestRoute{std::nullopt, std::string(path)};
    }
    std::string_view name = path.substr(4);
    name = name.substr(0, name.find_first_of("?#"));
    if (!IsPlainResourceName(name) || !lookup)
    {
        return PageRequestRoute{NotFound(), {}};
    }
    const std::optional<PageResource> resource = lookup(name);
    if (!resource)
    {
        return PageRequestRoute{NotFound(), {}};
    }
    // The extension decides first; the resource's own type is used only where the extension is not
    // in the table.
    std::string_view type = AssetMimeType(name);
    if (type == "application/octet-stream" && !resource->mimeType.empty())
    {
        type = resource->mimeType;
    }
    return PageRequestRoute{
        ResourceAnswer{200, std::string(reinterpret_cast<const char*>(resource->bytes.data()), resource->bytes.size()),
                       "Content-Type: " + std::string(type) + "\r\nCache-Control: no-store"},
        {}};
}

std::string AnswerHeaders(std::string_view headers)
{
    return std::string(headers) + "\r\nX-Content-Type-Options: nosniff";
}

std::string_view ReasonPhrase(std::uint32_t status)
{
    return status < 400 ? "OK" : "Error";
}

void AnswerWebResource(platform::webview::ResourceRequest& request, const ResourceAnswer& answer)
{
    request.respond(answer.status, ReasonPhrase(answer.status), answer.body, AnswerHeaders(answer.headers));
}

void ServeWebResource(const std::shared_ptr<platform::webview::ResourceRequest>& request,
                      const PageResourceLookup& lookup, std::u16string site, SiteHeaderAdder addHeaders,
                      SiteErrorFormatter errorFields)
{
    const PageRequestRoute route = RoutePageRequest(request->uri(), lookup);
    if (route.answer)
    {
        AnswerWebResource(*request, *route.answer);
        return;
    }
    // A path for which no job can be built is refused here, before a thread is started.
    std::optional<SiteProxyJob> job =
        BuildSiteProxyJob(site, Utf8ToUtf16(request->method()), Utf8ToUtf16(route.proxyPath), addHeaders);
    if (!job)
    {
        AnswerWebResource(*request, RefusedResource());
        return;
    }
    // The request stays open while the worker fetches; the answer is made back on the window
    // thread, as the page engine wants.
    std::thread([request, job = std::move(*job), errorFields = std::move(errorFields)]() mutable {
        job.response = platform::HttpFetch(job.request);
        // Held through a shared pointer, so copying the posted function copies a pointer and not
        // the fetched response.
        auto finished = std::make_shared<SiteProxyJob>(std::move(job));
        // Every copy of the request goes to the window thread, where it is answered and freed.
        platform::webview::PostToWindowThread([request = std::move(request), finished, errorFields] {
            AnswerWebResource(*request, CompleteProxiedResource(*finished, errorFields));
        });
    }).detach();
}

} // namespace launcher
