#pragma once
// The animation frame at which one part of an animated model is narrowest (smallest extent
// in x), taken by callers as the part's resting shape.

#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

// What sampling a posed model part gives: its bounds and whether they are valid.
struct PartPoseBounds
{
    float minX = 0.0f;
    float minY = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    float maxZ = 0.0f;
    bool valid = false;
};

// Samples frames 0 to lastFrame (nothing: the part has no animation) and returns the earliest
// frame of the smallest width, or 0 when no sample is valid or the part index is 9 or more.
float FindNarrowestPoseFrame(std::uint32_t partIndex, std::optional<std::uint32_t> lastFrame,
                             const std::function<PartPoseBounds(float frame)>& samplePose);

// The same for an entity model of the character assets, found through the model's own
// ModelPartLastFrame(model, part) and SampleModelPartPose(model, part, time).
template <typename Model> float FindNarrowestPoseFrame(const Model& model, std::uint32_t partIndex)
{
    if (partIndex >= 9)
    {
        return 0.0f;
    }
    return FindNarrowestPoseFrame(partIndex, ModelPartLastFrame(model, partIndex),
                                  [&](float frame) { return SampleModelPartPose(model, partIndex, frame); });
}

} // namespace native
