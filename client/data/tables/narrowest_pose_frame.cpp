/*
 * Scans the frames in ascending order and keeps the valid sample with the least extent in x; y and
 * z play no part in the choice.
 */
#include "client/data/tables/narrowest_pose_frame.h"

namespace native
{

float FindNarrowestPoseFrame(std::uint32_t partIndex, std::optional<std::uint32_t> lastFrame,
                             const std::function<PartPoseBounds(float frame)>& samplePose)
{
    if (partIndex >= 9 || !lastFrame)
    {
        return 0.0f;
    }
    std::optional<float> narrowest;
    std::uint32_t kept = 0;
    // The 64-bit counter lets the loop end for a last frame of 0xFFFFFFFF, where a 32-bit one
    // would wrap to 0.
    for (std::uint64_t frame = 0; frame <= *lastFrame; ++frame)
    {
        const PartPoseBounds bounds = samplePose(static_cast<float>(frame));
        if (!bounds.valid)
        {
            continue;
        }
        const float width = bounds.maxX - bounds.minX;
        // Only a strictly smaller width replaces the kept frame: the earliest of equals wins.
        if (!narrowest || width < *narrowest)
        {
            narrowest = width;
            kept = static_cast<std::uint32_t>(frame);
        }
    }
    return static_cast<float>(kept);
}

} // namespace native
