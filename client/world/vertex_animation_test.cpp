#include "client/world/vertex_animation.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>

namespace native
{
namespace
{

// One vertex per frame; the frame's position x and normal z carry the value, so the written
// vertex shows which frames were mixed and by how much.
VertexAnimation Frames(std::initializer_list<std::pair<std::uint32_t, float>> frames, std::uint32_t duration)
{
    VertexAnimation animation;
    animation.duration = duration;
    for (const auto& [time, value] : frames)
        animation.frames.push_back({time, {{value, 1, 2}}, {{0, 0, value}}});
    return animation;
}

float X(const SkinnedMeshVertex& v)
{
    return std::bit_cast<float>(v.head[0]);
}
float NormalZ(const SkinnedMeshVertex& v)
{
    return std::bit_cast<float>(v.tail[2]);
}

TEST(VertexAnimation, MixesTheTwoFramesAroundTheTimeWithTheSearchLead)
{
    struct Case
    {
        VertexAnimation animation;
        float time;
        float expected;
        bool wrapped;
    };
    const Case cases[] = {
        // Frames at 0, 10, 20 and time 13: the search stops at frame 2, steps back to 1, u = 0.3.
        {Frames({{0, 0}, {10, 100}, {20, 200}}, 20), 13.0f, 130.0f, false},
        // Frames at 0, 1, 2, 3 and time 2.5: 2.5 - 2 lies below frame 1, so 1 to 2 with u = 1.5.
        {Frames({{0, 0}, {1, 10}, {2, 20}, {3, 30}}, 3), 2.5f, 25.0f, false},
        // At or after the last frame it is held exactly.
        {Frames({{0, 0}, {10, 100}}, 20), 15.0f, 100.0f, false},
        // Past the duration: the first frame, and the caller hears that it wrapped.
        {Frames({{0, 5}, {10, 100}}, 10), 10.5f, 5.0f, true},
        // Two frames at one time: the earlier one rather than a division by zero.
        {Frames({{0, 0}, {4, 40}, {4, 80}, {10, 100}}, 10), 4.0f, 40.0f, false},
    };
    for (const Case& c : cases)
    {
        SkinnedMeshVertex vertex;
        EXPECT_EQ(c.wrapped, c.animation.apply(c.time, &vertex, 1)) << c.time;
        EXPECT_FLOAT_EQ(c.expected, X(vertex)) << c.time;
        EXPECT_FLOAT_EQ(c.expected, NormalZ(vertex)) << c.time;
    }
}

TEST(VertexAnimation, WritesOnlyPositionsAndNormals)
{
    SkinnedMeshVertex vertex;
    vertex.head[3] = 0x3F800000; // weight 1
    vertex.bones = {1, 2, 3, 0};
    vertex.tail = {9, 9, 9, 0x3F000000, 0x3E800000, 7, 8}; // normal, u, v, weights
    const SkinnedMeshVertex before = vertex;
    Frames({{0, 3}}, 0).apply(0.0f, &vertex, 1);
    EXPECT_FLOAT_EQ(3.0f, X(vertex));
    EXPECT_EQ(before.head[3], vertex.head[3]);
    EXPECT_EQ(before.bones, vertex.bones);
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(before.tail[i], vertex.tail[i]) << i;

    // No frames: nothing written, no wrap.
    const SkinnedMeshVertex kept = vertex;
    EXPECT_FALSE(VertexAnimation{}.apply(100.0f, &vertex, 1));
    EXPECT_EQ(kept, vertex);
}

TEST(VertexAnimation, RefusesFramesThatDoNotFitTheMeshBeforeWriting)
{
    VertexAnimation animation = Frames({{0, 0}, {10, 100}}, 10);
    SkinnedMeshVertex vertices[2];
    const SkinnedMeshVertex untouched = vertices[0];
    // The selected frame holds one position for a mesh of two vertices.
    EXPECT_THROW(
        {
            try
            {
                animation.apply(0.0f, vertices, 2);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ("Vertex animation does not match its mesh", e.what());
                throw;
            }
        },
        std::runtime_error);
    // The frame it mixes towards is short: refused rather than read past its end.
    animation.frames[1].positions.clear();
    EXPECT_THROW(animation.apply(5.0f, vertices, 1), std::runtime_error);
    EXPECT_EQ(untouched, vertices[0]);
}

TEST(VertexAnimation, ComesFromTheMeshRecordsDurationAndFrameTimes)
{
    SkinnedMeshRecord record;
    EXPECT_TRUE(VertexAnimationOf(record).empty());
    record.value = 30;
    record.frames.push_back({0, {{1, 2, 3}}, {{0, 1, 0}}});
    record.frames.push_back({30, {{4, 5, 6}}, {{0, 0, 1}}});
    const VertexAnimation animation = VertexAnimationOf(record);
    EXPECT_EQ(30u, animation.duration);
    ASSERT_EQ(2u, animation.frames.size());
    EXPECT_EQ(30u, animation.frames[1].time);
    EXPECT_EQ(record.frames[1].positions, animation.frames[1].positions);
}

} // namespace
} // namespace native
