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
    TableFields(FlatBufferBuilder& fbb, const CookedAssetFields& options, std::string_view table)
        : fbb_(fbb), options_(options), table_(table), start_(fbb.StartTable())
    {
    }

    template <typename T> void scalar(int slot, T value)
    {
        if (present(slot))
        {
            fbb_.AddElement<T>(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)),
                               value);
        }
    }

    void boolean(int slot, bool value) { scalar<std::uint8_t>(slot, value ? 1 : 0); }

    template <typename T> void offset(int slot, Offset<T> value)
    {
        if (present(slot))
        {
            fbb_.AddOffset(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)), value);
        }
    }

    template <typename T> void structure(int slot, const std::unique_ptr<T>& value)
    {
        if (value != nullptr && present(slot))
        {
            fbb_.AddStruct(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot)),
                           value.get());
        }
    }

    template <typename Table> Offset<Table> end() { return Offset<Table>(fbb_.EndTable(start_)); }

  private:
    bool present(int slot) const
    {
        return std::none_of(options_.absent.begin(), options_.absent.end(),
                            [&](const auto& field) { return field.second == slot && field.first == table_; });
    }

    FlatBufferBuilder& fbb_;
    const CookedAssetFields& options_;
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

std::vector<std::uint8_t> Finish(FlatBufferBuilder& fbb, std::string_view tag, std::string_view tableId,
                                 const CookedAssetFields& options)
{
    return WrapCookedPayload(tag, tableId, std::span(fbb.GetBufferPointer(), fbb.GetSize()), options.header);
}

auto Names(FlatBufferBuilder& fbb, const CookedAssetFields& options,
           const std::vector<std::unique_ptr<cooked::CookedNameT>>& names)
{
    return Tables<cooked::CookedName>(fbb, names,
                                      [&](const cooked::CookedNameT& name)
                                      {
                                          const auto bytes = fbb.CreateVector(name.name);
                                          TableFields fields(fbb, options, "CookedName");
                                          fields.offset(0, bytes);
                                          return fields.end<cooked::CookedName>();
                                      });
}

// ---- Cloaks ------------------------------------------------------------------------------

auto CloakMeshes(FlatBufferBuilder& fbb, const CookedAssetFields& options,
                 const std::vector<std::unique_ptr<cooked::CloakMeshT>>& meshes)
{
    return Tables<cooked::CloakMesh>(fbb, meshes,
                                     [&](const cooked::CloakMeshT& mesh)
                                     {
                                         const auto name = fbb.CreateVector(mesh.name);
                                         TableFields fields(fbb, options, "CloakMesh");
                                         fields.offset(0, name);
                                         fields.scalar(1, mesh.value);
                                         return fields.end<cooked::CloakMesh>();
                                     });
}

// ---- Effects -----------------------------------------------------------------------------

Offset<cooked::EffectRecord> PackEffectRecord(FlatBufferBuilder& fbb, const CookedAssetFields& options,
                                              const cooked::EffectRecordT& record)
{
    const auto name = fbb.CreateVector(record.name);
    const auto colorKeys = fbb.CreateVectorOfStructs(record.colorKeys);
    const auto randomizeVelocity = fbb.CreateVector(record.randomizeVelocity);
    const auto velocityKeys = fbb.CreateVectorOfStructs(record.velocityKeys);
    const auto textureIds = fbb.CreateVector(record.textureIds);
    const auto sizeKeys = fbb.CreateVectorOfStructs(record.sizeKeys);
    const auto renderFields = fbb.CreateVector(record.renderFields);
    TableFields fields(fbb, options, "EffectRecord");
    fields.structure(0, record.vectorA);
    fields.scalar(1, record.scalar01);
    fields.scalar(2, record.scalar02);
    fields.offset(3, name);
    fields.offset(4, colorKeys);
    fields.scalar(5, record.scalar05);
    fields.scalar(6, record.scalar06);
    fields.scalar(7, record.scalar07);
    fields.scalar(8, record.scalar08);
    fields.scalar(9, record.scalar09);
    fields.scalar(10, record.scalar10);
    fields.scalar(11, record.scalar11);
    fields.scalar(12, record.scalar12);
    fields.offset(13, randomizeVelocity);
    fields.scalar(14, record.scalar14);
    fields.structure(15, record.vectorC);
    fields.offset(16, velocityKeys);
    fields.scalar(17, record.scalar17);
    fields.scalar(18, record.scalar18);
    fields.offset(19, textureIds);
    fields.scalar(20, record.scalar20);
    fields.scalar(21, record.scalar21);
    fields.structure(22, record.vectorD);
    fields.scalar(23, record.scalar23);
    fields.scalar(24, record.scalar24);
    fields.scalar(25, record.scalar25);
    fields.offset(26, sizeKeys);
    fields.structure(27, record.vectorE);
    fields.offset(28, renderFields);
    fields.scalar(29, record.scalar29);
    fields.scalar(30, record.scalar30);
    fields.structure(31, record.vectorF);
    fields.scalar(32, record.scalar32);
    fields.scalar(33, record.scalar33);
    fields.scalar(34, record.scalar34);
    fields.scalar(35, record.scalar35);
    fields.scalar(36, record.scalar36);
    fields.scalar(37, record.scalar37);
    fields.structure(38, record.vectorB);
    fields.scalar(39, record.scalar39);
    return fields.end<cooked::EffectRecord>();
}

Offset<cooked::EffectGroupEmitter> PackGroupEmitter(FlatBufferBuilder& fbb, const CookedAssetFields& options,
                                                    const cooked::EffectGroupEmitterT& emitter)
{
    const auto texture = fbb.CreateVector(emitter.texture);
    const auto colour = fbb.CreateVector(emitter.colour);
    TableFields fields(fbb, options, "EffectGroupEmitter");
    fields.scalar(0, emitter.value07);
    fields.scalar(1, emitter.value09);
    fields.scalar(2, emitter.value08);
    fields.scalar(3, emitter.value12);
    fields.scalar(4, emitter.value05);
    fields.scalar(5, emitter.value11);
    fields.scalar(6, emitter.value03);
    fields.structure(7, emitter.origin);
    fields.offset(8, texture);
    fields.scalar(9, emitter.value04);
    fields.scalar(10, emitter.value06);
    fields.scalar(11, emitter.value10);
    fields.offset(12, colour);
    fields.scalar(13, emitter.value01);
    fields.scalar(14, emitter.value13);
    fields.scalar(15, emitter.value02);
    return fields.end<cooked::EffectGroupEmitter>();
}

// ---- Animated models ---------------------------------------------------------------------

Offset<cooked::AnimatedMesh> PackAnimatedMesh(FlatBufferBuilder& fbb, const CookedAssetFields& options,
                                              const cooked::AnimatedMeshT& mesh)
{
    const auto frames = fbb.CreateVectorOfStructs(mesh.frames);
    const auto indices = fbb.CreateVector(mesh.indices);
    const auto texture = fbb.CreateVector(mesh.texture);
    TableFields fields(fbb, options, "AnimatedMesh");
    fields.offset(0, frames);
    fields.scalar(1, mesh.vertexCount);
    fields.offset(2, indices);
    fields.offset(3, texture);
    return fields.end<cooked::AnimatedMesh>();
}

} // namespace

std::vector<std::uint8_t> WriteCookedCloakProfile(const cooked::CookedCloakProfileT& table,
                                                  const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto baseMeshes = CloakMeshes(fbb, options, table.baseMeshes);
    const auto clothMeshes = CloakMeshes(fbb, options, table.clothMeshes);
    const auto controls = fbb.CreateVector(table.controls);
    TableFields fields(fbb, options, "CookedCloakProfile");
    fields.offset(0, baseMeshes);
    fields.offset(1, clothMeshes);
    fields.offset(2, controls);
    fbb.Finish(fields.end<cooked::CookedCloakProfile>());
    return Finish(fbb, "NCLO", "CPRO", options);
}

std::vector<std::uint8_t> WriteCookedCloakTextures(const cooked::CookedCloakTexturesT& table,
                                                   const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto names = Names(fbb, options, table.names);
    TableFields fields(fbb, options, "CookedCloakTextures");
    fields.offset(0, names);
    fbb.Finish(fields.end<cooked::CookedCloakTextures>());
    return Finish(fbb, "NCLO", "CTEX", options);
}

std::vector<std::uint8_t> WriteCookedEffect(const cooked::CookedEffectT& table,
                                            const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto nameListA = Names(fbb, options, table.nameListA);
    const auto nameListB = Names(fbb, options, table.nameListB);
    const auto signature = fbb.CreateVector(table.signature);
    const auto sequences =
        Tables<cooked::EffectSequence>(fbb, table.sequences,
                                       [&](const cooked::EffectSequenceT& sequence)
                                       {
                                           const auto name = fbb.CreateVector(sequence.name);
                                           const auto entries = fbb.CreateVectorOfStructs(sequence.entries);
                                           TableFields fields(fbb, options, "EffectSequence");
                                           fields.offset(0, name);
                                           fields.offset(1, entries);
                                           return fields.end<cooked::EffectSequence>();
                                       });
    const auto records = Tables<cooked::EffectRecord>(fbb, table.records,
                                                      [&](const cooked::EffectRecordT& record)
                                                      { return PackEffectRecord(fbb, options, record); });
    TableFields fields(fbb, options, "CookedEffect");
    fields.offset(0, nameListA);
    fields.offset(1, nameListB);
    fields.offset(2, signature);
    fields.offset(3, sequences);
    fields.offset(4, records);
    fbb.Finish(fields.end<cooked::CookedEffect>());
    return Finish(fbb, "NVFX", "EFT_", options);
}

std::vector<std::uint8_t> WriteCookedEffectGroupSet(const cooked::CookedEffectGroupSetT& table,
                                                    const CookedAssetFields& options)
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
            fields.scalar(0, group.index);
            fields.offset(1, emitters);
            fields.scalar(2, group.slot);
            return fields.end<cooked::EffectGroup>();
        });
    const auto timestamp = fbb.CreateVector(table.timestamp);
    TableFields fields(fbb, options, "CookedEffectGroupSet");
    fields.scalar(0, table.value2);
    fields.scalar(1, table.value1);
    fields.offset(2, groups);
    fields.offset(3, timestamp);
    fbb.Finish(fields.end<cooked::CookedEffectGroupSet>());
    return Finish(fbb, "NVFX", "KEFF", options);
}

std::vector<std::uint8_t> WriteCookedEffectMesh(const cooked::CookedEffectMeshT& table,
                                                const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto name = fbb.CreateVector(table.name);
    const auto faces = fbb.CreateVectorOfStructs(table.faces);
    const auto vertices = fbb.CreateVectorOfStructs(table.vertices);
    const auto frames =
        Tables<cooked::EffectMeshFrame>(fbb, table.frames,
                                        [&](const cooked::EffectMeshFrameT& frame)
                                        {
                                            const auto frameVertices =
                                                fbb.CreateVectorOfStructs(frame.vertices);
                                            TableFields fields(fbb, options, "EffectMeshFrame");
                                            fields.scalar(0, frame.value);
                                            fields.offset(1, frameVertices);
                                            return fields.end<cooked::EffectMeshFrame>();
                                        });
    TableFields fields(fbb, options, "CookedEffectMesh");
    fields.offset(0, name);
    fields.offset(1, faces);
    fields.offset(2, vertices);
    fields.offset(3, frames);
    fields.scalar(4, table.value);
    fbb.Finish(fields.end<cooked::CookedEffectMesh>());
    return Finish(fbb, "NVFX", "3DE_", options);
}

std::vector<std::uint8_t> WriteCookedEnvironmentTimeline(const cooked::CookedEnvironmentTimelineT& table,
                                                         const CookedAssetFields& options)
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
                                              fields.offset(0, lighting);
                                              fields.scalar(1, record.startMinute);
                                              fields.boolean(2, record.flag);
                                              fields.scalar(3, record.endMinute);
                                              fields.offset(4, colours);
                                              fields.scalar(5, record.transition);
                                              fields.offset(6, skyNames);
                                              return fields.end<cooked::EnvironmentRecord>();
                                          });
    TableFields fields(fbb, options, "CookedEnvironmentTimeline");
    fields.offset(0, records);
    fbb.Finish(fields.end<cooked::CookedEnvironmentTimeline>());
    return Finish(fbb, "NENV", "ENVT", options);
}

std::vector<std::uint8_t> WriteCookedWater(const cooked::CookedWaterT& table,
                                           const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto textures = Names(fbb, options, table.textures);
    TableFields fields(fbb, options, "CookedWater");
    fields.scalar(0, table.scalar);
    fields.offset(1, textures);
    fields.scalar(2, table.value);
    fields.scalar(3, table.packed);
    fbb.Finish(fields.end<cooked::CookedWater>());
    return Finish(fbb, "NWTR", "WATR", options);
}

std::vector<std::uint8_t> WriteCookedAnimatedModel(const cooked::CookedAnimatedModelT& table,
                                                   const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    const auto meshes = Tables<cooked::AnimatedMesh>(fbb, table.meshes,
                                                     [&](const cooked::AnimatedMeshT& mesh)
                                                     { return PackAnimatedMesh(fbb, options, mesh); });
    TableFields fields(fbb, options, "CookedAnimatedModel");
    fields.scalar(0, table.value1);
    fields.structure(1, table.vectorA);
    fields.structure(2, table.vectorD);
    fields.structure(3, table.vectorE);
    fields.scalar(4, table.value2);
    fields.structure(5, table.vectorB);
    fields.structure(6, table.vectorC);
    fields.offset(7, meshes);
    fields.scalar(8, table.frameCount);
    fbb.Finish(fields.end<cooked::CookedAnimatedModel>());
    return Finish(fbb, "NMSH", "VANI", options);
}

std::vector<std::uint8_t> WriteCookedModelMotion(const cooked::CookedModelMotionT& table,
                                                 const CookedAssetFields& options)
{
    FlatBufferBuilder fbb;
    TableFields fields(fbb, options, "CookedModelMotion");
    fields.structure(0, table.value17);
    fields.scalar(1, table.value12);
    fields.scalar(2, table.value16);
    fields.scalar(3, table.value11);
    fields.structure(4, table.value13);
    fields.scalar(5, table.value02);
    fields.scalar(6, table.value07);
    fields.scalar(7, table.value10);
    fields.scalar(8, table.value06);
    fields.scalar(9, table.value04);
    fields.scalar(10, table.value19);
    fields.structure(11, table.value03);
    fields.scalar(12, table.value08);
    fields.scalar(13, table.value01);
    fields.scalar(14, table.value05);
    fields.scalar(15, table.value14);
    fields.scalar(16, table.value20);
    fields.scalar(17, table.value18);
    fields.scalar(18, table.value15);
    fields.structure(19, table.value09);
    fbb.Finish(fields.end<cooked::CookedModelMotion>());
    return Finish(fbb, "NMOT", "MANI", options);
}

} // namespace native::cooked_writer
