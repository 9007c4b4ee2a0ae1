/*
 * Checks how the character file readers turn bytes into records and which error text damaged input
 * gives. The tests describe a small clip or mesh, write it to bytes with the fixture writers, and
 * compare the record read back with one assembled by hand. Damage is done either to the
 * description before writing or to the bytes afterwards, and ErrorText hands back the message,
 * empty when nothing was thrown. Several expected messages contain byte offsets that follow from
 * the shared fixtures, so adding a bone, key or vertex there moves them. The cooked twins are
 * written from the same expected records, which holds both forms to one result.
 */
#include "client/world/character_animation_file.h"
#include "client/world/character_asset_reading.h"
#include "client/world/character_mesh_files.h"
#include "client/world/vertex_animation.h"
#include "client/world/world_test_support.h"
#include "tools/cooked/cooked_character_twins.h"
#include "tools/fixtures/character_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace native
{
namespace
{

using world_test::ErrorText;
using Bytes = std::vector<std::uint8_t>;

// The count is written as given and need not match the bytes behind it, so a test can claim 40
// elements and supply 39. The filler 0x41 is a printable letter and therefore valid reference
// text.
Bytes CountField(std::uint32_t count, std::size_t following)
{
    Bytes bytes(4 + following, 0x41);
    world_test::PutU32(bytes, 0, count);
    return bytes;
}

// The length comes from the string object and not from a terminator, so a field with embedded
// zeros keeps its full length and the bytes after the zero reach the reader too.
Bytes ReferenceField(const std::string& field)
{
    Bytes bytes = CountField(static_cast<std::uint32_t>(field.size()), 0);
    bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
}

// ---- The reading frame -----------------------------------------------------------------------

TEST(CharacterAssetReading, CountsAreCheckedAgainstTheirLimitAndTheSmallestElementSize)
{
    // An empty error means the count must be accepted. The number in following is what the message
    // reports as remaining, since nothing else stands behind the count.
    struct Case
    {
        std::uint32_t count;
        std::size_t following;
        std::uint32_t limit;
        std::uint64_t width;
        std::string error;
    };
    // Limit and extent are separate tests. Three elements of width 4 need 12 bytes, so 12 pass and
    // 11 fail; five elements of width 1 fit easily in 100 bytes and still fail against the limit
    // of 4. In the last row count x width needs about 72 bits, so an extent test cannot rely on a
    // plain 64-bit product.
    const Case cases[] = {
        {3, 12, 10, 4, ""}, // exactly fits
        {3, 11, 10, 4, "Invalid character asset count/extent at byte 2: count=3, limit=10, width=4, remaining=11"},
        {5, 100, 4, 1, "Invalid character asset count/extent at byte 2: count=5, limit=4, width=1, remaining=100"},
        {0xFFFFFFF0u, 0, 0xFFFFFFFFu, 0, ""}, // only the extent test, and no bytes needed
        {7, 6, 0xFFFFFFFFu, 1, "Invalid character asset count/extent at byte 2: count=7, limit=4294967295, width=1, remaining=6"},
        {0xFFFFFFFFu, 64, 0xFFFFFFFFu, 0xFFFFFFFFFFull, "Invalid character asset count/extent at byte 2: count=4294967295, limit=4294967295, width=1099511627775, remaining=64"},
    };
    for (const Case& c : cases)
    {
        // Two bytes in front put the count at offset 2. That shows the message names where the
        // count starts, not where the cursor stands after reading it, and an accepted count leaves
        // the cursor at 2 + 4 = 6.
        Bytes bytes{0xEE, 0xEE};
        const Bytes field = CountField(c.count, c.following);
        bytes.insert(bytes.end(), field.begin(), field.end());
        CharacterAssetCursor cursor(bytes, 2);
        std::uint32_t read = 0;
        EXPECT_EQ(ErrorText([&] { read = ReadCharacterCount(cursor, c.limit, c.width); }), c.error) << c.count;
        if (c.error.empty())
        {
            EXPECT_EQ(read, c.count);
            EXPECT_EQ(cursor.position(), 6u);
        }
    }
    // Three bytes cannot hold the u32 itself, so the plain truncation text appears and not the
    // count/extent one.
    const Bytes three{1, 0, 0};
    CharacterAssetCursor shortCursor(three);
    EXPECT_EQ(ErrorText([&] { ReadCharacterCount(shortCursor, 10, 1); }), "Truncated character asset");
}

TEST(CharacterAssetReading, ReferencesArePlainPrintableFileNames)
{
    // The text is compared only for rows without an error.
    struct Case
    {
        std::string field;
        std::string text;
        std::string error;
    };
    const std::string longName(256, 'n');
    // Fields with embedded zeros are built with an explicit length, because a bare literal would
    // end at its first zero. Control bytes and path characters give different messages, and 257
    // bytes fail as a count at byte 0, one past the 256 that the long name just reaches.
    const Case cases[] = {
        {std::string("abc\0\0\0\0\0", 8), "abc", ""},
        {"", "", ""},
        {longName, longName, ""},                              // 256 bytes without a zero
        {"h\xC5\xBE.ani", "h\xC5\xBE.ani", ""},                // the game's code page passes
        {std::string("ok\0\x01", 4), "ok", ""},                // after the zero nothing is looked at
        {"..", "", "Character reference must be a safe basename"},
        {".", "", "Character reference must be a safe basename"},
        {"a/b", "", "Character reference must be a safe basename"},
        {"a\\b", "", "Character reference must be a safe basename"},
        {"c:x", "", "Character reference must be a safe basename"},
        {"a\tb", "", "Invalid character asset reference encoding/termination"},
        {"a\x7F", "", "Invalid character asset reference encoding/termination"},
        {longName + "n", "", "Invalid character asset count/extent at byte 0: count=257, limit=256, width=1, remaining=257"},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = ReferenceField(c.field);
        CharacterAssetCursor cursor(bytes);
        std::string text;
        EXPECT_EQ(ErrorText([&] { text = ReadCharacterReference(cursor); }), c.error) << c.field;
        if (c.error.empty())
        {
            EXPECT_EQ(text, c.text);
            // The cursor must pass the whole field and not just the text: "abc" padded to 8 bytes
            // yields 3 characters but moves the cursor 4 + 8 = 12 bytes.
            EXPECT_EQ(cursor.position(), bytes.size());
        }
    }
}

// The catalog's lenient form: an unusable name is an empty one and reading goes on after it; only
// a field that runs past the end fails.
TEST(CharacterAssetReading, LenientReferencesReadUnusableNamesAsEmpty)
{
    // One sample for each reason to refuse a name: a path separator, a control byte, and a length
    // above 256.
    for (const std::string& field : {std::string("a/b"), std::string("x\x01y"), std::string(300, 'z')})
    {
        Bytes bytes = ReferenceField(field);
        // The extra byte is a marker. Reading 9 afterwards proves that the cursor landed exactly
        // behind the unusable field, which the entries after it depend on.
        bytes.push_back(9);
        CharacterAssetCursor cursor(bytes);
        EXPECT_EQ(ReadLenientCharacterReference(cursor), "");
        EXPECT_EQ(cursor.readU8(), 9);
    }
    // The field claims 300 bytes and has 299. The limit in the message is the largest u32, so in
    // this form length alone refuses nothing and only the extent can fail.
    const Bytes past = CountField(300, 299);
    CharacterAssetCursor cursor(past);
    EXPECT_EQ(ErrorText([&] { ReadLenientCharacterReference(cursor); }),
              "Invalid character asset count/extent at byte 0: count=300, limit=4294967295, width=1, remaining=299");
}

TEST(CharacterAssetReading, ThirtyTwoMebibytesAreTheMostAFileMayHold)
{
    // 0x2000000 is 33,554,432 bytes. The same buffer then grows by one byte, so both sides of the
    // boundary are tested with nothing else changed.
    Bytes bytes(kMaxCharacterAssetBytes, 0);
    EXPECT_NO_THROW(CheckCharacterAssetSize(bytes));
    bytes.push_back(0);
    EXPECT_EQ(ErrorText([&] { CheckCharacterAssetSize(bytes); }), "Character asset exceeds 32 MiB");
    // Every reader applies it before anything else.
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(bytes); }), "Character asset exceeds 32 MiB");
    EXPECT_EQ(ErrorText([&] { ReadItemAttachmentMesh(bytes); }), "Character asset exceeds 32 MiB");
}

// The first bytes decide: sixteen bytes beginning with the tag go to the cooked reader, fifteen
// are an original file.
TEST(CharacterAssetReading, TheCookedTagNeedsSixteenBytes)
{
    // Read as an original clip, these 15 bytes have no signature: the four letters become the
    // first frame, the next four bytes a last frame of 0, and the u16 at offset 8 a bone count of
    // 0, hence the skeleton error.
    Bytes bytes{'N', 'A', 'N', 'I'};
    bytes.resize(15, 0);
    EXPECT_FALSE(IsCookedCharacterAsset(bytes, "NANI"));
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(bytes); }), "Invalid ANI skeleton size");
    // The sixteenth byte alone switches the reader: the error now mentions the cooked format's
    // NTBL, though the tag and the zeros before it are unchanged.
    bytes.push_back(0);
    EXPECT_TRUE(IsCookedCharacterAsset(bytes, "NANI"));
    EXPECT_NE(ErrorText([&] { ReadCharacterAnimation(bytes); }).find("NTBL"), std::string::npos);
}

// ---- ANI -------------------------------------------------------------------------------------

fixtures::AniClip TwoBoneClip()
{
    // The keys are chosen for their edge cases: a rotation of length 2, one of length 0, one of
    // length 5, and a position key at frame -5, before the clip's first frame. The child's bind
    // pose is given in model space, not relative to the root.
    fixtures::AniClip clip;
    clip.firstFrame = 3;
    clip.lastFrame = 40;
    fixtures::AniBone root;
    root.bind = fixtures::TranslationMatrix(1, 2, 3);
    root.rotations = {{0, {0, 0, 0, 2}}, {20, {0, 0, 0, 0}}};
    root.positions = {{-5, {1, 2, 3}}, {40, {1, 2, 4}}};
    fixtures::AniBone child;
    child.parent = 0;
    child.bind = fixtures::TranslationMatrix(1, 5, 3);
    child.rotations = {{0, {0, 3, 0, 4}}};
    clip.bones = {root, child};
    return clip;
}

// Uses the same matrix builder as the fixtures, so expected and written matrices can be compared
// exactly.
CookedMat4 Translation(float x, float y, float z)
{
    CookedMat4 m;
    m.m = fixtures::TranslationMatrix(x, y, z);
    return m;
}

TEST(CharacterAnimationFile, ReadsTheClipWithLocalPosesAndUnitRotations)
{
    CharacterAnimation expected;
    expected.firstFrame = 3;
    expected.lastFrame = 40;
    expected.keyLead = 1;
    AnimationBone root;
    root.parent = -1;
    // A root has no parent to be relative to, so its local pose equals its bind pose.
    root.bindMatrix = root.localBindMatrix = Translation(1, 2, 3);
    // Rotations come out at unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1), and the all-zero one,
    // which cannot be normalized, reads as the identity.
    root.rotationKeys = {{0, 0, 0, 0, 1}, {20, 0, 0, 0, 1}};
    root.positionKeys = {{-5, {1, 2, 3}}, {40, {1, 2, 4}}};
    AnimationBone child;
    child.parent = 0;
    child.bindMatrix = Translation(1, 5, 3);
    // The local pose is the child's bind pose with the parent's taken out: (1, 5, 3) less (1, 2,
    // 3) leaves (0, 3, 0).
    child.localBindMatrix = Translation(0, 3, 0);
    // (0, 3, 0, 4) has length 5, which gives 0.6 and 0.8.
    child.rotationKeys = {{0, 0, 0.6f, 0, 0.8f}};
    expected.bones = {root, child};

    fixtures::AniClip clip = TwoBoneClip();
    EXPECT_EQ(ReadCharacterAnimation(fixtures::WriteAnimation(clip)), expected);
    // The cooked twin reads to the same clip.
    EXPECT_EQ(ReadCharacterAnimation(cooked_writer::WriteCookedAnimationTwin(expected)), expected);

    // Without the signature the header starts at once and the keys lead by two.
    clip.signature = false;
    expected.keyLead = 2;
    EXPECT_EQ(ReadCharacterAnimation(fixtures::WriteAnimation(clip)), expected);
    // A signature off by one byte is no signature: its bytes are the frames, and the bone count
    // is the high half of the first frame (0).
    Bytes almost = fixtures::WriteAnimation(TwoBoneClip());
    almost[5] = '1';
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(almost); }), "Invalid ANI skeleton size");
}

TEST(CharacterAnimationFile, RootsSingularParentsAndTheLastFrameLimit)
{
    // The last frame limit is inclusive, and a negative parent such as -7 is stored as -1, so
    // later code has one value to test for a root.
    fixtures::AniClip clip = TwoBoneClip();
    clip.lastFrame = kMaxAnimationFrame;
    clip.bones[0].parent = -7;
    clip.bones[0].bind = {}; // singular: the child keeps its own pose
    const CharacterAnimation read = ReadCharacterAnimation(fixtures::WriteAnimation(clip));
    EXPECT_EQ(read.lastFrame, kMaxAnimationFrame);
    EXPECT_EQ(read.bones[0].parent, -1);
    EXPECT_EQ(read.bones[1].localBindMatrix, read.bones[1].bindMatrix);
}

TEST(CharacterAnimationFile, DamagedFilesNameTheirFault)
{
    // Each call starts from a fresh clip, so one change cannot leak into the next expectation.
    const auto damaged = [](auto change) {
        fixtures::AniClip clip = TwoBoneClip();
        change(clip);
        return ErrorText([&] { ReadCharacterAnimation(fixtures::WriteAnimation(clip)); });
    };
    EXPECT_EQ(damaged([](auto& c) { c.lastFrame = kMaxAnimationFrame + 1; }), "Excessive ANI frame range");
    EXPECT_EQ(damaged([](auto& c) { c.bones.clear(); }), "Invalid ANI skeleton size");
    EXPECT_EQ(damaged([](auto& c) { c.bones.resize(257, c.bones[0]); }), "Invalid ANI skeleton size");
    // A parent index must be lower than the bone's own, so bone 1 naming itself is refused.
    EXPECT_EQ(damaged([](auto& c) { c.bones[1].parent = 1; }), "ANI bone parent is not an earlier bone");
    // The order is strict: a repeated frame (0, 0) fails just as a falling one (-5, -6) does on
    // the next line.
    EXPECT_EQ(damaged([](auto& c) { c.bones[0].rotations[1].frame = 0; }), "ANI key frames must increase");
    EXPECT_EQ(damaged([](auto& c) { c.bones[0].positions[1].frame = -6; }), "ANI key frames must increase");
    // The keys of all bones share one budget of 1,000,000.
    const Bytes file = fixtures::WriteAnimation(TwoBoneClip());
    Bytes tooMany = file;
    // The signature takes 6 bytes, the header 10, and the root's parent and matrix 4 + 64, which
    // puts the root's rotation count at byte 84. A rotation key is 20 bytes, a frame and four
    // floats.
    world_test::PutU32(tooMany, 6 + 10 + 68, kMaxAnimationKeys + 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the remaining byte count is left open.
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(tooMany); }).rfind("Invalid character asset count/extent at byte 84: count=1000001, limit=1000000, width=20", 0), 0u);
    // Each bone takes at least 76 bytes; the last key cut short is a truncation.
    Bytes bones = file;
    world_test::PutU32(bones, 14, 0); // the bone count (u16 at 14) and the first parent's low half
    // 200 bones need at least 200 x 76 = 15,200 bytes, far more than this two-bone file holds, and
    // the fault is reported as truncation, not as a bad skeleton size.
    bones[14] = 200;
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(bones); }), "Truncated character asset");
    EXPECT_EQ(ErrorText([&] { ReadCharacterAnimation(Bytes(file.begin(), file.end() - 1)); }),
              "Truncated character asset");
}

// ---- 3DC -------------------------------------------------------------------------------------

fixtures::SkinnedMesh TriangleMesh()
{
    // Two bones and three vertices with one, two and three weighted slots, so that the rules for
    // unused slots show up in the result.
    fixtures::SkinnedMesh mesh;
    mesh.inverseBind = {fixtures::TranslationMatrix(0, -1, 0), fixtures::TranslationMatrix(0, -2, 0)};
    fixtures::SkinnedVertex a;
    a.position = {1, 2, 3};
    a.weights = {0.25f, 0.75f, 0};
    a.bones = {0, 1, 7}; // slot 2 has no weight: its byte is not looked at
    a.normal = {0, 0, 1};
    a.uv = {0.5f, 0.25f};
    fixtures::SkinnedVertex b = a;
    b.weights = {1, 0, 0};
    // Bone 9 does not exist, but both slots have weight 0, so the mesh is valid and the bytes read
    // back as 0.
    b.bones = {1, 9, 9};
    fixtures::SkinnedVertex c = a;
    c.weights = {0.5f, 0.25f, 0.25f};
    c.bones = {1, 0, 1};
    mesh.vertices = {a, b, c};
    mesh.indices = {0, 1, 2};
    return mesh;
}

// Vertices hold floats as raw bits, so comparisons are exact and tell 0 from -0.
std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

SkinnedMeshVertex Vertex(std::array<float, 3> weights, std::array<std::uint8_t, 3> bones)
{
    SkinnedMeshVertex v;
    // The head is the position and weight 0, the tail the normal, the texture coordinates and
    // weights 1 and 2. Position, normal and coordinates repeat those of the triangle fixture and
    // must change with it.
    v.head = {Bits(1), Bits(2), Bits(3), Bits(weights[0])};
    v.bones = {bones[0], bones[1], bones[2], 0};
    v.tail = {Bits(0), Bits(0), Bits(1), Bits(0.5f), Bits(0.25f), Bits(weights[1]), Bits(weights[2])};
    return v;
}

TEST(CharacterMeshFile, ReadsBothVertexFormsAndSkipsThePrefix)
{
    SkinnedMeshRecord expected;
    expected.inverseBind = {Translation(0, -1, 0), Translation(0, -2, 0)};
    expected.vertices = {Vertex({0.25f, 0.75f, 0}, {0, 1, 0}), Vertex({1, 0, 0}, {1, 0, 0}),
                         Vertex({0.5f, 0.25f, 0.25f}, {1, 0, 1})};
    expected.indices = {0, 1, 2};
    EXPECT_EQ(ReadCharacterMesh(fixtures::WriteSkinnedMesh(TriangleMesh())), expected);
    EXPECT_EQ(ReadCharacterMesh(cooked_writer::WriteCookedMeshTwin(expected, false)), expected);

    // The 40-byte form keeps weight 0 and takes weight 1 as the rest, with or without a prefix.
    expected.vertices[2] = Vertex({0.5f, 0.5f, 0}, {1, 0, 0});
    // Weight 1 becomes 1 - weight 0. The first two vertices come out as before (0.25 gives 0.75, 1
    // gives 0), but the third loses its slot 2 and its 0.25 / 0.25 becomes a single 0.5.
    for (const std::int32_t lead : {0, 17, 332, fixtures::kShortVertexMesh})
    {
        fixtures::SkinnedMesh mesh = TriangleMesh();
        mesh.lead = lead;
        EXPECT_EQ(ReadCharacterMesh(fixtures::WriteSkinnedMesh(mesh)), expected) << lead;
    }
}

TEST(CharacterMeshFile, DamagedFilesNameTheirFault)
{
    const auto damaged = [](auto change) {
        fixtures::SkinnedMesh mesh = TriangleMesh();
        change(mesh);
        return ErrorText([&] { ReadCharacterMesh(fixtures::WriteSkinnedMesh(mesh)); });
    };
    // A negative lead is refused as a length, while 334 is refused as a layout: the same field
    // serves as prefix length and layout mark.
    EXPECT_EQ(damaged([](auto& m) { m.lead = -1; }), "Invalid 3DC prefix length");
    EXPECT_EQ(damaged([](auto& m) { m.lead = 334; }), "Unsupported 3DC vertex layout");
    EXPECT_EQ(damaged([](auto& m) { m.inverseBind.clear(); }), "Character mesh has no skeleton");
    EXPECT_EQ(damaged([](auto& m) { m.inverseBind.resize(257); }).rfind("Invalid character asset count/extent at byte 4: count=257, limit=256, width=64", 0), 0u);
    EXPECT_EQ(damaged([](auto& m) { m.vertices.clear(); }), "Character mesh has no vertices");
    // Slot 1 counts once it has weight, slot 0 always.
    EXPECT_EQ(damaged([](auto& m) { m.vertices[0].bones[1] = 2; }), "Invalid character vertex bone index");
    EXPECT_EQ(damaged([](auto& m) { m.vertices[1].bones[0] = 2; }), "Invalid character vertex bone index");
    // NaN is not zero, so slot 2 of this vertex counts as weighted and its bone byte 9 is checked
    // against the two bones.
    EXPECT_EQ(damaged([](auto& m) { m.vertices[1].weights[2] = std::numeric_limits<float>::quiet_NaN(); }),
              "Invalid character vertex bone index");
    EXPECT_EQ(damaged([](auto& m) { m.indices.clear(); }), "Character mesh has no triangles");
    EXPECT_EQ(damaged([](auto& m) { m.indices[2] = 3; }), "Character triangle references a missing vertex");
    Bytes prefix = CountField(40, 39); // a prefix longer than the rest of the file
    EXPECT_EQ(ErrorText([&] { ReadCharacterMesh(prefix); }), "Truncated character asset");
    // Lead and bone count take 8 bytes, two matrices 128, the vertex count 4 and three 48-byte
    // vertices 144, so the triangle count stands at 284. One triangle needs 6 bytes and 5 are
    // left.
    const Bytes file = fixtures::WriteSkinnedMesh(TriangleMesh());
    EXPECT_EQ(ErrorText([&] { ReadCharacterMesh(Bytes(file.begin(), file.end() - 1)); }),
              "Invalid character asset count/extent at byte 284: count=1, limit=200000, width=6, remaining=5");
    EXPECT_EQ(ErrorText([&] { ReadCharacterMesh(Bytes(file.begin(), file.begin() + 3)); }), "Truncated character asset");
}

// ---- 3DO -------------------------------------------------------------------------------------

fixtures::AttachmentMesh Blade()
{
    // Both triangles use the same three vertices in opposite order. There are no weights or bones
    // to set, since an attachment is rigid.
    fixtures::AttachmentMesh mesh;
    mesh.name = "blade";
    fixtures::SkinnedVertex v;
    v.position = {1, 2, 3};
    v.normal = {0, 0, 1};
    v.uv = {0.5f, 0.25f};
    mesh.vertices = {v, v, v};
    mesh.indices = {0, 1, 2, 2, 1, 0};
    return mesh;
}

TEST(ItemAttachmentFile, ReadsTheMeshOnOneIdentityBoneWithItsVertexAnimation)
{
    SkinnedMeshRecord expected;
    CookedMat4 identity = Translation(0, 0, 0);
    expected.inverseBind = {identity};
    // Full weight on bone 0 with an identity bind matrix leaves the vertices where they are, which
    // lets a rigid item share the skinned record.
    expected.vertices.assign(3, Vertex({1, 0, 0}, {0, 0, 0}));
    expected.indices = {0, 1, 2, 2, 1, 0};
    fixtures::AttachmentMesh mesh = Blade();
    EXPECT_EQ(ReadItemAttachmentMesh(fixtures::WriteAttachmentMesh(mesh)), expected);

    // One to seven bytes after the triangles are no animation; eight are one without frames.
    Bytes file = fixtures::WriteAttachmentMesh(mesh);
    // The animation block starts with two u32 values, duration and frame count, so seven bytes
    // cannot hold it and are ignored.
    file.resize(file.size() + 7, 0xFF);
    EXPECT_EQ(ReadItemAttachmentMesh(file), expected);
    mesh.animation = fixtures::AttachmentAnimation{30, {}};
    expected.value = 30;
    EXPECT_EQ(ReadItemAttachmentMesh(fixtures::WriteAttachmentMesh(mesh)), expected);

    mesh.animation->frames = {{0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
                              {30, {{0, 4, 0}, {1, 4, 0}, {2, 4, 0}}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}}};
    for (const fixtures::AttachmentFrame& frame : mesh.animation->frames)
    {
        SkinnedMeshFrame stored;
        stored.value = static_cast<std::int32_t>(frame.time);
        for (std::size_t i = 0; i < 3; ++i)
        {
            stored.positions.push_back({frame.positions[i][0], frame.positions[i][1], frame.positions[i][2]});
            stored.normals.push_back({frame.normals[i][0], frame.normals[i][1], frame.normals[i][2]});
        }
        expected.frames.push_back(stored);
    }
    const SkinnedMeshRecord read = ReadItemAttachmentMesh(fixtures::WriteAttachmentMesh(mesh));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ReadItemAttachmentMesh(cooked_writer::WriteCookedMeshTwin(expected, true)), expected);
    // The animation plays on the mesh's own vertices: half way, vertex 2 stands at (2, 2, 0).
    std::vector<SkinnedMeshVertex> vertices = read.vertices;
    const VertexAnimation animation = VertexAnimationOf(read);
    EXPECT_EQ(animation.duration, 30u);
    // Frame positions replace the mesh's own and are not added: vertex 2 rests at (1, 2, 3), and
    // adding would give x = 3 here.
    animation.apply(15.0f, vertices.data(), vertices.size());
    EXPECT_FLOAT_EQ(std::bit_cast<float>(vertices[2].head[0]), 2.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(vertices[2].head[1]), 2.0f);
    // A cooked mesh of the other kind is refused.
    EXPECT_NE(ErrorText([&] { ReadCharacterMesh(cooked_writer::WriteCookedMeshTwin(expected, true)); }), "");
}

TEST(ItemAttachmentFile, DamagedFilesNameTheirFault)
{
    const auto damaged = [](auto change) {
        fixtures::AttachmentMesh mesh = Blade();
        change(mesh);
        return ErrorText([&] { ReadItemAttachmentMesh(fixtures::WriteAttachmentMesh(mesh)); });
    };
    EXPECT_EQ(damaged([](auto& m) { m.name = "a/b"; }), "Character reference must be a safe basename");
    EXPECT_EQ(damaged([](auto& m) { m.vertices.clear(); }), "Item attachment has no vertices");
    EXPECT_EQ(damaged([](auto& m) { m.indices.clear(); }), "Item attachment has no triangles");
    EXPECT_EQ(damaged([](auto& m) { m.indices[4] = 3; }), "Item triangle references a missing vertex");
    // The frame is written for one vertex and takes 4 + 24 = 28 bytes, while three vertices call
    // for 76.
    EXPECT_EQ(damaged([](auto& m) {
                  m.animation = fixtures::AttachmentAnimation{1, {{0, {{0, 0, 0}}, {{0, 0, 0}}}}};
              }).rfind("Invalid character asset count/extent", 0),
              0u); // a frame shorter than the mesh's 3 x 24 + 4 bytes
    fixtures::AttachmentMesh mesh = Blade();
    mesh.animation = fixtures::AttachmentAnimation{1, {}};
    Bytes file = fixtures::WriteAttachmentMesh(mesh);
    // Without frames the count is the file's last u32. The zeros added next supply 76 bytes for
    // every claimed frame, so the extent is satisfied and only the frame limit can refuse the
    // file.
    world_test::PutU32(file, file.size() - 4, kMaxVertexAnimationFrames + 1);
    file.resize(file.size() + (kMaxVertexAnimationFrames + 1) * std::size_t{76}, 0);
    EXPECT_EQ(ErrorText([&] { ReadItemAttachmentMesh(file); }).rfind("Invalid character asset count/extent", 0), 0u);
}

} // namespace
} // namespace native
