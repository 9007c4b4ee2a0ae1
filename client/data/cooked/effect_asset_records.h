#pragma once
// Records of the effect assets: effect libraries (EFT files), effect-group sets (.Keff files)
// and effect meshes (3DE files). The parsers of the original files and the cooked readers fill
// the same records.

#include "client/data/cooked/cooked_asset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace native
{

// ---- Effect meshes -----------------------------------------------------------------------

struct EffectMeshVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t packedValue = 0; // carried, not used by the frames
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const EffectMeshVertex&) const = default;
};

struct EffectMeshFrameVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const EffectMeshFrameVertex&) const = default;
};

struct EffectMeshFrame
{
    std::int32_t time = 0;
    std::vector<EffectMeshFrameVertex> vertices; // one per mesh vertex

    bool operator==(const EffectMeshFrame&) const = default;
};

// A small mesh animated by key frames of vertex positions and texture coordinates.
struct EffectMesh
{
    std::string name;
    std::vector<EffectMeshVertex> vertices;
    std::vector<std::array<std::uint16_t, 3>> faces; // every index below the vertex count
    std::int32_t duration = 0;
    std::vector<EffectMeshFrame> frames;

    bool operator==(const EffectMesh&) const = default;
};

// ---- Effect libraries --------------------------------------------------------------------

struct EffectColorKey
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float time = 0.0f;

    bool operator==(const EffectColorKey&) const = default;
};

struct EffectVelocityKey
{
    float factor = 0.0f;
    float time = 0.0f;

    bool operator==(const EffectVelocityKey&) const = default;
};

struct EffectSizeKey
{
    float sizeStart = 0.0f;
    float sizeEnd = 0.0f;
    float time = 0.0f;

    bool operator==(const EffectSizeKey&) const = default;
};

// One emitter, members in the order of the original file.
struct EmitterDefinition
{
    std::string name;
    std::array<std::int32_t, 3> randomizeVelocity{};
    std::int32_t emitForever = 0;
    std::int32_t intParam1 = 0;
    std::int32_t motionMode = 0;
    std::int32_t intParam2 = 0;
    std::int32_t loop = 0;
    std::int32_t meshIndex = -1; // a position in the mesh names; out of range: no mesh
    std::int32_t meshEnabled = 0;
    float textureFrameTime = 0.0f;
    float emitRateEnd = 0.0f;
    float lifetimeEnd = 0.0f;
    float emitRateStart = 0.0f;
    float lifetimeStart = 0.0f;
    float emitDuration = 0.0f;
    float angularSpeed = 0.0f;
    float floatParam1 = 0.0f;
    CookedVec3 spawnExtent;
    CookedVec3 acceleration;
    CookedVec3 spawnOffset;
    CookedVec3 velocityStart;
    CookedVec3 velocityEnd;
    std::int32_t orientationMode = 0;
    std::int32_t accelerationEnabled = 0;
    std::int32_t attractorEnabled = 0;
    CookedVec3 attractor;
    float attractorStrength = 0.0f;
    std::int32_t randomizeSpin = 0;
    std::int32_t spinEnabled = 0;
    float spin = 0.0f;
    std::int32_t spinAxis = 0;
    std::array<std::int32_t, 2> renderFields{};
    std::vector<EffectColorKey> colorKeys;
    std::vector<EffectVelocityKey> velocityKeys;
    std::vector<EffectSizeKey> sizeKeys;
    std::int32_t intParam3 = 0;
    std::int32_t angleAxis = 0;
    std::int32_t angleMin = 0;
    std::int32_t angleMax = 0;
    std::vector<std::int32_t> textureIds; // positions in the texture names

    bool operator==(const EmitterDefinition&) const = default;
};

struct EffectSequenceEntry
{
    std::int32_t emitterIndex = 0;
    float startDelay = 0.0f;

    bool operator==(const EffectSequenceEntry&) const = default;
};

struct EffectSequence
{
    std::string name;
    std::vector<EffectSequenceEntry> entries;

    bool operator==(const EffectSequence&) const = default;
};

// One effect library: its emitters, the sequences that play them and the names they use.
struct EffectLibrary
{
    std::string signature; // "EFT", "EF2" or "EF3"
    std::vector<std::string> meshNames;
    std::vector<std::string> textureNames;
    std::vector<EmitterDefinition> emitters;
    std::vector<EffectSequence> sequences;
    // One per mesh name, in the same order; empty where the mesh could not be loaded. Filled
    // by the library loader, never by the file readers.
    std::vector<std::shared_ptr<EffectMesh>> meshes;

    // The mesh an emitter of this library animates: the entry at its mesh index when that is
    // within both the names and the loaded meshes; an empty handle otherwise.
    std::shared_ptr<EffectMesh> effect(const EmitterDefinition& emitter) const
    {
        const std::int32_t index = emitter.meshIndex;
        if (index < 0 || static_cast<std::size_t>(index) >= meshNames.size() ||
            static_cast<std::size_t>(index) >= meshes.size())
            return {};
        return meshes[static_cast<std::size_t>(index)];
    }

    bool operator==(const EffectLibrary&) const = default;
};

// ---- Effect-group sets -------------------------------------------------------------------

inline constexpr std::size_t kEffectGroupSlotCount = 1000;
inline constexpr std::size_t kEffectGroupMaxEmitters = 10;

// One textured emitter of an effect group, members in the order of the original file.
struct EffectGroupEmitter
{
    std::int32_t kind = 0;
    float floatA = 0.0f;
    std::int32_t intA = 0;
    std::int32_t intB = 0;
    std::int32_t intC = 0;
    float floatB = 0.0f;
    std::u16string texture; // at most 127 code units
    std::array<std::uint8_t, 3> color{};
    CookedVec3 origin;
    float floatC = 0.0f;
    std::int32_t intD = 0;
    std::uint8_t flag = 0;
    float floatD = 0.0f;
    float floatE = 0.0f;
    float floatF = 0.0f;
    std::int32_t intE = 0;

    bool operator==(const EffectGroupEmitter&) const = default;
};

struct EffectGroupSlot
{
    std::int32_t groupNumber = 0;
    std::vector<EffectGroupEmitter> emitters; // at most 10
    bool present = false;

    bool operator==(const EffectGroupSlot&) const = default;
};

// A table of effect groups addressed by group number.
struct EffectGroupSet
{
    std::uint32_t version = 0;
    std::array<std::uint16_t, 6> timestamp{};
    std::int32_t groupCount = 0;
    std::vector<EffectGroupSlot> slots = std::vector<EffectGroupSlot>(kEffectGroupSlotCount);

    bool operator==(const EffectGroupSet&) const = default;
};

// The frame vertices at time t, interpolated between the key frames around it; x, y and z
// multiplied by scale. Empty for a mesh without frames.
std::vector<EffectMeshFrameVertex> SampleEffectMesh(const EffectMesh& mesh, float time, float scale);

} // namespace native
