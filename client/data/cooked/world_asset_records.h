#pragma once
// Records of world assets: worlds, dungeon geometry and static models. The parsers of the
// original files and the cooked readers fill the same records, and the same checks
// (world_asset_checks.h) run on both.

#include "client/data/cooked/cooked_asset.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// ---- Worlds ------------------------------------------------------------------------------

// One terrain material layer of a field world.
struct WorldLayerRecord
{
    std::string texture; // empty for an unused slot
    float tiling = 0.0f; // the original file stores a float; a cooked file an integer
    std::string reference;

    bool operator==(const WorldLayerRecord&) const = default;
};

// One placed model of a placement list (40 bytes, as stored).
struct WorldPlacementRow
{
    std::int32_t model = 0; // index into the list's names
    CookedVec3 position;
    CookedVec3 directionA;
    CookedVec3 directionB;

    bool operator==(const WorldPlacementRow&) const = default;
};

struct WorldPlacementList
{
    std::vector<std::string> names;
    std::vector<WorldPlacementRow> rows;

    bool operator==(const WorldPlacementList&) const = default;
};

// The rows below keep the stored layout byte for byte; their values are interpreted by the
// scene, audio and simulation code that consumes them.
struct WorldManiRow // 44 bytes
{
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::array<CookedVec3, 3> vectors{};

    bool operator==(const WorldManiRow&) const = default;
};

struct WorldEffectRow // 40 bytes
{
    std::array<CookedVec3, 3> vectors{};
    std::int32_t value = 0;

    bool operator==(const WorldEffectRow&) const = default;
};

struct WorldObjectPlacement // 36 bytes
{
    CookedVec3 position;
    CookedVec3 directionA;
    CookedVec3 directionB;

    bool operator==(const WorldObjectPlacement&) const = default;
};

struct WorldObjectRecord
{
    std::string name;
    WorldObjectPlacement placement;
    std::uint8_t flag = 0; // set later by the scene, never by a reader
    // The model's box (minimum x, y, z, maximum x, y, z), copied in by the scene with the flag.
    std::array<float, 6> box{};

    bool operator==(const WorldObjectRecord&) const = default;
};

struct WorldMusicZone // 36 bytes
{
    CookedVec3 minimum;
    CookedVec3 maximum;
    float rotation = 0.0f;
    std::int32_t music = 0; // index into the music assets, -1 for none
    std::int32_t value = 0;

    bool operator==(const WorldMusicZone&) const = default;
};

struct WorldAmbientSound // 20 bytes
{
    std::int32_t sound = 0; // index into the sound assets
    CookedVec3 position;
    float scalar = 0.0f;

    bool operator==(const WorldAmbientSound&) const = default;
};

struct WorldSoundZone
{
    CookedVec3 first;
    CookedVec3 second;
    std::vector<std::int32_t> sounds;

    bool operator==(const WorldSoundZone&) const = default;
};

struct WorldPortal
{
    std::uint8_t index = 0; // the portal's position in its list
    CookedVec3 first;
    CookedVec3 second;
    float scalar = 0.0f;
    std::uint8_t byteValue = 0;
    std::int16_t shortValue = 0;
    CookedVec3 third;

    bool operator==(const WorldPortal&) const = default;
};

struct WorldNamedBox
{
    CookedVec3 first;
    CookedVec3 second;
    float scalar = 0.0f;
    std::string name;
    std::int32_t value = 0;
    std::uint32_t flag = 0; // set later by the world labels, never by a reader

    bool operator==(const WorldNamedBox&) const = default;
};

struct WorldNpcRow // 20 bytes
{
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    CookedVec3 position;

    bool operator==(const WorldNpcRow&) const = default;
};

// Everything of a world beyond its terrain and placements.
struct WorldEnvironment
{
    std::vector<std::string> maniAssets;
    std::vector<WorldManiRow> maniRows;
    std::vector<WorldObjectRecord> objects;
    std::string maniText;
    std::vector<WorldEffectRow> effects;
    std::vector<std::string> musicAssets;
    std::vector<WorldMusicZone> musicZones;
    std::vector<std::string> soundAssets;
    std::vector<WorldAmbientSound> ambientSounds;
    std::vector<WorldSoundZone> soundZones;
    std::vector<WorldPortal> portals;
    std::vector<WorldNamedBox> namedBoxes;
    std::vector<WorldNpcRow> npcs;
    std::array<std::string, 3> skyNames;
    std::array<CookedVec3, 3> colours{};
    float sceneValue1 = 0.0f;
    float sceneValue2 = 0.0f;

    bool operator==(const WorldEnvironment&) const = default;
};

// A world: a field with terrain (isField) or a dungeon, with its seven placement lists
// (buildings, shapes, trees, grass, two of vertex-animated models, dungeon models).
struct WorldFile
{
    bool isField = false;
    std::uint32_t terrainExtent = 0;
    std::uint32_t terrainSize = 0; // terrainExtent / 2 + 1 for a field
    std::vector<std::uint16_t> heights;
    std::vector<std::uint8_t> materials;
    std::vector<WorldLayerRecord> layers;
    std::string terrainReference; // fields only
    std::string dungeonName;      // dungeons only
    std::array<WorldPlacementList, 7> placements;
    std::optional<WorldEnvironment> contents;
    std::uint64_t trailingBytes = 0; // bytes of an original file left after its placements

    bool operator==(const WorldFile&) const = default;
};

// ---- Dungeon geometry --------------------------------------------------------------------

struct DungeonVertexRecord // 44 bytes: the position, then eight words copied as stored
{
    CookedVec3 position;
    std::array<std::uint32_t, 8> words{};

    bool operator==(const DungeonVertexRecord&) const = default;
};

struct DungeonMeshRecord
{
    std::int32_t value = 0; // the mesh's lightmap
    std::vector<DungeonVertexRecord> vertices;
    std::vector<std::uint16_t> indices;

    bool operator==(const DungeonMeshRecord&) const = default;
};

struct DungeonObjectRecord
{
    std::int32_t texture = 0; // index into the texture names
    std::vector<DungeonMeshRecord> meshes;

    bool operator==(const DungeonObjectRecord&) const = default;
};

// One octree node. Nodes are stored depth first: a node is followed by the subtrees of its
// children, in the order of the set bits of childMask, lowest first.
struct DungeonNodeRecord
{
    CookedVec3 nodeVector;
    std::array<CookedVec3, 4> corners{};
    std::vector<DungeonObjectRecord> objects;
    bool hasCollision = false;
    std::vector<CookedVec3> collisionPositions;
    std::vector<std::uint16_t> collisionIndices;
    std::uint8_t childMask = 0;

    bool operator==(const DungeonNodeRecord&) const = default;
};

struct DungeonGeometry
{
    CookedVec3 firstVector;
    CookedVec3 secondVector;
    std::vector<std::string> textureNames;
    std::int32_t lightmapCount = 0;
    std::vector<DungeonNodeRecord> nodes;

    bool operator==(const DungeonGeometry&) const = default;
};

// ---- Static models -----------------------------------------------------------------------

struct StaticVertexRecord // 36 bytes: the position, then six words copied as stored
{
    CookedVec3 position;
    std::array<std::uint32_t, 6> words{};

    bool operator==(const StaticVertexRecord&) const = default;
};

struct StaticMeshRecord
{
    std::string texture;
    std::vector<StaticVertexRecord> vertices;
    std::vector<std::uint16_t> indices;

    bool operator==(const StaticMeshRecord&) const = default;
};

struct StaticCollisionRecord
{
    std::vector<CookedVec3> positions;
    std::vector<std::uint16_t> indices;

    bool operator==(const StaticCollisionRecord&) const = default;
};

// A static model with collision. vector1 and scalar are its bounding sphere, vector3 and
// vector4 its box, vector5 and vector6 its collision box.
struct QmodModel
{
    CookedVec3 vector1;
    float scalar = 0.0f;
    CookedVec3 vector3;
    CookedVec3 vector4;
    std::vector<StaticMeshRecord> meshes;
    CookedVec3 vector5;
    CookedVec3 vector6;
    std::vector<StaticCollisionRecord> collisions;

    bool operator==(const QmodModel&) const = default;
};

} // namespace native
