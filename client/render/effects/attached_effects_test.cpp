/*
 * Checks which attachments become effects, how they follow the pose, and what a rebuild discards.
 * The tests drive the set both directly and through DrawModelBoneEffects, and read the results
 * from the emitters' particles, ages and definitions. Each gets its library from TwoEmitters,
 * which makes a new one per call.
 */
#include "client/render/effects/attached_effects.h"

#include "client/render/effects/effect_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace native
{
namespace
{

using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

// Matrices act on row vectors, so the offset sits in the last row, elements 12 to 14.
EftMatrix Translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Emitter 0 has a size key of its own, running from 2 to 3, so that scaling shows in exact
// numbers; emitter 1 keeps the helper's sizes.
SharedEffectLibrary TwoEmitters()
{
    EftDefinition big = SteadyDefinition(10, 5, true);
    big.sizeKeys = {{2.0f, 3.0f, 0.0f}};
    return std::make_shared<const EffectLibrary>(GroupLibrary({big, SteadyDefinition(10, 5, true)}));
}

TEST(AttachedEffectsTest, OnlyAttachmentsNamingAnEmitterOfTheLibraryMakeEffectsScaledByTheModel)
{
    AttachedEffectSet set;
    set.build({{3, 0}, {4, -1}, {5, 2}, {6, 1}}, TwoEmitters(), 0.5f, MakeCrtRandomSource());
    ASSERT_EQ(set.effects().size(), 2u); // -1 and the emitter count (2) make none
    EXPECT_EQ(set.effects()[0].bone, 3u);
    EXPECT_EQ(set.effects()[1].bone, 6u);
    // A scale of 0.5 turns the key's 2 and 3 into 1 and 1.5.
    const EffectSizeKey& scaled = set.effects()[0].instance.definition().sizeKeys.front();
    EXPECT_FLOAT_EQ(scaled.sizeStart, 1.0f);
    EXPECT_FLOAT_EQ(scaled.sizeEnd, 1.5f);

    AttachedEffectSet withoutLibrary;
    withoutLibrary.build({{0, 0}}, nullptr, 1.0f, MakeCrtRandomSource());
    EXPECT_TRUE(withoutLibrary.effects().empty());
}

TEST(AttachedEffectsTest, EffectsFollowTheirBonesAndABoneOutsideThePoseKeepsItsEffectStill)
{
    BoneEffectList list;
    // The second attachment names a valid emitter, so it is built; only its bone, 2, lies outside
    // the two-bone pose.
    list.attachments = {{0, 0}, {2, 1}};
    const std::vector<EftMatrix> bones{Translation(1, 2, 3), Translation(0, 1, 0)}; // bone 2 is missing
    const EftMatrix world = Translation(10, 0, 0);
    EffectBatchList out;
    const EftBillboardFrames frames{};

    // Before the library exists nothing is built; the first frame with it builds the set.
    DrawModelBoneEffects(list, nullptr, MakeCrtRandomSource(), 0.5f, bones, world, out, frames);
    EXPECT_FALSE(list.built);
    DrawModelBoneEffects(list, TwoEmitters(), MakeCrtRandomSource(), 0.5f, bones, world, out, frames);
    ASSERT_TRUE(list.built);
    ASSERT_EQ(list.set.effects().size(), 2u);

    const EftEmitter& onBone = list.set.effects()[0].instance;
    ASSERT_FALSE(onBone.particles().empty());
    // Bone offset (1, 2, 3) plus world offset (10, 0, 0) gives (11, 2, 3).
    for (const EftParticle& particle : onBone.particles())
    {
        // Born at the bone's place in the world: bone 0 moved by the model's world matrix.
        EXPECT_NEAR(particle.position[0], 11.0f, 1e-4f);
        EXPECT_NEAR(particle.position[1], 2.0f, 1e-4f);
        EXPECT_NEAR(particle.position[2], 3.0f, 1e-4f);
    }
    // One step, not two: the call without a library returned before advancing anything.
    EXPECT_FLOAT_EQ(onBone.age(), 0.5f);
    const EftEmitter& offPose = list.set.effects()[1].instance;
    EXPECT_TRUE(offPose.particles().empty()); // neither moved nor advanced
    EXPECT_FLOAT_EQ(offPose.age(), 0.0f);
    EXPECT_FALSE(out.batches().empty());

    // The set is already built, so this call goes straight to the update, where the effect on bone
    // 0 receives the NaN step.
    EXPECT_THROW(DrawModelBoneEffects(list, TwoEmitters(), MakeCrtRandomSource(),
                                      std::numeric_limits<float>::quiet_NaN(), bones, world, out, frames),
                 std::exception);
}

TEST(AttachedEffectsTest, ARebuildDropsTheOldEffects)
{
    BoneEffectList list;
    list.attachments = {{0, 1}};
    PrepareBoneEffects(list, TwoEmitters(), MakeCrtRandomSource());
    // A bone count of 1 just admits bone 0, so the emitter advances and has particles to lose.
    list.set.update(1.0f, 1, [](std::uint32_t) { return Translation(0, 0, 0); });
    ASSERT_FALSE(list.set.effects()[0].instance.particles().empty());
    PrepareBoneEffects(list, TwoEmitters(), MakeCrtRandomSource());
    ASSERT_EQ(list.set.effects().size(), 1u);
    // Preparing again replaces the emitter without advancing it, so the new one has no particles
    // yet.
    EXPECT_TRUE(list.set.effects()[0].instance.particles().empty());
}

} // namespace
} // namespace native
