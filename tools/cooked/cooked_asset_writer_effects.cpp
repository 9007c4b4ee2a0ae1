#include "tools/cooked/cooked_asset_writer_effects.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace native::cooked_writer
{
namespace
{

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// Adds the fields of one table, skipping those the options leave out. Vectors and child
// tables must be built before the table is started.
class TableFields
{
  public:
    TableFields(FlatBufferBuilder& fbb, const CookedAssetWriteOptions& options, std::string_view table)
        : fbb_(fbb), options_(options), table_(table), start_(fbb.StartTable())
    {
    }

    template <typename T> void scalar(int slot, std::string_view field, T value)
    {
        if (present(field))
        {
            fbb_.AddElement<T>(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)),
                               value);
        }
    }

    void boolean(int slot, std::string_view field, bool value)
    {
        scalar<std::uint8_t>(slot, field, value ? 1 : 0);
    }

    template <typename T> void offset(int slot, std::string_view field, Offset<T> value)
    {
        if (present(field))
        {
            fbb_.AddOffset(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)), value);
        }
    }

    template <typename T> void structure(int slot, std::string_view field, const std::unique_ptr<T>& value)
    {
        if (value != nullptr && present(field))
        {
            fbb_.AddStruct(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)),
                           value.get());
        }
    }

    template <typename Table> Offset<Table> end() { return Offset<Table>(fbb_.EndTable(start_)); }

  private:
    // Absent fields are named "Table.field".
    bool present(std::string_view field) const
    {
        return std::none_of(options_.absentFields.begin(), options_.absentFields.end(),
                            [&](std::string_view absent)
                            {
                                return absent.size() == table_.size() + 1 + field.size() &&
                                       absent.starts_with(table_) && absent[table_.size()] == '.' &&
                                       absent.ends_with(field);
                            });
    }

    FlatBufferBuilder& fbb_;
    const CookedAssetWriteOptions& options_;
    std::string_view table_;
    flatbuffers::uoffset_t start_;
};

template <typename Child, typename ChildT, typename Pack>
Offset<flatbuffers::Vector<Offset<Child>>>
Tables(FlatBufferBuilder& fbb, const std::vector<std::unique_ptr<ChildT>>& children, Pack pack)
{
    std::vector<Offset<Child>> offsets;
    offsets.reserve(children.size());
    for (const auto& child : children)
    {
        offsets.push_back(pack(*child));
    }
    return fbb.CreateVector(offsets);
}

// A text ([ubyte] name), left out when empty as a cooking tool would.
Offset<flatbuffers::Vector<std::uint8_t>> Text(FlatBufferBuilder& fbb, const std::vector<std::uint8_t>& bytes)
{
    return bytes.empty() ? 0 : fbb.CreateVector(bytes);
}

std::vector<std::uint8_t> Finish(FlatBufferBuilder& fbb, std::string_view tag, std::string_view tableId,
                                 const CookedAssetWriteOptions& options)
{
    return WrapCookedPayload(tag, tableId, std::span(fbb.GetBufferPointer(), fbb.GetSize()), options.header);
}

auto Names(FlatBufferBuilder& fbb, const CookedAssetWriteOptions& options,
           const std::vector<std::unique_ptr<cooked::CookedNameT>>& names)
{
    return Tables<cooked::CookedName>(fbb, names,
                                      [&](const cooked::CookedNameT& name)
                                      {
                                          const auto bytes = Text(fbb, name.name);
                                          TableFields fields(fbb, options, "CookedName");
                                          fields.offset(0, "name", bytes);
                                          return fields.end<cooked::CookedName>();
                                      });
}

// ---- Cloaks ------------------------------------------------------------------------------

auto CloakMeshes(FlatBufferBuilder& fbb, const CookedAssetWriteOptions& options,
                 const std::vector<std::unique_ptr<cooked::CloakMeshT>>& meshes)
{
    return Tables<cooked::CloakMesh>(fbb, meshes,
                                     [&](const cooked::CloakMeshT& mesh)
                                     {
                                         const auto name = Text(fbb, mesh.name);
                                         TableFields fields(fbb, options, "CloakMesh");
                                         fields.offset(0, "name", name);
                                         fields.scalar(1, "value", mesh.value);
                                         return fields.end<cooked::CloakMesh>();
                                     });
}

// ---- Effects -----------------------------------------------------------------------------

Offset<cooked::EffectRecord> PackEffectRecord(FlatBufferBuilder& fbb, const CookedAssetWriteOptions& options,
                                              const cooked::EffectRecordT& record)
{
    const auto name = Text(fbb, record.name);
    const auto colorKeys = fbb.CreateVectorOfStructs(record.colorKeys);
    const auto randomizeVelocity = fbb.CreateVector(record.randomizeVelocity);
    const auto velocityKeys = fbb.CreateVectorOfStructs(record.velocityKeys);
    const auto textureIds = fbb.CreateVector(record.textureIds);
    const auto sizeKeys = fbb.CreateVectorOfStructs(record.sizeKeys);
    const auto renderFields = fbb.CreateVector(record.renderFields);
    TableFields fields(fbb, options, "EffectRecord");
    fields.structure(0, "vectorA", record.vectorA);
    fields.scalar(1, "scalar01", record.scalar01);
    fields.scalar(2, "scalar02", record.scalar02);
    fields.offset(3, "name", name);
    fields.offset(4, "colorKeys", colorKeys);
    fields.scalar(5, "scalar05", record.scalar05);
    fields.scalar(6, "scalar06", record.scalar06);
    fields.scalar(7, "scalar07", record.scalar07);
    fields.scalar(8, "scalar08", record.scalar08);
    fields.scalar(9, "scalar09", record.scalar09);
    fields.scalar(10, "scalar10", record.scalar10);
    fields.scalar(11, "scalar11", record.scalar11);
    fields.scalar(12, "scalar12", record.scalar12);
    fields.offset(13, "randomizeVelocity", randomizeVelocity);
    fields.scalar(14, "scalar14", record.scalar14);
    fields.structure(15, "vectorC", record.vectorC);
    fields.offset(16, "velocityKeys", velocityKeys);
    fields.scalar(17, "scalar17", record.scalar17);
    fields.scalar(18, "scalar18", record.scalar18);
    fields.offset(19, "textureIds", textureIds);
    fields.scalar(20, "scalar20", record.scalar20);
    fields.scalar(21, "scalar21", record.scalar21);
    fields.structure(22, "vectorD", record.vectorD);
    fields.scalar(23, "scalar23", record.scalar23);
    fields.scalar(24, "scalar24", record.scalar24);
    fields.scalar(25, "scalar25", record.scalar25);
    fields.offset(26, "sizeKeys", sizeKeys);
    fields.structure(27, "vectorE", record.vectorE);
    fields.offset(28, "renderFields", renderFields);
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

Offset<cooked::EffectGroupEmitter> PackGroupEmitter(FlatBufferBuilder& fbb,
                                                    const CookedAssetWriteOptions& options,
                                                    const cooked::EffectGroupEmitterT& emitter)
{
    const auto texture = fbb.CreateVector(emitter.texture);
    const auto colour = fbb.CreateVector(emitter.colour);
    TableFields fields(fbb, options, "EffectGroupEmitter");
    fields.scalar(0, "value07", emitter.value07);
    fields.scalar(1, "value09", emitter.value09);
    fields.scalar(2, "value08", emitter.value08);
    fields.scalar(3, "value12", emitter.value12);
    fields.scalar(4, "value05", emitter.value05);
    fields.scalar(5, "value11", emitter.value11);
    fields.scalar(6, "value03", emitter.value03);
    fields.structure(7, "origin", emitter.origin);
    fields.offset(8, "texture", texture);
    fields.scalar(9, "value04", emitter.value04);
    fields.scalar(10, "value06", emitter.value06);
    fields.scalar(11, "value10", emitter.value10);
    fields.offset(12, "colour", colour);
    fields.scalar(13, "value01", emitter.value01);
    fields.scalar(14, "value13", emitter.value13);
    fields.scalar(15, "value02", emitter.value02);
    return fields.end<cooked::EffectGroupEmitter>();
}

// ---- Animated models ---------------------------------------------------------------------

Offset<cooked::AnimatedMesh> PackAnimatedMesh(FlatBufferBuilder& fbb, const CookedAssetWriteOptions& options,
                                              const cooked::AnimatedMeshT& mesh)
{
    const auto frames = fbb.CreateVectorOfStructs(mesh.frames);
    const auto indices = fbb.CreateVector(mesh.indices);
    const auto texture = Text(fbb, mesh.texture);
    TableFields fields(fbb, options, "AnimatedMesh");
    fields.offset(0, "frames", frames);
    fields.scalar(1, "vertexCount", mesh.vertexCount);
    fields.offset(2, "indices", indices);
    fields.offset(3, "texture", texture);
    return fields.end<cooked::AnimatedMesh>();
}

} // namespace

std::vector<std::uint8_t> WriteCookedCloakProfile(const cooked::CookedCloakProfileT& table,
                                                  const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto baseMeshes = CloakMeshes(fbb, options, table.baseMeshes);
    const auto clothMeshes = CloakMeshes(fbb, options, table.clothMeshes);
    const auto controls = fbb.CreateVector(table.controls);
    TableFields fields(fbb, options, "CookedCloakProfile");
    fields.offset(0, "baseMeshes", baseMeshes);
    fields.offset(1, "clothMeshes", clothMeshes);
    fields.offset(2, "controls", controls);
    fbb.Finish(fields.end<cooked::CookedCloakProfile>());
    return Finish(fbb, "NCLO", "CPRO", options);
}

std::vector<std::uint8_t> WriteCookedCloakTextures(const cooked::CookedCloakTexturesT& table,
                                                   const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto names = Names(fbb, options, table.names);
    TableFields fields(fbb, options, "CookedCloakTextures");
    fields.offset(0, "names", names);
    fbb.Finish(fields.end<cooked::CookedCloakTextures>());
    return Finish(fbb, "NCLO", "CTEX", options);
}

std::vector<std::uint8_t> WriteCookedEffect(const cooked::CookedEffectT& table,
                                            const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto nameListA = Names(fbb, options, table.nameListA);
    const auto nameListB = Names(fbb, options, table.nameListB);
    const auto signature = Text(fbb, table.signature);
    const auto sequences =
        Tables<cooked::EffectSequence>(fbb, table.sequences,
                                       [&](const cooked::EffectSequenceT& sequence)
                                       {
                                           const auto name = Text(fbb, sequence.name);
                                           const auto entries = fbb.CreateVectorOfStructs(sequence.entries);
                                           TableFields fields(fbb, options, "EffectSequence");
                                           fields.offset(0, "name", name);
                                           fields.offset(1, "entries", entries);
                                           return fields.end<cooked::EffectSequence>();
                                       });
    const auto records = Tables<cooked::EffectRecord>(fbb, table.records,
                                                      [&](const cooked::EffectRecordT& record)
                                                      { return PackEffectRecord(fbb, options, record); });
    TableFields fields(fbb, options, "CookedEffect");
    fields.offset(0, "nameListA", nameListA);
    fields.offset(1, "nameListB", nameListB);
    fields.offset(2, "signature", signature);
    fields.offset(3, "sequences", sequences);
    fields.offset(4, "records", records);
    fbb.Finish(fields.end<cooked::CookedEffect>());
    return Finish(fbb, "NVFX", "EFT_", options);
}

std::vector<std::uint8_t> WriteCookedEffectGroupSet(const cooked::CookedEffectGroupSetT& table,
                                                    const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto groups = Tables<cooked::EffectGroup>(
        fbb, table.groups,
        [&](const cooked::EffectGroupT& group)
        {
            const auto emitters = Tables<cooked::EffectGroupEmitter>(
                fbb, group.emitters,
                [&](const cooked::EffectGroupEmitterT& e) { return PackGroupEmitter(fbb, options, e); });
            TableFields fields(fbb, options, "EffectGroup");
            fields.scalar(0, "index", group.index);
            fields.offset(1, "emitters", emitters);
            fields.scalar(2, "slot", group.slot);
            return fields.end<cooked::EffectGroup>();
        });
    const auto timestamp = fbb.CreateVector(table.timestamp);
    TableFields fields(fbb, options, "CookedEffectGroupSet");
    fields.scalar(0, "value2", table.value2);
    fields.scalar(1, "value1", table.value1);
    fields.offset(2, "groups", groups);
    fields.offset(3, "timestamp", timestamp);
    fbb.Finish(fields.end<cooked::CookedEffectGroupSet>());
    return Finish(fbb, "NVFX", "KEFF", options);
}

std::vector<std::uint8_t> WriteCookedEffectMesh(const cooked::CookedEffectMeshT& table,
                                                const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto name = Text(fbb, table.name);
    const auto faces = fbb.CreateVectorOfStructs(table.faces);
    const auto vertices = fbb.CreateVectorOfStructs(table.vertices);
    const auto frames =
        Tables<cooked::EffectMeshFrame>(fbb, table.frames,
                                        [&](const cooked::EffectMeshFrameT& frame)
                                        {
                                            const auto frameVertices =
                                                fbb.CreateVectorOfStructs(frame.vertices);
                                            TableFields fields(fbb, options, "EffectMeshFrame");
                                            fields.scalar(0, "value", frame.value);
                                            fields.offset(1, "vertices", frameVertices);
                                            return fields.end<cooked::EffectMeshFrame>();
                                        });
    TableFields fields(fbb, options, "CookedEffectMesh");
    fields.offset(0, "name", name);
    fields.offset(1, "faces", faces);
    fields.offset(2, "vertices", vertices);
    fields.offset(3, "frames", frames);
    fields.scalar(4, "value", table.value);
    fbb.Finish(fields.end<cooked::CookedEffectMesh>());
    return Finish(fbb, "NVFX", "3DE_", options);
}

std::vector<std::uint8_t> WriteCookedEnvironmentTimeline(const cooked::CookedEnvironmentTimelineT& table,
                                                         const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto records =
        Tables<cooked::EnvironmentRecord>(fbb, table.records,
                                          [&](const cooked::EnvironmentRecordT& record)
                                          {
                                              const auto lighting = fbb.CreateVector(record.lighting);
                                              const auto colours = fbb.CreateVector(record.colours);
                                              const auto skyNames = Names(fbb, options, record.skyNames);
                                              TableFields fields(fbb, options, "EnvironmentRecord");
                                              fields.offset(0, "lighting", lighting);
                                              fields.scalar(1, "startMinute", record.startMinute);
                                              fields.boolean(2, "flag", record.flag);
                                              fields.scalar(3, "endMinute", record.endMinute);
                                              fields.offset(4, "colours", colours);
                                              fields.scalar(5, "transition", record.transition);
                                              fields.offset(6, "skyNames", skyNames);
                                              return fields.end<cooked::EnvironmentRecord>();
                                          });
    TableFields fields(fbb, options, "CookedEnvironmentTimeline");
    fields.offset(0, "records", records);
    fbb.Finish(fields.end<cooked::CookedEnvironmentTimeline>());
    return Finish(fbb, "NENV", "ENVT", options);
}

std::vector<std::uint8_t> WriteCookedWater(const cooked::CookedWaterT& table,
                                           const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto textures = Names(fbb, options, table.textures);
    TableFields fields(fbb, options, "CookedWater");
    fields.scalar(0, "scalar", table.scalar);
    fields.offset(1, "textures", textures);
    fields.scalar(2, "value", table.value);
    fields.scalar(3, "packed", table.packed);
    fbb.Finish(fields.end<cooked::CookedWater>());
    return Finish(fbb, "NWTR", "WATR", options);
}

std::vector<std::uint8_t> WriteCookedAnimatedModel(const cooked::CookedAnimatedModelT& table,
                                                   const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    const auto meshes = Tables<cooked::AnimatedMesh>(fbb, table.meshes,
                                                     [&](const cooked::AnimatedMeshT& mesh)
                                                     { return PackAnimatedMesh(fbb, options, mesh); });
    TableFields fields(fbb, options, "CookedAnimatedModel");
    fields.scalar(0, "value1", table.value1);
    fields.structure(1, "vectorA", table.vectorA);
    fields.structure(2, "vectorD", table.vectorD);
    fields.structure(3, "vectorE", table.vectorE);
    fields.scalar(4, "value2", table.value2);
    fields.structure(5, "vectorB", table.vectorB);
    fields.structure(6, "vectorC", table.vectorC);
    fields.offset(7, "meshes", meshes);
    fields.scalar(8, "frameCount", table.frameCount);
    fbb.Finish(fields.end<cooked::CookedAnimatedModel>());
    return Finish(fbb, "NMSH", "VANI", options);
}

std::vector<std::uint8_t> WriteCookedModelMotion(const cooked::CookedModelMotionT& table,
                                                 const CookedAssetWriteOptions& options)
{
    FlatBufferBuilder fbb;
    TableFields fields(fbb, options, "CookedModelMotion");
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
    fbb.Finish(fields.end<cooked::CookedModelMotion>());
    return Finish(fbb, "NMOT", "MANI", options);
}

} // namespace native::cooked_writer
