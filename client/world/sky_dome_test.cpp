/*
 * Writes sky domes with the fixture writers, damages them one property at a time, and checks the
 * mesh or the exact error text that comes back. The same dome is also written in cooked form and
 * must give an identical mesh. The remaining tests pin the colour helpers to worked values,
 * including NaN weights and a matrix without an inverse.
 */
#include "client/world/sky_dome.h"

#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "tools/cooked/cooked_asset_writer_world.h"
#include "tools/fixtures/world_side_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace native
{
namespace
{

// Gives the error text, or "(no error)" when the read succeeds, so good and damaged files can be
// compared the same way. An exception of another type escapes and fails the test.
std::string DomeError(const fixtures::SkyDomeFile& file)
{
    try
    {
        ReadSkyDome(fixtures::WriteSkyDome(file));
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(no error)";
}

TEST(SkyDome, ReadsAWhiteMesh)
{
    auto file = fixtures::SampleSkyDome(6);
    // The first closing word is 7 to show that a nonzero value there is accepted.
    file.closing = {7, 0};
    const SceneMesh mesh = ReadSkyDome(fixtures::WriteSkyDome(file));
    ASSERT_EQ(mesh.vertices.size(), 7u);
    EXPECT_EQ(mesh.indices.size(), 18u);
    EXPECT_EQ(mesh.indices[5], 3u);
    EXPECT_EQ(mesh.vertices[1].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(mesh.vertices[1].x, 5000);
    EXPECT_FLOAT_EQ(mesh.vertices[1].u, 1.0f);
    // With no leading text the length word is zero and the vertex count follows at once.
    file.leadingText.clear();
    EXPECT_EQ(DomeError(file), "(no error)");

    fixtures::SkyDomeFile largest;
    // The upper limit itself: 65536 vertices, with a face using the last index 16 bits can hold.
    largest.vertices.assign(65536, {});
    largest.indices = {0, 1, 65535};
    EXPECT_EQ(DomeError(largest), "(no error)");
}

TEST(SkyDome, DamagedFilesNameTheirFault)
{
    // Every case starts from a fresh sample, so a single change accounts for its error.
    const auto with = [](std::function<void(fixtures::SkyDomeFile&)> change) {
        auto file = fixtures::SampleSkyDome(4);
        change(file);
        return file;
    };
    // Float 4 of a vertex is one the mesh does not keep, yet NaN there must still be refused. For
    // the false face count, 6 faces need 36 bytes while 4 real faces and the two closing words
    // leave 32; a count of 5 would need only 30 and pass this check.
    const std::vector<std::pair<fixtures::SkyDomeFile, std::string>> cases = {
        {with([](auto& f) { f.vertices.clear(); }), "Unsupported sky dome vertex count"},
        {with([](auto& f) { f.vertices.assign(65537, {}); }), "Unsupported sky dome vertex count"},
        {with([](auto& f) { f.vertices[2][4] = NAN; }), "Sky dome contains a nonfinite value"},
        {with([](auto& f) { f.vertices[0][7] = INFINITY; }), "Sky dome contains a nonfinite value"},
        {with([](auto& f) { f.indices.clear(); }), "Unsupported sky dome face count"},
        {with([](auto& f) { f.faceCount = 6; }), "Unsupported sky dome face count"},
        {with([](auto& f) { f.indices[4] = 5; }), "Sky dome index outside its vertex list"},
        {with([](auto& f) { f.closing = {0, 1}; }), "Sky dome additional records are not supported"},
        {with([](auto& f) { f.trailingBytes = 1; }), "Unsupported trailing sky dome data"},
    };
    for (const auto& [file, text] : cases)
    {
        EXPECT_EQ(DomeError(file), text);
    }
    const auto bytes = fixtures::WriteSkyDome(fixtures::SampleSkyDome(4));
    // Three bytes cannot fill the first length word; dropping the last four removes the final
    // closing word. Both ends of the file must report truncation.
    for (std::size_t cut : {std::size_t{3}, bytes.size() - 4})
    {
        try
        {
            ReadSkyDome(std::span(bytes).first(cut));
            // Reached only when the shortened file was read without an exception.
            ADD_FAILURE() << cut;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Truncated sky dome");
        }
    }
    auto longText = bytes;
    // Raises the low byte of the leading length to 255, so parsing no longer starts at the real
    // vertex count. Only the exception type is checked, not its text.
    longText[0] = 0xFF;
    EXPECT_THROW(ReadSkyDome(longText), std::runtime_error);
}

// The same dome as a cooked item attachment: each vertex in the attachment's 48-byte layout.
cooked::CookedSkinnedMeshT CookedDome(const fixtures::SkyDomeFile& file)
{
    cooked::CookedSkinnedMeshT mesh;
    mesh.isAttachment = true;
    mesh.inverseBind.push_back(cooked::CookedMat4{});
    for (const auto& v : file.vertices)
    {
        const auto word = [&](std::size_t i) { return std::bit_cast<std::uint32_t>(v[i]); };
        // The dome reader takes the first three head words as the position and ignores the fourth.
        const std::array<std::uint32_t, 4> head = {word(0), word(1), word(2), std::bit_cast<std::uint32_t>(1.0f)};
        // Floats 3 to 5 are the ones the dome mesh drops; 6 and 7 are the texture coordinates and
        // land in tail[3] and tail[4], where the cooked path looks for them.
        const std::array<std::uint32_t, 7> tail = {word(3), word(4), word(5), word(6), word(7), 0, 0};
        mesh.vertices.emplace_back(head, std::array<std::uint8_t, 4>{}, tail);
    }
    mesh.indices = file.indices;
    return mesh;
}

TEST(SkyDome, CookedDomeGivesTheSameMesh)
{
    const auto file = fixtures::SampleSkyDome(5);
    const SceneMesh original = ReadSkyDome(fixtures::WriteSkyDome(file));
    const SceneMesh cooked = ReadSkyDome(cooked_writer::WriteCookedSkinnedMesh(CookedDome(file)));
    ASSERT_EQ(cooked.vertices.size(), original.vertices.size());
    for (std::size_t i = 0; i < cooked.vertices.size(); ++i)
    {
        // A byte comparison demands identical float bits and colour, with no tolerance between the
        // two formats.
        EXPECT_EQ(std::memcmp(&cooked.vertices[i], &original.vertices[i], sizeof(StaticSceneVertex)), 0) << i;
    }
    EXPECT_EQ(cooked.indices, original.indices);

    const auto errorOf = [](const cooked::CookedSkinnedMeshT& mesh) {
        try
        {
            ReadSkyDome(cooked_writer::WriteCookedSkinnedMesh(mesh));
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    auto animated = CookedDome(file);
    animated.frames.push_back(std::make_unique<cooked::MeshFrameT>());
    // The frame's arrays match the vertex count, so the dome's own refusal of frames is the error
    // expected, not a complaint about sizes.
    animated.frames.back()->positions.resize(animated.vertices.size());
    animated.frames.back()->normals.resize(animated.vertices.size());
    EXPECT_EQ(errorOf(animated), "Sky dome additional records are not supported");
    // A character mesh is not an attachment; the cooked reader's own refusal passes through.
    auto skinned = CookedDome(file);
    skinned.isAttachment = false;
    EXPECT_NE(errorOf(skinned).find("not a .3DO attachment"), std::string::npos) << errorOf(skinned);
    auto broken = CookedDome(file);
    // Index 99 lies far beyond this small dome. The expected text comes from the cooked reader, on
    // which the dome code relies for index ranges.
    broken.indices[2] = 99;
    EXPECT_NE(errorOf(broken).find("missing vertex"), std::string::npos) << errorOf(broken);
}

TEST(SceneColours, PackingRelightingAndGrey)
{
    // 1.2 clamps to FF, 0.5 rounds up to 80 and -3 clamps to 00.
    EXPECT_EQ(PackRgb(1.2f, 0.5f, -3.0f), 0xFFFF8000u);
    EXPECT_EQ(PackRgb(0, 0, 0), 0xFF000000u);
    EXPECT_EQ(RelightColour(0x00FFFFFF, 0, {1, 1, 1}), 0xFF808080u);
    // A NaN weight acts as 0, and the input alpha 12 is replaced by FF.
    EXPECT_EQ(RelightColour(0x12FFFFFF, NAN, {1, 1, 1}), 0xFF808080u);
    // Black contributes nothing, so only light remains: 0.5 gives 80, 0 gives 00, and 0.5 * 0.2 =
    // 0.1 gives 25.5, rounded up to 1A.
    EXPECT_EQ(RelightColour(0x00000000, 0.5f, {1, 0, 0.2f}), 0xFF80001Au);
    EXPECT_EQ(GreyLevel(-1, -1, -1), 0.0f);
    EXPECT_NEAR(GreyLevel(1, 1, 1), 1.7320508f, 1e-6);
    EXPECT_EQ(WorldLightColours(false), (std::array<float, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(WorldLightColours(true)[5], 165.0f / 255.0f);
}

TEST(SceneColours, ShadedVertices)
{
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ShadingPoint point{{1, 2, 3}, {0.1f, 0.2f, 0.3f}};
    const ShadedVertex own = MakeShadedVertex(true, point, identity);
    EXPECT_EQ(own.colour, point.colour);
    EXPECT_EQ(own.normal, (std::array<float, 3>{}));
    EXPECT_EQ(own.derived, 0);

    // The 9s in the last row lie outside the upper-left 3 x 3 and must not affect the normal; the
    // position must also come back untransformed.
    const std::array<float, 16> scaled = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1};
    const ShadedVertex lit = MakeShadedVertex(false, point, scaled);
    EXPECT_EQ(lit.derived, 1);
    EXPECT_FLOAT_EQ(lit.colour[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(lit.normal[0], 0.57735026f / 2);
    EXPECT_FLOAT_EQ(lit.normal[1], 0.57735026f / 4);
    EXPECT_FLOAT_EQ(lit.normal[2], 0.57735026f);
    EXPECT_EQ(lit.position, point.position);

    // The second row is twice the first, so the determinant is 4 - 4 + 0 = 0 and the normal must
    // stay zero.
    const std::array<float, 16> singular = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ShadedVertex flat = MakeShadedVertex(false, point, singular);
    EXPECT_EQ(flat.normal, (std::array<float, 3>{}));
    EXPECT_EQ(flat.derived, 1);
}

} // namespace
} // namespace native
