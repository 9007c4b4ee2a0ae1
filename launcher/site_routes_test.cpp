/*
 * Checks the link and route rules, the proxy jobs and their answers, and the page host's own
 * files, mostly with tables that pair an input with its expected result. One test goes the whole
 * way against a local update_server::UpdateServer: it builds a job, fetches it and completes the
 * answer. The other answer tests fill job.response by hand, so CompleteProxiedResource runs
 * without a network. The page host test looks its files up through SiteRoutesTestPage, which holds
 * them in memory.
 */
#include "launcher/site_routes.h"

#include "launcher/page_host.h"
#include "shared/launcher_helpers.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

std::u16string U(std::string_view text)
{
    return Utf8ToUtf16(text);
}

TEST(SiteRoutes, ExternalLinksOpenOnlyTheSitePagesAndChatInvites)
{
    const std::u16string site = u"https://site.example";
    // 100 characters is the longest code accepted; the same string with one more "a" is refused.
    const std::string invite100(100, 'a');
    // An empty second string stands for a refused link. Several rows sit at the limits: 12 digits
    // make the "/events/" path 20 characters long and pass, a 13th makes 21 and fails; "/news/"
    // fails for lack of a slug.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/download", "https://site.example/download"},
        {"https://site.example/download", "https://site.example/download"},
        {"https://site.example/", "https://site.example/"},
        {"lumaris://launcher/account", "https://site.example/account"},
        {"/news/new-patch-42", "https://site.example/news/new-patch-42"},
        {"/news/New-patch", ""},
        {"/news/", ""},
        {"/events/123456789012", "https://site.example/events/123456789012"},
        {"/events/1234567890123", ""},
        {"/events/12a", ""},
        {"/account?x=1", ""},
        {"/account/", ""},
        {"/Account", ""},
        {"https://other.example/account", ""},
        {"javascript:alert(1)", ""},
        {"https://discord.gg/" + invite100, "https://discord.gg/" + invite100},
        {"https://discord.com/invite/Ab-9", "https://discord.com/invite/Ab-9"},
        {"https://discord.gg/" + invite100 + "a", ""},
        {"https://discord.gg/", ""},
        {"https://discord.gg/a_b", ""},
        {"https://chat.example/invite/Ab", ""},
    };
    for (const auto& [link, opened] : cases)
    {
        const std::optional<std::u16string> target = ExternalLinkTarget(site, link);
        // A refused link has no target, so it is mapped to the empty string the table uses.
        EXPECT_EQ(target ? Utf16ToUtf8(*target) : std::string{}, opened) << link;
    }
}

TEST(SiteRoutes, RoutesAreClassifiedByMethodAndPath)
{
    // Folder and seven numbers with the closing "_", so that a row adds just a gear part and the
    // suffix. The numbers cover one to three digits, 0 and the upper limit 255.
    const std::string model = "/assets/game/unreal-roster/r1m22h255f0b9j10s3_";
    // Method and path are compared exactly, so "get" and a query after the feed path are refused.
    // In the roster folder a ".png" follows the plain asset rule, while ".jpg" and ".bin" are held
    // to the model rule and fail on their suffix. ".GLB" and upper-case hex digits fail although
    // their lower-case forms pass.
    const std::vector<std::tuple<std::string, std::string, SiteRoute>> cases = {
        {"GET", "/api/chat", SiteRoute::Chat},
        {"POST", "/api/chat", SiteRoute::Refused},
        {"get", "/api/launcher/feed", SiteRoute::Refused},
        {"GET", "/events.ics", SiteRoute::Calendar},
        {"GET", "/api/launcher/feed", SiteRoute::Public},
        {"GET", "/api/launcher/feed?x=1", SiteRoute::Refused},
        {"GET", "/api/launcher/me", SiteRoute::Account},
        {"GET", "/api/launcher/roster", SiteRoute::Account},
        {"GET", "/api/launcher/play", SiteRoute::Refused},
        {"GET", "/assets/game/icons/sword.png", SiteRoute::Public},
        {"GET", "/assets/game/icons/../secret.png", SiteRoute::Refused},
        {"GET", "/assets/game/icons/%2e.png", SiteRoute::Refused},
        {"GET", "/assets/game/icons/a.png?v=1", SiteRoute::Refused},
        {"GET", "/assets/game/icons\\a.png", SiteRoute::Refused},
        {"GET", "/assets/game", SiteRoute::Refused},
        {"GET", "/assets/other/a.png", SiteRoute::Refused},
        {"GET", "/assets/game/unreal-roster/face.png", SiteRoute::Public},
        {"GET", "/assets/game/unreal-roster/face.jpg", SiteRoute::Refused},
        {"GET", model + ".glb", SiteRoute::RosterModel},
        {"GET", model + "1x2x0-16x255x255.glb", SiteRoute::RosterModel},
        {"GET", model + "0x1x0.glb", SiteRoute::RosterModel},
        {"GET", model + "h0123456789abcdef.glb", SiteRoute::RosterModel},
        {"GET", model + "h0123456789ABCDEF.glb", SiteRoute::Refused},
        {"GET", model + ".GLB", SiteRoute::Refused},
        {"GET", model + "1x0x0.glb", SiteRoute::Refused},        // the first value starts at 1
        {"GET", model + "2x1x0-2x1x0.glb", SiteRoute::Refused},  // slots must rise
        {"GET", model + "17x1x0.glb", SiteRoute::Refused},       // slots end at 16
        {"GET", model + "1x1x0-.glb", SiteRoute::Refused},
        {"GET", "/assets/game/unreal-roster/r01m22h255f0b9j10s3_.glb", SiteRoute::Refused},
        {"GET", "/assets/game/unreal-roster/r1m22h256f0b9j10s3_.glb", SiteRoute::Refused},
        {"GET", "/assets/game/unreal-roster/r1m22h255f0b9j10s3.glb", SiteRoute::Refused},
        {"GET", "/assets/game/unreal-roster/r1m2h3f4b5j6s7_x.bin", SiteRoute::Refused},
        {"GET", "/elsewhere/model.glb", SiteRoute::Refused},
    };
    for (const auto& [method, path, route] : cases)
    {
        EXPECT_EQ(ClassifySiteRoute(U(method), U(path)), route) << method << " " << path;
    }
}

TEST(SiteRoutes, ProxyJobsCarryTheirRouteLimitsAndHeaders)
{
    // Counted apart from the headers, so the test can tell that the adder was not even called for
    // a public route.
    int headerCalls = 0;
    const SiteHeaderAdder addHeaders = [&](platform::HttpRequest& request) {
        ++headerCalls;
        request.headers.push_back({u"X-Launcher-Session", u"s"});
    };
    const std::u16string site = u"https://site.example";
    const auto me = BuildSiteProxyJob(site, u"GET", u"/api/launcher/me", addHeaders);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->request.url, u"https://site.example/api/launcher/me");
    EXPECT_EQ(me->request.headers.size(), 1u);
    EXPECT_FALSE(me->request.publicRequest);
    // 4 * 1024 * 1024, the limit of "/api/" paths, which the account route leaves as it is.
    EXPECT_EQ(me->request.downloadLimit, 4194304u);
    const auto feed = BuildSiteProxyJob(site, u"GET", u"/api/launcher/feed", addHeaders);
    EXPECT_TRUE(feed->request.headers.empty());
    // Still 1 after two jobs: the account job called the adder, the public one did not.
    EXPECT_EQ(headerCalls, 1);
    // The calendar route replaces the larger limit first set for paths outside "/api/".
    EXPECT_EQ(BuildSiteProxyJob(site, u"GET", u"/events.ics", addHeaders)->request.downloadLimit, 1048576u);
    EXPECT_TRUE(BuildSiteProxyJob(site, u"GET", u"/api/chat", addHeaders)->chat);
    EXPECT_EQ(BuildSiteProxyJob(site, u"GET", u"/assets/game/a/b.png", addHeaders)->request.downloadLimit, 67108864u);
    EXPECT_FALSE(BuildSiteProxyJob(site, u"POST", u"/api/chat", addHeaders));
}

// The site is a stub on 127.0.0.1; each route is fetched and answered as the page sees it.
TEST(SiteRoutes, ProxiedAnswersFollowTheSitesStatus)
{
    update_server::UpdateServer server;
    server.put("api/launcher/feed", R"({"items":[]})");
    server.put("api/launcher/roster", R"({"heroes":[]})");
    server.put("events.ics", "BEGIN:VCALENDAR");
    // The fault takes the place of the roster body stored above, so the account route gets a 503.
    update_server::Fault unavailable;
    unavailable.path = "api/launcher/roster";
    unavailable.status = 503;
    server.addFault(unavailable);
    // The calendar is a public request, so this redirect must come out as a 502 instead of being
    // passed on.
    update_server::Fault moved;
    moved.kind = update_server::FaultKind::Redirect;
    moved.path = "events.ics";
    moved.location = "/elsewhere.ics";
    server.addFault(moved);
    std::string site = server.baseUrl();
    // Drops the closing slash, because the site address must not end in one: route paths bring
    // their own.
    site.pop_back();
    const SiteErrorFormatter errorFields = [](const platform::HttpResponse& response) {
        return "\"error\":\"status\",\"message\":" + std::to_string(response.status);
    };
    // Runs the three steps of a proxied request in order. The adder is empty, which the account
    // route accepts by adding no headers.
    const auto fetch = [&](std::u16string_view path) {
        std::optional<SiteProxyJob> job = BuildSiteProxyJob(U(site), u"GET", path, {});
        // ASSERT_TRUE returns without a value, so it would not compile in a lambda that returns
        // one.
        EXPECT_TRUE(job);
        job->response = platform::HttpFetch(job->request);
        return CompleteProxiedResource(*job, errorFields);
    };

    const ResourceAnswer feed = fetch(u"/api/launcher/feed");
    EXPECT_EQ(feed.status, 200u);
    EXPECT_EQ(feed.body, R"({"items":[]})");
    EXPECT_TRUE(feed.headers.starts_with("Content-Type: ")) << feed.headers;

    const ResourceAnswer roster = fetch(u"/api/launcher/roster");
    EXPECT_EQ(roster.status, 503u);
    EXPECT_EQ(roster.body, "{\"error\":\"status\",\"message\":503}");
    EXPECT_EQ(roster.headers, "Content-Type: application/json\r\nCache-Control: no-store");

    const ResourceAnswer calendar = fetch(u"/events.ics");
    EXPECT_EQ(calendar.status, 502u);
    EXPECT_EQ(calendar.body, "Asset unavailable");

    // Comes last because the fetches above need the server. From here on no answer arrives, and
    // the page gets the offline text instead of the formatter's error members.
    server.stop();
    const ResourceAnswer offline = fetch(u"/api/launcher/feed");
    EXPECT_EQ(offline.status, 502u);
    EXPECT_EQ(offline.body,
              R"({"error":"offline","message":"Cannot reach the Lumaris servers. Check your connection."})");
    EXPECT_EQ(offline.headers, "Content-Type: application/json");
}

TEST(SiteRoutes, SuccessfulAnswersNameTheirTypeAndCaching)
{
    // No fetch here: the response is filled in by hand to test the last step alone.
    SiteProxyJob job = *BuildSiteProxyJob(u"https://s", u"GET", u"/api/launcher/me", {});
    job.response.status = 200;
    job.response.contentType = u"application/json";
    // The site allows caching, yet the "/me" address makes the answer no-store.
    job.response.cacheControl = u"max-age=60";
    EXPECT_EQ(CompleteProxiedResource(job, {}).headers, "Content-Type: application/json\r\nCache-Control: no-store");

    // Assigning a new job clears the response of the last one, so contentType is empty and becomes
    // plain bytes, while max-age passes through.
    job = *BuildSiteProxyJob(u"https://s", u"GET", u"/assets/game/a/b.png", {});
    job.response.status = 200;
    job.response.cacheControl = u"max-age=60";
    EXPECT_EQ(CompleteProxiedResource(job, {}).headers,
              "Content-Type: application/octet-stream\r\nCache-Control: max-age=60");

    job = *BuildSiteProxyJob(u"https://s", u"GET", u"/api/chat", {});
    job.response.status = 200;
    // The chat route names its own type, so this one must not show up.
    job.response.contentType = u"text/html";
    EXPECT_EQ(CompleteProxiedResource(job, {}).headers, "Content-Type: application/json\r\nCache-Control: no-store");
}

// Public site files are data for the page, never its script, style or document: whatever
// type the site names, an active one becomes plain bytes.
TEST(SiteRoutes, PublicFilesNeverComeAsScriptStyleOrDocument)
{
    struct Case
    {
        std::u16string path;
        std::u16string siteType;
        std::string pageType;
    };
    // The type decides, not the file name. Upper case and outer blanks do not matter, as "
    // Image/WebP " shows, a charset is dropped, and an empty type counts as bytes.
    const std::vector<Case> cases = {
        {u"/assets/game/ui/run.js", u"text/javascript", "application/octet-stream"},
        {u"/assets/game/ui/run.js", u"application/javascript; charset=utf-8", "application/octet-stream"},
        {u"/assets/game/ui/run.mjs", u"TEXT/ECMASCRIPT", "application/octet-stream"},
        {u"/assets/game/ui/look.css", u"text/css", "application/octet-stream"},
        {u"/assets/game/ui/page.html", u"text/html; charset=utf-8", "application/octet-stream"},
        {u"/assets/game/ui/page.xhtml", u"application/xhtml+xml", "application/octet-stream"},
        {u"/assets/game/ui/icon.svg", u"image/svg+xml", "application/octet-stream"},
        {u"/assets/game/ui/worker.js", u"", "application/octet-stream"},
        {u"/assets/game/ui/card.png", u"image/png", "image/png"},
        {u"/assets/game/ui/card.webp", u" Image/WebP ", "image/webp"},
        {u"/assets/game/model/body.dds", u"application/octet-stream", "application/octet-stream"},
        {u"/api/launcher/feed", u"application/json; charset=utf-8", "application/json"},
        {u"/api/launcher/feed", u"text/plain", "text/plain"},
    };
    for (const Case& c : cases)
    {
        SiteProxyJob job = *BuildSiteProxyJob(u"https://s", u"GET", c.path, {});
        job.response.status = 200;
        job.response.contentType = c.siteType;
        // The whole header string is compared: with no cacheControl in the response, no second
        // line may appear.
        EXPECT_EQ(CompleteProxiedResource(job, {}).headers, "Content-Type: " + c.pageType)
            << launcher::Utf16ToUtf8(c.siteType);
    }
}

// A page of three files, served from memory.
std::optional<PageResource> SiteRoutesTestPage(std::string_view path)
{
    // Exactly three bytes without a closing zero, so the bodies expected later are "x=1" and
    // "<p>"; static storage keeps them valid after the return.
    static const unsigned char kScript[] = {'x', '=', '1'};
    static const unsigned char kIndex[] = {'<', 'p', '>'};
    if (path == "app.js")
    {
        return PageResource{"app.js", "text/javascript", kScript};
    }
    if (path == "index.html")
    {
        return PageResource{"index.html", "text/html", kIndex};
    }
    // Same bytes as the script, so that the type is what differs between the two answers.
    if (path == "data.json")
    {
        return PageResource{"data.json", "application/json", kScript};
    }
    // Names are compared exactly, so "App.js" ends here and becomes a 404.
    return std::nullopt;
}

TEST(PageHost, RequestsAreAnsweredFromThePagesFiles)
{
    struct Case
    {
        std::string uri;
        std::uint32_t status;
        std::string headers;
        std::string body;
    };
    const std::string origin(kPageOrigin);
    const std::string notFound = "Content-Type: text/plain";
    // Query and fragment are cut before the lookup. Script and HTML types gain a charset, JSON
    // does not. Paths with "." or ".." are answered 404, even where resolving them would lead to
    // app.js. A foreign origin gets 403, and so does the page's origin without a path.
    const std::vector<Case> cases = {
        {origin + "/_l/app.js?v=2#top", 200, "Content-Type: text/javascript; charset=utf-8\r\nCache-Control: no-store",
         "x=1"},
        {std::string(kPageIndexUrl), 200, "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store", "<p>"},
        {origin + "/_l/data.json", 200, "Content-Type: application/json\r\nCache-Control: no-store", "x=1"},
        {origin + "/_l/App.js", 404, notFound, "Not found"},
        {origin + "/_l/", 404, notFound, "Not found"},
        {origin + "/_l/../_l/app.js", 404, notFound, "Not found"},
        {origin + "/_l/./app.js", 404, notFound, "Not found"},
        {origin + "/_l/x/app.js", 404, notFound, "Not found"},
        {"https://elsewhere.example/_l/app.js", 403, "Cache-Control: no-store", ""},
        {origin, 403, "Cache-Control: no-store", ""},
    };
    for (const Case& c : cases)
    {
        const PageRequestRoute route = RoutePageRequest(c.uri, SiteRoutesTestPage);
        ASSERT_TRUE(route.answer) << c.uri;
        EXPECT_EQ(route.answer->status, c.status) << c.uri;
        EXPECT_EQ(route.answer->headers, c.headers) << c.uri;
        EXPECT_EQ(route.answer->body, c.body) << c.uri;
    }
    // This path lies outside "/_l/" and yields no answer but a proxyPath, with its query kept. The
    // query is judged later: ClassifySiteRoute refuses this very path.
    const PageRequestRoute proxied = RoutePageRequest(origin + "/api/launcher/feed?x=1", SiteRoutesTestPage);
    EXPECT_FALSE(proxied.answer);
    EXPECT_EQ(proxied.proxyPath, "/api/launcher/feed?x=1");

    // nosniff keeps a browser from guessing a type of its own, so a script sent as
    // application/octet-stream is not taken for one.
    EXPECT_EQ(AnswerHeaders("Cache-Control: no-store"), "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff");
    EXPECT_EQ(ReasonPhrase(399), "OK");
    EXPECT_EQ(ReasonPhrase(404), "Error");
}

TEST(PageHost, MimeTypesFollowTheExtension)
{
    // The extension match is case-sensitive, so "a.JS" is plain bytes. In "dir.x/a" the dot
    // belongs to the folder and gives no extension.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a.html", "text/html; charset=utf-8"}, {"a.css", "text/css; charset=utf-8"},
        {"a.js", "text/javascript; charset=utf-8"}, {"a.svg", "image/svg+xml"}, {"a.webp", "image/webp"},
        {"a.png", "image/png"}, {"a.woff2", "font/woff2"}, {"a.JS", "application/octet-stream"},
        {"a", "application/octet-stream"}, {"dir.x/a", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
    {
        EXPECT_EQ(AssetMimeType(name), type) << name;
    }
}

} // namespace
} // namespace launcher
