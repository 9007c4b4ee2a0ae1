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

// A pending motion blends in over five frames at 30 a second and then plays from frame 0; the
// pose in between leans towards the pending clip's.
TEST(CharacterClipMotionTest, APendingMotionBlendsInOverFiveFrames)
{
    CharacterMotionHooks hooks;
    const std::shared_ptr<UploadedCharacterModel> owner = ModelWithClips();
    const UploadedCharacterModel& model = *owner;
    LocalMotionState s;
    s.motionId = 19;
    s.motionTime = 5.0f;
    hooks.setPendingMotion(s, 19); // the current motion: nothing to blend
    EXPECT_FALSE(s.pending.active);
    EXPECT_FALSE(hooks.stepMotionTransition(s, 0.1f));

    hooks.setPendingMotion(s, 3);
    EXPECT_TRUE(hooks.stepMotionTransition(s, 0.1f)); // 3 frames of 5
    EXPECT_EQ(s.motionId, 19u);
    EXPECT_NEAR(s.pending.ticks, 3.0f, 1e-5f);
    hooks.setPendingMotion(s, 3); // asked again each frame: the blend goes on
    EXPECT_NEAR(s.pending.ticks, 3.0f, 1e-5f);
    const Pose blended = hooks.findMotionClip(model, s);
    EXPECT_EQ(blended, model.actions->rows.at(19).clip->blend(5.0f, *model.actions->rows.at(3).clip,
                                                              s.pending.ticks / 5.0f));
    EXPECT_NE(blended, model.actions->rows.at(19).clip->sample(5.0f));

    EXPECT_TRUE(hooks.stepMotionTransition(s, 0.1f));
    EXPECT_EQ(s.motionId, 3u);
    EXPECT_EQ(s.motionTime, 0.0f);
    EXPECT_FALSE(s.pending.active);

    // Asking for the current motion while another blends in drops the blend.
    hooks.setPendingMotion(s, 19);
    hooks.setPendingMotion(s, 3);
    EXPECT_FALSE(s.pending.active);

    // The selection screen finishes a blend before the clip moves on; one whose motion the
    // model lacks is dropped and the clip plays on.
    s = {};
    s.motionId = 19;
    hooks.setPendingMotion(s, 3);
    hooks.advanceMotionBlend(s, model, 0.2f);
    EXPECT_EQ(s.motionId, 3u);
    EXPECT_EQ(s.motionTime, 0.0f);
    hooks.setPendingMotion(s, 4);
    hooks.advanceMotionBlend(s, model, 0.1f);
    EXPECT_FALSE(s.pending.active);
    EXPECT_EQ(s.motionId, 3u);
    EXPECT_FLOAT_EQ(s.motionTime, 3.0f);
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

    // Posed into room that held another pose (longer, then none): only the new pose is left.
    Pose room(7, Matrix4{{{9, 9, 9, 9}}});
    e.motion.pending = {true, 3};
    hooks.poseEntityInto(e, room);
    EXPECT_EQ(room, idle.blend(4.0f, *e.model->actions->rows.at(3).clip, 0.5f));
    e.motion.current = 77;
    e.motion.pending = {};
    hooks.poseEntityInto(e, room);
    EXPECT_TRUE(room.empty()) << "no clip for the motion";
}

} // namespace
} // namespace native
