#include "client/world/model_pose_bounds.h"

#include <gtest/gtest.h>

#include <bit>

namespace native
{
namespace pose_bounds_test
{

SkinnedMeshVertex PoseBoundsVertex(float x, float y, float z, std::uint8_t bone)
{
    SkinnedMeshVertex vertex;
    vertex.head = {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z),
                   0};
    vertex.bones = {bone, 0, 0, 0};
    return vertex;
}

CookedMat4 PoseBoundsMatrix(const Matrix4& m)
{
    CookedMat4 out;
    out.m = FlattenMatrix4(m);
    return out;
}

// Two root bones: bone 0 doubles x and lifts by 3; bone 1 slides in x from 6 to 0 and back over
// frames 0, 2 and 4, the body (doubled) being 4 wide.
CharacterAnimation PoseBoundsClip()
{
    CharacterAnimation clip;
    clip.lastFrame = 4;
    AnimationBone lift;
    lift.localBindMatrix = PoseBoundsMatrix({{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 3, 0, 1}}});
    AnimationBone slide;
    slide.localBindMatrix = PoseBoundsMatrix(kIdentityMatrix4);
    slide.positionKeys = {{0, {6, 0, 0}}, {2, {0, 0, 0}}, {4, {6, 0, 0}}};
    clip.bones = {lift, slide};
    return clip;
}

EntityModel PoseBoundsModel()
{
    EntityModel model;
    CharacterPart body;
    body.mesh.inverseBind = {PoseBoundsMatrix(kIdentityMatrix4), PoseBoundsMatrix(kIdentityMatrix4)};
    body.mesh.vertices = {PoseBoundsVertex(-1, 0, 0, 0), PoseBoundsVertex(1, 2, 1, 0), PoseBoundsVertex(0, 0, -1, 1)};
    CharacterPart loose; // its bone lies outside both lists: measured where it was modelled
    loose.mesh.inverseBind = {PoseBoundsMatrix(kIdentityMatrix4)};
    loose.mesh.vertices = {PoseBoundsVertex(0.5f, 1, 0, 7)};
    model.parts = {body, loose};
    return model;
}

TEST(ModelPoseBounds, PosedByTheFirstBoneOrLeftAsModelled)
{
    EntityModel model = PoseBoundsModel();
    model.clips[kEntityIdleClip] = PoseBoundsClip();

    const PartPoseBounds posed = SampleModelPartPose(model, kEntityIdleClip, 0.0f);
    EXPECT_TRUE(posed.valid);
    EXPECT_FLOAT_EQ(posed.minX, -2.0f);
    EXPECT_FLOAT_EQ(posed.maxX, 6.0f); // the sliding vertex at frame 0
    EXPECT_FLOAT_EQ(posed.minY, 0.0f); // the sliding vertex stays on the ground
    EXPECT_FLOAT_EQ(posed.maxY, 5.0f);
    EXPECT_FLOAT_EQ(posed.minZ, -1.0f);
    EXPECT_FLOAT_EQ(posed.maxZ, 1.0f);

    // Clip 9 and a clip the model lacks measure the vertices as modelled.
    for (const std::uint32_t clip : {9u, 3u})
    {
        const PartPoseBounds raw = SampleModelPartPose(model, clip, 0.0f);
        EXPECT_TRUE(raw.valid) << clip;
        EXPECT_FLOAT_EQ(raw.minX, -1.0f) << clip;
        EXPECT_FLOAT_EQ(raw.maxX, 1.0f) << clip;
        EXPECT_FLOAT_EQ(raw.maxY, 2.0f) << clip;
    }
    EXPECT_EQ(ModelPartLastFrame(model, kEntityIdleClip), 4u);
    EXPECT_FALSE(ModelPartLastFrame(model, 3).has_value());
}

TEST(ModelPoseBounds, FlatOrEmptyModelsGiveNoBox)
{
    EntityModel empty;
    EXPECT_FALSE(SampleModelPartPose(empty, kEntityIdleClip, 0.0f).valid);

    EntityModel flat;
    CharacterPart part;
    part.mesh.vertices = {PoseBoundsVertex(-1, 2, 0, 0), PoseBoundsVertex(1, 2, 3, 0)};
    flat.parts = {part};
    EXPECT_FALSE(SampleModelPartPose(flat, kEntityIdleClip, 0.0f).valid);
}

TEST(ModelPoseBounds, NarrowestFrameOfAClip)
{
    EntityModel model = PoseBoundsModel();
    model.clips[kEntityIdleClip] = PoseBoundsClip();
    // The sliding vertex comes back to the body at frame 2.
    EXPECT_EQ(FindNarrowestPoseFrame(model, static_cast<std::uint32_t>(kEntityIdleClip)), 2.0f);
    EXPECT_EQ(FindNarrowestPoseFrame(model, 3u), 0.0f);
}

} // namespace pose_bounds_test
} // namespace native
