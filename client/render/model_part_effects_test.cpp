#include "client/render/model_part_effects.h"

#include "client/render/character_model_drawing.h"
#include "client/world/character_attachments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace native
{
namespace
{

std::size_t LiveSparks(const EntityVisualList& list)
{
    std::size_t live = 0;
    for (const EntityEmitter& emitter : list.emitters)
        live += static_cast<std::size_t>(
            std::count_if(emitter.particles.begin(), emitter.particles.end(), [](const Particle& p) { return !p.free; }));
    return live;
}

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

// An item effect table whose groups 1 (the glow of class 1 at level 5) and 2 (an item effect)
// each hold one emitter that sparks fast and stands still.
EntityEmitterGroupTable SparkGroups()
{
    EntityEmitterDefinition spark;
    spark.rate = 1000;
    spark.duration = 1000;
    spark.startAlpha = 0.5f;
    spark.texture = u"spark.dds";
    spark.size = 0.25f;
    EntityEmitterGroupTable groups(3);
    for (const std::size_t g : {1u, 2u})
    {
        groups[g].set = true;
        groups[g].emitters.push_back(spark);
    }
    return groups;
}

TEST(ModelPartEffects, PartsResolveTheirEmittersAndResolveAgainWhenTheEnchantLevelChanges)
{
    Sword sword;
    CharacterMesh& blade = sword.model.meshes[0];
    blade.effectKind = 1;
    blade.itemEffect = 2;
    sword.model.world[3][0] = 4.0f; // standing at x 4
    PartEffectLists lists;
    lists.random = [] { return 7; };
    lists.frameTime = 0.01f;
    // With nothing loaded nothing resolves.
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, false, {1, false}, 19, 0.0f, false);
    EXPECT_FALSE(blade.effectsResolved);

    // Level 4: the item effect's emitters only; level 5: the glow of class 1 too. The same
    // level again resolves nothing.
    const EntityEmitterGroupTable groups = SparkGroups();
    const ItemEffectSlots noEffects{std::make_shared<const EffectLibrary>()};
    lists.itemEffectTable = &groups;
    lists.partEffectLibraries = &noEffects;
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 4, true, {1, false}, 19, 0.0f, false);
    EXPECT_TRUE(blade.itemEmitters);
    EXPECT_FALSE(blade.glowEmitters);
    EXPECT_FALSE(blade.partEffect) << "the library has no effect of that number";
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, true, {1, false}, 19, 0.0f, false);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, true, {1, false}, 19, 0.0f, false);
    EXPECT_EQ(lists.partsResolved, 2u);
    EXPECT_EQ(blade.resolvedEnchant, 5);
    ASSERT_TRUE(blade.itemEmitters && blade.glowEmitters);

    // The emitters spark where the part hangs (the hand at x 4) and their particles become the
    // frame's effect batches.
    const Particle& first = blade.glowEmitters->emitters[0].particles[0];
    ASSERT_FALSE(first.free);
    EXPECT_NEAR(first.position[0], 4.0f, 1e-4f);
    EXPECT_GT(lists.particleBatchCount, 0u);
    std::vector<EftBatch> batches;
    lists.appendBatches(batches);
    EXPECT_FALSE(batches.empty());
    lists.beginFrame();
    batches.clear();
    lists.appendBatches(batches);
    EXPECT_TRUE(batches.empty());

    // A part on no bone of the pose (skinned) keeps its effects unplaced instead of failing.
    blade.bones.rigidBone.reset();
    EXPECT_NO_THROW(UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, true, {1, false}, 19,
                                           0.0f, false));
    blade.bones.rigidBone = 0;

    // A part at x 0 or less is not moved: its emitters spark no more, only age.
    sword.model.world[3][0] = -2.0f;
    const std::size_t before = LiveSparks(*blade.itemEmitters);
    UpdateModelPartEffects(lists, sword.model, &sword.actions, sword.pose, 5, false, {1, false}, 19, 0.0f, false);
    EXPECT_EQ(LiveSparks(*blade.itemEmitters), before);

    // Its place on the back while sheathed, in the hand otherwise.
    Pose bones = {kIdentityMatrix4};
    bones[0][3][0] = 3.0f;
    EXPECT_EQ(PartAttachmentMatrix(sword.model.meshes[0], bones, false)[3][0], 3.0f);
    sword.model.meshes[0].bones.sheathMatrix[3][2] = 1.0f;
    EXPECT_EQ(PartAttachmentMatrix(sword.model.meshes[0], bones, true)[3][2], 1.0f);
    EXPECT_THROW(PartAttachmentMatrix(sword.model.meshes[0], Pose{}, false), std::out_of_range);
}

std::array<float, 3> PointUnder(const std::array<float, 3>& p, const Matrix4& m)
{
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    return out;
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// A category-9 weapon in humf's first hand hangs on bone 24 by the half turn, so its blade,
// modelled along +y from the grip, is drawn down the bone's -y. Its swing trail (the ITM's
// distances along the blade, mirrored for that grip) and its item sparks at the blade's tip
// must lie on the blade as drawn, with the hand turned and the character turned and moved.
TEST(ModelPartEffects, AWeaponOnTheHalfTurnGripTrailsAndSparksOnItsDrawnBlade)
{
    const std::array<std::uint8_t, 7> humf{0, 0, 1, 1, 2, 0, 0};
    const ItemAttachment grip = EquippedAttachmentPoint(humf, 9, false);
    ASSERT_TRUE(grip.alternate);
    ModelEntryRecord entry;
    entry.hasColour = 1;
    entry.colour = 0x40C0FF;
    entry.colourScalarA = 0.2f;
    entry.colourScalarB = 1.5f;

    CharacterModel model;
    CharacterMesh mesh;
    mesh.indexCount = 6;
    mesh.effectKind = 1;
    mesh.itemEffect = 2;
    mesh.trail = BuildSwingTrail(9, entry, grip.alternate);
    mesh.bones.bindMatrices = {grip.matrix};
    mesh.bones.rigidBone = grip.joint;
    model.meshes.push_back(std::move(mesh));
    model.visibleWithHelmet = {true};
    model.visibleWithoutHelmet = {true};
    // At (4, 0, 2), turned a quarter about y.
    model.world = Matrix4{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {4, 0, 2, 1}}};

    // The hand turned a quarter about x at (0.3, 1, 0.1) all through an attack that swings from
    // frame 4 to 16.
    CharacterAnimation clip;
    clip.lastFrame = 20;
    clip.bones.resize(grip.joint + 1);
    for (AnimationBone& bone : clip.bones)
    {
        bone.rotationKeys = {{0, 0.0f, 0.0f, 0.0f, 1.0f}};
        bone.positionKeys = {{0, {0.0f, 0.0f, 0.0f}}};
    }
    const float half = std::sqrt(0.5f);
    clip.bones[grip.joint].rotationKeys = {{0, half, 0.0f, 0.0f, half}};
    clip.bones[grip.joint].positionKeys = {{0, {0.3f, 1.0f, 0.1f}}};
    CharacterActionTable actions;
    CharacterActionEntry attack;
    attack.scalar0 = 4.0f;
    attack.scalar1 = 16.0f;
    actions.add(24, attack, std::make_shared<const CharacterAnimation>(clip));
    const Pose pose = clip.sample(10.0f);

    // Where the blade is drawn: the part's palette under the model's place.
    std::array<Matrix4, 1> palette{};
    WriteBonePalette(palette.data(), sizeof(palette), model.meshes[0], pose, 0);
    const Matrix4 drawn = MultiplyMatrices(palette[0], model.world);
    const std::array<float, 3> tip = PointUnder({0.0f, 1.5f, 0.0f}, drawn);

    EntityEmitterGroupTable groups = SparkGroups();
    groups[2].emitters[0].offset = {0.0f, 1.5f, 0.0f};
    PartEffectLists lists;
    lists.itemEffectTable = &groups;
    lists.random = [] { return 7; };
    lists.frameTime = 0.01f;
    UpdateModelPartEffects(lists, model, &actions, pose, 0, true, {1, false}, 24, 10.0f, false);

    // The trail's newest ends, 0.2 and 1.5 along the blade: the grip's half turn sets the blade
    // 0.04 aside of the bone's axis.
    ASSERT_EQ(lists.trails.size(), 1u);
    EXPECT_LT(Distance(lists.trails[0].points[0], PointUnder({0.0f, 0.2f, 0.0f}, drawn)), 0.05f);
    EXPECT_LT(Distance(lists.trails[0].points[1], tip), 0.05f);
    ASSERT_TRUE(model.meshes[0].itemEmitters);
    const Particle& spark = model.meshes[0].itemEmitters->emitters[0].particles[0];
    ASSERT_FALSE(spark.free);
    EXPECT_LT(Distance(spark.position, tip), 1e-4f);
}

} // namespace
} // namespace native
