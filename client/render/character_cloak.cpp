/*
 * Turns an assembled character's cloak into cloth and GPU state, then steps and draws it once per
 * call. Creation builds the cloth first and touches the device only when that succeeds; drawing
 * steps the cloth, copies its vertices into the shared ring and issues one draw for the cloth and
 * one for each emblem that is present and fits. Cloaks that share a ring share its cursor and
 * random seed, so drawing order decides their offsets and wind. A cloak switched off is only
 * marked, and its cloth is rebuilt at the next draw with cloaks on.
 */
#include "client/render/character_cloak.h"

#include "client/data/tables/emblem_artwork.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/view_culling.h"
#include "client/render/world_rendering_hooks.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// Three 16-bit indices per triangle over the emblem's 3 by 3 points, row by row.
constexpr std::array<std::uint16_t, 24> kCloakEmblemIndices{0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5,
                                                            3, 7, 6, 3, 4, 7, 4, 8, 7, 4, 5, 8};
// 24 indices of 2 bytes are 48 bytes. The draw reserves and copies by the constant, so a changed
// table must change it too.
static_assert(sizeof(kCloakEmblemIndices) == kCloakEmblemIndexBytes);

// Added to the height of the character's origin, both for the culling sphere and for the camera
// distance.
constexpr float kCloakCullingLift = 0.1f;
constexpr float kCloakCullingMargin = 1.0f;
// Counted in 32-bit constants of root parameter 0: the sixteen of the transform come first, these
// four take 16 to 19, and the material of the character draws starts at 20.
constexpr std::uint32_t kCloakUvTransformOffset = 16;

// The vertex colour is four bytes R, G, B, A in memory; the emblem colours are 0xAARRGGBB.
std::uint32_t CloakVertexColourOf(std::uint32_t argb)
{
    // 0xFF112233 splits into a FF, r 11, g 22, b 33 and is packed again as 0xFF332211, which
    // little-endian memory holds as 11 22 33 FF.
    const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFFu, g = (argb >> 8) & 0xFFu, b = argb & 0xFFu;
    return (a << 24) | (b << 16) | (g << 8) | r;
}

void BindCloakTexture(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                      platform::gpu::DescriptorHeap& heap, std::uint32_t slot)
{
    // The table address below points into this heap, so the heap has to be the bound one first.
    // Comparing with the last bound heap saves binding it again for every cloak and emblem.
    if (renderer.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*renderer.descriptors, list, heap);
    list.setGraphicsRootDescriptorTable(
        1, {heap.gpuStart().ptr + std::uint64_t(slot) * renderer.descriptors->descriptorIncrement});
}

std::array<float, 16> CloakFlatten(const Matrix4& m)
{
    // Row by row, so m[3][0], the x of the translation, lands at index 12.
    std::array<float, 16> out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[r * 4 + c] = m[r][c];
    return out;
}

} // namespace

std::optional<std::uint64_t> CloakVertexRing::reserve(std::uint32_t slot, std::uint64_t bytes,
                                                      std::optional<std::uint64_t> advance)
{
    // Tested before any state changes, so a bad slot leaves the cursor of the current slot as it
    // was.
    if (slot >= kCloakRingSlots)
        return std::nullopt;
    // frameSlot starts at -1, so the first call always enters here. Calls with the same slot in a
    // row go on filling it, which is why successive frames must come with different slots.
    if (frameSlot != static_cast<std::int32_t>(slot))
    {
        frameSlot = static_cast<std::int32_t>(slot);
        cursor = 0;
    }
    // The test takes the bytes as they are, not rounded: 240 bytes at cursor 1048336 end exactly
    // at 1048576 and fit. A refusal returns before the cursor moves, so a smaller request can
    // still succeed.
    if (cursor + bytes > kCloakRingSlotBytes)
        return std::nullopt;
    const std::uint64_t offset = slot * kCloakRingSlotBytes + cursor;
    // 24 bytes move the cursor by 32 and 216 bytes by 224, so offsets stay multiples of 16 as long
    // as a given advance is one too.
    cursor += advance ? *advance : (bytes + 15) / 16 * 16;
    return offset;
}

std::uint32_t CloakVertexRing::nextRandom()
{
    // Unsigned arithmetic wraps modulo 2^32, as the sequence needs. From seed 1 the new seed is
    // 2745024, and its upper bits give 41.
    randomSeed = randomSeed * 214013u + 2531011u;
    return (randomSeed >> 16) & 32767u;
}

std::shared_ptr<CloakVertexRing> CreateCloakVertexRing(platform::gpu::Device& device)
{
    auto ring = std::make_shared<CloakVertexRing>();
    ThrowIfFailed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                 MakeBufferDesc(kCloakRingSlotBytes * kCloakRingSlots),
                                                 platform::gpu::kStateGenericRead, nullptr, ring->buffer),
                  "Create cloak vertex ring");
    void* mapped = nullptr;
    // An empty read range tells the driver that the CPU will not read the buffer, only write it.
    const platform::gpu::Range nothingRead{0, 0};
    ThrowIfFailed(ring->buffer->map(0, &nothingRead, &mapped), "Map cloak vertex ring");
    ring->mapped = static_cast<std::uint8_t*>(mapped);
    return ring;
}

bool ResetCloakCloth(CloakState& cloak)
{
    // The old cloth is dropped before the new one is configured, so no particle motion carries
    // over. The index buffer, index count and vertex array are left alone and go on fitting only
    // while the profile and mesh bytes are those the cloak was created from.
    cloak.cloth.release();
    cloak.cloth.reset();
    cloak.cloth.configure(cloak.profile, cloak.bodyKind);
    cloak.cloth.loadMesh(cloak.meshBytes);
    if (!cloak.cloth.meshLoaded() || !cloak.cloth.buildGrid())
        return false;
    const std::vector<std::uint16_t>& indices = cloak.cloth.indices();
    // Fewer than three indices hold no triangle, so such a cloth counts as unusable.
    return indices.size() >= 3;
}

std::shared_ptr<CloakState> CreateCloakState(platform::gpu::Device& device,
                                             std::shared_ptr<CloakVertexRing>& ring,
                                             const CharacterCloak& source, std::uint32_t textureBase)
{
    auto cloak = std::make_shared<CloakState>();
    cloak->profile = source.profile;
    cloak->bodyKind = source.bodyKind;
    cloak->meshBytes = source.clothBytes;
    // The source numbers its textures from 0 within the character; adding the base gives the heap
    // slot, so texture 2 at base 40 is slot 42.
    cloak->textureSlot = static_cast<std::uint32_t>(source.texture) + textureBase;
    cloak->hasEmblem = source.hasEmblem;
    for (std::size_t e = 0; e < cloak->emblems.size(); ++e)
    {
        CloakEmblem& emblem = cloak->emblems[e];
        emblem.colour = source.emblemColours[e];
        // All three must hold: the cloak carries emblems, this one has a texture, and its index is
        // not negative. Otherwise the slot stays 0 and the draw passes over the emblem.
        emblem.present = source.hasEmblem && source.emblemTextures[e].has_value() && *source.emblemTextures[e] >= 0;
        if (emblem.present)
            emblem.textureSlot = static_cast<std::uint32_t>(*source.emblemTextures[e]) + textureBase;
    }
    if (!ResetCloakCloth(*cloak))
        return nullptr;

    // Whole triangles only.
    const std::vector<std::uint16_t>& indices = cloak->cloth.indices();
    // Integer division drops the remainder: 20 indices give 18.
    const std::size_t count = indices.size() / 3 * 3;
    std::unique_ptr<platform::gpu::Resource> buffer;
    CreateLoginBuffer(device, buffer, indices.data(), count * sizeof(std::uint16_t));
    // The view is taken before the buffer changes owner. The move hands over the same resource, so
    // the address stays valid.
    cloak->indexView = {buffer->gpuVirtualAddress(), static_cast<std::uint32_t>(count * sizeof(std::uint16_t)),
                        platform::gpu::Format::R16Uint};
    cloak->indexBuffer = std::move(buffer);
    cloak->indexCount = static_cast<std::uint32_t>(count);
    // Sized once here; each draw writes into this array and derives its byte count from it.
    cloak->vertices.assign(cloak->cloth.vertices().size(), CloakVertex{});

    // The ring is passed by reference, so the caller keeps the one made here and hands it to the
    // next cloak.
    if (!ring)
        ring = CreateCloakVertexRing(device);
    cloak->ring = ring;
    return cloak;
}

std::array<CloakVertex, 9> BuildEmblemVertices(const std::array<ClothVec3, 9>& points, std::uint32_t colour)
{
    // The cloth gives the corners, the edge midpoints and the centre; the patch lays them out
    // as its 3 by 3 grid.
    std::array<EmblemPatchPoint, 9> anchors{};
    // The colour passes through unchanged, so the caller converts it to the vertex byte order
    // first.
    for (std::size_t k = 0; k < anchors.size(); ++k)
        anchors[k] = {points[k][0], points[k][1], points[k][2], 0};
    const std::array<EmblemVertex, 9> grid = BuildEmblemPatchVertices(anchors, colour);
    std::array<CloakVertex, 9> out{};
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = {grid[k].x, grid[k].y, grid[k].z, grid[k].colour, grid[k].u, grid[k].v};
    return out;
}

void DrawCharacterCloak(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                        UploadedCharacterModel& model, std::span<const Matrix4> bones, std::uint32_t frameSlot,
                        platform::gpu::DescriptorHeap& heap, const Matrix4& viewProjection,
                        const std::optional<CloakEnvironment>& environment)
{
    // The index count is also how a cloak whose rebuild failed stays out of later frames.
    if (!model.cloak || model.cloak->indexCount == 0 || !model.cloak->ring || model.cloak->ring->mapped == nullptr)
        return;
    CloakState& cloak = *model.cloak;
    CloakVertexRing& ring = *cloak.ring;

    // Switched off: the cloth starts again from its profile when the cloaks come back.
    if (!renderer.cloakOption)
    {
        cloak.resetPending = true;
        return;
    }
    if (cloak.resetPending)
    {
        cloak.resetPending = false;
        if (!ResetCloakCloth(cloak))
        {
            cloak.indexCount = 0;
            return;
        }
    }

    const Matrix4& world = model.model.world;
    ClothStepSettings settings;
    if (environment)
    {
        // Matrices act on row vectors, so the translation is the fourth row.
        const float x = world[3][0], y = world[3][1] + kCloakCullingLift, z = world[3][2];
        if (!environment->skipCulling)
        {
            FrustumPlanes frustum;
            ExtractFrustumPlanes(frustum, CloakFlatten(viewProjection));
            // Only -1 lets the cloak go on. Returning here comes before the step, so a culled
            // cloth keeps its state and takes no random number.
            if (frustum.classifySphere(x, y, z, kCloakCullingMargin) != -1)
                return;
        }
        // Measured to the point just above the character's feet, as the culling sphere is.
        const float dx = environment->camera[0] - x, dy = environment->camera[1] - y,
                    dz = environment->camera[2] - z;
        settings.valid = true;
        settings.frameTime = environment->frameSeconds;
        settings.cameraDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        settings.paused = environment->freeze;
        settings.floorHeight = environment->groundHeight;
        // 0 to 32767 becomes 0 to 0.1; a random value of 41 gives about 0.000125.
        settings.windStrength = static_cast<float>(ring.nextRandom()) / 32767.0f * 0.1f;
    }

    // The result decides the space of the vertices: simulated ones are in world space, rigid ones
    // in model space. The emblem points follow the same choice, so one transform serves cloth and
    // emblems.
    const bool simulated = cloak.cloth.update(cloak.profile, bones, world, settings);
    std::array<ClothVec3, 9> emblemPoints{};
    if (simulated)
    {
        cloak.cloth.writeSimulatedVertices(cloak.vertices);
        if (cloak.hasEmblem)
            for (std::size_t k = 0; k < emblemPoints.size(); ++k)
                emblemPoints[k] = cloak.cloth.emblemPoint(k);
    }
    else
    {
        cloak.cloth.writeRigidVertices(cloak.vertices, cloak.hasEmblem ? &emblemPoints : nullptr);
    }

    const std::uint64_t vertexBytes = cloak.vertices.size() * sizeof(CloakVertex);
    // Room is asked for after the step, so a cloak that finds none has still moved and simply
    // misses this frame's drawing.
    const std::optional<std::uint64_t> offset = ring.reserve(frameSlot, vertexBytes);
    if (!offset)
        return;
    std::memcpy(ring.mapped + *offset, cloak.vertices.data(), vertexBytes);
    const platform::gpu::GpuVirtualAddress ringAddress = ring.buffer->gpuVirtualAddress();

    const Matrix4 modelTransform = MultiplyMatrices(world, viewProjection);
    if (renderer.setRendererSettings)
        renderer.setRendererSettings(list);
    else if (renderer.fog != nullptr)
        SetRendererSettings(list, *renderer.fog);
    auto& pipeline = (*renderer.pipelines)[kCloakClothPipeline];
    if (!pipeline)
        throw std::logic_error("Character pipeline is missing");
    list.setPipelineState(*pipeline);
    // Simulated vertices already contain the world placement; applying the model's world again
    // would move them twice.
    SetTransform(list, simulated ? viewProjection : modelTransform);
    const float uv[4] = {1, 1, 0, 0};
    list.setGraphicsRoot32BitConstants(0, 4, uv, kCloakUvTransformOffset);
    BindCloakTexture(renderer, list, heap, cloak.textureSlot);
    const platform::gpu::VertexBufferView vertexView{ringAddress + *offset, static_cast<std::uint32_t>(vertexBytes),
                                                     sizeof(CloakVertex)};
    list.iaSetVertexBuffers(0, 1, &vertexView);
    list.iaSetIndexBuffer(&cloak.indexView);
    list.drawIndexedInstanced(cloak.indexCount, 1, 0, 0, 0);

    if (cloak.hasEmblem)
    {
        // The patch's indices once, then each emblem's nine points (216 bytes in 224).
        if (const std::optional<std::uint64_t> indexOffset = ring.reserve(frameSlot, kCloakEmblemIndexBytes))
        {
            std::memcpy(ring.mapped + *indexOffset, kCloakEmblemIndices.data(), kCloakEmblemIndexBytes);
            const platform::gpu::IndexBufferView emblemIndices{ringAddress + *indexOffset, kCloakEmblemIndexBytes,
                                                               platform::gpu::Format::R16Uint};
            list.iaSetIndexBuffer(&emblemIndices);
            for (const CloakEmblem& emblem : cloak.emblems)
            {
                if (!emblem.present)
                    continue;
                // Nine vertices of 24 bytes are 216. The patches are equally large, so when one
                // does not fit the loop ends.
                const std::optional<std::uint64_t> at = ring.reserve(frameSlot, kCloakEmblemVertexBytes, 224);
                if (!at)
                    break;
                const std::array<CloakVertex, 9> patch =
                    BuildEmblemVertices(emblemPoints, CloakVertexColourOf(emblem.colour));
                std::memcpy(ring.mapped + *at, patch.data(), kCloakEmblemVertexBytes);
                const platform::gpu::VertexBufferView patchView{ringAddress + *at, kCloakEmblemVertexBytes,
                                                                sizeof(CloakVertex)};
                list.iaSetVertexBuffers(0, 1, &patchView);
                BindCloakTexture(renderer, list, heap, emblem.textureSlot);
                list.drawIndexedInstanced(24, 1, 0, 0, 0);
            }
        }
    }
    ++ring.cloaksDrawn;
    // The early returns above happen before the transform is touched, so only a completed draw has
    // to put it back.
    SetTransform(list, modelTransform);
}

} // namespace native
