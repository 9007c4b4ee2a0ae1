/*
 * Measures the axis-aligned box of a model posed by one clip at one time. The clip's bones are
 * sampled once for the whole model, each part combines them with its own skeleton matrices as its
 * vertices ask for them, and the posed points of all parts widen one shared box.
 */
#include "client/world/model_pose_bounds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace native
{

PartPoseBounds SampleModelPartPose(const EntityModel& model, std::uint32_t clip, float time)
{
    std::vector<Matrix4> bones;
    // Without a usable clip the bone list stays empty, so every part gets zero matrix slots and
    // its vertices are measured unposed.
    if (clip < model.clips.size() && model.clips[clip] && !model.clips[clip]->bones.empty())
        bones = model.clips[clip]->sample(time);

    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    float low[3] = {kInfinity, kInfinity, kInfinity};
    float high[3] = {-kInfinity, -kInfinity, -kInfinity};
    for (const CharacterPart& part : model.parts)
    {
        // Each bone's skeleton matrix followed by its pose, made once per part.
        std::vector<std::optional<Matrix4>> skinned(std::min(bones.size(), part.mesh.inverseBind.size()));
        for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
        {
            float p[3] = {std::bit_cast<float>(vertex.head[0]), std::bit_cast<float>(vertex.head[1]),
                          std::bit_cast<float>(vertex.head[2])};
            const std::size_t bone = vertex.bones[0];
            if (bone < skinned.size())
            {
                if (!skinned[bone])
                    skinned[bone] = MultiplyMatrices(ToMatrix4(part.mesh.inverseBind[bone].m), bones[bone]);
                const Matrix4& m = *skinned[bone];
                float q[4];
                // Points are row vectors, so row 3 holds the translation: a matrix that doubles x
                // and lifts by 3 takes (1, 2, 1) to (2, 5, 1).
                for (int c = 0; c < 4; ++c)
                    q[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
                for (int c = 0; c < 3; ++c)
                    p[c] = q[c] / q[3];
            }
            for (int c = 0; c < 3; ++c)
            {
                // The running value comes first on purpose: std::min and std::max return their
                // first argument when the second is NaN, so such a coordinate leaves the box
                // alone.
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
        }
    }
    PartPoseBounds bounds{low[0], low[1], low[2], high[0], high[1], high[2], false};
    // With no vertices low stays at plus and high at minus infinity, so the comparison already
    // fails.
    bounds.valid = low[1] < high[1] && std::isfinite(low[1]) && std::isfinite(high[1]);
    return bounds;
}

std::optional<std::uint32_t> ModelPartLastFrame(const EntityModel& model, std::uint32_t clip)
{
    if (clip >= model.clips.size() || !model.clips[clip])
        return std::nullopt;
    return model.clips[clip]->lastFrame;
}

} // namespace native
