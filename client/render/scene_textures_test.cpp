/*
 * Checks the mip-chain limit, the alpha search and the BC3 palette on plain data, then the texture
 * creation, copies and text slots on a test device. The GPU tests record into one shared command
 * list and read the texels back, so they compare what the texture really holds. The fixture also
 * fails a test that leaves validation messages behind.
 */
#include "client/render/scene_textures.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

// An image whose mips are laid out as the loaders give them; bytes are filled only on request.
TextureImage Image(Format format, std::uint32_t width, std::uint32_t height, std::uint32_t mips,
                   bool withBytes)
{
    // Row sizes follow the rule CreateSceneTexture checks: compressed sides are rounded up to
    // whole blocks of four, so an 8 x 8 BC1 image gets 2 rows of 16 bytes.
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    const bool bc = FormatIsBlockCompressed(format);
    for (std::uint32_t i = 0; i < mips; ++i)
    {
        // The shorter side stops at 1 while the longer one goes on halving: 8 x 4 with four mips
        // gives 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
        const std::uint32_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        TextureMip mip;
        mip.rowBytes = (bc ? (w + 3) / 4 : w) * FormatUnitBytes(format);
        mip.rowCount = bc ? (h + 3) / 4 : h;
        // Mip i is filled with the value i + 1. Without bytes the vectors stay empty, which suits
        // calls that use the extents alone or throw before the pixels are compared.
        if (withBytes)
            mip.bytes.assign(std::size_t(mip.rowBytes) * mip.rowCount, static_cast<std::uint8_t>(i + 1));
        (i == 0 ? image.base : image.mips.emplace_back()) = std::move(mip);
    }
    return image;
}

// Compares the whole message, so a different runtime_error does not pass. Other exception types,
// such as out_of_range, are not caught here.
void SceneTexturesExpectThrowText(const std::function<void()>& f, const std::string& text)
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

TEST(SceneTextureDesc, MipChainMustFitTheExtent)
{
    // Halving 256 down to 1 gives nine levels, so nine is the largest count accepted and ten the
    // first refused.
    EXPECT_EQ(9u, SceneTextureDesc(Image(Format::R8G8B8A8Unorm, 256, 128, 9, false)).mipLevels);
    SceneTexturesExpectThrowText([] { SceneTextureDesc(Image(Format::R8G8B8A8Unorm, 256, 128, 10, false)); },
                    "Invalid scene texture mip-chain extent");
    // One mip would fit the height of 16, so it is the zero width that is refused here.
    SceneTexturesExpectThrowText([] { SceneTextureDesc(Image(Format::R8G8B8A8Unorm, 0, 16, 1, false)); },
                    "Invalid scene texture mip-chain extent");
}

TEST(TextureCutoutAlpha, ByFormat)
{
    // 127 and 128 sit on either side of the threshold.
    const std::uint8_t rgbaCut[] = {1, 2, 3, 255, 1, 2, 3, 127};
    const std::uint8_t rgbaOpaque[] = {1, 2, 3, 128, 1, 2, 3, 255, 0, 0, 0}; // a partial texel is ignored
    // BC1: colours 0x0001 <= 0x0002 (three-colour mode) with index 3 in the first texel.
    const std::uint8_t bc1Cut[] = {1, 0, 2, 0, 3, 0, 0, 0};
    // The first colour is larger, so index 3 is an ordinary colour in this mode and the block
    // stays opaque although its sixteen indices are all 3.
    const std::uint8_t bc1FourColour[] = {2, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // A single 4-bit alpha of 7, in the upper half of byte 3, is enough to make the block a
    // cutout.
    std::uint8_t bc2Cut[16] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t bc3Opaque[16] = {255, 200}; // all indices 0 -> 255
    std::uint8_t bc3Cut[16] = {255, 0, 1};   // a0 > a1; texel 0 uses index 1 -> 0
    // Read low byte first, both pairs are 0x7FFF: the one-bit alpha is 0 here, and the four-bit
    // alpha below is 7.
    const std::uint8_t b5a1[] = {0xFF, 0x7F};
    const std::uint8_t b4a4[] = {0xFF, 0x7F};
    struct Case
    {
        Format format;
        const std::uint8_t* bytes;
        std::size_t length;
        bool cut;
    };
    // The R32Float and BC7 rows reuse bytes that count as a cutout in another format, which shows
    // that the format decides and not the data.
    const Case cases[] = {
        {Format::R8G8B8A8Unorm, rgbaCut, 8, true}, {Format::B8G8R8A8UnormSrgb, rgbaOpaque, 11, false},
        {Format::BC1Unorm, bc1Cut, 8, true},       {Format::BC1UnormSrgb, bc1FourColour, 8, false},
        {Format::BC2Unorm, bc2Cut, 16, true},      {Format::BC3Unorm, bc3Opaque, 16, false},
        {Format::BC3Unorm, bc3Cut, 16, true},      {Format::B5G5R5A1Unorm, b5a1, 2, true},
        {Format::B4G4R4A4Unorm, b4a4, 2, true},    {Format::R32Float, rgbaCut, 8, false},
        {Format::BC7Unorm, bc2Cut, 16, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cut, TextureHasCutoutAlpha(c.format, c.bytes, c.length)) << static_cast<int>(c.format);
}

// Both interpolation modes, with the truncating division showing in the six-step case.
TEST(Bc3AlphaPaletteBytes, BothModes)
{
    // The equal pair 200 and 200 pins down which mode a tie takes: the last two entries are 0 and
    // 255. For 10 and 0 the steps are 60, 50, 40, 30, 20 and 10 divided by 7, giving 8, 7, 5, 4, 2
    // and 1.
    const struct
    {
        std::uint8_t a0, a1;
        std::array<std::uint8_t, 8> entries;
    } cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {200, 200, {200, 200, 200, 200, 200, 200, 0, 255}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {10, 0, {10, 0, 8, 7, 5, 4, 2, 1}},
    };
    for (const auto& c : cases)
    {
        const std::uint64_t palette = Bc3AlphaPalette(c.a0, c.a1);
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(c.entries[i], (palette >> (8 * i)) & 0xFF) << int(c.a0) << "/" << int(c.a1) << " entry " << i;
    }
}

// Gives each test a fresh device and a small descriptor heap, whose first slot the texture tests
// overwrite again and again.
class SceneTextureGpuTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 4, true}, heap));
    }
    void TearDown() override
    {
        // Waiting first lets the messages of work still running on the GPU be counted.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }
    TestGpu gpu;
    std::unique_ptr<DescriptorHeap> heap;
};

TEST_F(SceneTextureGpuTest, UploadBudgetAndFootprintChecks)
{
    // Thirteen mips are a valid chain for 4096, so the extent check passes and the budget is what
    // throws. The image needs no bytes because the budget is tested before the pixels.
    SceneTexturesExpectThrowText(
        [&] {
            CreateSceneTexture(*gpu.device, Image(Format::R8G8B8A8Unorm, 4096, 4096, 13, false),
                               heap->cpuStart());
        },
        "Character/scene texture upload budget exceeded");
    // Just under the budget: written when made, so nothing is left to stage.
    const PendingTextureUpload big =
        CreateSceneTexture(*gpu.device, Image(Format::R8G8B8A8Unorm, 2048, 2048, 12, true), heap->cpuStart());
    // The base takes 16 MiB and the whole chain about 21.3 MiB, below the 32 MiB limit.
    EXPECT_EQ(12u, big.texture->desc().mipLevels);
    EXPECT_EQ(nullptr, big.staging);

    // The footprint has 2 block rows of 16 bytes. The buffer is sized for the false count of 8, so
    // its length agrees with its own fields and the row count is what fails.
    TextureImage texelRows = Image(Format::BC1Unorm, 8, 8, 1, false);
    texelRows.base.rowCount = 8; // rows of texels instead of rows of blocks
    texelRows.base.bytes.assign(texelRows.base.rowBytes * 8, 0);
    SceneTexturesExpectThrowText([&] { CreateSceneTexture(*gpu.device, texelRows, heap->cpuStart()); },
                    "Scene texture mip pixels do not match the GPU footprint");
}

// One mip of a 2D texture (in the given state, returned to it) as tightly packed rows.
std::vector<std::uint8_t> ReadMip(TestGpu& gpu, Resource& texture, std::uint32_t mip, std::uint32_t state)
{
    // Submits whatever the shared list already holds along with its own copy, so transitions and
    // uploads recorded by the caller take effect before the texels are read.
    PlacedSubresourceFootprint footprint;
    std::uint32_t rows = 0;
    std::uint64_t rowSize = 0, total = 0;
    GetCopyableFootprints(texture.desc(), mip, 1, 0, &footprint, &rows, &rowSize, &total);
    const auto readback = gpu.buffer(HeapType::Readback, total, kStateCopyDest);
    gpu.list->transition(texture, state, kStateCopySource);
    gpu.list->copyTextureRegion(TextureCopyLocation::Placed(readback.get(), footprint), 0, 0, 0,
                                TextureCopyLocation::Subresource(&texture, mip));
    gpu.list->transition(texture, kStateCopySource, state);
    // The buffer may be mapped only after this wait, since the copy has not run before it.
    gpu.runAndWait();
    void* data = nullptr;
    const Range all{0, static_cast<std::size_t>(total)};
    EXPECT_EQ(kOk, readback->map(0, &all, &data));
    // Sized without row padding, so the result compares directly with a mip's packed bytes.
    std::vector<std::uint8_t> pixels(rowSize * rows);
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(pixels.data() + y * rowSize,
                    static_cast<const std::uint8_t*>(data) + y * footprint.footprint.rowPitch, rowSize);
    // The empty range says that the CPU wrote nothing to the buffer.
    const Range none{};
    readback->unmap(0, &none);
    return pixels;
}

TEST_F(SceneTextureGpuTest, CreatedTexturesHoldEveryMipOnceTheImageIsGone)
{
    // Every byte differs from its neighbours and from the other mips' bytes, so that a write
    // into the wrong mip, a wrong row pitch or a wrong offset shows. The image is dropped
    // before anything is recorded: the texture owes nothing to the CPU copy.
    auto image = std::make_unique<TextureImage>(Image(Format::R8G8B8A8Unorm, 8, 4, 4, true));
    // The four mips hold 128, 32, 8 and 4 bytes, 172 in total, so the counter reaches no repeat
    // within its 8 bits.
    std::uint8_t next = 1;
    for (TextureMip* mip : {&image->base, &image->mips[0], &image->mips[1], &image->mips[2]})
        for (std::uint8_t& byte : mip->bytes)
            byte = next++;
    // Copied out now because the image is destroyed before the comparison.
    std::vector<std::vector<std::uint8_t>> expected{image->base.bytes};
    for (const TextureMip& mip : image->mips)
        expected.push_back(mip.bytes);
    PendingTextureUpload upload = CreateSceneTexture(*gpu.device, *image, heap->cpuStart());
    image.reset();
    // There is no staging buffer here, so this records one transition, which runs with the first
    // ReadMip.
    RecordTextureCopies(*gpu.list, upload);
    for (std::uint32_t mip = 0; mip < 4; ++mip)
        EXPECT_EQ(expected[mip], ReadMip(gpu, *upload.texture, mip, kStatePixelShaderResource)) << "mip " << mip;

    // A second upload over the same texture from a staging buffer, as a re-upload records it.
    PendingTextureUpload again;
    again.texture = std::move(upload.texture);
    again.footprints.resize(4);
    std::uint64_t total = 0;
    // Lays the four mips out in one buffer, with offsets that start at 0.
    GetCopyableFootprints(again.texture->desc(), 0, 4, 0, again.footprints.data(), nullptr, nullptr, &total);
    again.staging = gpu.buffer(HeapType::Upload, total, kStateGenericRead);
    void* mapped = nullptr;
    ASSERT_EQ(kOk, again.staging->map(0, nullptr, &mapped));
    for (std::uint32_t mip = 0; mip < 4; ++mip)
    {
        // Reversing the distinct bytes changes the content of each mip, so texels left from the
        // first write cannot pass for the new ones.
        std::reverse(expected[mip].begin(), expected[mip].end());
        const SubresourceFootprint& fp = again.footprints[mip].footprint;
        // The packed row length, 128 / 4 = 32 bytes for the base, is the source step; the
        // destination steps by the footprint's pitch.
        const std::size_t rowBytes = expected[mip].size() / fp.height;
        for (std::uint32_t row = 0; row < fp.height; ++row)
            std::memcpy(static_cast<std::uint8_t*>(mapped) + again.footprints[mip].offset + row * fp.rowPitch,
                        expected[mip].data() + row * rowBytes, rowBytes);
    }
    // ReadMip left the texture as a shader resource, while RecordTextureCopies starts from the
    // copy-destination state.
    gpu.list->transition(*again.texture, kStatePixelShaderResource, kStateCopyDest);
    RecordTextureCopies(*gpu.list, again);
    for (std::uint32_t mip = 0; mip < 4; ++mip)
        EXPECT_EQ(expected[mip], ReadMip(gpu, *again.texture, mip, kStatePixelShaderResource)) << "mip " << mip;
}

TEST_F(SceneTextureGpuTest, LoginTextSlotsUploadOnlyChangedPixels)
{
    LoginTextSlots slots;
    slots.create(*gpu.device, 3, 4);
    std::vector<std::uint32_t> pixels(16, 0xFF00FF00);
    // Must start false, as create leaves the texture in the copy-destination state. The first
    // upload sets it, and the same variable has to be passed on for this slot.
    bool uploaded = false;
    EXPECT_TRUE(slots.upload(*gpu.list, 1, pixels.data(), 4, uploaded));
    EXPECT_TRUE(uploaded);
    // The same pixels with the flag now set: nothing is recorded.
    EXPECT_FALSE(slots.upload(*gpu.list, 1, pixels.data(), 4, uploaded));
    pixels[5] = 0xFFFFFFFF;
    EXPECT_TRUE(slots.upload(*gpu.list, 1, pixels.data(), 4, uploaded));
    // Both recorded copies run here, and both read the one staging buffer, which by now holds the
    // changed pixels.
    const auto read = gpu.readTexture(slots.texture(1), kStatePixelShaderResource);
    EXPECT_EQ(0, std::memcmp(read.data(), pixels.data(), 64));
    // Three slots were created, so index 3 is the first one out of range.
    EXPECT_THROW(slots.upload(*gpu.list, 3, pixels.data(), 4, uploaded), std::out_of_range);
    // A side other than the slot's would overrun its staging rows: refused before any copy.
    EXPECT_THROW(slots.upload(*gpu.list, 0, pixels.data(), 8, uploaded), std::out_of_range);
}

} // namespace
} // namespace native
