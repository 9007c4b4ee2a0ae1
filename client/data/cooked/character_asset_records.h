#pragma once
// Records of character assets: action tables, item and multi-part model entries, monster
// model records, skinned meshes, cloth meshes and animations. The parsers of the original
// files and the cooked readers fill the same records.

#include "client/data/cooked/cooked_asset.h"
#include "client/foundation/matrix_math.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

// A skeleton, of a mesh or of an animation, has 1 to 256 bones.
inline constexpr std::size_t kMaxSkeletonBones = 256;

// ---- Actions -----------------------------------------------------------------------------

struct CharacterActionEntry
{
    std::string name;            // the action's animation file
    std::int32_t completion = 0; // 0 hold on the last frame, 1 loop, 2 continue with nextAction
    std::int32_t nextAction = 0;
    float scalar0 = 0.0f;
    float scalar1 = 0.0f;

    bool operator==(const CharacterActionEntry&) const = default;
};

// ---- Item and multi-part model entries ---------------------------------------------------

struct ModelEntryRecord
{
    std::int32_t mesh = 0;    // index into the mesh names, -1 for none
    std::int32_t texture = 0; // index into the texture names, -1 for none
    float scalar = 0.0f;
    std::int32_t value = 0;
    // The colour members mean something only when hasColour is 1.
    std::uint32_t colour = 0;
    float colourScalarA = 0.0f;
    float colourScalarB = 0.0f;
    std::uint8_t hasColour = 0;

    bool operator==(const ModelEntryRecord&) const = default;
};

struct ModelEntryTable
{
    std::vector<std::string> meshNames;
    std::vector<std::string> textureNames;
    std::vector<ModelEntryRecord> entries;

    bool operator==(const ModelEntryTable&) const = default;
};

// ---- Monster model records ---------------------------------------------------------------

struct MonsterModelPart
{
    std::string first;
    std::string second;

    bool operator==(const MonsterModelPart&) const = default;
};

struct MonsterModelRecord
{
    std::uint8_t kind = 0;
    std::array<std::string, 9> clips;
    std::array<std::string, 8> sounds;
    std::optional<std::string> overrideText;
    std::vector<MonsterModelPart> parts; // at most 10
    std::int32_t value = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> events;

    bool operator==(const MonsterModelRecord&) const = default;
};

// ---- Skinned meshes ----------------------------------------------------------------------

// 48 bytes as stored; the fifth member holds three bone indices in its first three bytes.
struct SkinnedMeshVertex
{
    std::array<std::uint32_t, 4> head{};
    std::array<std::uint8_t, 4> bones{};
    std::array<std::uint32_t, 7> tail{};

    bool operator==(const SkinnedMeshVertex&) const = default;
};

struct SkinnedMeshFrame
{
    std::int32_t value = 0;
    std::vector<CookedVec3> positions; // one per vertex
    std::vector<CookedVec3> normals;   // one per vertex

    bool operator==(const SkinnedMeshFrame&) const = default;
};

// A character mesh (.3DC) or an item attachment (.3DO).
struct SkinnedMeshRecord
{
    std::vector<CookedMat4> inverseBind; // one per bone
    std::vector<SkinnedMeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::int32_t value = 0;
    std::vector<SkinnedMeshFrame> frames;

    bool operator==(const SkinnedMeshRecord&) const = default;
};

// ---- Cloth -------------------------------------------------------------------------------

struct ClothVertexRecord // 48 bytes as stored
{
    std::array<std::uint32_t, 4> head{};
    float scalar1 = 0.0f;
    float scalar2 = 0.0f;
    std::array<std::uint8_t, 4> bytes{};
    std::array<std::uint32_t, 4> tail{};
    float scalar3 = 0.0f;

    bool operator==(const ClothVertexRecord&) const = default;
};

struct ClothMeshRecord
{
    std::int32_t value = 0;
    std::vector<ClothVertexRecord> vertices;
    std::vector<std::uint16_t> indices;

    bool operator==(const ClothMeshRecord&) const = default;
};

// ---- Animations --------------------------------------------------------------------------

struct RotationKey // 20 bytes as stored
{
    std::int32_t frame = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    bool operator==(const RotationKey&) const = default;
};

struct PositionKey // 16 bytes as stored
{
    std::int32_t frame = 0;
    CookedVec3 position;

    bool operator==(const PositionKey&) const = default;
};

struct AnimationBone
{
    std::int32_t parent = -1; // -1 for a root bone, else an earlier bone
    CookedMat4 bindMatrix;
    CookedMat4 localBindMatrix;
    std::vector<RotationKey> rotationKeys;
    std::vector<PositionKey> positionKeys;

    bool operator==(const AnimationBone&) const = default;
};

// One skeletal clip. Time is counted in frames of the clip.
struct CharacterAnimation
{
    std::uint32_t firstFrame = 0;
    std::uint32_t lastFrame = 0; // sampling clamps to it
    std::uint32_t keyLead = 0;   // the key mode handed to the key sampler (1 or 2)
    std::vector<AnimationBone> bones;

    // Posing (client/world/character_animation.cpp, in the world library): one model-space
    // matrix per bone, in the order of `bones`, without the mesh's inverse bind matrices. A time
    // that is not finite or below 0 poses frame 0; a time beyond lastFrame holds lastFrame.
    // Throws "Character animation has no bones".
    std::vector<Matrix4> sample(float time) const;
    // As sample, with each bone's local pose pulled toward the reference pose of the bone with
    // the same index in `other` by weight (0 this clip, 1 the reference; weights outside 0..1
    // extrapolate, a weight that is not finite counts as 0). Throws "Character animation blend
    // has no bones".
    std::vector<Matrix4> blend(float time, const CharacterAnimation& other, float weight) const;
    std::size_t boneCount() const { return bones.size(); }

    bool operator==(const CharacterAnimation&) const = default;
};

} // namespace native
