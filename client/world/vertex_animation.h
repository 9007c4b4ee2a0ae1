#pragma once
// The per-vertex animation an item mesh (.3DO) may carry: frames of positions and normals at
// increasing times. Applying it writes into the mesh's 48-byte vertices as the renderer uploads
// them and touches only their positions and normals.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <vector>

namespace native
{

struct VertexAnimationFrame
{
    std::uint32_t time = 0;
    std::vector<CookedVec3> positions; // one per mesh vertex
    std::vector<CookedVec3> normals;   // one per mesh vertex
};

struct VertexAnimation
{
    std::uint32_t duration = 0; // in the animation's own time units; 0 without an animation
    std::vector<VertexAnimationFrame> frames;

    bool empty() const { return frames.empty(); }

    // Writes the positions and normals between the two frames around the time into
    // vertices[0..count). A time beyond the duration shows the first frame and returns true
    // (the caller restarts its clock); without frames nothing is written. Throws
    // std::runtime_error "Vertex animation does not match its mesh" when a frame it reads does not
    // hold count positions and normals; nothing is written then.
    bool apply(float time, SkinnedMeshVertex* vertices, std::uint64_t count) const;
};

// The animation stored with a mesh record: its value is the duration, each frame's value its time.
VertexAnimation VertexAnimationOf(const SkinnedMeshRecord& mesh);

} // namespace native
