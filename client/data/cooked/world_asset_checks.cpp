/*
 * Checks world, dungeon and static model records before use, reading them without changing them.
 * CheckWorldRecord, CheckDungeonGeometry and CheckStaticModel each walk one kind of record from
 * the outside in and hand single values to the small scalar, vector, reference and count checks.
 * The first broken rule found here throws std::runtime_error, so returning normally is the sign of
 * success. Lists are measured against a fixed limit before their elements are walked, and an asset
 * list is checked before the rows that index into it.
 */
#include "client/data/cooked/world_asset_checks.h"

#include "client/data/asset_name.h"
#include "client/foundation/game_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace native
{
namespace
{

constexpr std::size_t kReferenceWidth = 256;
constexpr std::size_t kModelTextureWidth = 4096;
constexpr std::size_t kMaxNames = 10000;
constexpr std::size_t kMaxRows = 100000;
constexpr std::size_t kMaxParts = 10000;
constexpr std::size_t kMaxVertices = 65536;
constexpr std::size_t kMaxTriangles = 500000;
// The root counts as depth 0 and depth 32 still passes, so a tree may be 33 levels deep. The limit
// also bounds the recursion of WalkOctree.
constexpr std::size_t kMaxOctreeDepth = 32;
constexpr std::int32_t kMaxLightmaps = 1024;

[[noreturn]] void Fail(const char* text)
{
    throw std::runtime_error(text);
}

// The maximum itself is allowed: 10000 names pass, 10001 throw.
void CheckCount(std::size_t count, std::size_t maximum)
{
    if (count > maximum)
    {
        Fail("Invalid login asset count");
    }
}


// Counts bytes, not characters, and a text that fills its field exactly passes.
void CheckLength(std::string_view text, std::size_t width)
{
    if (text.size() > width)
    {
        Fail("Login reference longer than its field");
    }
}

void CheckVector(const CookedVec3& vector)
{
    CheckAssetScalar(vector.x);
    CheckAssetScalar(vector.y);
    CheckAssetScalar(vector.z);
}

void CheckNames(const std::vector<std::string>& names)
{
    CheckReferenceList(names);
}

void CheckFieldTerrain(const WorldFile& world)
{
    const std::uint32_t extent = world.terrainExtent;
    // The grid has one sample for every two units of extent plus a closing one: extent 256 needs
    // terrainSize 129. An odd extent is refused because the halving would drop its remainder.
    if (extent < 2 || extent > 2048 || extent % 2 != 0 || world.terrainSize != extent / 2 + 1)
    {
        Fail("Unsupported field terrain extent (even, 2..2048 required)");
    }
    // Widening the first factor makes the product a size_t. The extent rule above keeps it small:
    // at extent 2048 the side is 1025 and the grid holds 1050625 samples.
    const std::size_t samples = std::size_t{world.terrainSize} * world.terrainSize;
    if (world.heights.size() != samples || world.materials.size() != samples)
    {
        Fail("Field terrain samples do not fill its grid");
    }
    if (world.layers.empty() || world.layers.size() > 255)
    {
        Fail("Selection terrain has no material layers");
    }
    // Single slots may be empty, but a terrain whose slots are all without a texture is refused
    // after the loop.
    bool anyNamed = false;
    for (const WorldLayerRecord& layer : world.layers)
    {
        CheckFieldMaterialSlot(layer);
        anyNamed = anyNamed || !layer.texture.empty();
    }
    if (!anyNamed)
    {
        Fail("Field terrain has no active materials");
    }
    CheckReference(world.terrainReference, kReferenceWidth);
    // An empty reference is accepted, so the path check must be skipped for it.
    if (!world.terrainReference.empty())
    {
        CheckTerrainAssetPath(world.terrainReference);
    }
}

void CheckContents(const WorldEnvironment& contents)
{
    CheckNames(contents.maniAssets);
    CheckCount(contents.maniRows.size(), kMaxRows);
    for (const WorldManiRow& row : contents.maniRows)
    {
        for (const CookedVec3& vector : row.vectors)
        {
            CheckVector(vector);
        }
    }
    CheckReference(contents.maniText, kReferenceWidth);
    CheckCount(contents.effects.size(), kMaxRows);
    for (const WorldEffectRow& row : contents.effects)
    {
        for (const CookedVec3& vector : row.vectors)
        {
            CheckVector(vector);
        }
    }
    CheckCount(contents.objects.size(), kMaxRows);
    for (const WorldObjectRecord& object : contents.objects)
    {
        CheckReference(object.name, kReferenceWidth);
        CheckVector(object.placement.position);
        CheckVector(object.placement.directionA);
        CheckVector(object.placement.directionB);
    }

    CheckNames(contents.musicAssets);
    CheckCount(contents.musicZones.size(), kMaxRows);
    for (const WorldMusicZone& zone : contents.musicZones)
    {
        CheckVector(zone.minimum);
        CheckVector(zone.maximum);
        CheckAssetScalar(zone.rotation);
        // Here -1 is accepted as a zone without an asset index. The cast turns other negative
        // values into huge ones, -2 into 4294967294, so the one comparison rejects both ends of
        // the range. The list was capped at 10000 names above.
        if (zone.music != -1 && static_cast<std::uint32_t>(zone.music) >= contents.musicAssets.size())
        {
            Fail("World music reference is outside its asset list");
        }
    }
    CheckNames(contents.soundAssets);
    CheckCount(contents.soundZones.size(), kMaxRows);
    for (const WorldSoundZone& zone : contents.soundZones)
    {
        CheckVector(zone.first);
        CheckVector(zone.second);
        CheckCount(zone.sounds.size(), kMaxRows);
    }
    CheckCount(contents.ambientSounds.size(), kMaxRows);
    for (const WorldAmbientSound& sound : contents.ambientSounds)
    {
        CheckVector(sound.position);
        CheckAssetScalar(sound.scalar);
        // Unlike a music zone, an ambient sound has no -1 exception: it must index an existing
        // asset, and with an empty sound list a single ambient sound fails.
        if (static_cast<std::uint32_t>(sound.sound) >= contents.soundAssets.size())
        {
            Fail("World ambient sound reference is outside its asset list");
        }
    }

    CheckCount(contents.portals.size(), kMaxRows);
    for (const WorldPortal& portal : contents.portals)
    {
        CheckVector(portal.first);
        CheckVector(portal.second);
        CheckAssetScalar(portal.scalar);
        CheckVector(portal.third);
    }
    CheckCount(contents.namedBoxes.size(), kMaxRows);
    for (const WorldNamedBox& box : contents.namedBoxes)
    {
        CheckVector(box.first);
        CheckVector(box.second);
        CheckAssetScalar(box.scalar);
        // Looser than CheckReference: apart from the length, just a zero byte is refused, so other
        // control bytes may occur in a box name.
        if (box.name.size() > kReferenceWidth || box.name.find('\0') != std::string::npos)
        {
            Fail("World named box name does not fit its field");
        }
    }
    CheckCount(contents.npcs.size(), kMaxRows);
    for (const WorldNpcRow& npc : contents.npcs)
    {
        CheckVector(npc.position);
    }

    for (const std::string& name : contents.skyNames)
    {
        CheckReference(name, kReferenceWidth);
    }
    for (const CookedVec3& colour : contents.colours)
    {
        CheckVector(colour);
    }
    CheckAssetScalar(contents.sceneValue1);
    CheckAssetScalar(contents.sceneValue2);
}

// Takes the number of indices, three per triangle, while the limit counts triangles: up to 1500000
// indices pass. The caller supplies the message for a list that ends inside a triangle.
void CheckTriangles(std::size_t indexCount, const char* incomplete)
{
    if (indexCount % 3 != 0)
    {
        Fail(incomplete);
    }
    CheckCount(indexCount / 3, kMaxTriangles);
}

void CheckPositions(const std::vector<CookedVec3>& positions)
{
    CheckCount(positions.size(), kMaxVertices);
    for (const CookedVec3& position : positions)
    {
        CheckVector(position);
    }
}

// Walks the subtree stored from node `index` on and returns the index after it.
std::size_t WalkOctree(const std::vector<DungeonNodeRecord>& nodes, std::size_t index, std::size_t depth)
{
    // Must come before nodes[index] is read: a mask that promises more children than are stored
    // leads to an index equal to nodes.size(), which ends here.
    if (depth > kMaxOctreeDepth || index >= nodes.size())
    {
        Fail("Login DG octree budget exceeded");
    }
    // Nodes are stored parent first, each child followed by its whole subtree, so the index
    // returned for one child is where the next begins. A root with mask 3 and two leaves visits 0,
    // 1 and 2 and returns 3.
    std::size_t next = index + 1;
    for (int child = 0; child < 8; ++child)
    {
        if ((nodes[index].childMask >> child & 1) != 0)
        {
            next = WalkOctree(nodes, next, depth + 1);
        }
    }
    return next;
}

} // namespace

void CheckAssetScalar(float value)
{
    // Positions of the original formats never leave +-1000000; anything beyond is damage.
    if (!std::isfinite(value) || std::fabs(value) > 1000000.0f)
    {
        // The longest finite float prints as 39 digits, a point and six decimals, 47 characters
        // with its sign, so 64 bytes are enough.
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        throw std::runtime_error(std::string("Invalid login asset scalar: ") + text);
    }
}

// A reference holds game text: bytes below 32 and 127 never occur in it.
void CheckReference(std::string_view text, std::size_t width)
{
    CheckLength(text, width);
    for (const char c : text)
    {
        // Where char is signed, bytes from 128 up are negative and would count as below 32.
        // Without the cast, multi-byte game text would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
        {
            Fail("Control character in login reference");
        }
    }
}

void CheckReferenceList(const std::vector<std::string>& names)
{
    CheckCount(names.size(), kMaxNames);
    for (const std::string& name : names)
    {
        CheckReference(name, kReferenceWidth);
    }
}

// The validated result is discarded; the call is made for its check alone.
void CheckTerrainAssetPath(std::string_view name)
{
    (void)ValidateAssetPath(GameTextToWide(name));
}

void CheckFieldMaterialSlot(const WorldLayerRecord& slot)
{
    CheckReference(slot.texture, kReferenceWidth);
    CheckAssetScalar(slot.tiling);
    CheckReference(slot.reference, kReferenceWidth);
    // A slot is active when it names a texture. An active slot needs a valid path and a tiling
    // above 0, and its reference is optional; an empty slot must have no reference, while its
    // tiling need only pass the scalar check.
    if (!slot.texture.empty())
    {
        CheckTerrainAssetPath(slot.texture);
        if (!(slot.tiling > 0))
        {
            Fail("Field terrain material tiling does not match its active slot");
        }
        if (!slot.reference.empty())
        {
            CheckTerrainAssetPath(slot.reference);
        }
    }
    else if (!slot.reference.empty())
    {
        Fail("Empty field material slot has an associated reference");
    }
}

void CheckWorldRecord(const WorldFile& world)
{
    // The two kinds of world exclude each other: a field is checked for its terrain, any other
    // world for its dungeon name. Placements and contents below are checked for both.
    if (world.isField)
    {
        CheckFieldTerrain(world);
    }
    else
    {
        CheckReference(world.dungeonName, kReferenceWidth);
    }
    for (const WorldPlacementList& list : world.placements)
    {
        CheckNames(list.names);
        CheckCount(list.rows.size(), kMaxRows);
        for (const WorldPlacementRow& row : list.rows)
        {
            CheckVector(row.position);
            CheckVector(row.directionA);
            CheckVector(row.directionB);
        }
    }
    // Contents are optional, and a world without them is valid.
    if (world.contents)
    {
        CheckContents(*world.contents);
    }
}

void CheckDungeonGeometry(const DungeonGeometry& geometry)
{
    CheckVector(geometry.firstVector);
    CheckVector(geometry.secondVector);
    CheckNames(geometry.textureNames);
    if (geometry.lightmapCount > kMaxLightmaps)
    {
        Fail("Login DG lightmap count budget exceeded");
    }
    CheckCount(geometry.nodes.size(), kMaxParts);
    for (const DungeonNodeRecord& node : geometry.nodes)
    {
        CheckVector(node.nodeVector);
        for (const CookedVec3& corner : node.corners)
        {
            CheckVector(corner);
        }
        CheckCount(node.objects.size(), kMaxParts);
        for (const DungeonObjectRecord& object : node.objects)
        {
            // The cast makes a negative index huge, so -1 is refused too: each object needs a
            // texture from the list checked above.
            if (static_cast<std::uint32_t>(object.texture) >= geometry.textureNames.size())
            {
                Fail("Invalid login DG texture index");
            }
            CheckCount(object.meshes.size(), kMaxParts);
            for (const DungeonMeshRecord& mesh : object.meshes)
            {
                CheckCount(mesh.vertices.size(), kMaxVertices);
                for (const DungeonVertexRecord& vertex : mesh.vertices)
                {
                    CheckVector(vertex.position);
                }
                CheckTriangles(mesh.indices.size(), "DG triangle list is incomplete");
            }
        }
        // Works in one direction: collision data without the flag is refused, but a set flag with
        // empty lists passes.
        if (!node.hasCollision && (!node.collisionPositions.empty() || !node.collisionIndices.empty()))
        {
            Fail("DG collision without its flag");
        }
        CheckPositions(node.collisionPositions);
        CheckTriangles(node.collisionIndices.size(), "DG collision triangle list is incomplete");
    }
    // One walk from node 0 has to use up the whole list. With three nodes and a root mask of 1
    // over a leaf, the walk returns 2 and the third node is an orphan. An empty list is valid and
    // must skip the walk, which would fail at index 0.
    if (!geometry.nodes.empty() && WalkOctree(geometry.nodes, 0, 0) != geometry.nodes.size())
    {
        Fail("DG nodes outside the octree");
    }
}

void CheckStaticModel(const QmodModel& model)
{
    CheckVector(model.vector1);
    CheckAssetScalar(model.scalar);
    CheckVector(model.vector3);
    CheckVector(model.vector4);
    CheckVector(model.vector5);
    CheckVector(model.vector6);
    CheckCount(model.meshes.size(), kMaxParts);
    CheckCount(model.collisions.size(), kMaxParts);
    for (const StaticMeshRecord& mesh : model.meshes)
    {
        // Model textures get the wider limit of 4096 bytes instead of the 256 used for world
        // references.
        CheckReference(mesh.texture, kModelTextureWidth);
        CheckCount(mesh.vertices.size(), kMaxVertices);
        for (const StaticVertexRecord& vertex : mesh.vertices)
        {
            CheckVector(vertex.position);
        }
        CheckTriangles(mesh.indices.size(), "QMOD triangle list is incomplete");
    }
    for (const StaticCollisionRecord& collision : model.collisions)
    {
        CheckPositions(collision.positions);
        CheckTriangles(collision.indices.size(), "QMOD collision triangle list is incomplete");
    }
}

} // namespace native
