#pragma once
// Records of the animated world models: vertex-animated models (VANI) and the motion records
// of animated buildings (MANI). The parsers of the original files and the cooked readers fill
// the same records.

#include "client/data/cooked/cooked_asset.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kVaniMaxMeshes = 4096;
inline constexpr std::uint64_t kVaniMaxFrameVertices = 8000000;

struct VaniFrameVertex
{
    CookedVec3 position;
    std::uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const VaniFrameVertex&) const = default;
};

struct VaniMesh
{
    std::string texture;
    std::optional<std::uint32_t> textureIndex;  // set by the scene builder
    std::int32_t vertexCount = 0;               // vertices per frame
    std::vector<std::uint32_t> indices;         // three per face
    std::vector<VaniFrameVertex> frameVertices; // frame count x vertex count, frame after frame
    std::vector<CookedVec3> normals;            // one per frame vertex, same order

    bool operator==(const VaniMesh&) const = default;
};

// A vertex-animated model: every vertex of every mesh is stored once per frame.
struct VaniModel
{
    CookedVec3 vectorA;
    float value1 = 0.0f;
    CookedVec3 vectorB;
    CookedVec3 vectorC;
    std::int32_t frameCount = 0;
    std::uint32_t value2 = 0;
    std::vector<VaniMesh> meshes;
    CookedVec3 vectorD;
    CookedVec3 vectorE;

    bool operator==(const VaniModel&) const = default;
};

// Throws std::runtime_error at the first rule the model breaks: at most 4096 meshes; a model
// with meshes needs frames; each mesh needs whole triangles, vertices, frame vertex lists that
// match vertex count x frame count, indices inside its vertices and no NaN texture
// coordinate; at most 8000000 frame vertices over the model.
void ValidateVaniModel(const VaniModel& model);

// The fixed motion record of an animated building; members 1 to 20 as the file stores them.
struct ManiAnimation
{
    std::int32_t value01 = 0;
    std::int32_t value02 = 0;
    CookedVec3 value03;
    float value04 = 0.0f;
    float value05 = 0.0f;
    float value06 = 0.0f;
    std::int32_t value07 = 0;
    std::int32_t value08 = 0;
    CookedVec3 value09;
    float value10 = 0.0f;
    float value11 = 0.0f;
    std::int32_t value12 = 0;
    CookedVec3 value13;
    float value14 = 0.0f;
    std::uint16_t value15 = 0;
    std::uint16_t value16 = 0;
    CookedVec3 value17;
    float value18 = 0.0f;
    float value19 = 0.0f;
    float value20 = 0.0f;

    bool operator==(const ManiAnimation&) const = default;
};

} // namespace native
