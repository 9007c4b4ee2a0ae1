#include "client/render/character_model_drawing.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_pipelines.h"
#include "client/render/nocked_arrow.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"

#include <cstring>
#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::DescriptorHeap;
using platform::gpu::GpuDescriptorHandle;

void SetRendererSettings(CommandList& list, const RendererFog& fog)
{
    const std::array<float, 8> values = RendererSettingsConstants(fog);
    list.setGraphicsRoot32BitConstants(0, 8, values.data(), 28);
}

void WriteBonePalette(void* destination, std::size_t capacity, const CharacterMesh& mesh, const Pose& pose,
                      std::uint8_t attachFlag, bool weaponsSheathed)
{
    if (mesh.bones.bindMatrices.empty())
        return;
    std::vector<Matrix4> palette;
    const BoneModel& bones = mesh.bones;
    if (weaponsSheathed && bones.rigidBone && bones.sheathBone && *bones.sheathBone < pose.size())
        palette.assign(bones.bindMatrices.size(), MultiplyMatrices(bones.sheathMatrix, pose[*bones.sheathBone]));
    else
        BuildBonePalette(palette, bones, pose, attachFlag != 0);
    const std::size_t bytes = palette.size() * sizeof(Matrix4);
    if (bytes > capacity)
        throw std::out_of_range("Character palette exceeds its buffer");
    std::memcpy(destination, palette.data(), bytes);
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
    if (renderer.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*renderer.descriptors, list, heap);
    return {heap.gpuStart().ptr + std::uint64_t(slot) * renderer.descriptors->descriptorIncrement};
}

void SetTable(CharacterDrawRenderer& renderer, CommandList& list, DescriptorHeap& heap, std::uint32_t table,
              std::uint32_t slot)
{
    list.setGraphicsRootDescriptorTable(table, TableHandle(renderer, list, heap, slot));
}

platform::gpu::PipelineState& Pipeline(CharacterDrawRenderer& renderer, LoginPipelineSlot slot)
{
    auto& pipeline = (*renderer.pipelines)[slot];
    if (!pipeline)
        throw std::logic_error("Character pipeline is missing");
    return *pipeline;
}

void WritePalette(CharacterMesh& mesh, const Pose& pose, std::uint32_t frameSlot, std::uint8_t attachFlag,
                  bool weaponsSheathed)
{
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
        buffer.unmap(0, nullptr);
        throw;
    }
    buffer.unmap(0, nullptr);
}

} // namespace

void DrawCharacterModel(CharacterDrawRenderer& renderer, CommandList& list, CharacterModel& model,
                        const Pose& pose, std::uint32_t frameSlot, std::int32_t pass, DescriptorHeap& heap,
                        float opacity, bool reflectionAllowed, NockedArrow nockedArrow)
{
    if (renderer.setRendererSettings)
        renderer.setRendererSettings(list);
    else
        SetRendererSettings(list, *renderer.fog);
    if (model.meshes.empty())
        return;

    const std::vector<bool>& visible =
        renderer.helmetOption ? model.visibleWithHelmet : model.visibleWithoutHelmet;
    const bool translucent = opacity < 1.0f;
    const std::uint8_t wantedPass = pass != 0 ? 1 : 0;
    bool worldViewSet = false;

    for (std::size_t m = 0; m < model.meshes.size(); ++m)
    {
        CharacterMesh& mesh = model.meshes[m];
        if (m >= visible.size() || !visible[m] || mesh.pass != wantedPass ||
            (mesh.cloak && !renderer.cloakOption))
            continue;

        if (frameSlot >= kPaletteFrameSlots)
            throw std::out_of_range("Character palette frame slot outside its ring");
        WritePalette(mesh, pose, frameSlot, model.paletteFlag, model.weaponsSheathed);
        const platform::gpu::GpuVirtualAddress palette = mesh.paletteBuffers[frameSlot]->gpuVirtualAddress();

        const bool reflection = reflectionAllowed && mesh.reflective;
        if (reflection)
        {
            if (!worldViewSet)
            {
                const Matrix4 worldView = MultiplyMatrices(model.world, renderer.view);
                float columns[12];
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
            const std::uint32_t dye[4] = {entry.words[0], entry.words[1], entry.words[2],
                                          mesh.hasMask ? 1u : 2u};
            list.setGraphicsRoot32BitConstants(5, 4, dye, 0);
            if (mesh.hasMask)
                SetTable(renderer, list, heap, 3, mesh.maskTexture);
        }

        list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);

        if (dyed)
        {
            const std::uint32_t zeros[4] = {};
            list.setGraphicsRoot32BitConstants(5, 4, zeros, 0);
            list.setGraphicsRootDescriptorTable(3, heap.gpuStart());
        }
        if (renderer.recordShadowCasters && opacity >= 0.5f && renderer.shadowCasters != nullptr)
            renderer.shadowCasters->push_back({mesh.vertexView, mesh.indexView, mesh.indexCount, mesh.texture,
                                               palette, &heap, model.world});
        if (reflection)
            list.setGraphicsRootDescriptorTable(2, heap.gpuStart());
        if (nockedArrow.present && mesh.kind == kBowMeshKind && renderer.drawNockedArrow)
            renderer.drawNockedArrow(list, mesh, nockedArrow.time, frameSlot);
    }
}

void CreateCharacterPaletteBuffers(platform::gpu::Device& device, CharacterMesh& mesh)
{
    const std::uint64_t matrices = mesh.bones.bindMatrices.empty() ? 1 : mesh.bones.bindMatrices.size();
    for (auto& buffer : mesh.paletteBuffers)
    {
        buffer.reset();
        ThrowIfFailed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                     MakeBufferDesc(matrices * sizeof(Matrix4)),
                                                     platform::gpu::kStateGenericRead, nullptr, buffer),
                      "Create character palette buffer");
    }
}

CharacterDrawRenderer CharacterDrawingOf(SceneDeviceResources& gpu, SceneFrameState& frame)
{
    CharacterDrawRenderer out;
    out.descriptors = &gpu.quad.descriptors;
    out.pipelines = &gpu.pipelines->current();
    out.fog = &frame.fog;
    out.view = ToMatrix4(frame.viewMatrix);
    out.helmetOption = frame.helmetOption;
    out.cloakOption = frame.cloakOption;
    out.recordShadowCasters = frame.modernShadowsAvailable;
    out.shadowCasters = &frame.skinnedShadowCasters;
    out.setRendererSettings = [fog = &frame.fog](CommandList& list) { SetRendererSettings(list, *fog); };
    return out;
}

CharacterDrawRenderer CharacterDrawingOf(SceneRenderer& renderer)
{
    CharacterDrawRenderer out = CharacterDrawingOf(renderer.gpu(), renderer.frameState());
    out.drawNockedArrow =
        [&renderer](CommandList& list, CharacterMesh& bow, float time, std::uint32_t frameSlot)
    { DrawNockedArrow(renderer, list, bow, time, frameSlot); };
    return out;
}

void DrawCharacterModel(SceneRenderer& renderer, CommandList& list, CharacterModel& model, const Pose& pose,
                        std::uint32_t frameSlot, std::int32_t pass, DescriptorHeap& heap, float opacity,
                        bool reflectionAllowed, NockedArrow nockedArrow)
{
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    DrawCharacterModel(drawing, list, model, pose, frameSlot, pass, heap, opacity, reflectionAllowed,
                       nockedArrow);
}

} // namespace native
