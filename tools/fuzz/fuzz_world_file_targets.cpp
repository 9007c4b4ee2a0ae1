// Fuzz targets for the original world formats and their cooked twins: the world file (field
// terrain included; NWLD), the dungeon geometry file and the QMOD model file (NMSH), each
// followed by what the scene makes of it; and the map's navigation built over a world file's
// terrain and placements, then asked.
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/dungeon_geometry.h"
#include "client/world/field_terrain.h"
#include "client/world/navigation.h"
#include "client/world/scene_geometry.h"
#include "client/world/world_file.h"
#include "client/world/world_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <memory>

namespace fuzz
{

// Input: a whole world file (original, or cooked with the NWLD tag).
void FuzzOriginalWorldFile(std::span<const std::uint8_t> input)
{
    (void)native::ReadWorldFile(input, false);
    const native::WorldDescription description = native::ReadWorldDescription(input, true);
    const native::WorldFile& world = description.world;
    if (world.isField && world.terrainExtent % 1024 == 0)
    {
        native::FieldTerrain terrain;
        terrain.extent = world.terrainExtent;
        terrain.side = world.terrainSize;
        terrain.layers = world.materials;
        (void)native::ComputeFieldLayerMasks(terrain, 0, 0);
    }
}

// Input: a whole DG file, original or cooked, read as the scene reads it.
void FuzzDungeonGeometryFile(std::span<const std::uint8_t> input)
{
    const native::DungeonGeometry geometry = native::ReadDungeonGeometryAsset(input);
    std::vector<native::ScenePart> collision;
    std::vector<native::ScenePart> objectCollision;
    std::int32_t lightmaps = 0;
    (void)native::BuildDungeonGeometry(geometry, &collision, &objectCollision, &lightmaps);
}

// Input: a whole QMOD file, original or cooked, read as the scene reads it.
void FuzzQmodModelFile(std::span<const std::uint8_t> input)
{
    const native::QmodModel model = native::ReadStaticModelAsset(input);
    (void)native::SummarizeQmodModel(model);
    std::vector<native::ScenePart> collision;
    (void)native::BuildQmodGeometry(model, &collision);
    for (const native::ScenePart& part : collision)
    {
        (void)native::ClipCollisionPart(part, model.vector5, model.vector6);
    }
}

// Input: a whole world file. Its heights become the terrain, each placement a triangle from
// its position along its two directions, the first placement the arrival; then the ground,
// sight, camera, ray and collision queries and a physics frame run around the arrival.
void FuzzWorldNavigation(std::span<const std::uint8_t> input)
{
    const native::WorldFile world = native::ReadWorldFile(input, false);
    std::vector<native::CollisionTriangle> triangles;
    native::Vec3 arrival{1.0f, 0.0f, 1.0f};
    for (const native::WorldPlacementList& list : world.placements)
    {
        for (const native::WorldPlacementRow& row : list.rows)
        {
            const native::CookedVec3& p = row.position;
            const native::CookedVec3& a = row.directionA;
            const native::CookedVec3& b = row.directionB;
            if (triangles.empty())
            {
                arrival = {p.x, p.y, p.z};
            }
            triangles.push_back({native::Vec3{p.x, p.y, p.z}, native::Vec3{p.x + 4 * a.x, p.y + 4 * a.y, p.z + 4 * a.z},
                                 native::Vec3{p.x + 4 * b.x, p.y + 4 * b.y, p.z + 4 * b.z}});
        }
    }
    std::unique_ptr<native::Navigation> navigation;
    if (world.isField)
    {
        native::SceneTerrainField terrain{true, world.terrainSize, world.heights, {}};
        navigation = native::BuildWorldNavigation(std::move(terrain), triangles, arrival, {});
    }
    else
    {
        navigation = native::BuildDungeonNavigation(triangles, triangles, arrival, {});
    }
    const native::Navigation& n = *navigation;
    const native::Vec3 at = n.placeAuthoritativeSpawn(arrival);
    (void)n.groundNormal(at[0], at[2]);
    (void)n.lineOfSight(at, {at[0] + 20.0f, at[1], at[2] - 20.0f});
    (void)n.cameraObstruction(at, {at[0], at[1] + 1.5f, at[2] + 5.0f});
    native::Vec3 down{0.3f, -1.0f, 0.2f};
    (void)n.castRay({at[0], at[1] + 10.0f, at[2]}, down);
    native::Vec3 slant{1.0f, -0.5f, 1.0f};
    (void)n.raycastTerrain({at[0], at[1] + 10.0f, at[2]}, slant);
    native::CharacterPhysicsState state;
    native::Vec3 position = at;
    for (int frame = 0; frame < 4; ++frame)
    {
        native::Vec3 move{0.1f, 0.0f, -0.1f};
        position = n.followSlope(position, move, 0.05f, state).position;
    }
    native::NearbyPlayerState nearby;
    (void)n.stepNearbyPlayer(at, 0.05f, nearby, {});
}

std::vector<Bytes> WorldFileSeeds(std::string_view target)
{
    if (target == "world_navigation")
    {
        // A field with a slope, a wall and a spawn inside it; the showcase worlds; a dungeon.
        native::WorldFile field = fixtures::SampleFieldWorld();
        for (std::uint32_t row = 0; row < field.terrainSize; ++row)
            for (std::uint32_t column = 0; column < field.terrainSize; ++column)
                field.heights[std::size_t{row} * field.terrainSize + column] =
                    static_cast<std::uint16_t>(10000 + column * 60);
        field.placements[1].names = {"block.QMOD"};
        field.placements[1].rows = {{0, {100, 2, 100}, {0, 0, 1}, {0, 1, 0}}, {0, {102, 2, 100}, {1, 0, 0}, {0, 1, 0}}};
        return {fixtures::WriteWorldFile(field), fixtures::WriteWorldFile(fixtures::ShowcaseSelectWorld()),
                fixtures::WriteWorldFile(fixtures::ShowcaseLoginWorld()),
                fixtures::WriteWorldFile(fixtures::SampleDungeonWorld())};
    }
    if (target == "original_world_file")
    {
        native::WorldFile small = fixtures::SampleFieldWorld();
        small.terrainExtent = 2;
        small.terrainSize = 2;
        small.heights = {0, 1, 2, 3};
        small.materials = {0, 1, 0, 1};
        native::WorldFile bare = fixtures::SampleDungeonWorld();
        bare.contents.reset();
        fixtures::WorldFileExtras extras;
        extras.strayObjectIndices = {-1};
        extras.npcPatrolPoints = {2};
        extras.dungeonSkyNames = false;
        return {fixtures::WriteWorldFile(fixtures::SampleFieldWorld()),
                fixtures::WriteWorldFile(small),
                fixtures::WriteWorldFile(fixtures::SampleDungeonWorld()),
                fixtures::WriteWorldFile(fixtures::SampleDungeonWorld(), extras),
                fixtures::WriteWorldFile(bare),
                native::world_test::CookedWorldTwin(small),
                native::world_test::CookedWorldTwin(fixtures::SampleDungeonWorld())};
    }
    if (target == "dungeon_geometry_file")
    {
        native::DungeonGeometry empty = fixtures::SampleDungeonGeometry();
        empty.nodes.clear();
        return {fixtures::WriteDungeonGeometryFile(fixtures::SampleDungeonGeometry()),
                fixtures::WriteDungeonGeometryFile(empty),
                native::world_test::CookedDungeonTwin(fixtures::SampleDungeonGeometry())};
    }
    if (target == "qmod_model_file")
    {
        return {fixtures::WriteQmodModelFile(fixtures::SampleQmodModel()),
                fixtures::WriteQmodModelFile(native::QmodModel{}),
                native::world_test::CookedModelTwin(fixtures::SampleQmodModel())};
    }
    return {};
}

} // namespace fuzz
