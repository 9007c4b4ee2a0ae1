// The motion hooks' defaults over a model that carries its clips: what the local character and
// nearby actor passes ask of it, down to the bone palette a frame writes.

#include "client/render/actor_passes.h"
#include "client/render/local_character_pass.h"
#include "tools/fixtures/character_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace native
{
namespace
{

// A two-bone clip: the root slides from x 0 to x 10 over 10 frames, the child sits one unit
// above it turned a quarter about y.
std::shared_ptr<const CharacterAnimation> SlidingClip(std::uint32_t lastFrame)
{
    const float h = std::sqrt(0.5f);
    auto clip = std::make_shared<CharacterAnimation>();
    clip->lastFrame = lastFrame;
    clip->keyLead = 1;
    AnimationBone root;
    root.localBindMatrix.m = fixtures::TranslationMatrix(0, 0, 0);
    root.positionKeys = {{0, {0, 0, 0}}, {10, {10, 0, 0}}};
    AnimationBone child;
    child.parent = 0;
    child.localBindMatrix.m = fixtures::TranslationMatrix(0, 1, 0);
    child.rotationKeys = {{0, 0, h, 0, h}};
    clip->bones = {root, child};
    return clip;
}

std::shared_ptr<UploadedCharacterModel> ModelWithClips()
{
    auto table = std::make_shared<CharacterActionTable>();
    table->add(19, {"idle", kActionLoops, 0}, SlidingClip(10));
    table->add(3, {"strike", kActionContinues, 19}, SlidingClip(10));
    auto model = std::make_shared<UploadedCharacterModel>();
    model->actions = table;
    return model;
}

TEST(CharacterClipMotionTest, ModelWithClipsAnswersFromItsActionTable)
{
    CharacterMotionHooks hooks;
    const std::shared_ptr<UploadedCharacterModel> owner = ModelWithClips();
    const UploadedCharacterModel& model = *owner;
    EXPECT_TRUE(hooks.hasMotion(model, 19));
    EXPECT_FALSE(hooks.hasMotion(model, 4));
    EXPECT_EQ(hooks.firstClip(model), 3u);
    EXPECT_EQ(hooks.frameCount(model, 19), 11u);
    EXPECT_EQ(hooks.frameCount(model, 4), 1u);

    // A stand-in figure carries no clips: it has every motion and is drawn unposed.
    const UploadedCharacterModel standIn;
    EXPECT_TRUE(hooks.hasMotion(standIn, 4));
    EXPECT_FALSE(hooks.firstClip(standIn));
    LocalMotionState s;
    EXPECT_TRUE(hooks.findMotionClip(standIn, s).empty());
    EXPECT_FALSE(hooks.advanceMotionClip(s, standIn, 0.5f));
    EXPECT_EQ(s.motionTime, 0.0f);
}

TEST(CharacterClipMotionTest, ContinuingActionHoldsItsLastFrameAndLeavesTheNextPending)
{
    CharacterMotionHooks hooks;
    const std::shared_ptr<UploadedCharacterModel> owner = ModelWithClips();
    const UploadedCharacterModel& model = *owner;
    LocalMotionState s;
    s.motionId = 3;
    EXPECT_FALSE(hooks.advanceMotionClip(s, model, 0.2f));
    EXPECT_FLOAT_EQ(s.motionTime, 6.0f);
    EXPECT_TRUE(hooks.advanceMotionClip(s, model, 0.2f));
    EXPECT_EQ(s.motionId, 3u);
    EXPECT_EQ(s.motionTime, 10.0f);
    EXPECT_TRUE(s.pending.active);
    EXPECT_EQ(s.pending.motion, 19u);

    // The looping idle starts again at frame 0 without reporting a completion.
    s = {};
    s.motionId = 19;
    s.motionTime = 9.0f;
    EXPECT_FALSE(hooks.advanceMotionClip(s, model, 0.1f));
    EXPECT_EQ(s.motionTime, 0.0f);
}

TEST(CharacterClipMotionTest, FramePaletteIsTheSampledPoseTimesTheInverseBinds)
{
    CharacterMotionHooks hooks;
    const std::shared_ptr<UploadedCharacterModel> owner = ModelWithClips();
    const UploadedCharacterModel& model = *owner;
    LocalMotionState s;
    s.motionId = 19;
    s.motionTime = 5.0f;
    const Pose pose = hooks.findMotionClip(model, s);
    ASSERT_EQ(pose, model.actions->rows.at(19).clip->sample(5.0f));
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_EQ(pose[0][3], (std::array<float, 4>{5, 0, 0, 1}));
    EXPECT_NEAR(pose[1][3][0], 5.0f, 1e-6f);
    EXPECT_NEAR(pose[1][3][1], 1.0f, 1e-6f);

    // The mesh's inverse binds undo the reference pose: the palette is what moved since.
    CharacterMesh mesh;
    mesh.bones.bindMatrices = {ToMatrix4(fixtures::TranslationMatrix(0, 0, 0)),
                               ToMatrix4(fixtures::TranslationMatrix(0, -1, 0))};
    std::array<Matrix4, 2> palette{};
    WriteBonePalette(palette.data(), sizeof(palette), mesh, pose, 0);
    EXPECT_EQ(palette[0], pose[0]);
    const Matrix4 child = MultiplyMatrices(mesh.bones.bindMatrices[1], pose[1]);
    EXPECT_EQ(palette[1], child);
    EXPECT_NEAR(child[3][0], 5.0f, 1e-6f);
    EXPECT_NEAR(child[3][1], 0.0f, 1e-6f);
}

TEST(CharacterClipMotionTest, NearbyEntityBlendsTowardItsPendingClip)
{
    NearbyActorHooks hooks;
    RenderedEntity e;
    EXPECT_TRUE(hooks.findEntityMotionClip(e).empty()) << "no model";
    e.model = ModelWithClips();
    e.motion.current = 19;
    e.motionTime = 4.0f;
    const CharacterAnimation& idle = *e.model->actions->rows.at(19).clip;
    EXPECT_EQ(hooks.findEntityMotionClip(e), idle.sample(4.0f));

    e.motion.pending = {true, 3};
    e.motion.timer = 2.5f; // half of the blend
    EXPECT_EQ(hooks.findEntityMotionClip(e), idle.blend(4.0f, *e.model->actions->rows.at(3).clip, 0.5f));
    e.motion.pending = {true, 77}; // no clip to blend toward
    EXPECT_EQ(hooks.findEntityMotionClip(e), idle.sample(4.0f));
}

} // namespace
} // namespace native
