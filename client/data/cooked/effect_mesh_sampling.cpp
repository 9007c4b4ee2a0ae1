/*
 * Turns a key-framed effect mesh into the vertex list for one moment: pick the key frame at or
 * before the time, blend towards the next one, scale the positions. Texture coordinates are
 * blended but not scaled.
 */
#include "client/data/cooked/effect_asset_records.h"

#include <algorithm>

namespace native
{

std::vector<EffectMeshFrameVertex> SampleEffectMesh(const EffectMesh& mesh, float time, float scale)
{
    const std::vector<EffectMeshFrame>& frames = mesh.frames;
    if (frames.empty())
        return {};
    std::size_t i = 0;
    // Stops at the first key later than time - 2, or at the last key; the step back below then
    // undoes an overshoot. With keys 0, 10, 20 and time 15 it runs to 20, steps back to 10 and
    // blends with factor 0.5.
    while (i + 1 < frames.size() && !(static_cast<float>(frames[i].time) > time - 2.0f))
        ++i;
    if (static_cast<float>(frames[i].time) > time && i > 0)
        --i;
    std::vector<EffectMeshFrameVertex> result = frames[i].vertices;
    if (frames.size() == 1 || time >= static_cast<float>(frames.back().time) || i + 1 >= frames.size())
    {
        for (EffectMeshFrameVertex& vertex : result)
        {
            vertex.x *= scale;
            vertex.y *= scale;
            vertex.z *= scale;
        }
        return result;
    }
    const EffectMeshFrame& next = frames[i + 1];
    const float span = static_cast<float>(next.time) - static_cast<float>(frames[i].time);
    // Two key frames at the same time would divide by zero: the earlier one is shown.
    const float f = span != 0.0f ? (time - static_cast<float>(frames[i].time)) / span : 0.0f;
    const std::size_t count = std::min(result.size(), next.vertices.size());
    for (std::size_t v = 0; v < count; ++v)
    {
        EffectMeshFrameVertex& out = result[v];
        const EffectMeshFrameVertex& to = next.vertices[v];
        out.x = (out.x + (to.x - out.x) * f) * scale;
        out.y = (out.y + (to.y - out.y) * f) * scale;
        out.z = (out.z + (to.z - out.z) * f) * scale;
        out.u = out.u + (to.u - out.u) * f;
        out.v = out.v + (to.v - out.v) * f;
    }
    return result;
}

} // namespace native
