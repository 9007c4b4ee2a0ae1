/*
 * Checks the geometry builders on small hand-made meshes and on the sample dungeon. The cases
 * follow a mesh through the build: copying of vertex words, compaction, collision output, then the
 * budgets and index checks that throw. Clipping and axis scaling are tested on their own with
 * numbers worked out by hand. Errors are compared by their exact text, so rewording a message in
 * the builders breaks these tests.
 */
#include "client/world/scene_geometry.h"

#include "client/world/world_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

using world_test::ErrorText;

// Three default vertices and one triangle. Passing an index of 3 or more makes a mesh the index
// check must refuse.
StaticMeshRecord Triangle(std::uint16_t a = 0, std::uint16_t b = 1, std::uint16_t c = 2)
{
    StaticMeshRecord mesh;
    mesh.texture = "t.bmp";
    mesh.vertices.resize(3);
    mesh.indices = {a, b, c};
    return mesh;
}

TEST(SceneGeometryTest, DungeonPartsKeepTheirLightmapsAndCollision)
{
    const DungeonGeometry geometry = fixtures::SampleDungeonGeometry();
    std::vector<ScenePart> collision;
    std::vector<ScenePart> objectCollision;
    // Starts at a value the builder cannot write, since it raises negative counts to 0, so the
    // check below proves that the count was set.
    std::int32_t lightmaps = -1;
    const std::vector<ScenePart> parts = BuildDungeonGeometry(geometry, &collision, &objectCollision, &lightmaps);
    EXPECT_EQ(lightmaps, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].textureName, "wall.dds");
    EXPECT_EQ(parts[1].textureName, "floor.dds");
    EXPECT_EQ(parts[0].lightmapNumber, 1);
    // Two triangles share an edge, so six indices need only four vertices after compaction.
    EXPECT_EQ(parts[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(parts[0].vertices.size(), 4u);
    EXPECT_EQ(parts[0].vertices[1].x, 301.0f);
    EXPECT_EQ(parts[0].vertices[1].colour, 0xFF808080u);
    EXPECT_EQ(parts[0].vertices[1].u, 1.0f);
    EXPECT_EQ(parts[0].vertices[1].v, 0.5f);
    EXPECT_EQ(parts[0].normals[1], (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(parts[0].lightmapUv[1], (std::array<float, 2>{0.25f, 0.25f}));
    // The root's collision (the second collision node has no triangles and is dropped), and
    // its copy because the root has objects.
    ASSERT_EQ(collision.size(), 1u);
    EXPECT_EQ(collision[0].vertices[2].x, 402.0f);
    // Collision parts are given no lightmap, so the default of -1 remains.
    EXPECT_EQ(collision[0].lightmapNumber, -1);
    ASSERT_EQ(objectCollision.size(), 1u);
    EXPECT_EQ(objectCollision[0].indices, collision[0].indices);

    // Both collision lists are null here, which also shows that the count does not depend on them.
    DungeonGeometry negative = geometry;
    negative.lightmapCount = -5;
    BuildDungeonGeometry(negative, nullptr, nullptr, &lightmaps);
    EXPECT_EQ(lightmaps, 0);
}

TEST(SceneGeometryTest, ModelPartsAreCompactedAndRepaired)
{
    QmodModel model;
    StaticMeshRecord mesh;
    mesh.texture = "bark.bmp";
    mesh.vertices.resize(6);
    // Word 4 is the u coordinate. Vertex 2 gets NaN there, which must become 0, while its v of 0.5
    // must survive.
    mesh.vertices[2].words[4] = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    mesh.vertices[2].words[5] = std::bit_cast<std::uint32_t>(0.5f);
    // Infinity is not NaN and has to come through unchanged.
    mesh.vertices[5].words[4] = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    mesh.vertices[5].position.x = 5;
    // Uses two of the six vertices, vertex 5 first, so vertex 5 becomes 0 and vertex 2 becomes 1.
    mesh.indices = {5, 2, 5};
    model.meshes = {mesh};
    // One collision triangle: three positions, then its indices. It must reach the list
    // uncompacted.
    model.collisions = {{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2}}};
    std::vector<ScenePart> collision;
    const std::vector<ScenePart> parts = BuildQmodGeometry(model, &collision);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].textureName, "bark.bmp");
    EXPECT_EQ(parts[0].indices, (std::vector<std::uint32_t>{0, 1, 0}));
    ASSERT_EQ(parts[0].vertices.size(), 2u);
    EXPECT_EQ(parts[0].vertices[0].x, 5.0f);
    EXPECT_TRUE(std::isinf(parts[0].vertices[0].u));
    EXPECT_EQ(parts[0].vertices[1].u, 0.0f);
    EXPECT_EQ(parts[0].vertices[1].v, 0.5f);
    EXPECT_TRUE(parts[0].lightmapUv.empty());
    EXPECT_EQ(parts[0].lightmapNumber, -1);
    ASSERT_EQ(collision.size(), 1u);
    EXPECT_EQ(collision[0].vertices[1].y, 5.0f);
    // Without a collision list the collision meshes are dropped.
    EXPECT_EQ(BuildQmodGeometry(model).size(), 1u);

    // A lightmap coordinate that is NaN becomes 0 where the list keeps them.
    ScenePartList list;
    list.keepLightmapCoordinates = true;
    // Calls AddScenePart directly, because a model build never keeps lightmap coordinates. One
    // vertex used three times also shows that it is stored once.
    ScenePart part;
    part.vertices.resize(1);
    part.lightmapUv = {{std::nanf(""), 0.75f}};
    part.indices = {0, 0, 0};
    AddScenePart(list, std::move(part), false);
    EXPECT_EQ(list.renderParts.at(0).lightmapUv[0], (std::array<float, 2>{0.0f, 0.75f}));
}

TEST(SceneGeometryTest, BudgetsAndIndices)
{
    QmodModel model;
    // Exactly at the part limit, which still builds.
    model.meshes.assign(10000, Triangle());
    EXPECT_EQ(BuildQmodGeometry(model).size(), 10000u);
    // The collision mesh would add no render part, yet the full list makes the check before it
    // throw.
    model.collisions = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}}};
    EXPECT_EQ(ErrorText([&] { BuildQmodGeometry(model); }), "Login geometry part budget exceeded");
    model.collisions.clear();
    model.meshes.push_back(Triangle());
    EXPECT_EQ(ErrorText([&] { BuildQmodGeometry(model); }), "Login geometry part budget exceeded");

    // A mesh without triangles makes no part but counts its vertices.
    StaticMeshRecord large;
    large.vertices.resize(300000);
    QmodModel one;
    one.meshes = {large};
    EXPECT_TRUE(BuildQmodGeometry(one).empty());
    // Each mesh has 300000 vertices: the first fits, the second brings the total to 600000, over
    // the limit of 500000.
    one.meshes.push_back(large);
    EXPECT_EQ(ErrorText([&] { BuildQmodGeometry(one); }), "Login geometry vertex budget exceeded");

    StaticMeshRecord triangles = Triangle();
    // One triangle over the limit. All the added indices are 0, so only the count can be at fault,
    // and the vertex total stays at 3.
    triangles.indices.resize(3 * 500001, 0);
    QmodModel many;
    many.meshes = {triangles};
    EXPECT_EQ(ErrorText([&] { BuildQmodGeometry(many); }), "Login geometry triangle budget exceeded");

    QmodModel outside;
    // Index 3 is the first one past a mesh of three vertices.
    outside.meshes = {Triangle(0, 1, 3)};
    EXPECT_EQ(ErrorText([&] { BuildQmodGeometry(outside); }), "Login triangle index outside vertex array");
    DungeonGeometry dungeon = fixtures::SampleDungeonGeometry();
    // The same check on the collision path, where CollisionPart throws before anything is added to
    // the list.
    dungeon.nodes[0].collisionIndices = {0, 1, 3};
    std::vector<ScenePart> collision;
    EXPECT_EQ(ErrorText([&] { BuildDungeonGeometry(dungeon, &collision); }),
              "Login triangle index outside vertex array");
}

TEST(SceneGeometryTest, BoxAndClippedCollision)
{
    const ScenePart box = BuildBoxCollisionPart({0, 1, 2}, {3, 4, 5});
    ASSERT_EQ(box.vertices.size(), 8u);
    EXPECT_EQ(box.indices.size(), 36u);
    EXPECT_EQ(box.vertices[1].y, 4.0f);
    EXPECT_EQ(box.vertices[4].x, 3.0f);
    EXPECT_EQ(box.vertices[6].z, 5.0f);
    // The last triangle belongs to the low y face, so this pins the end of the index table.
    EXPECT_EQ(std::vector<std::uint32_t>(box.indices.end() - 3, box.indices.end()),
              (std::vector<std::uint32_t>{0, 7, 6}));

    // Centre (1, 1, 1), margin 3.9: a triangle in the plane x = 10 is left out, one in x = 4
    // is kept, and a far corner of a slanted triangle is clamped.
    ScenePart part;
    part.vertices = {{10, 0, 0, 0, 0, 0}, {10, 1, 0, 0, 0, 0}, {10, 0, 1, 0, 0, 0},
                     {4, 0, 0, 0, 0, 0},  {4, 1, 0, 0, 0, 0},  {4, 0, 1, 0, 0, 0},
                     {100, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 0, 0}};
    // Ten indices: three triangles and one leftover, which must be ignored. The first triangle
    // lies 9 from the centre and is dropped, leaving two triangles with six vertices.
    part.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0};
    const ScenePart clipped = ClipCollisionPart(part, {0, 0, 0}, {2, 2, 2});
    ASSERT_EQ(clipped.vertices.size(), 6u);
    EXPECT_EQ(clipped.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // The kept triangle is renumbered from 0 and, at a distance of 3, is not moved by the clamp.
    EXPECT_EQ(clipped.vertices[0].x, 4.0f);
    // The corner at x = 100 is pulled in to 1 + 3.9 = 4.9; its y of 1 is within the margin and
    // stays.
    EXPECT_FLOAT_EQ(clipped.vertices[3].x, 4.9f);
    EXPECT_EQ(clipped.vertices[3].y, 1.0f);
}

TEST(SceneGeometryTest, PlacementAxes)
{
    // A length of 0.0000009 is just under the limit of 0.000001, so the vector counts as having no
    // direction.
    EXPECT_EQ(ErrorText([] { NormalizePlacementAxis({0, 0, 0.0000009f}); }), "Degenerate login object placement");
    const CookedVec3 axis = NormalizePlacementAxis({0, 3, 4});
    EXPECT_FLOAT_EQ(axis.y, 0.6f);
    EXPECT_FLOAT_EQ(axis.z, 0.8f);
}

} // namespace
} // namespace native
