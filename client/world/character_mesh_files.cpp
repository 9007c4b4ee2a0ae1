/*
 * Parses character meshes and item attachments into the same record, so later code need not know
 * which kind of file a mesh came from. The two public readers send cooked bytes to the cooked
 * reader and everything else to the parsers here. Those pull fields one after another from a
 * cursor, whose position is the only thing linking the steps, so the reads must stay in file
 * order. Vertices are complete before triangles are read, because each index is checked against
 * the vertex list.
 */
#include "client/world/character_mesh_files.h"

#include "client/data/cooked/cooked_skinned_meshes.h"
#include "client/world/character_asset_reading.h"

#include <bit>
#include <stdexcept>

namespace native
{
namespace
{

// Lead values of a 3DC file: below this a prefix length, then the two vertex forms.
constexpr std::int32_t kShortVertexLead = 333;
constexpr std::int32_t kLongVertexLead = 444;

// The vertex stores its floats as 32-bit words, so the bits are carried over unchanged; a numeric
// conversion would turn 0.5 into 0.
std::uint32_t MeshFloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

CookedMat4 MeshIdentityMatrix()
{
    CookedMat4 identity;
    identity.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return identity;
}

// Layout of the 48-byte vertex: head = position, weight 0; tail = normal, u, v, weights 1, 2.
SkinnedMeshVertex MakeMeshVertex(const std::array<float, 3>& position, const std::array<float, 3>& weights,
                                 const std::array<float, 3>& normal, float u, float v)
{
    SkinnedMeshVertex vertex;
    vertex.head = {MeshFloatBits(position[0]), MeshFloatBits(position[1]), MeshFloatBits(position[2]),
                   MeshFloatBits(weights[0])};
    vertex.tail = {MeshFloatBits(normal[0]), MeshFloatBits(normal[1]), MeshFloatBits(normal[2]), MeshFloatBits(u),
                   MeshFloatBits(v), MeshFloatBits(weights[1]), MeshFloatBits(weights[2])};
    return vertex;
}

std::array<float, 3> ReadMeshTriple(CharacterAssetCursor& cursor)
{
    std::array<float, 3> values{};
    for (float& value : values)
    {
        value = cursor.readF32();
    }
    return values;
}

CookedVec3 ReadMeshVec3(CharacterAssetCursor& cursor)
{
    CookedVec3 value;
    value.x = cursor.readF32();
    value.y = cursor.readF32();
    value.z = cursor.readF32();
    return value;
}

// Needs mesh.vertices filled first, since that list bounds the indices. The caller supplies both
// error texts so that character and item files report their own wording.
void ReadMeshTriangles(CharacterAssetCursor& cursor, SkinnedMeshRecord& mesh, const char* empty,
                       const char* missingVertex)
{
    // Six bytes a triangle: three 16-bit indices.
    const std::uint32_t triangles = ReadCharacterCount(cursor, kMaxCharacterMeshTriangles, 6);
    if (triangles == 0)
    {
        throw std::runtime_error(empty);
    }
    mesh.indices.reserve(std::size_t{triangles} * 3);
    for (std::size_t i = 0; i < std::size_t{triangles} * 3; ++i)
    {
        const std::uint16_t index = cursor.readU16();
        // With 100 vertices, 99 is the last index accepted. The vertex limit of 65536 is also as
        // many vertices as a 16-bit index can address.
        if (index >= mesh.vertices.size())
        {
            throw std::runtime_error(missingVertex);
        }
        mesh.indices.push_back(index);
    }
}

SkinnedMeshRecord ReadOriginalCharacterMesh(std::span<const std::uint8_t> bytes)
{
    CheckCharacterAssetSize(bytes);
    CharacterAssetCursor cursor(bytes);
    const std::int32_t lead = cursor.readI32();
    if (lead < 0)
    {
        throw std::runtime_error("Invalid 3DC prefix length");
    }
    // The first word is either a prefix length or a layout mark. A value from 0 to 332 skips that
    // many bytes and implies the short vertex form, so 20 skips 20 bytes; 333 means short and 444
    // long, both without a prefix. Everything else, such as 334, is refused.
    if (lead < kShortVertexLead)
    {
        SkipCharacterBytes(cursor, static_cast<std::uint64_t>(lead));
    }
    else if (lead != kShortVertexLead && lead != kLongVertexLead)
    {
        throw std::runtime_error("Unsupported 3DC vertex layout");
    }
    const bool longVertices = lead == kLongVertexLead;

    SkinnedMeshRecord mesh;
    // A bone takes 64 bytes here, the sixteen floats of its inverse bind matrix.
    const std::uint32_t bones = ReadCharacterCount(cursor, kMaxSkeletonBones, 64);
    if (bones == 0)
    {
        throw std::runtime_error("Character mesh has no skeleton");
    }
    mesh.inverseBind.resize(bones);
    for (CookedMat4& matrix : mesh.inverseBind)
    {
        for (float& value : matrix.m)
        {
            value = cursor.readF32();
        }
    }

    // The long vertex is twelve 4-byte words: position, three weights, the bone word, normal, u
    // and v. The short one stores a single weight, which leaves ten words, or 40 bytes.
    const std::uint32_t vertexCount = ReadCharacterCount(cursor, kMaxCharacterMeshVertices, longVertices ? 48 : 40);
    if (vertexCount == 0)
    {
        throw std::runtime_error("Character mesh has no vertices");
    }
    mesh.vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i)
    {
        const std::array<float, 3> position = ReadMeshTriple(cursor);
        std::array<float, 3> weights{};
        if (longVertices)
        {
            weights = ReadMeshTriple(cursor);
        }
        else
        {
            weights[0] = cursor.readF32();
            // The short form's second weight is whatever the first leaves, so 0.75 gives 0.25, and
            // the third stays 0. A first weight of 1 makes the second exactly 0, and the slot loop
            // below then ignores its bone.
            weights[1] = 1.0f - weights[0];
        }
        const std::uint32_t boneWord = cursor.readU32();
        const std::array<float, 3> normal = ReadMeshTriple(cursor);
        const float u = cursor.readF32();
        const float v = cursor.readF32();
        SkinnedMeshVertex vertex = MakeMeshVertex(position, weights, normal, u, v);
        // Slot 0 is checked whatever its weight. Skipping the weightless later slots lets a file
        // load even when their unused bytes name bones the skeleton lacks.
        for (std::size_t slot = 0; slot < 3; ++slot)
        {
            // A slot without weight keeps no bone; a NaN weight is not exactly 0 and counts.
            if (slot > 0 && weights[slot] == 0.0f)
            {
                continue;
            }
            // Each slot has its own byte of the word, lowest first: 0x00000503 gives bones 3, 5
            // and 0. The top byte is not read.
            const auto bone = static_cast<std::uint8_t>(boneWord >> (8 * slot));
            if (bone >= bones)
            {
                throw std::runtime_error("Invalid character vertex bone index");
            }
            vertex.bones[slot] = bone;
        }
        mesh.vertices.push_back(vertex);
    }
    ReadMeshTriangles(cursor, mesh, "Character mesh has no triangles", "Character triangle references a missing vertex");
    return mesh;
}

SkinnedMeshRecord ReadOriginalItemAttachment(std::span<const std::uint8_t> bytes)
{
    CheckCharacterAssetSize(bytes);
    CharacterAssetCursor cursor(bytes);
    (void)ReadCharacterReference(cursor); // the mesh's own name, checked like every reference

    SkinnedMeshRecord mesh;
    // An item vertex is eight floats, 32 bytes: position, normal, u and v, with neither weights
    // nor bones.
    const std::uint32_t vertexCount = ReadCharacterCount(cursor, kMaxCharacterMeshVertices, 32);
    if (vertexCount == 0)
    {
        throw std::runtime_error("Item attachment has no vertices");
    }
    mesh.vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i)
    {
        const std::array<float, 3> position = ReadMeshTriple(cursor);
        const std::array<float, 3> normal = ReadMeshTriple(cursor);
        const float u = cursor.readF32();
        const float v = cursor.readF32();
        mesh.vertices.push_back(MakeMeshVertex(position, {1.0f, 0.0f, 0.0f}, normal, u, v));
    }
    ReadMeshTriangles(cursor, mesh, "Item attachment has no triangles", "Item triangle references a missing vertex");

    // One to seven bytes after the triangles are no animation block.
    if (cursor.remaining() >= 8)
    {
        mesh.value = static_cast<std::int32_t>(cursor.readU32());
        // A frame holds its own 4-byte value, then position and normal for every vertex at 24
        // bytes each, so 100 vertices make 2404 bytes a frame. No vertex count is stored per
        // frame; the mesh's own is used throughout.
        const std::uint32_t frames =
            ReadCharacterCount(cursor, kMaxVertexAnimationFrames, std::uint64_t{24} * vertexCount + 4);
        mesh.frames.reserve(frames);
        for (std::uint32_t f = 0; f < frames; ++f)
        {
            SkinnedMeshFrame frame;
            frame.value = static_cast<std::int32_t>(cursor.readU32());
            frame.positions.reserve(vertexCount);
            frame.normals.reserve(vertexCount);
            for (std::uint32_t i = 0; i < vertexCount; ++i)
            {
                // The file alternates position and normal vertex by vertex, while the record keeps
                // two lists; entry i of both belongs to vertex i.
                frame.positions.push_back(ReadMeshVec3(cursor));
                frame.normals.push_back(ReadMeshVec3(cursor));
            }
            mesh.frames.push_back(std::move(frame));
        }
    }
    // The vertices name bone 0, so the skeleton must have one entry; the identity leaves their
    // positions as they are.
    mesh.inverseBind = {MeshIdentityMatrix()};
    return mesh;
}

} // namespace

SkinnedMeshRecord ReadCharacterMesh(std::span<const std::uint8_t> bytes)
{
    // Cooked bytes skip the parsers above altogether, so a change to those checks does not reach
    // them.
    if (IsCookedCharacterAsset(bytes, "NMSH"))
    {
        return ReadCookedSkinnedMesh(bytes, false);
    }
    return ReadOriginalCharacterMesh(bytes);
}

SkinnedMeshRecord ReadItemAttachmentMesh(std::span<const std::uint8_t> bytes)
{
    // Passes true where ReadCharacterMesh passes false, telling the cooked reader that an item is
    // expected.
    if (IsCookedCharacterAsset(bytes, "NMSH"))
    {
        return ReadCookedSkinnedMesh(bytes, true);
    }
    return ReadOriginalItemAttachment(bytes);
}

} // namespace native
