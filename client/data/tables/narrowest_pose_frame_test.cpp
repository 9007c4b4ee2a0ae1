#include "client/data/tables/narrowest_pose_frame.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace native
{
namespace pose_test
{

// A stand-in entity model: per part an optional last frame and the width of each frame
// (negative: the sample is not valid).
struct FakeModel
{
    std::map<std::uint32_t, std::vector<float>> widths;
    mutable std::vector<float> sampled;
};

std::optional<std::uint32_t> ModelPartLastFrame(const FakeModel& model, std::uint32_t part)
{
    const auto found = model.widths.find(part);
    if (found == model.widths.end())
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(found->second.size() - 1);
}

PartPoseBounds SampleModelPartPose(const FakeModel& model, std::uint32_t part, float time)
{
    model.sampled.push_back(time);
    const float width = model.widths.at(part).at(static_cast<std::size_t>(time));
    return {-1.0f, 0.0f, 0.0f, width - 1.0f, 2.0f, 3.0f, width >= 0.0f};
}

TEST(NarrowestPoseFrame, EarliestSmallestValidWidth)
{
    FakeModel model;
    model.widths[6] = {5, 4, 6, 2, 3, 9, 8, 2, 4};
    model.widths[1] = {7};
    model.widths[2] = {-1, 3, -1, 1, -1};
    model.widths[3] = {-1, -1};
    model.widths[9] = {1, 0};
    const struct
    {
        std::uint32_t part;
        float frame;
        std::size_t samples;
    } cases[] = {
        {6, 3.0f, 9}, // frames 3 and 7 tie; the earlier wins
        {1, 0.0f, 1}, // last frame 0 is sampled once
        {2, 3.0f, 5}, // invalid samples are skipped
        {3, 0.0f, 2}, // no valid sample
        {4, 0.0f, 0}, // no animation
        {9, 0.0f, 0}, // part index out of range, never sampled
    };
    for (const auto& c : cases)
    {
        model.sampled.clear();
        EXPECT_EQ(FindNarrowestPoseFrame(model, c.part), c.frame) << c.part;
        EXPECT_EQ(model.sampled.size(), c.samples) << c.part;
    }
}

} // namespace pose_test
} // namespace native
