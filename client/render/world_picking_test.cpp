// Picks against the last frame's camera: the ray through a pixel, the kind order of the entity
// picks, the faction filter, the camera-facing drop quads, the player-menu list and the skinned
// character of the selection screen.

#include "client/data/cooked/character_asset_records.h"
#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_picking.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// A camera at `eye` looking along `direction` into a 200 x 100 view.
PickCamera PickTestCamera(const std::array<float, 3>& eye, const std::array<float, 3>& direction)
{
    PickCamera camera;
    camera.world = true;
    camera.viewportWidth = 200;
    camera.viewportHeight = 100;
    camera.view = LookToMatrix(eye, direction);
    camera.projection = ScenePerspective(0.7853982f, 2.0f, 0.1f, 500.0f);
    return camera;
}

TEST(WorldPickingTest, ScreenRayRunsThroughThePixelAndOnlyInsideTheClientArea)
{
    const PickCamera camera = PickTestCamera({0, 1, -10}, {0, 0, 1});
    // The centre pixel's ray (viewport twice the client size) looks straight ahead.
    const std::optional<WorldRay> centre = ScreenRayAt(camera, 50, 25, 101, 51);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->direction[2], 1.0f, 1e-4f);
    EXPECT_NEAR(centre->origin[2], -9.9f, 1e-3f);
    EXPECT_TRUE(ScreenRayAt(camera, 199, 0, 200, 100));
    EXPECT_FALSE(ScreenRayAt(camera, 200, 0, 200, 100));
    EXPECT_FALSE(ScreenRayAt(camera, 0, -1, 200, 100));
    PickCamera notWorld = camera;
    notWorld.world = false;
    EXPECT_FALSE(ScreenRayAt(notWorld, 100, 50, 200, 100));
    EXPECT_FALSE(ViewProjectionMatrix(notWorld));
    // A parallel strip is never hit.
    EXPECT_FALSE(RayHitsUprightStrip(*centre, {0, 0, 0}, 1, 0, 1, 0, 2));
}

TEST(WorldPickingTest, EntityPicksTakeTheFirstKindThatHitsAndFilterTheOwnFaction)
{
    const PickCamera camera = PickTestCamera({0, 1, -10}, {0, 0, 1});
    const std::vector<PickFigure> figures{
        MonsterPickFigure(5, 50, {0, 0, -5}, 2.0f, 2.0f),
        NpcPickFigure(20, 200, {0, 0, 10}, 2.0f, 1, 1),
        PlayerPickFigure(7, 70, {0, 1, -8}, 1),
    };
    // The farther NPC wins: NPCs are tested first and a hit ends the search.
    std::optional<PickHit> hit = PickNearbyEntityDetailed(camera, figures, 100, 50, 200, 100, {}, 0, false, false, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, kPickNpc);
    EXPECT_EQ(hit->id, 20u);
    // Monsters only.
    hit = PickNearbyEntityDetailed(camera, figures, 100, 50, 200, 100, {}, kPickMonster, true, false, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->reference, 50u);
    EXPECT_NEAR(hit->t, 5.0f, 0.2f);
    // A nearer starting hit (the caller's own) is not replaced.
    EXPECT_FALSE(PickNearbyEntityDetailed(camera, figures, 100, 50, 200, 100, {kPickNpc, 1, 0, 0.5f, true},
                                          kPickMonster, true, false, 0));
    // Players of the own faction are skipped when asked.
    EXPECT_TRUE(PickNearbyEntityDetailed(camera, figures, 100, 50, 200, 100, {}, kPickPlayer, true, false, 1));
    EXPECT_FALSE(PickNearbyEntityDetailed(camera, figures, 100, 50, 200, 100, {}, kPickPlayer, true, true, 1));
    // Nothing beside them.
    EXPECT_FALSE(PickNearbyEntityDetailed(camera, figures, 5, 50, 200, 100, {}, 0, false, false, 0));
}

TEST(WorldPickingTest, DropQuadsFaceTheCameraAtAnyYaw)
{
    for (const float yaw : {0.0f, 0.7f, 2.0f, -2.6f})
    {
        const std::array<float, 3> direction{std::sin(yaw), 0.0f, std::cos(yaw)};
        const PickCamera camera = PickTestCamera({-direction[0] * 10, 0.5f, -direction[2] * 10}, direction);
        UiGroundDrop near;
        near.id = 3;
        UiGroundDrop far = near;
        far.id = 4;
        far.position = {direction[0] * 5, 0, direction[2] * 5};
        EXPECT_EQ(PickGroundDrop(camera, {far, near}, 100, 50, 200, 100), 3u) << yaw;
        // 0.28 to the side of the first drop (one pixel is ~0.04 units at 10).
        const int side = 100 + static_cast<int>(0.28f / (std::tan(0.3926991f) * 10.0f) * 50.0f);
        EXPECT_EQ(PickGroundDrop(camera, {near}, side, 50, 200, 100), 3u) << yaw;
        EXPECT_FALSE(PickGroundDrop(camera, {near}, side + 4, 50, 200, 100)) << yaw;
    }
}

TEST(WorldPickingTest, PlayerMenuListsPlayersByIdThenEntitiesWithFallbackNames)
{
    const std::vector<PickableEntity> list =
        PickableEntities({{9, 0, {}, u"Nine", true}, {2, 0, {}, u"", true}, {5, 0, {}, u"Hidden", false}},
                         {{kPickMonster, 7, 0, {}, u"", 42, {}, true}, {kPickNpc, 8, 0, {}, u"Smith", 0, {}, true}});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, u"Player");
    EXPECT_EQ(list[1].name, u"Nine");
    EXPECT_EQ(list[2].name, u"Monster template 42");
    EXPECT_EQ(list[3].name, u"Smith");
}

// A 2 x 2 square in the model's x-y plane at z = 0, its left half on bone 0 and its right half
// half on bone 0 and half on bone 1.
SkinnedMeshRecord PickTestSquare()
{
    SkinnedMeshRecord mesh;
    const auto vertex = [](float x, float y, std::uint8_t second, float weight1)
    {
        SkinnedMeshVertex v;
        v.head = {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(0.0f),
                  std::bit_cast<std::uint32_t>(1.0f - weight1)};
        v.bones = {0, second, 0, 0};
        v.tail[5] = std::bit_cast<std::uint32_t>(weight1);
        return v;
    };
    mesh.vertices = {vertex(-1, 0, 0, 0), vertex(1, 0, 1, 0.5f), vertex(1, 2, 1, 0.5f), vertex(-1, 2, 0, 0)};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

Matrix4 PickTestTranslation(float x, float y, float z)
{
    Matrix4 m = kIdentityMatrix4;
    m[3] = {x, y, z, 1};
    return m;
}

TEST(WorldPickingTest, SelectionCharacterIsHitOnItsSkinnedTrianglesOnlyForTheShownSlot)
{
    // The camera 10 in front of the model, which stands at x = 5; bone 1 lifts by 4, so the
    // right half's top corner rises by 2 (half its weight).
    SelectionPickView view;
    view.viewportWidth = 200;
    view.viewportHeight = 100;
    view.view = LookToMatrix({5, 1, -10}, {0, 0, 1});
    view.projection = ScenePerspective(0.7853982f, 2.0f, 0.1f, 500.0f);
    view.currentSlot = 2;
    view.modelLoaded = true;
    view.modelWorld = PickTestTranslation(5, 0, 0);
    view.pose = {kIdentityMatrix4, PickTestTranslation(0, 4, 0)};
    const SkinnedMeshRecord square = PickTestSquare();
    std::vector<SelectionPickPart> parts(1);
    parts[0].mesh = &square;
    parts[0].palette = view.pose;

    // A pixel a little left of and above the centre lies on the square; one far to its left
    // misses. Above the unposed square's top on its right half, only the pose's lift gives a hit.
    EXPECT_TRUE(PickSelectionCharacter(view, parts, 96, 45, 200, 100, 2));
    EXPECT_FALSE(PickSelectionCharacter(view, parts, 10, 50, 200, 100, 2));
    std::vector<SelectionPickPart> unposed = parts;
    unposed[0].palette = {kIdentityMatrix4, kIdentityMatrix4};
    EXPECT_TRUE(PickSelectionCharacter(view, parts, 106, 25, 200, 100, 2));
    EXPECT_FALSE(PickSelectionCharacter(view, unposed, 106, 25, 200, 100, 2));
    EXPECT_TRUE(PickSelectionCharacter(view, unposed, 106, 50, 200, 100, 2));

    // Only the shown slot, a client area of the drawn size, no world, a loaded and posed model.
    EXPECT_FALSE(PickSelectionCharacter(view, parts, 96, 45, 200, 100, 1));
    EXPECT_FALSE(PickSelectionCharacter(view, parts, 96, 45, 201, 100, 2));
    EXPECT_FALSE(PickSelectionCharacter(view, parts, 200, 50, 200, 100, 2));
    SelectionPickView world = view;
    world.world = true;
    EXPECT_FALSE(PickSelectionCharacter(world, parts, 96, 45, 200, 100, 2));
    SelectionPickView unposedModel = view;
    unposedModel.pose.clear();
    EXPECT_FALSE(PickSelectionCharacter(unposedModel, parts, 96, 45, 200, 100, 2));

    // Broken data: a bone slot past the palette, a vertex past the list, a partial triangle.
    std::vector<SelectionPickPart> shortPalette = parts;
    shortPalette[0].palette.resize(1);
    EXPECT_THROW(PickSelectionCharacter(view, shortPalette, 100, 50, 200, 100, 2), std::out_of_range);
    SkinnedMeshRecord broken = square;
    broken.indices[5] = 9;
    std::vector<SelectionPickPart> brokenParts = parts;
    brokenParts[0].mesh = &broken;
    EXPECT_THROW(PickSelectionCharacter(view, brokenParts, 10, 50, 200, 100, 2), std::out_of_range);
    broken.indices = {0, 1};
    EXPECT_THROW(PickSelectionCharacter(view, brokenParts, 100, 50, 200, 100, 2), std::out_of_range);
}

} // namespace
} // namespace native
