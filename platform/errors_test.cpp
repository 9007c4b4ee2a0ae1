/*
 * Pins down the errno translation, the per-thread last error and the texts built from codes. The
 * expected values are written out by hand for chosen cases, and a final sweep over errno numbers
 * ties the errno table to the text table.
 */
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
    // The rows cover each kind of outcome: success, a code in both families, a code in only one of
    // them with the generic failure for the other, and no row at all.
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
    // The new thread must start at success although its creator has just stored an error.
    std::thread other([] {
        EXPECT_EQ(GetLastError(), kErrorSuccess);
        SetLastError(kErrorAccessDenied);
    });
    // Joining first makes sure the other thread has stored its own code, so the check below would
    // notice a shared variable.
    other.join();
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(Errors, FailureTextHasTheCallersForm)
{
    EXPECT_EQ(Win32FailureText("CreateFileW", 5), "CreateFileW failed; Win32=5");
}

// Win32 codes are not errno values: 5 is EIO and 112 EHOSTDOWN, which is what a
// std::system_category would print for "access denied" and "disk full".
TEST(Errors, Win32CodesPrintAsWhatTheyAre)
{
    const struct
    {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {kErrorAccessDenied, "Access is denied."},
        {kErrorDiskFull, "There is not enough space on the disk."},
        {kErrorFileNotFound, "The system cannot find the file specified."},
        {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
        {99999, "Win32 error 99999"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Win32ErrorText(c.code), c.text);
        // what() joins the given prefix, a colon and the category's message, so this also covers
        // the path through Win32Category.
        const std::system_error error(static_cast<int>(c.code), Win32Category(), "Cannot save");
        EXPECT_EQ(std::string(error.what()), std::string("Cannot save: ") + c.text);
    }
    // Every code the errno table produces has its own text.
    for (int err = 1; err < 134; ++err)
    {
        // Errno numbers without a row give kErrorGenFailure, which has a text, so a failure here
        // points to a table code that lacks one.
        EXPECT_FALSE(Win32ErrorText(Win32CodeFromErrno(err)).starts_with("Win32 error")) << err;
    }
}

} // namespace
} // namespace platform
