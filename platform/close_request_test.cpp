#include "platform/close_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>

namespace platform
{
namespace
{

bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Each signal, raised at this very process, leaves it running with the request kept: the
// first request wins and the descriptor a wait polls becomes readable.
TEST(CloseRequest, TheSignalsBecomeOneRequest)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        ASSERT_TRUE(InstallCloseRequestSignals());
        EXPECT_EQ(PendingCloseRequest(), 0);
        ASSERT_GE(CloseRequestDescriptor(), 0);
        EXPECT_FALSE(Readable(CloseRequestDescriptor()));
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(PendingCloseRequest(), signal);
        EXPECT_TRUE(Readable(CloseRequestDescriptor()));
        ASSERT_EQ(std::raise(signal == SIGHUP ? SIGTERM : SIGHUP), 0);
        EXPECT_EQ(PendingCloseRequest(), signal) << "the first request stays";
        RemoveCloseRequestSignals();
        EXPECT_EQ(PendingCloseRequest(), 0);
        EXPECT_EQ(CloseRequestDescriptor(), -1);
    }
    EXPECT_EQ(std::string(CloseRequestName(SIGTERM)), "SIGTERM");
    EXPECT_EQ(std::string(CloseRequestName(SIGINT)), "SIGINT");
    EXPECT_EQ(std::string(CloseRequestName(SIGHUP)), "SIGHUP");
}

// The handlers are one-shot: the same signal again ends the process as it would by default.
TEST(CloseRequest, ASecondSignalOfTheSameKindEndsTheProcess)
{
    EXPECT_EXIT(
        {
            InstallCloseRequestSignals();
            std::raise(SIGTERM);
            if (PendingCloseRequest() != SIGTERM)
            {
                std::_Exit(3);
            }
            std::raise(SIGTERM);
            std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace platform
