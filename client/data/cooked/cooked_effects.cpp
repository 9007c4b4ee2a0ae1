/*
 * Turns cooked buffers into effect libraries, Keff group sets and 3DE meshes. Each public reader
 * has VerifyCookedHeader check the buffer against its tag and table id, gets the root table back
 * and copies the stored fields into its own structures. Rules that go beyond the stored layout are
 * checked during the copy: known signatures, fixed list lengths, slot use, face indices and frame
 * sizes. A broken rule goes to RaiseCookedError, and the code after each such call relies on it
 * not returning.
 */
#include "client/data/cooked/cooked_effects.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_effects_generated.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_verify.h"

#include <bit>

namespace native
{
namespace
{

// A Keff texture lives in a 128-unit buffer with its terminator.
constexpr std::size_t kKeffTextureUnits = 128;

// Accepts exactly three signatures, compared case-sensitively, and returns the one found so that
// the library keeps it. All three arrive under the same table id, so the header can't tell them
// apart.
std::string EffectSignature(const flatbuffers::Vector<std::uint8_t>* bytes)
{
    const std::string signature = CookedBytesToString(bytes);
    if (signature != "EFT" && signature != "EF2" && signature != "EF3")
    {
        RaiseCookedError("effect signature");
    }
    return signature;
}

// Pairs numbered slots with named members by hand. Many neighbours share a type, so a swapped slot
// may still compile; check both sides when editing. A scalar that was left out of the buffer reads
// as its schema default, while the vectors and lists go through the Required helpers.
EmitterDefinition ReadEmitter(const cooked::EffectRecord& record)
{
    EmitterDefinition emitter;
    emitter.name = CookedBytesToString(record.name());
    emitter.randomizeVelocity =
        CookedFixedArray<std::int32_t, 3>(record.randomizeVelocity(), "randomize velocity");
    emitter.emitForever = record.scalar23();
    emitter.intParam1 = record.scalar08();
    emitter.motionMode = record.scalar09();
    emitter.intParam2 = record.scalar05();
    emitter.loop = record.scalar32();
    emitter.meshIndex = record.scalar33();
    emitter.meshEnabled = record.scalar37();
    emitter.textureFrameTime = record.scalar06();
    emitter.emitRateEnd = record.scalar20();
    emitter.lifetimeEnd = record.scalar12();
    emitter.emitRateStart = record.scalar02();
    emitter.lifetimeStart = record.scalar07();
    emitter.emitDuration = record.scalar25();
    emitter.angularSpeed = record.scalar17();
    emitter.floatParam1 = record.scalar39();
    emitter.spawnExtent = RequiredCookedVec3(record.vectorA(), "vector");
    emitter.acceleration = RequiredCookedVec3(record.vectorB(), "vector");
    emitter.spawnOffset = RequiredCookedVec3(record.vectorC(), "vector");
    emitter.velocityStart = RequiredCookedVec3(record.vectorD(), "vector");
    emitter.velocityEnd = RequiredCookedVec3(record.vectorE(), "vector");
    emitter.orientationMode = record.scalar35();
    emitter.accelerationEnabled = record.scalar18();
    emitter.attractorEnabled = record.scalar36();
    emitter.attractor = RequiredCookedVec3(record.vectorF(), "vector");
    emitter.attractorStrength = record.scalar34();
    emitter.randomizeSpin = record.scalar11();
    emitter.spinEnabled = record.scalar10();
    emitter.spin = record.scalar21();
    emitter.spinAxis = record.scalar24();
    emitter.renderFields = CookedFixedArray<std::int32_t, 2>(record.renderFields(), "EF3 render fields");
    // The dereference relies on RequiredCookedField never handing back null. An empty list is fine
    // and leaves the emitter without colour keys. Keys stay in stored order; they are not sorted
    // here.
    for (const cooked::ColorKey* key : *RequiredCookedField(record.colorKeys(), "color keys"))
    {
        // The values are matched to the key's members by position, so their order here must follow
        // the order of declaration. The same holds for the velocity and size keys below.
        emitter.colorKeys.push_back({key->r(), key->g(), key->b(), key->a(), key->time()});
    }
    for (const cooked::VelocityKey* key : *RequiredCookedField(record.velocityKeys(), "velocity keys"))
    {
        emitter.velocityKeys.push_back({key->factor(), key->time()});
    }
    for (const cooked::SizeKey* key : *RequiredCookedField(record.sizeKeys(), "size keys"))
    {
        emitter.sizeKeys.push_back({key->sizeStart(), key->sizeEnd(), key->time()});
    }
    emitter.intParam3 = record.scalar30();
    emitter.angleAxis = record.scalar14();
    emitter.angleMin = record.scalar01();
    emitter.angleMax = record.scalar29();
    for (const std::uint32_t id : *RequiredCookedField(record.textureIds(), "texture ids"))
    {
        // Ids are stored unsigned but kept signed, so a stored 0xFFFFFFFF becomes -1.
        emitter.textureIds.push_back(static_cast<std::int32_t>(id));
    }
    return emitter;
}

// The numbered values include integers and floats stored as raw 32-bit patterns. A float has to be
// recovered with bit_cast: 0x3F800000 gives 1.0, where a numeric cast would give 1065353216.
// Choosing the wrong cast for a slot compiles without complaint.
EffectGroupEmitter ReadGroupEmitter(const cooked::EffectGroupEmitter& stored)
{
    EffectGroupEmitter emitter;
    emitter.kind = static_cast<std::int32_t>(stored.value01());
    emitter.floatA = std::bit_cast<float>(stored.value02());
    emitter.intA = static_cast<std::int32_t>(stored.value03());
    emitter.intB = static_cast<std::int32_t>(stored.value04());
    emitter.intC = static_cast<std::int32_t>(stored.value05());
    emitter.floatB = std::bit_cast<float>(stored.value06());
    const auto& texture = *RequiredCookedField(stored.texture(), "Keff texture");
    // The comparison is >= because the terminator needs one of the 128 units: a name of 127 units
    // passes and one of 128 is refused.
    if (texture.size() >= kKeffTextureUnits)
    {
        RaiseCookedError("Keff texture name overruns its 128-character buffer");
    }
    emitter.texture.assign(texture.begin(), texture.end());
    emitter.color = CookedFixedArray<std::uint8_t, 3>(stored.colour(), "Keff color");
    emitter.origin = RequiredCookedVec3(stored.origin(), "Keff origin");
    emitter.floatC = std::bit_cast<float>(stored.value07());
    emitter.intD = static_cast<std::int32_t>(stored.value08());
    emitter.flag = stored.value09();
    emitter.floatD = std::bit_cast<float>(stored.value10());
    emitter.floatE = std::bit_cast<float>(stored.value11());
    emitter.floatF = std::bit_cast<float>(stored.value12());
    emitter.intE = static_cast<std::int32_t>(stored.value13());
    return emitter;
}

} // namespace

EffectLibrary ReadCookedEffect(std::span<const std::uint8_t> bytes)
{
    // The root table points into this buffer, so it must stay a named local that lives until the
    // last field has been copied.
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedEffect>(buffer.view(), CookedFourCc("EFT_"), "NVFX");
    EffectLibrary library;
    library.signature = EffectSignature(root->signature());
    library.meshNames = ReadCookedNameList(root->nameListA());
    library.textureNames = ReadCookedNameList(root->nameListB());
    const auto& records = *RequiredCookedField(root->records(), "effect records");
    // The record count is known up front, so one allocation holds all emitters.
    library.emitters.reserve(records.size());
    for (const cooked::EffectRecord* record : records)
    {
        library.emitters.push_back(ReadEmitter(*record));
    }
    for (const cooked::EffectSequence* stored : *RequiredCookedField(root->sequences(), "sequences"))
    {
        EffectSequence sequence;
        sequence.name = CookedBytesToString(stored->name());
        for (const cooked::SequenceEntry* entry : *RequiredCookedField(stored->entries(), "sequence entries"))
        {
            // An entry refers to its emitter by index, so the emitters above must keep the order
            // in which they were stored.
            sequence.entries.push_back({entry->emitterIndex(), entry->startDelay()});
        }
        library.sequences.push_back(std::move(sequence));
    }
    return library;
}

EffectGroupSet ReadCookedEffectGroupSet(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedEffectGroupSet>(buffer.view(), CookedFourCc("KEFF"), "NVFX");
    EffectGroupSet set;
    set.version = root->value1();
    set.timestamp = CookedFixedArray<std::uint16_t, 6>(root->timestamp(), "Keff timestamp");
    set.groupCount = static_cast<std::int32_t>(root->value2());
    for (const cooked::EffectGroup* group : *RequiredCookedField(root->groups(), "Keff groups"))
    {
        const std::uint32_t slot = group->slot();
        // The range test has to come first because the next test indexes the slot array. The
        // second refuses a slot that is already filled, and the third demands that the group's own
        // index agrees: slot 3 with index 3 passes once, slot 3 with index 4 never does.
        if (slot >= kEffectGroupSlotCount || set.slots[slot].present || group->index() != slot)
        {
            RaiseCookedError("Keff group is not in its own slot");
        }
        // Emitters are collected in a local list and counted before the slot is touched. Ten are
        // accepted, eleven are refused.
        std::vector<EffectGroupEmitter> emitters;
        for (const cooked::EffectGroupEmitter* emitter :
             *RequiredCookedField(group->emitters(), "Keff emitters"))
        {
            emitters.push_back(ReadGroupEmitter(*emitter));
        }
        if (emitters.size() > kEffectGroupMaxEmitters)
        {
            RaiseCookedError("Keff group has more than 10 emitters");
        }
        EffectGroupSlot& target = set.slots[slot];
        target.groupNumber = static_cast<std::int32_t>(slot);
        target.emitters = std::move(emitters);
        // Marks the slot as taken, which is what the duplicate test above looks at for later
        // groups. Slots that no group names keep their initial state, so the set may have gaps.
        target.present = true;
    }
    return set;
}

EffectMesh ReadCookedEffectMesh(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedEffectMesh>(buffer.view(), CookedFourCc("3DE_"), "NVFX");
    EffectMesh mesh;
    mesh.name = CookedBytesToString(root->name());
    // The vertices have to be loaded before the faces and frames, since both are checked against
    // the size of this list.
    const auto& vertices = *RequiredCookedField(root->vertices(), "3DE vertices");
    mesh.vertices.reserve(vertices.size());
    for (const cooked::EffectMeshVertex* vertex : vertices)
    {
        mesh.vertices.push_back(
            {vertex->x(), vertex->y(), vertex->z(), vertex->packedValue(), vertex->u(), vertex->v()});
    }
    const auto& faces = *RequiredCookedField(root->faces(), "3DE faces");
    mesh.faces.reserve(faces.size());
    for (const cooked::EffectFace* face : faces)
    {
        const std::array<std::uint16_t, 3> indices = {face->v0(), face->v1(), face->v2()};
        for (const std::uint16_t index : indices)
        {
            // Indices count from zero: with 4 vertices, 3 is the last one accepted and 4 is
            // refused. A mesh without vertices can therefore have no faces.
            if (index >= mesh.vertices.size())
            {
                RaiseCookedError("3DE face index outside the vertex list");
            }
        }
        mesh.faces.push_back(indices);
    }
    mesh.duration = root->value();
    for (const cooked::EffectMeshFrame* stored : *RequiredCookedField(root->frames(), "3DE frames"))
    {
        EffectMeshFrame frame;
        frame.time = stored->value();
        const auto& frameVertices = *RequiredCookedField(stored->vertices(), "3DE frame vertices");
        // Frame vertices carry no index and correspond to mesh vertices by position, so the counts
        // must be equal. A shorter or a longer frame is refused.
        if (frameVertices.size() != mesh.vertices.size())
        {
            RaiseCookedError("3DE frame does not cover every vertex");
        }
        frame.vertices.reserve(frameVertices.size());
        for (const cooked::EffectFrameVertex* vertex : frameVertices)
        {
            frame.vertices.push_back({vertex->x(), vertex->y(), vertex->z(), vertex->u(), vertex->v()});
        }
        mesh.frames.push_back(std::move(frame));
    }
    // An empty frame list gets through the loop untouched, so it has to be caught here. Callers
    // can rely on a returned mesh having at least one frame.
    if (mesh.frames.empty())
    {
        RaiseCookedError("3DE has no frame");
    }
    return mesh;
}

} // namespace native
