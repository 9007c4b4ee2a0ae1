/*
 * Checks the mesh and cloth readers against buffers made by the cooked writer. StoredMesh gives a
 * small valid mesh; the tests compare it with a record built separately, or spoil one part and
 * compare the error text. The stored and the expected side use the same number formulas, so a
 * change to one helper has to be matched in the other.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_skinned_meshes.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using testing_support::BrokenTable;
using testing_support::ErrorText;
using testing_support::ExpectBrokenTablesRefused;
using testing_support::RecordMatrix;
using testing_support::RecordVec;
using testing_support::StoredMatrix;
using testing_support::StoredVec;
using testing_support::WithoutFields;

// Filler for the words before and after the bone bytes. The numbers run on from 1 to 10 and end in
// 0xFFFFFFFF, so a shifted or shortened vertex does not compare equal.
constexpr std::array<std::uint32_t, 4> kHead = {1, 2, 3, 4};
constexpr std::array<std::uint32_t, 7> kTail = {5, 6, 7, 8, 9, 10, 0xFFFFFFFF};

// Only the bone bytes vary, as they are the part of a vertex that the reader checks.
cooked::SkinnedVertex StoredVertex(std::array<std::uint8_t, 4> bones)
{
    return cooked::SkinnedVertex(kHead, bones, kTail);
}

// Frame 2 with three entries gets positions from 20, 21 and 22 and normals from -20, -21 and -22,
// so frames, entries and the two lists can all be told apart. The counts are separate so that a
// test can make just one list too short or too long.
std::unique_ptr<cooked::MeshFrameT> StoredFrame(std::int32_t value, std::size_t positions,
                                                std::size_t normals)
{
    auto frame = std::make_unique<cooked::MeshFrameT>();
    frame->value = value;
    for (std::size_t i = 0; i < positions; ++i)
    {
        frame->positions.push_back(StoredVec(10.0f * value + i));
    }
    for (std::size_t i = 0; i < normals; ++i)
    {
        frame->normals.push_back(StoredVec(-10.0f * value - i));
    }
    return frame;
}

// A character mesh of two bones, three vertices, one triangle and two frames.
cooked::CookedSkinnedMeshT StoredMesh()
{
    cooked::CookedSkinnedMeshT mesh;
    mesh.inverseBind = {StoredMatrix(100), StoredMatrix(200)};
    // With two bones the valid numbers are 0 and 1. The fourth bytes 255 and 9 are beyond that and
    // must still be accepted.
    mesh.vertices = {StoredVertex({0, 1, 0, 255}), StoredVertex({1, 1, 1, 0}), StoredVertex({0, 0, 1, 9})};
    mesh.indices = {0, 1, 2};
    mesh.value = 5;
    mesh.frames.push_back(StoredFrame(1, 3, 3));
    mesh.frames.push_back(StoredFrame(2, 3, 3));
    return mesh;
}

std::vector<std::uint8_t> CookedSkinnedMeshesWrite(const cooked::CookedSkinnedMeshT& mesh)
{
    return cooked_writer::WriteCookedSkinnedMesh(mesh);
}

TEST(CookedSkinnedMeshTest, FillsTheMeshRecord)
{
    // The expected record is written out with the record types, not derived from the stored mesh,
    // so an error in the reader cannot hide on both sides.
    SkinnedMeshRecord expected;
    expected.inverseBind = {RecordMatrix(100), RecordMatrix(200)};
    expected.vertices = {
        {kHead, {0, 1, 0, 255}, kTail}, {kHead, {1, 1, 1, 0}, kTail}, {kHead, {0, 0, 1, 9}, kTail}};
    expected.indices = {0, 1, 2};
    expected.value = 5;
    for (std::int32_t value : {1, 2})
    {
        SkinnedMeshFrame frame;
        frame.value = value;
        for (int i = 0; i < 3; ++i)
        {
            frame.positions.push_back(RecordVec(10.0f * value + i));
            frame.normals.push_back(RecordVec(-10.0f * value - i));
        }
        expected.frames.push_back(frame);
    }
    EXPECT_EQ(ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(StoredMesh()), false), expected);

    // A mesh may have no frames.
    cooked::CookedSkinnedMeshT still = StoredMesh();
    // The list is emptied, not left out; a missing list is an error, as a case further down shows.
    still.frames.clear();
    EXPECT_TRUE(ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(still), false).frames.empty());
}

TEST(CookedSkinnedMeshTest, BoneIndicesAreCheckedForMeshesOnly)
{
    cooked::CookedSkinnedMeshT mesh = StoredMesh();
    // One bone remains, so 0 is the only valid number. Vertex 0 already names bone 1 and vertex 1
    // will name bone 200, and either is enough for the refusal.
    mesh.inverseBind.pop_back();
    mesh.vertices[1] = StoredVertex({0, 0, 200, 0});
    EXPECT_EQ(ErrorText([&] { ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(mesh), false); }),
              "NTBL mesh vertex names a missing bone");
    // The same bones are accepted once the mesh is marked as an attachment, and the 200 comes back
    // unchanged.
    mesh.isAttachment = true;
    EXPECT_EQ(ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(mesh), true).vertices[1].bones[2], 200);

    // Each loader takes only its own kind.
    EXPECT_EQ(ErrorText([&] { ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(mesh), false); }),
              "NTBL mesh is a .3DO attachment, not a .3DC mesh");
    EXPECT_EQ(ErrorText([] { ReadCookedSkinnedMesh(CookedSkinnedMeshesWrite(StoredMesh()), true); }),
              "NTBL mesh is a .3DC mesh, not a .3DO attachment");
}

TEST(CookedSkinnedMeshTest, RefusesBadCountsAndMissingLists)
{
    // Each case gives the fields to leave out, a change to the mesh, and the expected error. The
    // order of checks in the reader matters here: 65537 vertices reach the count check because the
    // added ones name bone 0, and index 3 fails because three vertices end at index 2. A fourth
    // index of 0 is in range, so it gets as far as the check for whole triangles.
    const std::vector<BrokenTable<cooked::CookedSkinnedMeshT>> cases = {
        {{}, [](auto& m) { m.inverseBind.clear(); }, "NTBL mesh skeleton size"},
        {{}, [](auto& m) { m.inverseBind.resize(257); }, "NTBL mesh skeleton size"},
        {{},
         [](auto& m) { m.vertices.clear(), m.indices.clear(), m.frames.clear(); },
         "NTBL mesh vertex count"},
        {{}, [](auto& m) { m.vertices.resize(65537), m.frames.clear(); }, "NTBL mesh vertex count"},
        {{}, [](auto& m) { m.indices[2] = 3; }, "NTBL mesh triangle names a missing vertex"},
        {{}, [](auto& m) { m.indices.push_back(0); }, "NTBL mesh triangle list"},
        {{}, [](auto& m) { m.indices.clear(); }, "NTBL mesh triangle list"},
        {{},
         [](auto& m) { m.frames[1] = StoredFrame(2, 2, 3); },
         "NTBL mesh frame does not cover every vertex"},
        {{},
         [](auto& m) { m.frames[0] = StoredFrame(2, 3, 4); },
         "NTBL mesh frame does not cover every vertex"},
        {{"CookedSkinnedMesh.vertices"}, {}, "NTBL vertices missing"},
        {{"CookedSkinnedMesh.indices"}, {}, "NTBL indices missing"},
        {{"CookedSkinnedMesh.inverseBind"}, {}, "NTBL inverse bind missing"},
        {{"CookedSkinnedMesh.frames"}, {}, "NTBL frames missing"},
        {{"MeshFrame.positions"}, {}, "NTBL frame positions missing"},
        {{"MeshFrame.normals"}, {}, "NTBL frame normals missing"},
    };
    // StoredMesh is passed as a function, not as a mesh, so that a fresh one can be made for a
    // case.
    ExpectBrokenTablesRefused(cases, StoredMesh, cooked_writer::WriteCookedSkinnedMesh,
                              [](auto bytes) { ReadCookedSkinnedMesh(bytes, false); });
}

TEST(CookedClothTest, ReadsVerticesByteForByteAndWholeTriangles)
{
    const std::array<std::uint32_t, 4> head = {1, 2, 3, 4};
    const std::array<std::uint8_t, 4> bytes = {0xFF, 0, 0x80, 7};
    const std::array<std::uint32_t, 4> tail = {5, 6, 7, 0xFFFFFFFF};
    cooked::CookedClothT cloth;
    cloth.value = -4;
    // The second vertex swaps head and tail, so a reader that confuses the two blocks, or reads
    // the first vertex twice, fails.
    cloth.vertices = {cooked::ClothVertex(head, 1.5f, 2.5f, bytes, tail, 3.5f),
                      cooked::ClothVertex(tail, -1.0f, 0.0f, bytes, head, 8.0f)};
    // Two triangles that repeat a vertex. The reader asks only for a multiple of three and does
    // not look for distinct corners.
    cloth.indices = {0, 1, 1, 1, 0, 0};
    const ClothMeshRecord record = ReadCookedCloth(cooked_writer::WriteCookedCloth(cloth));
    EXPECT_EQ(record.value, -4);
    EXPECT_EQ(record.vertices, (std::vector<ClothVertexRecord>{{head, 1.5f, 2.5f, bytes, tail, 3.5f},
                                                               {tail, -1.0f, 0.0f, bytes, head, 8.0f}}));
    EXPECT_EQ(record.indices, (std::vector<std::uint16_t>{0, 1, 1, 1, 0, 0}));

    // Present but empty lists are a cloth without triangles.
    EXPECT_EQ(ReadCookedCloth(cooked_writer::WriteCookedCloth({})), ClothMeshRecord{});

    // Five indices are left, and 5 % 3 is 2.
    cloth.indices.pop_back();
    EXPECT_EQ(ErrorText([&] { ReadCookedCloth(cooked_writer::WriteCookedCloth(cloth)); }),
              "NTBL cloth triangle list");
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedCloth(
                          cooked_writer::WriteCookedCloth({}, WithoutFields({"CookedCloth.vertices"})));
                  }),
              "NTBL cloth vertices missing");
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedCloth(
                          cooked_writer::WriteCookedCloth({}, WithoutFields({"CookedCloth.indices"})));
                  }),
              "NTBL cloth indices missing");
    // A mesh has the same outer tag as a cloth but a different table code, so the header check
    // refuses it before any field is read.
    EXPECT_EQ(ErrorText([] { ReadCookedCloth(CookedSkinnedMeshesWrite(StoredMesh())); }), "NTBL holds a different table");
}

} // namespace
} // namespace native
