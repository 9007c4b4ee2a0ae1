/*
 * Decodes one terrain section front to back: grid header, heights, two weight maps, then the
 * layers. Each layer names its texture files with their hashes, and these are fetched from the
 * content source and decoded on the way. The order of the reads is the format itself, so a read
 * moved or dropped shifts everything after it. A failure throws, and the half-filled terrain goes
 * with its only shared pointer.
 */
#include "client/world/modern_terrain.h"

#include "client/data/content_source.h"
#include "client/foundation/game_text.h"
#include "client/world/compiled_fields.h"
#include "platform/codepage.h"

namespace native
{
namespace
{

constexpr std::uint32_t kMinSide = 2;
constexpr std::uint32_t kModernTerrainMaxSide = 8193;
constexpr std::uint32_t kMaxLayers = 8;

CompiledTexture ReadLayerTexture(FieldReader& in, const ContentSource& source, std::string_view folder)
{
    const std::string stored = in.readString(256);
    const std::string hash = in.readString(64);
    // Names are written in the file system's code page, as the tools that made them saw them.
    const std::u16string name = MultiByteToWideText(platform::kCpAcp, 0, stored);
    // The name is joined to the folder below, so a separator or colon could point outside it. The
    // decoded text is checked because in some double-byte code pages a backslash byte can be half
    // of a character.
    if (name.find_first_of(u"\\/:") != std::u16string::npos)
        RaiseNworldError("MTER: texture name must be a bare file name");
    const std::string utf8Name = WideToUtf8(name);
    const std::vector<std::uint8_t> bytes = source.read(std::string(folder) + "/" + utf8Name);
    // The hashes are compared as text, so the recorded one must be spelled exactly as Sha256Hex
    // writes it. The check comes before the bytes are decoded.
    if (Sha256Hex(bytes) != hash)
        RaiseNworldError("MTER: texture hash mismatch for " + utf8Name);
    return ReadCompiledTexture(bytes);
}

} // namespace

std::shared_ptr<ModernTerrain> ReadModernTerrain(std::span<const std::uint8_t> section,
                                                 const ContentSource& source, std::string_view textureFolder)
{
    FieldReader in(section, "MTER");
    auto terrain = std::make_shared<ModernTerrain>();
    terrain->minX = in.readF32();
    terrain->minZ = in.readF32();
    terrain->maxX = in.readF32();
    terrain->maxZ = in.readF32();
    terrain->side = in.readU32();
    terrain->spacing = in.readF32();
    // The negated comparisons also refuse NaN, which would pass a plain "spacing <= 0" test.
    if (terrain->side < kMinSide || terrain->side > kModernTerrainMaxSide || !(terrain->spacing > 0) ||
        !(terrain->minX < terrain->maxX) || !(terrain->minZ < terrain->maxZ))
        RaiseNworldError("MTER: invalid terrain grid");

    // At the largest side, 8193, this is 67,125,249 heights or 268,500,996 bytes, so the bytes are
    // required before the vector is sized.
    const std::uint64_t heightCount = std::uint64_t{terrain->side} * terrain->side;
    in.require(heightCount * 4);
    terrain->heights.resize(heightCount);
    for (float& height : terrain->heights)
        height = in.readF32();

    terrain->weightSide = in.readU32();
    if (terrain->weightSide < kMinSide || terrain->weightSide > kModernTerrainMaxSide)
        RaiseNworldError("MTER: invalid weight grid");
    const std::uint64_t weightBytes = std::uint64_t{terrain->weightSide} * terrain->weightSide * 4;
    in.require(2 * weightBytes);
    // The bytes are copied, so the terrain does not depend on the section's memory after the
    // return.
    const std::span<const std::uint8_t> weights0 = in.readBytes(weightBytes);
    terrain->weights0.assign(weights0.begin(), weights0.end());
    const std::span<const std::uint8_t> weights1 = in.readBytes(weightBytes);
    terrain->weights1.assign(weights1.begin(), weights1.end());

    // Two maps of four bytes per texel can weigh eight layers at most.
    const std::uint32_t layerCount = in.readCount(kMaxLayers, 16);
    terrain->layers.resize(layerCount);
    for (ModernTerrainLayer& layer : terrain->layers)
    {
        layer.name = in.readString(256);
        layer.tileSize = in.readF32();
        for (float& channel : layer.tint)
            channel = in.readF32();
        layer.roughnessScale = in.readF32();
        for (CompiledTexture& texture : layer.textures)
            texture = ReadLayerTexture(in, source, textureFolder);
    }
    in.expectEnd();
    return terrain;
}

} // namespace native
