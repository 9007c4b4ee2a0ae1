/*
 * Turns sky dome bytes into a white scene mesh and holds the colour arithmetic shared by scene
 * building and object rendering. The reader looks at the tag first: cooked data goes through the
 * skinned mesh reader, anything else is parsed in file order by a bounds-checked cursor that
 * throws at the first fault. The colour helpers keep no state, and relighting ends in the same
 * packing step, which clamps and rounds every channel.
 */
#include "client/world/sky_dome.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_skinned_meshes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Reads forward over bytes it does not own, so the span must outlive it. The offset never passes
// the end, which keeps remaining() from wrapping below zero.
class DomeCursor
{
  public:
    explicit DomeCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - offset_; }
    void skip(std::uint64_t count)
    {
        // Comparing with what is left, rather than adding to the offset first, cannot overflow for
        // a huge count.
        if (count > remaining())
        {
            throw std::runtime_error("Truncated sky dome");
        }
        offset_ += static_cast<std::size_t>(count);
    }
    std::uint32_t u32()
    {
        const std::uint8_t* p = take(4);
        // Assembled byte by byte as little-endian, so neither alignment nor the host's byte order
        // matters.
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    std::uint16_t u16()
    {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    float finite()
    {
        const float value = std::bit_cast<float>(u32());
        if (!std::isfinite(value))
        {
            throw std::runtime_error("Sky dome contains a nonfinite value");
        }
        return value;
    }

  private:
    const std::uint8_t* take(std::size_t count)
    {
        if (count > remaining())
        {
            throw std::runtime_error("Truncated sky dome");
        }
        const std::uint8_t* p = bytes_.data() + offset_;
        offset_ += count;
        return p;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

std::uint8_t ChannelByte(float value)
{
    // NaN has to be replaced before the clamp, which would let it through to an undefined integer
    // conversion. Rounding example: 0.5 gives 127.5 + 0.5 = 128.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

// A cooked dome is a cooked item attachment; its 48-byte vertices keep the attachment's
// layout: position in words 0..2, texture u, v in words 8 and 9.
SceneMesh CookedSkyDome(std::span<const std::uint8_t> bytes)
{
    const SkinnedMeshRecord attachment = ReadCookedSkinnedMesh(bytes, true);
    if (!attachment.frames.empty())
    {
        throw std::runtime_error("Sky dome additional records are not supported");
    }
    SceneMesh mesh;
    mesh.vertices.reserve(attachment.vertices.size());
    for (const SkinnedMeshVertex& source : attachment.vertices)
    {
        StaticSceneVertex vertex;
        vertex.x = std::bit_cast<float>(source.head[0]);
        vertex.y = std::bit_cast<float>(source.head[1]);
        vertex.z = std::bit_cast<float>(source.head[2]);
        // The tail starts at word 5, after four head words and one word of four bytes, so tail[3]
        // is word 8.
        vertex.u = std::bit_cast<float>(source.tail[3]);
        vertex.v = std::bit_cast<float>(source.tail[4]);
        vertex.colour = 0xFFFFFFFF;
        mesh.vertices.push_back(vertex);
    }
    // Indices are copied without a range check here; the cooked reader has already refused those
    // that name a missing vertex.
    mesh.indices.assign(attachment.indices.begin(), attachment.indices.end());
    return mesh;
}

} // namespace

SceneMesh ReadSkyDome(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NMSH"))
    {
        return CookedSkyDome(bytes);
    }
    DomeCursor file(bytes);
    // The file opens with a length and that many bytes, which are not used. A length of zero is
    // valid.
    file.skip(file.u32());
    const std::uint32_t vertexCount = file.u32();
    // Indices are 16 bits wide, so 65536 vertices, numbered 0 to 65535, are the most a face can
    // address. The limit also bounds the reservation below.
    if (vertexCount < 1 || vertexCount > 65536)
    {
        throw std::runtime_error("Unsupported sky dome vertex count");
    }
    SceneMesh mesh;
    mesh.vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i)
    {
        StaticSceneVertex vertex;
        vertex.x = file.finite();
        vertex.y = file.finite();
        vertex.z = file.finite();
        // These three floats are not kept, but they must be read to reach the texture coordinates,
        // and a nonfinite one still rejects the file.
        file.finite();
        file.finite();
        file.finite();
        vertex.u = file.finite();
        vertex.v = file.finite();
        vertex.colour = 0xFFFFFFFF;
        mesh.vertices.push_back(vertex);
    }
    const std::uint32_t faceCount = file.u32();
    // Each face takes three 2-byte indices. The 64-bit product cannot wrap, and checking it before
    // the reservation stops a false count from requesting a huge allocation.
    if (faceCount == 0 || std::uint64_t{faceCount} * 6 > file.remaining())
    {
        throw std::runtime_error("Unsupported sky dome face count");
    }
    mesh.indices.reserve(std::size_t{faceCount} * 3);
    for (std::uint64_t i = 0; i < std::uint64_t{faceCount} * 3; ++i)
    {
        const std::uint16_t index = file.u16();
        if (index >= vertexCount)
        {
            throw std::runtime_error("Sky dome index outside its vertex list");
        }
        mesh.indices.push_back(index);
    }
    // The first closing word may hold any value; only the second, the count of additional records,
    // must be zero.
    file.u32();
    if (file.u32() != 0)
    {
        throw std::runtime_error("Sky dome additional records are not supported");
    }
    if (file.remaining() != 0)
    {
        throw std::runtime_error("Unsupported trailing sky dome data");
    }
    return mesh;
}

ShadedVertex MakeShadedVertex(bool keepOwnColour, const ShadingPoint& point, const std::array<float, 16>& matrix)
{
    ShadedVertex vertex;
    vertex.position = point.position;
    if (keepOwnColour)
    {
        vertex.colour = point.colour;
        return vertex;
    }
    const float grey = 128.0f / 255.0f;
    vertex.colour = {grey, grey, grey};
    vertex.derived = 1;
    const auto m = [&](int row, int column) { return matrix[static_cast<std::size_t>(row * 4 + column)]; };
    // Cofactor (row, column) of the upper-left 3 x 3.
    const auto cofactor = [&](int row, int column) {
        // Picks the two rows, and below the two columns, that remain once the given one is struck
        // out: row 1 leaves 0 and 2.
        const int r0 = row == 0 ? 1 : 0;
        const int r1 = row == 2 ? 1 : 2;
        const int c0 = column == 0 ? 1 : 0;
        const int c1 = column == 2 ? 1 : 2;
        const float minor = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
        return ((row + column) % 2 == 0) ? minor : -minor;
    };
    const float determinant = m(0, 0) * cofactor(0, 0) + m(0, 1) * cofactor(0, 1) + m(0, 2) * cofactor(0, 2);
    // A matrix without an inverse leaves the normal at zero, while the grey colour and the derived
    // flag stay set.
    if (!std::isfinite(determinant) || determinant == 0.0f)
    {
        return vertex;
    }
    for (int row = 0; row < 3; ++row)
    {
        // Cofactors divided by the determinant form the inverse transpose, so each row sum is one
        // normal component. Scales 2, 4, 1 give determinant 8 and row sums 4, 2, 8, hence factors
        // 0.5, 0.25 and 1. The result is not brought back to unit length.
        vertex.normal[static_cast<std::size_t>(row)] =
            (cofactor(row, 0) + cofactor(row, 1) + cofactor(row, 2)) * 0.57735026f / determinant;
    }
    return vertex;
}

std::uint32_t PackRgb(float red, float green, float blue)
{
    return 0xFF000000u | std::uint32_t{ChannelByte(red)} << 16 | std::uint32_t{ChannelByte(green)} << 8 |
           ChannelByte(blue);
}

std::uint32_t RelightColour(std::uint32_t colour, float weight, const std::array<float, 3>& light)
{
    // NaN, infinite and negative weights all count as no added light.
    if (!std::isfinite(weight) || !(weight > 0.0f))
    {
        weight = 0.0f;
    }
    const auto channel = [&](int shift, float lightChannel) {
        // The old channel is scaled to about half before light is added: 255 with weight 0 becomes
        // 128. The old alpha is not used, as PackRgb sets it to 255.
        return static_cast<float>((colour >> shift) & 0xFF) / 255.0f * (128.0f / 255.0f) + weight * lightChannel;
    };
    return PackRgb(channel(16, light[0]), channel(8, light[1]), channel(0, light[2]));
}

float GreyLevel(float x, float y, float z)
{
    // Projects onto the (1, 1, 1) diagonal. There is no upper limit, so (1, 1, 1) gives about
    // 1.732.
    const float level = (x + y + z) * 0.57735026f;
    return std::isfinite(level) && level > 0.0f ? level : 0.0f;
}

std::array<float, 6> WorldLightColours(bool dimmed)
{
    if (!dimmed)
    {
        return {1, 1, 1, 1, 1, 1};
    }
    return {0.55f, 0.55f, 0.65f, 140.0f / 255.0f, 140.0f / 255.0f, 165.0f / 255.0f};
}

} // namespace native
