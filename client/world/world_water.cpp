/*
 * Turns a water table into data the renderer can use: a parsed record, a flat quad and a frame
 * counter. The leading tag decides which reader runs, and both yield the same WaterFile, whose
 * tile size and colour shape the mesh. Nothing is kept here between calls; the caller owns the
 * WaterAnimation.
 */
#include "client/world/world_water.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_environment.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint32_t kMaxWaterTextures = 65536;
constexpr float kWaterOverhang = 2048.0f;

// Assembles the bytes little-endian, whatever the host's order or the pointer's alignment. The
// caller must have checked that four bytes remain.
std::uint32_t ReadU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

WaterFile ReadOriginalWater(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 16)
        throw std::runtime_error("Original water file is truncated");
    WaterFile water;
    water.tileSize = std::bit_cast<float>(ReadU32(bytes.data()));
    water.colour = ReadU32(bytes.data() + 4);
    water.frameDuration = ReadU32(bytes.data() + 8);
    const std::uint32_t count = ReadU32(bytes.data() + 12);
    // BuildWaterMesh divides by the tile size, so zero and NaN must stop here.
    if (!std::isfinite(water.tileSize) || water.tileSize == 0 || count > kMaxWaterTextures)
        throw std::runtime_error("Original water file has an invalid header");
    std::size_t at = 16;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // The offset never passes the end, so this subtraction cannot wrap.
        if (bytes.size() - at < kWaterTextureNameSize)
            throw std::runtime_error("Original water file is truncated");
        const char* field = reinterpret_cast<const char*>(bytes.data() + at);
        // A name filling its whole field has no terminator; strnlen stops at the field's end.
        std::string name(field, strnlen(field, kWaterTextureNameSize));
        // The files name their frames as the artists saved them; the game ships them as DDS.
        if (name.size() >= 3)
            name.replace(name.size() - 3, 3, "dds");
        water.textureNames.push_back(std::move(name));
        at += kWaterTextureNameSize;
    }
    return water;
}

} // namespace

WaterFile ReadWaterFile(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NWTR"))
        return ReadCookedWater(bytes);
    return ReadOriginalWater(bytes);
}

ScenePart BuildWaterMesh(const WaterFile& water, float extent)
{
    ScenePart part;
    const float low = -kWaterOverhang;
    const float high = extent + kWaterOverhang;
    // The repeats span the overhang too: extent 4096 with tile 256 gives 16 repeats over 8192
    // units.
    const float repeats = extent / water.tileSize;
    const auto vertex = [&](float x, float z, float u, float v)
    {
        SceneVertex out;
        out.x = x;
        out.y = 0;
        out.z = z;
        out.colour = water.colour;
        out.u = u;
        out.v = v;
        return out;
    };
    part.vertices = {vertex(low, low, 0, 0), vertex(low, high, 0, repeats), vertex(high, low, repeats, 0),
                     vertex(high, high, repeats, repeats)};
    // Both triangles wind the same way and share the edge 1-2.
    part.indices = {0, 1, 2, 2, 1, 3};
    return part;
}

std::uint32_t WaterTimeUnits(float seconds)
{
    const double units = static_cast<double>(seconds) * 2000.0;
    // The negated test also sends NaN to 0.
    if (!(units > 0))
        return 0;
    // Converting an out-of-range double would be undefined, so large values saturate.
    return units >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(units);
}

void AdvanceWaterFrame(WaterAnimation& state, std::uint32_t units, std::uint32_t duration, std::uint32_t frameCount)
{
    // Summed in 64 bits so that it cannot wrap below the duration.
    const std::uint64_t elapsed = static_cast<std::uint64_t>(state.elapsedUnits) + units;
    if (elapsed < duration)
    {
        state.elapsedUnits = static_cast<std::uint32_t>(elapsed);
        return;
    }
    // One call advances one frame at most: 90 elapsed plus 250 units against a duration of 100
    // still moves a single frame.
    state.elapsedUnits = 0;
    state.frame = frameCount == 0 || state.frame + 1 >= frameCount ? 0 : state.frame + 1;
}

} // namespace native
