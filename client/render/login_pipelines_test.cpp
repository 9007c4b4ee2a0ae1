/*
 * Tests the pipeline table and root signature against a test GPU device. The fixture compiles the
 * shaders once for the suite and gives each test a new device, root signature and context, whose
 * interface factory records what it is given. The tests build tables through CreateLoginPipelines
 * and then read slots, since reading is what makes a state. After each fixture test the device
 * must have no validation messages.
 */
#include "client/render/gpu_utilities.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_textures.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

class LoginPipelinesTest : public ::testing::Test
{
  protected:
    // Compiling every entry point is slow, and the tests only read the result, so one copy serves
    // them all.
    static void SetUpTestSuite() { shaders_ = std::make_unique<LoginShaders>(LoginShaders::CompileAll()); }
    static void TearDownTestSuite() { shaders_.reset(); }

    void SetUp() override
    {
        Blob bytes;
        // ASSERT in SetUp stops it at once and keeps the test body from running with a null root
        // signature.
        ASSERT_EQ(kOk, SerializeRootSignature(LoginRootSignatureDesc(), bytes));
        ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));
        context.device = gpu.device.get();
        context.rootSignature = root.get();
        context.shaders = shaders_.get();
        context.interfacePipeline =
            [this](const GraphicsPipelineStateDesc& overlay, std::unique_ptr<PipelineState>& out)
        {
            // Runs when the interface slot is first read, not when the table is built, so the
            // recorded order is the order of reads.
            interfaceDescs.push_back(overlay);
            return gpu.device->createGraphicsPipelineState(overlay, out);
        };
    }

    void TearDown() override
    {
        // The wait comes first so that messages from work still in progress are counted.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    static std::unique_ptr<LoginShaders> shaders_;
    // Members are destroyed in reverse order, so the device declared here outlives the root
    // signature made from it.
    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    LoginPipelineContext context;
    std::vector<GraphicsPipelineStateDesc> interfaceDescs;
};

std::unique_ptr<LoginShaders> LoginPipelinesTest::shaders_;

TEST_F(LoginPipelinesTest, EveryKeyBuildsItsWholeSetOnceAndSwitchingBackReusesIt)
{
    std::vector<std::uint32_t> built;
    PipelineVariants variants(
        [&](const PipelineVariant& v)
        {
            // Packs the variant back into the key's form: four samples with nothing else give 4,
            // and one sample with a clip plane gives 0x10001. The list can then be compared with
            // the keys asked for.
            built.push_back(v.sampleCount | (v.clipPlane ? 0x10000 : 0) |
                            (v.targetFormat == Format::R16G16B16A16Float ? 0x20000 : 0) |
                            (v.wireframe ? 0x40000 : 0));
            LoginPipelineTable table;
            CreateLoginPipelines(context, v, table);
            return table;
        });
    for (std::uint32_t key : {1u, 0x10001u, 0x20001u, 0x40001u, 4u})
    {
        variants.updatePipelines(key);
        // Reading every slot forces each deferred state to be made, which also calls the interface
        // factory once per key.
        for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
            EXPECT_TRUE(variants.current()[slot]) << "key " << key << " slot " << slot;
    }
    // Going to key 1 and back must return this same object; a rebuilt set would also add a sixth
    // entry to built.
    PipelineState* fourSamples = variants.current()[kLoginScenePipeline].get();
    variants.updatePipelines(1);
    variants.updatePipelines(4);
    EXPECT_EQ(fourSamples, variants.current()[kLoginScenePipeline].get());
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0x10001, 0x20001, 0x40001, 4}), built);

    // The interface gets the solid overlay description of the set's target and samples.
    ASSERT_EQ(5u, interfaceDescs.size());
    for (const auto& d : interfaceDescs)
    {
        // Holds for the wireframe key 0x40001 as well, as overlays ignore the variant's fill mode.
        EXPECT_EQ(FillMode::Solid, d.rasterizer.fillMode);
        EXPECT_FALSE(d.depthStencil.depthEnable);
        EXPECT_TRUE(d.blend[0].blendEnable);
    }
    // Descriptions follow the order of the keys: index 2 belongs to 0x20001, the float target, and
    // index 4 to the four-sample key.
    EXPECT_EQ(Format::R16G16B16A16Float, interfaceDescs[2].rtvFormats[0]);
    EXPECT_EQ(4u, interfaceDescs[4].sampleCount);
}

TEST_F(LoginPipelinesTest, EachStateIsMadeOnItsFirstReadAndARefusalOnEachRead)
{
    std::vector<std::size_t> made;
    // Records each state as it is made, which shows exactly which reads did work.
    context.created = [&](std::size_t slot, PipelineState&) { made.push_back(slot); };
    context.interfacePipeline = [](const GraphicsPipelineStateDesc&, std::unique_ptr<PipelineState>&)
    { return kFail; };
    LoginPipelineTable table;
    CreateLoginPipelines(context, PipelineVariant{}, table);
    EXPECT_TRUE(made.empty());
    // A table that holds only deferred slots does not count as empty.
    EXPECT_FALSE(table.empty());
    for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
        EXPECT_TRUE(table.deferred(slot) && table.made(slot) == nullptr) << "slot " << slot;

    PipelineState* overlay = table[kLoginOverlayPipeline].get();
    ASSERT_NE(nullptr, overlay);
    // The second read returns the same state, and made still has a single entry, so nothing was
    // built twice.
    EXPECT_EQ(overlay, table[kLoginOverlayPipeline].get());
    EXPECT_EQ(std::vector<std::size_t>{kLoginOverlayPipeline}, made);

    // The refused interface pipeline fails the read that needs it, every time, and nothing else.
    for (int read = 0; read < 2; ++read)
    {
        try
        {
            static_cast<void>(table[kInterfacePipeline]);
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ("Create Quillmere interface pipeline", e.what());
        }
    }
    EXPECT_TRUE(table[kAdditiveOverlayPipeline]);
    // made() looks without triggering a build, so this shows that the earlier state survived the
    // refusals.
    EXPECT_EQ(overlay, table.made(kLoginOverlayPipeline));

    // A new build lets the made states go; without a factory the interface slot stays empty.
    context.interfacePipeline = {};
    CreateLoginPipelines(context, PipelineVariant{}, table);
    EXPECT_EQ(nullptr, table.made(kLoginOverlayPipeline));
    EXPECT_TRUE(table.deferred(kLoginOverlayPipeline));
    // The slot is released rather than deferred, so the read below gives an empty state and does
    // not throw.
    EXPECT_FALSE(table.deferred(kInterfacePipeline));
    EXPECT_FALSE(table[kInterfacePipeline]);
    EXPECT_TRUE(table[kLoginOverlayPipeline]);
}

// Pins the indices and registers that draw code and shaders rely on; reordering the parameters or
// samplers should fail here.
TEST(LoginRootSignature, SixParametersAndNineSamplers)
{
    const RootSignatureDesc desc = LoginRootSignatureDesc();
    ASSERT_EQ(6u, desc.parameters.size());
    EXPECT_EQ(52u, desc.parameters[0].num32BitValues);
    EXPECT_EQ(RootParameterType::Srv, desc.parameters[4].type);
    EXPECT_EQ(3u, desc.parameters[4].shaderRegister);
    ASSERT_EQ(9u, desc.staticSamplers.size());
    EXPECT_EQ(0.0f, desc.staticSamplers[1].maxLod); // clamping: top mip only
    EXPECT_EQ(16u, desc.staticSamplers[5].maxAnisotropy);
}

} // namespace
} // namespace native
