/*
 * Checks the device-level base of the renderer: the texts that failures carry, the settings and
 * version rules, and the life of the device, the swap chain and the GPU frame timer. The first
 * tests are plain function calls, while the ClientDevice ones make real devices, on a software
 * adapter when asked to. Tests on the RenderGpuTest fixture share its TestGpu: they record into
 * gpu.list, submit it with runAndWait and fail in TearDown if any validation message was raised.
 * Failure texts are mostly compared in full through ExpectThrowText, so rewording a message in the
 * client means changing it here too.
 */
#include "client/render/client_device.h"
#include "client/render/client_swap_chain.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_frame_timer.h"
#include "client/settings/render_option_rules.h"
#include "client/render/shader_compile.h"
#include "platform/gpu/hlsl.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Demands the whole text, not a part of it. Only std::runtime_error is caught, so an exception of
// another family, such as std::out_of_range, escapes and fails the calling test. A mismatch is
// recorded without stopping the caller, which goes on to its next check.
void ExpectThrowText(const std::function<void()>& f, const std::string& text)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(text, e.what());
    }
}

// Two forms of text are pinned down. The device form writes the HRESULT in hex and can add why the
// device was removed; the resource form writes it as a signed decimal, so 0x80070057 (invalid
// argument) reads -2147024809.
TEST(GpuFailureTexts, DeviceAwareAndResourceForms)
{
    EXPECT_NO_THROW(ThrowIfDeviceFailed(kOk, "Step", nullptr));
    // kFalse and the occluded status are success codes: an HRESULT fails only when it is negative,
    // so a check for anything other than kOk would throw here wrongly.
    EXPECT_NO_THROW(ThrowIfDeviceFailed(kFalse, "Step", nullptr));
    EXPECT_NO_THROW(ThrowIfFailed(kDxgiStatusOccluded, "Step"));
    EXPECT_EQ("0x0", HexCode(0));
    EXPECT_EQ("0x887A0005", HexCode(0x887A0005));
    EXPECT_EQ("Present failed: HRESULT=0x887A0005; device_removed_reason=0x887A0006",
              DeviceFailureText(kDxgiDeviceRemoved, "Present", kDxgiDeviceHung));
    // With a null device there is nobody to ask for the removal reason, so the text ends after the
    // HRESULT even though the code says the device was removed.
    ExpectThrowText([] { ThrowIfDeviceFailed(kDxgiDeviceRemoved, "Present", nullptr); },
                    "Present failed: HRESULT=0x887A0005");
    ExpectThrowText([] { ThrowIfFailed(kInvalidArg, "Create login vertex/index buffer"); },
                    "Create login vertex/index buffer failed; HRESULT=-2147024809");
    ExpectThrowText([] { ThrowIfFailed(kOutOfMemory, "Map"); }, "Map failed; HRESULT=-2147024882");
}

// Style and scale are judged separately: style 3 becomes 1 while its scale 125 stays. Styles 0 to
// 2 are kept. Scale 95 turns into 100 although 80 and 125 are kept, so lying between two accepted
// scales is not enough.
TEST(NameplateSettings, OutOfRangeValuesFallBackToDefaults)
{
    struct Case
    {
        std::int32_t style, scale;
        std::uint8_t wantStyle;
        std::int32_t wantScale;
    };
    for (const Case& c : {Case{2, 125, 2, 125}, Case{3, 125, 1, 125}, Case{-1, 95, 1, 100},
                          Case{0, 150, 0, 150}, Case{1, 80, 1, 80}, Case{1, -100, 1, 100}})
    {
        const NameplateSettings s = NormalizeNameplateSettings(c.style, c.scale);
        EXPECT_EQ(c.wantStyle, s.style) << c.style;
        EXPECT_EQ(c.wantScale, s.scale) << c.scale;
    }
}

TEST(ShaderCompilation, FailuresCarryPrefixAndCompilerMessage)
{
    // The comma missing before the last 1 is on the third line of the source, which is why the
    // message must go on with "(3," after the prefix and the source name.
    const std::string broken = "float4 vertex() : SV_Position\n{\n  return float4(0, 0, 0 1);\n}\n";
    try
    {
        CompileShader(broken.c_str(), broken.size(), "original-ostrel-glow", "vertex", "vs_5_0", 0x40800,
                      "Compile original Glow: ");
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), StartsWith("Compile original Glow: original-ostrel-glow(3,"));
        EXPECT_THAT(e.what(), HasSubstr("error"));
    }
    // The unknown attribute [loopish] earns a warning only. The same source compiles with flags 0
    // and throws with 0x48800, so the flags decide whether a warning is fatal.
    const std::string warns = "float4 pixel() : SV_Target\n{\n  [loopish] for (int i = 0; i < 1; ++i) {}\n"
                              "  return 1;\n}\n";
    EXPECT_NO_THROW(CompileShader(warns.c_str(), warns.size(), "fx", "pixel", "ps_5_0", 0, "P: "));
    EXPECT_THROW(CompileShader(warns.c_str(), warns.size(), "client-color-correction", "pixel", "ps_5_0",
                               0x48800, "Cannot compile per-client color correction: "),
                 std::runtime_error);
}

TEST(ClientDeviceTexts, DriverVersion)
{
    // The version is four 16-bit fields, highest first: 31 sits at bit 48, 14 at bit 32, 171 at
    // bit 16 and 4660 in the lowest word, and they print in that order with dots between.
    const std::uint64_t v = (31ull << 48) | (14ull << 32) | (171ull << 16) | 4660ull;
    EXPECT_EQ("31.14.171.4660", DriverVersionText(v));
    EXPECT_EQ("unavailable via DXGI", DriverVersionText(std::nullopt));
}

// Holds its messages in a plain vector, so a test chooses severities, lengths and the discarded
// count without a debug layer. The index goes through at(), so a reader running past the stored
// count gets an exception instead of stray memory.
class FakeInfoQueue final : public InfoQueue
{
  public:
    std::vector<DebugMessage> stored;
    std::uint64_t discarded = 0;
    HRESULT setMessageCountLimit(std::uint64_t) override { return kOk; }
    std::uint64_t numMessagesDiscardedByMessageCountLimit() const override { return discarded; }
    std::uint64_t numStoredMessages() const override { return stored.size(); }
    HRESULT getMessage(std::uint64_t i, DebugMessage& m) const override
    {
        m = stored.at(i);
        return kOk;
    }
    void clearStoredMessages() override { stored.clear(); }
};

TEST(ClientDeviceTexts, DebugMessagesAreCountedAndTheFirst32Kept)
{
    // A null queue is a normal input, as a device made without debugging has none, and it yields
    // an empty summary.
    EXPECT_EQ(0u, CollectDebugMessages(nullptr).errorCount);
    EXPECT_TRUE(CollectDebugMessages(nullptr).messages.empty());
    FakeInfoQueue q;
    q.discarded = 5;
    q.stored.push_back({MessageSeverity::Info, "info"});
    q.stored.push_back({MessageSeverity::Corruption, "corrupt"});
    q.stored.push_back({MessageSeverity::Warning, "warn"});
    q.stored.push_back({MessageSeverity::Error, std::string(70000, 'x')}); // too long: skipped
    for (int i = 0; i < 40; ++i)
        q.stored.push_back({MessageSeverity::Error, std::string("e").append(std::to_string(i))});
    const DebugMessageSummary s = CollectDebugMessages(&q);
    // The corruption message counts as an error and e0 to e39 add forty, which makes 41. The
    // 70000-character message is left out of the count as well as out of the kept texts.
    EXPECT_EQ(41u, s.errorCount);
    EXPECT_EQ(1u, s.warningCount);
    EXPECT_EQ(5u, s.discardedCount);
    // "corrupt" and "warn" take places 0 and 1, so e0 to e29 fill 2 to 31 and the list is full.
    // e30 to e39 are still counted, and the info message appears nowhere.
    ASSERT_EQ(32u, s.messages.size());
    EXPECT_EQ("corrupt", s.messages[0]);
    EXPECT_EQ("warn", s.messages[1]);
    EXPECT_EQ("e29", s.messages[31]);
}

// The second argument of CreateDeviceAdapter asks for the software adapter, the third for the
// debug info queue. A repeated call must throw and leave the existing device untouched, which the
// saved raw pointer proves.
TEST(ClientDevice, WarpDeviceIsCreatedOnceAndDescribed)
{
    ClientDevice client;
    ExpectThrowText([&] { DescribeAdapter(client); }, "Cannot describe an uninitialized D3D12 device");
    CreateDeviceAdapter(client, true, true);
    ASSERT_TRUE(client.device);
    ASSERT_NE(nullptr, client.infoQueue);
    Device* first = client.device.get();
    ExpectThrowText([&] { CreateDeviceAdapter(client, true, false); }, "D3D12 device is already initialized");
    EXPECT_EQ(first, client.device.get());
    const AdapterDescription d = DescribeAdapter(client);
    // llvmpipe is Mesa's software rasterizer, so this expectation ties the test to machines where
    // the WARP request ends there.
    EXPECT_THAT(d.name, HasSubstr("llvmpipe"));
    EXPECT_THAT(d.driverVersion, ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_EQ(0u, d.dedicatedVideoMemory); // a software adapter has none
    EXPECT_EQ(0u, CollectDebugMessages(client.infoQueue).errorCount);
}

TEST(ClientDevice, WithoutWarpSoftwareAdaptersAreSkipped)
{
    std::unique_ptr<Factory> factory;
    ASSERT_EQ(kOk, CreateFactory(0, factory));
    std::unique_ptr<Adapter> adapter;
    for (std::uint32_t i = 0;
         factory->enumAdapterByGpuPreference(i, GpuPreference::HighPerformance, adapter) == kOk; ++i)
    {
        AdapterDesc desc;
        adapter->getDesc(desc);
        // The refusal below can only happen where no hardware adapter exists, so one such adapter
        // skips the test. Enumeration ends at the first index that does not return kOk.
        if (!(desc.flags & kAdapterFlagSoftware))
            GTEST_SKIP() << "this machine has a hardware adapter";
    }
    ClientDevice client;
    ExpectThrowText([&] { CreateDeviceAdapter(client, false, false); },
                    "No D3D12 hardware adapter available; --warp is an explicit software-only alternative");
}

// The warmed-up device is the one CreateDeviceAdapter makes, handed over once; its failure is
// thrown where the device is taken, with CreateDeviceAdapter's text.
TEST(ClientDevice, WarmupHandsOverItsDeviceOrItsFailureOnce)
{
    DeviceWarmup warmup(true, true);
    ClientDevice client;
    warmup.take(client, true, true);
    ASSERT_TRUE(client.device);
    ASSERT_NE(nullptr, client.infoQueue);
    EXPECT_THAT(DescribeAdapter(client).name, HasSubstr("llvmpipe"));
    // The client still owns its device, so taking again meets the same refusal as a repeated
    // CreateDeviceAdapter.
    ExpectThrowText([&] { warmup.take(client, true, true); }, "D3D12 device is already initialized");

    // Other switches than the warmup's: the device is made for the switches asked for.
    DeviceWarmup debugWarmup(true, true);
    ClientDevice plain;
    debugWarmup.take(plain, true, false);
    // The warmup had asked for an info queue. Finding none shows that its device was not simply
    // passed on to a caller who wanted no debugging.
    EXPECT_EQ(nullptr, plain.infoQueue);

    bool hardware = false;
    std::unique_ptr<Factory> factory;
    ASSERT_EQ(kOk, CreateFactory(0, factory));
    std::unique_ptr<Adapter> adapter;
    for (std::uint32_t i = 0;
         factory->enumAdapterByGpuPreference(i, GpuPreference::HighPerformance, adapter) == kOk; ++i)
    {
        AdapterDesc desc;
        adapter->getDesc(desc);
        hardware |= !(desc.flags & kAdapterFlagSoftware);
    }
    // A flag is used rather than GTEST_SKIP because the checks above hold on every machine; only
    // the failing warmup needs one without a hardware adapter.
    if (!hardware)
    {
        DeviceWarmup failing(false, false);
        ClientDevice none;
        ExpectThrowText([&] { failing.take(none, false, false); },
                        "No D3D12 hardware adapter available; --warp is an explicit software-only alternative");
        EXPECT_FALSE(none.device);
    }
    DeviceWarmup untaken(true, false); // going away untaken waits for its thread
}

// Each test gets its own TestGpu. TearDown drains the queue before reading the messages, so
// complaints about work still running are not missed, and it does so while the device is alive.
class RenderGpuTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }
    TestGpu gpu;
};

TEST_F(RenderGpuTest, SwapChainCreationRefusesRepeatsAndBadSizes)
{
    ClientSwapChain chain;
    // An offscreen target needs no window. The empty target {} has neither a window nor this mark
    // and is refused.
    const SwapChainTarget offscreen{nullptr, true};
    ExpectThrowText([&] { SetMaximumFrameLatency(chain, 2); }, "Invalid swapchain maximum frame latency");
    ExpectThrowText(
        [&] {
            CreateClientSwapChain(chain, gpu.factory.get(), gpu.queue.get(), {}, 64, 32, 3,
                                  Format::R8G8B8A8Unorm);
        },
        "Invalid or repeated swapchain initialization");
    // Each triple spoils one value of the accepted 64 x 32 with 3 buffers: no width, no height, or
    // a single buffer. A refused call must leave the chain empty, or the valid creation below
    // would count as a repeat.
    for (auto [w, h, n] : {std::tuple{0u, 32u, 3u}, std::tuple{64u, 0u, 3u}, std::tuple{64u, 32u, 1u}})
        ExpectThrowText(
            [&]
            {
                CreateClientSwapChain(chain, gpu.factory.get(), gpu.queue.get(), offscreen, w, h, n,
                                      Format::R8G8B8A8Unorm);
            },
            "Invalid or repeated swapchain initialization");
    CreateClientSwapChain(chain, gpu.factory.get(), gpu.queue.get(), offscreen, 64, 32, 3,
                          Format::R8G8B8A8Unorm);
    EXPECT_EQ(0x40u, chain.creationFlags);
    EXPECT_FALSE(chain.tearingSupported);
    EXPECT_NE(nullptr, chain.latencyHandle);
    EXPECT_EQ(3u, chain.swapChain->maximumFrameLatency());
    SwapChain* first = chain.swapChain.get();
    ExpectThrowText(
        [&]
        {
            CreateClientSwapChain(chain, gpu.factory.get(), gpu.queue.get(), offscreen, 64, 32, 3,
                                  Format::R8G8B8A8Unorm);
        },
        "Invalid or repeated swapchain initialization");
    // The refused repeat must not have replaced the running chain.
    EXPECT_EQ(first, chain.swapChain.get());
    // 0 and 4 lie just outside the accepted 1 to 3. Both throw before anything changes, so the
    // latency is still 3 afterwards.
    for (std::uint32_t bad : {0u, 4u})
        ExpectThrowText([&] { SetMaximumFrameLatency(chain, bad); },
                        "Invalid swapchain maximum frame latency");
    EXPECT_EQ(3u, chain.swapChain->maximumFrameLatency());
    for (std::uint32_t good : {1u, 2u, 3u})
    {
        SetMaximumFrameLatency(chain, good);
        EXPECT_EQ(good, chain.swapChain->maximumFrameLatency());
    }
    chain.release();
    EXPECT_FALSE(chain.swapChain);
}

TEST(GpuFrameTimerMath, MillisecondsFromStamps)
{
    // 166667 ticks at 10000000 ticks per second are 0.0166667 s, or 16.6667 ms. An end stamp
    // before its start, as 5 and 4 below, gives no value.
    EXPECT_NEAR(16.6667, *GpuMilliseconds(1000000, 1166667, 10000000), 1e-4);
    EXPECT_FALSE(GpuMilliseconds(5, 4, 10000000).has_value());
}

TEST_F(RenderGpuTest, FrameTimerReadsEachSlotOneCycleLater)
{
    GpuFrameTimer timer;
    ExpectThrowText([&] { timer.begin(*gpu.list, 0, false); },
                    "GPU frame timer begin without initialization or outside its slots");
    ExpectThrowText([&] { timer.create(gpu.device.get(), nullptr, 3); }, "Invalid GPU frame timer");
    ExpectThrowText([&] { timer.create(gpu.device.get(), gpu.queue.get(), 0); }, "Invalid GPU frame timer");
    timer.create(gpu.device.get(), gpu.queue.get(), 3);
    ExpectThrowText([&] { timer.begin(*gpu.list, 3, false); },
                    "GPU frame timer begin without initialization or outside its slots");
    // std::out_of_range is a logic_error, which ExpectThrowText would not catch, so the type is
    // checked directly.
    EXPECT_THROW(timer.read(3), std::out_of_range);

    // A triangle drawn from the vertex id alone, so that the statistics have something to count.
    const char* source = "float4 vertex(uint id : SV_VertexID) : SV_Position\n"
                         "{ return float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1); }\n"
                         "float4 pixel() : SV_Target { return float4(1, 0, 0, 1); }\n";
    // Vertex ids 0, 1 and 2 give (-1, 1), (3, 1) and (-1, -3), one triangle that covers the whole
    // target, so the pixel shader is sure to run.
    const Blob vs = CompileShader(source, std::strlen(source), "t", "vertex", "vs_5_0", 0, "");
    const Blob ps = CompileShader(source, std::strlen(source), "t", "pixel", "ps_5_0", 0, "");
    auto root = BuildRootSignature(*gpu.device, {}, "Serialize", "Create");
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = root.get();
    desc.vs = &vs;
    desc.ps = &ps;
    desc.rasterizer.cullMode = CullMode::None;
    desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
    std::unique_ptr<PipelineState> pipeline;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(desc, pipeline));
    std::unique_ptr<Resource> target;
    // Created in the render target state, so the frames can draw to it without a barrier.
    ASSERT_EQ(kOk,
              gpu.device->createCommittedResource(
                  HeapType::Default,
                  ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 16, 16, 1, kResourceFlagAllowRenderTarget),
                  kStateRenderTarget, nullptr, target));
    std::unique_ptr<DescriptorHeap> rtvs;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs));
    gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());

    std::vector<GpuFrameTiming> results;
    for (std::uint32_t frame = 0; frame < 6; ++frame)
    {
        const std::uint32_t slot = frame % 3;
        // The read has to come before begin, which takes the slot over for the new frame. Frame 3
        // thus collects frame 0 from slot 0, and frame 4 collects frame 1 from slot 1.
        results.push_back(timer.read(slot)); // every frame here has completed (runAndWait)
        timer.begin(*gpu.list, slot, frame < 4);
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, 16, 16, 0, 1};
        const Rect scissor{0, 0, 16, 16};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->setPipelineState(*pipeline);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        gpu.list->drawInstanced(3, 1, 0, 0);
        timer.end(*gpu.list, slot);
        timer.end(*gpu.list, slot); // an end without a begin does nothing
        gpu.runAndWait();
    }
    // On the first pass no slot has been begun yet, so a read reports an invalid timing instead of
    // throwing.
    for (std::uint32_t frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(results[frame].valid) << frame;
    for (std::uint32_t frame = 3; frame < 6; ++frame)
    {
        EXPECT_TRUE(results[frame].valid) << frame;
        EXPECT_GE(results[frame].gpuMilliseconds, 0.0);
    }
    EXPECT_EQ(3u, results[3].statistics.iaVertices); // frame 0 had statistics
    EXPECT_EQ(1u, results[3].statistics.iaPrimitives);
    EXPECT_GT(results[3].statistics.psInvocations, 0u);
    EXPECT_EQ(3u, results[4].statistics.iaVertices); // frame 1, slot 1, with statistics
    const GpuFrameTiming none = timer.read(1);       // frame 4, slot 1, without statistics
    EXPECT_TRUE(none.valid);
    // Timing and statistics are independent: frame 4 was begun without statistics, so its time is
    // valid while the counters stay zero and keep nothing from frame 1 in the same slot.
    EXPECT_EQ(0u, none.statistics.iaVertices);
    EXPECT_EQ(0u, none.statistics.psInvocations);
    EXPECT_FALSE(timer.read(1).valid); // already read
}

} // namespace
} // namespace native
