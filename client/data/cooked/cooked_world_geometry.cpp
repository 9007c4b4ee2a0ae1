/*
 * Turns the bytes of a cooked dungeon or static model into plain records. Both readers take the
 * same path: wrap the bytes, verify the header against a table id and the NMSH tag, copy field by
 * field, then run the record check. A required field that is absent ends the reading with an
 * exception, so a caller gets a complete, checked record or nothing. ReadNode does the copying for
 * one dungeon node.
 */
#include "client/data/cooked/cooked_world_geometry.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_verify.h"
#include "client/data/cooked/cooked_world_geometry_generated.h"
#include "client/data/cooked/world_asset_checks.h"

#include <stdexcept>

namespace native
{
namespace
{

// The record types named in the RequiredCookedStructs calls below take the place of the stored
// structs, so their sizes must agree. Only sizes are compared: swapping two members of equal size
// would still compile and mix up their values.
static_assert(sizeof(DungeonVertexRecord) == sizeof(cooked::DungeonVertex));
static_assert(sizeof(StaticVertexRecord) == sizeof(cooked::StaticVertex));
static_assert(sizeof(CookedVec3) == sizeof(cooked::CookedVec3));

DungeonNodeRecord ReadNode(const cooked::DungeonNode& node)
{
    DungeonNodeRecord record;
    record.nodeVector = RequiredWorldVector(node.nodeVector());
    const auto* corners = RequiredCookedField(node.corners(), "DG node boxes");
    // The record has a fixed array of corners, the file a list of any length. With 5 stored
    // corners the loop below would write past the array, with 3 it would leave one corner unset.
    if (corners->size() != record.corners.size())
    {
        throw std::runtime_error("Cooked DG node needs 4 box corners");
    }
    for (flatbuffers::uoffset_t i = 0; i < corners->size(); ++i)
    {
        record.corners[i] = ToCookedVec3(*corners->Get(i));
    }
    for (const cooked::DungeonObject* object : *RequiredCookedField(node.objects(), "DG objects"))
    {
        DungeonObjectRecord objectRecord;
        objectRecord.texture = object->texture();
        for (const cooked::DungeonMesh* mesh : *RequiredCookedField(object->meshes(), "DG meshes"))
        {
            DungeonMeshRecord meshRecord;
            meshRecord.value = mesh->value();
            meshRecord.vertices = RequiredCookedStructs<DungeonVertexRecord>(mesh->vertices(), "DG vertices");
            meshRecord.indices = RequiredCookedShorts(mesh->indices(), "DG indices");
            objectRecord.meshes.push_back(std::move(meshRecord));
        }
        record.objects.push_back(std::move(objectRecord));
    }
    // The collision table is required even when this flag is false; the check run by the caller
    // refuses collision data that comes without the flag.
    record.hasCollision = node.hasCollision();
    const auto* collision = RequiredCookedField(node.collision(), "DG collision");
    record.collisionPositions =
        RequiredCookedStructs<CookedVec3>(collision->positions(), "DG collision positions");
    record.collisionIndices = RequiredCookedShorts(collision->indices(), "DG collision indices");
    record.childMask = node.childMask();
    return record;
}

} // namespace

DungeonGeometry ReadCookedDungeonGeometry(std::span<const std::uint8_t> bytes)
{
    // The root and all tables reached from it point into this buffer's view, so it has to live
    // until the last field is copied.
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedDungeon>(buffer.view(), CookedFourCc("DUNG"), "NMSH");
    DungeonGeometry geometry;
    geometry.firstVector = RequiredWorldVector(root->firstVector());
    geometry.secondVector = RequiredWorldVector(root->secondVector());
    geometry.textureNames = ReadCookedNameList(root->textures());
    geometry.lightmapCount = root->lightmapCount();
    for (const cooked::DungeonNode* node : *RequiredCookedField(root->nodes(), "DG nodes"))
    {
        geometry.nodes.push_back(ReadNode(*node));
    }
    // The check needs the finished geometry, since child masks are judged against the whole node
    // list and texture indices against the names.
    CheckDungeonGeometry(geometry);
    return geometry;
}

QmodModel ReadCookedStaticModel(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedStaticModel>(buffer.view(), CookedFourCc("QMOD"), "NMSH");
    QmodModel model;
    model.vector1 = RequiredWorldVector(root->vector1());
    model.scalar = root->scalar();
    model.vector3 = RequiredWorldVector(root->vector3());
    model.vector4 = RequiredWorldVector(root->vector4());
    for (const cooked::StaticMesh* mesh : *RequiredCookedField(root->meshes(), "QMOD meshes"))
    {
        StaticMeshRecord record;
        // The name is optional, unlike the two lists that follow.
        record.texture = CookedBytesToString(mesh->texture());
        record.vertices = RequiredCookedStructs<StaticVertexRecord>(mesh->vertices(), "QMOD vertices");
        record.indices = RequiredCookedShorts(mesh->indices(), "QMOD indices");
        model.meshes.push_back(std::move(record));
    }
    model.vector5 = RequiredWorldVector(root->vector5());
    model.vector6 = RequiredWorldVector(root->vector6());
    for (const cooked::StaticCollision* collision :
         *RequiredCookedField(root->collisions(), "QMOD collision"))
    {
        model.collisions.push_back(
            {RequiredCookedStructs<CookedVec3>(collision->positions(), "QMOD collision positions"),
             RequiredCookedShorts(collision->indices(), "QMOD collision indices")});
    }
    CheckStaticModel(model);
    return model;
}

} // namespace native
