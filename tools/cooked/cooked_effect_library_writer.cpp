/*
 * Converts effect libraries and effect meshes from the client's records into the generated object
 * types, then has the effect asset writers pack them with default options. A library is built from
 * its signature, its two name lists, its emitters and its sequences; a mesh from its faces, base
 * vertices and timed frames. Lists keep their order and length, so a position in the record is the
 * same position in the container.
 */
#include "tools/cooked/cooked_effect_library_writer.h"

#include "client/data/cooked/cooked_effects_generated.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <memory>
#include <string>

namespace native::cooked_writer
{
namespace
{

std::vector<std::uint8_t> EffectWriterBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The result is never null, so a vector of 0, 0, 0 is still stored as a present struct, unlike a
// zero scalar, which is left out.
std::unique_ptr<cooked::CookedVec3> EffectWriterVec(const CookedVec3& v)
{
    return std::make_unique<cooked::CookedVec3>(v.x, v.y, v.z);
}

std::vector<std::unique_ptr<cooked::CookedNameT>> EffectWriterNames(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<cooked::CookedNameT>> result;
    for (const std::string& name : names)
    {
        auto stored = std::make_unique<cooked::CookedNameT>();
        stored->name = EffectWriterBytes(name);
        result.push_back(std::move(stored));
    }
    return result;
}

std::unique_ptr<cooked::EffectRecordT> EffectWriterRecord(const EmitterDefinition& e)
{
    auto r = std::make_unique<cooked::EffectRecordT>();
    r->name = EffectWriterBytes(e.name);
    // The casts keep the bit pattern and are spelled out because a braced list rejects narrowing
    // conversions.
    r->randomizeVelocity = {static_cast<std::uint32_t>(e.randomizeVelocity[0]),
                            static_cast<std::uint32_t>(e.randomizeVelocity[1]),
                            static_cast<std::uint32_t>(e.randomizeVelocity[2])};
    // The numbered fields follow no order here, so these assignments are what ties an emitter
    // setting to its slot. Two slots of the same type can be swapped without a compile error, and
    // the reader would then take one setting for the other; change a pairing only together with
    // the reader.
    r->scalar23 = e.emitForever;
    r->scalar08 = e.intParam1;
    r->scalar09 = e.motionMode;
    r->scalar05 = e.intParam2;
    r->scalar32 = e.loop;
    r->scalar33 = e.meshIndex;
    r->scalar37 = e.meshEnabled;
    r->scalar06 = e.textureFrameTime;
    r->scalar20 = e.emitRateEnd;
    r->scalar12 = e.lifetimeEnd;
    r->scalar02 = e.emitRateStart;
    r->scalar07 = e.lifetimeStart;
    r->scalar25 = e.emitDuration;
    r->scalar17 = e.angularSpeed;
    r->scalar39 = e.floatParam1;
    r->vectorA = EffectWriterVec(e.spawnExtent);
    r->vectorB = EffectWriterVec(e.acceleration);
    r->vectorC = EffectWriterVec(e.spawnOffset);
    r->vectorD = EffectWriterVec(e.velocityStart);
    r->vectorE = EffectWriterVec(e.velocityEnd);
    r->scalar35 = e.orientationMode;
    r->scalar18 = e.accelerationEnabled;
    r->scalar36 = e.attractorEnabled;
    r->vectorF = EffectWriterVec(e.attractor);
    r->scalar34 = e.attractorStrength;
    r->scalar11 = e.randomizeSpin;
    r->scalar10 = e.spinEnabled;
    r->scalar21 = e.spin;
    r->scalar24 = e.spinAxis;
    r->renderFields = {static_cast<std::uint32_t>(e.renderFields[0]), static_cast<std::uint32_t>(e.renderFields[1])};
    for (const auto& k : e.colorKeys)
        r->colorKeys.emplace_back(k.r, k.g, k.b, k.a, k.time);
    for (const auto& k : e.velocityKeys)
        r->velocityKeys.emplace_back(k.factor, k.time);
    for (const auto& k : e.sizeKeys)
        r->sizeKeys.emplace_back(k.sizeStart, k.sizeEnd, k.time);
    r->scalar30 = e.intParam3;
    r->scalar14 = e.angleAxis;
    r->scalar01 = e.angleMin;
    r->scalar29 = e.angleMax;
    // Ids are signed in the record and unsigned in the table: -1 is stored as 4294967295, and a
    // cast back to 32-bit signed gives -1 again.
    for (const std::int32_t id : e.textureIds)
        r->textureIds.push_back(static_cast<std::uint32_t>(id));
    return r;
}

} // namespace

std::vector<std::uint8_t> WriteCookedEffectLibrary(const EffectLibrary& library)
{
    cooked::CookedEffectT table;
    // A library without a signature gets "EF3"; one that has a signature keeps it unchanged.
    table.signature = EffectWriterBytes(library.signature.empty() ? std::string("EF3") : library.signature);
    table.nameListA = EffectWriterNames(library.meshNames);
    table.nameListB = EffectWriterNames(library.textureNames);
    for (const EmitterDefinition& emitter : library.emitters)
        table.records.push_back(EffectWriterRecord(emitter));
    for (const EffectSequence& sequence : library.sequences)
    {
        auto stored = std::make_unique<cooked::EffectSequenceT>();
        stored->name = EffectWriterBytes(sequence.name);
        // The emitter index is copied as it stands, which works because the loop above stores
        // every emitter in library order: index 2 still means the third record.
        for (const EffectSequenceEntry& entry : sequence.entries)
            stored->entries.emplace_back(entry.emitterIndex, entry.startDelay);
        table.sequences.push_back(std::move(stored));
    }
    return WriteCookedEffect(table);
}

std::vector<std::uint8_t> WriteCookedEffectMeshRecord(const EffectMesh& mesh)
{
    cooked::CookedEffectMeshT table;
    table.name = EffectWriterBytes(mesh.name);
    for (const auto& face : mesh.faces)
        table.faces.emplace_back(face[0], face[1], face[2]);
    // Base vertices carry a packed value between position and texture coordinates; the frame
    // vertices further down have only the five floats of position and coordinates.
    for (const auto& v : mesh.vertices)
        table.vertices.emplace_back(v.x, v.y, v.z, v.packedValue, v.u, v.v);
    for (const auto& frame : mesh.frames)
    {
        auto stored = std::make_unique<cooked::EffectMeshFrameT>();
        // The generic value field holds the time in a frame, and the duration in the mesh itself.
        stored->value = frame.time;
        for (const auto& v : frame.vertices)
            stored->vertices.emplace_back(v.x, v.y, v.z, v.u, v.v);
        table.frames.push_back(std::move(stored));
    }
    table.value = mesh.duration;
    return WriteCookedEffectMesh(table);
}

} // namespace native::cooked_writer
