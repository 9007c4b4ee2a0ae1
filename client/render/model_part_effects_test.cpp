#include "client/render/model_part_effects.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace native
{
namespace
{

TEST(ModelPartEffects, TrailWindowsAndEnchantGlows)
{
    EXPECT_TRUE(TrailActive(4.0f, 16.0f, 10.0f));
    EXPECT_TRUE(TrailActive(4.0f, 16.0f, 16.0f));
    EXPECT_FALSE(TrailActive(4.0f, 16.0f, 4.0f));
    EXPECT_FALSE(TrailActive(0.0f, 16.0f, 3.5f)) << "below frame 4 nothing trails";
    EXPECT_FALSE(TrailActive(4.0f, 16.0f, 16.5f));

    for (std::uint8_t c = 0; c < 16; ++c)
        EXPECT_FALSE(EnchantGlowIndex(c, 4)) << "level 4 never glows, class " << int{c};
    EXPECT_FALSE(EnchantGlowIndex(0, 10));
    EXPECT_EQ(EnchantGlowIndex(1, 5), 1u);
    EXPECT_EQ(EnchantGlowIndex(3, 12), EnchantGlowIndex(3, 10));
    EXPECT_EQ(EnchantGlowIndex(3, 10), 18u);
    EXPECT_FALSE(EnchantGlowIndex(16, 10));
}

// A sword on bone 0 of a clip that moves the bone along x by a unit a frame, its attack (24)
// swinging from frame 4 to 16.
struct Sword
{
    Sword()
    {
        CharacterMesh mesh;
        mesh.indexCount = 6;
        mesh.effectKind = 15;
        mesh.trail.enabled = 1;
        mesh.trail.colour = 0x40C0FF;
        mesh.trail.bladeStart = {0.0f, 0.0f, -0.1f};
        mesh.trail.bladeEnd = {0.0f, 0.0f, -0.5f};
        mesh.bones.bindMatrices = {kIdentityMatrix4};
        mesh.bones.rigidBone = 0;
        mesh.bones.sheathBone = 0;
        mesh.bones.sheathMatrix = kIdentityMatrix4;
        model.meshes.push_back(std::move(mesh));
        model.visibleWithHelmet = {true};
        model.visibleWithoutHelmet = {true};
        model.world = kIdentityMatrix4;
        model.world[3][1] = 2.0f; // a little above the ground
        CharacterAnimation clip;
        clip.lastFrame = 20;
        AnimationBone bone;
        bone.rotationKeys = {{0, 0.0f, 0.0f, 0.0f, 1.0f}};
        bone.positionKeys = {{0, {0.0f, 0.0f, 0.0f}}, {20, {20.0f, 0.0f, 0.0f}}};
        clip.bones.push_back(bone);
        CharacterActionEntry attack;
        attack.scalar0 = 4.0f;
        attack.scalar1 = 16.0f;
        actions.add(24, attack, std::make_shared<const CharacterAnimation>(clip));
        pose = {kIdentityMatrix4};
    }
    CharacterModel model;
    CharacterActionTable actions;
    Pose pose;
};

TEST(ModelPartEffects, ASwingInItsWindowLeavesATrailFromTheHandOnly)
{
    Sword sword;
    PartEffectLists lists;
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {9001, false}, 24, 10.0f, false);
    ASSERT_EQ(lists.trails.size(), 1u);
    const SwingTrailRibbon& ribbon = lists.trails[0];
    EXPECT_EQ(ribbon.owner, 9001u);
    EXPECT_EQ(ribbon.colour, 0x40C0FFu);
    // The newest frame first, each a unit further back along the swing; the world lifts it.
    EXPECT_NEAR(ribbon.points[0][0], 10.0f, 1e-3f);
    EXPECT_NEAR(ribbon.points[8][0], 6.0f, 1e-3f);
    EXPECT_NEAR(ribbon.points[0][1], 2.0f, 1e-3f);
    EXPECT_NEAR(ribbon.points[1][2], -0.5f, 1e-3f);

    // Before the window, outside the attack, without spawning, sheathed, or hidden by the
    // active mask: nothing more.
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {9001, false}, 24, 3.0f, false);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {9001, false}, 19, 10.0f, false);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, false, {9001, false}, 24, 10.0f, false);
    sword.model.weaponsSheathed = true;
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {9001, false}, 24, 10.0f, false);
    sword.model.weaponsSheathed = false;
    sword.model.visibleWithHelmet = {false};
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {9001, false}, 24, 10.0f, true);
    EXPECT_EQ(lists.trails.size(), 1u);
    EXPECT_EQ(lists.trailsSpawned, 1u);

    // An owner's private list; the frame's start lets every list go.
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {7, true}, 24, 12.0f, false);
    EXPECT_EQ(lists.trails.size(), 1u);
    EXPECT_EQ((lists.privateTrails[{7, true}].size()), 1u);
    lists.beginFrame();
    EXPECT_TRUE(lists.trails.empty());
    EXPECT_TRUE(lists.privateTrails.empty());

    // A part beyond the active mask is a broken model.
    sword.model.visibleWithoutHelmet.clear();
    EXPECT_THROW(
        UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 0, true, {1, false}, 24, 10.0f, false),
        std::out_of_range);
}

TEST(ModelPartEffects, PartsResolveAgainWhenTheEnchantLevelChanges)
{
    Sword sword;
    PartEffectLists lists;
    // With nothing loaded nothing resolves.
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, false, {1, false}, 19, 0.0f, false);
    EXPECT_FALSE(sword.model.meshes[0].effectsResolved);
    lists.partEffectLibraries[0] = true;
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, false, {1, false}, 19, 0.0f, false);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, false, {1, false}, 19, 0.0f, false);
    EXPECT_EQ(lists.partsResolved, 1u);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 6, false, {1, false}, 19, 0.0f, false);
    EXPECT_EQ(lists.partsResolved, 2u);
    EXPECT_EQ(sword.model.meshes[0].resolvedEnchant, 6);

    // Its place on the back while sheathed, in the hand otherwise.
    Pose bones = {kIdentityMatrix4};
    bones[0][3][0] = 3.0f;
    EXPECT_EQ(PartAttachmentMatrix(sword.model.meshes[0], bones, false)[3][0], 3.0f);
    sword.model.meshes[0].bones.sheathMatrix[3][2] = 1.0f;
    EXPECT_EQ(PartAttachmentMatrix(sword.model.meshes[0], bones, true)[3][2], 1.0f);
    EXPECT_THROW(PartAttachmentMatrix(sword.model.meshes[0], Pose{}, false), std::out_of_range);
}

} // namespace
} // namespace native
