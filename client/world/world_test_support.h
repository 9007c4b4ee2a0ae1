/*
 * Copies plain world, dungeon and model records into FlatBuffers object structs and passes them to
 * the cooked writers, which return the bytes. Text, Stored, StoredField and StoredNames convert
 * single values, and the three twin functions walk the records with them. Lists are copied in
 * order and in full, so a position in a source list is the same position in the twin. The Put
 * functions change bytes in place, and ErrorText gives the message of whatever an action then
 * throws.
 */
#pragma once
// What the world tests share: error texts, little-endian patches of written files, and the
// cooked twins of world records (written through the cooked writers).

// The generated tables the twins are filled in; only the world tests and the fuzz seeds
// include this header.
#include "client/data/cooked/cooked_world_generated.h"
#include "client/data/cooked/cooked_world_geometry_generated.h"
#include "client/data/cooked/world_asset_records.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace native::world_test
{

// Returns the message of the std::exception the action threw. An empty result means that nothing
// was thrown, or that the message itself was empty; an exception of another type passes through to
// the caller.
inline std::string ErrorText(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

// Overwrites four bytes that must already exist, since the vector is never grown. The lowest byte
// goes first: 0x01020304 at offset 8 leaves 04 03 02 01 in bytes 8 to 11.
inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        // at() throws std::out_of_range past the end, so a wrong offset shows up as an exception;
        // bytes written before that stay changed.
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The bit pattern goes through PutU32 unchanged: 1.0f is written as 00 00 80 3F, and a NaN can be
// planted as well.
inline void PutF32(std::vector<std::uint8_t>& bytes, std::size_t offset, float value)
{
    PutU32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

// Copies the characters as raw bytes, with no terminator and no change of encoding; an empty
// string gives an empty vector.
inline std::vector<std::uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Two types share the name here: the argument is the plain record, the result the FlatBuffers
// struct with the same three components.
inline cooked::CookedVec3 Stored(const CookedVec3& v)
{
    return cooked::CookedVec3(v.x, v.y, v.z);
}

// The object API holds a table's struct field by pointer, and a null pointer leaves the field out
// of the buffer. Allocating in each case keeps a zero vector present.
inline std::unique_ptr<cooked::CookedVec3> StoredField(const CookedVec3& v)
{
    return std::make_unique<cooked::CookedVec3>(Stored(v));
}

// Each name becomes a table of its own, held by unique_ptr. Empty and repeated names are kept, so
// the result has the length and order of the input.
inline std::vector<std::unique_ptr<cooked::CookedNameT>> StoredNames(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<cooked::CookedNameT>> result;
    for (const std::string& name : names)
    {
        auto stored = std::make_unique<cooked::CookedNameT>();
        stored->name = Text(name);
        result.push_back(std::move(stored));
    }
    return result;
}

// The cooked twin of a world record (layer tilings must be whole numbers).
inline std::vector<std::uint8_t> CookedWorldTwin(const WorldFile& world)
{
    cooked::CookedWorldT out;
    out.isField = world.isField;
    out.terrainExtent = world.terrainExtent;
    out.heights = world.heights;
    out.materials = world.materials;
    for (const WorldLayerRecord& layer : world.layers)
    {
        auto stored = std::make_unique<cooked::WorldLayerT>();
        stored->texture = Text(layer.texture);
        // The cast cuts off the fraction: 4.0 is kept as 4, while 2.5 would become 2 and the twin
        // would no longer match its source.
        stored->tiling = static_cast<std::int32_t>(layer.tiling);
        stored->reference = Text(layer.reference);
        out.layers.push_back(std::move(stored));
    }
    out.terrainReference = Text(world.terrainReference);
    out.dungeonName = Text(world.dungeonName);
    for (const WorldPlacementList& group : world.placements)
    {
        auto list = std::make_unique<cooked::PlacementListT>();
        list->names = StoredNames(group.names);
        for (const WorldPlacementRow& row : group.rows)
        {
            // Rows are FlatBuffers structs, stored inline and built from the arguments in order;
            // tables such as the list itself are allocated and moved in.
            list->rows.emplace_back(row.model, Stored(row.position), Stored(row.directionA), Stored(row.directionB));
        }
        out.placements.push_back(std::move(list));
    }
    // value() throws when the world holds no contents, so a twin can be made only of a world that
    // has them.
    const WorldEnvironment& e = world.contents.value();
    out.maniAssets = StoredNames(e.maniAssets);
    for (const WorldManiRow& row : e.maniRows)
    {
        out.maniRows.emplace_back(row.value1, row.value2, Stored(row.vectors[0]), Stored(row.vectors[1]),
                                  Stored(row.vectors[2]));
    }
    out.maniText = Text(e.maniText);
    for (const WorldEffectRow& row : e.effects)
    {
        out.effects.emplace_back(Stored(row.vectors[0]), Stored(row.vectors[1]), Stored(row.vectors[2]), row.value);
    }
    for (const WorldObjectRecord& object : e.objects)
    {
        auto stored = std::make_unique<cooked::WorldObjectT>();
        stored->name = Text(object.name);
        stored->placement = std::make_unique<cooked::ObjectPlacement>(
            Stored(object.placement.position), Stored(object.placement.directionA), Stored(object.placement.directionB));
        out.objects.push_back(std::move(stored));
    }
    out.musicAssets = StoredNames(e.musicAssets);
    for (const WorldMusicZone& zone : e.musicZones)
    {
        out.musicZones.emplace_back(Stored(zone.minimum), Stored(zone.maximum), zone.rotation, zone.music, zone.value);
    }
    out.soundAssets = StoredNames(e.soundAssets);
    for (const WorldSoundZone& zone : e.soundZones)
    {
        auto stored = std::make_unique<cooked::SoundZoneT>();
        stored->first = StoredField(zone.first);
        stored->second = StoredField(zone.second);
        stored->sounds = zone.sounds;
        out.soundZones.push_back(std::move(stored));
    }
    for (const WorldAmbientSound& sound : e.ambientSounds)
    {
        out.ambientSounds.emplace_back(sound.sound, Stored(sound.position), sound.scalar);
    }
    for (const WorldPortal& portal : e.portals)
    {
        out.portals.emplace_back(Stored(portal.first), Stored(portal.second), portal.scalar, portal.byteValue,
                                 portal.shortValue, Stored(portal.third));
    }
    for (const WorldNamedBox& box : e.namedBoxes)
    {
        auto stored = std::make_unique<cooked::NamedBoxT>();
        stored->first = StoredField(box.first);
        stored->second = StoredField(box.second);
        stored->scalar = box.scalar;
        stored->name = Text(box.name);
        stored->value = box.value;
        out.namedBoxes.push_back(std::move(stored));
    }
    for (const WorldNpcRow& npc : e.npcs)
    {
        out.npcs.emplace_back(npc.value1, npc.value2, Stored(npc.position));
    }
    out.skyNames = StoredNames({e.skyNames.begin(), e.skyNames.end()});
    for (const CookedVec3& colour : e.colours)
    {
        out.colours.push_back(Stored(colour));
    }
    out.sceneValue1 = e.sceneValue1;
    out.sceneValue2 = e.sceneValue2;
    return cooked_writer::WriteCookedWorld(out);
}

// Works down the tree: a node is filled with its objects, an object with its meshes, a mesh with
// its vertices, and each is moved into its parent only when complete.
inline std::vector<std::uint8_t> CookedDungeonTwin(const DungeonGeometry& geometry)
{
    cooked::CookedDungeonT out;
    out.firstVector = StoredField(geometry.firstVector);
    out.secondVector = StoredField(geometry.secondVector);
    out.lightmapCount = geometry.lightmapCount;
    out.textures = StoredNames(geometry.textureNames);
    for (const DungeonNodeRecord& node : geometry.nodes)
    {
        auto stored = std::make_unique<cooked::DungeonNodeT>();
        stored->nodeVector = StoredField(node.nodeVector);
        for (const CookedVec3& corner : node.corners)
        {
            stored->corners.push_back(Stored(corner));
        }
        stored->childMask = node.childMask;
        stored->hasCollision = node.hasCollision;
        for (const DungeonObjectRecord& object : node.objects)
        {
            auto storedObject = std::make_unique<cooked::DungeonObjectT>();
            storedObject->texture = object.texture;
            for (const DungeonMeshRecord& mesh : object.meshes)
            {
                auto storedMesh = std::make_unique<cooked::DungeonMeshT>();
                storedMesh->value = mesh.value;
                storedMesh->indices = mesh.indices;
                for (const DungeonVertexRecord& vertex : mesh.vertices)
                {
                    // The span has a fixed length of 8, so a dungeon vertex must carry exactly
                    // that many words; a static model vertex carries 6.
                    storedMesh->vertices.emplace_back(Stored(vertex.position),
                                                      flatbuffers::span<const std::uint32_t, 8>(vertex.words));
                }
                storedObject->meshes.push_back(std::move(storedMesh));
            }
            stored->objects.push_back(std::move(storedObject));
        }
        // The collision table is made for every node, even with both lists empty. hasCollision is
        // copied on its own, so the twin keeps the flag of its source whatever the lists hold.
        stored->collision = std::make_unique<cooked::DungeonCollisionT>();
        stored->collision->indices = node.collisionIndices;
        for (const CookedVec3& position : node.collisionPositions)
        {
            stored->collision->positions.push_back(Stored(position));
        }
        out.nodes.push_back(std::move(stored));
    }
    return cooked_writer::WriteCookedDungeon(out);
}

// Copies the model's single vectors and its scalar, then the meshes and the collisions as two
// separate lists whose lengths need not agree.
inline std::vector<std::uint8_t> CookedModelTwin(const QmodModel& model)
{
    cooked::CookedStaticModelT out;
    out.vector1 = StoredField(model.vector1);
    out.scalar = model.scalar;
    out.vector3 = StoredField(model.vector3);
    out.vector4 = StoredField(model.vector4);
    out.vector5 = StoredField(model.vector5);
    out.vector6 = StoredField(model.vector6);
    for (const StaticMeshRecord& mesh : model.meshes)
    {
        auto stored = std::make_unique<cooked::StaticMeshT>();
        stored->texture = Text(mesh.texture);
        stored->indices = mesh.indices;
        for (const StaticVertexRecord& vertex : mesh.vertices)
        {
            stored->vertices.emplace_back(Stored(vertex.position),
                                          flatbuffers::span<const std::uint32_t, 6>(vertex.words));
        }
        out.meshes.push_back(std::move(stored));
    }
    for (const StaticCollisionRecord& collision : model.collisions)
    {
        auto stored = std::make_unique<cooked::StaticCollisionT>();
        stored->indices = collision.indices;
        for (const CookedVec3& position : collision.positions)
        {
            stored->positions.push_back(Stored(position));
        }
        out.collisions.push_back(std::move(stored));
    }
    return cooked_writer::WriteCookedStaticModel(out);
}

} // namespace native::world_test
