#include "platform/waitable_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <unistd.h>

namespace platform
{
namespace
{

TEST(WaitableTimer, ReportsTheFirstReadyObjectThenInputThenTimeout)
{
    std::optional<WaitableTimer> timer = WaitableTimer::Create(true);
    ASSERT_TRUE(timer.has_value());
    int input[2];
    ASSERT_EQ(::pipe(input), 0);

    // Nothing armed, no input: a zero time-out returns at once.
    const std::array<int, 1> objects{timer->fd()};
    EXPECT_EQ(WaitForObjectsOrInput(objects, 0, input[0]), kWaitTimeout);

    ASSERT_EQ(::write(input[1], "x", 1), 1);
    EXPECT_EQ(WaitForObjectsOrInput(objects, 0, input[0]), kWaitObject0 + 1);

    // A due time of one unit has passed by the time the wait runs; it wins over input.
    ASSERT_TRUE(timer->setRelative(1));
    EXPECT_EQ(WaitForObjectsOrInput(objects, 1000, input[0]), kWaitObject0);
    timer->reset();
    EXPECT_EQ(WaitForObjectsOrInput(objects, 0, -1), kWaitTimeout);

    ::close(input[0]);
    ::close(input[1]);
}

} // namespace
} // namespace platform
