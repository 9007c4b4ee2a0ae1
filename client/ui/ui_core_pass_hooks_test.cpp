/*
 * Draws one outlined text through UiCorePassHooks on a test GPU and captures the resulting quads.
 * The test fills in by hand the parts of the renderer that the text path reads: device, descriptor
 * heap, slot pool, quad pipeline and frame size. It then checks the quads, the cached texture and
 * its eviction.
 */
#include "client/render/quad_capture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_core_pass_hooks.h"
#include "client/ui/ui_overlay_renderer.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The hooks keep one overlay state per scene renderer and draw its texts through the
// renderer's quad path: an outlined item is four black copies and the coloured one.
TEST(UiCorePassHooks, TextItemsThroughTheRendererAndTheirCache)
{
    platform::gpu::TestGpu gpu;
    SceneRenderer renderer;
    platform::gpu::PipelineState overlay;
    SceneDeviceResources& resources = renderer.gpu();
    // Set before the hooks are first used, since the overlay renderer copies the device and heap
    // pointers when it is made.
    resources.device = gpu.device.get();
    ASSERT_EQ(platform::gpu::kOk, gpu.device->createDescriptorHeap(
                                      {platform::gpu::DescriptorHeapType::CbvSrvUav, 64, true}, resources.heap));
    resources.descriptorIncrement =
        gpu.device->descriptorHandleIncrementSize(platform::gpu::DescriptorHeapType::CbvSrvUav);
    resources.singleSlotPool.fill(1, 63, 1);
    resources.quad.descriptors.sceneHeap = resources.heap.get();
    resources.quad.descriptors.descriptorIncrement = resources.descriptorIncrement;
    resources.quad.overlayPipeline = &overlay;
    renderer.frameState().renderWidth = 320;
    renderer.frameState().renderHeight = 200;

    UiCorePassHooks hooks;
    renderer.frameState().passHooks = &hooks;
    hooks.beginTextFrame(renderer);
    UiTextItem item;
    item.text = u"Ardel";
    item.position = {10, 20};
    item.colour = {1, 1, 0, 1};
    item.shadow = true;
    QuadCaptureList list;
    list.viewportWidth = 320;
    list.viewportHeight = 200;
    hooks.drawTextItems(renderer, list, {item}, 320, 200);
    // The first copy is one pixel left of x = 10, hence 9 and black; the fifth is the yellow text
    // at its own position. All five share one texture.
    ASSERT_EQ(5u, list.quads.size());
    EXPECT_FLOAT_EQ(9.0f, list.quads[0].x);
    EXPECT_FLOAT_EQ(0.0f, list.quads[0].colour[0]);
    EXPECT_FLOAT_EQ(10.0f, list.quads[4].x);
    EXPECT_FLOAT_EQ(20.0f, list.quads[4].y);
    EXPECT_FLOAT_EQ(1.0f, list.quads[4].colour[1]);
    EXPECT_EQ(&hooks.overlays(renderer), &hooks.overlays(renderer));
    EXPECT_EQ(1u, hooks.overlays(renderer).textTextureCount());

    hooks.trimTextTextureCache(renderer, true);
    EXPECT_EQ(0u, hooks.overlays(renderer).textTextureCount());
    // The evicted texture waits in the retire list, which is emptied here while the GPU object
    // still exists.
    hooks.forget(renderer);
    resources.retireList.clear();
}

} // namespace
} // namespace native
