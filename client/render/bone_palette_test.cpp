/*
 * Checks the palette, bind matrix and anchor code, mostly with translations whose results can be
 * read off a matrix's last row. Posed bones stand 100 apart in x while bind matrices add small
 * offsets, so a sum such as 203 tells which bone and which bind matrix were combined. The
 * bit-exactness test instead uses values that round badly and compares with the plain matrix
 * product.
 */
#include "client/render/bone_palette.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace native
{
namespace
{

Matrix4 Translation(float x, float y = 0, float z = 0)
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

Pose Bones(int count)
{
    Pose pose;
    for (int i = 0; i < count; ++i)
        pose.push_back(Translation(100.0f * i));
    return pose;
}

TEST(BonePalette, EachEntryIsItsBindMatrixThenItsBone)
{
    BoneModel model;
    model.bindMatrices = {Translation(1), Translation(2), Translation(3)};
    std::vector<Matrix4> palette;
    BuildBonePalette(palette, model, Bones(5), false);
    ASSERT_EQ(3u, palette.size());
    // Entry 2 pairs the bind offset 3 with bone 2 at x 200.
    EXPECT_EQ(201.0f + 2, palette[2][3][0]);

    // With a rigid bone the entries all use bone 3 at x 300, so only the bind offsets 1 and 3 tell
    // the first and last apart.
    model.rigidBone = 3;
    BuildBonePalette(palette, model, Bones(5), false);
    EXPECT_EQ(301.0f, palette[0][3][0]);
    EXPECT_EQ(303.0f, palette[2][3][0]);

    // The pose has bones 0 to 4, so the very first entry throws.
    model.rigidBone = 9;
    EXPECT_THROW(BuildBonePalette(palette, model, Bones(5), false), std::out_of_range);
}

TEST(BonePalette, EntriesAreThePlainProductToTheBit)
{
    // Values whose sums round differently when added in another order or fused.
    BoneModel model;
    Pose pose;
    for (int k = 0; k < 3; ++k)
    {
        Matrix4 bind{}, bone{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                // Columns alternate between large positive and tiny negative factors, and some
                // bone elements carry 1e7, where neighbouring floats are a whole 1 apart. Partial
                // sums lose low bits there, so a changed order of adding can show in the result.
                bind[i][j] = 1.0f / static_cast<float>(3 + i * 4 + j + k) * (j % 2 == 0 ? 1e4f : -1e-3f);
                bone[i][j] =
                    0.1f * static_cast<float>(i - j + k) + 1e7f * static_cast<float>((i + j + k) % 3 == 0);
            }
        model.bindMatrices.push_back(bind);
        pose.push_back(bone);
    }
    std::vector<Matrix4> palette;
    BuildBonePalette(palette, model, pose, false);
    ASSERT_EQ(3u, palette.size());
    for (std::size_t k = 0; k < palette.size(); ++k)
    {
        const Matrix4 expected = MultiplyMatrices(model.bindMatrices[k], pose[k]);
        // Comparing bit patterns also tells 0.0 from -0.0, which a float comparison would let
        // pass.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(expected[i][j]),
                          std::bit_cast<std::uint32_t>(palette[k][i][j]))
                    << k << " " << i << " " << j;
    }
}

TEST(BonePalette, RigidAttachmentMovesTheWholeModelWithTheCarrierBone)
{
    BoneModel model;
    model.bindMatrices = {Translation(1), Translation(2)};
    model.rigidBone = 0;
    model.attachBone = 4;
    model.attachOffset = Translation(0, 7);
    std::vector<Matrix4> palette;
    // Bone 4 stands at x 400 and the offset adds y 7. Both entries come out alike because the bind
    // offsets 1 and 2 play no part on this path.
    BuildBonePalette(palette, model, Bones(5), true);
    for (const auto& m : palette)
    {
        EXPECT_EQ(400.0f, m[3][0]);
        EXPECT_EQ(7.0f, m[3][1]);
    }

    // The attach bone outside the pose: the per-bone palette, and no rigid transform without a rigid bone.
    model.attachBone = 12;
    // Bone 12 is outside the ten posed ones, so entry 1 is bind offset 2 on rigid bone 0 at x 0.
    BuildBonePalette(palette, model, Bones(10), true);
    EXPECT_EQ(2.0f, palette[1][3][0]);
    model.rigidBone.reset();
    EXPECT_THROW(ComputeAttachmentTransform(model, Bones(10), true), std::logic_error);
    // A default model has neither an attach bone nor bind matrices, so it passes the rigid bone
    // check by and reaches the final throw.
    EXPECT_THROW(ComputeAttachmentTransform(BoneModel{}, Bones(10), true), std::out_of_range);
}

// Copies hold their source's matrices until one writes: the writer gets its own, the others
// keep theirs, and matrices equal to the bit compare equal shared or not.
TEST(BonePalette, CopiedBindMatricesAreSharedUntilOneIsWritten)
{
    const BindMatrices source{Translation(1), Translation(2)};
    BindMatrices copy = source;
    EXPECT_TRUE(copy.sharedWith(source));
    EXPECT_EQ(source.data(), copy.data());

    // The subscript on a non-const holder is the writing one, so it clones the shared matrices
    // before giving out the reference. The const source reads through the other overload and stays
    // as it was.
    copy[1] = Translation(5);
    EXPECT_FALSE(copy.sharedWith(source));
    EXPECT_EQ(2.0f, source[1][3][0]);
    EXPECT_EQ(5.0f, copy[1][3][0]);
    EXPECT_FALSE(copy == source);

    BindMatrices grown = source;
    grown.push_back(Translation(3));
    EXPECT_EQ(2u, source.size());
    EXPECT_EQ(3u, grown.size());

    // Built separately, these lie in a vector of their own, so equality has to come from comparing
    // the bytes.
    const BindMatrices alike{Translation(1), Translation(2)};
    EXPECT_FALSE(alike.sharedWith(source));
    EXPECT_TRUE(alike == source);
    EXPECT_TRUE(BindMatrices{} == BindMatrices{});
    EXPECT_FALSE(BindMatrices{} == source);
    EXPECT_THROW(source.at(2), std::out_of_range);

    // Moved, the matrices go whole to the new holder and the old one is empty.
    BindMatrices moved = std::move(grown);
    EXPECT_EQ(3u, moved.size());
    EXPECT_EQ(3.0f, moved[2][3][0]);
    EXPECT_TRUE(grown.empty()); // NOLINT(bugprone-use-after-move)
    // The cached address must be cleared along with the size, or the old holder would point into
    // matrices it no longer owns.
    EXPECT_EQ(nullptr, grown.data());
}

TEST(BonePalette, AnchorsAreRecordedOnlyForAPairInsideThePose)
{
    std::map<std::uint32_t, EntityAnchors> anchors;
    const Matrix4 identity = Translation(0);
    const std::array<std::uint32_t, 3> selectors{1, 2, 3};
    // Selectors 1, 2, 3 give the bone pair (0, 1).
    AnchorBonePairLookup lookup = [](const std::array<std::uint32_t, 3>& s) {
        return std::optional<std::pair<std::uint32_t, std::uint32_t>>({s[0] - 1, s[1] - 1});
    };
    // With identity bones and world, the second anchor is the bare half turn: -1 on the first two
    // diagonal elements and the rounding left of the sine beside them.
    RecordEntityAnchors(anchors, 7, identity, selectors, Pose{identity, identity}, lookup);
    ASSERT_EQ(1u, anchors.count(7));
    EXPECT_EQ(-1.0f, anchors[7].second[0][0]);
    EXPECT_EQ(-1.0f, anchors[7].second[1][1]);
    EXPECT_NEAR(8.7e-8f, std::abs(anchors[7].second[0][1]), 1e-8f);
    EXPECT_EQ(identity, anchors[7].first);

    // A pose of one bone has bone 0 but not bone 1, and one bone outside is enough to record
    // nothing. The next call has both bones but gets no pair, so entity 7 stays the sole entry.
    RecordEntityAnchors(anchors, 8, identity, selectors, Pose{identity}, lookup);
    RecordEntityAnchors(anchors, 9, identity, selectors, Pose{identity, identity},
                        [](const auto&) { return std::optional<std::pair<std::uint32_t, std::uint32_t>>(); });
    EXPECT_EQ(1u, anchors.size());
    // 9 + 16 + 144 = 169, whose root is exactly 13.
    EXPECT_EQ(13.0f, PointDistance({0, 0, 0}, {3, 4, 12}));
}

} // namespace
} // namespace native
