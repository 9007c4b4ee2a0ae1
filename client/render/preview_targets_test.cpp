/*
 * Runs the target creation on a real test device. It checks the sizes, formats and views of a
 * fresh set, fills the three targets with different colours and reads them back, then makes the
 * same set again at a larger size and expects no validation messages.
 */
#include "client/render/preview_targets.h"

#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <array>

namespace native
{
namespace
{

using namespace platform::gpu;

const PreviewTargetMessages kPreviewTestMessages{"Create test RTVs", "Create test DSV", "Create test target",
                                                 "Create test depth surface"};

TEST(PreviewTargets, ASetHasThreeColourTargetsAndOneDepthAndRecreatingReplacesEveryObject)
{
    TestGpu gpu;
    std::unique_ptr<DescriptorHeap> heap;
    // Eight slots leave room for the set at slots 2, 3 and 4.
    ASSERT_GE(gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 8, true}, heap), 0);
    const std::uint32_t increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    PreviewTargets set;
    const CpuDescriptorHandle depthView =
        CreatePreviewRenderTarget(*gpu.device, heap->cpuStart(), increment, 64, 2, set, kPreviewTestMessages);
    EXPECT_EQ(depthView.ptr, set.depthViews->cpuStart().ptr);
    EXPECT_EQ(set.firstSlot, 2u);
    for (const auto& target : set.targets)
    {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->desc().width, 64u);
        EXPECT_EQ(target->desc().height, 64u);
        EXPECT_EQ(target->desc().format, Format::R8G8B8A8Unorm);
    }
    ASSERT_NE(set.depth[0], nullptr);
    EXPECT_EQ(set.depth[0]->desc().format, Format::D32Float);

    // Each frame slot draws into its own target through its own view.
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    const std::array<std::array<float, 4>, 3> colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
    for (std::uint32_t slot = 0; slot < 3; ++slot)
    {
        // The targets are created readable by pixel shaders, so each needs a barrier before its
        // clear and another back, which also gives readTexture the state it is told.
        const TransitionBarrier toTarget{set.targets[slot].get(), kAllSubresources, kStatePixelShaderResource,
                                         kStateRenderTarget};
        gpu.list->resourceBarrier(&toTarget, 1);
        gpu.list->clearRenderTargetView({set.targetViews->cpuStart().ptr + slot * rtvIncrement}, colours[slot]);
        const TransitionBarrier back{set.targets[slot].get(), kAllSubresources, kStateRenderTarget,
                                     kStatePixelShaderResource};
        gpu.list->resourceBarrier(&back, 1);
    }
    gpu.list->clearDepthStencilView(depthView, 1.0f);
    // This wait also finishes the GPU work on the set, so the second creation below may release
    // its objects.
    gpu.runAndWait();
    for (std::uint32_t slot = 0; slot < 3; ++slot)
    {
        const std::vector<std::uint8_t> drawn = gpu.readTexture(*set.targets[slot], kStatePixelShaderResource);
        ASSERT_GE(drawn.size(), 4u);
        // Slot n was cleared with channel n at 1. Slot 2, blue, must read 255 in byte 2 and 0 in
        // byte (2 + 1) % 3 = 0; a view pointing at the wrong target would break this.
        EXPECT_EQ(drawn[slot], 255) << "slot " << slot;
        EXPECT_EQ(drawn[(slot + 1) % 3], 0) << "slot " << slot;
    }

    // Made again at the preview size: new objects in the same places.
    CreatePreviewRenderTarget(*gpu.device, heap->cpuStart(), increment, kPreviewTargetSide, 2, set, kPreviewTestMessages);
    EXPECT_EQ(set.targets[0]->desc().width, 512u);
    EXPECT_EQ(set.targets[2]->desc().width, 512u);
    EXPECT_EQ(set.depth[0]->desc().width, 512u);
    EXPECT_EQ(set.firstSlot, 2u);
    // The streamed front() is evaluated only when the check fails, so it is never called on an
    // empty list.
    EXPECT_TRUE(gpu.validationMessages().empty()) << gpu.validationMessages().front();
}

} // namespace
} // namespace native
