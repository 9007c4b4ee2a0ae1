/*
 * Checks the animation reader by a round trip: a small clip is built in the stored types, written
 * by the cooked writer and read back. The first test compares the result with a record built by
 * hand, the second breaks one thing at a time and expects a fixed error text, and the third tests
 * the limit on bones. StoredVec and RecordVec, like StoredMatrix and RecordMatrix, give the stored
 * and the read form of the same seed, so both sides must use equal seeds.
 */
#include "client/data/cooked/cooked_animations.h"
#include "client/data/cooked/cooked_animations_generated.h"
#include "client/data/cooked/cooked_asset_test_support.h"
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

// The time also goes into the fourth float, so two keys with different times differ in their
// values too: StoredRotation(3) holds 0.5, -0.5, 0.25, 3.
cooked::RotationKey StoredRotation(std::int32_t time)
{
    const std::array<float, 4> rotation = {0.5f, -0.5f, 0.25f, static_cast<float>(time)};
    return cooked::RotationKey(time, rotation);
}

// The two matrices come from seeds 100 apart, so a reader that swapped them would fail: seed 1
// gives 1 to 16 and 101 to 116.
std::unique_ptr<cooked::AnimationBoneT> StoredBone(std::int32_t parent, float seed)
{
    auto bone = std::make_unique<cooked::AnimationBoneT>();
    bone->parent = parent;
    bone->bind = std::make_unique<cooked::CookedMat4>(StoredMatrix(seed));
    bone->localBind = std::make_unique<cooked::CookedMat4>(StoredMatrix(seed + 100));
    bone->rotationKeys = {StoredRotation(-5), StoredRotation(3)};
    bone->positionKeys = {cooked::PositionKey(0, StoredVec(seed)),
                          cooked::PositionKey(10, StoredVec(seed + 1))};
    return bone;
}

// Three bones in a chain, each later one the child of the one before. The clip-wide values 2, 30
// and 7 differ so that mixed-up fields show.
cooked::CookedAnimationT StoredAnimation()
{
    cooked::CookedAnimationT animation;
    animation.keyMode = 2;
    animation.frameRange = 30;
    animation.value = 7;
    animation.bones.push_back(StoredBone(-1, 1));
    animation.bones.push_back(StoredBone(0, 2));
    animation.bones.push_back(StoredBone(1, 3));
    return animation;
}

std::vector<std::uint8_t> Write(const cooked::CookedAnimationT& animation)
{
    return cooked_writer::WriteCookedAnimation(animation);
}

TEST(CookedAnimationTest, FillsTheClip)
{
    CharacterAnimation expected;
    // value, frameRange and keyMode arrive as firstFrame, lastFrame and keyLead.
    expected.firstFrame = 7;
    expected.lastFrame = 30;
    expected.keyLead = 2;
    for (const auto& [parent, seed] : {std::pair{-1, 1.0f}, std::pair{0, 2.0f}, std::pair{1, 3.0f}})
    {
        AnimationBone bone;
        bone.parent = parent;
        bone.bindMatrix = RecordMatrix(seed);
        bone.localBindMatrix = RecordMatrix(seed + 100);
        // Key times compare as signed numbers: -5 comes before 3.
        bone.rotationKeys = {{-5, 0.5f, -0.5f, 0.25f, -5.0f}, {3, 0.5f, -0.5f, 0.25f, 3.0f}};
        bone.positionKeys = {{0, RecordVec(seed)}, {10, RecordVec(seed + 1)}};
        expected.bones.push_back(bone);
    }
    EXPECT_EQ(ReadCookedAnimation(Write(StoredAnimation())), expected);

    // Empty key lists, the largest frame range and key mode 1 are accepted.
    cooked::CookedAnimationT animation = StoredAnimation();
    animation.frameRange = 1000000;
    animation.keyMode = 1;
    animation.bones[2]->rotationKeys.clear();
    animation.bones[2]->positionKeys.clear();
    const CharacterAnimation clip = ReadCookedAnimation(Write(animation));
    EXPECT_EQ(clip.lastFrame, 1000000u);
    EXPECT_TRUE(clip.bones[2].rotationKeys.empty());
}

TEST(CookedAnimationTest, RefusesBadHeadersBonesAndKeys)
{
    const std::string parent = "NTBL animation bone parent is not an earlier bone";
    // Each case starts from a new fixture, so its change is the only fault. Bone 2 naming parent 2
    // names itself, equal times (-5, -5) fail like falling ones (11, 10), and an empty bone list
    // fails on the size while an absent one counts as missing.
    const std::vector<BrokenTable<cooked::CookedAnimationT>> cases = {
        {{}, [](auto& a) { a.keyMode = 0; }, "NTBL animation frame range"},
        {{}, [](auto& a) { a.keyMode = 3; }, "NTBL animation frame range"},
        {{}, [](auto& a) { a.frameRange = 1000001; }, "NTBL animation frame range"},
        // An absent parent reads 0, which the first bone cannot have.
        {{}, [](auto& a) { a.bones[0]->parent = 0; }, parent},
        {{}, [](auto& a) { a.bones[1]->parent = -2; }, parent},
        {{}, [](auto& a) { a.bones[2]->parent = 2; }, parent},
        {{},
         [](auto& a) { a.bones[1]->rotationKeys[1] = StoredRotation(-5); },
         "NTBL animation rotation keys must increase"},
        {{},
         [](auto& a) { a.bones[1]->positionKeys[0] = cooked::PositionKey(11, StoredVec(0)); },
         "NTBL animation position keys must increase"},
        {{}, [](auto& a) { a.bones.clear(); }, "NTBL animation skeleton size"},
        {{"CookedAnimation.bones"}, {}, "NTBL bones missing"},
        {{}, [](auto& a) { a.bones[1]->bind.reset(); }, "NTBL bone bind missing"},
        {{}, [](auto& a) { a.bones[1]->localBind.reset(); }, "NTBL bone local bind missing"},
        {{"AnimationBone.rotationKeys"}, {}, "NTBL rotation keys missing"},
        {{"AnimationBone.positionKeys"}, {}, "NTBL position keys missing"},
    };
    ExpectBrokenTablesRefused(cases, StoredAnimation, cooked_writer::WriteCookedAnimation,
                              [](auto bytes) { ReadCookedAnimation(bytes); });
}

TEST(CookedAnimationTest, SkeletonSizeIsCheckedAfterEveryBone)
{
    cooked::CookedAnimationT animation = StoredAnimation();
    // The added bones all hang on bone 0, which is a valid parent at any later index, so only the
    // count changes.
    while (animation.bones.size() < 256)
    {
        animation.bones.push_back(StoredBone(0, 4));
    }
    EXPECT_EQ(ReadCookedAnimation(Write(animation)).bones.size(), 256u);
    animation.bones.push_back(StoredBone(0, 4));
    EXPECT_EQ(ErrorText([&] { ReadCookedAnimation(Write(animation)); }), "NTBL animation skeleton size");
    // A fault in bone 257 is found while reading, before the count is looked at.
    animation.bones.back()->parent = 257;
    // The last bone has index 256, and parent 257 is not below it.
    EXPECT_EQ(ErrorText([&] { ReadCookedAnimation(Write(animation)); }),
              "NTBL animation bone parent is not an earlier bone");
}

} // namespace
} // namespace native
