#include "platform/process.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST(Process, IdsNameTheRunningProcessAndThread)
{
    // The tests run on the process's first thread, whose kernel id is the process id.
    EXPECT_EQ(platform::CurrentThreadId(), platform::CurrentProcessId());
    std::uint32_t otherThread = 0;
    std::thread([&] { otherThread = platform::CurrentThreadId(); }).join();
    EXPECT_NE(otherThread, 0u);
    EXPECT_NE(otherThread, platform::CurrentProcessId());
}

} // namespace
