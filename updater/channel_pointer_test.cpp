// The channel pointer and its sources against the test update server.
#include "updater/fetch_test_site.h"

#include "updater/channel_pointer.h"
#include "shared/launcher_helpers.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace
{

using namespace std::chrono_literals;
using update_server::ChannelSpec;
using update_server::ParseFault;
using update_server::SitePublisher;
using update_server::UpdateServer;
using update_server::UpdateServerConfig;

// Sixty-four lower-case hex digits, the shape ParseObjectId accepts after "sha256:". The pointer
// tests need no release published under this id, because reading a pointer checks the form of the
// id and does not fetch the release.
const std::string kRelease(64, 'a');
// Expected whenever HTML arrives from a server in place of the body or of the signature. Local
// stores do not give it; see LocalStoresAndKeptPointers.
const std::string kPortalSentence =
    "This network answered with a web page instead of the update server. On a hotel, school or public network, "
    "open a browser, sign in to the network, then try again.";

// Pairs a publisher, which signs records, with a server that answers for them. A change to the
// site reaches readers once putAll has copied its files to the server, so each test publishes
// first and reads afterwards.
class ChannelPointerTest : public ::testing::Test
{
  protected:
    // The tests address mirrors 0, 1 and 2 of this one server. The keys come from the same site
    // that signs the records, so an untouched pointer passes the signature check.
    ChannelPointerTest() : server(UpdateServerConfig{3, 60000, {}})
    {
        keys.channel = site.channelKeyHex();
        keys.release = site.releaseKeyHex();
    }

    // Signs the body made from the spec and hands the site's files to the server. Tests that need
    // one damaged file call this first and then put the bad file on the server directly.
    void publish(const ChannelSpec& spec)
    {
        site.publishChannel(update_server::WriteChannelBody(spec));
        server.putAll(site.files());
    }

    // A pointer that passes every check for channel "live". Tests change one thing in it, so that
    // the sentence they get can have one cause.
    static ChannelSpec Spec()
    {
        ChannelSpec spec;
        spec.release = kRelease;
        spec.generation = 7;
        return spec;
    }

    updater::Source sourceOf(int mirror) const
    {
        return updater::CheckChannelUrl(platform::Utf8ToUtf16(server.baseUrl(mirror)));
    }

    // Passes the site's keys explicitly, since the two-argument overload gives a test no way to
    // supply its own keys or clock.
    updater::ChannelPointer read(const updater::Source& source, std::string_view channel = "live")
    {
        return updater::ReadChannelPointer(source, channel, keys, std::chrono::system_clock::now());
    }

    // Drops the pointer and keeps the message, so that tests compare whole sentences instead of
    // exception types.
    std::string readError(const updater::Source& source, std::string_view channel = "live")
    {
        return fetch_test::ErrorOf([&] { read(source, channel); });
    }

    SitePublisher site;
    UpdateServer server;
    updater::RecordKeys keys;
};

TEST(RecordFields, ReadersSearchExactBytes)
{
    // Cut short on purpose: the last string has no closing quote and the outer object no closing
    // brace, yet the fields are still found, because the readers search for text and do not parse
    // JSON.
    const std::string body = R"({"a":"x","n": 42,"o":{"a":"inner"},"s":"open)";
    EXPECT_EQ(updater::ReadRecordString(body, "a"), "x");
    // The first "a" key starts at offset 1, so a search from offset 5 passes it and meets the one
    // at offset 22, inside "o". Nesting plays no part in the search.
    EXPECT_EQ(updater::ReadRecordString(body, "a", 5), "inner");
    EXPECT_EQ(updater::ReadRecordString(body, "s"), "open"); // no closing quote: to the end
    EXPECT_EQ(updater::ReadRecordNumber(body, "n"), 42u);
    // A value that is not a number reads as 0 without an error, while a key that is absent throws.
    // Callers cannot tell this 0 from a written one.
    EXPECT_EQ(updater::ReadRecordNumber(R"({"n":x})", "n"), 0u);
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRecordString(body, "missing"); }), "A signed record has no missing.");
    // A string value must follow its colon directly; with a blank between them the key counts as
    // missing. Numbers are more lenient, as "n": 42 above shows.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRecordString(R"({"format": "x"})", "format"); }),
              "A signed record has no format.");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRecordNumber(body, "m"); }), "A signed record has no m.");

    EXPECT_EQ(updater::ParseObjectId("sha256:" + kRelease), kRelease);
    // In turn: 63 digits, upper-case digits, an upper-case prefix, no prefix at all, and 65
    // digits.
    for (const std::string& bad : {"sha256:" + std::string(63, 'a'), "sha256:" + std::string(64, 'A'),
                                  "SHA256:" + kRelease, kRelease, "sha256:" + kRelease + "0"})
    {
        EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ParseObjectId(bad); }), "A signed record has a bad hash.") << bad;
    }
}

TEST(UpdateSources, ChannelUrlsMustUseHttps)
{
    // The closing slash is added when absent, because callers append names such as "objects/"
    // straight to the base URL.
    EXPECT_EQ(updater::CheckChannelUrl(u"https://updates.example/live").url, u"https://updates.example/live/");
    EXPECT_EQ(updater::CheckChannelUrl(u"http://127.0.0.1:8080/live/").url, u"http://127.0.0.1:8080/live/");
    for (const std::u16string bad : {u"http://updates.example/", u"http://127.0.0.2:80/", u"", u"ftp://x/",
                                     u"http://127.0.0.1/"})
    {
        EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckChannelUrl(bad); }), "The channel must use HTTPS.");
    }
}

TEST_F(ChannelPointerTest, AVerifiedPointerCarriesItsFields)
{
    ChannelSpec spec = Spec();
    spec.rollout = std::make_pair(std::uint64_t{250}, std::string("salty"));
    std::vector<std::string> sources;
    // Nine mirrors, one more than a pointer may carry, to show that the surplus is dropped and
    // does not fail the read.
    for (int i = 0; i < 9; ++i)
    {
        sources.push_back("https://mirror" + std::to_string(i) + ".example/live");
    }
    spec.sources = sources;
    publish(spec);

    const updater::ChannelPointer pointer = read(sourceOf(0));
    EXPECT_EQ(pointer.generation, 7u);
    EXPECT_EQ(pointer.release, kRelease);
    // The signature covers exact bytes, so the body has to come back unchanged for
    // KeepChannelPointer to store a pair that still verifies.
    EXPECT_EQ(pointer.body, site.files().at("channel.body"));
    EXPECT_EQ(pointer.signature, site.files().at("channel.sig"));
    EXPECT_EQ(pointer.percent, 100u); // 250 counts as 100
    EXPECT_EQ(pointer.salt, "salty");
    ASSERT_EQ(pointer.sources.size(), 8u); // the ninth is ignored
    EXPECT_EQ(pointer.sources[0], u"https://mirror0.example/live/");

    // Any channel when none is asked for; the record was fetched with no-cache.
    EXPECT_EQ(read(sourceOf(0), "").generation, 7u);
    EXPECT_EQ(server.requests().front().cacheControl, "no-cache");
}

TEST_F(ChannelPointerTest, EachBadPointerGivesItsSentence)
{
    struct Case
    {
        std::string name;
        std::function<void(ChannelSpec&)> change;
        std::string sentence;
    };
    // Each changed body is signed again with the right key, so it passes the signature check and
    // fails at the field under test. The sentence "(replaced below)" is never compared, as that
    // case leaves the loop early.
    const std::vector<Case> cases = {
        {"format", [](ChannelSpec& s) { s.format = "lumaris.channel/2"; }, "Unsupported channel format."},
        {"other channel", [](ChannelSpec& s) { s.channel = "beta"; }, "The pointer is for channel beta, not live."},
        {"no channel", [](ChannelSpec& s) { s.channel.reset(); }, "A signed record has no channel."},
        {"bad release", [](ChannelSpec& s) { s.release = std::string(64, 'G'); }, "A signed record has a bad hash."},
        {"expired", [](ChannelSpec& s) { s.expires = platform::UtcTimeText(std::chrono::system_clock::now() - 1h); },
         "The channel pointer has expired."},
        {"rollout without salt",
         [](ChannelSpec& s) { s.rollout = std::make_pair(std::uint64_t{5}, std::string()); },
         "(replaced below)"},
        {"plain http mirror", [](ChannelSpec& s) { s.sources = std::vector<std::string>{"http://mirror.example/"}; },
         "The channel must use HTTPS."},
    };
    for (const Case& c : cases)
    {
        ChannelSpec spec = Spec();
        c.change(spec);
        std::string body = update_server::WriteChannelBody(spec);
        // Selected by name, so renaming the case in the table would send it to the general path
        // and compare its placeholder sentence.
        if (c.name == "rollout without salt")
        {
            const std::string from = ",\"salt\":\"\"";
            // The spec can give an empty salt but not a missing one, so the key is cut from the
            // finished text before signing. If the writer's layout changed, find would return npos
            // and erase would throw.
            body.erase(body.find(from), from.size());
            site.publishChannel(body);
            server.putAll(site.files());
            EXPECT_EQ(readError(sourceOf(0)), "A signed record has no salt.");
            continue;
        }
        site.publishChannel(body);
        server.putAll(site.files());
        EXPECT_EQ(readError(sourceOf(0)), c.sentence) << c.name;
    }

    // A blank between a key's colon and its value is not the compact layout.
    const std::string spaced = R"({"channel":"live","format": "lumaris.channel/1"})";
    site.publishChannel(spaced);
    server.putAll(site.files());
    EXPECT_EQ(readError(sourceOf(0)), "A signed record has no format.");
}

TEST_F(ChannelPointerTest, ExpiryComparesTheTextToTheCurrentSecond)
{
    // One instant serves both as the expiry and as the reader's clock, so the result does not
    // depend on a second passing while the test runs.
    const auto now = std::chrono::system_clock::now();
    ChannelSpec spec = Spec();
    spec.expires = platform::UtcTimeText(now);
    publish(spec);
    // The expiry second itself already counts as expired. With an expiry of 12:00:05, a read at
    // 12:00:05 fails and a read at 12:00:04 passes.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadChannelPointer(sourceOf(0), "live", keys, now); }),
              "The channel pointer has expired.");
    EXPECT_NO_THROW(updater::ReadChannelPointer(sourceOf(0), "live", keys, now - 1s));
}

TEST_F(ChannelPointerTest, SignatureAndPortalFaults)
{
    const std::string body = update_server::WriteChannelBody(Spec());
    // The body stays valid and its signature alone is altered, so nothing but the signature check
    // can refuse it.
    site.publishChannel(body, update_server::FlipSignature(site.signWithChannelKey(body)));
    server.putAll(site.files());
    EXPECT_EQ(readError(sourceOf(0)), "The channel pointer is not signed by Lumaris.");

    // Signed with another key (the release key).
    site.publishChannel(body, site.signWithReleaseKey(body));
    server.putAll(site.files());
    EXPECT_EQ(readError(sourceOf(0)), "The channel pointer is not signed by Lumaris.");

    // A web page in place of the signature only is still the portal, not a bad signature.
    publish(Spec());
    // The leading blanks and line break show that a page is recognised even when the markup is not
    // the first byte.
    server.put("channel.sig", "  \r\n<html><body>Sign in</body></html>");
    EXPECT_EQ(readError(sourceOf(0)), kPortalSentence);

    publish(Spec());
    server.addFault(ParseFault("portal"));
    EXPECT_EQ(readError(sourceOf(0)), kPortalSentence);
}

TEST_F(ChannelPointerTest, ServerFailuresGiveTheirSentences)
{
    publish(Spec());
    // 403 and 404 share the sentence about a release still uploading, with their own number in it.
    // Other statuses get the general one, and a broken connection names no status.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"status:403", "The update server does not have that file (403). The release may still be uploading: try "
                       "again in a few minutes."},
        {"status:404", "The update server does not have that file (404). The release may still be uploading: try "
                       "again in a few minutes."},
        {"status:410", "The update server answered 410. Try again in a few minutes."},
        {"status:416", "The update server answered 416. Try again in a few minutes."},
        {"cut:10", "The update server could not be reached. Check the internet connection, and that a firewall or "
                   "security program is not blocking Lumaris."},
    };
    for (const auto& [fault, sentence] : cases)
    {
        // Faults add up on the server, so the previous one is cleared to leave one in force for
        // each case.
        server.clearFaults();
        server.addFault(ParseFault(fault));
        EXPECT_EQ(readError(sourceOf(0)), sentence) << fault;
    }
    server.clearFaults();

    // 404 then 200: a second run finds the file.
    server.addFault(ParseFault("404-then-200:1=channel.body"));
    // The reader does not ask again after a 404: the first call uses up the fault and fails, and
    // the second call finds the file.
    EXPECT_NE(readError(sourceOf(0)).find("(404)"), std::string::npos);
    EXPECT_NO_THROW(read(sourceOf(0)));

    // A pointer larger than its limit.
    server.clearFaults();
    // 65537 bytes is 64 KiB and one more. The download limit stops it before the signature is
    // looked at, hence a transport sentence.
    server.put("channel.body", std::string(65537, ' '));
    EXPECT_EQ(readError(sourceOf(0)),
              "Cannot reach the update server: The response exceeded the download limit.");
}

TEST_F(ChannelPointerTest, SlowServerTimesOut)
{
    // The timeouts belong to the whole process and not to this fixture, so the old ones are kept
    // here and put back before the result is checked.
    platform::HttpTimeouts saved = platform::GetHttpTimeouts();
    platform::HttpTimeouts shortened = saved;
    shortened.receiveMs = 300;
    shortened.sendMs = 300;
    platform::SetHttpTimeouts(shortened);
    publish(Spec());
    server.addFault(ParseFault("slow:2000"));
    const std::string error = readError(sourceOf(0));
    platform::SetHttpTimeouts(saved);
    EXPECT_EQ(error, "The update server did not answer in time. The connection may be very slow or dropping: try "
                     "again.");
}

TEST_F(ChannelPointerTest, MirrorsAreTriedInOrderAndTheLastFailureIsReported)
{
    publish(Spec());
    updater::Source source = sourceOf(0);
    source.baseUrls = {platform::Utf8ToUtf16(server.baseUrl(1)), platform::Utf8ToUtf16(server.baseUrl(2))};
    // The number after @ picks the mirror. The first in the list answers 404, and the read
    // succeeds through the second.
    server.addFault(ParseFault("status:404@1"));
    EXPECT_NO_THROW(read(source));
    for (const auto& request : server.requests())
    {
        EXPECT_NE(request.mirror, 0); // with baseUrls present the url itself is not tried
    }

    // Now both mirrors fail, the first with 404 and the second with 410. The 410 sentence shows
    // that the last failure wins.
    server.addFault(ParseFault("status:410@2"));
    EXPECT_EQ(readError(source), "The update server answered 410. Try again in a few minutes.");

    platform::HttpRequest request;
    // At this level a failing status is returned and not thrown; turning it into a sentence is
    // left to the pointer reader.
    const auto answer = updater::RequestFromSources(source, "channel.body", request);
    EXPECT_EQ(answer.status, 410u);
}

TEST_F(ChannelPointerTest, RangesComeFromTheFirstMirrorAnswering206)
{
    server.put("objects/x", "0123456789");
    updater::Source source = sourceOf(0);
    source.baseUrls = {platform::Utf8ToUtf16(server.baseUrl(0)), platform::Utf8ToUtf16(server.baseUrl(1))};
    server.addFault(ParseFault("ignore-range@0"));
    platform::HttpRequest request;
    request.useRange = true;
    // Both ends of a range are inclusive: 2 to 4 of "0123456789" is "234", three bytes.
    request.rangeStart = 2;
    request.rangeEnd = 4;
    const auto answer = updater::RequestRangeFromSources(source, "objects/x", request);
    EXPECT_EQ(answer.status, 206u);
    EXPECT_EQ(answer.body, "234");

    // With both mirrors ignoring ranges there is no 206 to return. The status stays 200 but the
    // body is emptied, so a whole file cannot be taken for the requested piece.
    server.addFault(ParseFault("ignore-range@1"));
    const auto none = updater::RequestRangeFromSources(source, "objects/x", request);
    EXPECT_EQ(none.status, 200u);
    EXPECT_TRUE(none.body.empty());
}

TEST_F(ChannelPointerTest, LocalStoresAndKeptPointers)
{
    platform::TestTempFolder root;
    platform::TestTempFolder store;
    ASSERT_TRUE(platform::CreateFolders(root / "State"));
    publish(Spec());
    const std::string body = site.files().at("channel.body");
    const std::string sig = site.files().at("channel.sig");

    // The store is opened while it is still empty. Its files are looked up at each read, so the
    // same source sees everything written to the folder later in this test.
    updater::Source local = updater::OpenLocalStoreSource(root.path(), store.path());
    EXPECT_EQ(readError(local), "The local store has no State/channel.body.");
    ASSERT_TRUE(platform::CreateFolders(store / "State"));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "State" / "channel.body", body));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "State" / "channel.sig", sig));
    EXPECT_EQ(read(local).release, kRelease);
    // A web page from a local store is only a bad signature.
    ASSERT_TRUE(platform::WriteFileAtomically(store / "State" / "channel.sig", "<html>"));
    EXPECT_EQ(readError(local), "The channel pointer is not signed by Lumaris.");
    // Over the size limit, so it is refused as no signed record at all, a different sentence from
    // a signature that does not match.
    ASSERT_TRUE(platform::WriteFileAtomically(store / "State" / "channel.sig", std::string(65537, '0')));
    EXPECT_EQ(readError(local), "The local store's State/channel.sig is not a signed record.");

    // A flat store keeps its pointer beside its state file.
    ASSERT_TRUE(platform::WriteFileAtomically(store / "state", "generation=1\n"));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "channel.body", body));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "channel.sig", sig));
    EXPECT_EQ(read(local).generation, 7u);

    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::OpenLocalStoreSource(root.path(), root.path()); }),
              "The local store is the install itself.");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::OpenLocalStoreSource(root.path(), root / "missing"); }),
              "The local store does not exist.");

    // The source is a server, so the pointer is kept in the root.
    updater::KeepChannelPointer(root.path(), sourceOf(0), body, sig);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "channel.body"), body);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "channel.sig"), sig);

    // A store that is the root itself: nothing is written.
    platform::TestTempFolder self;
    // Built by hand, because OpenLocalStoreSource refuses a store that is the root, as checked
    // above.
    updater::Source selfStore;
    selfStore.store = self.path();
    updater::KeepChannelPointer(self.path(), selfStore, body, sig);
    EXPECT_EQ(platform::QueryEntryKind(self / "State" / "channel.body"), platform::EntryKind::None);
    EXPECT_EQ(platform::QueryEntryKind(self / "channel.body"), platform::EntryKind::None);

    // The root does not exist and is not created for the pointer, so the write fails. The path
    // varies with the temporary folder, so the start of the sentence is what gets compared.
    EXPECT_NE(fetch_test::ErrorOf([&] { updater::KeepChannelPointer(root / "missing", sourceOf(0), body, sig); })
                  .find("Cannot write "),
              std::string::npos);
}

TEST(ChannelGeneration, OlderAndSameGenerationRules)
{
    updater::ChannelPointer pointer;
    pointer.generation = 5;
    pointer.release = kRelease;
    // Generation 5 after 6 is refused even though the release is the same one: the number alone
    // decides.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckChannelGeneration(pointer, 6, kRelease); }),
              "Refused an older channel generation.");
    EXPECT_FALSE(updater::CheckChannelGeneration(pointer, 4, std::string(64, 'b')));
    EXPECT_TRUE(updater::CheckChannelGeneration(pointer, 5, kRelease));
    // A generation stands for one release, so a second release under number 5 is an error and not
    // an update.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckChannelGeneration(pointer, 5, std::string(64, 'b')); }),
              "Refused a different release at the same generation.");
}

TEST(UpdateSources, MirrorListsAndFailedSources)
{
    platform::TestTempFolder root;
    ASSERT_TRUE(platform::CreateFolders(root / "State"));
    updater::Source source = updater::CheckChannelUrl(u"https://main.example/live/");
    const std::vector<std::u16string> mirrors = {u"https://a.example/", u"https://main.example/live/",
                                                 u"https://b.example/"};
    // A fixed time in seconds, so that the ages written to the sources file below are exact.
    const std::int64_t now = 1'800'000'000;

    updater::ApplySourceList(root.path(), source, mirrors, true, now);
    // The source's own url moves to the front and is not repeated, while the mirrors file keeps
    // the list in the order it was given.
    EXPECT_EQ(source.baseUrls, (std::vector<std::u16string>{u"https://main.example/live/", u"https://a.example/",
                                                            u"https://b.example/"}));
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "mirrors"),
              "https://a.example/\nhttps://main.example/live/\nhttps://b.example/\n");

    // A URL that failed 3599 s ago goes last; one that failed 3600 s ago is back in its place.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "sources",
                                              std::to_string(now - 3599) + " https://main.example/live/\n" +
                                                  std::to_string(now - 3600) + " https://a.example/\n"));
    updater::LoadMirrorList(root.path(), source, now);
    EXPECT_EQ(source.baseUrls, (std::vector<std::u16string>{u"https://a.example/", u"https://b.example/",
                                                            u"https://main.example/live/"}));

    // Never more than 8, the url included; bad lines of the mirrors file are skipped.
    std::string many = "http://plain.example/\n\n";
    for (int i = 0; i < 10; ++i)
    {
        many += "https://m" + std::to_string(i) + ".example/\n";
    }
    ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "mirrors", many));
    // Two hours on, the failure of main.example is 10799 s old and no longer counts, so the url
    // leads again. The bad lines drop out and m0 to m6 fill the other seven places.
    updater::LoadMirrorList(root.path(), source, now + 7200);
    ASSERT_EQ(source.baseUrls.size(), 8u);
    EXPECT_EQ(source.baseUrls[0], u"https://main.example/live/");
    EXPECT_EQ(source.baseUrls[1], u"https://m0.example/");

    // The entries come out in URL order and not in the order passed, and the two older lines of
    // the file are gone.
    updater::RememberFailedSources(root.path(), source, {u"https://m1.example/", u"https://m0.example/"}, now);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "sources"),
              std::to_string(now) + " https://m0.example/\n" + std::to_string(now) + " https://m1.example/\n");

    // With a single base URL nothing is remembered.
    updater::Source single = updater::CheckChannelUrl(u"https://main.example/");
    single.baseUrls = {single.url};
    const auto before = platform::ReadWholeFileText(root / "State" / "sources");
    updater::RememberFailedSources(root.path(), single, {u"https://main.example/"}, now + 1);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "sources"), before);
}

TEST(UpdateSources, LocalObjectsFromInstallRoots)
{
    platform::TestTempFolder root;
    ASSERT_TRUE(platform::CreateFolders(root / "Objects"));
    ASSERT_TRUE(platform::CreateFolders(root / "Runtime"));
    // The text "object" does not hash to kRelease, so finding this file under that id shows that
    // Objects entries are listed by name and not hashed here.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / kRelease, "object"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", "game"));
    updater::Source source = updater::CheckChannelUrl(u"https://main.example/");
    updater::AddLocalObjects(source, {root.path()});
    EXPECT_EQ(source.localObjects.at(kRelease), root / "Objects" / kRelease);
    // Files in Runtime have ordinary names, so they are entered under the SHA-256 of their
    // content.
    EXPECT_EQ(source.localObjects.at(launcher::Sha256HexOfText("game")), root / "Runtime" / "game.exe");
    // The Releases folder was not created in this test; it is listed all the same.
    EXPECT_EQ(source.localReleases, std::vector<std::filesystem::path>{root / "Releases"});

    // A source that is itself a local store gets no extra objects.
    updater::Source store;
    store.store = root.path();
    updater::AddLocalObjects(store, {root.path()});
    EXPECT_TRUE(store.localObjects.empty());
}

} // namespace
