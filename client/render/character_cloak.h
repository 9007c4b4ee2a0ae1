#pragma once
// The cloth cloak a drawn character wears: built from its assembled cloak when the character's
// model goes up, stepped and drawn after the body every frame. The cloak's vertices change every
// frame, so they are not kept in buffers of their own: every cloak of a frame streams them (and
// its emblems' nine-point patches) into one persistently mapped ring of three 1 MiB slots, one per
// frame in flight. A slot is rewritten only while its frame is recorded again, after the frame
// loop has waited for that frame's fence; what does not fit a slot is not drawn that frame.

#include "client/render/character_model_drawing.h"
#include "client/world/character_assembly.h"
#include "client/world/cloak_cloth.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace native
{

class UploadedCharacterModel;

inline constexpr std::uint64_t kCloakRingSlotBytes = 1048576;
inline constexpr std::uint32_t kCloakRingSlots = 3;
inline constexpr std::uint32_t kCloakEmblemIndexBytes = 48;
inline constexpr std::uint32_t kCloakEmblemVertexBytes = 216;

// One per renderer: created with the first cloak and mapped for the renderer's life.
struct CloakVertexRing
{
    std::unique_ptr<platform::gpu::Resource> buffer;
    std::uint8_t* mapped = nullptr;
    std::uint64_t cursor = 0;     // inside the slot being written
    std::int32_t frameSlot = -1;  // the slot the cursor belongs to; -1 before the first cloak
    std::uint32_t randomSeed = 1; // the cloth's jitter, the C runtime's sequence
    std::uint64_t cloaksDrawn = 0; // over the renderer's life

    // Starts the frame slot's writing when it differs from the last one. The offset from the
    // ring's start where `bytes` go, the cursor advanced by them rounded up to 16 (by exactly
    // `advance` when given); nothing when the slot is 3 or more or the bytes overrun the slot.
    std::optional<std::uint64_t> reserve(std::uint32_t slot, std::uint64_t bytes,
                                         std::optional<std::uint64_t> advance = std::nullopt);
    // The next value of the C runtime's rand() (0..32767).
    std::uint32_t nextRandom();
};

// A committed 3 MiB upload buffer mapped once: "Create cloak vertex ring" or "Map cloak vertex
// ring" with the device's code.
std::shared_ptr<CloakVertexRing> CreateCloakVertexRing(platform::gpu::Device& device);

struct CloakEmblem
{
    std::uint32_t textureSlot = 0;
    bool present = false;
    std::uint32_t colour = 0xFFFFFFFFu; // 0xAARRGGBB
};

struct CloakState
{
    CloakCloth cloth;
    CloakProfile profile;
    std::uint32_t bodyKind = 0; // the cloth's body spheres
    std::vector<std::uint8_t> meshBytes;
    std::vector<CloakVertex> vertices;
    std::shared_ptr<platform::gpu::Resource> indexBuffer; // shared with preview copies
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0; // 0: never drawn
    std::uint32_t textureSlot = 0;
    bool resetPending = false;
    std::array<CloakEmblem, 3> emblems{};
    bool hasEmblem = false;
    std::shared_ptr<CloakVertexRing> ring;
};

// What the cloth sees of the scene this frame; without one the cloak hangs in its rest pose.
struct CloakEnvironment
{
    float frameSeconds = 0;
    std::array<float, 3> camera{};
    bool freeze = false;
    bool skipCulling = false;
    float groundHeight = -1e30f; // no navigation under the character
};

// Rebuilds the cloth from the profile and mesh: false when the mesh does not give a usable grid.
bool ResetCloakCloth(CloakState& cloak);

// The cloak of an assembled character whose textures start at `textureBase` in the heap: the
// cloth built, its indices in an upload buffer ("Create cloak index buffer"), the renderer's ring
// made on first use. Nothing (no throw) for a cloak whose cloth cannot be built.
std::shared_ptr<CloakState> CreateCloakState(platform::gpu::Device& device,
                                             std::shared_ptr<CloakVertexRing>& ring,
                                             const CharacterCloak& cloak, std::uint32_t textureBase);

// The nine vertices of an emblem patch, row by row with uv 0, 0.5, 1, over the cloth's nine
// emblem points: the corners (top left, top right, bottom left, bottom right), the edge
// midpoints (left, right, top, bottom) and the centre.
std::array<CloakVertex, 9> BuildEmblemVertices(const std::array<ClothVec3, 9>& points, std::uint32_t colour);

// Steps the model's cloth and draws it with its emblems (nothing without a cloak, with cloaks
// switched off, outside the view or without room in the ring). The transform constants are the
// model's own again afterwards.
void DrawCharacterCloak(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                        UploadedCharacterModel& model, std::span<const Matrix4> bones, std::uint32_t frameSlot,
                        platform::gpu::DescriptorHeap& heap, const Matrix4& viewProjection,
                        const std::optional<CloakEnvironment>& environment);

} // namespace native
