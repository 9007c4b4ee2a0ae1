#pragma once
// Ground patches that follow the terrain under a point, the projector frame and projection
// that lay a texture onto them (projected shadows and ground effects), and the choice of
// shadow an entity casts.

#include "client/render/scene_pass_helpers.h"
#include "client/render/static_scene_geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

// Terrain heights: a row-major grid of samples, one per 2 world units; s means s * 0.02 - 200.
struct HeightField
{
    const std::uint16_t* samples = nullptr;
    std::uint32_t rowLength = 0; // samples per row
    std::uint32_t sampleCount = 0;
};

// 16 corner samples (4 rows of 4), then 9 cell-centre samples (3 rows of 3).
using PatchHeights = std::array<float, 25>;

struct GroundPatchMesh
{
    std::vector<StaticSceneVertex> vertices; // 25
    std::vector<std::uint32_t> indices;      // 108
};

bool SampleGroundPatchHeights(const HeightField& field, float x, float z, PatchHeights& heights);
GroundPatchMesh BuildProjectedGroundPatch(float x, float z, const PatchHeights& heights, float lift);
// The patch's 25 vertices alone (its triangles are the same for every patch), made in place.
using GroundPatchVertices = std::array<StaticSceneVertex, 25>;
void WriteProjectedGroundPatchVertices(float x, float z, const PatchHeights& heights, float lift,
                                       GroundPatchVertices& vertices);

// Left-handed look-to view of a projector above position; eyeOffset must not be 0.
Matrix4 ProjectorFrame(const std::array<float, 3>& position, float eyeOffset);
void ExtendProjectedExtent(const std::array<float, 3>& viewPoint, float& extentX, float& extentY);
Matrix4 MakeProjectorTransform(float extentX, float extentY, float nearPlane, float farPlane);
// The u, v and q rows of the world-to-texture projection for the shader.
std::array<std::array<float, 4>, 3>
MakeProjectedPatchTransform(const Matrix4& sceneMatrix, const Matrix4& view, const Matrix4& projection);

struct ShadowCasterDescription
{
    std::uint32_t casterKind = 1; // 1, 2 or 3
    float cameraDistance = 0;
    bool simpleShadows = false;
    bool suppressedOne = false;
    bool suppressedTwo = false;
    std::uint16_t model = 0;
};

// Small enough for the model's own projected silhouette: the flag clear and the size at most 10.
bool IsSmallShadowCaster(float size, std::uint8_t flag);

// 0 no shadow, 1 a simple shadow, 2 the model's projected silhouette.
int ShadowCasterKind(const ShadowCasterDescription& entity);

// The first of the emote actions (116 to 125).
inline constexpr std::uint32_t kFirstEmoteAction = 116;

// A caster of the projected kind casts nothing at all, not even a round shadow, while it plays
// an action from the emotes on or its no-shadow flag is set; a round-shadow caster keeps its
// shadow whatever it does.
bool CastsNoShadow(int kind, std::uint32_t action, bool noShadow);

} // namespace native
