#include "platform/errors.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

namespace platform
{
namespace
{

TEST(Errors, ErrnoMapsToTheCodesCallersPrint)
{
    struct Case
    {
        int err;
        std::uint32_t win32;
        std::uint32_t winsock;
    };
    const Case cases[] = {
        {0, kErrorSuccess, kErrorSuccess},
        {ENOENT, kErrorFileNotFound, kWsaSyscallFailure},
        {EACCES, kErrorAccessDenied, kWsaEacces},
        {EEXIST, kErrorFileExists, kWsaSyscallFailure},
        {ENOSPC, kErrorDiskFull, kWsaSyscallFailure},
        {ECONNREFUSED, kErrorGenFailure, kWsaEconnrefused},
        {ETIMEDOUT, kErrorTimeout, kWsaEtimedout},
        {EAGAIN, kErrorGenFailure, kWsaEwouldblock},
        {ECONNRESET, kErrorGenFailure, kWsaEconnreset},
        {EDOM, kErrorGenFailure, kWsaSyscallFailure}, // nothing to map to
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Win32CodeFromErrno(c.err), c.win32) << c.err;
        EXPECT_EQ(WinsockCodeFromErrno(c.err), c.winsock) << c.err;
    }
}

TEST(Errors, LastErrorIsPerThread)
{
    EXPECT_EQ(SetLastErrorFromErrno(ENOENT), kErrorFileNotFound);
    std::thread other([] {
        EXPECT_EQ(GetLastError(), kErrorSuccess);
        SetLastError(kErrorAccessDenied);
    });
    other.join();
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(Errors, FailureTextHasTheCallersForm)
{
    EXPECT_EQ(Win32FailureText("CreateFileW", 5), "CreateFileW failed; Win32=5");
}

} // namespace
} // namespace platform
