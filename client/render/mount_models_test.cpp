// The mount set's frame step without a device: the clip chosen from the rider's motion, the
// placement under the rider, the tilt on a slope and the rider's seat on its bone.

#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/companion_drawing.h"
#include "client/render/mount_models.h"
#include "client/world/entity_model.h"
#include "tools/fixtures/character_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

namespace native
{
namespace
{

// A still clip of `bones` bones, each one unit above its parent.
std::shared_ptr<const CharacterAnimation> StillMountClip(std::uint32_t bones, std::uint32_t lastFrame)
{
    auto clip = std::make_shared<CharacterAnimation>();
    clip->lastFrame = lastFrame;
    clip->keyLead = 1;
    for (std::uint32_t i = 0; i < bones; ++i)
    {
        AnimationBone bone;
        bone.parent = static_cast<std::int32_t>(i) - 1;
        bone.localBindMatrix.m = fixtures::TranslationMatrix(0, i == 0 ? 0.0f : 1.0f, 0);
        clip->bones.push_back(bone);
    }
    return clip;
}

MountModelEntry MountWithClips(std::uint32_t bones, const MountSpec& spec, std::uint8_t race)
{
    auto table = std::make_shared<CharacterActionTable>();
    for (const std::int32_t clip : {0, 2, 6})
        table->add(clip, {"clip", clip == 2 ? kActionHoldsLastFrame : kActionLoops, clip}, StillMountClip(bones, 20));
    MountModelEntry entry;
    entry.model = std::make_shared<UploadedEntityModel>();
    entry.model->actions = table;
    entry.description = spec;
    entry.riderRace = race;
    entry.motion.motion = kMonsterMotionIdle;
    entry.halfLength = 1.0f;
    entry.halfWidth = 0.5f;
    return entry;
}

TEST(MountModels, TheRiderSitsOnTheSeatBoneOrOnTheMountWithoutOne)
{
    MountModelSet set;
    // Family 2 entry 17, race 2: bone 1 flipped; family 1 entry 0, race 0: bone 25.
    set.entries[5] = MountWithClips(3, {2, 17, 1, 0}, 2);
    set.entries[6] = MountWithClips(3, {1, 0, 0, 0}, 0);
    MountRider rider;
    rider.position = {10, 2, 20};
    EXPECT_FALSE(UpdateMount(set, 99, rider, 0.016f, 0).valid);

    const MountSeatTransform onBone = UpdateMount(set, 5, rider, 0.016f, 0);
    ASSERT_TRUE(onBone.valid);
    const MountModelEntry& mount = set.entries.at(5);
    EXPECT_TRUE(mount.clipPresent);
    // The mount stands below the rider's centre.
    EXPECT_FLOAT_EQ(mount.world[3][1], 2.0f - kMountRiderLift);
    const Matrix4 expected =
        MultiplyMatrices(MultiplyMatrices(AttachTransform({1, true, {}}), mount.palette.at(1)), mount.world);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(onBone.matrix[r][c], expected[r][c], 1e-5f) << r << ',' << c;

    // Bone 25 is outside the three-bone palette: the rider takes the mount's placement. A seat
    // override on bone 3 (the palette size) counts as none too.
    const MountSeatTransform noSeat = UpdateMount(set, 6, rider, 0.016f, 0);
    ASSERT_TRUE(noSeat.valid);
    EXPECT_EQ(noSeat.matrix, set.entries.at(6).world);
    SetMountSeat(set, 6, {3, false, {}, true});
    EXPECT_EQ(UpdateMount(set, 6, rider, 0.016f, 0).matrix, set.entries.at(6).world);
}

TEST(MountModels, TheClipFollowsTheRiderAndTheMountTiltsOnASlope)
{
    MountModelSet set;
    set.entries[5] = MountWithClips(2, {1, 0, 0, 0}, 0);
    MountRider rider;
    rider.position = {0, kMountRiderLift, 0};
    rider.motionCode = RiderMotionCode(true);
    rider.motionState = 1;
    // Walking asks for clip 0, blended in over five frames.
    for (int frame = 0; frame < 10; ++frame)
        UpdateMount(set, 5, rider, 0.05f, static_cast<std::uint32_t>(frame * 50));
    EXPECT_EQ(set.entries.at(5).motion.motion, 0);
    // A jump leaps at once.
    rider.jump = true;
    UpdateMount(set, 5, rider, 0.0f, 600);
    EXPECT_EQ(set.entries.at(5).motion.motion, 2);
    EXPECT_FALSE(set.entries.at(5).tilted);

    // On a slope rising along +z the mount pitches up; on flat ground it stays upright.
    rider.jump = false;
    set.ground = [](float, float z) -> std::optional<float> { return 0.25f * z; };
    UpdateMount(set, 5, rider, 0.016f, 700);
    EXPECT_TRUE(set.entries.at(5).tilted);
    set.ground = [](float, float) -> std::optional<float> { return 0.0f; };
    UpdateMount(set, 5, rider, 0.016f, 716);
    EXPECT_FALSE(set.entries.at(5).tilted);

    // Over the slope, a surface met more than 0.1 above the ground (a bridge the mount stands
    // on) keeps it upright; one within 0.1 of the ground, or none, leaves the tilt.
    set.ground = [](float, float z) -> std::optional<float> { return 0.25f * z; };
    struct Case
    {
        std::optional<float> surface;
        bool tilted;
    };
    for (const Case c : {Case{0.5f, false}, Case{0.05f, true}, Case{std::nullopt, true}})
    {
        std::array<float, 3> probedAt{};
        set.surfaceBelow = [&](const std::array<float, 3>& from)
        {
            probedAt = from;
            return c.surface;
        };
        UpdateMount(set, 5, rider, 0.016f, 732);
        EXPECT_EQ(set.entries.at(5).tilted, c.tilted) << c.surface.value_or(-1.0f);
        EXPECT_FLOAT_EQ(probedAt[1], rider.position[1] - kMountRiderLift + 0.5f);
    }
}

// A mount stands on a round shadow under its rider; a character without a mount, or one whose
// clip was not found, casts none here.
TEST(MountModels, ShadowUnderTheMountedRider)
{
    MountModelSet set;
    set.entries[5] = MountWithClips(2, {1, 0, 0, 0}, 0);
    MountRider rider;
    rider.position = {3.0f, 2.0f + kMountRiderLift, -4.0f};
    std::vector<ProjectedShadow> shadows;
    AppendMountShadow(set, 5, shadows); // not yet updated: no clip found
    EXPECT_TRUE(shadows.empty());
    UpdateMount(set, 5, rider, 0.016f, 16);
    AppendMountShadow(set, 5, shadows);
    AppendMountShadow(set, 6, shadows);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_FLOAT_EQ(shadows[0].centre[0], 3.0f);
    EXPECT_FLOAT_EQ(shadows[0].centre[1], rider.position[1]);
    EXPECT_FLOAT_EQ(shadows[0].centre[2], -4.0f);
    EXPECT_FLOAT_EQ(shadows[0].radius, kMountShadowRadius);
    EXPECT_FALSE(shadows[0].large);
}

TEST(MountModels, FadeIsLimitedByTheKindByte)
{
    struct Case
    {
        std::uint8_t kind;
        float fade;
        float drawn;
    };
    for (const Case c : {Case{128, 1.0f, 128.0f / 255.0f}, Case{0, 1.0f, 1.0f}, Case{255, 0.5f, 127.0f / 255.0f},
                         Case{128, 0.25f, 63.0f / 255.0f}, Case{0, 0.0f, 0.0f}})
        EXPECT_FLOAT_EQ(MountFade(c.kind, c.fade), c.drawn) << int(c.kind) << ' ' << c.fade;
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A companion model's boxes come from its vertices, its clips by slot, its kind limits its
// opacity; a model without the idle clip or without vertices is refused.
TEST(CompanionModels, InfoOfAModelAndItsRefusals)
{
    EntityModel model;
    CharacterPart part;
    for (const std::array<float, 3> p : {std::array<float, 3>{-0.5f, 0.0f, 1.0f}, std::array<float, 3>{0.5f, 2.0f, -1.0f}})
    {
        SkinnedMeshVertex vertex;
        for (int axis = 0; axis < 3; ++axis)
            vertex.head[axis] = std::bit_cast<std::uint32_t>(p[axis]);
        part.mesh.vertices.push_back(vertex);
    }
    model.parts.push_back(part);
    model.kind = 128;
    EXPECT_THROW(CompanionModelInfoOf(model), std::runtime_error);
    CharacterAnimation idle;
    idle.lastFrame = 24;
    model.clips[kEntityIdleClip] = idle;
    model.clips[1] = idle;
    const CompanionModelInfo info = CompanionModelInfoOf(model);
    EXPECT_EQ(info.rest.min, (CompanionVec3{-0.5f, 0.0f, -1.0f}));
    EXPECT_EQ(info.rest.max, (CompanionVec3{0.5f, 2.0f, 1.0f}));
    EXPECT_EQ(info.tight.max, info.rest.max);
    EXPECT_EQ(info.kind, 128);
    ASSERT_EQ(info.clips.size(), 2u);
    EXPECT_EQ(info.clips.at(6).id, 6);
    EXPECT_FLOAT_EQ(info.clips.at(6).lastFrame, 24.0f);

    model.parts.clear();
    EXPECT_THROW(CompanionModelInfoOf(model), std::runtime_error);
}

} // namespace
} // namespace native
