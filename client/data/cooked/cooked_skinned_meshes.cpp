/*
 * Reads skinned meshes and cloth from verified buffers into records that own their data. The mesh
 * reader works in dependency order: the bone count is needed to check the vertices, and the vertex
 * count to check the indices and frames. Any broken rule raises an error, so no partly filled
 * record is returned.
 */
#include "client/data/cooked/cooked_skinned_meshes.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

// These compare sizes only. The order of the members must be kept in step by hand.
static_assert(sizeof(SkinnedMeshVertex) == sizeof(cooked::SkinnedVertex));
static_assert(sizeof(ClothVertexRecord) == sizeof(cooked::ClothVertex));

// A 16-bit index reaches 0 to 65535, which is 65536 vertices.
constexpr std::size_t kMaxMeshVertices = 65536;

// Positions and normals share this check: both need one entry per vertex. The words name the list
// in the error when it is absent.
std::vector<CookedVec3> FramePositions(const flatbuffers::Vector<const cooked::CookedVec3*>* positions,
                                       std::string_view words, std::size_t vertexCount)
{
    std::vector<CookedVec3> result = RequiredCookedStructs<CookedVec3>(positions, words);
    if (result.size() != vertexCount)
    {
        RaiseCookedError("mesh frame does not cover every vertex");
    }
    return result;
}

} // namespace

SkinnedMeshRecord ReadCookedSkinnedMesh(std::span<const std::uint8_t> bytes, bool expectAttachment)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedSkinnedMesh>(buffer.view(), CookedFourCc("MESH"), "NMSH");
    // The kind is checked first because the bone check below depends on it.
    if (root->isAttachment() != expectAttachment)
    {
        RaiseCookedError(expectAttachment ? "mesh is a .3DC mesh, not a .3DO attachment"
                                          : "mesh is a .3DO attachment, not a .3DC mesh");
    }
    SkinnedMeshRecord mesh;
    for (const cooked::CookedMat4* matrix : *RequiredCookedField(root->inverseBind(), "inverse bind"))
    {
        mesh.inverseBind.push_back(ToCookedMat4(*matrix));
    }
    const std::size_t bones = mesh.inverseBind.size();
    if (bones < 1 || bones > kMaxSkeletonBones)
    {
        RaiseCookedError("mesh skeleton size");
    }

    mesh.vertices = RequiredCookedStructs<SkinnedMeshVertex>(root->vertices(), "vertices");
    // Only the first three bone bytes are checked; the fourth may hold any value. In an attachment
    // none are checked, and they are kept as stored.
    if (!expectAttachment)
    {
        for (const SkinnedMeshVertex& vertex : mesh.vertices)
        {
            if (vertex.bones[0] >= bones || vertex.bones[1] >= bones || vertex.bones[2] >= bones)
            {
                RaiseCookedError("mesh vertex names a missing bone");
            }
        }
    }
    if (mesh.vertices.empty() || mesh.vertices.size() > kMaxMeshVertices)
    {
        RaiseCookedError("mesh vertex count");
    }

    mesh.indices = RequiredCookedShorts(root->indices(), "indices");
    for (const std::uint16_t index : mesh.indices)
    {
        if (index >= mesh.vertices.size())
        {
            RaiseCookedError("mesh triangle names a missing vertex");
        }
    }
    // Indices come in threes, so 4 are refused (4 % 3 is 1), and so is an empty list.
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0)
    {
        RaiseCookedError("mesh triangle list");
    }

    mesh.value = root->value();
    // The list must be present but may be empty, which gives a mesh without frames.
    for (const cooked::MeshFrame* frame : *RequiredCookedField(root->frames(), "frames"))
    {
        SkinnedMeshFrame record;
        record.value = frame->value();
        record.positions = FramePositions(frame->positions(), "frame positions", mesh.vertices.size());
        record.normals = FramePositions(frame->normals(), "frame normals", mesh.vertices.size());
        mesh.frames.push_back(std::move(record));
    }
    return mesh;
}

ClothMeshRecord ReadCookedCloth(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedCloth>(buffer.view(), CookedFourCc("CLTH"), "NMSH");
    ClothMeshRecord cloth;
    cloth.value = root->value();
    cloth.vertices = RequiredCookedStructs<ClothVertexRecord>(root->vertices(), "cloth vertices");
    cloth.indices = RequiredCookedShorts(root->indices(), "cloth indices");
    // An empty list passes, since 0 % 3 is 0.
    if (cloth.indices.size() % 3 != 0)
    {
        RaiseCookedError("cloth triangle list");
    }
    return cloth;
}

} // namespace native
