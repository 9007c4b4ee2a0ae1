// Fuzz targets for the original world formats: the world file (field terrain included), the
// dungeon geometry file and the QMOD model file, each followed by what the scene makes of it.
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/dungeon_geometry.h"
#include "client/world/field_terrain.h"
#include "client/world/scene_geometry.h"
#include "client/world/world_file.h"
#include "tools/fixtures/world_writers.h"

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

// Input: a whole DG file.
void FuzzDungeonGeometryFile(std::span<const std::uint8_t> input)
{
    const native::DungeonGeometry geometry = native::ReadDungeonGeometry(input);
    std::vector<native::ScenePart> collision;
    std::vector<native::ScenePart> objectCollision;
    std::int32_t lightmaps = 0;
    (void)native::BuildDungeonGeometry(geometry, &collision, &objectCollision, &lightmaps);
}

// Input: a whole QMOD file.
void FuzzQmodModelFile(std::span<const std::uint8_t> input)
{
    const native::QmodModel model = native::ReadQmodModel(input);
    (void)native::SummarizeQmodModel(model);
    std::vector<native::ScenePart> collision;
    (void)native::BuildQmodGeometry(model, &collision);
    for (const native::ScenePart& part : collision)
    {
        (void)native::ClipCollisionPart(part, model.vector5, model.vector6);
    }
}

std::vector<Bytes> WorldFileSeeds(std::string_view target)
{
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
        return {fixtures::WriteWorldFile(fixtures::SampleFieldWorld()), fixtures::WriteWorldFile(small),
                fixtures::WriteWorldFile(fixtures::SampleDungeonWorld()),
                fixtures::WriteWorldFile(fixtures::SampleDungeonWorld(), extras), fixtures::WriteWorldFile(bare)};
    }
    if (target == "dungeon_geometry_file")
    {
        native::DungeonGeometry empty = fixtures::SampleDungeonGeometry();
        empty.nodes.clear();
        return {fixtures::WriteDungeonGeometryFile(fixtures::SampleDungeonGeometry()),
                fixtures::WriteDungeonGeometryFile(empty)};
    }
    if (target == "qmod_model_file")
    {
        return {fixtures::WriteQmodModelFile(fixtures::SampleQmodModel()),
                fixtures::WriteQmodModelFile(native::QmodModel{})};
    }
    return {};
}

} // namespace fuzz
