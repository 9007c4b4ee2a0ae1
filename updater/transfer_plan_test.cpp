// Transfer plans: the reader's limits, delta patches, and a release body and objects rebuilt from deltas and pieces.

#include "updater/transfer_plan.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"

#include "platform/codepage.h"
#include "platform/delta.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"
#include "updater/release_record.h"

#include <gtest/gtest.h>

namespace
{

using update_server::PlanBlobSpec;
using update_server::PlanObjectSpec;
using update_server::PlanPiecesSpec;
using update_server::PlanStageSpec;
using update_server::TransferPlanSpec;

// These ids are 64 hex digits long but hash no content. That is enough where a test only reads or
// writes plans and records; tests that store or build real bytes compute their ids with SHA-256.
const std::string kTransferPlanRelease(64, 'e');
const std::string kObject(64, 'a');
const std::string kOlder(64, 'b');
const std::string kBlob(64, 'c');

// Pads to 16 lower-case hex digits, the form a piece hash has in a plan, so 1 gives
// 0000000000000001. The buffer holds these digits and the terminating null.
std::string Hex16(int i)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016x", i);
    return text;
}

// Makes a real delta with the platform's encoder. The source comes first; swapping the arguments
// would give a patch that leads back to the older bytes. The result is a string so it can be
// published as a blob or handed to ApplyDeltaPatch directly.
std::string Patch(std::string_view source, std::string_view target)
{
    const auto bytes = platform::CreateDelta(
        std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()),
        std::span(reinterpret_cast<const std::uint8_t*>(target.data()), target.size()));
    return std::string(bytes.begin(), bytes.end());
}

// Sends a plan through the server's writer and back through the updater's reader, so a layout
// change on one side alone fails here.
TEST(TransferPlan, ReadsAFullPlan)
{
    TransferPlanSpec spec;
    // The first entry needs an older body as its base, the second has an empty source id and so
    // builds against nothing. Both forms must survive the reading.
    spec.body = {{kOlder, kBlob, 100}, {"", std::string(64, 'd'), 2000}};
    PlanPiecesSpec pieces;
    pieces.from = {kOlder};
    // The second length equals the largest piece size, 65536, and must still be accepted; the next
    // test refuses 65537.
    pieces.list = {{Hex16(1), 5000}, {Hex16(2), 65536}};
    // The second object has neither deltas nor pieces. It is valid, but must leave no key behind
    // in either map.
    spec.objects = {{kObject, {{kOlder, kBlob, 7}}, pieces}, {kOlder, {}, std::nullopt}};
    // A stage name may hold digits and a hyphen, and one object may stand in several stages, as
    // kObject does here.
    spec.stages = std::vector<PlanStageSpec>{{"base", {kObject}}, {"late-1", {kOlder, kObject}}};
    const std::string text = update_server::WriteTransferPlanBody(spec, kTransferPlanRelease);

    updater::TransferPlan plan;
    ASSERT_TRUE(updater::BuildTransferPlan(text, kTransferPlanRelease, plan));
    ASSERT_EQ(plan.body.size(), 2u);
    EXPECT_EQ(plan.body[0].from, kOlder);
    EXPECT_EQ(plan.body[0].blob, kBlob);
    EXPECT_EQ(plan.body[0].size, 100u);
    EXPECT_EQ(plan.body[1].from, "");
    ASSERT_EQ(plan.deltas.size(), 1u); // an entry without deltas adds none
    EXPECT_EQ(plan.deltas.at(kObject)[0].size, 7u);
    const updater::PiecePlan& read = plan.pieces.at(kObject);
    // The spec above leaves the three sizes unset, so these are the writer's defaults. The refusal
    // cases below rely on them too, for example on the maximum of 65536.
    EXPECT_EQ(read.min, 4096u);
    EXPECT_EQ(read.avg, 16384u);
    EXPECT_EQ(read.max, 65536u);
    EXPECT_EQ(read.from, std::vector<std::string>{kOlder});
    ASSERT_EQ(read.list.size(), 2u);
    EXPECT_EQ(read.list[1].hash, Hex16(2));
    EXPECT_EQ(read.list[1].length, 65536u);
    ASSERT_EQ(plan.stages.size(), 2u);
    EXPECT_EQ(plan.stages[1].name, "late-1");
    EXPECT_EQ(plan.stages[1].objects.size(), 2u);

    // No stages at all, and an empty stage list, are both fine.
    EXPECT_TRUE(updater::BuildTransferPlan(update_server::WriteTransferPlanBody(TransferPlanSpec{}, kTransferPlanRelease), kTransferPlanRelease,
                                           plan));
    // The plan object still held the full plan from above, so this also shows that
    // BuildTransferPlan clears old content before it reads.
    EXPECT_TRUE(plan.empty());
    TransferPlanSpec emptyStages;
    emptyStages.stages = std::vector<PlanStageSpec>{};
    EXPECT_TRUE(updater::BuildTransferPlan(update_server::WriteTransferPlanBody(emptyStages, kTransferPlanRelease), kTransferPlanRelease, plan));

    // An object entry with only pieces adds only pieces.
    TransferPlanSpec onlyPieces;
    onlyPieces.objects = {{kObject, {}, pieces}};
    ASSERT_TRUE(updater::BuildTransferPlan(update_server::WriteTransferPlanBody(onlyPieces, kTransferPlanRelease), kTransferPlanRelease, plan));
    EXPECT_TRUE(plan.deltas.empty());
    EXPECT_EQ(plan.pieces.size(), 1u);
}

// Each case takes the same valid plan and breaks one thing, so a refusal can be put down to that
// one change. The base is read unbroken, with stages added, at the end; without that a faulty base
// would make every case pass for the wrong reason.
TEST(TransferPlan, RefusesWhatItsLimitsAndLayoutForbid)
{
    // Has one object with one delta and one piece, because the cases below index deltas[0] and
    // dereference pieces without checking.
    const auto base = [] {
        TransferPlanSpec spec;
        PlanPiecesSpec pieces;
        pieces.list = {{Hex16(1), 100}};
        spec.objects = {{kObject, {{"", kBlob, 10}}, pieces}};
        return spec;
    };
    struct Case
    {
        std::string name;
        // Runs on the spec before it is written, for values that the writer can put into a plan
        // but the reader must refuse.
        std::function<void(TransferPlanSpec&)> change;
        // Runs on the finished text, for layout faults that a spec cannot express.
        std::function<void(std::string&)> edit;
    };
    const auto none = [](TransferPlanSpec&) {};
    const auto same = [](std::string&) {};
    // The numeric cases sit just past a limit or between valid values: 67108865 is 64 MiB plus
    // one, and 12288 lies between the powers 8192 and 16384. The erased from field is exactly 10
    // characters long. The size case swaps 11 characters for 11, moving the closing brace in front
    // of the size, so the number is still in the text but no longer inside its entry.
    const std::vector<Case> cases = {
        {"another release", none, [](std::string& t) { t.replace(t.find(kTransferPlanRelease), 64, std::string(64, 'f')); }},
        {"not at the start", none, [](std::string& t) { t.insert(t.begin(), ' '); }},
        {"trailing text", none, [](std::string& t) { t += " "; }},
        {"blob without from", none,
         [](std::string& t) { t.erase(t.find(",\"from\":\"\""), 10); }},
        {"size outside the entry", none,
         [](std::string& t) { t.replace(t.find(",\"size\":10}"), 11, "},\"size\":10"); }},
        {"patch size 0", [](TransferPlanSpec& s) { s.objects[0].deltas[0].size = 0; }, same},
        {"patch size too big", [](TransferPlanSpec& s) { s.objects[0].deltas[0].size = 67108865; }, same},
        {"avg not a power of two", [](TransferPlanSpec& s) { s.objects[0].pieces->avg = 12288; }, same},
        {"min too small", [](TransferPlanSpec& s) { s.objects[0].pieces->min = 2048; }, same},
        {"max too big", [](TransferPlanSpec& s) { s.objects[0].pieces->max = 33554432; }, same},
        {"15 digits", [](TransferPlanSpec& s) { s.objects[0].pieces->list = {{Hex16(1).substr(1), 5}}; }, same},
        {"upper case digits", [](TransferPlanSpec& s) { s.objects[0].pieces->list = {{"00000000000000AB", 5}}; }, same},
        {"length 0", [](TransferPlanSpec& s) { s.objects[0].pieces->list = {{Hex16(1), 0}}; }, same},
        {"length above max", [](TransferPlanSpec& s) { s.objects[0].pieces->list = {{Hex16(1), 65537}}; }, same},
        {"empty list", [](TransferPlanSpec& s) { s.objects[0].pieces->list.clear(); }, same},
        {"17 piece sources",
         [](TransferPlanSpec& s) { s.objects[0].pieces->from = std::vector<std::string>(17, kOlder); }, same},
        {"bad object id", [](TransferPlanSpec& s) { s.objects[0].object = std::string(63, 'a'); }, same},
        {"stage name", [](TransferPlanSpec& s) { s.stages = std::vector<PlanStageSpec>{{"Base", {}}}; }, same},
        {"long stage name",
         [](TransferPlanSpec& s) { s.stages = std::vector<PlanStageSpec>{{std::string(33, 'a'), {}}}; }, same},
        {"17 stages", [](TransferPlanSpec& s) { s.stages = std::vector<PlanStageSpec>(17, PlanStageSpec{"s", {}}); },
         same},
        {"bad stage object", [](TransferPlanSpec& s) { s.stages = std::vector<PlanStageSpec>{{"s", {"xyz"}}}; },
         same},
    };
    for (const Case& c : cases)
    {
        TransferPlanSpec spec = base();
        c.change(spec);
        // The order matters: the spec change must come before the writing and the text edit after
        // it, or neither would reach the reader.
        std::string text = update_server::WriteTransferPlanBody(spec, kTransferPlanRelease);
        c.edit(text);
        updater::TransferPlan plan;
        EXPECT_FALSE(updater::BuildTransferPlan(text, kTransferPlanRelease, plan)) << c.name;
    }
    // The unchanged base is fine, and a plan at the stage limit too.
    TransferPlanSpec spec = base();
    // Sixteen stages pass where seventeen were refused above. They also share one name and one
    // object, so repeats are no reason for refusal.
    spec.stages = std::vector<PlanStageSpec>(16, PlanStageSpec{"s", {kObject}});
    updater::TransferPlan plan;
    EXPECT_TRUE(updater::BuildTransferPlan(update_server::WriteTransferPlanBody(spec, kTransferPlanRelease), kTransferPlanRelease, plan));
}

// Checks the two guards apart: the size recorded in the patch header must equal the size the
// caller expects, and the patch must fit the source it is applied to.
TEST(TransferPlan, DeltaPatchesMustProduceTheExpectedSize)
{
    const std::string source = "the older release body, with enough text to be worth a delta";
    const std::string target = "the newer release body, with enough text to be worth a delta!";
    const std::string patch = Patch(source, target);
    EXPECT_EQ(updater::DeltaTargetSize(patch), target.size());
    EXPECT_EQ(updater::DeltaTargetSize("not a patch"), 0u);

    std::string out;
    ASSERT_TRUE(updater::ApplyDeltaPatch(source, patch, target.size(), out));
    EXPECT_EQ(out, target);
    EXPECT_FALSE(updater::ApplyDeltaPatch(source, patch, target.size() + 1, out)); // header disagrees
    EXPECT_FALSE(updater::ApplyDeltaPatch(source, patch, 0, out));
    // The expected size agrees with the header here, so only the wrong source can cause the
    // refusal.
    EXPECT_FALSE(updater::ApplyDeltaPatch("a wrong base of another kind entirely, also long enough", patch,
                                          target.size(), out));
}

// Sets up an update server with an older and a newer release, and an install that holds only the
// older one. A test publishes a plan into the site, copies the site's files to the server, and
// then reads through source(). Nothing published in the site is visible to the updater before that
// copy.
class ReleaseBodyDeltaTest : public ::testing::Test
{
  protected:
    ReleaseBodyDeltaTest() : server(update_server::UpdateServerConfig{1, 60000, {}})
    {
        keys.release = site.releaseKeyHex();
        keys.channel = site.channelKeyHex();
        update_server::ReleaseSpec older;
        older.packages = {{"base", {{kObject, 5}}}};
        olderBody = update_server::WriteReleaseBody(older);
        olderId = site.publishRelease(olderBody);
        // Starting from a copy keeps most of the two bodies equal, which gives the delta something
        // to reuse. The added object changes the body and with it the release id.
        update_server::ReleaseSpec newer = older;
        newer.packages[0].objects.push_back({kOlder, 9});
        newer.parent = olderId;
        newerBody = update_server::WriteReleaseBody(newer);
        newerId = site.publishRelease(newerBody);
        // The install already holds the older release.
        EXPECT_TRUE(platform::CreateFolders(install / "Releases" / olderId));
        // A body delta finds its base here: the folder is named by the release id, and the body
        // inside must hash to that id.
        EXPECT_TRUE(platform::WriteFileAtomically(install / "Releases" / olderId / "release.body", olderBody));
    }

    // Publishes a plan whose only route is one body delta. The blob's id and size are taken from
    // the patch itself, so the download checks pass and a test can aim at a later step. The copy
    // to the server comes last, since it must include the blob, the plan and its signature.
    void publishPlan(const std::string& from, const std::string& patch)
    {
        TransferPlanSpec plan;
        plan.body = {{from, site.publishBlob(patch), patch.size()}};
        site.publishTransferPlan(newerId, update_server::WriteTransferPlanBody(plan, newerId));
        server.putAll(site.files());
    }

    // Joins the server's address with the install folder as the place for local bases. Tests that
    // need a local object under Objects write it before they call this.
    updater::Source source()
    {
        updater::Source s = updater::CheckChannelUrl(platform::Utf8ToUtf16(server.baseUrl()));
        updater::AddLocalObjects(s, {install.path()});
        return s;
    }

    // The request log is the only way to tell a rebuilt body from a downloaded one, since
    // ReadRelease returns the same bytes either way.
    bool fetchedWholeBody() const
    {
        for (const auto& request : server.requests())
        {
            if (request.path == "releases/" + newerId + "/release.body")
            {
                return true;
            }
        }
        return false;
    }

    update_server::SitePublisher site;
    update_server::UpdateServer server;
    updater::RecordKeys keys;
    platform::TestTempFolder install;
    std::string olderBody, olderId, newerBody, newerId;
};

// The body check alone would also pass after a full download. The plan's single entry and the
// absence of a request for the whole body show that the delta was what built it.
TEST_F(ReleaseBodyDeltaTest, ADeltaRebuildsTheBodyWithoutFetchingIt)
{
    publishPlan(olderId, Patch(olderBody, newerBody));
    const updater::ReleaseRecord record = updater::ReadRelease(source(), newerId, keys);
    EXPECT_EQ(record.body, newerBody);
    EXPECT_EQ(record.plan.body.size(), 1u);
    EXPECT_FALSE(fetchedWholeBody());
}

TEST_F(ReleaseBodyDeltaTest, AWrongBaseOrHashFallsBackToTheWholeBody)
{
    // A patch made against another base: the delta is refused, the whole body is fetched.
    // The patch leans on a base that shares most bytes with the new body but is not the older
    // release; applied to the older release it cannot give the new body.
    std::string otherBase = newerBody;
    // Overwrites eight bytes in the middle and keeps the length, so the two bases differ only in
    // content from there.
    otherBase.replace(otherBase.size() / 2, 8, "XXXXXXXX");
    publishPlan(olderId, Patch(otherBase, newerBody));
    EXPECT_EQ(updater::ReadRelease(source(), newerId, keys).body, newerBody);
    // The right body was returned above, so this request proves that it came from the fallback and
    // not from the delta.
    EXPECT_TRUE(fetchedWholeBody());
}

TEST_F(ReleaseBodyDeltaTest, APatchThatBuildsAnotherBodyIsRefused)
{
    // This patch fits its base and applies without error, but gives a body one space longer. Only
    // the comparison with the release id can catch it.
    publishPlan(olderId, Patch(olderBody, newerBody + " "));
    updater::Source s = source();
    const updater::TransferPlan plan = updater::FetchTransferPlan(s, newerId, keys);
    // Without this check an unread plan would also give an empty body, and the hash check would
    // seem to work untested.
    ASSERT_EQ(plan.body.size(), 1u);
    EXPECT_TRUE(updater::AssembleReleaseBody(s, plan, newerId).empty()); // wrong hash
    EXPECT_EQ(updater::ReadRelease(s, newerId, keys).body, newerBody);
}

TEST_F(ReleaseBodyDeltaTest, BlobsAndPlansAreCheckedBeforeUse)
{
    const std::string patch = Patch(olderBody, newerBody);
    publishPlan(olderId, patch);
    updater::Source s = source();

    // A blob whose bytes do not hash to its id is not used.
    const std::string blobId = launcher::Sha256HexOfText(patch);
    // Replaces the last byte but keeps the length, so the blob passes the size check and must be
    // stopped by its hash.
    server.put("blobs/" + blobId, patch.substr(0, patch.size() - 1) + "x");
    EXPECT_TRUE(updater::FetchBlob(s, {olderId, blobId, patch.size()}).empty());
    // With the right bytes back, the same request succeeds, so the altered byte was the sole cause
    // of the refusal.
    server.put("blobs/" + blobId, patch);
    EXPECT_EQ(updater::FetchBlob(s, {olderId, blobId, patch.size()}), patch);

    // The base must be the release it claims to be.
    ASSERT_TRUE(platform::WriteFileAtomically(install / "Releases" / olderId / "release.body", olderBody + " "));
    // The older body on disk is now one space longer than the one its folder name stands for. The
    // plan and the patch are still good, so the base must be what stops the route.
    EXPECT_TRUE(updater::AssembleReleaseBody(s, updater::FetchTransferPlan(s, newerId, keys), newerId).empty());

    // A plan with a bad signature, or none at all, is simply empty.
    server.put("transfer/" + newerId + ".sig",
               update_server::FlipSignature(site.files().at("transfer/" + newerId + ".sig")));
    EXPECT_TRUE(updater::FetchTransferPlan(s, newerId, keys).empty());
    server.remove("transfer/" + newerId + ".body");
    EXPECT_TRUE(updater::FetchTransferPlan(s, newerId, keys).empty());
}

// Gives one object three deltas of which only the last can work, to show that they are tried in
// order and that a failed one does not end the search.
TEST_F(ReleaseBodyDeltaTest, ObjectsFromDeltasAgainstLocalCopies)
{
    std::string olderObject(100000, 'o');
    std::string newerObject = olderObject;
    newerObject.replace(5000, 3, "new");
    const std::string olderHash = launcher::Sha256HexOfText(olderObject);
    const std::string newerHash = launcher::Sha256HexOfText(newerObject);
    ASSERT_TRUE(platform::CreateFolders(install / "Objects"));
    ASSERT_TRUE(platform::WriteFileAtomically(install / "Objects" / olderHash, olderObject));

    const std::string good = Patch(olderObject, newerObject);
    // The patch's target is one byte longer than the object, 100001 against 100000 bytes, so it
    // can never yield the wanted object.
    const std::string wrong = Patch(newerObject + "x", newerObject + "x");
    TransferPlanSpec spec;
    spec.objects = {{newerHash,
                     {{std::string(64, '9'), site.publishBlob(good), good.size()}, // no local copy of this base
                      {"", site.publishBlob(wrong), wrong.size()},                 // builds other bytes
                      {olderHash, site.publishBlob(good), good.size()}},
                     std::nullopt}};
    site.publishTransferPlan(newerId, update_server::WriteTransferPlanBody(spec, newerId));
    server.putAll(site.files());

    updater::Source s = source();
    const updater::TransferPlan plan = updater::FetchTransferPlan(s, newerId, keys);
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> done{0};
    const std::filesystem::path target = install / "new-object";
    ASSERT_TRUE(updater::ApplyObjectDeltas(s, plan, newerHash, newerObject.size(), target, downloaded, done));
    EXPECT_EQ(platform::ReadWholeFileText(target), newerObject);
    // The first and third entries name the same blob, yet its size counts once: a missing base is
    // noticed before the patch is fetched. The second patch was downloaded before it failed, so
    // its bytes count as well.
    EXPECT_EQ(downloaded.load(), wrong.size() + good.size());
    // Progress rises by the object's size once, however many deltas were tried.
    EXPECT_EQ(done.load(), newerObject.size());

    // The plan has no deltas for this id, so there is nothing to try even though the object exists
    // locally.
    EXPECT_FALSE(updater::ApplyObjectDeltas(s, plan, olderHash, olderObject.size(), target, downloaded, done));
    // With one byte more expected, the good patch fails on its recorded size. The wrong patch does
    // record 100001 bytes, so for that one the size cannot be the reason, and its base or the
    // object hash has to refuse it.
    EXPECT_FALSE(updater::ApplyObjectDeltas(s, plan, newerHash, newerObject.size() + 1, target, downloaded, done));
}

// Bytes with no long repeats, so the content-defined cuts fall inside them.
std::string Noise(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        // A linear congruential step; the unsigned arithmetic wraps at 32 bits by definition. The
        // same seed gives the same bytes on every run, which keeps the cuts and so the test
        // results repeatable.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Rebuilds an object from a local older copy plus fetched ranges, then varies one condition at a
// time to reach the refusals. The request log tells whether a refusal came before or after the
// download.
TEST_F(ReleaseBodyDeltaTest, ObjectsFromReusablePieces)
{
    const std::string olderObject = Noise(300000, 1);
    std::string newerObject = olderObject;
    // The replacement has the same length, so the bytes on both sides keep their offsets and the
    // pieces away from the change stay identical in both objects.
    newerObject.replace(150000, 2000, Noise(2000, 2)); // one changed stretch in the middle
    const std::string olderHash = launcher::Sha256HexOfText(olderObject);
    const std::string newerHash = site.publishObject(newerObject);
    ASSERT_TRUE(platform::CreateFolders(install / "Objects"));
    ASSERT_TRUE(platform::WriteFileAtomically(install / "Objects" / olderHash, olderObject));
    // The list the server side writes: the newer object cut by the shared chunker.
    ASSERT_TRUE(platform::WriteFileAtomically(install / "newer", newerObject));
    std::vector<launcher::ChunkPiece> cut;
    // The three sizes must equal those written into the plan below. The updater cuts the older
    // object with the plan's sizes, and other sizes would give other cuts and no matching pieces.
    ASSERT_TRUE(launcher::ChunkFileFastCdc(install / "newer", {4096, 16384, 65536}, cut));
    // With at most 65536 bytes in a piece, 300000 bytes need at least five.
    ASSERT_GT(cut.size(), 4u);
    std::vector<std::pair<std::string, std::uint64_t>> list;
    for (const launcher::ChunkPiece& piece : cut)
    {
        list.emplace_back(piece.hash, piece.size);
    }

    struct Case
    {
        const char* name;
        std::vector<std::string> from;
        std::string served; // what objects/<id> answers
        // The object size given to the assembler, which one case sets apart from the sum of the
        // listed lengths.
        std::uint64_t size;
        bool built;
        // Whether any request for the object is expected, apart from whether the build succeeds.
        bool fetched;
    };
    const std::string unknown(64, '7');
    // The first case also shows that a source id without a local copy is passed over. In the
    // second nothing can be reused, so all pieces would merge into one range and no request is
    // made. The third serves other bytes of the right length, so the ranges arrive and the final
    // hash fails. In the fourth the lengths add up to 300000 against 300001, which is noticed
    // before any request.
    const std::vector<Case> cases = {
        {"pieces reused from a local copy", {unknown, olderHash}, newerObject, newerObject.size(), true, true},
        {"no local copy: the whole object would be one range", {unknown}, newerObject, newerObject.size(), false, false},
        {"fetched bytes that do not hash to the id", {olderHash}, Noise(newerObject.size(), 3), newerObject.size(), false,
         true},
        {"lengths that do not add up to the size", {olderHash}, newerObject, newerObject.size() + 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TransferPlanSpec spec;
        spec.objects = {{newerHash, {}, PlanPiecesSpec{4096, 16384, 65536, c.from, list}}};
        site.publishTransferPlan(newerId, update_server::WriteTransferPlanBody(spec, newerId));
        server.putAll(site.files());
        // Must follow putAll, which puts the true object under this path again in each round.
        server.put("objects/" + newerHash, c.served);
        // The log keeps growing over all cases, so the count below starts from here.
        const std::size_t before = server.requests().size();

        updater::Source s = source();
        const updater::TransferPlan plan = updater::FetchTransferPlan(s, newerId, keys);
        ASSERT_EQ(plan.pieces.size(), 1u);
        std::atomic<std::uint64_t> downloaded{0};
        std::atomic<std::uint64_t> done{0};
        const std::filesystem::path target = install / "assembled";
        // An earlier case may have left a built file, which would spoil the check that a failed
        // build writes none.
        std::filesystem::remove(target);
        EXPECT_EQ(updater::AssembleObjectFromPieces(s, plan, newerHash, c.size, target, downloaded, done), c.built);

        std::size_t ranges = 0;
        const auto requests = server.requests();
        for (std::size_t i = before; i < requests.size(); ++i)
        {
            if (requests[i].path == "objects/" + newerHash)
            {
                // Each request for the object must ask for a range; a plain download of the whole
                // object would carry none.
                EXPECT_TRUE(requests[i].range.starts_with("bytes=")) << requests[i].range;
                ++ranges;
            }
        }
        EXPECT_EQ(ranges > 0, c.fetched);
        if (c.built)
        {
            EXPECT_EQ(platform::ReadWholeFileText(target), newerObject);
            EXPECT_EQ(done.load(), newerObject.size());
            EXPECT_GT(downloaded.load(), 0u);
            // Half the object is a loose bound: it leaves room for the pieces that the 2000
            // changed bytes touch and for those up to where the cuts meet again.
            EXPECT_LT(downloaded.load(), newerObject.size() / 2); // only the changed stretch's pieces
        }
        else
        {
            // A failed build leaves no file and no progress, so the full download that follows
            // starts clean. Downloaded bytes are not checked, as the third case has really fetched
            // some.
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_EQ(done.load(), 0u);
        }
    }
}

TEST_F(ReleaseBodyDeltaTest, PiecesAreNotReadThroughALink)
{
    const std::string olderObject = Noise(100000, 4);
    // Appending keeps the older bytes at the front, so the early pieces of the new object can come
    // from the older one.
    std::string newerObject = olderObject + Noise(20000, 5);
    const std::string olderHash = launcher::Sha256HexOfText(olderObject);
    const std::string newerHash = site.publishObject(newerObject);
    // Stored outside Objects and not under its hash; the test itself enters the path in
    // localObjects below, once as a link and once directly.
    ASSERT_TRUE(platform::WriteFileAtomically(install / "real", olderObject));
    ASSERT_TRUE(platform::WriteFileAtomically(install / "newer", newerObject));
    std::vector<launcher::ChunkPiece> cut;
    ASSERT_TRUE(launcher::ChunkFileFastCdc(install / "newer", {4096, 16384, 65536}, cut));
    std::vector<std::pair<std::string, std::uint64_t>> list;
    for (const launcher::ChunkPiece& piece : cut)
    {
        list.emplace_back(piece.hash, piece.size);
    }
    TransferPlanSpec spec;
    spec.objects = {{newerHash, {}, PlanPiecesSpec{4096, 16384, 65536, {olderHash}, list}}};
    site.publishTransferPlan(newerId, update_server::WriteTransferPlanBody(spec, newerId));
    server.putAll(site.files());

    updater::Source s = source();
    const updater::TransferPlan plan = updater::FetchTransferPlan(s, newerId, keys);
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> done{0};
    std::filesystem::create_symlink(install / "real", install / "link");
    // The link leads to exactly the right bytes, so only the refusal to follow it can make the
    // piece source unusable. Without that source the whole object would be one range, and the
    // build is not tried.
    s.localObjects[olderHash] = install / "link";
    EXPECT_FALSE(updater::AssembleObjectFromPieces(s, plan, newerHash, newerObject.size(), install / "out", downloaded,
                                                   done));
    // The same plan and server now succeed with the real path, which rules out every other cause
    // for the failure above.
    s.localObjects[olderHash] = install / "real";
    EXPECT_TRUE(updater::AssembleObjectFromPieces(s, plan, newerHash, newerObject.size(), install / "out", downloaded,
                                                  done));
    EXPECT_EQ(platform::ReadWholeFileText(install / "out"), newerObject);
}

} // namespace

