/*
 * Turns the bytes of an animated model or a motion record into a VaniModel or ManiAnimation. Both
 * public readers look at the leading tag first: cooked data goes to the cooked readers, and
 * anything else is parsed here in its original layout. That parsing runs front to back through one
 * ModelCursor, so the order of the reads is the file format and must not change. Counts are
 * checked before storage is sized from them, and a failure throws, so a caller never receives a
 * half-filled result.
 */
#include "client/world/animated_models.h"

#include "client/data/cooked/cooked_animated_models.h"
#include "client/data/cooked/cooked_container.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::size_t kVaniMaxBytes = 67108864;
// One vertex in one frame, as the vertex loop reads it: position 12, normal 12, colour 4, u 4 and
// v 4 bytes, together 36.
constexpr std::size_t kVaniVertexBytes = 36;

// Every read past the end names the offset the read started at.
class ModelCursor
{
  public:
    explicit ModelCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t u32()
    {
        // Joined low byte first by shifts, so neither the host's byte order nor the alignment
        // matters: 01 02 00 00 gives 513.
        const std::uint8_t* at = take(4);
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint16_t u16()
    {
        const std::uint8_t* at = take(2);
        return static_cast<std::uint16_t>(at[0] | at[1] << 8);
    }
    // The bits are taken as they are, so NaN and infinity get through; a caller that minds must
    // test for them.
    float f32() { return std::bit_cast<float>(u32()); }
    CookedVec3 vec3()
    {
        CookedVec3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    const std::uint8_t* take(std::size_t n)
    {
        // Compared with what is left instead of adding n to pos_, which could wrap for a huge n.
        // pos_ never passes the end, so left() cannot underflow.
        if (left() < n)
            throw std::runtime_error("Truncated animated model at " + std::to_string(pos_));
        const std::uint8_t* at = bytes_.data() + pos_;
        pos_ += n;
        return at;
    }
    std::size_t left() const { return bytes_.size() - pos_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

[[noreturn]] void BadCount(const char* what)
{
    throw std::runtime_error(std::string("Invalid animated model ") + what + " count");
}

VaniModel ReadOriginalVani(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kVaniMaxBytes)
        throw std::runtime_error("VANI model exceeds 64 MiB");
    ModelCursor in(bytes);
    VaniModel model;
    model.vectorA = in.vec3();
    model.value1 = in.f32();
    model.vectorB = in.vec3();
    model.vectorC = in.vec3();
    const std::int32_t meshCount = in.i32();
    model.frameCount = in.i32();
    model.value2 = in.u32();
    // A mesh needs at least 12 bytes (name length, face count, vertex count), so a count the input
    // cannot hold is refused before the reserve.
    if (meshCount < 0 || static_cast<std::uint64_t>(meshCount) * 12 > in.left())
        BadCount("mesh");
    if (static_cast<std::size_t>(meshCount) > kVaniMaxMeshes)
        throw std::runtime_error("VANI mesh budget exceeded");
    // The frame count is later multiplied as an unsigned number, so it must be positive once there
    // is a mesh. A model without meshes may carry any value.
    if (meshCount > 0 && model.frameCount <= 0)
        throw std::runtime_error("VANI model has meshes but no frames");

    // Summed over the whole model, so many modest meshes cannot together pass the budget.
    std::uint64_t frameVertices = 0;
    model.meshes.reserve(static_cast<std::size_t>(meshCount));
    for (std::int32_t m = 0; m < meshCount; ++m)
    {
        VaniMesh mesh;
        const std::int32_t nameLength = in.i32();
        // A length of zero or less means no texture name and takes no further bytes.
        if (nameLength > 0)
        {
            if (static_cast<std::size_t>(nameLength) > in.left())
                BadCount("texture name");
            const char* name = reinterpret_cast<const char*>(in.take(static_cast<std::size_t>(nameLength)));
            // The name ends at its first NUL, though the cursor has moved by the full stored
            // length.
            mesh.texture.assign(name, strnlen(name, static_cast<std::size_t>(nameLength)));
        }
        const std::int32_t faceCount = in.i32();
        // A face is three 16-bit indices, 6 bytes: 100 faces need 600 bytes.
        if (faceCount < 0 || static_cast<std::uint64_t>(faceCount) * 6 > in.left())
            BadCount("face");
        if (faceCount == 0)
            throw std::runtime_error("VANI mesh has no faces");
        mesh.indices.resize(static_cast<std::size_t>(faceCount) * 3);
        for (std::uint32_t& index : mesh.indices)
            index = in.u16();
        const std::int32_t vertexCount = in.i32();
        // Each frame stores its own copy of the vertices: 100 vertices in 20 frames make 2000
        // entries, or 72000 bytes. A negative count is taken as 0 here and refused next.
        const std::uint64_t perMesh = static_cast<std::uint64_t>(std::max(vertexCount, 0)) *
                                      static_cast<std::uint64_t>(model.frameCount);
        if (vertexCount <= 0 || perMesh * kVaniVertexBytes > bytes.size())
            throw std::runtime_error("Invalid VANI vertex count");
        frameVertices += perMesh;
        if (frameVertices > kVaniMaxFrameVertices)
            throw std::runtime_error("VANI frame vertex budget exceeded");
        // The indices come before the vertex count in the file, so they can only be checked now.
        for (const std::uint32_t index : mesh.indices)
            if (index >= static_cast<std::uint32_t>(vertexCount))
                throw std::runtime_error("VANI index outside its vertex buffer");
        mesh.vertexCount = vertexCount;
        mesh.frameVertices.resize(perMesh);
        mesh.normals.resize(perMesh);
        for (std::uint64_t v = 0; v < perMesh; ++v)
        {
            VaniFrameVertex& vertex = mesh.frameVertices[v];
            vertex.position = in.vec3();
            mesh.normals[v] = in.vec3();
            vertex.colour = in.u32();
            vertex.u = in.f32();
            vertex.v = in.f32();
            // Only texture coordinates are cleaned of NaN; positions and normals stay as stored.
            if (std::isnan(vertex.u))
                vertex.u = 0;
            if (std::isnan(vertex.v))
                vertex.v = 0;
        }
        model.meshes.push_back(std::move(mesh));
    }
    model.vectorD = in.vec3();
    model.vectorE = in.vec3();
    if (in.u32() != 0)
    {
        // The collision block is checked for size and skipped: the scene builds its own.
        const std::int32_t vertices = in.i32();
        if (vertices < 0 || static_cast<std::uint64_t>(vertices) * 12 > in.left())
            BadCount("collision vertex");
        in.take(static_cast<std::size_t>(vertices) * 12);
        const std::int32_t faces = in.i32();
        if (faces < 0 || static_cast<std::uint64_t>(faces) * 6 > in.left())
            BadCount("collision face");
        in.take(static_cast<std::size_t>(faces) * 6);
    }
    return model;
}

} // namespace

VaniModel ReadVaniModel(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NMSH"))
        return ReadCookedAnimatedModel(bytes);
    return ReadOriginalVani(bytes);
}

ManiAnimation ReadManiAnimation(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NMOT"))
        return ReadCookedModelMotion(bytes);
    // Nothing is allocated from the input, so the cursor's own check is enough: a short record
    // throws at the first field that does not fit, and bytes after the last field are ignored.
    ModelCursor in(bytes);
    ManiAnimation motion;
    motion.value01 = in.i32();
    motion.value02 = in.i32();
    motion.value03 = in.vec3();
    motion.value04 = in.f32();
    motion.value05 = in.f32();
    motion.value06 = in.f32();
    motion.value07 = in.i32();
    motion.value08 = in.i32();
    motion.value09 = in.vec3();
    motion.value10 = in.f32();
    motion.value11 = in.f32();
    motion.value12 = in.i32();
    motion.value13 = in.vec3();
    motion.value14 = in.f32();
    // Two 16-bit fields, at offsets 80 and 82, fill one four-byte slot, so the next vector starts
    // at 84.
    motion.value15 = in.u16();
    motion.value16 = in.u16();
    motion.value17 = in.vec3();
    motion.value18 = in.f32();
    motion.value19 = in.f32();
    motion.value20 = in.f32();
    return motion;
}

} // namespace native
