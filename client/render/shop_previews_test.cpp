#include "client/render/shop_previews.h"

#include "client/world/entity_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace native
{
namespace
{

std::array<float, 4> Apply(const Matrix4& m, const std::array<float, 4>& v)
{
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c] += v[r] * m[r][c];
    return out;
}

TEST(ShopPreviewCamera, OrthographicBoxMapsToClipSpaceAndDepth)
{
    // The character preview's box around a base point (300, 200): its corners reach the clip
    // rectangle's corners, near and far depth 0 and 1.
    const Matrix4 p = OrthographicOffCenterProjection(300 - 256, 300 + 256, 200 - 64, 200 + 448, 1, 200);
    const auto lowerLeft = Apply(p, {44, 136, 1, 1});
    const auto upperRight = Apply(p, {556, 648, 200, 1});
    const auto base = Apply(p, {300, 200, 100, 1});
    EXPECT_FLOAT_EQ(lowerLeft[0], -1);
    EXPECT_FLOAT_EQ(lowerLeft[1], -1);
    EXPECT_NEAR(lowerLeft[2], 0, 1e-6);
    EXPECT_FLOAT_EQ(upperRight[0], 1);
    EXPECT_FLOAT_EQ(upperRight[1], 1);
    EXPECT_FLOAT_EQ(upperRight[2], 1);
    // The model's origin lands 256 pixels from the target's left and 64 above its bottom.
    EXPECT_FLOAT_EQ(base[0], 0);
    EXPECT_FLOAT_EQ(base[1], 64.0f / 256.0f - 1.0f);
    EXPECT_FLOAT_EQ(base[3], 1);

    // A model unit to the right at yaw 0 is `scale` pixels to the right; turned half round it
    // lies as far to the left.
    const Matrix4 front = PreviewWorldMatrix(120, 0, 300, 200, 100);
    const Matrix4 back = PreviewWorldMatrix(120, std::numbers::pi_v<float>, 300, 200, 100);
    EXPECT_FLOAT_EQ(Apply(front, {1, 0, 0, 1})[0], 420);
    EXPECT_NEAR(Apply(back, {1, 0, 0, 1})[0], 180, 1e-3);
    EXPECT_FLOAT_EQ(Apply(front, {0, 1, 0, 1})[1], 320);
}

TEST(ShopPreviewCamera, EntityHeightClipTimeAndOpacity)
{
    EXPECT_EQ(PreviewEntityHeightOffset(2.5f), 260u);
    EXPECT_EQ(PreviewEntityHeightOffset(0.5f), 0u);
    EXPECT_EQ(PreviewEntityHeightOffset(1.0f), 1u);
    EXPECT_EQ(PreviewEntityHeightOffset(2.0f), 1u);
    EXPECT_EQ(PreviewEntityHeightOffset(std::nullopt), 0u);

    // 30 frames a second; reaching the clip's last frame starts it again.
    EXPECT_FLOAT_EQ(AdvancePreviewClipTime(10, 0.1f, 30), 13);
    EXPECT_FLOAT_EQ(AdvancePreviewClipTime(29, 1.0f / 30.0f, 30), 0);
    EXPECT_FLOAT_EQ(AdvancePreviewClipTime(5, -1.0f, 30), 5);
    EXPECT_FLOAT_EQ(AdvancePreviewClipTime(0, 0.1f, 0), 0);

    EXPECT_FLOAT_EQ(PreviewEntityOpacity(0), 1);
    EXPECT_FLOAT_EQ(PreviewEntityOpacity(255), 1);
    EXPECT_FLOAT_EQ(PreviewEntityOpacity(51), 0.2f);
}

TEST(ShopPreviewCamera, EmblemCameraByRaceAndSex)
{
    constexpr float pi = std::numbers::pi_v<float>;
    const EmblemPreviewView elf = EmblemPreviewCamera(1, 1, 100, 50, 768);
    EXPECT_FLOAT_EQ(elf.yaw, pi);
    EXPECT_FLOAT_EQ(elf.scale, 180);
    EXPECT_EQ(elf.bx, 230);
    EXPECT_EQ(elf.by, 768 - 50 - 370);
    EXPECT_FLOAT_EQ(EmblemPreviewCamera(1, 0, 0, 0, 768).yaw, 3 * pi / 4);
    EXPECT_FLOAT_EQ(EmblemPreviewCamera(0, 1, 0, 0, 768).yaw, 3 * pi / 4);
    const EmblemPreviewView large = EmblemPreviewCamera(3, 1, 0, 0, 768);
    EXPECT_FLOAT_EQ(large.scale, 150);
    EXPECT_FLOAT_EQ(large.yaw, 3 * pi / 4);
}

TEST(ShopPreviewComposite, ClipRectangleShowsTheMatchingPartOfTheTexture)
{
    // Without a clip: the whole target, its top 512 + bottom below the screen's top edge.
    const auto whole = PreviewCompositeQuad(100, 200, 768, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_FLOAT_EQ(whole->quad.x, 100);
    EXPECT_FLOAT_EQ(whole->quad.y, 768 - 712);
    EXPECT_EQ(whole->uv, (std::array<float, 4>{0, 0, 1, 1}));

    // The left half.
    const auto left = PreviewCompositeQuad(100, 200, 768, PreviewRect{0, 0, 356, 768});
    ASSERT_TRUE(left);
    EXPECT_FLOAT_EQ(left->quad.x, 100);
    EXPECT_FLOAT_EQ(left->quad.width, 256);
    EXPECT_FLOAT_EQ(left->quad.height, 512);
    EXPECT_EQ(left->uv, (std::array<float, 4>{0, 0, 0.5f, 1}));

    // A panel inside the target.
    const auto panel = PreviewCompositeQuad(0, 256, 768, PreviewRect{128, 64, 64, 128});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->uv, (std::array<float, 4>{0.25f, 0.125f, 0.375f, 0.375f}));

    // Beside the target: nothing.
    EXPECT_FALSE(PreviewCompositeQuad(100, 200, 768, PreviewRect{700, 0, 50, 50}));
}

TEST(ShopPreviewSlots, EntityPreviewNeedsItsIdleClipAndAPositiveScale)
{
    EntityModel model;
    EXPECT_FALSE(PreviewEntityAccepted(model, 80));
    model.clips[kEntityIdleClip] = CharacterAnimation{};
    EXPECT_TRUE(PreviewEntityAccepted(model, 80));
    EXPECT_FALSE(PreviewEntityAccepted(model, 0));
    EXPECT_FALSE(PreviewEntityAccepted(model, -3));
    EXPECT_FALSE(PreviewEntityAccepted(model, std::nanf("")));
    EXPECT_FALSE(PreviewEntityAccepted(model, INFINITY));
}

} // namespace
} // namespace native
