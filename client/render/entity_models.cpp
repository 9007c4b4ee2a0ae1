/*
 * Turns the CPU-side description of an entity's model into GPU resources and keeps the uploaded
 * models resident. EntityModelDataOf flattens a cooked model. UploadDynamicWorldModel then checks
 * it, holds it to the byte budgets, finds or makes the buffers and textures that equal models
 * share, and builds the per-model meshes over them. The store functions put the result in its slot
 * and retire what it replaces. Copies are recorded later: buffers through the renderer's pending
 * copies, textures when UploadPendingTexture first meets a model that needs them.
 */
#include "client/render/entity_models.h"

#include "client/render/actor_passes.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/retire_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/scene_textures.h"
#include "client/world/entity_model.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace native
{

using platform::gpu::CpuDescriptorHandle;
using platform::gpu::Format;

// Reduces a mesh to its distinct shadow points: a position, three bone indices and three further
// floats for each. Points keep the order in which they first appear.
std::shared_ptr<const std::vector<ShadowSkinPoint>> ShadowSkinPointsOf(const std::vector<SkinnedMeshVertex>& vertices)
{
    // The vertex keeps these floats as raw 32-bit words, so they are reinterpreted and not
    // converted.
    const auto word = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
    // Vertices split at texture seams repeat their point; the shadow takes the largest extent of
    // the points, which a repeat cannot change, so each point is measured once.
    using Key = std::array<std::uint32_t, 7>;
    struct KeyHash
    {
        // Folds in the seven words one after another, so their order matters. A collision costs
        // just an extra comparison, since the set still compares whole keys.
        std::size_t operator()(const Key& key) const
        {
            std::uint64_t h = 1469598103934665603ull;
            for (const std::uint32_t w : key)
                h = (h ^ w) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_set<Key, KeyHash> seen;
    seen.reserve(vertices.size());
    auto points = std::make_shared<std::vector<ShadowSkinPoint>>();
    points->reserve(vertices.size());
    for (const SkinnedMeshVertex& v : vertices)
    {
        // Repeats are found by bit pattern, so 0.0 and -0.0 count as two points, which costs one
        // spare entry and no accuracy. The bone indices are packed eight bits apart: bones 1, 2
        // and 3 give 0x030201. The key must cover each value stored in the point below, or
        // distinct points would be merged.
        const Key key{
            v.head[0],
            v.head[1],
            v.head[2],
            std::uint32_t{v.bones[0]} | std::uint32_t{v.bones[1]} << 8 | std::uint32_t{v.bones[2]} << 16,
            v.head[3],
            v.tail[5],
            v.tail[6]};
        if (!seen.insert(key).second)
            continue;
        points->push_back({{word(v.head[0]), word(v.head[1]), word(v.head[2])},
                           {v.bones[0], v.bones[1], v.bones[2]},
                           {word(v.head[3]), word(v.tail[5]), word(v.tail[6])}});
    }
    // The reservation was for the full vertex count, and the list stays with the mesh, so the
    // spare room is given back.
    points->shrink_to_fit();
    return points;
}

namespace
{

[[noreturn]] void Unsupported()
{
    throw std::runtime_error("Unsupported entity model/action/material upload");
}

// Refuses a mesh whose counts or references don't fit together, so the upload code can index
// textures and vertices without checking again. The dye mask is not checked here: a bad one is
// dropped when the mesh is built.
void CheckMesh(const EntityMeshData& mesh, std::size_t textureCount)
{
    if (mesh.vertices.empty() || mesh.indices.empty() || mesh.indices.size() % 3 != 0 ||
        mesh.texture >= textureCount || (mesh.reflection && *mesh.reflection >= textureCount))
        Unsupported();
    // An index beyond the vertices would make the GPU read past the mesh's own data.
    for (std::uint16_t index : mesh.indices)
        if (index >= mesh.vertices.size())
            Unsupported();
    // Each animation frame replaces the whole mesh's vertices, so it needs one position and one
    // normal per vertex.
    for (const VertexAnimationFrame& frame : mesh.animation.frames)
        if (frame.positions.size() != mesh.vertices.size() || frame.normals.size() != mesh.vertices.size())
            Unsupported();
}

// Rounds up to whole 64 KiB blocks: 1 and 65536 both give 65536, 65537 gives 131072, and 0 stays
// 0.
std::uint64_t RoundUpTo64K(std::uint64_t bytes)
{
    constexpr std::uint64_t kBlock = 65536;
    return (bytes + kBlock - 1) / kBlock * kBlock;
}

// The cooked matrix is a flat array of 16 with row r starting at r * 4, so m[4] lands in
// out[1][0].
Matrix4 EntityMatrixOf(const CookedMat4& cooked)
{
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[r][c] = cooked.m[r * 4 + c];
    return out;
}

// A buffer on the default heap whose bytes reach it through the renderer's pending copies,
// recorded at the start of the next frame (the upload buffer is retired once copied).
std::unique_ptr<platform::gpu::Resource> CreateStaticSceneBuffer(SceneDeviceResources& gpu, const void* bytes,
                                                                 std::uint64_t size)
{
    std::unique_ptr<platform::gpu::Resource> upload;
    CreateLoginBuffer(*gpu.device, upload, bytes, size);
    std::unique_ptr<platform::gpu::Resource> buffer;
    // The upload buffer's description is reused so that both buffers have the same size. The new
    // one starts as a copy destination, ready for the pending copy.
    ThrowIfFailed(gpu.device->createCommittedResource(platform::gpu::HeapType::Default, upload->desc(),
                                                      platform::gpu::kStateCopyDest, nullptr, buffer),
                  "Create static scene buffer");
    // The list takes over the upload buffer but holds a bare pointer to the destination, so the
    // returned buffer must stay alive until the copy has been recorded and run.
    gpu.pendingCopies.emplace_back(buffer.get(), std::move(upload));
    return buffer;
}

// The meshes' buffers of the shared parts; their bytes reach them through the renderer's pending
// copies.
void CreateSharedMeshBuffers(SceneDeviceResources& gpu, const EntityModelData& data, SharedModelParts& parts)
{
    // Adds one pair of views per mesh in mesh order, because BuildGpuCharacterModel looks them up
    // by mesh index.
    for (const EntityMeshData& source : data.meshes)
    {
        const std::uint64_t vertexBytes = source.vertices.size() * sizeof(SkinnedMeshVertex);
        const std::uint64_t indexBytes = source.indices.size() * sizeof(std::uint16_t);
        std::unique_ptr<platform::gpu::Resource> vertexBuffer =
            CreateStaticSceneBuffer(gpu, source.vertices.data(), vertexBytes);
        std::unique_ptr<platform::gpu::Resource> indexBuffer =
            CreateStaticSceneBuffer(gpu, source.indices.data(), indexBytes);
        // The views hold plain GPU addresses and own nothing. The buffers behind them are kept in
        // parts.buffers, which therefore has to live as long as the views are drawn.
        parts.views.emplace_back(
            platform::gpu::VertexBufferView{vertexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(vertexBytes),
                                            sizeof(SkinnedMeshVertex)},
            platform::gpu::IndexBufferView{indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(indexBytes),
                                           Format::R16Uint});
        parts.buffers.push_back(std::move(vertexBuffer));
        parts.buffers.push_back(std::move(indexBuffer));
    }
}

// The model's meshes over the shared parts: texture i has descriptor base + i.
void BuildGpuCharacterModel(SceneDeviceResources& gpu, const EntityModelData& data, UploadedEntityModel& out)
{
    // Fills in what belongs to one model: materials, bones, dye, visibility and palettes. Vertex
    // and index data are taken as views from the shared parts, which must already be complete and
    // attached to out.
    CharacterModel& model = out.model;
    model.material = data.material;
    const std::uint32_t base = out.shared->descriptorBase;
    for (std::size_t m = 0; m < data.meshes.size(); ++m)
    {
        const EntityMeshData& source = data.meshes[m];
        CharacterMesh mesh;
        const std::uint64_t vertexBytes = source.vertices.size() * sizeof(SkinnedMeshVertex);
        const std::uint64_t indexBytes = source.indices.size() * sizeof(std::uint16_t);
        mesh.vertexView = out.shared->views[m].first;
        mesh.indexView = out.shared->views[m].second;
        mesh.indexCount = static_cast<std::uint32_t>(source.indices.size());
        mesh.texture = base + source.texture;
        mesh.materialIndex = source.materialIndex;
        if (source.skeleton.empty())
        {
            // Rigid meshes: every vertex hangs on bone 0, which the identity palette leaves in place.
            mesh.bones.bindMatrices = {Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        }
        else
        {
            // A skinned mesh takes its own bind matrices, and the joints a rigid or sheathed part
            // hangs on.
            mesh.bones.bindMatrices = source.skeleton;
            mesh.bones.rigidBone = source.attachJoint;
            mesh.bones.sheathBone = source.sheathJoint;
            mesh.bones.sheathMatrix = source.sheathMatrix;
        }
        // A mask index outside the textures leaves the part without its mask.
        if (source.dyeMask && *source.dyeMask < data.textures.size())
        {
            mesh.hasMask = true;
            mesh.maskTexture = base + *source.dyeMask;
            mesh.dyeChannels = source.dyeChannels;
        }
        mesh.dyeSlot = source.equipmentIndex;
        if (source.reflection)
        {
            // CheckMesh has already held this index to the texture count, so unlike the dye mask
            // it needs no test here.
            mesh.reflective = true;
            mesh.reflectionTexture = base + *source.reflection;
        }
        // The meshes' bind matrices are kept once with the parts: the first model of the parts
        // leaves its own, later ones with the same matrices take those.
        std::vector<BindMatrices>& kept = out.shared->bindMatrices;
        // While the first model is built, kept grows in step with m: mesh 0 finds size 0 and is
        // added, mesh 1 finds size 1, and so on. A later model finds the list full, so a mesh with
        // different matrices matches neither branch and keeps its own.
        if (m < kept.size() && kept[m] == mesh.bones.bindMatrices)
            mesh.bones.bindMatrices = kept[m];
        else if (m == kept.size())
            kept.push_back(mesh.bones.bindMatrices);
        mesh.cloak = source.cloak;
        mesh.effectKind = source.effectKind;
        mesh.itemEffect = source.itemEffect;
        mesh.effectLibrary = source.effectLibrary;
        mesh.trail = source.trail;
        // Palettes hold a model's current pose, so they are made per model even when the geometry
        // is shared.
        CreateCharacterPaletteBuffers(*gpu.device, mesh);
        mesh.shadowPoints = ShadowSkinPointsOf(source.vertices);
        // An animated mesh needs its source vertices and frames on the CPU after the upload, so
        // both are copied. Other meshes leave this pointer empty.
        if (!source.animation.empty())
            mesh.animatedVertices = std::make_shared<const AnimatedMeshVertices>(
                AnimatedMeshVertices{source.vertices, source.animation});
        // A running sum of the geometry alone. UploadDynamicWorldModel replaces it with the bytes
        // it charges to this model.
        out.byteSize += vertexBytes + indexBytes;
        model.meshes.push_back(std::move(mesh));
    }
    model.visibleWithHelmet = data.visibleWithHelmet;
    model.visibleWithoutHelmet = data.visibleWithoutHelmet;
    // The fill value depends on whether the source gave a list. For three meshes an empty list
    // becomes true, true, true, while a list of just true becomes true, false, false. The
    // emptiness is read from data, since the model's copy is the one being resized.
    model.visibleWithHelmet.resize(model.meshes.size(), data.visibleWithHelmet.empty());
    model.visibleWithoutHelmet.resize(model.meshes.size(), data.visibleWithoutHelmet.empty());
    out.actions = data.actions;
    out.kind = data.kind;
    out.boneEffects.attachments = data.boneEffects;
}

// A model needs at least one mesh and one texture. Each mesh is then checked against the texture
// count.
void CheckEntityModel(const EntityModelData& data)
{
    if (data.meshes.empty() || data.textures.empty())
        Unsupported();
    for (const EntityMeshData& mesh : data.meshes)
        CheckMesh(mesh, data.textures.size());
}

} // namespace

// Copies the geometry and its vertex animation. The skeleton is left empty, which the upload
// treats as a rigid mesh, so a caller with bones must add them afterwards.
EntityMeshData EntityMeshDataOf(const SkinnedMeshRecord& record, std::uint32_t texture)
{
    EntityMeshData mesh;
    mesh.vertices = record.vertices;
    mesh.indices = record.indices;
    mesh.animation = VertexAnimationOf(record);
    mesh.texture = texture;
    return mesh;
}

// Turns each part into a mesh with the same index, so part order becomes mesh order. Clips become
// an action table and events become bone effects.
EntityModelData EntityModelDataOf(const EntityModel& model)
{
    EntityModelData out;
    out.textures = model.textures;
    out.kind = model.kind;
    for (const CharacterPart& part : model.parts)
    {
        EntityMeshData mesh = EntityMeshDataOf(part.mesh, part.textureIndex);
        mesh.materialIndex = static_cast<std::int32_t>(part.alphaMode);
        for (const CookedMat4& matrix : part.mesh.inverseBind)
            mesh.skeleton.push_back(EntityMatrixOf(matrix));
        // A negative joint means none, so it is dropped before the cast to unsigned would turn it
        // into a huge index. The reflection texture below is treated the same way.
        if (part.attachJoint && *part.attachJoint >= 0)
            mesh.attachJoint = static_cast<std::uint32_t>(*part.attachJoint);
        if (part.dyeTexturePresent != 0)
        {
            mesh.dyeMask = part.dyeTextureIndex;
            mesh.dyeChannels = part.dyeChannels;
        }
        mesh.equipmentIndex = part.equipmentIndex;
        if (part.reflectionTexture && *part.reflectionTexture >= 0)
            mesh.reflection = static_cast<std::uint32_t>(*part.reflectionTexture);
        mesh.cloak = part.role == kPartRoleCloak;
        out.meshes.push_back(std::move(mesh));
    }
    auto actions = std::make_shared<CharacterActionTable>();
    for (std::size_t slot = 0; slot < model.clips.size(); ++slot)
    {
        // A slot without a clip gets no row. The others keep their slot number as the action's
        // key, so gaps don't shift later actions.
        if (!model.clips[slot])
            continue;
        CharacterActionRow row;
        row.clip = std::make_shared<const CharacterAnimation>(*model.clips[slot]);
        // Walking, running and standing go on as long as the entity does them; an attack, a hit
        // or a death plays once and rests on its last frame.
        const bool loops = slot == kEntityWalkClip || slot == kEntityRunClip || slot == kEntityIdleClip;
        row.completion = loops ? kActionLoops : kActionHoldsLastFrame;
        actions->rows[static_cast<std::int32_t>(slot)] = std::move(row);
    }
    // With no clips at all the table stays null, so readers have to test actions before using it.
    if (!actions->rows.empty())
        out.actions = std::move(actions);
    // Each event pairs a bone with an emitter of the renderer's bone effect library.
    for (const auto& [bone, emitter] : model.events)
        if (bone >= 0)
            out.boneEffects.push_back({static_cast<std::uint32_t>(bone), emitter});
    return out;
}

// Estimates the bytes of what models can share, textures and geometry, before anything is
// allocated. Each resource is rounded up on its own, so a mesh with 1000 indices counts 65536
// bytes for them and not 2000.
std::uint64_t DynamicWorldPartsBytes(const EntityModelData& data)
{
    std::uint64_t total = 0;
    for (const TextureImage& image : data.textures)
    {
        const platform::gpu::ResourceDesc desc = SceneTextureDesc(image);
        std::uint64_t staging = 0;
        // Asks for the total size of all mip levels laid out for copying, row padding included,
        // and for nothing else.
        platform::gpu::GetCopyableFootprints(desc, 0, desc.mipLevels, 0, nullptr, nullptr, nullptr, &staging);
        if (staging > kDynamicTextureStagingLimit)
            throw std::runtime_error("Invalid nearby player texture allocation");
        // The device layer names no allocation size: a texture holds its footprint's bytes. Its
        // upload memory goes once the queue has copied the texels (CreateSceneTexture), so the
        // texels count once.
        total += RoundUpTo64K(staging);
    }
    for (const EntityMeshData& mesh : data.meshes)
        total += RoundUpTo64K(mesh.indices.size() * 2) +
                 RoundUpTo64K(mesh.vertices.size() * sizeof(SkinnedMeshVertex));
    return total;
}

// Estimates the CPU memory of the clips from their key counts. A bone with 10 position and 10
// rotation keys counts 160 + 200 + 184 = 544 bytes. A clip used by two rows is counted for both.
std::uint64_t DynamicWorldClipBytes(const EntityModelData& data)
{
    std::uint64_t total = 0;
    if (data.actions)
        for (const auto& [action, row] : data.actions->rows)
            if (row.clip)
                for (const AnimationBone& bone : row.clip->bones)
                    total += 16 * bone.positionKeys.size() + 20 * bone.rotationKeys.size() + 184;
    return total;
}

std::uint64_t DynamicWorldPaletteBytes(const EntityModelData& data)
{
    // Each palette buffer of the ring is an allocation of its own size (CreateCharacterPaletteBuffers),
    // raised to the device's 256-byte buffer alignment.
    constexpr std::uint64_t kAlign = 256;
    std::uint64_t total = 0;
    for (const EntityMeshData& mesh : data.meshes)
    {
        // A mesh without a skeleton still has the one identity matrix.
        const std::uint64_t palette = (mesh.skeleton.empty() ? 1 : mesh.skeleton.size()) * sizeof(Matrix4);
        // One plain palette plus three aligned ones. With 64-byte matrices, 10 bones take 640
        // bytes, aligned to 768, so the mesh counts 640 + 3 * 768 = 2944.
        total += palette + 3 * ((palette + kAlign - 1) / kAlign * kAlign);
    }
    return total;
}

// The full cost of a model that shares nothing with others. UploadDynamicWorldModel holds the same
// sum against the per-model budget.
std::uint64_t DynamicWorldModelBytes(const EntityModelData& data)
{
    return DynamicWorldPartsBytes(data) + DynamicWorldClipBytes(data) + DynamicWorldPaletteBytes(data);
}

// Compares two tables by content, so models loaded separately can still share one set of clips.
bool SameActions(const CharacterActionTable& a, const CharacterActionTable& b)
{
    if (&a == &b)
        return true;
    return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                      [](const auto& x, const auto& y)
                      {
                          const CharacterActionRow& r = x.second;
                          const CharacterActionRow& q = y.second;
                          // The test that both clips are present or both absent comes before the
                          // dereference, so a null clip is never read. Equal pointers settle the
                          // matter before the costly comparison of the clips' contents.
                          return x.first == y.first && r.completion == q.completion &&
                                 r.nextAction == q.nextAction && r.scalar0 == q.scalar0 &&
                                 r.scalar1 == q.scalar1 && !r.clip == !q.clip &&
                                 (!r.clip || r.clip == q.clip || *r.clip == *q.clip);
                      });
}

// Adds the bytes charged to single entities and players to those of shared parts, which are
// counted once however many models use them.
std::uint64_t DynamicWorldResidentBytes(SceneRenderer& renderer)
{
    const NearbyActorPassState& actors = renderer.actorPass();
    return actors.entityResidentBytes + actors.playerResidentBytes +
           renderer.gpu().sharedResidentBytes->load();
}

SharedModelParts::~SharedModelParts()
{
    // The last model to let go of the parts gives their bytes back. The subtraction is capped at
    // the current total so the unsigned count can't wrap below zero. Parts whose upload failed
    // before the ledger was set give back nothing.
    if (ledger)
        *ledger -= std::min(ledger->load(), residentBytes);
}

namespace
{

// splitmix64's finaliser over the running hash and the next value.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    // The running hash goes in shifted as well as plain, so the order of the values matters.
    std::uint64_t z = hash ^ (value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

template <typename T> std::uint64_t MixBytes(std::uint64_t hash, const std::vector<T>& items)
{
    // Hashes the items' raw memory, so T must be plain data: a pointer would be hashed by address,
    // and padding bytes would count. The length goes in first, so bytes moving from one list to
    // the next change the result. std::hash is stable only within one run of the program, so these
    // values must not be saved.
    const std::string_view bytes(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
    return Mix(Mix(hash, bytes.size()), std::hash<std::string_view>{}(bytes));
}

std::uint64_t MixMip(std::uint64_t hash, const TextureMip& mip)
{
    return MixBytes(Mix(Mix(hash, mip.rowBytes), mip.rowCount), mip.bytes);
}

} // namespace

// Hashes the contents of the textures and geometry, so equal models find each other whatever their
// ids. Materials, skeletons and dyes are left out on purpose: they are built per model and may
// differ over the same parts. A new field that changes a shared buffer or texture has to be added
// here and in SharedPartsShape.
std::optional<std::uint64_t> SharedPartsKey(const EntityModelData& data)
{
    std::uint64_t hash = Mix(0, data.textures.size());
    for (const TextureImage& image : data.textures)
    {
        hash = Mix(Mix(Mix(hash, image.width), image.height), static_cast<std::uint64_t>(image.format));
        hash = MixMip(hash, image.base);
        // The number of mips goes in before the mips, so that moving one between the two mip lists
        // changes the key.
        hash = Mix(hash, image.mips.size());
        for (const TextureMip& mip : image.mips)
            hash = MixMip(hash, mip);
        hash = Mix(hash, image.cookedMips.size());
        for (const TextureMip& mip : image.cookedMips)
            hash = MixMip(hash, mip);
    }
    hash = Mix(hash, data.meshes.size());
    for (const EntityMeshData& mesh : data.meshes)
    {
        // A mesh with vertex animation rules out sharing for the whole model, and the caller then
        // makes parts that are not entered in the map.
        if (!mesh.animation.empty())
            return std::nullopt;
        hash = MixBytes(MixBytes(hash, mesh.vertices), mesh.indices);
    }
    return hash;
}

// Guards against two different models with the same key. It lists the plain counts and sizes,
// which are compared exactly, and ends with an independent content hash.
std::vector<std::uint64_t> SharedPartsShape(const EntityModelData& data)
{
    std::vector<std::uint64_t> shape;
    // Two counts, three values per texture, two per mesh and the closing hash: 2 textures and 3
    // meshes give 2 + 6 + 6 + 1 = 15.
    shape.reserve(2 + 3 * data.textures.size() + 2 * data.meshes.size() + 1);
    // The second hash starts from another seed and folds the content in the other order.
    std::uint64_t check = Mix(0x6A09E667F3BCC908ull, data.meshes.size());
    shape.push_back(data.textures.size());
    for (const TextureImage& image : data.textures)
    {
        shape.insert(shape.end(), {image.width, image.height, static_cast<std::uint64_t>(image.format)});
        check = MixMip(check, image.base);
        for (const TextureMip& mip : image.mips)
            check = MixMip(check, mip);
        for (const TextureMip& mip : image.cookedMips)
            check = MixMip(check, mip);
    }
    shape.push_back(data.meshes.size());
    for (const EntityMeshData& mesh : data.meshes)
    {
        shape.insert(shape.end(), {mesh.vertices.size(), mesh.indices.size()});
        check = MixBytes(MixBytes(check, mesh.indices), mesh.vertices);
    }
    shape.push_back(check);
    return shape;
}

// Puts the kind above the 32 bits of the id, so a monster and an NPC with the same number don't
// collide: id 5 becomes 0x100000005 for a monster and 0x200000005 for an NPC.
std::uint64_t DynamicEntityModelKey(bool monster, std::uint32_t id)
{
    constexpr std::uint64_t kMonsterKey = 1ull << 32;
    constexpr std::uint64_t kNpcKey = 2ull << 32;
    return (monster ? kMonsterKey : kNpcKey) | id;
}

// Makes a drawable model, reusing the parts of an equal one where possible. Throws when the data
// is malformed, a budget would be exceeded or no descriptor block is free. The caller has to store
// the result, since the model's own bytes are not added to a total here.
std::unique_ptr<UploadedEntityModel> UploadDynamicWorldModel(SceneRenderer& renderer, const EntityModelData& data)
{
    SceneDeviceResources& gpu = renderer.gpu();
    if (gpu.device == nullptr || gpu.heap == nullptr || data.textures.size() > kDynamicModelTextureLimit)
        throw std::runtime_error("Invalid dynamic world model upload");
    CheckEntityModel(data);
    const std::uint64_t partsBytes = DynamicWorldPartsBytes(data);
    const std::uint64_t clipBytes = DynamicWorldClipBytes(data);
    const std::uint64_t paletteBytes = DynamicWorldPaletteBytes(data);
    constexpr const char* kOverBudget =
        "Dynamic world resident budget exceeded (64 MiB/model, 256 MiB total)";
    // The per-model limit counts the full cost even when the parts turn out to be shared, so
    // whether a model is accepted by it doesn't depend on what else is loaded.
    if (partsBytes + clipBytes + paletteBytes > kDynamicModelByteBudget)
        throw std::runtime_error(kOverBudget);
    const std::optional<std::uint64_t> key = SharedPartsKey(data);
    std::shared_ptr<SharedModelParts> shared;
    std::vector<std::uint64_t> shape;
    if (key)
    {
        shape = SharedPartsShape(data);
        // The map holds weak references, so an entry may outlive its parts. In that case lock
        // gives null and the parts are made anew.
        if (const auto found = gpu.sharedModelParts.find(*key); found != gpu.sharedModelParts.end())
            shared = found->second.lock();
        // A key that matches parts of another shape is a coincidence of the hash: those parts
        // stay with their models and this one makes its own.
        if (shared && shared->shape != shape)
            shared.reset();
    }
    // What it shares counts once: a model that makes the parts brings their bytes and its clips
    // into the shared total; one that finds them adds only its palettes (and its clips when they
    // are not those the parts carry).
    const bool sharesActions =
        shared && data.actions && shared->actions && SameActions(*shared->actions, *data.actions);
    // With 3000 bytes of palettes and 5000 of clips, a model that makes the parts owns 3000, one
    // that finds them with equal clips also 3000, and one with other clips 8000.
    const std::uint64_t ownBytes = paletteBytes + (shared && !sharesActions ? clipBytes : 0);
    const std::uint64_t newSharedBytes = shared ? 0 : partsBytes + clipBytes;
    // Tested before a descriptor block or buffer is taken, so a refused model leaves nothing to
    // undo.
    if (DynamicWorldResidentBytes(renderer) + ownBytes + newSharedBytes > kDynamicResidentByteBudget)
        throw std::runtime_error(kOverBudget);
    if (!shared)
    {
        std::optional<DescriptorSlotHandle> block = gpu.blockPool.acquire();
        if (!block)
            throw std::runtime_error("Dynamic world descriptor pool exhausted");
        shared = std::make_shared<SharedModelParts>();
        // The slot is read before the handle moves into the parts. The parts then own the block
        // for as long as a model uses them.
        shared->descriptorBase = block->slot();
        shared->block = std::move(block);
        for (std::size_t t = 0; t < data.textures.size(); ++t)
        {
            const CpuDescriptorHandle srv{gpu.heapCpuStart.ptr +
                                          (shared->descriptorBase + t) * gpu.descriptorIncrement};
            // Texture t gets the descriptor at base + t, the numbering BuildGpuCharacterModel
            // relies on. With base 40 and an increment of 32, texture 2 lies 42 * 32 = 1344 bytes
            // into the heap. The texels themselves wait in pendingTextures for the first draw.
            shared->pendingTextures.push_back(CreateSceneTexture(*gpu.device, data.textures[t], srv));
        }
        CreateSharedMeshBuffers(gpu, data, *shared);
        shared->shape = std::move(shape);
        shared->actions = data.actions;
        // The byte count and ledger are set after the steps that can throw, directly before the
        // total is raised, so the destructor takes off just what was added.
        shared->residentBytes = newSharedBytes;
        shared->ledger = gpu.sharedResidentBytes;
        *shared->ledger += newSharedBytes;
        if (key)
        {
            // Entries whose models have all gone make way.
            std::erase_if(gpu.sharedModelParts, [](const auto& entry) { return entry.second.expired(); });
            // After a hash coincidence this replaces the other parts' entry. Those parts live on
            // through their models but are no longer found by later uploads.
            gpu.sharedModelParts[*key] = shared;
        }
    }

    auto out = std::make_unique<UploadedEntityModel>();
    out->shared = std::move(shared);
    out->descriptorBase = out->shared->descriptorBase;
    BuildGpuCharacterModel(gpu, data, *out);
    // Takes the equal table the parts already carry, so this model doesn't keep a second copy of
    // the clips alive.
    if (sharesActions)
        out->actions = out->shared->actions;
    // Overwrites the geometry sum from the build: shared bytes are in the ledger already and would
    // otherwise count twice.
    out->byteSize = ownBytes;
    out->serial = ++renderer.actorPass().modelSerial;
    return out;
}

namespace
{

// The entity model class is final, so a model is one exactly when its type is: asked without
// the search of the class hierarchy a dynamic cast makes for every drawn model every frame.
const UploadedEntityModel* AsEntityModel(const UploadedCharacterModel& model)
{
    return typeid(model) == typeid(UploadedEntityModel) ? static_cast<const UploadedEntityModel*>(&model)
                                                        : nullptr;
}

} // namespace

// Records the texture copies a model still needs. It has to run before the model is drawn, in the
// same list or an earlier one.
void UploadPendingTexture(platform::gpu::CommandList& list, UploadedCharacterModel& model)
{
    // Every drawn model comes here each frame: one that has copied its textures (or seen those it
    // shares copied) answers from its own flag, without a look at its type or shared record.
    if (model.texturesUploaded)
        return;
    if (const auto* entity = AsEntityModel(model); entity != nullptr && entity->shared)
    {
        // The first model drawn of those that share the textures copies them.
        SharedModelParts& shared = *entity->shared;
        // The shared flag keeps the copies to one recording for all the models over these parts.
        // Later models skip the loop and just set their own flag.
        if (!shared.texturesUploaded)
            for (const PendingTextureUpload& upload : shared.pendingTextures)
                RecordTextureCopies(list, upload);
        shared.texturesUploaded = true;
        model.texturesUploaded = true;
        return;
    }
    // Other models own their textures and copy them all here once.
    for (const PendingTextureUpload& upload : model.pendingTextures)
        RecordTextureCopies(list, upload);
    model.texturesUploaded = true;
}

// Tells whether UploadPendingTexture would still record a copy, without changing a flag. A model
// whose textures were copied by another model over the same parts gives false even though its own
// flag is unset.
bool TexturesPending(const UploadedCharacterModel& model)
{
    if (model.texturesUploaded)
        return false;
    if (const auto* entity = AsEntityModel(model); entity != nullptr && entity->shared)
        return !entity->shared->texturesUploaded && !entity->shared->pendingTextures.empty();
    return !model.pendingTextures.empty();
}

// Replaces the model stored under an id and keeps the resident total in step. A null model just
// removes the old one.
void StoreEntityModel(SceneRenderer& renderer, std::uint64_t id, std::unique_ptr<UploadedEntityModel> model)
{
    NearbyActorPassState& actors = renderer.actorPass();
    SceneDeviceResources& gpu = renderer.gpu();
    // A frame in flight may still draw the model it replaces.
    EvictModel(gpu.retireList, gpu.frameNumber, actors.entityModels, id, actors.entityResidentBytes);
    if (!model)
        return;
    // Read before the model is moved into the map, as the pointer is empty afterwards.
    const std::uint64_t bytes = model->byteSize;
    actors.entityModels[id] = ResidentModel{std::move(model), bytes, 0};
    actors.entityResidentBytes += bytes;
}

// The result is borrowed from the map and null for an unknown id. Don't keep it across a
// StoreEntityModel for the same id, which hands the old model to the retire list.
const UploadedCharacterModel* FindEntityModel(const NearbyActorPassState& actors, std::uint64_t id)
{
    const auto found = actors.entityModels.find(id);
    return found == actors.entityModels.end() ? nullptr : found->second.model.get();
}

// Replaces all four drop models at once and returns the reason for each one refused. An empty
// string means the slot was filled or no model was given for it.
std::array<std::string, 4> StoreDropModels(SceneRenderer& renderer,
                                           std::array<std::optional<EntityModelData>, 4> models)
{
    SceneDeviceResources& gpu = renderer.gpu();
    std::array<std::shared_ptr<UploadedCharacterModel>, 4>& slots = renderer.editResources().worldModels;
    std::array<std::string, 4> refused;
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
    {
        // The old model goes to the retire list and is not freed at once, since a frame in flight
        // may still draw it.
        if (slots[slot])
            gpu.retireList.retireShared(gpu.frameNumber, std::move(slots[slot]));
        slots[slot].reset();
        if (!models[slot])
            continue;
        try
        {
            slots[slot] = UploadDynamicWorldModel(renderer, *models[slot]);
        }
        catch (const std::exception& error)
        {
            // One bad model leaves its own slot empty and the loop goes on, so the remaining slots
            // are still filled.
            refused[slot] = error.what();
        }
    }
    return refused;
}

// Takes the data by value because the first animation frame is written over its vertices before
// the upload. The arrow has one fixed id, so storing it replaces the previous arrow. If the upload
// throws, the previous one stays, as StoreEntityModel has not yet been entered.
void StoreNockedArrowModel(SceneRenderer& renderer, EntityModelData arrow)
{
    // Drawn without its animation (as a dropped arrow) the mesh shows the first frame.
    for (EntityMeshData& mesh : arrow.meshes)
        mesh.animation.apply(0.0f, mesh.vertices.data(), mesh.vertices.size());
    StoreEntityModel(renderer, kNockedArrowEntityId, UploadDynamicWorldModel(renderer, arrow));
}

} // namespace native
