/*
 * Covers both reset modes on one thread, then a hand-over between two threads.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST(Event, AutoResetIsConsumedManualStaysSet)
{
    platform::Event automatic(platform::Event::Reset::Auto);
    EXPECT_FALSE(automatic.wait(0));
    automatic.set();
    EXPECT_TRUE(automatic.wait(0));
    // The wait before this one consumed the signal.
    EXPECT_FALSE(automatic.wait(0));

    platform::Event manual(platform::Event::Reset::Manual);
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    // Returns at once, since waiting leaves a manual event set.
    EXPECT_TRUE(manual.wait(platform::Event::kInfinite));
    manual.reset();
    EXPECT_FALSE(manual.isSet());
    EXPECT_FALSE(manual.wait(1));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    platform::Event request(platform::Event::Reset::Auto);
    platform::Event done(platform::Event::Reset::Manual);
    std::thread writer(
        [&]
        {
            request.wait(platform::Event::kInfinite);
            done.set();
        });
    // May run before the writer waits; the word keeps the signal, so either order works.
    request.set();
    EXPECT_TRUE(done.wait(platform::Event::kInfinite));
    writer.join();
}

} // namespace
