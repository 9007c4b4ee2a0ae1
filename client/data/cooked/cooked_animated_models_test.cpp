/*
 * Tests the cooked model and motion readers by a round trip: a helper fills a table, the cooked
 * writer turns it into bytes, and the reader's record or error text is compared. Write options
 * leave out chosen fields to reach the errors and defaults for absent data. The model check is
 * also called directly on hand-made records, which lets its large limits be tested without large
 * vertex lists.
 */
#include "client/data/cooked/cooked_animated_models.h"
#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_asset_test_support.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace native
{
namespace
{

using cooked_writer::CookedAssetWriteOptions;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::StoredVecField;
using testing_support::WithoutFields;

// A mesh of one triangle over three vertices, for frameCount frames; vertex i of frame f has
// the position (f, i, 0), the normal (0, 0, f + i) and the u f * 10 + i.
std::unique_ptr<cooked::AnimatedMeshT> Mesh(std::int32_t frameCount, std::string_view texture = "flag.dds")
{
    auto mesh = std::make_unique<cooked::AnimatedMeshT>();
    mesh->texture = Bytes(texture);
    mesh->vertexCount = 3;
    mesh->indices = {0, 1, 2};
    for (std::int32_t f = 0; f < frameCount; ++f)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float ff = static_cast<float>(f);
            const float fi = static_cast<float>(i);
            // The colour bits 0xFF0000FF form a finite float, not a NaN, and the reader casts them
            // back to the same integer.
            mesh->frames.emplace_back(cooked::CookedVec3(ff, fi, 0), cooked::CookedVec3(0, 0, ff + fi),
                                      std::bit_cast<float>(0xFF0000FFu), ff * 10 + fi, 0.5f);
        }
    }
    return mesh;
}

// Has NaN in v alone, with u at 0.5, so the case that uses it fails unless the check looks at v as
// well as u.
cooked::AnimatedVertex NanVertex()
{
    return cooked::AnimatedVertex(cooked::CookedVec3(0, 0, 0), cooked::CookedVec3(0, 0, 0), 0.0f, 0.5f,
                                  std::numeric_limits<float>::quiet_NaN());
}

// A model that passes the check. The same frame count goes into the model and into its meshes, so
// the list lengths agree, and the five vectors differ so that a mix-up shows. The second mesh has
// an empty texture name, which is allowed.
cooked::CookedAnimatedModelT Model(std::int32_t frameCount = 2)
{
    cooked::CookedAnimatedModelT model;
    model.value1 = std::bit_cast<std::uint32_t>(1.5f);
    model.vectorA = StoredVecField(1, 1, 1);
    model.vectorB = StoredVecField(2, 2, 2);
    model.vectorC = StoredVecField(3, 3, 3);
    model.vectorD = StoredVecField(4, 4, 4);
    model.vectorE = StoredVecField(5, 5, 5);
    model.value2 = 0xDEADBEEF;
    model.frameCount = frameCount;
    model.meshes.push_back(Mesh(frameCount));
    model.meshes.push_back(Mesh(frameCount, ""));
    return model;
}

TEST(CookedAnimatedModelTest, SplitsEachVertexIntoFrameVertexAndNormal)
{
    const VaniModel model = ReadCookedAnimatedModel(cooked_writer::WriteCookedAnimatedModel(Model()));
    EXPECT_EQ(model.vectorA, (CookedVec3{1, 1, 1}));
    EXPECT_EQ(model.value1, 1.5f);
    EXPECT_EQ(model.vectorB, (CookedVec3{2, 2, 2}));
    EXPECT_EQ(model.vectorC, (CookedVec3{3, 3, 3}));
    EXPECT_EQ(model.vectorD, (CookedVec3{4, 4, 4}));
    EXPECT_EQ(model.vectorE, (CookedVec3{5, 5, 5}));
    EXPECT_EQ(model.frameCount, 2);
    EXPECT_EQ(model.value2, 0xDEADBEEFu);
    ASSERT_EQ(model.meshes.size(), 2u);
    const VaniMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.texture, "flag.dds");
    EXPECT_EQ(model.meshes[1].texture, "");
    // The reader leaves the texture index unset; it is filled in later, by the scene builder.
    EXPECT_FALSE(mesh.textureIndex.has_value());
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(mesh.frameVertices.size(), 6u);
    ASSERT_EQ(mesh.normals.size(), 6u);
    // Entry 5 is vertex 2 of frame 1, as 1 * 3 + 2 = 5. Its u is 1 * 10 + 2 = 12 and its normal
    // has z = 1 + 2 = 3.
    EXPECT_EQ(mesh.frameVertices[5], (VaniFrameVertex{{1, 2, 0}, 0xFF0000FF, 12.0f, 0.5f}));
    EXPECT_EQ(mesh.normals[5], (CookedVec3{0, 0, 3}));
    EXPECT_EQ(mesh.normals[1], (CookedVec3{0, 0, 1}));
}

TEST(CookedAnimatedModelTest, AcceptsAModelWithoutMeshesWhateverItsFrames)
{
    cooked::CookedAnimatedModelT table = Model(0);
    // The list is emptied, not left out of the bytes, since an absent list would be refused. The
    // frame count is left out below and reads as 0.
    table.meshes.clear();
    const VaniModel model = ReadCookedAnimatedModel(
        cooked_writer::WriteCookedAnimatedModel(table, WithoutFields({"CookedAnimatedModel.frameCount"})));
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.frameCount, 0);
}

TEST(CookedAnimatedModelTest, RefusesMissingFieldsAndModelsThatFailTheCheck)
{
    // Starts from a fresh valid model for each case, so the one change made is the sole reason for
    // the error.
    const auto with = [](auto change)
    {
        cooked::CookedAnimatedModelT model = Model();
        change(model);
        return model;
    };
    // A case breaks either the table itself or, through the write options, the stored fields. The
    // first five fail while fields are read; the others are read whole and fail in the model
    // check.
    const struct
    {
        const char* name;
        cooked::CookedAnimatedModelT model;
        CookedAssetWriteOptions fields;
        const char* text;
    } cases[] = {
        {"no vector A", with([](auto& m) { m.vectorA.reset(); }), {}, "NTBL world vector missing"},
        {"no vector E", with([](auto& m) { m.vectorE.reset(); }), {}, "NTBL world vector missing"},
        {"no meshes", Model(), WithoutFields({"CookedAnimatedModel.meshes"}), "NTBL VANI meshes missing"},
        {"no indices", Model(), WithoutFields({"AnimatedMesh.indices"}), "NTBL VANI indices missing"},
        {"no frames", Model(), WithoutFields({"AnimatedMesh.frames"}), "NTBL VANI frames missing"},
        // Read whole, then refused by the model check with its own texts.
        {"meshes without a frame count", Model(), WithoutFields({"CookedAnimatedModel.frameCount"}),
         "VANI model has meshes but no frames"},
        {"no faces", with([](auto& m) { m.meshes[1]->indices.clear(); }), {}, "VANI mesh has no faces"},
        {"index outside",
         with([](auto& m) { m.meshes[1]->indices[2] = 3; }),
         {},
         "VANI index outside its vertex buffer"},
        {"NaN v", with([](auto& m) { m.meshes[0]->frames[4] = NanVertex(); }), {}, "VANI UV is NaN"},
        {"frames short of a vertex",
         with([](auto& m) { m.meshes[0]->frames.pop_back(); }),
         {},
         "VANI frames do not match the vertex count"},
    };
    for (const auto& c : cases)
    {
        // Written outside ErrorText, so an error of the writer cannot pass for the expected error
        // of the reader.
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedAnimatedModel(c.model, c.fields);
        EXPECT_EQ(ErrorText([&] { ReadCookedAnimatedModel(bytes); }), c.text) << c.name;
    }
}

// Builds a one-mesh record for the model check without going through the reader. With small
// positive counts the result is valid; the tests then break one part of it.
VaniModel CheckedModel(std::int32_t frameCount, std::int32_t vertexCount)
{
    VaniModel model;
    model.frameCount = frameCount;
    VaniMesh mesh;
    mesh.vertexCount = vertexCount;
    mesh.indices = {0, 1, 2};
    // A negative product is raised to 0 before the cast, which would otherwise turn it into a huge
    // size: 2 * -4 = -8 gives empty lists.
    const auto frameVertices = static_cast<std::size_t>(std::max(0, frameCount * vertexCount));
    // Larger models keep empty lists to save memory. The check tests the budget before it compares
    // list lengths, so the error text still tells whether the budget was passed.
    if (frameVertices < 1000)
    {
        mesh.frameVertices.resize(frameVertices);
        mesh.normals.resize(frameVertices);
    }
    model.meshes.push_back(std::move(mesh));
    return model;
}

TEST(ValidateVaniModelTest, AppliesTheModelLimitsInOrder)
{
    // An empty text means that the check did not throw.
    const auto check = [](VaniModel model) { return ErrorText([&] { ValidateVaniModel(model); }); };
    EXPECT_EQ(check(CheckedModel(2, 3)), "");

    VaniModel tooManyMeshes;
    // These meshes are empty and the model has no frames, so this text also shows that the mesh
    // count is checked first.
    tooManyMeshes.meshes.resize(4097);
    EXPECT_EQ(check(tooManyMeshes), "VANI mesh budget exceeded");
    VaniModel mostMeshes;
    // 4096 is the most allowed, so the check moves on and stops at the missing frames.
    mostMeshes.meshes.resize(4096);
    EXPECT_EQ(check(mostMeshes), "VANI model has meshes but no frames");

    VaniModel partTriangle = CheckedModel(2, 3);
    // Four indices leave one over after a whole triangle.
    partTriangle.meshes[0].indices.push_back(0);
    EXPECT_EQ(check(partTriangle), "VANI mesh has no faces");
    // With no vertices the indices 0 to 2 would be out of range too, but the vertex count is
    // checked earlier.
    EXPECT_EQ(check(CheckedModel(2, 0)), "Invalid VANI vertex count");
    EXPECT_EQ(check(CheckedModel(2, -4)), "Invalid VANI vertex count");
    // 8000000 frame vertices pass the budget (and then lack their lists); one more does not.
    EXPECT_EQ(check(CheckedModel(2, 4000000)), "VANI frames do not match the vertex count");
    EXPECT_EQ(check(CheckedModel(1, 8000001)), "VANI frame vertex budget exceeded");
    // The budget counts the frame vertices of all meshes together.
    VaniModel twoMeshes = CheckedModel(2, 3);
    // 2 * 3 + 2 * 3999997 = 8000000 meets the budget exactly, so the second mesh fails at its
    // empty lists instead.
    twoMeshes.meshes.push_back(CheckedModel(2, 3999997).meshes[0]);
    EXPECT_EQ(check(twoMeshes), "VANI frames do not match the vertex count");
    // One more vertex over two frames adds 2, and 8000002 is over the budget although neither mesh
    // exceeds it alone.
    twoMeshes.meshes[1].vertexCount = 3999998;
    EXPECT_EQ(check(twoMeshes), "VANI frame vertex budget exceeded");

    VaniModel normalsShort = CheckedModel(2, 3);
    // The normals now number 5 against 6 frame vertices; the check measures both lists.
    normalsShort.meshes[0].normals.pop_back();
    EXPECT_EQ(check(normalsShort), "VANI frames do not match the vertex count");
    VaniModel nanU = CheckedModel(2, 3);
    // Entry 5 is the last of 2 * 3, so the walk over the vertices has to reach the end to find it.
    nanU.meshes[0].frameVertices[5].u = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(check(nanU), "VANI UV is NaN");
}

// ---- Motion records ----------------------------------------------------------------------

cooked::CookedModelMotionT Motion()
{
    // The values follow the member numbers, so two members swapped in the reader or writer show up
    // in the comparison.
    cooked::CookedModelMotionT m;
    m.value01 = 1;
    m.value02 = -2;
    m.value03 = StoredVecField(3, 3.1f, 3.2f);
    m.value04 = 4.5f;
    m.value05 = 5.5f;
    m.value06 = 6.5f;
    m.value07 = 7;
    m.value08 = 8;
    m.value09 = StoredVecField(9, 9.1f, 9.2f);
    m.value10 = 10.5f;
    m.value11 = 11.5f;
    m.value12 = 12;
    m.value13 = StoredVecField(13, 13.1f, 13.2f);
    m.value14 = 14.5f;
    // Negative on purpose: the record holds this member as an unsigned 16-bit number, where -15
    // becomes 65536 - 15 = 65521, or 0xFFF1.
    m.value15 = -15;
    m.value16 = 16;
    m.value17 = StoredVecField(17, 17.1f, 17.2f);
    m.value18 = 18.5f;
    m.value19 = 19.5f;
    m.value20 = 20.5f;
    return m;
}

TEST(CookedModelMotionTest, FillsEveryMemberFromItsField)
{
    const ManiAnimation motion = ReadCookedModelMotion(cooked_writer::WriteCookedModelMotion(Motion()));
    // Filled by position, so the values must stay in the order in which ManiAnimation declares its
    // members.
    const ManiAnimation expected{1,
                                 -2,
                                 {3, 3.1f, 3.2f},
                                 4.5f,
                                 5.5f,
                                 6.5f,
                                 7,
                                 8,
                                 {9, 9.1f, 9.2f},
                                 10.5f,
                                 11.5f,
                                 12,
                                 {13, 13.1f, 13.2f},
                                 14.5f,
                                 0xFFF1,
                                 16,
                                 {17, 17.1f, 17.2f},
                                 18.5f,
                                 19.5f,
                                 20.5f};
    EXPECT_EQ(motion, expected);

    // Motion gives these two numbers the values 1 and 16, so the zeros below come from the fields
    // being absent.
    const ManiAnimation bare = ReadCookedModelMotion(cooked_writer::WriteCookedModelMotion(
        Motion(), WithoutFields({"CookedModelMotion.value01", "CookedModelMotion.value16"})));
    EXPECT_EQ(bare.value01, 0);
    EXPECT_EQ(bare.value16, 0);
}

TEST(CookedModelMotionTest, NeedsItsFourVectors)
{
    // Leaves out one vector at a time while the other three stay, which shows that each is
    // required by itself.
    for (const char* field : {"value03", "value09", "value13", "value17"})
    {
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedModelMotion(
            Motion(), WithoutFields({std::string("CookedModelMotion.") + field}));
        EXPECT_EQ(ErrorText([&] { ReadCookedModelMotion(bytes); }), "NTBL world vector missing") << field;
    }
}

} // namespace
} // namespace native
