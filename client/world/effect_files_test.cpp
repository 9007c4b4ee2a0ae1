/*
 * Exercises the readers and loaders for effect meshes, effect libraries and effect-group sets on
 * bytes built in memory. A typical test writes a known value with a fixture writer, reads it back
 * and compares the whole record, then cuts or patches the bytes at a computed offset to reach one
 * failure, matched by its exact text. Loader tests place such bytes under paths of an in-memory
 * game data object. The tests share no state, so they may run in any order.
 */
#include "client/world/effect_files.h"

#include "client/data/cooked/cooked_effects_generated.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_test_support.h"
#include "tools/cooked/cooked_asset_writer_effects.h"
#include "tools/fixtures/effect_writers.h"
#include "tools/fixtures/little_endian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace native
{
namespace
{

using world_test::ErrorText;
using Bytes = std::vector<std::uint8_t>;

// A triangle whose frames sit at the given times; frame k moves x by k and u by k / 10.
EffectMesh TimedTriangle(std::vector<std::int32_t> times)
{
    EffectMesh mesh;
    mesh.name = "tri";
    // A frame vertex holds x, y, z, u and v but not the fourth value here. Setting that to 7 makes
    // a reader that took it for u fail the comparisons.
    mesh.vertices = {{0, 0, 0, 7, 0, 0}, {1, 0, 0, 7, 1, 0}, {0, 1, 0, 7, 0, 1}};
    mesh.faces = {{0, 1, 2}};
    // The duration is the last key time, 20 for {0, 10, 20}. The check is needed because back() on
    // an empty vector is undefined.
    mesh.duration = times.empty() ? 0 : times.back();
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        EffectMeshFrame frame;
        frame.time = times[k];
        for (const auto& v : mesh.vertices)
            frame.vertices.push_back({v.x + static_cast<float>(k), v.y, v.z, v.u + 0.1f * static_cast<float>(k), v.v});
        mesh.frames.push_back(frame);
    }
    return mesh;
}

// Bytes of the mesh up to and including its faces.
std::size_t EffectMeshHeadSize(const EffectMesh& mesh)
{
    // Adds the name length, the name with its NUL, the vertex count, 24 bytes a vertex, the face
    // count and 6 bytes a face: 4 + 3 + 1 + 4 + 72 + 4 + 6 = 94 for the triangle. It must follow
    // the writer's layout, because the tests cut files at this offset.
    return 4 + mesh.name.size() + 1 + 4 + 24 * mesh.vertices.size() + 4 + 6 * mesh.faces.size();
}

TEST(EffectMeshTest, ReadsTheFileAndItsLenientTail)
{
    const EffectMesh mesh = TimedTriangle({0, 10, 20});
    EXPECT_EQ(ReadEffectMesh(fixtures::WriteEffectMeshFile(mesh)), mesh);

    // Ending right after the faces: duration 0 and one frame made of the vertices.
    Bytes head = fixtures::WriteEffectMeshFile(mesh);
    head.resize(EffectMeshHeadSize(mesh));
    const EffectMesh still = ReadEffectMesh(head);
    EXPECT_EQ(still.duration, 0);
    ASSERT_EQ(still.frames.size(), 1u);
    EXPECT_EQ(still.frames[0].time, 0);
    EXPECT_EQ(still.frames[0].vertices[1], (EffectMeshFrameVertex{1, 0, 0, 1, 0}));

    // Ending inside the second frame: the missing bytes read as zeros.
    Bytes cut = fixtures::WriteEffectMeshFile(mesh);
    // After the head come 8 bytes of duration and frame count and the first frame of 4 + 3 x 20
    // bytes. The last 4 + 6 bytes hold the second frame's time, the x of its first vertex and half
    // of y, so x stays 1 while y and everything after it become zero.
    cut.resize(EffectMeshHeadSize(mesh) + 8 + (4 + 60) + 4 + 6);
    const EffectMesh partial = ReadEffectMesh(cut);
    ASSERT_EQ(partial.frames.size(), 3u);
    EXPECT_EQ(partial.frames[1].time, 10);
    EXPECT_EQ(partial.frames[1].vertices[0].x, 1.0f);
    EXPECT_EQ(partial.frames[1].vertices[0].y, 0.0f);
    // The announced count of three still stands, so the third frame exists with time 0 and one
    // zero vertex per mesh vertex.
    EXPECT_EQ(partial.frames[2], (EffectMeshFrame{0, {{}, {}, {}}}));
}

TEST(EffectMeshTest, FrameCountsAboveTheLimitMeanNoFrames)
{
    EffectMesh mesh = TimedTriangle({});
    for (int k = 0; k < 150; ++k)
    {
        // The stored frames leave u and v at 0, unlike the mesh's own vertices. The check of the
        // fallback frame depends on that difference.
        mesh.frames.push_back({k, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}});
    }
    mesh.duration = 149;
    EXPECT_EQ(ReadEffectMesh(fixtures::WriteEffectMeshFile(mesh)).frames.size(), 150u);
    // Announces 151 frames, one past the limit. The result is the same as for a file that ends
    // after its faces: duration 0 instead of 149, and one frame copied from the mesh vertices,
    // recognizable by v = 1 at vertex 2.
    const EffectMesh over = ReadEffectMesh(fixtures::WriteEffectMeshFile(mesh, 151));
    EXPECT_EQ(over.duration, 0);
    ASSERT_EQ(over.frames.size(), 1u);
    EXPECT_EQ(over.frames[0].vertices[2], (EffectMeshFrameVertex{0, 1, 0, 0, 1}));
}

TEST(EffectMeshTest, RefusesBrokenFiles)
{
    const EffectMesh mesh = TimedTriangle({0, 10});
    const Bytes good = fixtures::WriteEffectMeshFile(mesh);
    // With the three-letter name these offsets are 8, 84 and 102. They build on one another, so a
    // change to the record layout must be carried through all three.
    const std::size_t vertexCountAt = 4 + mesh.name.size() + 1;
    const std::size_t faceCountAt = vertexCountAt + 4 + 24 * 3;
    const std::size_t firstFrameAt = faceCountAt + 4 + 6 + 8;

    Bytes badIndex = good;
    // Byte 92 is the low byte of a 16-bit index. With three vertices the last valid index is 2, so
    // 3 tests the boundary itself.
    badIndex[faceCountAt + 4 + 4] = 3; // the third index of the face: equal to the vertex count
    Bytes nan = good;
    // Skipping the frame's time and the first vertex's x puts the NaN into y.
    world_test::PutU32(nan, firstFrameAt + 4 + 4, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    Bytes manyVertices = good;
    // 1000 vertices would need 24,000 bytes and the whole file has 230, so the count itself is
    // refused.
    world_test::PutU32(manyVertices, vertexCountAt, 1000);
    Bytes negativeName = good;
    world_test::PutU32(negativeName, 0, 0xFFFFFFFFu);

    // A file of a few kilobytes whose 150 frames of 40,000 vertices would need 120 MB of zeros.
    EffectMesh wide;
    wide.vertices.resize(40000);
    // The mesh has no frames of its own, so the 150 announced ones would all come from the lenient
    // tail. 150 x 40,000 x 20 is 120,000,000 bytes, above the 64 MiB bound of 67,108,864.
    Bytes huge = fixtures::WriteEffectMeshFile(wide, 150);

    const struct
    {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"truncated name length", Bytes{1, 0}, "Truncated 3DE field"},
        {"negative name length", negativeName, "Invalid 3DE count"},
        {"vertices beyond the file", manyVertices, "Invalid 3DE count"},
        {"face index at the vertex count", badIndex, "3DE face index outside the vertex list"},
        {"NaN frame value", nan, "Non-finite 3DE frame value"},
        {"truncated face", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(faceCountAt + 4 + 3)),
         "Invalid 3DE count"},
        {"frames too large for memory", huge, "Invalid 3DE count"},
    };
    // The truncated face fails as a count, not as a field: three bytes remain for one face of six.
    // The two-byte file cannot even supply the name length, so it gets the other text.
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadEffectMesh(c.bytes); }), c.error) << c.name;
    }
}

TEST(EffectMeshTest, SamplesBetweenKeyFrames)
{
    // Vertex 0 has x = 0, 1, 2 and u = 0, 0.1, 0.2 in the three frames. At 150 the weight is 0.5,
    // giving x = 1.5 and u = 0.15; a scale of 2 then doubles x to 3 and leaves u alone.
    const EffectMesh mesh = TimedTriangle({0, 100, 200});
    const struct
    {
        float time;
        float scale;
        float x; // of vertex 0
        float u;
    } cases[] = {
        {150.0f, 1.0f, 1.5f, 0.15f},    // halfway between the frames at 100 and 200
        {250.0f, 1.0f, 2.0f, 0.2f},     // past the end: the last frame
        {199.5f, 1.0f, 1.995f, 0.1995f}, // f = 0.995
        {0.0f, 1.0f, 0.0f, 0.0f},
        {150.0f, 2.0f, 3.0f, 0.15f}, // scale moves positions only
    };
    for (const auto& c : cases)
    {
        const auto vertices = SampleEffectMesh(mesh, c.time, c.scale);
        ASSERT_EQ(vertices.size(), 3u);
        EXPECT_NEAR(vertices[0].x, c.x, 1e-4f) << c.time;
        EXPECT_NEAR(vertices[0].u, c.u, 1e-4f) << c.time;
        // The y of vertex 2 is 1 in all three frames, so interpolation cannot change it and it
        // shows the scale by itself.
        EXPECT_NEAR(vertices[2].y, c.scale, 1e-4f) << c.time;
    }
    // The 2.0 look-ahead: frames at 0 and 1 sampled at 1 give the frame at 0 unchanged.
    EXPECT_EQ(SampleEffectMesh(TimedTriangle({0, 1}), 1.0f, 1.0f), TimedTriangle({0}).frames[0].vertices);
    // Two frames at the same time: the earlier one, never a division by zero.
    const auto same = SampleEffectMesh(TimedTriangle({0, 10, 10, 20}), 9.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(same[0].x));
    // A mesh without frames gives an empty list. The reader does not produce one, but a
    // default-constructed mesh is such a case.
    EXPECT_EQ(SampleEffectMesh(EffectMesh{}, 1.0f, 1.0f).size(), 0u);
}

TEST(EftEffectTest, ReadsEveryRevision)
{
    const EffectLibrary demo = fixtures::DemoEffectLibrary();
    EXPECT_EQ(ReadEftEffect(fixtures::WriteEftFile(demo)), demo);

    EffectLibrary older = demo;
    older.signature = "EF2";
    // The reader leaves these fields at their defaults for EF2, so the expected library must have
    // them cleared too.
    for (auto& emitter : older.emitters)
        emitter.renderFields = {};
    EXPECT_EQ(ReadEftEffect(fixtures::WriteEftFile(older)), older);
    // EF2 has no render fields: written with them, the reader takes them for the next lists.
    EXPECT_NE(ErrorText([&] { ReadEftEffect(fixtures::WriteEftFile(older, true)); }), "");

    Bytes empty = {'E', 'F', '3'};
    empty.resize(3 + 16); // four zero counts
    EXPECT_EQ(ReadEftEffect(empty).signature, "EF3");
    Bytes trailing = empty;
    trailing.push_back(0);

    // A name ending in two NULs keeps one of them.
    Bytes twoNuls = {'E', 'F', 'T', 1, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 0};
    // The stored length of 3 counts both NULs and one is dropped as the terminator, which leaves
    // two characters. The expected string needs its explicit length, since construction from the
    // literal alone would stop at the first NUL.
    twoNuls.resize(twoNuls.size() + 12); // no textures, emitters or sequences
    EXPECT_EQ(ReadEftEffect(twoNuls).meshNames, std::vector<std::string>{std::string("a\0", 2)});

    // 200 bytes after the emitter count cannot hold one emitter of at least 204.
    Bytes shortEmitters = {'E', 'F', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // The two zero counts before it cover mesh and texture names, so the 1 is the emitter count.
    // It is refused at the count, before any emitter field could run short.
    shortEmitters.resize(shortEmitters.size() + 200);
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"trailing byte", trailing, "Trailing EFT bytes"},
        {"short signature", Bytes{'E', 'F'}, "Truncated EFT field"},
        {"unknown signature", Bytes{'E', 'F', '4', 0, 0, 0, 0}, "Unknown EFT signature"},
        {"emitters beyond the file", shortEmitters, "Invalid EFT count"},
        {"negative count", Bytes{'E', 'F', 'T', 0xFF, 0xFF, 0xFF, 0xFF}, "Invalid EFT count"},
        {"truncated count", Bytes{'E', 'F', 'T', 0, 0}, "Truncated EFT field"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadEftEffect(c.bytes); }), c.error) << c.name;
    }

    // Cooked bytes go to the cooked reader.
    cooked::CookedEffectT cooked;
    cooked.signature = {'E', 'F', '2'};
    EXPECT_EQ(ReadEftEffect(cooked_writer::WriteCookedEffect(cooked)).signature, "EF2");
}

TEST(EftEffectTest, LoadsTheMeshesBesideTheLibrary)
{
    // The part after the last separator is replaced by 3DE and earlier separators stay as written,
    // so the double slash survives. A bare file name has no parent and gives 3DE alone.
    EXPECT_EQ(EffectMeshFolder(u"Effect\\Weather.EFT"), u"Effect\\3DE");
    EXPECT_EQ(EffectMeshFolder(u"Effect//Sub/x.EFT"), u"Effect//Sub\\3DE");
    EXPECT_EQ(EffectMeshFolder(u"x.EFT"), u"3DE");
    EXPECT_EQ(EffectMeshPath(u"Effect\\3DE", "ring.3DE"), u"Effect\\3DE\\ring.3DE");
    EXPECT_EQ(EffectMeshPath(u"Effect\\3DE", "\\Other\\ring.3DE"), u"\\Other\\ring.3DE");
    EXPECT_EQ(EffectMeshPath(u"Effect\\3DE", "C:ring.3DE"), u"C:ring.3DE");

    EffectLibrary library = fixtures::DemoEffectLibrary();
    // One name for each outcome: absent, loadable, absolute, climbing out of the game data, and
    // present but unparsable. A failed mesh keeps its place as an empty handle, so the emitters'
    // indices still point at the right entries.
    library.meshNames = {"missing.3DE", "ring.3DE", "\\Effect\\3DE\\ring.3DE", "..\\..\\ring.3DE", "broken.3DE"};
    // The demo's own indices no longer fit the replaced name list. Those that name a mesh are sent
    // to entry 1, the one that loads, and negative ones remain without a mesh.
    for (auto& emitter : library.emitters)
        emitter.meshIndex = emitter.meshIndex < 0 ? -1 : 1;
    const auto data = test::MakeGameData({
        {u"Effect\\Aura.EFT", fixtures::WriteEftFile(library)},
        {u"Effect\\3DE\\ring.3DE", fixtures::WriteEffectMeshFile(fixtures::DemoEffectRing())},
        {u"Effect\\3DE\\broken.3DE", Bytes{1, 0}},
    });
    const EffectLibrary loaded = LoadEftEffect(*data, u"Effect\\Aura.EFT");
    ASSERT_EQ(loaded.meshes.size(), 5u);
    EXPECT_EQ(loaded.meshes[0], nullptr);
    ASSERT_NE(loaded.meshes[1], nullptr);
    EXPECT_EQ(*loaded.meshes[1], fixtures::DemoEffectRing());
    EXPECT_EQ(loaded.meshes[2], nullptr); // absolute: refused by the asset layer
    EXPECT_EQ(loaded.meshes[3], nullptr); // leaves the game data
    EXPECT_EQ(loaded.meshes[4], nullptr); // does not parse

    EXPECT_EQ(loaded.effect(loaded.emitters[1]), loaded.meshes[1]);
    EmitterDefinition emitter;
    // -1 means no mesh, 5 is one past the last of the five entries, and 0 is in range but its mesh
    // failed to load.
    for (const std::int32_t index : {-1, 5, 0})
    {
        emitter.meshIndex = index;
        EXPECT_EQ(loaded.effect(emitter), nullptr) << index;
    }
    // A missing library is an error for the caller, whereas a missing mesh was tolerated above.
    EXPECT_EQ(ErrorText([&] { LoadEftEffect(*data, u"Effect\\None.EFT"); }), "no such test asset");
}

TEST(EffectGroupsTest, ReadsSlotsByMarker)
{
    // Version 2, groupCount 1, markers 7, 7, 7, then the group with marker 3.
    fixtures::LittleEndianOut out;
    out.u32(2);
    for (int i = 0; i < 6; ++i)
        out.u16(static_cast<std::uint16_t>(i));
    out.i32(1);
    // Slots 0, 1 and 2 read the marker 7, which is not their own number, and stay absent. Slot 3
    // reads 3 and becomes the one announced group, with an emitter count of 0.
    for (int i = 0; i < 3; ++i)
        out.i32(7);
    out.i32(3);
    out.i32(0);
    out.i32(99); // after the last group: ignored
    const EffectGroupSet set = ReadEffectGroups(out.bytes);
    EXPECT_EQ(set.timestamp, (std::array<std::uint16_t, 6>{0, 1, 2, 3, 4, 5}));
    for (std::size_t slot = 0; slot < kEffectGroupSlotCount; ++slot)
        EXPECT_EQ(set.slots[slot].present, slot == 3) << slot;
    EXPECT_EQ(set.slots[3].groupNumber, 3);

    // Every revision round-trips; each adds its field to the emitter record.
    std::size_t previous = 0;
    for (const std::uint32_t version : {2u, 3u, 4u, 6u})
    {
        const EffectGroupSet demo = fixtures::DemoEffectGroups(version, 5);
        const Bytes bytes = fixtures::WriteKeffFile(demo);
        EXPECT_EQ(ReadEffectGroups(bytes), demo) << version;
        // The first version has no predecessor to compare its size with.
        if (previous != 0)
        {
            EXPECT_EQ(bytes.size() - previous, 8u) << version; // 4 bytes per emitter, two groups
        }
        previous = bytes.size();
    }
}

TEST(EffectGroupsTest, RefusesBrokenFilesAndToleratesMissingOnes)
{
    EffectGroupSet demo = fixtures::DemoEffectGroups(6, 0);
    EffectGroupEmitter& emitter = demo.slots[0].emitters[0];
    // 127 characters plus a terminator fill the 128-character buffer exactly, so this is the
    // longest name accepted. The sets copied from demo below inherit it.
    emitter.texture = std::u16string(127, u'a');
    EXPECT_EQ(ReadEffectGroups(fixtures::WriteKeffFile(demo)), demo);

    EffectGroupSet cutName = demo;
    // The explicit length keeps the characters behind the embedded NUL in the file; the reader
    // must stop at that NUL.
    cutName.slots[0].emitters[0].texture = std::u16string(u"ab\0cd", 5);
    EXPECT_EQ(ReadEffectGroups(fixtures::WriteKeffFile(cutName)).slots[0].emitters[0].texture, u"ab");

    EffectGroupSet longName = demo;
    longName.slots[0].emitters[0].texture = std::u16string(128, u'a');
    EffectGroupSet ten = demo;
    ten.slots[0].emitters.resize(10);
    EXPECT_EQ(ReadEffectGroups(fixtures::WriteKeffFile(ten)).slots[0].emitters.size(), 10u);
    EffectGroupSet eleven = demo;
    eleven.slots[0].emitters.resize(11);
    Bytes elevenBytes = fixtures::WriteKeffFile(eleven);
    // The 20 bytes of version, timestamp and group count are followed by the first marker and its
    // emitter count. A reader that tested the limit of 10 later would report truncation here
    // instead.
    elevenBytes.resize(4 + 12 + 4 + 8); // up to the count: fails before any emitter is read
    EffectGroupSet more = demo;
    more.groupCount = 5; // more groups than the file holds

    const struct
    {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"short file", Bytes{2, 0, 0}, "Truncated .Keff file"},
        {"texture of 128", fixtures::WriteKeffFile(longName), "A .Keff texture name overruns its 128-character buffer"},
        {"eleven emitters", elevenBytes, "A .Keff group has more than 10 effects"},
        {"groups beyond the file", fixtures::WriteKeffFile(more), "Truncated .Keff file"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadEffectGroups(c.bytes); }), c.error) << c.name;
    }

    // The weather file is left out on purpose to get the empty set. The one-byte event file can be
    // read but not parsed, so its error must reach the caller.
    const auto data = test::MakeGameData({{u"Effect\\Weapon.Keff", fixtures::WriteKeffFile(demo)},
                                          {u"Effect\\EventEffect.Keff", Bytes{1}}});
    EXPECT_EQ(LoadWeaponEffects(*data), demo);
    EXPECT_EQ(LoadWeatherEffects(*data), EffectGroupSet{});
    EXPECT_EQ(ErrorText([&] { LoadEventEffects(*data); }), "Truncated .Keff file");
}

} // namespace
} // namespace native
