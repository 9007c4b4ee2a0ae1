#include "client/world/character_animation.h"

#include "tools/fixtures/character_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

constexpr float kDegree = 0.017453292f;

// The clip the way the readers build it from the written file's records: the lead from the
// signature and each bone's reference pose relative to its parent.
CharacterAnimation AnimationClipOf(const fixtures::AniClip& written)
{
    CharacterAnimation clip;
    clip.firstFrame = written.firstFrame;
    clip.lastFrame = written.lastFrame;
    clip.keyLead = written.signature ? 1 : 2;
    for (const fixtures::AniBone& source : written.bones)
    {
        AnimationBone bone;
        bone.parent = source.parent;
        bone.bindMatrix.m = source.bind;
        bone.localBindMatrix.m = source.bind;
        if (source.parent >= 0)
        {
            const Matrix4 parent = ToMatrix4(written.bones[static_cast<std::size_t>(source.parent)].bind);
            bone.localBindMatrix.m = FlattenMatrix4(
                MultiplyMatrices(ToMatrix4(source.bind), InvertMatrix(parent).value_or(kIdentityMatrix4)));
        }
        for (const fixtures::AniRotationKey& key : source.rotations)
            bone.rotationKeys.push_back(
                {key.frame, key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]});
        for (const fixtures::AniPositionKey& key : source.positions)
            bone.positionKeys.push_back({key.frame, {key.position[0], key.position[1], key.position[2]}});
        clip.bones.push_back(std::move(bone));
    }
    return clip;
}

std::array<float, 4> TurnAboutY(float degrees)
{
    return {0.0f, std::sin(degrees * kDegree / 2), 0.0f, std::cos(degrees * kDegree / 2)};
}

// One root bone keyed every frame from 0 to 20: turned k² degrees about y and moved k² along x,
// so that the interval and fraction each lead picks show in both the angle and the position.
fixtures::AniClip SquareKeyedClip(bool signature)
{
    fixtures::AniClip clip;
    clip.signature = signature;
    clip.lastFrame = 20;
    fixtures::AniBone bone;
    bone.bind = fixtures::TranslationMatrix(0, 0, 0);
    for (int k = 0; k <= 20; ++k)
    {
        bone.rotations.push_back({k, TurnAboutY(static_cast<float>(k * k))});
        bone.positions.push_back({k, {static_cast<float>(k * k), 0, 0}});
    }
    clip.bones.push_back(bone);
    return clip;
}

float AngleAboutY(const Matrix4& m)
{
    // Row 0 of a turn about y is (cos a, 0, -sin a).
    return std::atan2(-m[0][2], m[0][0]) / kDegree;
}

void ExpectNear(const Matrix4& actual, const Matrix4& expected, float tolerance, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

TEST(CharacterAnimationTest, KeySearchFollowsTheClipsLead)
{
    struct Case
    {
        bool signature;
        float time;
        float value; // the angle in degrees and the x position
    };
    const Case cases[] = {
        {true, 5.5f, 30.5f},    // lead 1: key 5 to key 6, u = 0.5
        {false, 5.5f, 29.5f},   // lead 2: key 4 to key 5, u = 1.5, extrapolated
        {true, 5.0f, 25.0f},    // on a key: that key
        {false, 5.0f, 25.0f},   // lead 2: key 4 to key 5 at u = 1
        {true, 20.0f, 400.0f},  // at the last key: held exactly
        {false, 19.5f, 379.5f}, // lead 2: key 18 to key 19 at u = 1.5 (324 + 37 x 1.5)
    };
    for (const Case& c : cases)
    {
        const CharacterAnimation clip = AnimationClipOf(SquareKeyedClip(c.signature));
        const Matrix4 pose = clip.sample(c.time)[0];
        EXPECT_NEAR(std::remainder(AngleAboutY(pose) - c.value, 360.0f), 0.0f, 1e-3f)
            << c.signature << " " << c.time;
        EXPECT_NEAR(pose[3][0], c.value, 1e-3f) << c.signature << " " << c.time;
    }
}

// Keys that lie unevenly, at frames 0 1 3 7 8 15 16 30, moved f² along x: the value tells the
// interval the search took (a² + (a + b)(t - a) between keys a and b) at every part of the clip.
TEST(CharacterAnimationTest, KeySearchFindsTheIntervalOfUnevenKeys)
{
    AnimationBone bone;
    bone.localBindMatrix.m = FlattenMatrix4(kIdentityMatrix4);
    for (const std::int32_t frame : {0, 1, 3, 7, 8, 15, 16, 30})
        bone.positionKeys.push_back({frame, {static_cast<float>(frame * frame), 0, 0}});
    struct Case
    {
        std::uint32_t lead;
        float time;
        float x;
    };
    const Case cases[] = {
        {1, 0.5f, 0.5f},     // before the second key: keys 0 and 1
        {1, 2.0f, 5.0f},     // the first key after time - 1 lies after the time: one back, 1 to 3
        {1, 3.0f, 9.0f},     // on key 3
        {1, 7.5f, 56.5f},    // 7 to 8
        {1, 8.0f, 64.0f},    // on key 8
        {1, 29.0f, 854.0f},  // the last interval, 16 to 30
        {1, 35.0f, 900.0f},  // past the last key: held there
        {2, 2.0f, 5.0f},     // lead 2: 1 to 3 as well
        {2, 9.0f, 87.0f},    // 8 to 15 at u 1/7
        {2, 16.5f, 271.5f},  // 15 to 16 at u 1.5, beyond the key
        {2, 0.0f, 0.0f},     // before every key less the lead: the first
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SampleBoneLocal(bone, 40, c.lead, c.time)[3][0], c.x, 1e-3f) << c.lead << " " << c.time;
}

TEST(CharacterAnimationTest, TimeIsClampedToTheClip)
{
    fixtures::AniClip written = SquareKeyedClip(true);
    const CharacterAnimation clip = AnimationClipOf(written);
    const Matrix4 first = clip.sample(0.0f)[0];
    const Matrix4 last = clip.sample(20.0f)[0];
    for (float time : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(clip.sample(time)[0], first) << time;
    EXPECT_EQ(clip.sample(1e9f)[0], last);
    EXPECT_NEAR(last[3][0], 400.0f, 1e-3f);
}

TEST(CharacterAnimationTest, LastRotationIntervalRunsToTheClipsEnd)
{
    // Rotation and position keys at frames 0 and 10 of a 20-frame clip, sampled at frame 5: the
    // rotation's interval ends at the clip's last frame (u = 0.25), the position's at the key.
    fixtures::AniClip written;
    written.lastFrame = 20;
    fixtures::AniBone bone;
    bone.bind = fixtures::TranslationMatrix(0, 0, 0);
    bone.rotations = {{0, TurnAboutY(0)}, {10, TurnAboutY(40)}};
    bone.positions = {{0, {0, 0, 0}}, {10, {10, 0, 0}}};
    written.bones.push_back(bone);
    const Matrix4 pose = AnimationClipOf(written).sample(5.0f)[0];
    EXPECT_NEAR(AngleAboutY(pose), 10.0f, 1e-3f);
    EXPECT_NEAR(pose[3][0], 5.0f, 1e-5f);
}

TEST(CharacterAnimationTest, BonesWithoutKeysKeepTheirReferencePose)
{
    AnimationBone bone;
    bone.localBindMatrix.m = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 9};
    EXPECT_EQ(FlattenMatrix4(SampleBoneLocal(bone, 30, 1, 12.0f)), bone.localBindMatrix.m)
        << "all four rows, row 3's w included";

    // Rotation keys alone replace rows 0 to 2 and keep the reference translation with w = 1.
    bone.rotationKeys = {{0, 0, 0, 0, 1}};
    const Matrix4 turned = SampleBoneLocal(bone, 30, 1, 12.0f);
    EXPECT_EQ(turned, (Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}}));
}

TEST(CharacterAnimationTest, ChildrenComposeWithTheirParentsPose)
{
    // A root moved along x over the clip with a child one unit above it, turned 90 degrees.
    fixtures::AniClip written;
    written.lastFrame = 10;
    fixtures::AniBone root;
    root.bind = fixtures::TranslationMatrix(0, 0, 0);
    root.positions = {{0, {0, 0, 0}}, {10, {10, 0, 0}}};
    fixtures::AniBone child;
    child.parent = 0;
    child.bind = fixtures::TranslationMatrix(0, 1, 0);
    child.rotations = {{0, TurnAboutY(90)}};
    written.bones = {root, child};
    const CharacterAnimation clip = AnimationClipOf(written);
    ASSERT_EQ(clip.boneCount(), 2u);
    const std::vector<Matrix4> poses = clip.sample(5.0f);
    ASSERT_EQ(poses.size(), 2u);
    ExpectNear(poses[0], ToMatrix4(fixtures::TranslationMatrix(5, 0, 0)), 1e-6f, "root");
    ExpectNear(poses[1],
               MultiplyMatrices(RotationMatrixOf({0, std::sin(45 * kDegree), 0, std::cos(45 * kDegree)}),
                                ToMatrix4(fixtures::TranslationMatrix(5, 1, 0))),
               1e-6f, "child");

    CharacterAnimation broken = clip;
    broken.bones[1].parent = 1;
    EXPECT_THROW(broken.sample(0.0f), std::runtime_error);
}

TEST(CharacterAnimationTest, BlendPullsEachBoneTowardTheOtherClipsReferencePose)
{
    const CharacterAnimation clip = AnimationClipOf(SquareKeyedClip(true));
    // The other clip's only bone rests turned 90 degrees and moved to (0, 2, 0); bones beyond
    // its count are not mixed.
    CharacterAnimation other;
    other.lastFrame = 1;
    AnimationBone rest;
    rest.localBindMatrix.m = FlattenMatrix4(
        MultiplyMatrices(RotationMatrixOf({0, std::sin(45 * kDegree), 0, std::cos(45 * kDegree)}),
                         ToMatrix4(fixtures::TranslationMatrix(0, 2, 0))));
    other.bones.push_back(rest);

    const Matrix4 sampled = clip.sample(6.0f)[0];
    ExpectNear(clip.blend(6.0f, other, 0.0f)[0], sampled, 1e-5f, "weight 0");
    ExpectNear(clip.blend(6.0f, other, std::numeric_limits<float>::quiet_NaN())[0], sampled, 1e-5f, "NaN");
    ExpectNear(clip.blend(6.0f, other, 1.0f)[0], ToMatrix4(rest.localBindMatrix.m), 1e-5f, "weight 1");
    const Matrix4 half = clip.blend(6.0f, other, 0.5f)[0];
    EXPECT_NEAR(AngleAboutY(half), (36.0f + 90.0f) / 2, 1e-3f);
    EXPECT_NEAR(half[3][0], 18.0f, 1e-4f);
    EXPECT_NEAR(half[3][1], 1.0f, 1e-4f);

    CharacterAnimation twoBones = clip;
    twoBones.bones.push_back(clip.bones[0]);
    twoBones.bones[1].parent = -1;
    EXPECT_EQ(twoBones.blend(6.0f, other, 1.0f)[1], sampled) << "no bone 1 in the other clip";
}

TEST(CharacterAnimationTest, ClipsWithoutBonesFail)
{
    const CharacterAnimation empty;
    try
    {
        empty.sample(0.0f);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Character animation has no bones");
    }
    try
    {
        empty.blend(0.0f, AnimationClipOf(SquareKeyedClip(true)), 0.5f);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Character animation blend has no bones");
    }
}

TEST(CharacterAnimationTest, MixBonePoseTurnsAlongTheArcAndMovesAlongTheLine)
{
    Matrix4 a = RotationMatrixOf({0, 0, 0, 1});
    a[3] = {1, 2, 3, 1};
    Matrix4 b = RotationMatrixOf({0, std::sin(45 * kDegree), 0, std::cos(45 * kDegree)});
    b[3] = {3, 2, 1, 1};
    const Matrix4 quarter = MixBonePose(a, b, 0.25f);
    EXPECT_NEAR(AngleAboutY(quarter), 22.5f, 1e-3f);
    EXPECT_EQ(quarter[3], (std::array<float, 4>{1.5f, 2.0f, 2.5f, 1.0f}));
}

} // namespace
} // namespace native
