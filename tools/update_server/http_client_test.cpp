// The platform HTTP client against the test update server on 127.0.0.1.

#include "platform/codepage.h"
#include "platform/http.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using platform::HttpFetch;
using platform::HttpRequest;
using platform::HttpResponse;
using update_server::UpdateServer;

// Sets the address alone, converted from UTF-8; the rest keeps the defaults checked in the next
// test, so a test states just the fields it changes.
HttpRequest Get(const std::string& url)
{
    HttpRequest request;
    request.url = platform::Utf8ToUtf16(url);
    return request;
}

// Shortened time-outs for the tests that wait for one, restored afterwards.
class ShortTimeouts
{
  public:
    // The old values are read in the initializer list, before the body replaces them; reading them
    // later would save the short ones and leave them in force for the tests that follow.
    ShortTimeouts() : saved_(platform::GetHttpTimeouts())
    {
        platform::HttpTimeouts timeouts;
        timeouts.connectMs = 2000;
        // 300 ms is a tenth of the delay of 3000 in the "slow" fault below, so such a request runs
        // into its time-out well before the answer.
        timeouts.sendMs = 300;
        timeouts.receiveMs = 300;
        timeouts.sinkConnectMs = 2000;
        timeouts.sinkReceiveMs = 300;
        platform::SetHttpTimeouts(timeouts);
    }
    // Runs on an early return from a failed ASSERT too, so later tests get their usual time-outs
    // back.
    ~ShortTimeouts() { platform::SetHttpTimeouts(saved_); }

  private:
    platform::HttpTimeouts saved_;
};

TEST(HttpClient, DefaultRequestIsAPlainGet)
{
    const HttpRequest request;
    EXPECT_EQ(request.method, u"GET");
    EXPECT_TRUE(request.url.empty());
    EXPECT_FALSE(request.useRange);
    EXPECT_FALSE(request.publicRequest);
    EXPECT_EQ(request.downloadLimit, 0u);
    EXPECT_FALSE(request.sink);
}

// An HTTP error status still counts as an answer: status and body are handed over and error stays
// empty. Only a transfer that fails reports status 0 with an error text.
TEST(HttpClient, FetchesBodiesAndStatusesAsAnswers)
{
    UpdateServer server;
    server.put("live/channel.body", "pointer bytes");
    // The part after "=" is the served path the fault applies to, written without a leading "/"
    // like the keys given to put.
    server.addFault(update_server::ParseFault("status:410=live/gone"));

    const HttpResponse ok = HttpFetch(Get(server.baseUrl(0, "live/") + "channel.body"));
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(ok.body, "pointer bytes");
    EXPECT_EQ(ok.contentType, u"application/octet-stream");
    EXPECT_EQ(ok.cacheControl, u"no-store");
    EXPECT_TRUE(ok.error.empty());

    const HttpResponse missing = HttpFetch(Get(server.baseUrl(0, "live/") + "nothing"));
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, "<html><body>404</body></html>");
    EXPECT_TRUE(missing.error.empty());

    EXPECT_EQ(HttpFetch(Get(server.baseUrl(0, "live/") + "gone")).status, 410u);

    // Headers go out in order, the query is not part of the served path.
    HttpRequest request = Get(server.baseUrl() + "live/channel.body?x=1");
    request.headers = {{u"Cache-Control", u"no-cache"}};
    EXPECT_EQ(HttpFetch(request).status, 200u);
    const auto seen = server.requests();
    // ASSERT ends the test here, since back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, "live/channel.body");
    EXPECT_EQ(seen.back().cacheControl, "no-cache");
}

// Covers an empty address, one without a scheme, a scheme other than HTTP, a missing host, ports
// outside 1 to 65535 on both sides, and a space in the path. Each gives status 0 and the same
// error text.
TEST(HttpClient, BadAddressesFailWithoutANetworkCall)
{
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "http://", "http://127.0.0.1:99999/x",
                            "http://127.0.0.1:0/x", "http://host/with space"})
    {
        const HttpResponse response = HttpFetch(Get(url));
        EXPECT_EQ(response.status, 0u) << url;
        EXPECT_EQ(response.error, "Bad address") << url;
    }
    // A host name of 256 characters is refused as well, even though the address is otherwise well
    // formed.
    HttpRequest longHost = Get("http://" + std::string(256, 'a') + "/x");
    EXPECT_EQ(HttpFetch(longHost).error, "Bad address");
}

TEST(HttpClient, AccountRequestsNeedHttpsOrTheLocalMachineByName)
{
    UpdateServer server;
    server.put("me", "account");
    const std::string port = std::to_string(server.port());
    struct Case
    {
        std::string host;
        std::u16string header;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", u"X-Launcher-Session", true},
        {"localhost", u"X-Launcher-Hwid", true},
        {"LOCALHOST", u"X-Launcher-Session", false},
        {"127.0.0.2", u"X-Launcher-Hwid", false},
        {"127.0.0.2", u"x-launcher-session", true}, // not the account header: an ordinary request
    };
    for (const Case& c : cases)
    {
        // The server is shared by the cases, so requests are counted from the start of each one.
        const std::size_t before = server.requests().size();
        HttpRequest request = Get("http://" + c.host + ":" + port + "/me");
        request.headers = {{c.header, u"token"}};
        const HttpResponse response = HttpFetch(request);
        if (c.sent)
        {
            EXPECT_NE(response.error, "Account requests require HTTPS.") << c.host;
        }
        else
        {
            EXPECT_EQ(response.status, 0u) << c.host;
            EXPECT_EQ(response.error, "Account requests require HTTPS.") << c.host;
            // An unchanged count shows that the refusal came before the request reached the
            // server.
            EXPECT_EQ(server.requests().size(), before) << c.host;
        }
    }
}

// The same redirect is fetched three ways. A plain fetch ends at the target with its 200, while a
// request with an account header or with publicRequest set gets the 302 itself, so its headers are
// not carried on to another address.
TEST(HttpClient, AccountAndPublicRequestsDoNotFollowRedirects)
{
    UpdateServer server;
    server.put("target", "moved here");
    // The redirect target contains the port the system chose, so the fault can only be built once
    // the server exists.
    server.addFault(update_server::ParseFault("redirect:" + server.baseUrl() + "target=old"));

    const HttpResponse followed = HttpFetch(Get(server.baseUrl() + "old"));
    EXPECT_EQ(followed.status, 200u);
    EXPECT_EQ(followed.body, "moved here");

    HttpRequest account = Get(server.baseUrl() + "old");
    account.headers = {{u"X-Launcher-Session", u"token"}};
    const HttpResponse kept = HttpFetch(account);
    EXPECT_EQ(kept.status, 302u);
    EXPECT_EQ(kept.body, "<html><body>moved</body></html>");

    HttpRequest publicRequest = Get(server.baseUrl() + "old");
    publicRequest.publicRequest = true;
    EXPECT_EQ(HttpFetch(publicRequest).status, 302u);
}

// The limit is inclusive: 1024 bytes pass with a limit of 1024 and 1025 fail. Going over turns the
// whole fetch into a failure with status 0 and no partial body, although the server had the file
// to give.
TEST(HttpClient, DownloadLimitAcceptsExactlyTheLimit)
{
    UpdateServer server;
    server.put("exact", std::string(1024, 'x'));
    server.put("over", std::string(1025, 'x'));
    HttpRequest request = Get(server.baseUrl() + "exact");
    request.downloadLimit = 1024;
    const HttpResponse exact = HttpFetch(request);
    EXPECT_EQ(exact.status, 200u);
    EXPECT_EQ(exact.body.size(), 1024u);

    request.url = platform::Utf8ToUtf16(server.baseUrl() + "over");
    const HttpResponse over = HttpFetch(request);
    EXPECT_EQ(over.status, 0u);
    EXPECT_TRUE(over.body.empty());
    EXPECT_EQ(over.error, "The response exceeded the download limit.");
}

TEST(HttpClient, RangesIntoASink)
{
    UpdateServer server;
    std::string file;
    // The repeating alphabet makes misplaced bytes visible: a shift by one full read of 32768
    // bytes moves the pattern by 8 letters, because 32768 = 26 * 1260 + 8.
    for (int i = 0; i < 100000; ++i)
    {
        file.push_back(static_cast<char>('a' + i % 26));
    }
    server.put("object", file);
    server.put("ignored", file);
    // For this path the server answers 200 with the file from its first byte, so the client has to
    // cut the range out itself.
    server.addFault(update_server::ParseFault("ignore-range=ignored"));

    for (const char* path : {"object", "ignored"})
    {
        std::string got;
        std::uint64_t delivered = 0;
        HttpRequest request = Get(server.baseUrl() + path);
        request.useRange = true;
        request.rangeStart = 40000;
        request.rangeEnd = 70000;
        // data and size describe the wanted bytes only, while all counts what was received for the
        // call, skipped bytes included. Summed up, all therefore shows how much was really read
        // from the server.
        request.sink = [&](const std::uint8_t* data, std::size_t size, std::uint64_t all) {
            got.append(reinterpret_cast<const char*>(data), size);
            delivered += all;
            EXPECT_LE(all, 32768u);
            return true;
        };
        const HttpResponse response = HttpFetch(request);
        EXPECT_EQ(response.status, std::string(path) == "object" ? 206u : 200u) << path;
        // With a sink the bytes go there and the response body stays empty.
        EXPECT_TRUE(response.body.empty());
        // Both ends of a range are inclusive, so 40000 to 70000 is 70000 - 40000 + 1 = 30001
        // bytes. Without range support the 40000 bytes before it are received too, which makes
        // 70001.
        EXPECT_EQ(got, file.substr(40000, 30001)) << path;
        // A server that ignores the range is read only up to the range's last byte.
        EXPECT_EQ(delivered, std::string(path) == "object" ? 30001u : 70001u) << path;
    }

    int calls = 0;
    HttpRequest missing = Get(server.baseUrl() + "missing");
    missing.useRange = true;
    missing.rangeEnd = 10;
    missing.sink = [&](const std::uint8_t*, std::size_t, std::uint64_t) {
        ++calls;
        return true;
    };
    const HttpResponse notFound = HttpFetch(missing);
    EXPECT_EQ(notFound.status, 404u);
    // The body of an error answer never reaches the sink, so a 404 page cannot end up in a file
    // being written.
    EXPECT_EQ(calls, 0);

    HttpRequest stopped = Get(server.baseUrl() + "object");
    // A sink works without a range too, and returning false ends the transfer as a failure with
    // status 0, even though the server had begun a good answer.
    stopped.sink = [](const std::uint8_t*, std::size_t, std::uint64_t) { return false; };
    const HttpResponse stop = HttpFetch(stopped);
    EXPECT_EQ(stop.status, 0u);
    EXPECT_EQ(stop.error, "Transfer stopped");

    // A range past the end of the file.
    HttpRequest beyond = Get(server.baseUrl() + "object");
    beyond.useRange = true;
    beyond.rangeStart = 200000;
    beyond.rangeEnd = 200001;
    EXPECT_EQ(HttpFetch(beyond).status, 416u);
}

// The error text names the step that failed and the WinHTTP code: 12030 for a connection that
// broke off, 12002 for a time-out, 12029 for a connection that could not be made.
TEST(HttpClient, FailuresCarryTheStepAndTheWinHttpNumber)
{
    const ShortTimeouts timeouts;
    UpdateServer server(update_server::UpdateServerConfig{1, 20000, {}});
    // The body is far longer than the 1000 in the "cut" fault, so the connection breaks while the
    // body is being read and the error names the read step.
    server.put("cut", std::string(50000, 'c'));
    server.put("slow", "late");
    server.addFault(update_server::ParseFault("cut:1000=cut"));
    server.addFault(update_server::ParseFault("slow:3000=slow"));

    const HttpResponse cut = HttpFetch(Get(server.baseUrl() + "cut"));
    EXPECT_EQ(cut.status, 0u);
    EXPECT_EQ(cut.error, "Read failed (error 12030)");

    // A GET that times out before its answer is tried once more without the pin; a POST is not.
    const std::size_t before = server.requests().size();
    const HttpResponse slowGet = HttpFetch(Get(server.baseUrl() + "slow"));
    EXPECT_EQ(slowGet.status, 0u);
    EXPECT_EQ(slowGet.error, "Request failed (error 12002)");
    // Two requests arrive for one fetch: the first try and its single repeat.
    EXPECT_EQ(server.requests().size() - before, 2u);

    HttpRequest post = Get(server.baseUrl() + "slow");
    post.method = u"POST";
    post.body = "{}";
    const HttpResponse slowPost = HttpFetch(post);
    EXPECT_EQ(slowPost.error, "Request failed (error 12002)");
    // Counted from the same start: two for the GET and one for the POST. Repeating a POST could
    // carry out its action twice.
    EXPECT_EQ(server.requests().size() - before, 3u);

    // Nobody listens on a port of a server that has stopped.
    const std::string closed = server.baseUrl() + "x";
    // The address is built before the stop, while the port is still the server's own.
    server.stop();
    const HttpResponse refused = HttpFetch(Get(closed));
    EXPECT_EQ(refused.status, 0u);
    EXPECT_EQ(refused.error, "Request failed (error 12029)");
}

// Plain fetches to a server that keeps connections alive go over the connection an earlier one
// left open, side by side too; a request with a body or the account headers opens its own, and
// an answer that closes its connection or that was not read to its end leaves none to reuse, so
// no answer ever carries another's bytes.
TEST(HttpClient, PlainFetchesReuseTheirConnection)
{
    update_server::UpdateServerConfig config;
    config.keepAlive = true;
    UpdateServer server(config);
    std::string big;
    // 300000 bytes take several reads, and the period of 23 letters does not divide 32768, so
    // swapped or mixed parts of answers would fail the comparison.
    for (int i = 0; i < 300000; ++i)
    {
        big.push_back(static_cast<char>('a' + i % 23));
    }
    server.put("small", "small body");
    server.put("big", big);
    server.put("ignored", big);
    server.addFault(update_server::ParseFault("ignore-range=ignored"));
    server.addFault(update_server::ParseFault("status:500=broken"));

    for (int i = 0; i < 5; ++i)
    {
        const HttpResponse response = HttpFetch(Get(server.baseUrl() + "small"));
        EXPECT_EQ(response.status, 200u);
        EXPECT_EQ(response.body, "small body");
    }
    // Five fetches in a row share one connection, since each reads its answer to the end before
    // the next begins.
    EXPECT_EQ(server.connectionCount(), 1u);

    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
            {
                const HttpResponse response = HttpFetch(Get(server.baseUrl() + "big"));
                good += response.status == 200 && response.body == big ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(good.load(), 40);
    // At most four fetches run at once, so four connections are enough. Fewer is fine too, as it
    // depends on how the threads overlap.
    EXPECT_LE(server.connectionCount(), 4u);

    // Each step: the request, whether it goes over a kept connection, and whether the plain
    // fetch after it still finds one (a request on a fresh handle leaves the kept one alone).
    struct Step
    {
        const char* name;
        std::function<HttpRequest()> make;
        std::uint32_t status;
        bool reuses;
        bool leavesOne;
    };
    const auto ranged = [&](const char* path, bool keepReading) {
        HttpRequest request = Get(server.baseUrl() + path);
        request.useRange = true;
        request.rangeStart = 1000;
        request.rangeEnd = 1999;
        // keepReading is captured by value because the sink is called after this lambda has
        // returned.
        request.sink = [keepReading](const std::uint8_t*, std::size_t, std::uint64_t) { return keepReading; };
        return request;
    };
    // The last three steps leave nothing to reuse: the ignored range stops at byte 1999 of 300000,
    // the stopped sink gives up early, and the 500 answer closes its connection.
    const std::vector<Step> steps = {
        {"post",
         [&] {
             HttpRequest request = Get(server.baseUrl() + "small");
             request.method = u"POST";
             request.body = "{}";
             return request;
         },
         200, false, true},
        {"account",
         [&] {
             HttpRequest request = Get(server.baseUrl() + "small");
             request.headers = {{u"X-Launcher-Session", u"token"}};
             return request;
         },
         200, false, true},
        {"range", [&] { return ranged("big", true); }, 206, true, true},
        {"ignored range", [&] { return ranged("ignored", true); }, 200, true, false},
        {"stopped sink", [&] { return ranged("big", false); }, 0, true, false},
        {"closing answer", [&] { return Get(server.baseUrl() + "broken"); }, 500, true, false},
    };
    for (const Step& step : steps)
    {
        const std::size_t before = server.connectionCount();
        EXPECT_EQ(HttpFetch(step.make()).status, step.status) << step.name;
        EXPECT_EQ(server.connectionCount(), before + (step.reuses ? 0 : 1)) << step.name;
        // This fetch checks what the step left behind and also leaves a kept connection for the
        // next step, so the steps depend on it.
        const HttpResponse next = HttpFetch(Get(server.baseUrl() + "small"));
        EXPECT_EQ(next.body, "small body") << step.name;
        // For "post" this is before + 1 + 0, its own connection with the kept one still usable;
        // for "ignored range" it is before + 0 + 1, as the fetch afterwards has to open a new one.
        EXPECT_EQ(server.connectionCount(), before + (step.reuses ? 0 : 1) + (step.leavesOne ? 0 : 1)) << step.name;
    }
}

// Takes a plain UTF-8 path and encodes it byte by byte, so one character of two bytes becomes two
// escapes. "/" stays as the separator, while "%", "?" and "#" are escaped; a path that is already
// encoded would be encoded twice.
TEST(HttpClient, UrlEncodePath)
{
    EXPECT_EQ(platform::UrlEncodePath("data/My File.pak"), u"data/My%20File.pak");
    EXPECT_EQ(platform::UrlEncodePath("\xC3\xBC"), u"%C3%BC");
    EXPECT_EQ(platform::UrlEncodePath("a-b_c.d~e/09"), u"a-b_c.d~e/09");
    EXPECT_EQ(platform::UrlEncodePath("100%?#"), u"100%25%3F%23");
}

} // namespace
