/*
 * Turns the generated object tables for worlds, dungeons, models, character data, cloth and
 * animations into FlatBuffers payloads, each wrapped with a tag and a table id. Pack helpers build
 * the child tables from the bottom up and return their offsets, which the packer gathers into a
 * vector for the parent. The tables are made by the generated Create functions, so arguments must
 * stand in schema order, and a plain scalar equal to its schema default is not stored.
 * absentFields is consulted where the packer builds a field or present is asked; scalars and
 * structs passed straight to a Create function do not go through it.
 */
#include "tools/cooked/cooked_asset_writer_world.h"

#include "client/data/cooked/cooked_animations_generated.h"
#include "client/data/cooked/cooked_characters_generated.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "client/data/cooked/cooked_world_generated.h"
#include "client/data/cooked/cooked_world_geometry_generated.h"
#include "tools/cooked/cooked_asset_packer.h"

namespace native::cooked_writer
{
namespace
{

using flatbuffers::Offset;

// The Create function opens and closes the table by itself, so both vectors have to exist before
// it is called. rows and names are written at the lengths given, without being compared.
Offset<cooked::PlacementList> PackPlacementList(CookedAssetPacker& p, const cooked::PlacementListT& list)
{
    const auto rows = p.structs("PlacementList.rows", list.rows);
    const auto names = p.names("PlacementList.names", list.names);
    return cooked::CreatePlacementList(p.fbb, rows, names);
}

Offset<cooked::WorldLayer> PackLayer(CookedAssetPacker& p, const cooked::WorldLayerT& layer)
{
    // The texts are built as separate statements and not inside the Create call, because C++
    // leaves the order of evaluating arguments open and the byte layout would then depend on the
    // compiler.
    const auto texture = p.text("WorldLayer.texture", layer.texture);
    const auto reference = p.text("WorldLayer.reference", layer.reference);
    // texture and reference have the same offset type, so exchanging them would compile. tiling
    // goes in directly: an entry "WorldLayer.tiling" in absentFields has no effect, and a value
    // equal to the schema default is read back as that default without being stored.
    return cooked::CreateWorldLayer(p.fbb, texture, layer.tiling, reference);
}

Offset<cooked::WorldObject> PackObject(CookedAssetPacker& p, const cooked::WorldObjectT& object)
{
    const auto name = p.text("WorldObject.name", object.name);
    // The struct's bytes are copied into the table during the call, so the raw pointer need not
    // outlive it. An unset placement gives a null pointer, and the field is left out.
    return cooked::CreateWorldObject(p.fbb, object.placement.get(), name);
}

Offset<cooked::SoundZone> PackSoundZone(CookedAssetPacker& p, const cooked::SoundZoneT& zone)
{
    const auto sounds = p.scalars("SoundZone.sounds", zone.sounds);
    // The argument order is that of the generated function, with second ahead of first. Either may
    // be null and is then left out.
    return cooked::CreateSoundZone(p.fbb, zone.second.get(), sounds, zone.first.get());
}

Offset<cooked::NamedBox> PackNamedBox(CookedAssetPacker& p, const cooked::NamedBoxT& box)
{
    const auto name = p.text("NamedBox.name", box.name);
    // value and scalar both go in directly, so an implicit conversion could hide an exchange of
    // the two. The order to keep is value, name, first, scalar, second.
    return cooked::CreateNamedBox(p.fbb, box.value, name, box.first.get(), box.scalar, box.second.get());
}

Offset<cooked::DungeonMesh> PackDungeonMesh(CookedAssetPacker& p, const cooked::DungeonMeshT& mesh)
{
    const auto vertices = p.structs("DungeonMesh.vertices", mesh.vertices);
    const auto indices = p.scalars("DungeonMesh.indices", mesh.indices);
    return cooked::CreateDungeonMesh(p.fbb, vertices, mesh.value, indices);
}

Offset<cooked::DungeonObject> PackDungeonObject(CookedAssetPacker& p, const cooked::DungeonObjectT& object)
{
    // Three levels are nested here: the meshes of an object are complete before the object's table
    // is made, and the objects before the node's. An object without meshes still gets a vector of
    // length 0.
    const auto meshes = p.tables<cooked::DungeonMesh>(
        "DungeonObject.meshes", object.meshes, [&](const auto& mesh) { return PackDungeonMesh(p, mesh); });
    // texture is a plain value in this table, not a text, so it is passed directly and
    // absentFields does not apply to it.
    return cooked::CreateDungeonObject(p.fbb, object.texture, meshes);
}

Offset<cooked::DungeonNode> PackDungeonNode(CookedAssetPacker& p, const cooked::DungeonNodeT& node)
{
    const auto corners = p.structs("DungeonNode.corners", node.corners);
    const auto objects =
        p.tables<cooked::DungeonObject>("DungeonNode.objects", node.objects,
                                        [&](const auto& object) { return PackDungeonObject(p, object); });
    // A null offset, which the Create call below leaves out. It stays null only when absentFields
    // names "DungeonNode.collision", and then the two collision vectors are not built either.
    Offset<cooked::DungeonCollision> collision = 0;
    if (p.present("DungeonNode.collision"))
    {
        // Stands in for a collision that is not set, so the node still gets a collision table,
        // with two vectors of length 0. It is created once, shared by later calls and only read.
        // Both branches of the conditional are lvalues, so source refers to one of the objects and
        // nothing is copied.
        static const cooked::DungeonCollisionT kEmpty;
        const cooked::DungeonCollisionT& source = node.collision ? *node.collision : kEmpty;
        const auto indices = p.scalars("DungeonCollision.indices", source.indices);
        const auto positions = p.structs("DungeonCollision.positions", source.positions);
        collision = cooked::CreateDungeonCollision(p.fbb, indices, positions);
    }
    // hasCollision is stored as the node gives it and is not derived from the collision pointer. A
    // node with hasCollision true and no collision set therefore has the flag together with an
    // empty collision table.
    return cooked::CreateDungeonNode(p.fbb, corners, node.childMask, node.hasCollision, objects,
                                     node.nodeVector.get(), collision);
}

Offset<cooked::StaticMesh> PackStaticMesh(CookedAssetPacker& p, const cooked::StaticMeshT& mesh)
{
    const auto vertices = p.structs("StaticMesh.vertices", mesh.vertices);
    // An empty texture is left out, while empty vertices or indices remain as vectors of length 0.
    const auto texture = p.text("StaticMesh.texture", mesh.texture);
    const auto indices = p.scalars("StaticMesh.indices", mesh.indices);
    return cooked::CreateStaticMesh(p.fbb, vertices, texture, indices);
}

Offset<cooked::StaticCollision> PackStaticCollision(CookedAssetPacker& p,
                                                    const cooked::StaticCollisionT& collision)
{
    // Holds the same two lists as the collision of a dungeon node, but under its own table name:
    // "StaticCollision.indices" in absentFields leaves "DungeonCollision.indices" alone.
    const auto indices = p.scalars("StaticCollision.indices", collision.indices);
    const auto positions = p.structs("StaticCollision.positions", collision.positions);
    return cooked::CreateStaticCollision(p.fbb, indices, positions);
}

Offset<cooked::MonsterModel> PackMonsterModel(CookedAssetPacker& p, const cooked::MonsterModelT& model)
{
    const auto events = p.structs("MonsterModel.events", model.events);
    const auto sounds = p.names("MonsterModel.sounds", model.sounds);
    // Left out when empty, whatever hasOverride says, since the flag is passed on separately. A
    // model can thus be written with the flag set and no text.
    const auto overrideText = p.text("MonsterModel.overrideText", model.overrideText);
    const auto clips = p.names("MonsterModel.clips", model.clips);
    const auto parts =
        p.tables<cooked::ModelPart>("MonsterModel.parts", model.parts,
                                    [&](const cooked::ModelPartT& part)
                                    {
                                        // A part with both texts empty is still written as a table
                                        // without fields, so the parts after it keep their
                                        // positions. second comes first in the Create call, and as
                                        // both have the same type an exchange would compile.
                                        const auto second = p.text("ModelPart.second", part.second);
                                        const auto first = p.text("ModelPart.first", part.first);
                                        return cooked::CreateModelPart(p.fbb, second, first);
                                    });
    // sounds and clips are both name lists of the same type, so only their position here keeps
    // them apart.
    return cooked::CreateMonsterModel(p.fbb, events, sounds, overrideText, clips, model.hasOverride, parts,
                                      model.value, model.kind);
}

Offset<cooked::MeshFrame> PackMeshFrame(CookedAssetPacker& p, const cooked::MeshFrameT& frame)
{
    // Positions and normals are separate lists whose lengths are not compared, so a caller who
    // needs one normal for each position has to supply them that way.
    const auto positions = p.structs("MeshFrame.positions", frame.positions);
    const auto normals = p.structs("MeshFrame.normals", frame.normals);
    return cooked::CreateMeshFrame(p.fbb, frame.value, positions, normals);
}

Offset<cooked::AnimationBone> PackBone(CookedAssetPacker& p, const cooked::AnimationBoneT& bone)
{
    const auto rotationKeys = p.structs("AnimationBone.rotationKeys", bone.rotationKeys);
    const auto positionKeys = p.structs("AnimationBone.positionKeys", bone.positionKeys);
    // parent is stored as given, without a check against the list of bones. bind and localBind are
    // structs that stay out when null, and the two key lists may differ in length.
    return cooked::CreateAnimationBone(p.fbb, bone.bind.get(), bone.localBind.get(), rotationKeys,
                                       bone.parent, positionKeys);
}

} // namespace

std::vector<std::uint8_t> WriteCookedWorld(const cooked::CookedWorldT& world,
                                           const CookedAssetWriteOptions& options)
{
    // The packer refers to options without copying them, which is enough because it does not
    // outlive this call. The locals below are built in the order in which the Create call takes
    // them, which makes the long argument list easier to check.
    CookedAssetPacker p(options);
    const auto effects = p.structs("CookedWorld.effects", world.effects);
    const auto objects = p.tables<cooked::WorldObject>(
        "CookedWorld.objects", world.objects, [&](const auto& object) { return PackObject(p, object); });
    // soundAssets, musicAssets, skyNames and maniAssets share one offset type, as do the texts
    // terrainReference, maniText and dungeonName. The compiler cannot tell the members of either
    // group apart in the Create call.
    const auto soundAssets = p.names("CookedWorld.soundAssets", world.soundAssets);
    const auto layers = p.tables<cooked::WorldLayer>("CookedWorld.layers", world.layers,
                                                     [&](const auto& layer) { return PackLayer(p, layer); });
    const auto maniRows = p.structs("CookedWorld.maniRows", world.maniRows);
    const auto portals = p.structs("CookedWorld.portals", world.portals);
    const auto terrainReference = p.text("CookedWorld.terrainReference", world.terrainReference);
    const auto ambientSounds = p.structs("CookedWorld.ambientSounds", world.ambientSounds);
    const auto musicAssets = p.names("CookedWorld.musicAssets", world.musicAssets);
    const auto skyNames = p.names("CookedWorld.skyNames", world.skyNames);
    const auto soundZones = p.tables<cooked::SoundZone>(
        "CookedWorld.soundZones", world.soundZones, [&](const auto& zone) { return PackSoundZone(p, zone); });
    const auto maniText = p.text("CookedWorld.maniText", world.maniText);
    // Written at the length given; it is not checked against terrainExtent, which is passed
    // separately below.
    const auto heights = p.scalars("CookedWorld.heights", world.heights);
    const auto npcs = p.structs("CookedWorld.npcs", world.npcs);
    const auto dungeonName = p.text("CookedWorld.dungeonName", world.dungeonName);
    const auto namedBoxes = p.tables<cooked::NamedBox>("CookedWorld.namedBoxes", world.namedBoxes,
                                                       [&](const auto& box) { return PackNamedBox(p, box); });
    const auto musicZones = p.structs("CookedWorld.musicZones", world.musicZones);
    const auto placements =
        p.tables<cooked::PlacementList>("CookedWorld.placements", world.placements,
                                        [&](const auto& list) { return PackPlacementList(p, list); });
    const auto colours = p.structs("CookedWorld.colours", world.colours);
    const auto materials = p.scalars("CookedWorld.materials", world.materials);
    const auto maniAssets = p.names("CookedWorld.maniAssets", world.maniAssets);
    // sceneValue1, sceneValue2, terrainExtent and isField are passed directly, so naming them in
    // absentFields changes nothing. The other twenty-one arguments are offsets, and each that is
    // null leaves its field out.
    return p.finish(cooked::CreateCookedWorld(
                        p.fbb, effects, objects, soundAssets, layers, world.sceneValue1, world.sceneValue2,
                        maniRows, portals, terrainReference, ambientSounds, musicAssets, world.terrainExtent,
                        skyNames, soundZones, world.isField, maniText, heights, npcs, dungeonName, namedBoxes,
                        musicZones, placements, colours, materials, maniAssets),
                    "NWLD", "WRLD");
}

std::vector<std::uint8_t> WriteCookedDungeon(const cooked::CookedDungeonT& dungeon,
                                             const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // Nodes keep the order of the source list. Leaving out "CookedDungeon.nodes" skips
    // PackDungeonNode, and with it everything nested below a node.
    const auto nodes = p.tables<cooked::DungeonNode>(
        "CookedDungeon.nodes", dungeon.nodes, [&](const auto& node) { return PackDungeonNode(p, node); });
    const auto textures = p.names("CookedDungeon.textures", dungeon.textures);
    // secondVector goes ahead of the nodes and firstVector after them, as the generated function
    // has it. lightmapCount is stored as given, not counted from textures.
    return p.finish(cooked::CreateCookedDungeon(p.fbb, dungeon.secondVector.get(), nodes,
                                                dungeon.firstVector.get(), dungeon.lightmapCount, textures),
                    "NMSH", "DUNG");
}

std::vector<std::uint8_t> WriteCookedStaticModel(const cooked::CookedStaticModelT& model,
                                                 const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto meshes = p.tables<cooked::StaticMesh>(
        "CookedStaticModel.meshes", model.meshes, [&](const auto& mesh) { return PackStaticMesh(p, mesh); });
    const auto collisions = p.tables<cooked::StaticCollision>(
        "CookedStaticModel.collisions", model.collisions,
        [&](const auto& collision) { return PackStaticCollision(p, collision); });
    // The numbers of the vectors do not follow the argument order, which is 4, 1, then 6, 3, 5
    // after collisions and scalar. Each is a pointer to a struct, and a null one leaves only its
    // own field out.
    return p.finish(cooked::CreateCookedStaticModel(p.fbb, meshes, model.vector4.get(), model.vector1.get(),
                                                    collisions, model.scalar, model.vector6.get(),
                                                    model.vector3.get(), model.vector5.get()),
                    "NMSH", "QMOD");
}

std::vector<std::uint8_t> WriteCookedActionTable(const cooked::CookedActionTableT& table,
                                                 const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto actions = p.tables<cooked::CharacterAction>(
        "CookedActionTable.actions", table.actions,
        [&](const cooked::CharacterActionT& action)
        {
            // An action without a name still takes its place in the list, so the positions of
            // later actions do not change.
            const auto name = p.text("CharacterAction.name", action.name);
            // scalarB is the second argument and scalarA the last. next is passed on without a
            // check against the number of actions.
            return cooked::CreateCharacterAction(p.fbb, name, action.scalarB, action.next, action.mode,
                                                 action.scalarA);
        });
    return p.finish(cooked::CreateCookedActionTable(p.fbb, actions), "NCHR", "ALT_");
}

std::vector<std::uint8_t> WriteCookedModelEntryTable(const cooked::CookedModelEntryTableT& table,
                                                     bool isItemTable, const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // This overload of the generated function takes the whole object and packs its fields itself.
    // Entries such as "ModelEntry.x" in absentFields are therefore not looked up; only the list as
    // a whole can be left out.
    const auto entries = p.tables<cooked::ModelEntry>("CookedModelEntryTable.entries", table.entries,
                                                      [&](const cooked::ModelEntryT& entry)
                                                      { return cooked::CreateModelEntry(p.fbb, &entry); });
    const auto textures = p.names("CookedModelEntryTable.textures", table.textures);
    const auto meshes = p.names("CookedModelEntryTable.meshes", table.meshes);
    // isItemTable changes nothing in the payload, only the table id given with it: "ITM_" when
    // true, "MLT_" when false.
    return p.finish(cooked::CreateCookedModelEntryTable(p.fbb, entries, textures, meshes), "NCHR",
                    isItemTable ? "ITM_" : "MLT_");
}

std::vector<std::uint8_t> WriteCookedMonsterModels(const cooked::CookedMonsterModelTableT& table,
                                                   const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // An empty record list still gives a vector of length 0, so the table keeps its one field
    // unless absentFields names it.
    const auto records =
        p.tables<cooked::MonsterModel>("CookedMonsterModelTable.records", table.records,
                                       [&](const auto& model) { return PackMonsterModel(p, model); });
    return p.finish(cooked::CreateCookedMonsterModelTable(p.fbb, records), "NCHR", "MON_");
}

std::vector<std::uint8_t> WriteCookedSkinnedMesh(const cooked::CookedSkinnedMeshT& mesh,
                                                 const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto vertices = p.structs("CookedSkinnedMesh.vertices", mesh.vertices);
    // Each frame brings its own positions and normals, and their lengths are not compared with the
    // vertices of the mesh.
    const auto frames = p.tables<cooked::MeshFrame>(
        "CookedSkinnedMesh.frames", mesh.frames, [&](const auto& frame) { return PackMeshFrame(p, frame); });
    const auto inverseBind = p.structs("CookedSkinnedMesh.inverseBind", mesh.inverseBind);
    const auto indices = p.scalars("CookedSkinnedMesh.indices", mesh.indices);
    // "NMSH" is also the tag of the dungeon, static model and cloth payloads, so the table id
    // "MESH" is what tells this one apart.
    return p.finish(cooked::CreateCookedSkinnedMesh(p.fbb, vertices, mesh.isAttachment, mesh.value, frames,
                                                    inverseBind, indices),
                    "NMSH", "MESH");
}

std::vector<std::uint8_t> WriteCookedCloth(const cooked::CookedClothT& cloth,
                                           const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto indices = p.scalars("CookedCloth.indices", cloth.indices);
    const auto vertices = p.structs("CookedCloth.vertices", cloth.vertices);
    // value stands between the two vectors in the argument order. The indices are not checked
    // against the number of vertices.
    return p.finish(cooked::CreateCookedCloth(p.fbb, indices, cloth.value, vertices), "NMSH", "CLTH");
}

std::vector<std::uint8_t> WriteCookedAnimation(const cooked::CookedAnimationT& animation,
                                               const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // Bones are written in source order, so an index into the source list means the same bone in
    // the payload. The list must hold no null pointers, as each is dereferenced.
    const auto bones = p.tables<cooked::AnimationBone>("CookedAnimation.bones", animation.bones,
                                                       [&](const auto& bone) { return PackBone(p, bone); });
    // keyMode, frameRange and value are stored as given; the range is not worked out from the keys
    // of the bones.
    return p.finish(
        cooked::CreateCookedAnimation(p.fbb, animation.keyMode, animation.frameRange, bones, animation.value),
        "NANI", "ANIM");
}

} // namespace native::cooked_writer
