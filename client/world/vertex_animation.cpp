#include "client/world/vertex_animation.h"

#include <bit>
#include <stdexcept>

namespace native
{
namespace
{

bool Matches(const VertexAnimationFrame& frame, std::uint64_t count)
{
    return frame.positions.size() == count && frame.normals.size() == count;
}

// The vertex layout: position in words 0..2 of the head, normal in words 0..2 of the tail.
void Write(SkinnedMeshVertex& vertex, const CookedVec3& position, const CookedVec3& normal)
{
    vertex.head[0] = std::bit_cast<std::uint32_t>(position.x);
    vertex.head[1] = std::bit_cast<std::uint32_t>(position.y);
    vertex.head[2] = std::bit_cast<std::uint32_t>(position.z);
    vertex.tail[0] = std::bit_cast<std::uint32_t>(normal.x);
    vertex.tail[1] = std::bit_cast<std::uint32_t>(normal.y);
    vertex.tail[2] = std::bit_cast<std::uint32_t>(normal.z);
}

CookedVec3 Mix(const CookedVec3& a, const CookedVec3& b, float u)
{
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

} // namespace

bool VertexAnimation::apply(float time, SkinnedMeshVertex* vertices, std::uint64_t count) const
{
    if (frames.empty())
        return false;
    // The duration is compared as the signed value the file stores.
    const bool wrapped = double(time) > double(static_cast<std::int32_t>(duration));
    if (wrapped)
        time = 0.0f;

    // The search runs two time units ahead, then steps back when it went past the time.
    const std::size_t last = frames.size() - 1;
    std::size_t i = 0;
    while (i < last && float(frames[i].time) <= time - 2.0f)
        ++i;
    if (i > 0 && float(frames[i].time) > time)
        --i;

    const VertexAnimationFrame& from = frames[i];
    if (!Matches(from, count))
        throw std::runtime_error("Vertex animation does not match its mesh");
    if (float(frames[last].time) > time && i != last)
    {
        const VertexAnimationFrame& to = frames[i + 1];
        if (!Matches(to, count))
            throw std::runtime_error("Vertex animation does not match its mesh");
        // Two frames at the same time would divide by zero: the earlier one is shown.
        const double span = double(to.time) - double(from.time);
        const float u = span != 0.0 ? static_cast<float>((double(time) - double(from.time)) / span) : 0.0f;
        for (std::uint64_t j = 0; j < count; ++j)
            Write(vertices[j], Mix(from.positions[j], to.positions[j], u),
                  Mix(from.normals[j], to.normals[j], u));
    }
    else
    {
        for (std::uint64_t j = 0; j < count; ++j)
            Write(vertices[j], from.positions[j], from.normals[j]);
    }
    return wrapped;
}

VertexAnimation VertexAnimationOf(const SkinnedMeshRecord& mesh)
{
    VertexAnimation out;
    if (mesh.frames.empty())
        return out;
    out.duration = static_cast<std::uint32_t>(mesh.value);
    out.frames.reserve(mesh.frames.size());
    for (const SkinnedMeshFrame& frame : mesh.frames)
        out.frames.push_back({static_cast<std::uint32_t>(frame.value), frame.positions, frame.normals});
    return out;
}

} // namespace native
