#include "client/world/back_weapon_placement.h"

#include "client/world/character_assembly.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/roster_assembly.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace native
{
namespace
{

Matrix4 SheathTestTranslation(float x, float y, float z)
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// root 0 (pelvis) - 1 spine - 2 chest - 3 left arm - 4 left hand; 2 - 5 right arm - 6 right hand.
struct SheathTestSkeleton
{
    std::vector<std::int32_t> parents{-1, 0, 1, 2, 3, 2, 5};
    std::vector<Matrix4> binds{SheathTestTranslation(0, 0.95f, 0),   SheathTestTranslation(0, 1.15f, 0),
                               SheathTestTranslation(0, 1.35f, 0),   SheathTestTranslation(0.2f, 1.45f, 0),
                               SheathTestTranslation(0.24f, 0.9f, 0), SheathTestTranslation(-0.2f, 1.45f, 0),
                               SheathTestTranslation(-0.24f, 0.9f, 0)};
};

std::array<float, 3> SheathTestApply(const Matrix4& m, const std::array<float, 3>& p)
{
    return {p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
            p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
            p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]};
}

TEST(BackWeaponPlacement, BodyFrameFindsChestPelvisAndArms)
{
    const SheathTestSkeleton s;
    const std::optional<BodyFrame> frame = BuildBodyFrame(s.parents, s.binds, 6, 4);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->chestJoint, 2u);
    EXPECT_EQ(frame->pelvisJoint, 1u); // just below the root on the chest's chain
    EXPECT_FLOAT_EQ(frame->backSurface, 0.12f);
    EXPECT_FLOAT_EQ(frame->leftHipSurface, 0.16f);
    EXPECT_FLOAT_EQ(frame->rightHipSurface, -0.16f);
    EXPECT_EQ(frame->armJoints, (std::vector<bool>{false, false, false, true, true, true, true}));

    // Arm vertices never count; a body vertex in the back band does, the hips likewise.
    BodyFrame measured = *frame;
    MeasureBodyVertex(measured, {0, 1.2f, 0.2f}, 3);
    MeasureBodyVertex(measured, {0, 1.2f, std::nanf("")}, 2);
    measured.resolve();
    EXPECT_FLOAT_EQ(measured.backSurface, 0.12f);
    MeasureBodyVertex(measured, {0.05f, 1.2f, 0.1f}, 2);
    MeasureBodyVertex(measured, {0.0f, 1.3f, 0.18f}, 2);
    MeasureBodyVertex(measured, {0.2f, 1.1f, 0.0f}, 1);
    MeasureBodyVertex(measured, {-0.25f, 1.1f, 0.0f}, 1);
    measured.resolve();
    EXPECT_FLOAT_EQ(measured.backSurface, 0.18f);
    EXPECT_FLOAT_EQ(measured.leftHipSurface, 0.2f);
    EXPECT_FLOAT_EQ(measured.rightHipSurface, -0.25f);

    // Hands whose only shared bone is the root, or that share their arm, give no frame.
    const std::vector<std::int32_t> shallow{-1, 0, 0};
    const std::vector<Matrix4> three(3, kIdentityMatrix4);
    EXPECT_FALSE(BuildBodyFrame(shallow, three, 1, 2));
    EXPECT_FALSE(BuildBodyFrame(s.parents, s.binds, 4, 3));
    EXPECT_FALSE(BuildBodyFrame(s.parents, s.binds, 7, 4));
    // A parent loop ends at the bone count.
    const std::vector<std::int32_t> loop{1, 0};
    EXPECT_EQ(BoneAncestors(loop, 0).size(), 3u);
}

TEST(BackWeaponPlacement, PlacementsOnBackAndHips)
{
    const SheathTestSkeleton s;
    BodyFrame frame = *BuildBodyFrame(s.parents, s.binds, 6, 4);
    const std::array<float, 3> boxMin{-0.05f, 0.0f, -0.01f}, boxMax{0.05f, 0.9f, 0.01f};
    const BackWeaponTable builtIn(DefaultBackWeaponTable());

    // A shield hangs on the chest, flat (pitched -90), centred on the chest, beyond the back.
    const SheathEntry shield = *builtIn.find(19, true, 0.9f);
    const SheathPlacement flat = ComputeSheathPlacement(shield, frame, s.binds, boxMin, boxMax);
    ASSERT_TRUE(flat.ok);
    EXPECT_EQ(flat.bone, 2u);
    // Back in model space: the matrix times the chest's bind.
    const Matrix4 model = MultiplyMatrices(flat.matrix, s.binds[2]);
    std::array<float, 3> low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner)
    {
        const auto p = SheathTestApply(model, {(corner & 1) ? boxMax[0] : boxMin[0], (corner & 2) ? boxMax[1] : boxMin[1],
                                               (corner & 4) ? boxMax[2] : boxMin[2]});
        for (std::size_t k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    EXPECT_NEAR((low[0] + high[0]) / 2, 0.0f, 1e-5f);
    EXPECT_NEAR((low[1] + high[1]) / 2, 1.35f - 0.22f, 1e-5f);
    EXPECT_NEAR(low[2], 0.12f + 0.02f, 1e-5f);
    EXPECT_NEAR(high[2] - low[2], 0.9f, 1e-5f); // the long side lies flat against the back

    // A mirrored row is the mirror image of the same row unmirrored.
    SheathEntry plain{1, false, false, 0.1f, -0.1f, 0.02f, 10, 20, 30, 1, false, 0};
    SheathEntry mirrored = plain;
    mirrored.mirror = true;
    const Matrix4 a = ComputeSheathPlacement(plain, frame, s.binds, boxMin, boxMax).matrix;
    const Matrix4 b = ComputeSheathPlacement(mirrored, frame, s.binds, {-0.05f, 0.0f, -0.01f}, {0.05f, 0.9f, 0.01f}).matrix;
    for (const std::array<float, 3>& p : {std::array<float, 3>{0.05f, 0.9f, 0.01f}, std::array<float, 3>{-0.03f, 0.2f, 0}})
    {
        const auto pa = SheathTestApply(a, {-p[0], p[1], p[2]});
        const auto pb = SheathTestApply(b, p);
        EXPECT_NEAR(pa[0], -pb[0], 1e-5f);
        EXPECT_NEAR(pa[1], pb[1], 1e-5f);
        EXPECT_NEAR(pa[2], pb[2], 1e-5f);
    }

    // A hip row with x = 0 puts the near face on the left hip.
    frame.leftHipSurface = 0.2f;
    SheathEntry hip{3, false, true, 0, 0, 0, 0, 0, 0, 1, false, 0};
    const SheathPlacement onHip = ComputeSheathPlacement(hip, frame, s.binds, boxMin, boxMax);
    ASSERT_TRUE(onHip.ok);
    EXPECT_EQ(onHip.bone, 1u);
    const Matrix4 hipModel = MultiplyMatrices(onHip.matrix, s.binds[1]);
    float nearX = 1e9f;
    for (int corner = 0; corner < 8; ++corner)
        nearX = std::min(nearX, SheathTestApply(hipModel, {(corner & 1) ? boxMax[0] : boxMin[0],
                                                           (corner & 2) ? boxMax[1] : boxMin[1],
                                                           (corner & 4) ? boxMax[2] : boxMin[2]})[0]);
    EXPECT_NEAR(nearX, 0.2f, 1e-5f);

    // A degenerate anchor gives no placement.
    std::vector<Matrix4> flatBinds = s.binds;
    flatBinds[2] = Matrix4{};
    EXPECT_FALSE(ComputeSheathPlacement(shield, frame, flatBinds, boxMin, boxMax).ok);
}

// The demo's dressed human with a sword, built as a world character.
CharacterAssembly SheathTestCharacter()
{
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = bytes;
    const auto data = test::MakeGameData(std::move(files));
    CharacterSlotRecord record;
    record.bytes[4] = 7;
    record.bytes[18] = 2;
    const std::vector<std::pair<std::size_t, std::uint8_t>> items{{0, 16}, {1, 17}, {2, 18}, {3, 20}, {4, 21}, {5, 1}};
    for (const auto& [index, type] : items)
    {
        record.bytes[42 + index] = type;
        record.bytes[59 + index] = 1;
    }
    const std::string name = "Aria";
    std::copy(name.begin(), name.end(), record.bytes.begin() + 80);
    CharacterScene scene = BuildWorldCharacter(*data, record);
    return std::move(*scene.characters[0]);
}

TEST(BackWeaponPlacement, WorldCharacterSwordRestsOnTheBack)
{
    CharacterAssembly character = SheathTestCharacter();
    const auto sword = std::find_if(character.parts.begin(), character.parts.end(),
                                    [](const CharacterPart& part) { return part.role == kPartRoleMainHand; });
    ASSERT_NE(sword, character.parts.end());
    const BackWeaponTable table(DefaultBackWeaponTable());
    EXPECT_EQ(ApplyBackWeaponSheaths(character, table), 1u);
    ASSERT_TRUE(sword->sheathJoint.has_value());
    // The chest of the demo skeleton (bone 2) carries it; in the reference pose it lies behind
    // the chest, beyond the back.
    EXPECT_EQ(*sword->sheathJoint, 2u);
    const Matrix4 chestBind = ToMatrix4(character.motions.begin()->second.clip.bones[2].bindMatrix.m);
    const Matrix4 model = MultiplyMatrices(sword->sheathMatrix, chestBind);
    for (const SkinnedMeshVertex& vertex : sword->mesh.vertices)
    {
        const auto p = SheathTestApply(model, {std::bit_cast<float>(vertex.head[0]), std::bit_cast<float>(vertex.head[1]),
                                               std::bit_cast<float>(vertex.head[2])});
        EXPECT_GT(p[2], chestBind[3][2]);
    }
    // That is the figure's back: its feet point the other way (-z), as characters face.
    const auto feet = std::find_if(character.parts.begin(), character.parts.end(),
                                   [](const CharacterPart& part) { return part.equipmentIndex == 4; });
    ASSERT_NE(feet, character.parts.end());
    float toes = 0.0f, heels = 0.0f;
    for (const SkinnedMeshVertex& vertex : feet->mesh.vertices)
    {
        toes = std::min(toes, std::bit_cast<float>(vertex.head[2]));
        heels = std::max(heels, std::bit_cast<float>(vertex.head[2]));
    }
    EXPECT_GT(-toes, heels);

    // A table without a row for the sword clears an earlier placement; no motions: nothing
    // changes and nothing is counted.
    EXPECT_EQ(ApplyBackWeaponSheaths(character, BackWeaponTable({})), 0u);
    EXPECT_FALSE(sword->sheathJoint.has_value());
    sword->sheathJoint = 9;
    character.motions.clear();
    EXPECT_EQ(ApplyBackWeaponSheaths(character, table), 0u);
    EXPECT_EQ(sword->sheathJoint, 9u);
}

TEST(BackWeaponPlacement, PreparedWorldCharacterHasSheathAndPerches)
{
    CharacterAssembly character = SheathTestCharacter();
    PrepareWorldCharacter(character, nullptr);
    EXPECT_TRUE(std::none_of(character.parts.begin(), character.parts.end(),
                             [](const CharacterPart& part) { return part.sheathJoint.has_value(); }));
    EXPECT_EQ(character.perchUsable, 1);
    const BackWeaponTable table(DefaultBackWeaponTable());
    PrepareWorldCharacter(character, &table);
    EXPECT_TRUE(std::any_of(character.parts.begin(), character.parts.end(),
                            [](const CharacterPart& part) { return part.sheathJoint.has_value(); }));
}

TEST(BackWeaponPlacement, CompanionPerchIsClearedBeforeEveryRefresh)
{
    CharacterAssembly character = SheathTestCharacter();
    character.refreshCompanionPerch();
    ASSERT_EQ(character.perchUsable, 1);
    const std::array<ShoulderPerch, 2> solved = character.perches;

    // The same model again gives the same pair; without a skeleton the earlier perch is gone.
    character.refreshCompanionPerch();
    EXPECT_EQ(character.perches[0].joint, solved[0].joint);
    EXPECT_EQ(character.perches[1].ok, solved[1].ok);
    character.motions.clear();
    character.refreshCompanionPerch();
    EXPECT_EQ(character.perchUsable, 0);
    EXPECT_EQ(character.perches[0].ok | character.perches[1].ok, 0);

    // A model with no vertices at all still asks the solver, whose answer decides.
    CharacterAssembly bare = SheathTestCharacter();
    for (CharacterPart& part : bare.parts)
        part.mesh.vertices.clear();
    bare.refreshCompanionPerch();
    EXPECT_EQ(bare.perchUsable, (bare.perches[0].ok | bare.perches[1].ok) != 0 ? 1 : 0);
}

} // namespace
} // namespace native
