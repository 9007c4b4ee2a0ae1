/*
 * Turns the bytes of dungeon geometry and static models into records, reading strictly front to
 * back through one AssetCursor. A dungeon is a header with texture names followed by an octree
 * stored depth first; a model is a flat list of render meshes followed by collision meshes. Counts
 * are read with an upper limit, broken rules throw std::runtime_error, and bytes left over at the
 * end are refused. The two asset functions at the end choose between this layout and the cooked
 * one by the tag in the data.
 */
#include "client/world/dungeon_geometry.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_world_geometry.h"
#include "client/foundation/game_text.h"
#include "client/world/asset_cursor.h"

#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint32_t kMaxParts = 10000;
// Triangles use 16-bit indices, which reach 0 to 65535, so a larger vertex list could not be
// addressed in full.
constexpr std::uint32_t kMaxVertices = 65536;
constexpr std::uint32_t kMaxTriangles = 500000;
constexpr std::size_t kMaxNodes = 10000;
constexpr std::size_t kMaxDepth = 32;
constexpr std::int32_t kMaxLightmaps = 1024;
constexpr std::uint32_t kMaxModelNameLength = 4096;

[[noreturn]] void Fail(const char* text)
{
    throw std::runtime_error(text);
}

std::vector<std::uint16_t> ReadTriangles(AssetCursor& cursor)
{
    // Six bytes make one triangle: three indices of two bytes. The sizes given to the other
    // readCount calls are likewise the least bytes one element takes up.
    const std::uint32_t triangles = cursor.readCount(kMaxTriangles, 6);
    std::vector<std::uint16_t> indices(std::size_t{triangles} * 3);
    for (std::uint16_t& index : indices)
    {
        index = cursor.readU16();
    }
    return indices;
}

std::vector<CookedVec3> ReadCollisionPositions(AssetCursor& cursor)
{
    const std::uint32_t count = cursor.readCount(kMaxVertices, 12);
    std::vector<CookedVec3> positions;
    positions.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        positions.push_back(ReadVertexPosition(cursor, true, i, count));
    }
    return positions;
}

// Keeps the words as raw 32-bit values; nothing here interprets them.
template <std::size_t Words>
std::array<std::uint32_t, Words> ReadWords(AssetCursor& cursor)
{
    std::array<std::uint32_t, Words> words{};
    for (std::uint32_t& word : words)
    {
        word = cursor.readU32();
    }
    return words;
}

} // namespace

// Adds the vertex's place in its list to a read error. The collision flag changes only the wording
// of that message, and the index counts from 0.
CookedVec3 ReadVertexPosition(AssetCursor& cursor, bool collision, std::size_t index, std::size_t count)
{
    try
    {
        return cursor.readVector();
    }
    catch (const std::runtime_error& error)
    {
        throw std::runtime_error(std::string(collision ? "Collision" : "Render") + " vertex " +
                                 std::to_string(index) + " of " + std::to_string(count) + ": " + error.what());
    }
}

void ReadDungeonNode(AssetCursor& cursor, DungeonGeometry& geometry, std::size_t depth)
{
    // The root has depth 0, so 33 levels are allowed. The size is tested before the append, which
    // caps the list at exactly 10000 nodes.
    if (depth > kMaxDepth || geometry.nodes.size() >= kMaxNodes)
    {
        Fail("Login DG octree budget exceeded");
    }
    // Appended first so a parent always precedes its children.
    const std::size_t at = geometry.nodes.size();
    // Reserves the slot now and fills a local node instead; the finished node moves into the slot
    // before any child is read.
    geometry.nodes.emplace_back();
    DungeonNodeRecord node;
    node.nodeVector = cursor.readVector();
    for (CookedVec3& corner : node.corners)
    {
        corner = cursor.readVector();
    }
    // An object takes at least 8 bytes, its texture index and its mesh count.
    const std::uint32_t objectCount = cursor.readCount(kMaxParts, 8);
    node.objects.reserve(objectCount);
    for (std::uint32_t o = 0; o < objectCount; ++o)
    {
        DungeonObjectRecord object;
        const std::uint32_t texture = cursor.readU32();
        // Compared while still unsigned, so a huge value is refused rather than turning negative
        // in the cast below. The texture names must have been read first; with an empty list no
        // object is accepted.
        if (texture >= geometry.textureNames.size())
        {
            Fail("Invalid login DG texture index");
        }
        object.texture = static_cast<std::int32_t>(texture);
        // Twelve bytes are the least for a mesh: its value, a vertex count and a triangle count,
        // both of which may be zero.
        const std::uint32_t meshCount = cursor.readCount(kMaxParts, 12);
        object.meshes.reserve(meshCount);
        for (std::uint32_t m = 0; m < meshCount; ++m)
        {
            DungeonMeshRecord mesh;
            mesh.value = cursor.readI32();
            // 44 bytes per vertex: 12 for the position and 8 words of 4 bytes.
            const std::uint32_t vertexCount = cursor.readCount(kMaxVertices, 44);
            mesh.vertices.reserve(vertexCount);
            for (std::uint32_t v = 0; v < vertexCount; ++v)
            {
                DungeonVertexRecord vertex;
                vertex.position = ReadVertexPosition(cursor, false, v, vertexCount);
                vertex.words = ReadWords<8>(cursor);
                mesh.vertices.push_back(vertex);
            }
            mesh.indices = ReadTriangles(cursor);
            object.meshes.push_back(std::move(mesh));
        }
        node.objects.push_back(std::move(object));
    }
    // Without the flag no collision lists follow in the data, and the next value is already the
    // first child flag.
    const std::uint32_t collision = cursor.readU32();
    if (collision > 1)
    {
        Fail("Unsupported login DG collision flag");
    }
    if (collision == 1)
    {
        node.hasCollision = true;
        node.collisionPositions = ReadCollisionPositions(cursor);
        node.collisionIndices = ReadTriangles(cursor);
    }
    // Has to come before the child loop, because moving the node in later would overwrite the
    // childMask bits set there.
    geometry.nodes[at] = std::move(node);
    for (int child = 0; child < 8; ++child)
    {
        // Each flag is followed at once by that child's whole subtree, so the next flag can only
        // be read after the recursion returns. Children 0 and 3 give a mask of 1 + 8 = 9.
        const std::int32_t flag = cursor.readI32();
        if (flag < 0)
        {
            Fail("Negative login DG child flag");
        }
        if (flag != 0)
        {
            // Through the position: reading the child grows the node list.
            geometry.nodes[at].childMask = static_cast<std::uint8_t>(geometry.nodes[at].childMask | 1u << child);
            ReadDungeonNode(cursor, geometry, depth + 1);
        }
    }
}

DungeonGeometry ReadDungeonGeometry(std::span<const std::uint8_t> bytes)
{
    CheckLoginAssetSize(bytes.size());
    AssetCursor cursor(bytes);
    DungeonGeometry geometry;
    geometry.firstVector = cursor.readVector();
    geometry.secondVector = cursor.readVector();
    geometry.textureNames = ReadReferenceList(cursor);
    geometry.lightmapCount = cursor.readI32();
    if (geometry.lightmapCount > kMaxLightmaps)
    {
        Fail("Login DG lightmap count budget exceeded");
    }
    const std::int32_t root = cursor.readI32();
    if (root < 0)
    {
        Fail("Negative login DG root flag");
    }
    // A root flag of zero is valid and gives a geometry without nodes.
    if (root != 0)
    {
        ReadDungeonNode(cursor, geometry, 0);
    }
    // Leftover bytes mean the data did not match this layout, even if each single read succeeded.
    if (cursor.remaining() != 0)
    {
        Fail("Unknown trailing login geometry bytes");
    }
    return geometry;
}

// Builds the path in a folder named after the dungeon, next to the dungeon itself. For
// "maps/hall.dg" and index 3 the base is "hall" and the result is "maps\hall\hall_L3.dds": the
// last separator becomes a backslash, while earlier ones stay as they were.
std::u16string DungeonLightmapPath(std::u16string_view dgPath, std::int32_t index)
{
    const std::size_t slash = dgPath.find_last_of(u"\\/");
    const std::u16string_view name = slash == std::u16string_view::npos ? dgPath : dgPath.substr(slash + 1);
    if (name.size() < 3)
    {
        throw std::runtime_error("DG name too short for its lightmap base: " + WideToUtf8(name));
    }
    // Cuts three characters whatever they are; the extension itself is not compared.
    const std::u16string base(name.substr(0, name.size() - 3));
    const std::string number = std::to_string(index);
    std::u16string path;
    if (slash != std::u16string_view::npos)
    {
        path = std::u16string(dgPath.substr(0, slash)) + u"\\";
    }
    // The number consists of ASCII characters only, so copying it char by char into UTF-16 keeps
    // it intact.
    return path + base + u"\\" + base + u"_L" + std::u16string(number.begin(), number.end()) + u".dds";
}

QmodModel ReadQmodModel(std::span<const std::uint8_t> bytes)
{
    CheckLoginAssetSize(bytes.size());
    AssetCursor cursor(bytes);
    QmodModel model;
    model.vector1 = cursor.readVector();
    model.scalar = cursor.readScalar();
    model.vector3 = cursor.readVector();
    model.vector4 = cursor.readVector();
    const std::uint32_t meshCount = cursor.readCount(kMaxParts, 12);
    model.meshes.reserve(meshCount);
    for (std::uint32_t m = 0; m < meshCount; ++m)
    {
        StaticMeshRecord mesh;
        const std::uint32_t nameLength = cursor.readCount(kMaxModelNameLength, 1);
        const auto* field = cursor.bytes().data() + cursor.offset();
        // The name ends at the first zero byte or, without one, fills the whole field. An 8-byte
        // field holding "a.dds", a zero and two more bytes gives "a.dds".
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, nameLength));
        mesh.texture.assign(reinterpret_cast<const char*>(field),
                            end == nullptr ? nameLength : static_cast<std::size_t>(end - field));
        // The scan above did not move the cursor. The full field is skipped, including what
        // follows the zero byte, or the vertex count would be read from the wrong place.
        cursor.skip(nameLength);
        for (const char c : mesh.texture)
        {
            // Made unsigned first: where char is signed, bytes from 128 up would be negative and
            // wrongly fall under the limit of 32.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127)
            {
                Fail("Control character in login reference");
            }
        }
        // 36 bytes per vertex: 12 for the position and 6 words of 4 bytes, two words fewer than in
        // a dungeon.
        const std::uint32_t vertexCount = cursor.readCount(kMaxVertices, 36);
        mesh.vertices.reserve(vertexCount);
        for (std::uint32_t v = 0; v < vertexCount; ++v)
        {
            StaticVertexRecord vertex;
            vertex.position = ReadVertexPosition(cursor, false, v, vertexCount);
            vertex.words = ReadWords<6>(cursor);
            mesh.vertices.push_back(vertex);
        }
        mesh.indices = ReadTriangles(cursor);
        model.meshes.push_back(std::move(mesh));
    }
    model.vector5 = cursor.readVector();
    model.vector6 = cursor.readVector();
    const std::uint32_t collisionCount = cursor.readCount(kMaxParts, 8);
    model.collisions.reserve(collisionCount);
    for (std::uint32_t c = 0; c < collisionCount; ++c)
    {
        StaticCollisionRecord collision;
        collision.positions = ReadCollisionPositions(cursor);
        collision.indices = ReadTriangles(cursor);
        model.collisions.push_back(std::move(collision));
    }
    if (cursor.remaining() != 0)
    {
        Fail("Unknown trailing login geometry bytes");
    }
    return model;
}

// Both kinds of cooked asset carry the same tag, so it separates cooked from raw data but not a
// dungeon from a model. The caller has to pick the matching function.
DungeonGeometry ReadDungeonGeometryAsset(std::span<const std::uint8_t> bytes)
{
    return CookedBlob::hasTag(bytes, "NMSH") ? ReadCookedDungeonGeometry(bytes) : ReadDungeonGeometry(bytes);
}

QmodModel ReadStaticModelAsset(std::span<const std::uint8_t> bytes)
{
    return CookedBlob::hasTag(bytes, "NMSH") ? ReadCookedStaticModel(bytes) : ReadQmodModel(bytes);
}

// Adds up the list sizes over all meshes. The box is copied from the two vectors stored in the
// model, not computed from the collision positions.
QmodModelSummary SummarizeQmodModel(const QmodModel& model)
{
    QmodModelSummary summary;
    for (const StaticCollisionRecord& collision : model.collisions)
    {
        summary.collisionPositions += static_cast<std::uint32_t>(collision.positions.size());
    }
    for (const StaticMeshRecord& mesh : model.meshes)
    {
        summary.renderVertices += static_cast<std::uint32_t>(mesh.vertices.size());
    }
    summary.collisionBoxMin = model.vector5;
    summary.collisionBoxMax = model.vector6;
    return summary;
}

} // namespace native
