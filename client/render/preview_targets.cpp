/*
 * Creates the off-screen colour and depth targets that the previews are drawn into. The three
 * public functions differ just in the set, heap slot and failure texts they choose; a private
 * helper adds the renderer's device, heap and common side length, and CreatePreviewRenderTarget
 * does the work. The renderer's device and heap layout must therefore be ready before any of them
 * is called.
 */
#include "client/render/preview_targets.h"

#include "client/render/gpu_failure.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"

namespace native
{

using namespace platform::gpu;

CpuDescriptorHandle CreatePreviewRenderTarget(Device& device, CpuDescriptorHandle heapStart, std::uint32_t increment,
                                              std::uint32_t side, std::uint32_t firstSlot, PreviewTargets& targets,
                                              const PreviewTargetMessages& messages)
{
    // The old objects are released straight away rather than handed to a retire list, so no
    // submitted GPU work may still be using the set when it is made again.
    targets.firstSlot = firstSlot;
    targets.targetViews.reset();
    ThrowIfDeviceFailed(device.createDescriptorHeap({DescriptorHeapType::Rtv, 3, false}, targets.targetViews),
                        messages.targetViews, &device);
    targets.depthViews.reset();
    ThrowIfDeviceFailed(device.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, targets.depthViews),
                        messages.depthViews, &device);
    const std::uint32_t rtvIncrement = device.descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    // Target i gets view i of the set's own render-target heap and slot firstSlot + i of the
    // shared shader heap. With firstSlot 2, target 1 lands in shader slot 3. The two heaps have
    // different increments, so the two must not be swapped.
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        targets.targets[i].reset();
        ThrowIfDeviceFailed(
            device.createCommittedResource(HeapType::Default,
                                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, side, side, 1,
                                                                   kResourceFlagAllowRenderTarget),
                                           kStatePixelShaderResource, &clear, targets.targets[i]),
            messages.target, &device);
        device.createRenderTargetView(targets.targets[i].get(),
                                      {targets.targetViews->cpuStart().ptr + std::uintptr_t{i} * rtvIncrement});
        device.createShaderResourceView(targets.targets[i].get(), nullptr,
                                        {heapStart.ptr + std::uintptr_t{firstSlot + i} * increment});
    }
    // The clear value given at creation should agree with the later clears to 1.0, the far end of
    // the depth range, which lets the driver clear quickly.
    ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    targets.depth[0].reset();
    // The depth target starts in the depth-write state, so it can be cleared and drawn to without
    // a barrier, unlike the colour targets, which start readable.
    ThrowIfDeviceFailed(device.createCommittedResource(
                            HeapType::Default,
                            ResourceDesc::Texture2D(Format::D32Float, side, side, 1, kResourceFlagAllowDepthStencil),
                            kStateDepthWrite, &depthClear, targets.depth[0]),
                        messages.depth, &device);
    device.createDepthStencilView(targets.depth[0].get(), targets.depthViews->cpuStart());
    return targets.depthViews->cpuStart();
}

namespace
{

void CreateRendererPreviewSet(SceneRenderer& renderer, PreviewTargets& targets, std::uint32_t firstSlot,
                              const PreviewTargetMessages& messages)
{
    SceneDeviceResources& gpu = renderer.gpu();
    CreatePreviewRenderTarget(*gpu.device, gpu.heapCpuStart, gpu.descriptorIncrement, kPreviewTargetSide, firstSlot,
                              targets, messages);
}

} // namespace

void CreatePointShopPreviewTargets(SceneRenderer& renderer)
{
    CreateRendererPreviewSet(renderer, renderer.editResources().modelPreviews, renderer.gpu().layout.modelPreviews,
                             {"Create point shop preview RTVs", "Create point shop preview DSV",
                              "Create point shop preview target", "Create point shop preview depth surface"});
}

void CreateEmblemPreviewTargets(SceneRenderer& renderer)
{
    CreateRendererPreviewSet(renderer, renderer.editResources().emblemPreviews, renderer.gpu().layout.emblemPreviews,
                             {"Create emblem preview RTVs", "Create emblem preview DSV", "Create emblem preview target",
                              "Create emblem preview depth surface"});
}

void CreateInspectPreviewTargets(SceneRenderer& renderer)
{
    CreateRendererPreviewSet(renderer, renderer.editResources().inspectPreviews, renderer.gpu().layout.inspectPreviews,
                             {"Create inspect preview RTVs", "Create inspect preview DSV", "Create inspect preview target",
                              "Create inspect preview depth surface"});
}

} // namespace native
