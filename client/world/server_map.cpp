/*
 * Finds the server map that belongs to a world file and reads its areas. LoadServerMapAreas
 * derives the path, asks the game data for the file and hands the bytes to ParseServerMapAreas,
 * which walks them once from front to back with a bounds-checked cursor. The data before the areas
 * is stepped over by size alone, so every read and skip must stay in file order. A read past the
 * end or an impossible count throws, so no partial list comes back.
 */
#include "client/world/server_map.h"

#include "client/data/game_data.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

[[noreturn]] void ThrowTruncated()
{
    throw std::runtime_error("Server map is truncated");
}

class Cursor
{
  public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - offset_; }

    // The count stays 64-bit until it has been compared with the bytes left, so the narrowing cast
    // cannot lose anything.
    void skip(std::uint64_t count)
    {
        if (count > remaining())
        {
            ThrowTruncated();
        }
        offset_ += static_cast<std::size_t>(count);
    }
    std::uint32_t u32()
    {
        if (remaining() < 4)
        {
            ThrowTruncated();
        }
        const std::uint8_t* p = bytes_.data() + offset_;
        offset_ += 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

    // A count of records of the given size that must fit in what follows it.
    std::uint32_t count(std::uint32_t recordBytes)
    {
        const std::int32_t value = i32();
        // The product is taken in 64 bits, so a large count cannot wrap and pass. As the count is
        // bounded by the bytes left, callers can reserve memory for it.
        if (value < 0 || std::uint64_t(value) * recordBytes > remaining())
        {
            throw std::runtime_error("Server map has an invalid record count");
        }
        return static_cast<std::uint32_t>(value);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// Truncation toward zero; NaN and values outside the i32 range give the lowest i32, as the
// x86 conversion does.
std::int32_t ToI32(double value)
{
    // The lower limit is one below the lowest i32 because -2147483648.5 still truncates into
    // range.
    if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
    {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::u16string ServerMapPath(std::u16string_view worldPath)
{
    const std::size_t separator = worldPath.find_last_of(u"\\/");
    const std::size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const std::size_t dot = worldPath.rfind(u'.');
    std::u16string path(worldPath);
    // A dot counts only inside the file name and not as its first character: "a.b\map" keeps its
    // folder and becomes "a.b\map.svmap".
    if (dot != std::u16string_view::npos && dot > nameStart)
    {
        path.resize(dot);
    }
    return path + u".svmap";
}

std::vector<ServerMapArea> ParseServerMapAreas(std::span<const std::uint8_t> bytes)
{
    Cursor file(bytes);
    const std::int32_t mapSize = file.i32();
    if (mapSize < 1 || mapSize > 16384)
    {
        throw std::runtime_error("Server map has an invalid map size");
    }
    // One bit per cell, rounded up to whole bytes: size 3 has 9 cells and takes 2 bytes.
    const std::uint64_t cells = std::uint64_t(mapSize) * std::uint64_t(mapSize);
    file.skip((cells + 7) / 8);
    file.skip(std::uint64_t{file.count(20)} * 20);
    file.skip(std::uint64_t{file.count(12)} * 12);
    // 28 bytes is the smallest area, six floats and a pair count; areas with pairs take more,
    // which the later reads check.
    const std::uint32_t areaCount = file.count(28);
    std::vector<ServerMapArea> areas;
    areas.reserve(areaCount);
    for (std::uint32_t i = 0; i < areaCount; ++i)
    {
        const double minX = file.f32();
        // The middle value of each corner is read only to move the cursor on.
        file.f32();
        const double minZ = file.f32();
        const double maxX = file.f32();
        file.f32();
        const double maxZ = file.f32();
        const std::uint32_t pairs = file.count(8);
        ServerMapArea area;
        area.values.reserve(pairs);
        for (std::uint32_t p = 0; p < pairs; ++p)
        {
            area.values.push_back(file.u32());
            // Only the first value of each pair is kept.
            file.u32();
        }
        // Each step truncates, so the order matters: minX 10.5 and maxX 16.0 give width 5,
        // halfWidth 2 and centreX 12, not 13.
        const std::int32_t width = ToI32(maxX - minX);
        const std::int32_t depth = ToI32(maxZ - minZ);
        area.halfWidth = ToI32(width * 0.5);
        area.halfDepth = ToI32(depth * 0.5);
        area.centreX = ToI32(area.halfWidth + minX);
        area.centreZ = ToI32(area.halfDepth + minZ);
        areas.push_back(std::move(area));
    }
    return areas;
}

std::vector<ServerMapArea> LoadServerMapAreas(const GameData& gameData, std::u16string_view worldPath)
{
    const std::u16string path = ServerMapPath(worldPath);
    if (!gameData.exists(path))
    {
        return {};
    }
    return ParseServerMapAreas(gameData.read(path));
}

} // namespace native
