// A swap chain on a real window: runs only on a display (the ctest "platform_gpu_window"
// starts a private Xvfb for it).

#include "platform/gpu/test_gpu.h"
#include "platform/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::gpu
{
namespace
{

LResult PlainProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
{
    return WindowSystem::forThread()->defWindowProc(window, message, wParam, lParam);
}

TEST(WindowSwapChain, PresentsOnTheWindowSystemsNativeWindow)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "no display";
    }
    std::unique_ptr<WindowSystem> windows = CreateSdlWindowSystem();
    ASSERT_NE(windows, nullptr);
    ASSERT_TRUE(windows->registerClass({u"GpuWindowTest", 0, &PlainProcedure, 0, 0}));
    const WindowHandle window =
        windows->createWindow(u"GpuWindowTest", u"Korvan", WS_OVERLAPPEDWINDOW, 0, -1, -1, 160, 120, nullptr);
    ASSERT_NE(window, 0u);
    void* native = windows->nativeWindow(window);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(windows->nativeWindow(window + 1000), nullptr);
    windows->showWindow(window, SW_SHOW);

    TestGpu gpu;
    std::unique_ptr<SwapChain> chain;
    const std::uint32_t width = static_cast<std::uint32_t>(windows->clientRect(window)->width());
    const std::uint32_t height = static_cast<std::uint32_t>(windows->clientRect(window)->height());
    SwapChainDesc desc{width, height, Format::R8G8B8A8Unorm, 3, kSwapChainFlagFrameLatencyWaitableObject};
    ASSERT_EQ(kOk, gpu.factory->createSwapChainForWindow(*gpu.queue, native, desc, chain));
    std::unique_ptr<DescriptorHeap> rtvs;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 3, false}, rtvs));
    const std::uint32_t increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    // Exactly the three buffers asked for, in turn, whatever the window's own chain holds;
    // the buffers keep the asked-for format although the surface may offer another.
    std::uint32_t presented = 0; // since the chain's buffers were made
    auto presentFrames = [&](std::uint32_t frames, std::uint32_t syncInterval)
    {
        for (std::uint32_t frame = 0; frame < frames; ++frame)
        {
            const std::uint32_t index = chain->currentBackBufferIndex();
            EXPECT_EQ(presented++ % 3, index);
            Resource* buffer = nullptr;
            ASSERT_EQ(kOk, chain->getBuffer(index, &buffer));
            EXPECT_EQ(Format::R8G8B8A8Unorm, buffer->desc().format);
            const CpuDescriptorHandle rtv{rtvs->cpuStart().ptr + index * increment};
            gpu.device->createRenderTargetView(buffer, rtv);
            gpu.list->transition(*buffer, kStatePresent, kStateRenderTarget);
            gpu.list->clearRenderTargetView(rtv, {0, 0.5f, 0, 1});
            gpu.list->transition(*buffer, kStateRenderTarget, kStatePresent);
            ASSERT_EQ(kOk, gpu.list->close());
            CommandList* lists[] = {gpu.list.get()};
            ASSERT_EQ(kOk, gpu.queue->executeCommandLists(1, lists));
            ASSERT_EQ(kOk, gpu.queue->signal(*gpu.fence, ++gpu.fenceValue));
            ASSERT_EQ(kOk, chain->present(syncInterval, 0));
            EXPECT_EQ(index, chain->lastPresentedBufferIndex());
            gpu.waitIdle();
            ASSERT_EQ(kOk, gpu.allocator->reset());
            ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
        }
    };
    // A sync interval waits for the vertical blank and none shows the newest frame: each
    // change of way replaces the window's own chain, and the buffers go on in turn.
    presentFrames(4, 0);
    presentFrames(3, 1);
    presentFrames(3, 0);
    Resource* none = nullptr;
    EXPECT_EQ(kInvalidArg, chain->getBuffer(3, &none));

    gpu.waitIdle();
    ASSERT_EQ(kOk, chain->resizeBuffers(3, 200, 100, Format::R8G8B8A8Unorm, desc.flags));
    presented = 0;
    Resource* resized = nullptr;
    ASSERT_EQ(kOk, chain->getBuffer(0, &resized));
    EXPECT_EQ(200u, resized->desc().width);
    presentFrames(3, 1);
    gpu.waitIdle();
    chain.reset();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    windows->destroyWindow(window);
}

} // namespace
} // namespace platform::gpu
