// The test update server's own behaviour: fault scripts, mirrors and the writers' layouts.

#include "platform/codepage.h"
#include "platform/http.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{

using update_server::FaultKind;

// Fetches the URL and keeps nothing but the status. The lifetime test below relies on 0 standing
// for a request that got no HTTP answer at all.
std::uint32_t StatusOf(const std::string& url)
{
    platform::HttpRequest request;
    request.url = platform::Utf8ToUtf16(url);
    return platform::HttpFetch(request).status;
}

// Each accepted form is checked through the field its argument lands in, and the bad forms must
// all end in std::invalid_argument.
TEST(UpdateServer, ParsesFaultScripts)
{
    // Uses every part at once, in the fixed order: ":2" becomes the count, "@1" the mirror and
    // "=live/channel.body" the path.
    const auto thenOk = update_server::ParseFault("404-then-200:2@1=live/channel.body");
    EXPECT_EQ(thenOk.kind, FaultKind::NotFoundThenOk);
    EXPECT_EQ(thenOk.count, 2);
    EXPECT_EQ(thenOk.mirror, 1);
    EXPECT_EQ(thenOk.path, "live/channel.body");
    EXPECT_EQ(update_server::ParseFault("status:410").status, 410u);
    // Without an "@" part the mirror stays at -1, which makes the fault apply to every mirror.
    EXPECT_EQ(update_server::ParseFault("status:410").mirror, -1);
    EXPECT_EQ(update_server::ParseFault("portal").kind, FaultKind::Portal);
    EXPECT_EQ(update_server::ParseFault("slow:250").delayMs, 250u);
    EXPECT_EQ(update_server::ParseFault("cut:10").cutAfter, 10u);
    EXPECT_EQ(update_server::ParseFault("damage:3").count, 3);
    EXPECT_EQ(update_server::ParseFault("damage").kind, FaultKind::Damage);
    EXPECT_EQ(update_server::ParseFault("throttle:4096").bytesPerSecond, 4096u);
    // The list covers unknown and empty names, a missing or non-numeric argument, a status below
    // the accepted range (99), a mirror that is no number ("@y") and a rate of zero. Streaming the
    // text into the failure message tells which entry was let through.
    for (const char* bad : {"", "teapot", "status:", "status:99", "slow:x", "cut:1@y", "throttle:0", "damage:x"})
    {
        EXPECT_THROW(update_server::ParseFault(bad), std::invalid_argument) << bad;
    }
}

TEST(UpdateServer, FaultsStrikeTheirMirrorAndPath)
{
    // The values fill the config in member order: two mirrors, a lifetime of 20000 ms, no faults.
    // The lifetime has to outlast all the requests below.
    update_server::UpdateServer server(update_server::UpdateServerConfig{2, 20000, {}});
    server.put("a", "A");
    server.put("b", "B");
    // This fault names no mirror and the next one no path, so together they check both wildcards:
    // the first follows path "a" on either mirror, the second hits every path of mirror 1.
    server.addFault(update_server::ParseFault("404-then-200:1=a"));
    server.addFault(update_server::ParseFault("status:403@1"));

    // The order of these requests matters. The first one for "a" uses up the fault's count of 1,
    // so the second is served, while "b" on mirror 0 matches neither fault.
    EXPECT_EQ(StatusOf(server.baseUrl(0) + "a"), 404u);
    EXPECT_EQ(StatusOf(server.baseUrl(0) + "a"), 200u);
    EXPECT_EQ(StatusOf(server.baseUrl(0) + "b"), 200u);
    EXPECT_EQ(StatusOf(server.baseUrl(1) + "b"), 403u);
    EXPECT_NE(server.port(0), server.port(1));
    // Faulted requests are recorded too, so four fetches give four entries. They ran one after
    // another, which makes index 3 the request sent to mirror 1.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].mirror, 1);
    // Clearing the faults leaves the files in place: the same URL that just answered 403 is now
    // served.
    server.clearFaults();
    EXPECT_EQ(StatusOf(server.baseUrl(1) + "b"), 200u);
}

TEST(UpdateServer, StopsByItselfAfterItsLifetime)
{
    // With a lifetime of 100 ms, wait() returns without anyone calling stop().
    update_server::UpdateServer server(update_server::UpdateServerConfig{1, 100, {}});
    server.wait();
    // Expects 0 rather than 404: "a" was never put, but a server still listening would have
    // answered with some HTTP status.
    EXPECT_EQ(StatusOf(server.baseUrl() + "a"), 0u);
}

// Compares whole strings, which pins the key order (alphabetical at every level) and the absence
// of whitespace. The pointer reader searches for literal text such as "rollout":{ and would miss a
// block written with spaces.
TEST(ReleaseWriter, WritesTheCompactLayouts)
{
    // The parent and assets are left unset to show that they are still written, as null and an
    // empty list. Hashes go in as bare hex and come out with the "sha256:" prefix.
    update_server::ReleaseSpec release;
    release.packages = {{"base", {{std::string(64, 'a'), 5}}}};
    release.runtimeContract = "client.runtime@3.1";
    release.runtimeFiles = {{"game.exe", std::string(64, 'b'), 7}};
    release.requirements = {"client.runtime@3", "kvpak@3.0"};
    release.runtimes = std::vector<std::string>{std::string(64, 'b')};
    EXPECT_EQ(update_server::WriteReleaseBody(release),
              "{\"assets\":[],\"evidence\":{\"probe\":\"passed\"},\"format\":\"lumaris.release/2\","
              "\"packages\":[{\"name\":\"base\",\"objects\":[{\"storedHash\":\"sha256:" + std::string(64, 'a') +
                  "\",\"storedSize\":5}]}],\"parent\":null,\"requires\":[\"client.runtime@3\",\"kvpak@3.0\"],"
                  "\"runtime\":{\"contract\":\"client.runtime@3.1\",\"files\":[{\"path\":\"game.exe\","
                  "\"storedHash\":\"sha256:" + std::string(64, 'b') + "\",\"storedSize\":7}]},"
                  "\"runtimes\":[\"sha256:" + std::string(64, 'b') + "\"]}");

    update_server::ChannelSpec channel;
    channel.release = std::string(64, 'c');
    channel.expires = "2030-01-01T00:00:00Z";
    channel.rollout = std::make_pair(std::uint64_t{50}, std::string("s"));
    channel.sources = std::vector<std::string>{"https://m/"};
    EXPECT_EQ(update_server::WriteChannelBody(channel),
              "{\"channel\":\"live\",\"expires\":\"2030-01-01T00:00:00Z\",\"format\":\"lumaris.channel/1\","
              "\"generation\":1,\"release\":\"sha256:" + std::string(64, 'c') +
                  "\",\"rollout\":{\"percent\":50,\"salt\":\"s\"},\"sources\":[\"https://m/\"]}");

    // The empty "from" id must stay an empty string, without the prefix that the blob hash gets.
    update_server::TransferPlanSpec plan;
    plan.body = {{"", std::string(64, 'd'), 9}};
    plan.stages = std::vector<update_server::PlanStageSpec>{{"base", {std::string(64, 'a')}}};
    EXPECT_EQ(update_server::WriteTransferPlanBody(plan, std::string(64, 'e')),
              "{\"body\":[{\"blob\":\"sha256:" + std::string(64, 'd') +
                  "\",\"from\":\"\",\"size\":9}],\"format\":\"lumaris.transfer/1\",\"objects\":[],"
                  "\"release\":\"sha256:" + std::string(64, 'e') + "\",\"stages\":[{\"name\":\"base\",\"objects\":["
                  "\"sha256:" + std::string(64, 'a') + "\"]}]}");
}

// The demo's key file: its private keys sign what the public halves it names (and the demo
// builds carry) accept, so the two halves cannot drift apart.
TEST(UpdateServer, DemoKeyFileHoldsThePairsItNames)
{
    const char* source = std::getenv("KORVAN_SOURCE_DIR");
    // Has to stop the test here, since building a path from a null pointer is undefined.
    ASSERT_NE(source, nullptr) << "run through ctest, which names the source folder";
    const std::filesystem::path file =
        std::filesystem::path(source) / "tools" / "update_server" / "test_update_keys.txt";
    const std::vector<std::string> keys = update_server::PemPrivateKeysOfFile(file);
    // Stops on a wrong count, because keys[0] and keys[1] are used right after. The channel key
    // comes first, then the release key.
    ASSERT_EQ(keys.size(), 2u);
    const update_server::SitePublisher site(keys[0], keys[1]);
    std::ifstream in(file);
    std::string channel;
    std::string release;
    for (std::string line; std::getline(in, line);)
    {
        // Both prefixes are 17 characters long, so substr(17) leaves just the hex. A missing line
        // leaves its string empty and the comparison below fails.
        if (line.starts_with("channel-public = "))
            channel = line.substr(17);
        if (line.starts_with("release-public = "))
            release = line.substr(17);
    }
    EXPECT_EQ(site.channelKeyHex(), channel);
    EXPECT_EQ(site.releaseKeyHex(), release);
    EXPECT_NE(channel, release);

    // A file without its two keys is refused, not half used.
    const platform::TestTempFolder temp;
    // The temporary stream is closed at the end of this statement, so the key is on disk before
    // the next line reads the file.
    std::ofstream(temp / "one-key.txt") << keys[0];
    EXPECT_THROW(update_server::PemPrivateKeysOfFile(temp / "one-key.txt"), std::invalid_argument);
    EXPECT_THROW(update_server::SitePublisher("not a key", keys[1]), std::runtime_error);
}

} // namespace
