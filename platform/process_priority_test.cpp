#include "platform/process_priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

int NiceOf(pid_t thread)
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// The lowering lasts for the process, so it runs in a child of its own: a thread that was
// running before the call, the calling thread and a thread started after it all end at nice 19.
TEST(ProcessPriority, BackgroundModeLowersThreadsRunningBeforeTheCallAndThoseStartedAfter)
{
    EXPECT_EXIT(
        {
            std::atomic<pid_t> earlier{0};
            std::atomic<bool> lowered{false};
            std::thread before(
                [&]
                {
                    earlier = static_cast<pid_t>(::syscall(SYS_gettid));
                    while (!lowered)
                        std::this_thread::yield();
                });
            while (earlier == 0)
                std::this_thread::yield();
            const bool entered = platform::EnterBackgroundProcessingMode();
            const int earlierNice = NiceOf(earlier);
            lowered = true;
            before.join();
            int later = -1;
            std::thread after([&] { later = NiceOf(static_cast<pid_t>(::syscall(SYS_gettid))); });
            after.join();
            const int selfNice = NiceOf(static_cast<pid_t>(::syscall(SYS_gettid)));
            std::exit(entered && earlierNice == 19 && selfNice == 19 && later == 19 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
