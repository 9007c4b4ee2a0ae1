/*
 * Turns the generated object tables for cloaks, effects, environment timelines, water, animated
 * models and model motions into FlatBuffers payloads, each wrapped with a container tag and a
 * table id. Each writer makes its own CookedAssetPacker, builds texts, vectors and child tables
 * first, and only then opens a CookedTableFields, since a FlatBuffers builder cannot create
 * another object while a table is open. The field list places values by slot number; the names
 * beside them serve only to match absentFields. Offsets carry no name there, as the packer matched
 * theirs when it built them. Ending the root table and passing it to finish completes the payload.
 */
#include "tools/cooked/cooked_asset_writer_effects.h"

#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_cloaks_generated.h"
#include "client/data/cooked/cooked_effects_generated.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "tools/cooked/cooked_asset_packer.h"

#include <memory>
#include <string_view>

namespace native::cooked_writer
{
namespace
{

using flatbuffers::Offset;

// Serves both mesh lists of the cloak profile, with field naming the list. An absentFields entry
// "CookedCloakProfile.clothMeshes" drops that one list, while "CloakMesh.value" drops the value
// from the meshes of both. The packer dereferences every pointer in the list, so none may be null.
auto CloakMeshes(CookedAssetPacker& p, std::string_view field,
                 const std::vector<std::unique_ptr<cooked::CloakMeshT>>& meshes)
{
    return p.tables<cooked::CloakMesh>(field, meshes,
                                       [&](const cooked::CloakMeshT& mesh)
                                       {
                                           const auto name = p.text("CloakMesh.name", mesh.name);
                                           // The constructor starts the table in the builder, so
                                           // the name has to be complete by now. The table must
                                           // also be ended before the lambda returns, or the next
                                           // mesh could not build its name.
                                           CookedTableFields fields(p, "CloakMesh");
                                           fields.offset(0, name);
                                           // The table name is put in front for the lookup, so
                                           // this field is matched in absentFields as
                                           // "CloakMesh.value"; an entry of just "value" would
                                           // match nothing.
                                           fields.scalar(1, "value", mesh.value);
                                           return fields.end<cooked::CloakMesh>();
                                       });
}

// ---- Effects -----------------------------------------------------------------------------

Offset<cooked::EffectRecord> PackEffectRecord(CookedAssetPacker& p, const cooked::EffectRecordT& record)
{
    // These seven builds must come before the table opens. Their order among themselves only
    // decides where the bytes lie in the buffer, as the slots below decide which field each offset
    // belongs to. An empty name gives a null offset and slot 3 stays out, whereas empty colorKeys
    // give a real vector of length 0 in slot 4.
    const auto name = p.text("EffectRecord.name", record.name);
    const auto colorKeys = p.structs("EffectRecord.colorKeys", record.colorKeys);
    const auto randomizeVelocity = p.scalars("EffectRecord.randomizeVelocity", record.randomizeVelocity);
    const auto velocityKeys = p.structs("EffectRecord.velocityKeys", record.velocityKeys);
    const auto textureIds = p.scalars("EffectRecord.textureIds", record.textureIds);
    const auto sizeKeys = p.structs("EffectRecord.sizeKeys", record.sizeKeys);
    const auto renderFields = p.scalars("EffectRecord.renderFields", record.renderFields);
    CookedTableFields fields(p, "EffectRecord");
    // A reader finds a field by its slot: slot n has its vtable entry at byte 4 + 2 * n, so slot 0
    // is at 4 and slot 39 at 82. The number in a scalar's name equals its slot in this table, but
    // the letters of the vectors do not run in slot order: vectorB is in slot 38, after vectorF in
    // 31. A struct whose pointer is null is left out; one set to zeros is written.
    fields.structure(0, "vectorA", record.vectorA);
    // The width written is deduced from the member, so its type must stay the one the schema gives
    // this slot. AddElement is called without a default value, which is why zeros are stored:
    // compared with a default of 0, a -0.0 would count as equal and be dropped.
    fields.scalar(1, "scalar01", record.scalar01);
    fields.scalar(2, "scalar02", record.scalar02);
    fields.offset(3, name);
    fields.offset(4, colorKeys);
    fields.scalar(5, "scalar05", record.scalar05);
    fields.scalar(6, "scalar06", record.scalar06);
    fields.scalar(7, "scalar07", record.scalar07);
    fields.scalar(8, "scalar08", record.scalar08);
    fields.scalar(9, "scalar09", record.scalar09);
    fields.scalar(10, "scalar10", record.scalar10);
    fields.scalar(11, "scalar11", record.scalar11);
    fields.scalar(12, "scalar12", record.scalar12);
    fields.offset(13, randomizeVelocity);
    fields.scalar(14, "scalar14", record.scalar14);
    fields.structure(15, "vectorC", record.vectorC);
    fields.offset(16, velocityKeys);
    fields.scalar(17, "scalar17", record.scalar17);
    fields.scalar(18, "scalar18", record.scalar18);
    fields.offset(19, textureIds);
    fields.scalar(20, "scalar20", record.scalar20);
    fields.scalar(21, "scalar21", record.scalar21);
    fields.structure(22, "vectorD", record.vectorD);
    fields.scalar(23, "scalar23", record.scalar23);
    fields.scalar(24, "scalar24", record.scalar24);
    fields.scalar(25, "scalar25", record.scalar25);
    fields.offset(26, sizeKeys);
    fields.structure(27, "vectorE", record.vectorE);
    fields.offset(28, renderFields);
    fields.scalar(29, "scalar29", record.scalar29);
    fields.scalar(30, "scalar30", record.scalar30);
    fields.structure(31, "vectorF", record.vectorF);
    fields.scalar(32, "scalar32", record.scalar32);
    fields.scalar(33, "scalar33", record.scalar33);
    fields.scalar(34, "scalar34", record.scalar34);
    fields.scalar(35, "scalar35", record.scalar35);
    fields.scalar(36, "scalar36", record.scalar36);
    fields.scalar(37, "scalar37", record.scalar37);
    fields.structure(38, "vectorB", record.vectorB);
    fields.scalar(39, "scalar39", record.scalar39);
    return fields.end<cooked::EffectRecord>();
}

// The numbers in the value names do not follow the slots: value07 is in slot 0, value09 in slot 1
// and value02 in slot 15. The slot decides what a reader gets and the name only whether the field
// is left out, so exchanging the slots of two values of the same type would compile and silently
// swap them.
Offset<cooked::EffectGroupEmitter> PackGroupEmitter(CookedAssetPacker& p,
                                                    const cooked::EffectGroupEmitterT& emitter)
{
    // texture and colour are number vectors here, not texts, so an empty one is still written,
    // with length 0.
    const auto texture = p.scalars("EffectGroupEmitter.texture", emitter.texture);
    const auto colour = p.scalars("EffectGroupEmitter.colour", emitter.colour);
    CookedTableFields fields(p, "EffectGroupEmitter");
    fields.scalar(0, "value07", emitter.value07);
    fields.scalar(1, "value09", emitter.value09);
    fields.scalar(2, "value08", emitter.value08);
    fields.scalar(3, "value12", emitter.value12);
    fields.scalar(4, "value05", emitter.value05);
    fields.scalar(5, "value11", emitter.value11);
    fields.scalar(6, "value03", emitter.value03);
    fields.structure(7, "origin", emitter.origin);
    fields.offset(8, texture);
    fields.scalar(9, "value04", emitter.value04);
    fields.scalar(10, "value06", emitter.value06);
    fields.scalar(11, "value10", emitter.value10);
    fields.offset(12, colour);
    fields.scalar(13, "value01", emitter.value01);
    fields.scalar(14, "value13", emitter.value13);
    fields.scalar(15, "value02", emitter.value02);
    return fields.end<cooked::EffectGroupEmitter>();
}

// The emitters are packed one by one while no table is open, and their offsets are gathered into a
// vector before the group's own table starts. If "EffectGroup.emitters" is in absentFields,
// PackGroupEmitter is not called at all and slot 1 stays out, while index and slot are still
// written.
Offset<cooked::EffectGroup> PackGroup(CookedAssetPacker& p, const cooked::EffectGroupT& group)
{
    const auto emitters = p.tables<cooked::EffectGroupEmitter>("EffectGroup.emitters", group.emitters,
                                                               [&](const auto& emitter)
                                                               { return PackGroupEmitter(p, emitter); });
    CookedTableFields fields(p, "EffectGroup");
    fields.scalar(0, "index", group.index);
    fields.offset(1, emitters);
    fields.scalar(2, "slot", group.slot);
    return fields.end<cooked::EffectGroup>();
}

// ---- Environment -------------------------------------------------------------------------

Offset<cooked::EnvironmentRecord> PackEnvironmentRecord(CookedAssetPacker& p,
                                                        const cooked::EnvironmentRecordT& record)
{
    const auto lighting = p.scalars("EnvironmentRecord.lighting", record.lighting);
    const auto colours = p.scalars("EnvironmentRecord.colours", record.colours);
    // Each entry becomes a CookedName table, and an entry with an empty text is kept as a table
    // without a name. Three entries with an empty middle one thus still give a list of three, and
    // the positions of the others do not shift.
    const auto skyNames = p.names("EnvironmentRecord.skyNames", record.skyNames);
    CookedTableFields fields(p, "EnvironmentRecord");
    fields.offset(0, lighting);
    fields.scalar(1, "startMinute", record.startMinute);
    // Stored as one byte, 1 or 0. A false flag is written too, so its payload differs from one
    // where "EnvironmentRecord.flag" is left out.
    fields.boolean(2, "flag", record.flag);
    fields.scalar(3, "endMinute", record.endMinute);
    fields.offset(4, colours);
    fields.scalar(5, "transition", record.transition);
    fields.offset(6, skyNames);
    return fields.end<cooked::EnvironmentRecord>();
}

// ---- Animated models ---------------------------------------------------------------------

Offset<cooked::AnimatedMesh> PackAnimatedMesh(CookedAssetPacker& p, const cooked::AnimatedMeshT& mesh)
{
    const auto frames = p.structs("AnimatedMesh.frames", mesh.frames);
    const auto indices = p.scalars("AnimatedMesh.indices", mesh.indices);
    // A text, unlike the texture of an effect group emitter, so an empty one leaves slot 3 out.
    const auto texture = p.text("AnimatedMesh.texture", mesh.texture);
    CookedTableFields fields(p, "AnimatedMesh");
    fields.offset(0, frames);
    // Copied from the mesh and not worked out from frames or indices, so keeping the numbers in
    // step is up to the caller.
    fields.scalar(1, "vertexCount", mesh.vertexCount);
    fields.offset(2, indices);
    fields.offset(3, texture);
    return fields.end<cooked::AnimatedMesh>();
}

} // namespace

std::vector<std::uint8_t> WriteCookedCloakProfile(const cooked::CookedCloakProfileT& table,
                                                  const CookedAssetWriteOptions& options)
{
    // The packer keeps a reference to options, not a copy. This holds for a defaulted argument
    // too: the temporary lives until the caller's full expression ends, and the packer is gone
    // when this function returns.
    CookedAssetPacker p(options);
    const auto baseMeshes = CloakMeshes(p, "CookedCloakProfile.baseMeshes", table.baseMeshes);
    const auto clothMeshes = CloakMeshes(p, "CookedCloakProfile.clothMeshes", table.clothMeshes);
    const auto controls = p.scalars("CookedCloakProfile.controls", table.controls);
    CookedTableFields fields(p, "CookedCloakProfile");
    fields.offset(0, baseMeshes);
    fields.offset(1, clothMeshes);
    fields.offset(2, controls);
    // fields.end runs first, as an argument, so the root table is closed before finish finishes
    // the buffer. The buffer gets no FlatBuffers file identifier of its own; the tag and the table
    // id given here mark what it holds, with "CPRO" and "CTEX" sharing the tag "NCLO".
    return p.finish(fields.end<cooked::CookedCloakProfile>(), "NCLO", "CPRO");
}

std::vector<std::uint8_t> WriteCookedCloakTextures(const cooked::CookedCloakTexturesT& table,
                                                   const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // With this list in absentFields the root table is still written, but with no field set; an
    // empty list gives a vector of length 0 instead.
    const auto names = p.names("CookedCloakTextures.names", table.names);
    CookedTableFields fields(p, "CookedCloakTextures");
    fields.offset(0, names);
    return p.finish(fields.end<cooked::CookedCloakTextures>(), "NCLO", "CTEX");
}

std::vector<std::uint8_t> WriteCookedEffect(const cooked::CookedEffectT& table,
                                            const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // Both name lists have the same offset type, so the compiler would not notice if slots 0 and 1
    // were exchanged below.
    const auto nameListA = p.names("CookedEffect.nameListA", table.nameListA);
    const auto nameListB = p.names("CookedEffect.nameListB", table.nameListB);
    const auto signature = p.text("CookedEffect.signature", table.signature);
    const auto sequences =
        p.tables<cooked::EffectSequence>("CookedEffect.sequences", table.sequences,
                                         [&](const cooked::EffectSequenceT& sequence)
                                         {
                                             // Each sequence builds its name and entries, then
                                             // opens and closes its table, all within one call of
                                             // the lambda. By the time the next sequence starts,
                                             // or the records are packed, no table is open.
                                             const auto name = p.text("EffectSequence.name", sequence.name);
                                             const auto entries =
                                                 p.structs("EffectSequence.entries", sequence.entries);
                                             CookedTableFields fields(p, "EffectSequence");
                                             fields.offset(0, name);
                                             fields.offset(1, entries);
                                             return fields.end<cooked::EffectSequence>();
                                         });
    const auto records =
        p.tables<cooked::EffectRecord>("CookedEffect.records", table.records,
                                       [&](const auto& record) { return PackEffectRecord(p, record); });
    CookedTableFields fields(p, "CookedEffect");
    fields.offset(0, nameListA);
    fields.offset(1, nameListB);
    fields.offset(2, signature);
    fields.offset(3, sequences);
    fields.offset(4, records);
    return p.finish(fields.end<cooked::CookedEffect>(), "NVFX", "EFT_");
}

std::vector<std::uint8_t> WriteCookedEffectGroupSet(const cooked::CookedEffectGroupSetT& table,
                                                    const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto groups = p.tables<cooked::EffectGroup>("CookedEffectGroupSet.groups", table.groups,
                                                      [&](const auto& group) { return PackGroup(p, group); });
    const auto timestamp = p.scalars("CookedEffectGroupSet.timestamp", table.timestamp);
    CookedTableFields fields(p, "CookedEffectGroupSet");
    // value2 comes ahead of value1 in the slots, so slot 0 holds value2 and slot 1 holds value1.
    fields.scalar(0, "value2", table.value2);
    fields.scalar(1, "value1", table.value1);
    fields.offset(2, groups);
    fields.offset(3, timestamp);
    return p.finish(fields.end<cooked::CookedEffectGroupSet>(), "NVFX", "KEFF");
}

std::vector<std::uint8_t> WriteCookedEffectMesh(const cooked::CookedEffectMeshT& table,
                                                const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto name = p.text("CookedEffectMesh.name", table.name);
    const auto faces = p.structs("CookedEffectMesh.faces", table.faces);
    const auto vertices = p.structs("CookedEffectMesh.vertices", table.vertices);
    const auto frames = p.tables<cooked::EffectMeshFrame>("CookedEffectMesh.frames", table.frames,
                                                          [&](const cooked::EffectMeshFrameT& frame)
                                                          {
                                                              // A frame has a vertex list of its own, apart from
                                                              // the one of the mesh. Both are written at the
                                                              // length given, without being compared.
                                                              const auto frameVertices = p.structs(
                                                                  "EffectMeshFrame.vertices", frame.vertices);
                                                              CookedTableFields fields(p, "EffectMeshFrame");
                                                              // Frame and mesh both have a field called value,
                                                              // told apart by the table name:
                                                              // "EffectMeshFrame.value" leaves it out of every
                                                              // frame, "CookedEffectMesh.value" only out of slot 4
                                                              // of the root.
                                                              fields.scalar(0, "value", frame.value);
                                                              fields.offset(1, frameVertices);
                                                              return fields.end<cooked::EffectMeshFrame>();
                                                          });
    CookedTableFields fields(p, "CookedEffectMesh");
    fields.offset(0, name);
    fields.offset(1, faces);
    fields.offset(2, vertices);
    fields.offset(3, frames);
    fields.scalar(4, "value", table.value);
    return p.finish(fields.end<cooked::CookedEffectMesh>(), "NVFX", "3DE_");
}

std::vector<std::uint8_t> WriteCookedEnvironmentTimeline(const cooked::CookedEnvironmentTimelineT& table,
                                                         const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // Records keep the order they have in the table. They are not sorted by startMinute, so a
    // caller who needs them in order of time has to supply them that way.
    const auto records = p.tables<cooked::EnvironmentRecord>(
        "CookedEnvironmentTimeline.records", table.records,
        [&](const auto& record) { return PackEnvironmentRecord(p, record); });
    CookedTableFields fields(p, "CookedEnvironmentTimeline");
    fields.offset(0, records);
    return p.finish(fields.end<cooked::CookedEnvironmentTimeline>(), "NENV", "ENVT");
}

std::vector<std::uint8_t> WriteCookedWater(const cooked::CookedWaterT& table,
                                           const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto textures = p.names("CookedWater.textures", table.textures);
    CookedTableFields fields(p, "CookedWater");
    // The numbers are stored inside the table itself, so of the four fields only textures had to
    // be built ahead.
    fields.scalar(0, "scalar", table.scalar);
    fields.offset(1, textures);
    fields.scalar(2, "value", table.value);
    fields.scalar(3, "packed", table.packed);
    return p.finish(fields.end<cooked::CookedWater>(), "NWTR", "WATR");
}

std::vector<std::uint8_t> WriteCookedAnimatedModel(const cooked::CookedAnimatedModelT& table,
                                                   const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    const auto meshes =
        p.tables<cooked::AnimatedMesh>("CookedAnimatedModel.meshes", table.meshes,
                                       [&](const auto& mesh) { return PackAnimatedMesh(p, mesh); });
    CookedTableFields fields(p, "CookedAnimatedModel");
    fields.scalar(0, "value1", table.value1);
    // Structs are stored inline, so they are added while the table is open instead of being built
    // ahead. Their slots run A, D, E, then B and C after value2, so the letters are no guide to
    // the position.
    fields.structure(1, "vectorA", table.vectorA);
    fields.structure(2, "vectorD", table.vectorD);
    fields.structure(3, "vectorE", table.vectorE);
    fields.scalar(4, "value2", table.value2);
    fields.structure(5, "vectorB", table.vectorB);
    fields.structure(6, "vectorC", table.vectorC);
    fields.offset(7, meshes);
    // Taken from the table as given, not counted from the frames of the meshes.
    fields.scalar(8, "frameCount", table.frameCount);
    return p.finish(fields.end<cooked::CookedAnimatedModel>(), "NMSH", "VANI");
}

std::vector<std::uint8_t> WriteCookedModelMotion(const cooked::CookedModelMotionT& table,
                                                 const CookedAssetWriteOptions& options)
{
    CookedAssetPacker p(options);
    // The table can open at once because it is given just scalars and structs, which are stored
    // inline. A text or a vector added later would have to be built above this line.
    CookedTableFields fields(p, "CookedModelMotion");
    // The numbers in the names are not slots: value17 is in slot 0 and value01 in slot 13. Slots
    // 0, 4, 11 and 19 take structs by pointer and stay out when the pointer is null. The sixteen
    // others are scalars, written unless absentFields names them, as "CookedModelMotion.value12"
    // would for slot 1.
    fields.structure(0, "value17", table.value17);
    fields.scalar(1, "value12", table.value12);
    fields.scalar(2, "value16", table.value16);
    fields.scalar(3, "value11", table.value11);
    fields.structure(4, "value13", table.value13);
    fields.scalar(5, "value02", table.value02);
    fields.scalar(6, "value07", table.value07);
    fields.scalar(7, "value10", table.value10);
    fields.scalar(8, "value06", table.value06);
    fields.scalar(9, "value04", table.value04);
    fields.scalar(10, "value19", table.value19);
    fields.structure(11, "value03", table.value03);
    fields.scalar(12, "value08", table.value08);
    fields.scalar(13, "value01", table.value01);
    fields.scalar(14, "value05", table.value05);
    fields.scalar(15, "value14", table.value14);
    fields.scalar(16, "value20", table.value20);
    fields.scalar(17, "value18", table.value18);
    fields.scalar(18, "value15", table.value15);
    fields.structure(19, "value09", table.value09);
    return p.finish(fields.end<cooked::CookedModelMotion>(), "NMOT", "MANI");
}

} // namespace native::cooked_writer
