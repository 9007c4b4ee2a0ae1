/*
 * Checks the viewport clamp with a bar of extent 300, at both edges and for viewport extents
 * outside the accepted range.
 */
#include "client/ui/status_minibar.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(StatusMinibarViewport, KeepsTheBarInsideOrAtTheFarEdge)
{
    struct Case
    {
        std::int32_t value;
        std::int32_t viewport;
        std::int32_t expected;
    };
    // With 300 in 1000 the largest start is 700, so 701 moves back by one; in 200 it is -100. The
    // last row uses the largest accepted viewport.
    const Case cases[] = {
        {10, 1000, 10}, {-5, 1000, 0}, {701, 1000, 700}, {700, 1000, 700}, {0, 200, -100}, {50, 32768, 50},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CheckStatusMinibarViewport(c.value, 300, c.viewport), c.expected) << c.value << " " << c.viewport;
    }
    for (const std::int32_t viewport : {0, -1, 32769})
    {
        try
        {
            CheckStatusMinibarViewport(0, 300, viewport);
            ADD_FAILURE() << viewport;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid original status-minibar viewport");
        }
    }
}

} // namespace
} // namespace native
