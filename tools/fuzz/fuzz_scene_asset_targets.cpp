// Fuzz targets for the pictures and side files a scene reads: textures of every original
// format, compiled (NTEX) textures, block-compressed levels, interface pictures, the message table text, the server map and the world labels.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "client/world/block_compression.h"
#include "client/world/compiled_texture.h"
#include "client/world/message_table.h"
#include "client/world/server_map.h"
#include "client/world/sky_dome.h"
#include "client/world/texture_decode.h"
#include "client/world/world_labels.h"
#include "tools/cooked/cooked_asset_writer_world.h"
#include "tools/fixtures/compiled_texture_writers.h"
#include "tools/fixtures/picture_writers.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_side_writers.h"

#include <algorithm>
#include <bit>

namespace fuzz
{

// Input: a flag byte (bit 0: the DDS hint), then the texture file.
void FuzzLoginTexture(std::span<const std::uint8_t> input)
{
    // Without a flag byte there is nothing to read, and subspan(1) of an empty span is undefined.
    if (input.empty())
    {
        return;
    }
    (void)native::DecodeLoginTexture(input.subspan(1), (input[0] & 1) != 0);
}

namespace
{

// The position in this array is the format byte of a block_level input. Reordering it would change
// what the seeds and the saved inputs mean.
constexpr platform::gpu::Format kFuzzBlockFormats[4] = {platform::gpu::Format::BC1Unorm, platform::gpu::Format::BC2Unorm,
                                                        platform::gpu::Format::BC3Unorm, platform::gpu::Format::BC7Unorm};

// The header of a block_level input: format selector, width and height.
Bytes BlockLevelSeed(std::uint8_t selector, std::uint8_t width, std::uint8_t height, const Bytes& level)
{
    Bytes seed(3 + level.size());
    seed[0] = selector;
    seed[1] = width;
    seed[2] = height;
    std::copy(level.begin(), level.end(), seed.begin() + 3);
    return seed;
}

} // namespace

// Input: a format byte (low two bits: BC1, BC2, BC3, BC7; above them, any other value stands
// for an unsupported format), a width and a height byte, then the level. A BC1-3 level that
// decodes is encoded again, so the encoder sees every decoded picture too.
void FuzzBlockLevel(std::span<const std::uint8_t> input)
{
    // The three header bytes are read without further checks below, so shorter inputs stop here.
    // Exactly three bytes go on, with an empty level.
    if (input.size() < 3)
    {
        return;
    }
    const auto format = input[0] < 4 ? kFuzzBlockFormats[input[0]] : static_cast<platform::gpu::Format>(input[0]);
    const std::vector<std::uint8_t> rgba = native::DecodeBlockLevel(format, input[1], input[2], input.subspan(3));
    // BC7 is only decoded, and an empty picture means the decoder gave nothing that could be
    // encoded.
    if (format != platform::gpu::Format::BC7Unorm && !rgba.empty())
    {
        (void)native::EncodeBlockLevel(format, input[1], input[2], rgba);
    }
}

// Input: a flag byte (bit 0: a bare KTX 2.0 file rather than NTEX), then the file.
void FuzzNtexTexture(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const auto file = input.subspan(1);
    // The bare form hands the bytes straight to the KTX 2.0 reader, so changed bytes reach it
    // without an NTEX wrapper having to stay intact.
    if ((input[0] & 1) != 0)
    {
        (void)native::ReadKtx2Texture(file);
        return;
    }
    (void)native::DecodeCompiledTexture(file, native::IdentityNtexScramble());
}

// Input: the picture file alone, with no flag byte in front, so the decoder has to tell the format
// from the bytes.
void FuzzInterfaceImage(std::span<const std::uint8_t> input)
{
    (void)native::DecodeInterfaceImage(input);
}

void FuzzMessageTable(std::span<const std::uint8_t> input)
{
    // The lookup uses the first id the table really holds, so it runs on a key that exists. The
    // empty check comes first because begin() of an empty table must not be dereferenced.
    const native::MessageTable table = native::ParseMessageTableText(input);
    if (!table.empty())
    {
        (void)native::LookupMessageText(table, table.begin()->first);
    }
}

void FuzzServerMap(std::span<const std::uint8_t> input)
{
    (void)native::ParseServerMapAreas(input);
}

void FuzzWorldLabels(std::span<const std::uint8_t> input)
{
    // Four boxes fit the numbers 0 to 3 that start the seeds' label lines. The JSON seed also has
    // a line starting with -1, which is no index of a box.
    std::vector<native::WorldNamedBox> boxes(4);
    boxes[2].value = 1;
    native::ApplyWorldLabels(input, boxes);
}

// Input: a dome file in its original or its cooked form, since the seeds send both through this
// one reader.
void FuzzSkyDome(std::span<const std::uint8_t> input)
{
    (void)native::ReadSkyDome(input);
}

// The last builder SeedsFor asks, so the empty list at its end is also the answer for a target
// name nobody knows.
std::vector<Bytes> SceneAssetSeeds(std::string_view target)
{
    // Neither 9 nor 6 is a multiple of 4, so in block formats this picture takes 3 by 2 blocks,
    // with partly filled ones at the right and bottom edges.
    const auto picture = fixtures::CheckerPicture(9, 6, {200, 30, 30, 255}, {30, 30, 200, 128}, 3);
    const auto flagged = [](std::uint8_t flag, const Bytes& file) {
        Bytes seed(file.size() + 1);
        seed[0] = flag;
        std::copy(file.begin(), file.end(), seed.begin() + 1);
        return seed;
    };
    if (target == "login_texture")
    {
        fixtures::TgaOptions rle;
        rle.runLength = true;
        rle.descriptor = 0x10;
        fixtures::TgaOptions plain;
        plain.depth = 24;
        // The DDS files carry the hint and the TGA files do not. The two bitmaps come one with it
        // and one without, so the hint is also seen on a file that is not a DDS.
        return {
            flagged(1, fixtures::WriteDds(fixtures::SolidBlockDds("DXT1", 8, 8, {1, 2, 3}, 4))),
            flagged(1, fixtures::WriteDds(fixtures::SolidBlockDds("DXT5", 5, 3, {1, 2, 3}, 2))),
            flagged(1, fixtures::WriteDds(fixtures::RgbMaskDds(
                           picture, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 3))),
            flagged(1, fixtures::WriteDds(fixtures::RgbMaskDds(picture, 24, {0x1F, 0x3E0, 0x7C00, 0}, 1))),
            flagged(0, fixtures::WriteTga(picture, rle)),
            flagged(0, fixtures::WriteTga(picture, plain)),
            flagged(1, fixtures::WriteBitmap(picture, 24, false)),
            flagged(0, fixtures::WriteBitmap(picture, 32, true)),
        };
    }
    if (target == "block_level")
    {
        // Levels from the encoder for BC1-3 (full and partial blocks), and BC7 blocks of every
        // mode: byte 0 selects the mode, the rest are the picture's bytes.
        const auto& rgba = picture.rgba;
        // Eight blocks of 16 bytes make 128 bytes, just what a 16 by 8 level of 4 by 2 blocks
        // needs. The loop reads the first 120 bytes of the picture, so a smaller picture would be
        // read past its end.
        Bytes bc7;
        for (std::uint32_t mode = 0; mode < 8; ++mode)
        {
            // BC7 gives the mode by the lowest set bit of the first byte, so mode 3 is written as
            // 0x08.
            bc7.push_back(static_cast<std::uint8_t>(1u << mode));
            bc7.insert(bc7.end(), rgba.begin() + mode * 15, rgba.begin() + mode * 15 + 15);
        }
        // The selectors follow the format array. The 1 by 1 level takes four bytes of picture but
        // still fills a whole block.
        return {
            BlockLevelSeed(0, 9, 6, native::EncodeBlockLevel(kFuzzBlockFormats[0], 9, 6, rgba)),
            BlockLevelSeed(1, 9, 6, native::EncodeBlockLevel(kFuzzBlockFormats[1], 9, 6, rgba)),
            BlockLevelSeed(2, 9, 6, native::EncodeBlockLevel(kFuzzBlockFormats[2], 9, 6, rgba)),
            BlockLevelSeed(2, 1, 1, native::EncodeBlockLevel(kFuzzBlockFormats[2], 1, 1, {rgba.begin(), rgba.begin() + 4})),
            BlockLevelSeed(3, 16, 8, bc7),
        };
    }
    if (target == "interface_image")
    {
        fixtures::TgaOptions mapped;
        mapped.kind = fixtures::TgaKind::ColourMapped;
        mapped.depth = 8;
        return {fixtures::WriteJpeg(picture, 90), fixtures::WriteBitmap(picture, 24, true),
                fixtures::WritePng(picture, {6, 8}), fixtures::WriteGif(picture, {}),
                fixtures::WriteBitmapFile(picture, {4, fixtures::BitmapCompression::RunLength}),
                fixtures::WriteTga(picture, mapped)};
    }
    if (target == "message_table")
    {
        // The ids include the largest 32-bit value, 4294967295, paired with an empty text, and one
        // text holds quotes that the writer has to escape.
        return {fixtures::WriteMessageTableText({{1, "one"}, {10022, "say \"hi\""}, {4294967295u, ""}})};
    }
    if (target == "server_map")
    {
        fixtures::ServerMapFile file;
        file.mapSize = 5;
        file.recordCount = 1;
        file.pointCount = 2;
        // The second area lies at negative coordinates and has no points, next to a first one with
        // two.
        file.areas = {{{0, 0, 0}, {8, 1, 6}, {{3, 4}, {5, 6}}}, {{-4, 0, -4}, {-1, 0, -2}, {}}};
        return {fixtures::WriteServerMap(file)};
    }
    if (target == "sky_dome")
    {
        auto closed = fixtures::SampleSkyDome(3);
        closed.closing = {7, 0};
        // The cooked form: the same dome as a cooked item attachment.
        native::cooked::CookedSkinnedMeshT cooked;
        cooked.isAttachment = true;
        cooked.inverseBind.push_back(native::cooked::CookedMat4{});
        const auto sample = fixtures::SampleSkyDome(4);
        for (const auto& v : sample.vertices)
        {
            // bit_cast keeps the exact bits of each value, where a plain conversion to an integer
            // would round it.
            const auto word = [&](std::size_t i) { return std::bit_cast<std::uint32_t>(v[i]); };
            // The eight values of a dome vertex are split over the cooked words: 0 to 2 go to the
            // first array and 3 to 7 to the second, and the words left over are zero.
            cooked.vertices.emplace_back(std::array<std::uint32_t, 4>{word(0), word(1), word(2), 0},
                                         std::array<std::uint8_t, 4>{},
                                         std::array<std::uint32_t, 7>{word(3), word(4), word(5), word(6), word(7), 0, 0});
        }
        cooked.indices = sample.indices;
        return {fixtures::WriteSkyDome(fixtures::SampleSkyDome(8)), fixtures::WriteSkyDome(closed),
                native::cooked_writer::WriteCookedSkinnedMesh(cooked)};
    }
    if (target == "ntex_texture")
    {
        // FuzzNtexTexture decodes with the identity scramble, so the wrapper has to be written
        // with the same order or the seeds would not unwrap to their pictures.
        fixtures::NtexKey identity;
        identity.order = native::IdentityNtexScramble().order;
        // The first two are wrapped and carry flag 0. The third is a bare KTX 2.0 file and needs
        // flag 1 to reach its reader.
        return {
            flagged(0, fixtures::WrapNtex(fixtures::WriteKtx2(fixtures::CookedKtx2(37, 8, 4, 2)),
                                          native::CookedReleaseStamp(), identity)),
            flagged(0, fixtures::WrapNtex(fixtures::WriteKtx2(fixtures::CookedKtx2(145, 8, 8, 1)),
                                          native::CookedReleaseStamp(), identity)),
            flagged(1, fixtures::WriteKtx2(fixtures::CookedKtx2(133, 6, 6, 3))),
        };
    }
    if (target == "world_labels")
    {
        return {fixtures::WriteWorldLabelsText({"0\tHarbour", "2\tkept", "3"}),
                fixtures::WriteWorldLabelsJson({"1\tGate", "-1\tnone"})};
    }
    return {};
}

} // namespace fuzz
