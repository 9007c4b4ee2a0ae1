// Objects made present in a root: resume, mirrors, retries, verification, stages and reuse.

#include "updater/fetch_objects.h"

#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"
#include "updater/fetch_test_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;
using fetch_test::ErrorOf;
using update_server::ParseFault;

// Fixture holding one test site and one Transfer for the whole test. What a call to ensure leaves
// in the Transfer, such as the mirror index, the failed mirrors and the done count, carries over
// to the next call in the same test.
class FetchObjectsTest : public ::testing::Test
{
  protected:
    // Publishes the bytes and loads the site's files into the server. The id belongs to these
    // bytes, so a test that wants wrong content served has to overwrite the server path after
    // calling this.
    updater::Object put(const std::string& bytes)
    {
        const std::string id = site.site.publishObject(bytes);
        site.server.putAll(site.site.files());
        return {id, bytes.size()};
    }
    // Has to match the name EnsureObject itself uses, because tests plant leftovers here before
    // the call. A quarantined file keeps this name with a number added.
    fs::path staging(const updater::Object& object) const
    {
        return site.store() / "Staging" / (object.id + ".partial");
    }
    fs::path final(const updater::Object& object) const { return site.store() / "Objects" / object.id; }
    // One entry per request for the object, in the order the server logged them. Requests to both
    // mirrors land in the same log, so the size counts attempts across mirrors.
    std::vector<std::string> rangesFor(const updater::Object& object) const
    {
        std::vector<std::string> ranges;
        for (const auto& request : site.server.requests())
        {
            if (request.path == "objects/" + object.id)
            {
                ranges.push_back(request.range);
            }
        }
        return ranges;
    }
    std::uint64_t ensure(const updater::Object& object)
    {
        return updater::EnsureObject(site.store(), site.source(), object, transfer);
    }

    fetch_test::Site site;
    updater::Transfer transfer;
};

TEST_F(FetchObjectsTest, ResumesFromTheStagingFileEvenWhenTheServerIgnoresTheRange)
{
    const std::string bytes = Bytes(10000, 1);
    const updater::Object object = put(bytes);
    // A correct prefix of 4000 bytes, so only bytes 4000 to 9999 are requested and the result is
    // 6000.
    ASSERT_TRUE(platform::WriteFileAtomically(staging(object), bytes.substr(0, 4000)));
    EXPECT_EQ(ensure(object), 6000u);
    EXPECT_EQ(rangesFor(object), std::vector<std::string>{"bytes=4000-9999"});
    EXPECT_EQ(platform::ReadWholeFileText(final(object)), bytes);
    EXPECT_FALSE(fs::exists(staging(object)));
    // The done count covers the whole object, including the 4000 bytes already on disk, while the
    // return value counts only what was received now.
    EXPECT_EQ(transfer.done.load(), 10000u);

    const std::string other = Bytes(5000, 2);
    const updater::Object second = put(other);
    // The answer now starts at byte 0 although the request asked for 1234 onwards. The overlap
    // must be neither appended again nor counted, which leaves 5000 - 1234 = 3766.
    site.server.addFault(ParseFault("ignore-range"));
    ASSERT_TRUE(platform::WriteFileAtomically(staging(second), other.substr(0, 1234)));
    EXPECT_EQ(ensure(second), 5000u - 1234u);
    EXPECT_EQ(platform::ReadWholeFileText(final(second)), other);
}

TEST_F(FetchObjectsTest, ACutConnectionResumesWhereItStopped)
{
    const std::string bytes = Bytes(10000, 3);
    const updater::Object object = put(bytes);
    // Each answer ends after 3000 bytes, so 10000 bytes take four requests, the last one for 1000.
    // The ranges show that every retry starts at the first byte not yet held.
    site.server.addFault(ParseFault("cut:3000=objects/" + object.id));
    EXPECT_EQ(ensure(object), 10000u);
    EXPECT_EQ(rangesFor(object),
              (std::vector<std::string>{"bytes=0-9999", "bytes=3000-9999", "bytes=6000-9999", "bytes=9000-9999"}));
    EXPECT_EQ(platform::ReadWholeFileText(final(object)), bytes);
}

TEST_F(FetchObjectsTest, AStagingFileLongerThanItsObjectIsQuarantined)
{
    const std::string bytes = Bytes(3000, 4);
    const updater::Object object = put(bytes);
    // 3500 bytes cannot be the beginning of a 3000-byte object, so the file is moved aside whole
    // and the request starts at byte 0.
    ASSERT_TRUE(platform::WriteFileAtomically(staging(object), Bytes(3500, 5)));
    EXPECT_EQ(ensure(object), 3000u);
    EXPECT_EQ(platform::ReadWholeFileText(site.store() / "Staging" / "Quarantine" / (object.id + ".partial.0"))->size(),
              3500u);
    EXPECT_EQ(rangesFor(object), std::vector<std::string>{"bytes=0-2999"});
}

// Whatever an earlier run or another program left at the staging name that is not a plain file
// of its own is removed without being followed, and the object is downloaded again whole.
TEST_F(FetchObjectsTest, ALeftoverThatIsNotAPlainStagingFileIsRemovedAndTheDownloadStartsAgain)
{
    const fs::path outside = site.store().parent_path() / "outside.txt";
    ASSERT_TRUE(platform::WriteFileAtomically(outside, "keep"));
    // The text names the case in a failure message; the function plants the leftover. The first
    // and third cases lead to the outside file, which must survive them.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> leftovers = {
        {"link to a file", [&](const fs::path& at) { fs::create_symlink(outside, at); }},
        {"dangling link", [&](const fs::path& at) { fs::create_symlink(site.store() / "nowhere", at); }},
        {"second name of a file", [&](const fs::path& at) { fs::create_hard_link(outside, at); }},
        {"folder", [&](const fs::path& at) { fs::create_directories(at / "inside"); }},
    };
    std::uint8_t seed = 40;
    for (const auto& [what, make] : leftovers)
    {
        // A new seed gives each case its own object; with the same bytes, the final file from the
        // previous case would already satisfy the call.
        const std::string bytes = Bytes(2000, seed++);
        const updater::Object object = put(bytes);
        make(staging(object));
        EXPECT_EQ(ensure(object), 2000u) << what;
        EXPECT_EQ(platform::ReadWholeFileText(final(object)), bytes) << what;
        // The status is taken without following links, since a plain exists call would report a
        // dangling link as absent even if it were still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(staging(object)))) << what;
        // Writing through the link or the second name would have changed this text.
        EXPECT_EQ(platform::ReadWholeFileText(outside), "keep") << what;
    }
}

TEST_F(FetchObjectsTest, ARefusingMirrorIsSkippedAndRememberedForTheNextObject)
{
    const updater::Object first = put(Bytes(2000, 6));
    const updater::Object second = put(Bytes(2000, 7));
    // Only the first mirror answers 404, so the object still arrives from the second and the index
    // moves from 0 to 1.
    site.server.addFault(ParseFault("status:404@0"));
    EXPECT_EQ(ensure(first), 2000u);
    EXPECT_EQ(transfer.mirrorIndex.load(), 1u);
    EXPECT_EQ(transfer.failedMirrors, std::set<std::u16string>{platform::Utf8ToUtf16(site.url(0))});
    EXPECT_EQ(ensure(second), 2000u);
    EXPECT_EQ(rangesFor(second).size(), 1u); // started on the mirror that worked
}

TEST_F(FetchObjectsTest, GivesUpWhenEveryMirrorRefusesOrNothingProgresses)
{
    const updater::Object refused = put(Bytes(100, 8));
    // A 410 is final for a mirror: one request to each of the two and no retries. The fault is
    // tied to this object's path, so it does not affect the next one.
    site.server.addFault(ParseFault("status:410=objects/" + refused.id));
    EXPECT_EQ(ErrorOf([&] { ensure(refused); }), "The object " + refused.id + " could not be downloaded (410).");
    EXPECT_EQ(rangesFor(refused).size(), 2u);

    const updater::Object failing = put(Bytes(100, 9));
    // Unlike a 410, a 500 counts as temporary and is tried again before the mirror is given up.
    site.server.addFault(ParseFault("status:500=objects/" + failing.id));
    EXPECT_EQ(ErrorOf([&] { ensure(failing); }), "The object " + failing.id + " could not be downloaded (500).");
    EXPECT_EQ(rangesFor(failing).size(), 12u); // 6 attempts without progress on each of 2 mirrors
}

TEST_F(FetchObjectsTest, BytesThatDoNotHashRightAreQuarantined)
{
    const std::string bytes = Bytes(4000, 10);
    const updater::Object object = put(bytes);
    // The served bytes have the right length, so only the hash can reveal them.
    site.server.put("objects/" + object.id, Bytes(4000, 11));
    EXPECT_EQ(ErrorOf([&] { ensure(object); }),
              "The object " + object.id + " failed verification and was quarantined.");
    EXPECT_TRUE(fs::exists(site.store() / "Staging" / "Quarantine" / (object.id + ".partial.0")));
    EXPECT_FALSE(fs::exists(final(object)));

    // A resumed download that fails is tried once more from the start.
    site.server.put("objects/" + object.id, bytes);
    // These 11 bytes are a wrong prefix. The resume fetches 3989 more, the hash fails, the file
    // goes to quarantine as number 1 because 0 is taken, and a full download adds 4000: 7989 in
    // all.
    ASSERT_TRUE(platform::WriteFileAtomically(staging(object), "wrong start"));
    EXPECT_EQ(ensure(object), 4000u - 11u + 4000u);
    EXPECT_EQ(platform::ReadWholeFileText(final(object)), bytes);
    EXPECT_TRUE(fs::exists(site.store() / "Staging" / "Quarantine" / (object.id + ".partial.1")));
}

TEST_F(FetchObjectsTest, TrustsTheCacheOnlyInItsModeAndMovesDamagedObjectsAside)
{
    const std::string bytes = Bytes(3000, 12);
    const updater::Object object = put(bytes);
    ASSERT_TRUE(platform::WriteFileAtomically(final(object), Bytes(3000, 13))); // damaged, right size
    // The cache entry describes the damaged file as it lies on disk, so its facts match although
    // its content does not.
    updater::VerifiedCache cache{{object.id, *updater::QueryObjectFacts(final(object))}};
    updater::WriteVerifiedCache(site.store(), cache);

    // Matching facts are enough in this mode: nothing is hashed, requested or replaced.
    EXPECT_EQ(updater::FetchObjects(site.store(), site.source(), {object}, updater::FetchMode::TrustCache, nullptr), 0u);
    EXPECT_TRUE(rangesFor(object).empty());
    // The same cache is on disk, but this mode hashes the file, finds the damage and downloads all
    // 3000 bytes.
    EXPECT_EQ(updater::FetchObjects(site.store(), site.source(), {object}, updater::FetchMode::Recheck, nullptr),
              3000u);
    EXPECT_EQ(platform::ReadWholeFileText(final(object)), bytes);
    // The name has no ".partial" because the file came from Objects, not from the staging folder.
    EXPECT_TRUE(fs::exists(site.store() / "Staging" / "Quarantine" / (object.id + ".0")));
    const updater::VerifiedCache written = updater::ReadVerifiedCache(site.store());
    ASSERT_EQ(written.size(), 1u);
    // The written entry must describe the new file; the old facts would belong to the one moved
    // aside.
    EXPECT_EQ(written.begin()->second, *updater::QueryObjectFacts(final(object)));
}

TEST_F(FetchObjectsTest, StagesAreReadyInPlanOrder)
{
    const updater::Object a = put(Bytes(1000, 14));
    const updater::Object b = put(Bytes(1000, 15));
    const updater::Object c = put(Bytes(1000, 16));
    updater::TransferPlan plan;
    // Covers the edge cases of stage counting: a stage without objects, one object shared by two
    // stages, and a stage whose only id is not in the fetched list and so has nothing to wait for.
    plan.stages = {{"empty", {}}, {"first", {a.id, b.id}}, {"second", {b.id, c.id}}, {"absent", {std::string(64, 'f')}}};
    // Drops earlier output, so that the checks on the first and last line see only this fetch.
    site.takeOutput();
    EXPECT_EQ(updater::FetchObjects(site.store(), site.source(), {a, b, c}, updater::FetchMode::Store, &plan), 3000u);
    const std::string output = site.takeOutput();
    std::vector<std::string> ready;
    // Cuts out each text from "ready " to the end of its line, skipping the progress lines between
    // them.
    for (std::size_t at = output.find("ready "); at != std::string::npos; at = output.find("ready ", at + 1))
    {
        ready.push_back(output.substr(at, output.find('\n', at) - at));
    }
    EXPECT_EQ(ready, (std::vector<std::string>{"ready empty", "ready first", "ready second", "ready absent"}));
    // The empty stage is announced before any progress line.
    EXPECT_TRUE(output.starts_with("ready empty\n")) << output;
    EXPECT_TRUE(output.ends_with("progress 3000 3000\n")) << output;
}

TEST_F(FetchObjectsTest, AFailureStopsTheFetchWithItsText)
{
    const updater::Object good = put(Bytes(1000, 17));
    const updater::Object bad = put(Bytes(1000, 18));
    // No mirror is named, so both refuse. The bad object's error must come out of the parallel
    // fetch whatever became of the good one.
    site.server.addFault(ParseFault("status:404=objects/" + bad.id));
    EXPECT_EQ(ErrorOf([&] {
                  updater::FetchObjects(site.store(), site.source(), {bad, good}, updater::FetchMode::Store, nullptr);
              }),
              "The object " + bad.id + " could not be downloaded (404).");
}

TEST_F(FetchObjectsTest, ChunkReuseDownloadsOnlyTheChangedRanges)
{
    const std::string base = Bytes(400000, 19);
    std::string changed = base;
    // One flipped byte with the length unchanged, so all pieces away from offset 200000 can come
    // from the old object.
    changed[200000] ^= 1;
    const updater::Object baseObject = put(base);
    const updater::Object object = put(changed);
    fs::create_directories(site.install() / "Objects");
    ASSERT_TRUE(platform::WriteFileAtomically(site.install() / "Objects" / baseObject.id, base));

    // The plan below repeats these numbers. Pieces cut from the old object with other values would
    // have other hashes and match nothing in the list.
    const launcher::CdcParameters parameters{4096, 16384, 65536};
    ASSERT_TRUE(platform::WriteFileAtomically(site.folder / "changed", changed));
    std::vector<launcher::ChunkPiece> pieces;
    ASSERT_TRUE(launcher::ChunkFileFastCdc(site.folder / "changed", parameters, pieces));
    updater::TransferPlan plan;
    updater::PiecePlan& piecePlan = plan.pieces[object.id];
    piecePlan = {4096, 16384, 65536, {baseObject.id}, {}};
    std::uint64_t changedPiece = 0;
    for (const launcher::ChunkPiece& piece : pieces)
    {
        piecePlan.list.push_back({piece.hash, piece.size});
        // The end is exclusive, so a piece ending exactly at 200000 does not count. The piece
        // found is the one the old object cannot supply.
        if (piece.offset <= 200000 && 200000 < piece.offset + piece.size)
        {
            changedPiece = piece.size;
        }
    }
    // Transfer keeps only a pointer, so the plan has to outlive every call that uses it.
    transfer.plan = &plan;
    updater::Source source = site.source();
    // Lets the rebuild find the old object in the install's Objects folder; the target store does
    // not hold it.
    updater::AddLocalObjects(source, {site.install()});
    // Only the downloaded piece counts towards the result, not the bytes reused from disk.
    EXPECT_EQ(updater::EnsureObject(site.store(), source, object, transfer), changedPiece);
    EXPECT_EQ(platform::ReadWholeFileText(final(object)), changed);
    EXPECT_EQ(rangesFor(object).size(), 1u);

    // A list whose sizes do not add up is refused before anything is read or fetched.
    piecePlan.list.back().length -= 1;
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> done{0};
    // Called directly so that the refusal itself is visible. The lengths now add up to 399999
    // against a size of 400000.
    EXPECT_FALSE(updater::AssembleObjectFromPieces(source, plan, object.id, object.size, site.folder / "x", received, done));
    EXPECT_EQ(received.load(), 0u);
}

TEST_F(FetchObjectsTest, ALocalStoreIsCopiedAndVerified)
{
    platform::TestTempFolder local;
    const std::string bytes = Bytes(5000, 20);
    const std::string id = launcher::Sha256HexOfText(bytes);
    fs::create_directories(local / "Objects");
    ASSERT_TRUE(platform::WriteFileAtomically(local / "Objects" / id, bytes));
    updater::Source source = updater::OpenLocalStoreSource(site.install(), local.path());
    // Copied bytes count in the result just as downloaded ones do.
    EXPECT_EQ(updater::EnsureObject(site.store(), source, {id, 5000}, transfer), 5000u);
    EXPECT_EQ(platform::ReadWholeFileText(site.store() / "Objects" / id), bytes);
    const std::string missing(64, 'e');
    EXPECT_EQ(ErrorOf([&] { updater::EnsureObject(site.store(), source, {missing, 1}, transfer); }),
              "The local store has no object " + missing + ".");
}

TEST(Pacing, RateStaysBetweenTheFloorAndTheLimit)
{
    EXPECT_EQ(updater::PacedRate(524288, true, 0), 262144u);
    // Congestion halves the rate, but 50000 would fall below the floor of 65536.
    EXPECT_EQ(updater::PacedRate(100000, true, 0), 65536u);
    EXPECT_EQ(updater::PacedRate(65536, false, 0), 65536u + 16384u);
    // Growth is by a quarter: 524288 would become 655360 and is capped at 600000.
    EXPECT_EQ(updater::PacedRate(524288, false, 600000), 600000u);
    // A user limit below the floor wins over the floor.
    EXPECT_EQ(updater::PacedRate(30000, true, 30000), 30000u);
}

} // namespace

namespace
{

TEST(FetchWorkers, CountsAndStartingRate)
{
    updater::Source network = updater::CheckChannelUrl(u"https://updates.example/live");
    auto plan = updater::ChooseFetchWorkers(network, nullptr);
    EXPECT_EQ(plan.workers, 16u);
    EXPECT_TRUE(plan.adaptive);
    network.background = true;
    plan = updater::ChooseFetchWorkers(network, nullptr);
    EXPECT_EQ(plan.workers, 2u);
    EXPECT_EQ(plan.limit, 524288u);
    // In the background the lower of the two limits applies, here 100000 instead of 524288.
    network.limit = 100000;
    EXPECT_EQ(updater::ChooseFetchWorkers(network, nullptr).limit, 100000u);
    network.background = false;
    EXPECT_EQ(updater::ChooseFetchWorkers(network, nullptr).workers, 8u);

    // Without this reset, the values that are ignored below would give 8 workers instead of 16.
    network.limit = 0;
    // "0" and "x" end at the minimum of 1 and "40" at the maximum of 16. The empty text and the
    // one with 8 characters are ignored as if unset.
    const std::pair<const char*, std::size_t> cases[] = {{"0", 1}, {"40", 16}, {"x", 1}, {"3", 3}, {"12345678", 16}, {"", 16}};
    for (const auto& [value, workers] : cases)
    {
        plan = updater::ChooseFetchWorkers(network, value);
        EXPECT_EQ(plan.workers, workers) << value;
        // Tells a fixed 16 from the default 16: "40" must switch adapting off, while "12345678"
        // must leave it on.
        EXPECT_EQ(plan.adaptive, std::string_view(value).size() >= 8 || std::string_view(value).empty()) << value;
    }
    updater::Source local;
    local.store = "/somewhere";
    // The variable applies to downloads only, so a local store keeps its 4 workers.
    EXPECT_EQ(updater::ChooseFetchWorkers(local, "1").workers, 4u);
}

} // namespace
