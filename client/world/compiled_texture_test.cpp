#include "client/world/compiled_texture.h"

#include "client/data/cooked/cooked_container.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_decode.h"
#include "tools/fixtures/compiled_texture_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace native
{
namespace
{

using fixtures::Bytes;
using platform::gpu::Format;

NtexScramble ScrambleOf(const fixtures::NtexKey& key)
{
    return {key.order, key.headerMasks, key.levelMasks};
}

template <typename Action> std::string CompiledTextureErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(no error)";
}

void Patch32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t Read32(const Bytes& bytes, std::size_t offset)
{
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

TEST(CookedTexture, UnwrapsAndSplitsTheFileLevelsFromTheCookedOnes)
{
    const auto key = fixtures::SampleNtexKey();
    const fixtures::Ktx2File file = fixtures::CookedKtx2(37, 16, 8, 2);
    const Bytes ntex = fixtures::WrapNtex(fixtures::WriteKtx2(file), CookedReleaseStamp(), key);

    TextureImage image = DecodeCompiledTexture(ntex, ScrambleOf(key));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(image.base.rowBytes, 64u);
    EXPECT_EQ(image.base.rowCount, 8u);
    EXPECT_EQ(image.base.bytes, file.levels[0]);
    ASSERT_EQ(image.mips.size(), 1u);
    EXPECT_EQ(image.mips[0].bytes, file.levels[1]);
    ASSERT_EQ(image.cookedMips.size(), 3u); // 4 x 2, 2 x 1, 1 x 1
    EXPECT_EQ(image.cookedMips[2].bytes, file.levels[4]);
    EXPECT_EQ(image.cookedMips[0].rowBytes, 16u);

    // The whole chain is the cooked levels appended, none generated.
    const TextureImage chain = BuildMipChain(image);
    ASSERT_EQ(chain.mips.size(), 4u);
    EXPECT_TRUE(chain.cookedMips.empty());
    EXPECT_EQ(chain.mips[3].bytes, file.levels[4]);
    image.cookedMips.pop_back();
    EXPECT_EQ(CompiledTextureErrorOf([&] { BuildMipChain(image); }),
              "Cooked texture mip chain does not complete the texture");

    // Another key restores nonsense, which the reader refuses rather than drawing it.
    auto otherKey = key;
    otherKey.headerMasks[0] ^= 1;
    EXPECT_NE(CompiledTextureErrorOf([&] { DecodeCompiledTexture(ntex, ScrambleOf(otherKey)); }), "(no error)");
}

TEST(CookedTexture, SceneAndInterfaceDecodersTakeCompiledFiles)
{
    // This build's scramble setting is empty, so its files are wrapped with the identity.
    fixtures::NtexKey identity;
    const NtexScramble none = IdentityNtexScramble();
    identity.order = none.order;
    const Bytes rgba = fixtures::WrapNtex(fixtures::WriteKtx2(fixtures::CookedKtx2(37, 4, 4, 3)),
                                          CookedReleaseStamp(), identity);
    const TextureImage scene = DecodeLoginTexture(rgba, false);
    EXPECT_EQ(scene.mips.size(), 2u);
    EXPECT_EQ(scene.cookedMips.size(), 0u);
    const TextureImage picture = DecodeInterfaceImage(rgba);
    EXPECT_EQ(picture.base.bytes, scene.base.bytes);
    EXPECT_TRUE(picture.mips.empty());

    const Bytes blocks = fixtures::WrapNtex(fixtures::WriteKtx2(fixtures::CookedKtx2(133, 8, 8, 1)),
                                            CookedReleaseStamp(), identity);
    EXPECT_EQ(DecodeLoginTexture(blocks, true).format, Format::BC1Unorm);
    // A block-compressed picture comes out as its base level in RGBA.
    const TextureImage decoded = DecodeInterfaceImage(blocks);
    EXPECT_EQ(decoded.format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(decoded.base.bytes.size(), 8u * 8 * 4);
    EXPECT_TRUE(decoded.mips.empty() && decoded.cookedMips.empty());
}

TEST(CookedTexture, EveryFormatGivesItsLevelShapes)
{
    struct Case
    {
        std::uint32_t vkFormat;
        std::uint32_t side;
        Format format;
        std::uint32_t rowBytes;
        std::uint32_t rowCount;
    };
    const Case cases[] = {
        {37, 8, Format::R8G8B8A8Unorm, 32, 8}, {133, 8, Format::BC1Unorm, 16, 2},
        {135, 8, Format::BC2Unorm, 32, 2},     {137, 6, Format::BC3Unorm, 32, 2},
        {139, 8, Format::BC4Unorm, 16, 2},     {141, 8, Format::BC5Unorm, 32, 2},
        {145, 8, Format::BC7Unorm, 32, 2},
    };
    for (const Case& c : cases)
    {
        const TextureImage image =
            ReadKtx2Texture(fixtures::WriteKtx2(fixtures::CookedKtx2(c.vkFormat, c.side, c.side, 1)));
        EXPECT_EQ(image.format, c.format) << c.vkFormat;
        EXPECT_EQ(image.base.rowBytes, c.rowBytes) << c.vkFormat;
        EXPECT_EQ(image.base.rowCount, c.rowCount) << c.vkFormat;
    }

    const TextureImage bc7 = ReadKtx2Texture(fixtures::WriteKtx2(fixtures::CookedKtx2(145, 256, 256, 1)));
    EXPECT_TRUE(bc7.mips.empty());
    ASSERT_EQ(bc7.cookedMips.size(), 8u);
    for (std::size_t i = 5; i < 8; ++i)
    {
        EXPECT_EQ(bc7.cookedMips[i].bytes.size(), 16u);
    }

    auto bc7Model = fixtures::CookedKtx2(145, 4, 4, 1);
    bc7Model.descriptor = fixtures::CookedFormatDescriptor(145, 136);
    EXPECT_NO_THROW(ReadKtx2Texture(fixtures::WriteKtx2(bc7Model)));
    auto bc3Model = fixtures::CookedKtx2(137, 4, 4, 1);
    bc3Model.descriptor = fixtures::CookedFormatDescriptor(137, 136);
    EXPECT_EQ(CompiledTextureErrorOf([&] { ReadKtx2Texture(fixtures::WriteKtx2(bc3Model)); }),
              "KTX2: the data format descriptor does not match the format");
}

TEST(CookedTexture, DamagedFilesNameTheirFault)
{
    using Change = std::function<void(fixtures::Ktx2File&)>;
    using PatchBytes = std::function<void(Bytes&)>;
    struct Case
    {
        Change change;
        PatchBytes patch;
        std::string text;
    };
    const auto fileLevels = [](std::string value)
    { return [value](fixtures::Ktx2File& f) { f.keyValues.back().second = value; }; };
    const std::vector<Case> cases = {
        {[](auto& f) { f.vkFormat = 43; }, {}, "KTX2: Vulkan format 43 is not one the client reads"},
        {[](auto& f) { f.faces = 6; },
         {},
         "KTX2: only uncompressed 2D textures with one face and one layer are read"},
        {[](auto& f) { f.typeSize = 4; },
         {},
         "KTX2: only uncompressed 2D textures with one face and one layer are read"},
        {[](auto& f) { f.width = 16385; }, {}, "KTX2: dimension budget exceeded"},
        {[](auto& f) { f.width = 0; }, {}, "KTX2: dimension budget exceeded"},
        {[](auto& f) { f.levels.pop_back(); }, {}, "KTX2: the mip chain is incomplete"},
        {[](auto& f) { f.sgdLength = 4; }, {}, "KTX2: unexpected supercompression global data"},
        {[](auto& f) { f.descriptor[3] = 2 | 0x10100; },
         {},
         "KTX2: the data format descriptor does not match the format"},
        {[](auto& f) { f.descriptor.pop_back(); },
         {},
         "KTX2: the data format descriptor does not match the format"},
        {{},
         [](Bytes& b) { Patch32(b, 48, 16); },
         "KTX2: the data format descriptor does not match the format"},
        {{}, [](Bytes& b) { Patch32(b, 60, 0x10000); }, "KTX2: key/value data out of bounds"},
        {{}, [](Bytes& b) { Patch32(b, 56, 40); }, "KTX2: key/value data out of bounds"},
        {[](auto& f) { f.keyValues.erase(f.keyValues.begin() + 1); },
         {},
         "KTX2: quillmere.fileLevels is missing or larger than the chain"},
        {fileLevels(std::string("5\0", 2)),
         {},
         "KTX2: quillmere.fileLevels is missing or larger than the chain"},
        {fileLevels(std::string("0\0", 2)),
         {},
         "KTX2: quillmere.fileLevels is missing or larger than the chain"},
        {fileLevels(std::string("100\0", 4)), {}, "KTX2: quillmere.fileLevels is not a short number"},
        {fileLevels(std::string("2")), {}, "KTX2: quillmere.fileLevels is not a short number"},
        {fileLevels(std::string("x\0", 2)), {}, "KTX2: quillmere.fileLevels is not a number"},
        {{}, [](Bytes& b) { Patch32(b, Read32(b, 56), 9); }, "KTX2: a key/value key has no end"},
        {{}, [](Bytes& b) { Patch32(b, Read32(b, 56), 0); }, "KTX2: a key/value entry runs past its data"},
        {{},
         [](Bytes& b) { Patch32(b, Read32(b, 56), 0x1000); },
         "KTX2: a key/value entry runs past its data"},
        {[](auto& f) { f.levels[1].push_back(0); },
         {},
         "KTX2: a level does not match its size or lies outside the file"},
    };
    for (const Case& c : cases)
    {
        auto file = fixtures::CookedKtx2(37, 4, 4, 3);
        if (c.change)
        {
            c.change(file);
        }
        Bytes bytes = fixtures::WriteKtx2(file);
        if (c.patch)
        {
            c.patch(bytes);
        }
        EXPECT_EQ(CompiledTextureErrorOf([&] { ReadKtx2Texture(bytes); }), c.text) << c.text;
    }

    const Bytes good = fixtures::WriteKtx2(fixtures::CookedKtx2(37, 4, 4, 3));
    const auto level = [&](std::size_t i, std::size_t field) { return 80 + 24 * i + 8 * field; };
    const std::vector<std::pair<PatchBytes, std::string>> levelCases = {
        {[&](Bytes& b) { Patch32(b, level(0, 0), 82); },
         "a level does not match its size or lies outside the file"},
        {[&](Bytes& b) { Patch32(b, level(0, 0), 8); },
         "a level does not match its size or lies outside the file"},
        {[&](Bytes& b) { Patch32(b, level(2, 0), static_cast<std::uint32_t>(good.size() - 2)); },
         "a level does not match its size or lies outside the file"},
        {[&](Bytes& b) { Patch32(b, level(1, 2), 15); },
         "a level does not match its size or lies outside the file"},
        {[&](Bytes& b) { b.resize(100); }, "truncated level index"},
        {[&](Bytes& b) { b[5] = 'Y'; }, "not a KTX 2.0 file"},
        {[&](Bytes& b) { Patch32(b, 20, 8); }, "the mip chain is incomplete"},
    };
    for (const auto& [patch, text] : levelCases)
    {
        Bytes bytes = good;
        patch(bytes);
        EXPECT_EQ(CompiledTextureErrorOf([&] { ReadKtx2Texture(bytes); }), "KTX2: " + text) << text;
    }
    auto bc7 = fixtures::CookedKtx2(145, 8, 8, 1);
    bc7.width = 6;
    bc7.height = 6;
    EXPECT_EQ(CompiledTextureErrorOf([&] { ReadKtx2Texture(fixtures::WriteKtx2(bc7)); }),
              "KTX2: BC7 texture is not whole blocks");
}

TEST(CookedTexture, NtexWrappingFaults)
{
    const auto key = fixtures::SampleNtexKey();
    const NtexScramble scramble = ScrambleOf(key);
    const Bytes ktx = fixtures::WriteKtx2(fixtures::CookedKtx2(37, 4, 4, 3));
    const auto error = [&](const Bytes& bytes) { return CompiledTextureErrorOf([&] { UnwrapNtex(bytes, scramble); }); };

    EXPECT_EQ(error(fixtures::WrapNtex(ktx, CookedReleaseStamp() + 1, key)),
              "NTEX: texture was cooked for a different client release");
    Bytes shortFile = fixtures::WrapNtex(ktx, CookedReleaseStamp(), key);
    shortFile.resize(79);
    EXPECT_EQ(error(shortFile), "NTEX: not an NTEX texture");
    Bytes noIndex = fixtures::WrapNtex(ktx, CookedReleaseStamp(), key);
    noIndex.resize(80 + 24 * 2);
    EXPECT_EQ(error(noIndex), "NTEX level index runs past the file");
    EXPECT_EQ(UnwrapNtex(fixtures::WrapNtex(ktx, CookedReleaseStamp(), key), scramble), ktx);
    EXPECT_EQ(error(ktx), "NTEX: not an NTEX texture");
}

TEST(CookedTexture, ScrambleSettingParses)
{
    const auto key = fixtures::SampleNtexKey();
    std::string text;
    for (const auto index : key.order)
    {
        char b[8];
        std::snprintf(b, sizeof b, "0x%x,", index);
        text += b;
    }
    for (const auto mask : key.headerMasks)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%x ", mask);
        text += b;
    }
    for (const auto mask : key.levelMasks)
    {
        char b[24];
        std::snprintf(b, sizeof b, "%llx, ", static_cast<unsigned long long>(mask));
        text += b;
    }
    const NtexScramble parsed = ParseNtexScramble(text);
    EXPECT_EQ(parsed.order, key.order);
    EXPECT_EQ(parsed.headerMasks, key.headerMasks);
    EXPECT_EQ(parsed.levelMasks, key.levelMasks);
    EXPECT_EQ(ParseNtexScramble("").order, IdentityNtexScramble().order);
    EXPECT_EQ(BuildNtexScramble().order, IdentityNtexScramble().order);

    EXPECT_THROW(ParseNtexScramble("1 2 3"), std::runtime_error);
    EXPECT_THROW(ParseNtexScramble(text + "g"), std::runtime_error);
    std::string repeated = text;
    repeated.replace(0, 3, "0x8"); // the first index repeats another one
    EXPECT_THROW(ParseNtexScramble(repeated), std::runtime_error);
}

} // namespace
} // namespace native
