#include "client/render/player_character_models.h"

#include "client/render/entity_models.h"
#include "client/render/thrown_text_test_support.h"
#include "client/world/actor_motion.h"
#include "client/world/roster_creature.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(PlayerCharacterModelData, TakesTheUsedTexturesOnceAndEveryMotion)
{
    CharacterScene scene;
    for (std::uint32_t side = 1; side <= 3; ++side)
        scene.textures.push_back(RgbaTextureImage(side, side, std::vector<std::uint8_t>(side * side * 4, 255)));
    CharacterAssembly character;
    CharacterPart body;
    body.textureIndex = 2;
    body.mesh.inverseBind.resize(3);
    CharacterPart sword;
    sword.textureIndex = 2;
    sword.dyeTexturePresent = 1;
    sword.dyeTextureIndex = 0;
    sword.attachJoint = 4;
    sword.role = kPartRoleMainHand;
    sword.equipmentIndex = 5;
    character.parts = {body, sword};
    CharacterMotion idle;
    idle.completion = 1;
    CharacterMotion turn;
    turn.completion = 2;
    turn.nextAction = 19;
    character.motions = {{19, idle}, {3, turn}};
    scene.characters[1] = std::move(character);

    const EntityModelData data = PlayerCharacterModelData(scene, 1);
    ASSERT_EQ(data.textures.size(), 2u); // texture 2, then the dye mask 0
    EXPECT_EQ(data.textures[0].width, 3u);
    EXPECT_EQ(data.textures[1].width, 1u);
    ASSERT_EQ(data.meshes.size(), 2u);
    EXPECT_EQ(data.meshes[0].texture, 0u);
    EXPECT_EQ(data.meshes[0].skeleton.size(), 3u);
    EXPECT_FALSE(data.meshes[0].attachJoint.has_value());
    EXPECT_EQ(data.meshes[1].texture, 0u);
    EXPECT_EQ(data.meshes[1].dyeMask, 1u);
    EXPECT_EQ(data.meshes[1].attachJoint, 4u);
    // Both parts are drawn whether helmets show or not.
    EXPECT_EQ(data.visibleWithHelmet, (std::vector<bool>{true, true}));
    EXPECT_EQ(data.visibleWithoutHelmet, (std::vector<bool>{true, true}));
    ASSERT_TRUE(data.actions);
    EXPECT_EQ(data.actions->rows.at(19).completion, kActionLoops);
    EXPECT_EQ(data.actions->rows.at(3).nextAction, 19);

    EXPECT_THROW(PlayerCharacterModelData(scene, 0), std::runtime_error);
    EXPECT_THROW(PlayerCharacterModelData(scene, 5), std::runtime_error);

    // A dye mask the scene does not have is left out; a texture or reflection it does not have
    // refuses the model.
    CharacterAssembly& built = *scene.characters[1];
    built.parts[1].dyeTextureIndex = 3;
    const EntityModelData undyed = PlayerCharacterModelData(scene, 1);
    EXPECT_EQ(undyed.textures.size(), 1u);
    EXPECT_FALSE(undyed.meshes[1].dyeMask.has_value());
    built.parts[1].reflectionTexture = 3;
    EXPECT_EQ(test::ThrownText([&] { PlayerCharacterModelData(scene, 1); }),
              "Invalid weapon reflection texture");
    built.parts[1].reflectionTexture.reset();
    built.parts[0].textureIndex = 3;
    EXPECT_EQ(test::ThrownText([&] { PlayerCharacterModelData(scene, 1); }),
              "Invalid character texture/material");
}

// Only the weapons the part selection names keep their effects: an equipped sword does, an
// item of the effectless category and an empty equipment place do not; the cloth hangs only
// while a cloak is worn.
TEST(PlayerCharacterModelData, WeaponEffectsAndTheClothFollowThePartSelection)
{
    CharacterScene scene;
    scene.textures.push_back(RgbaTextureImage(1, 1, std::vector<std::uint8_t>(4, 255)));
    CharacterAssembly character;
    character.slotRecord.bytes[42 + 5] = 1;  // a sword in the main hand
    character.slotRecord.bytes[42 + 6] = 19; // the effectless category in the off hand
    const auto weapon = [](std::uint32_t role, std::uint8_t equipment)
    {
        CharacterPart part;
        part.role = role;
        part.equipmentIndex = equipment;
        part.modelType = 3;
        part.itemTrait = 7;
        part.partValue = 1;
        part.trail.enabled = 1;
        return part;
    };
    character.parts = {weapon(kPartRoleMainHand, 5), weapon(kPartRoleOffHand, 6),
                       weapon(kPartRoleOffHand, 4)};
    character.cloak.emplace();
    scene.characters[0] = character;

    EntityModelData data = PlayerCharacterModelData(scene, 0);
    ASSERT_EQ(data.meshes.size(), 3u);
    EXPECT_EQ(data.meshes[0].effectKind, 3u);
    EXPECT_EQ(data.meshes[0].itemEffect, 7u);
    EXPECT_EQ(data.meshes[0].trail.enabled, 1u);
    for (const std::size_t bare : {1u, 2u})
    {
        EXPECT_EQ(data.meshes[bare].effectKind, 0u) << bare;
        EXPECT_EQ(data.meshes[bare].itemEffect, 0u) << bare;
        EXPECT_EQ(data.meshes[bare].trail.enabled, 0u) << bare;
    }
    EXPECT_FALSE(data.cloak) << "no cloak is worn";
    scene.characters[0]->slotRecord.bytes[42 + kCloakEquipmentIndex] = 8;
    EXPECT_TRUE(PlayerCharacterModelData(scene, 0).cloak);
}

TEST(RecordHandTransforms, AnAssembledCharacterKeepsTheBonesItsBytesChoose)
{
    // Kind 2, variant 4, alternate 0 hang the hands on bones 22 and 14; the second turned half
    // about z. Both go through the model's world matrix.
    Pose pose(30, kIdentityMatrix4);
    pose[22][3] = {1, 2, 3, 1};
    pose[14][3] = {4, 5, 6, 1};
    UploadedEntityModel model;
    model.model.world = kIdentityMatrix4;
    model.model.world[3] = {10, 0, 0, 1};
    model.handBytes = std::array<std::uint8_t, 3>{2, 4, 0};
    std::map<std::uint32_t, EntityAnchors> hands;
    RecordHandTransforms(hands, 9001, model, pose);
    ASSERT_EQ(hands.count(9001), 1u);
    EXPECT_FLOAT_EQ(hands[9001].first[3][0], 11.0f);
    EXPECT_FLOAT_EQ(hands[9001].first[3][2], 3.0f);
    EXPECT_FLOAT_EQ(hands[9001].second[3][0], 14.0f);
    EXPECT_FLOAT_EQ(hands[9001].second[0][0], -1.0f); // the half turn

    // Bones beyond the pose, a model kind above 3 and a model that is no assembled character
    // keep nothing.
    hands.clear();
    RecordHandTransforms(hands, 1, model, Pose(20, kIdentityMatrix4));
    model.handBytes = std::array<std::uint8_t, 3>{4, 0, 0};
    RecordHandTransforms(hands, 2, model, pose);
    model.handBytes.reset();
    RecordHandTransforms(hands, 3, model, pose);
    UploadedCharacterModel figure;
    RecordHandTransforms(hands, 4, figure, pose);
    EXPECT_TRUE(hands.empty());
}

TEST(QuantizeModelOpacity, ALimitCapsTheOpacityAndTheRestStepsByOneTwoHundredFiftyFifth)
{
    struct Case
    {
        float opacity;
        std::uint8_t limit;
        float drawn;
    };
    const Case cases[] = {
        {0.5f, 64, 64.0f / 255.0f}, {0.5f, 255, 127.0f / 255.0f}, {0.2f, 0, 51.0f / 255.0f},
        {1.3f, 255, 1.0f},          {0.1f, 64, 25.0f / 255.0f},   {0.0f, 64, 0.0f},
        {-1.0f, 255, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeModelOpacity(c.opacity, c.limit), c.drawn)
            << c.opacity << " limit " << int(c.limit);
}

// The creature wears dye slot 14 on every part, whatever place its monster parts had, and
// loops only its idle clip.
TEST(PlayerCharacterModelData, TheCreatureWearsDyeSlotFourteenAndLoopsItsIdle)
{
    CharacterScene scene;
    scene.textures.push_back(RgbaTextureImage(1, 1, std::vector<std::uint8_t>(4, 255)));
    auto creature = std::make_shared<RosterCreatureModel>();
    CharacterPart part;
    part.equipmentIndex = kNoEquipmentIndex;
    creature->parts = {part, part};
    creature->clips[6] = CharacterAnimation{};
    creature->clips[0] = CharacterAnimation{};
    CharacterAssembly character;
    character.creature = creature;
    scene.characters[0] = std::move(character);

    const EntityModelData data = CreatureModelData(scene, 0);
    ASSERT_EQ(data.meshes.size(), 2u);
    for (const EntityMeshData& mesh : data.meshes)
        EXPECT_EQ(mesh.equipmentIndex, kCreatureDyeSlot);
    ASSERT_TRUE(data.actions);
    EXPECT_EQ(data.actions->rows.at(6).completion, kActionLoops);
    EXPECT_EQ(data.actions->rows.at(0).completion, 0);
    scene.characters[0]->creature.reset();
    EXPECT_EQ(test::ThrownText([&] { CreatureModelData(scene, 0); }),
              "Character scene slot holds no character creature");
}

} // namespace
} // namespace native
