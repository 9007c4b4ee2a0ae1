/*
 * Draws a character's visible parts, either one by one with a palette in the part's own buffer, or
 * collected into batches that a later flush draws instanced. Collecting groups parts that share
 * geometry, textures, material and dye; the flush writes each batch's transforms and palettes into
 * one block and issues one draw for it. Both paths clear the dye state after use and can record
 * shadow casters that point at the palettes just written. A batch collected must be flushed while
 * its meshes, and any poses it only refers to, still exist. The remaining functions create palette
 * buffers, queue models for reflection and assemble the renderer description.
 */
#include "client/render/character_model_drawing.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_pipelines.h"
#include "client/render/nocked_arrow.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::DescriptorHeap;
using platform::gpu::GpuDescriptorHandle;

void SetRendererSettings(CommandList& list, const RendererFog& fog)
{
    // Eight values at constants 28 to 35 of root parameter 0, clear of the four material values at
    // 20 to 23.
    const std::array<float, 8> values = RendererSettingsConstants(fog);
    list.setGraphicsRoot32BitConstants(0, 8, values.data(), 28);
}

namespace
{

// Writes the palette of the pose for the mesh into room of its bind matrices' count: every drawn
// part of every actor builds its palette each frame, straight where the GPU or the batch reads it.
void BuildPaletteInto(std::span<Matrix4> palette, const BoneModel& bones, std::span<const Matrix4> pose,
                      std::uint8_t attachFlag, bool weaponsSheathed)
{
    // A sheathed rigid part follows one bone as a whole, so every palette entry gets the same
    // matrix. A sheath bone outside the pose falls back to the ordinary palette instead of reading
    // past its end.
    if (weaponsSheathed && bones.rigidBone && bones.sheathBone && *bones.sheathBone < pose.size())
        std::fill(palette.begin(), palette.end(),
                  MultiplyMatrices(bones.sheathMatrix, pose[*bones.sheathBone]));
    else
        BuildBonePalette(palette, bones, pose, attachFlag != 0);
}

} // namespace

void WriteBonePalette(void* destination, std::size_t capacity, const CharacterMesh& mesh, const Pose& pose,
                      std::uint8_t attachFlag, bool weaponsSheathed)
{
    if (mesh.bones.bindMatrices.empty())
        return;
    const std::size_t count = mesh.bones.bindMatrices.size();
    // The capacity is in bytes: 30 matrices of 64 bytes need 1920. The test comes before any
    // write, so a palette that is too large leaves the destination untouched.
    if (count * sizeof(Matrix4) > capacity)
        throw std::out_of_range("Character palette exceeds its buffer");
    BuildPaletteInto(std::span<Matrix4>(static_cast<Matrix4*>(destination), count), mesh.bones, pose,
                     attachFlag, weaponsSheathed);
}

void SetPaletteView(CommandList& list, platform::gpu::GpuVirtualAddress address)
{
    list.setGraphicsRootShaderResourceView(4, address);
}

namespace
{

// The descriptor of a slot in the given heap, binding that heap first unless it is the bound one.
GpuDescriptorHandle TableHandle(CharacterDrawRenderer& renderer, CommandList& list, DescriptorHeap& heap,
                                std::uint32_t slot)
{
    // Table addresses only mean something within the bound heap, so the heap is switched before
    // the address is handed out.
    if (renderer.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*renderer.descriptors, list, heap);
    // The slot is widened before the multiplication, so the offset is computed in 64 bits.
    return {heap.gpuStart().ptr + std::uint64_t(slot) * renderer.descriptors->descriptorIncrement};
}

void SetTable(CharacterDrawRenderer& renderer, CommandList& list, DescriptorHeap& heap, std::uint32_t table,
              std::uint32_t slot)
{
    list.setGraphicsRootDescriptorTable(table, TableHandle(renderer, list, heap, slot));
}

platform::gpu::PipelineState& Pipeline(CharacterDrawRenderer& renderer, LoginPipelineSlot slot)
{
    // A slot may be empty; failing here gives a clear error instead of dereferencing null at the
    // draw.
    auto& pipeline = (*renderer.pipelines)[slot];
    if (!pipeline)
        throw std::logic_error("Character pipeline is missing");
    return *pipeline;
}

void WritePalette(CharacterMesh& mesh, const Pose& pose, std::uint32_t frameSlot, std::uint8_t attachFlag,
                  bool weaponsSheathed)
{
    // Each frame slot has its own buffer, so writing this one does not disturb palettes that
    // belong to the other slots. The at() call throws for a slot outside the array.
    platform::gpu::Resource& buffer = *mesh.paletteBuffers.at(frameSlot);
    void* mapped = nullptr;
    const platform::gpu::Range nothingRead{};
    ThrowIfFailed(buffer.map(0, &nothingRead, &mapped), "Map fenced character palette");
    try
    {
        WriteBonePalette(mapped, static_cast<std::size_t>(buffer.desc().width), mesh, pose, attachFlag,
                         weaponsSheathed);
    }
    catch (...)
    {
        // Building the palette can throw when the pose lacks a bone; the buffer is unmapped first
        // so that maps and unmaps stay paired.
        buffer.unmap(0, nullptr);
        throw;
    }
    buffer.unmap(0, nullptr);
}

// The dye constants of the mesh on the model; dye[3] 0 when it is not dyed.
std::array<std::uint32_t, 4> DyeOf(const CharacterModel& model, const CharacterMesh& mesh)
{
    // The slot is compared with the count before it is used as an index, so a part with an
    // out-of-range dye slot simply counts as undyed.
    if (mesh.dyeSlot >= kDyeSlotCount || !model.dyes[mesh.dyeSlot].present())
        return {};
    const DyeEntry& entry = model.dyes[mesh.dyeSlot];
    // The fourth word is 1 for a dye with a mask and 2 for one without, which keeps both apart
    // from the 0 of an undyed part.
    return {entry.words[0], entry.words[1], entry.words[2], mesh.hasMask ? 1u : 2u};
}

// Bones that build the same palette from the same pose: the same bind matrices (to the bit; those
// of copies of one model are the same held once, known without reading them) and the same
// rigid, attachment and sheath placement.
bool SameBones(const BoneModel& a, const BoneModel& b)
{
    if (&a == &b)
        return true;
    // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 count as different. That
    // can only cost a second build of the same palette, never share a wrong one.
    const auto same = [](const Matrix4& x, const Matrix4& y)
    { return std::memcmp(&x, &y, sizeof(Matrix4)) == 0; };
    return a.rigidBone == b.rigidBone && a.attachBone == b.attachBone && a.sheathBone == b.sheathBone &&
           same(a.attachOffset, b.attachOffset) && same(a.sheathMatrix, b.sheathMatrix) &&
           a.bindMatrices == b.bindMatrices;
}

// Whether the pose holds every bone the mesh's palette reads (BuildPaletteInto throws otherwise).
bool PosesMesh(const CharacterMesh& mesh, const Pose& pose, std::uint8_t attachFlag, bool weaponsSheathed)
{
    // The tests follow the order in which a palette is placed: sheath first, then attachment, then
    // rigid bone, then one pose bone for each bind matrix. Any change to how palettes are built
    // has to be repeated here, or a bad pose would surface only at the flush.
    const BoneModel& bones = mesh.bones;
    if (weaponsSheathed && bones.rigidBone && bones.sheathBone && *bones.sheathBone < pose.size())
        return true;
    if (attachFlag != 0 && bones.attachBone && *bones.attachBone < pose.size() && bones.rigidBone &&
        !bones.bindMatrices.empty())
        return true;
    if (bones.rigidBone)
        return bones.bindMatrices.empty() || *bones.rigidBone < pose.size();
    // A skinned mesh with 30 bind matrices needs a pose of at least 30 bones; a longer pose is
    // accepted.
    return bones.bindMatrices.size() <= pose.size();
}

// `transform` is the model's world times the batches' view-projection, made at the first part
// collected and taken by the model's other parts.
void CollectInstance(CharacterDrawRenderer& renderer, const CharacterModel& model, CharacterMesh& mesh,
                     const Pose& pose, DescriptorHeap& heap, std::optional<Matrix4>& transform)
{
    SkinnedInstanceBatches& batches = *renderer.instanceBatches;
    const std::size_t bones = mesh.bones.bindMatrices.size();
    const std::array<std::uint32_t, 4> dye = DyeOf(model, mesh);
    // Without a mask in use the texture is recorded as 0, so parts that differ only in an unused
    // mask slot still share a batch.
    const std::uint32_t mask = dye[3] == 1 ? mesh.maskTexture : 0;
    const auto same = [&](const SkinnedInstanceBatches::Batch& b)
    {
        // Everything the flush sets once per batch has to match here. A value added to the draw
        // but not to this test would give some copies the settings of another.
        return b.vertexView.bufferLocation == mesh.vertexView.bufferLocation &&
               b.vertexView.sizeInBytes == mesh.vertexView.sizeInBytes &&
               b.indexView.bufferLocation == mesh.indexView.bufferLocation &&
               b.indexCount == mesh.indexCount && b.heap == &heap && b.texture == mesh.texture &&
               b.materialIndex == mesh.materialIndex &&
               std::memcmp(&b.material, &model.material, sizeof(float)) == 0 && b.paletteBones == bones &&
               b.dye == dye && b.maskTexture == mask;
    };
    // Between flushes no two live batches draw alike: the one the mesh joined last, where it is
    // still live and alike, is the one a search would find.
    const auto live = batches.batches.begin() + static_cast<std::ptrdiff_t>(batches.live);
    // The hint is an index that may date from before the last flush, so it is checked against the
    // live count and compared in full before it is used.
    auto found = mesh.instanceBatchHint < batches.live && same(batches.batches[mesh.instanceBatchHint])
                     ? batches.batches.begin() + static_cast<std::ptrdiff_t>(mesh.instanceBatchHint)
                     : std::find_if(batches.batches.begin(), live, same);
    // Remembered so that a failure further down can give the new batch back instead of leaving an
    // empty one to be drawn.
    const bool made = found == live;
    if (made)
    {
        // A batch emptied by an earlier flush is filled again with its room kept.
        if (batches.live == batches.batches.size())
            batches.batches.emplace_back();
        SkinnedInstanceBatches::Batch& batch = batches.batches[batches.live++];
        batch.vertexView = mesh.vertexView;
        batch.indexView = mesh.indexView;
        batch.indexCount = mesh.indexCount;
        batch.heap = &heap;
        batch.texture = mesh.texture;
        batch.materialIndex = mesh.materialIndex;
        batch.material = model.material;
        batch.paletteBones = static_cast<std::uint32_t>(bones);
        batch.dye = dye;
        batch.maskTexture = mask;
        batch.transforms.clear();
        batch.palettes.clear();
        batch.worlds.clear();
        batch.copyPalettes.clear();
        batch.builders.clear();
        batch.castsShadows = false;
        // Adding a batch may have moved the vector's storage, so the iterator is made again from
        // the start.
        found = batches.batches.begin() + static_cast<std::ptrdiff_t>(batches.live - 1);
    }
    // With poses that last until the flush the copy's palette is built there (or repeats a copy
    // posed alike), otherwise now at the end of the batch's palettes; a pose that cannot pose the
    // mesh leaves the batches as they were.
    const std::size_t copy = found->transforms.size();
    // The last field starts as this copy's own index, which at the flush means that the copy
    // builds its palette itself.
    SkinnedInstanceBatches::Batch::CopyPalette source{
        nullptr, 0, &mesh.bones, model.paletteFlag, model.weaponsSheathed, copy};
    if (batches.sharedPoses && !pose.empty())
    {
        // The pose is tested while the caller can still be told; nothing has been added to the
        // batch yet, so taking back a new batch undoes everything.
        if (!PosesMesh(mesh, pose, model.paletteFlag, model.weaponsSheathed))
        {
            if (made)
                --batches.live;
            throw std::out_of_range("Palette bone outside the pose");
        }
        source.pose = pose.data();
        source.poseSize = pose.size();
        // Poses are compared by address and length, not by content. That works because shared
        // poses stay in place unchanged until the flush.
        const auto alike = [&](std::size_t builder)
        {
            const SkinnedInstanceBatches::Batch::CopyPalette& b = found->copyPalettes[builder];
            return b.pose == source.pose && b.poseSize == source.poseSize &&
                   b.attachFlag == source.attachFlag && b.sheathed == source.sheathed &&
                   SameBones(*b.bones, mesh.bones);
        };
        // Only copies that build a palette are searched. If copies 0 and 1 have different poses
        // and copy 2 uses that of copy 0, the builders are 0 and 1 and copy 2 refers to 0.
        const auto earlier = std::find_if(found->builders.begin(), found->builders.end(), alike);
        if (earlier != found->builders.end())
            source.at = *earlier;
        else
            found->builders.push_back(copy);
    }
    else
    {
        // On this path the position counts matrices in the batch's palettes, not copies: with 30
        // bones and two palettes stored, the third starts at 60. The null pose in the record tells
        // the flush which meaning applies.
        const std::size_t at = found->palettes.size();
        found->palettes.resize(at + bones);
        try
        {
            BuildPaletteInto(std::span<Matrix4>(found->palettes).subspan(at), mesh.bones, pose,
                             model.paletteFlag, model.weaponsSheathed);
        }
        catch (...)
        {
            // Cuts off the half-built palette, so the next copy starts at the right position.
            found->palettes.resize(at);
            if (made)
                --batches.live;
            throw;
        }
        source.at = at;
    }
    // Each copy adds one entry here, one transform and one world. The flush relies on these lists
    // having equal length and order, so the checks that can refuse a pose all come before this
    // point.
    found->copyPalettes.push_back(source);
    mesh.instanceBatchHint = static_cast<std::size_t>(found - batches.batches.begin());
    if (!transform)
        transform = MultiplyMatrices(model.world, batches.viewProjection);
    found->transforms.push_back(*transform);
    found->worlds.push_back(model.world);
    // One copy collected while casters are recorded marks the whole batch, and the flush then
    // records a caster for each of its copies.
    if (renderer.recordShadowCasters && renderer.shadowCasters != nullptr)
        found->castsShadows = true;
}

} // namespace

void DrawCharacterModel(CharacterDrawRenderer& renderer, CommandList& list, CharacterModel& model,
                        const Pose& pose, std::uint32_t frameSlot, std::int32_t pass, DescriptorHeap& heap,
                        float opacity, bool reflectionAllowed, NockedArrow nockedArrow)
{
    const bool translucent = opacity < 1.0f;
    // Opaque parts collected so far go first: a fading model blends over them.
    if (translucent && renderer.instanceBatches != nullptr && renderer.instanceBatches->instances != nullptr &&
        !FlushSkinnedInstances(renderer, list, *renderer.instanceBatches->instances))
        throw std::runtime_error("Write instanced character data failed");
    if (renderer.setRendererSettings)
        renderer.setRendererSettings(list);
    else
        SetRendererSettings(list, *renderer.fog);
    // Placed after the flush and the settings, so a model without parts still has both effects.
    if (model.meshes.empty())
        return;

    // Two lists prepared in advance, one for each state of the helmet option; a part beyond the
    // end of the list is treated as hidden.
    const std::vector<bool>& visible =
        renderer.helmetOption ? model.visibleWithHelmet : model.visibleWithoutHelmet;
    // Any pass other than 0 counts as 1, the two values a part's pass is compared with.
    const std::uint8_t wantedPass = pass != 0 ? 1 : 0;
    bool worldViewSet = false;
    std::optional<Matrix4> instanceTransform;

    for (std::size_t m = 0; m < model.meshes.size(); ++m)
    {
        CharacterMesh& mesh = model.meshes[m];
        if (m >= visible.size() || !visible[m] || mesh.pass != wantedPass ||
            (mesh.cloak && !renderer.cloakOption))
            continue;

        if (frameSlot >= kPaletteFrameSlots)
            throw std::out_of_range("Character palette frame slot outside its ring");
        const bool reflection = reflectionAllowed && mesh.reflective;
        // A batch is drawn later, opaque and with one pipeline. Fading and reflective parts need
        // other pipelines, a bow with an arrow must be drawn now because the arrow follows it, and
        // a part without bones has no palette to store.
        if (renderer.instanceBatches != nullptr && !translucent && !reflection && !mesh.bones.bindMatrices.empty() &&
            !(nockedArrow.present && mesh.kind == kBowMeshKind))
        {
            CollectInstance(renderer, model, mesh, pose, heap, instanceTransform);
            continue;
        }
        WritePalette(mesh, pose, frameSlot, model.paletteFlag, model.weaponsSheathed);
        const platform::gpu::GpuVirtualAddress palette = mesh.paletteBuffers[frameSlot]->gpuVirtualAddress();

        if (reflection)
        {
            // The world-view is worked out at the first reflective part only and stays set for the
            // model's other parts.
            if (!worldViewSet)
            {
                const Matrix4 worldView = MultiplyMatrices(model.world, renderer.view);
                float columns[12];
                // Three columns of four values, stored column after column, so the x translation
                // worldView[3][0] lands at columns[3]. The fourth column is left out.
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 4; ++i)
                        columns[j * 4 + i] = worldView[i][j];
                list.setGraphicsRoot32BitConstants(0, 12, columns, kWorldViewColumnsOffset);
                worldViewSet = true;
            }
            list.setPipelineState(Pipeline(renderer, translucent ? kInvisibleWeaponReflectionSkinPipeline
                                                                 : kWeaponReflectionSkinPipeline));
            SetTable(renderer, list, heap, 2, mesh.reflectionTexture);
        }
        else
        {
            list.setPipelineState(
                Pipeline(renderer, translucent ? kInvisibleSkinPipeline : kCharacterSkinPipeline));
        }

        SetPaletteView(list, palette);
        // Opaque parts send 0 in the third place, not 1; a fading part sends its opacity there.
        const float material[4] = {static_cast<float>(mesh.materialIndex), model.material,
                                   translucent ? opacity : 0.0f, 0.0f};
        list.setGraphicsRoot32BitConstants(0, 4, material, 20);

        SetTable(renderer, list, heap, 1, mesh.texture);
        list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
        list.iaSetIndexBuffer(&mesh.indexView);

        const bool dyed = mesh.dyeSlot < kDyeSlotCount && model.dyes[mesh.dyeSlot].present();
        if (dyed)
        {
            const DyeEntry& entry = model.dyes[mesh.dyeSlot];
            // The same encoding as in DyeOf, so single and instanced draws describe a dye alike.
            const std::uint32_t dye[4] = {entry.words[0], entry.words[1], entry.words[2],
                                          mesh.hasMask ? 1u : 2u};
            list.setGraphicsRoot32BitConstants(5, 4, dye, 0);
            if (mesh.hasMask)
                SetTable(renderer, list, heap, 3, mesh.maskTexture);
        }

        list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);

        // Root constants and tables stay set from draw to draw. Without this reset the next undyed
        // part would inherit the dye and mask of this one.
        if (dyed)
        {
            const std::uint32_t zeros[4] = {};
            list.setGraphicsRoot32BitConstants(5, 4, zeros, 0);
            list.setGraphicsRootDescriptorTable(3, heap.gpuStart());
        }
        // A caster refers to the palette by GPU address instead of copying it. Below half opacity
        // a model leaves no shadow: 0.4 records nothing, 0.5 still does.
        if (renderer.recordShadowCasters && opacity >= 0.5f && renderer.shadowCasters != nullptr)
            renderer.shadowCasters->push_back({mesh.vertexView, mesh.indexView, mesh.indexCount, mesh.texture,
                                               palette, &heap, model.world});
        // The reflection table goes back to the start of the heap, so later draws do not keep this
        // part's texture.
        if (reflection)
            list.setGraphicsRootDescriptorTable(2, heap.gpuStart());
        if (nockedArrow.present && mesh.kind == kBowMeshKind && renderer.drawNockedArrow)
            renderer.drawNockedArrow(list, mesh, nockedArrow.time, frameSlot);
    }
}

void WriteBatchInstanceData(std::span<Matrix4> room, const SkinnedInstanceBatches::Batch& batch)
{
    const std::size_t copies = batch.transforms.size();
    const std::size_t bones = batch.paletteBones;
    // One header, one transform per copy and one palette per copy: 3 copies with 30 bones take 1 +
    // 3 * 31 = 94 matrices. Any other size is refused before the first write.
    if (room.size() != 1 + copies * (1 + bones) || batch.copyPalettes.size() != copies)
        throw std::length_error("Instance data room differs from the batch");
    Matrix4 header{};
    // The header is a whole matrix so that the rest stays aligned to matrices; only its first two
    // values are used, the copy count and the bone count.
    header[0][0] = static_cast<float>(copies);
    header[0][1] = static_cast<float>(bones);
    room[0] = header;
    std::copy(batch.transforms.begin(), batch.transforms.end(), room.begin() + 1);
    const std::span<Matrix4> palettes = room.subspan(1 + copies);
    for (std::size_t i = 0; i < copies; ++i)
    {
        // Three cases: a null pose means the palette was built when the copy was collected, a
        // position other than the copy's own means it repeats an earlier copy, and otherwise it is
        // built here. Repeating works because a copy can only refer to one collected before it,
        // whose palette is already in place.
        const SkinnedInstanceBatches::Batch::CopyPalette& source = batch.copyPalettes[i];
        const std::span<Matrix4> palette = palettes.subspan(i * bones, bones);
        if (source.pose == nullptr)
            std::copy_n(batch.palettes.begin() + static_cast<std::ptrdiff_t>(source.at), bones,
                        palette.begin());
        else if (source.at != i)
            std::copy_n(palettes.begin() + static_cast<std::ptrdiff_t>(source.at * bones), bones,
                        palette.begin());
        else
        {
            // The pose lasts until the flush (sharedPoses): it is read where it lies.
            BuildPaletteInto(palette, *source.bones, std::span<const Matrix4>(source.pose, source.poseSize),
                             source.attachFlag, source.sheathed);
        }
    }
}

bool FlushSkinnedInstances(CharacterDrawRenderer& renderer, CommandList& list, const InstanceDataTarget& instances)
{
    // No batches count as success, so callers can flush without asking first.
    if (renderer.instanceBatches == nullptr || renderer.instanceBatches->live == 0)
        return true;
    SkinnedInstanceBatches& batches = *renderer.instanceBatches;
    bool written = true;
    for (std::size_t b = 0; b < batches.live; ++b)
    {
        SkinnedInstanceBatches::Batch& batch = batches.batches[b];
        // The header row, the copies' transforms, then their palettes, written where the GPU
        // reads them.
        const std::uint32_t copies = static_cast<std::uint32_t>(batch.transforms.size());
        // Counted in size_t, so the product is not cut to 32 bits.
        const std::size_t matrices = 1 + std::size_t{copies} * (1 + batch.paletteBones);
        // An incomplete target gives address 0, handled just like a ring that could not take the
        // data.
        const platform::gpu::GpuVirtualAddress address =
            instances.device != nullptr && instances.ring != nullptr && instances.retired != nullptr
                ? instances.ring->writeInPlace(
                      *instances.device, *instances.retired, instances.frameSlot, instances.frameNumber,
                      matrices * sizeof(Matrix4),
                      [&](std::uint8_t* to) {
                          WriteBatchInstanceData(std::span<Matrix4>(reinterpret_cast<Matrix4*>(to), matrices),
                                                 batch);
                      })
                : 0;
        if (address == 0)
        {
            // The batch is left out but the others are still drawn. Its copies are cleared with
            // the rest below, so the false result is the only trace of them.
            written = false;
            continue;
        }
        if (renderer.setRendererSettings)
            renderer.setRendererSettings(list);
        else
            SetRendererSettings(list, *renderer.fog);
        list.setPipelineState(Pipeline(renderer, kCharacterSkinInstancedPipeline));
        SetPaletteView(list, address);
        // The opacity place is always 0, as only opaque parts are collected.
        const float material[4] = {static_cast<float>(batch.materialIndex), batch.material, 0.0f, 0.0f};
        list.setGraphicsRoot32BitConstants(0, 4, material, 20);
        DescriptorHeap& heap = *batch.heap;
        SetTable(renderer, list, heap, 1, batch.texture);
        list.iaSetVertexBuffers(0, 1, &batch.vertexView);
        list.iaSetIndexBuffer(&batch.indexView);
        const bool dyed = batch.dye[3] != 0;
        if (dyed)
        {
            list.setGraphicsRoot32BitConstants(5, 4, batch.dye.data(), 0);
            if (batch.dye[3] == 1)
                SetTable(renderer, list, heap, 3, batch.maskTexture);
        }
        // One draw for all copies: a batch of three submits its index range once with an instance
        // count of 3.
        list.drawIndexedInstanced(batch.indexCount, copies, 0, 0, 0);
        ++batches.draws;
        batches.copies += copies;
        if (dyed)
        {
            const std::uint32_t zeros[4] = {};
            list.setGraphicsRoot32BitConstants(5, 4, zeros, 0);
            list.setGraphicsRootDescriptorTable(3, heap.gpuStart());
        }
        if (batch.castsShadows && renderer.shadowCasters != nullptr)
            for (std::uint32_t i = 0; i < copies; ++i)
                renderer.shadowCasters->push_back(
                    {batch.vertexView, batch.indexView, batch.indexCount, batch.texture,
                     address + (1ull + copies + std::uint64_t(i) * batch.paletteBones) * sizeof(Matrix4), &heap,
                     batch.worlds[i]});
    }
    // Only the contents go, the vectors keep their capacity, and the pointers to poses and bones
    // are dropped with them. They must not be read after the flush, because their owners may then
    // change them.
    for (std::size_t b = 0; b < batches.live; ++b)
    {
        batches.batches[b].transforms.clear();
        batches.batches[b].palettes.clear();
        batches.batches[b].worlds.clear();
        batches.batches[b].copyPalettes.clear();
        batches.batches[b].builders.clear();
    }
    // The batch objects stay for reuse, and with no live batch every hint still held by a mesh
    // fails its range test.
    batches.live = 0;
    return written;
}

void CreateCharacterPaletteBuffers(platform::gpu::Device& device, CharacterMesh& mesh)
{
    // A part without bind matrices still gets room for one, since a buffer of zero bytes cannot be
    // created and the single draw path maps the buffer in any case.
    const std::uint64_t matrices = mesh.bones.bindMatrices.empty() ? 1 : mesh.bones.bindMatrices.size();
    for (auto& buffer : mesh.paletteBuffers)
    {
        // The previous buffer is released at once, so the GPU must have finished with it before
        // this is called.
        buffer.reset();
        ThrowIfFailed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                     MakeBufferDesc(matrices * sizeof(Matrix4)),
                                                     platform::gpu::kStateGenericRead, nullptr, buffer),
                      "Create character palette buffer");
    }
}

ReflectionModel* ReflectionModelQueue::queue(CharacterModel& model, platform::gpu::DescriptorHeap& heap,
                                             const Pose& bones, float opacity, bool secondPass)
{
    // Callers have to expect null, which is returned whenever the queue is closed.
    if (!accepting)
        return nullptr;
    // Entries past the count are left from earlier use and are filled again, so the list grows
    // only when more models are queued than it holds.
    if (count == models.size())
        models.emplace_back();
    ReflectionModel& entry = models[count++];
    entry.model = &model;
    entry.heap = &heap;
    entry.world = model.world;
    // World and bones are copied, so the caller may pose the model anew afterwards. The model and
    // the heap are kept as pointers and must outlive the entry.
    entry.bones.assign(bones.begin(), bones.end());
    entry.opacity = opacity;
    entry.secondPass = secondPass;
    // Set each time because a reused entry may still carry the value of its last use; the caller
    // can change it through the returned pointer.
    entry.hideCloak = false;
    return &entry;
}

CharacterDrawRenderer CharacterDrawingOf(SceneDeviceResources& gpu, SceneFrameState& frame)
{
    // The result mostly points into the two arguments and must not outlive them. The view matrix
    // and the options are copied, so later changes to those do not reach it.
    CharacterDrawRenderer out;
    out.descriptors = &gpu.quad.descriptors;
    out.pipelines = &gpu.pipelines->current();
    out.fog = &frame.fog;
    out.view = ToMatrix4(frame.viewMatrix);
    out.helmetOption = frame.helmetOption;
    out.cloakOption = frame.cloakOption;
    out.recordShadowCasters = frame.modernShadowsAvailable;
    out.shadowCasters = &frame.skinnedShadowCasters;
    out.reflections = &frame.reflectionModels;
    // Captures the address of the fog, so each call sends the values the frame holds at that
    // moment.
    out.setRendererSettings = [fog = &frame.fog](CommandList& list) { SetRendererSettings(list, *fog); };
    return out;
}

CharacterDrawRenderer CharacterDrawingOf(SceneRenderer& renderer)
{
    CharacterDrawRenderer out = CharacterDrawingOf(renderer.gpu(), renderer.frameState());
    // Only this overload can supply the arrow drawing, because it needs the whole scene renderer;
    // the lambda refers to that renderer, which has to live as long as the result.
    out.drawNockedArrow =
        [&renderer](CommandList& list, CharacterMesh& bow, float time, std::uint32_t frameSlot)
    { DrawNockedArrow(renderer, list, bow, time, frameSlot); };
    return out;
}

void DrawCharacterModel(SceneRenderer& renderer, CommandList& list, CharacterModel& model, const Pose& pose,
                        std::uint32_t frameSlot, std::int32_t pass, DescriptorHeap& heap, float opacity,
                        bool reflectionAllowed, NockedArrow nockedArrow)
{
    // The description is made afresh for each call, so option changes in the frame state take
    // effect at the next model drawn.
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    DrawCharacterModel(drawing, list, model, pose, frameSlot, pass, heap, opacity, reflectionAllowed,
                       nockedArrow);
}

} // namespace native
