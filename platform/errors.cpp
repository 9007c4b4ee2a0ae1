/*
 * Translates errno values into Win32 and Winsock codes, keeps one last-error value per thread and
 * words the codes as text. Both translations look up the same table row and differ in the column
 * they read and in the generic code they fall back to. A failing call normally goes through
 * SetLastErrorFromErrno, which translates, stores and returns the code in one step. The error
 * category hands its messages to Win32ErrorText, so a thrown std::system_error and a printed text
 * word a code alike.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform
{
namespace
{

// Each thread starts at success and sees only its own failures. Nothing here clears the value
// after a later success, so it means something only right after a call that reported failure.
thread_local std::uint32_t lastError = kErrorSuccess;

// One errno with its code in both families. Zero can serve as the "no code" mark because the
// lookups answer errno 0 before they reach the table.
struct ErrnoRow
{
    int err;
    std::uint32_t win32;
    std::uint32_t winsock;
};

// The one table from errno to the codes callers print. A zero column means "no specific
// code in that family": the family's generic failure is used instead.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kErrorFileNotFound, 0},
    {ENOTDIR, kErrorPathNotFound, 0},
    {EMFILE, kErrorTooManyOpenFiles, kWsaEmfile},
    {ENFILE, kErrorTooManyOpenFiles, kWsaEmfile},
    {EACCES, kErrorAccessDenied, kWsaEacces},
    {EPERM, kErrorAccessDenied, kWsaEacces},
    {EISDIR, kErrorAccessDenied, 0},
    {EBADF, kErrorInvalidHandle, kWsaEnotsock},
    {ENOMEM, kErrorNotEnoughMemory, kWsaEnobufs},
    {EROFS, kErrorWriteProtect, 0},
    {EXDEV, kErrorNotSameDevice, 0},
    {EBUSY, kErrorSharingViolation, 0},
    {ETXTBSY, kErrorSharingViolation, 0},
    {EEXIST, kErrorFileExists, 0},
    {EINVAL, kErrorInvalidParameter, kWsaEinval},
    {EPIPE, kErrorBrokenPipe, kWsaEconnreset},
    {ENOSPC, kErrorDiskFull, 0},
    {EDQUOT, kErrorDiskFull, 0},
    {ENAMETOOLONG, kErrorFilenameExcedRange, 0},
    {ENOTEMPTY, kErrorDirNotEmpty, 0},
    {EILSEQ, kErrorNoUnicodeTranslation, 0},
    {ENOTSUP, kErrorNotSupported, 0},
    {EINTR, 0, kWsaEintr},
    {EAGAIN, 0, kWsaEwouldblock},
    {EINPROGRESS, 0, kWsaEinprogress},
    {EALREADY, 0, kWsaEinprogress},
    {ENOTSOCK, kErrorInvalidHandle, kWsaEnotsock},
    {EMSGSIZE, 0, kWsaEmsgsize},
    {EAFNOSUPPORT, 0, kWsaEafnosupport},
    {EADDRINUSE, 0, kWsaEaddrinuse},
    {EADDRNOTAVAIL, 0, kWsaEaddrnotavail},
    {ENETDOWN, 0, kWsaEnetdown},
    {ENETUNREACH, 0, kWsaEnetunreach},
    {ECONNABORTED, 0, kWsaEconnaborted},
    {ECONNRESET, 0, kWsaEconnreset},
    {ENOBUFS, kErrorNotEnoughMemory, kWsaEnobufs},
    {EISCONN, 0, kWsaEisconn},
    {ENOTCONN, 0, kWsaEnotconn},
    {ETIMEDOUT, kErrorTimeout, kWsaEtimedout},
    {ECONNREFUSED, 0, kWsaEconnrefused},
    {EHOSTUNREACH, 0, kWsaEhostunreach},
    {EHOSTDOWN, 0, kWsaEhostunreach},
};

// The text is a string literal, so rows can be constant data that owns nothing.
struct TextRow
{
    std::uint32_t code;
    const char* text;
};

// The texts of the codes this layer sets, as the system words them.
constexpr TextRow kTextTable[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrorWriteProtect, "The media is write protected."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorFilenameExcedRange, "The filename or extension is too long."},
    {kErrorBadFileType, "The file type being saved or retrieved has been blocked."},
    {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrorInvalidFlags, "Invalid flags."},
    {kErrorNoUnicodeTranslation,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
};

// Lets std::system_error carry a Win32 code. The code travels as an int and is cast back to
// unsigned before the text lookup.
class Win32ErrorCategory final : public std::error_category
{
  public:
    const char* name() const noexcept override { return "Win32"; }
    std::string message(int code) const override { return Win32ErrorText(static_cast<std::uint32_t>(code)); }
};

// Returns the first row for this errno, or null when there is none, so a second row for the same
// errno would have no effect. The pointer refers to constant data and stays valid.
const ErrnoRow* FindRow(int err)
{
    for (const ErrnoRow& row : kErrnoTable)
    {
        if (row.err == err)
        {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::uint32_t GetLastError()
{
    return lastError;
}

void SetLastError(std::uint32_t code)
{
    lastError = code;
}

std::uint32_t Win32CodeFromErrno(int err)
{
    // Zero has no row, so without this check success would come out as kErrorGenFailure.
    if (err == 0)
    {
        return kErrorSuccess;
    }
    const ErrnoRow* row = FindRow(err);
    // A missing row and a zero column end the same way: EDOM has no row and ECONNRESET has a zero
    // here, and both give 31.
    return row != nullptr && row->win32 != 0 ? row->win32 : kErrorGenFailure;
}

std::uint32_t WinsockCodeFromErrno(int err)
{
    if (err == 0)
    {
        return kErrorSuccess;
    }
    const ErrnoRow* row = FindRow(err);
    // Same rule with the other column: ENOENT has a row but a zero for Winsock, so it gives 10107,
    // while EACCES gives 10013.
    return row != nullptr && row->winsock != 0 ? row->winsock : kWsaSyscallFailure;
}

// Takes the errno as an argument, so a caller can save it first and run cleanup that may change
// errno. Passing 0 stores success.
std::uint32_t SetLastErrorFromErrno(int err)
{
    const std::uint32_t code = Win32CodeFromErrno(err);
    SetLastError(code);
    return code;
}

// Step "CreateFileW" with code 5 gives "CreateFileW failed; Win32=5". The code is passed in and
// the thread's last error is not read.
std::string Win32FailureText(std::string_view step, std::uint32_t code)
{
    std::string text(step);
    text += " failed; Win32=";
    text += std::to_string(code);
    return text;
}

std::string Win32ErrorText(std::uint32_t code)
{
    // A code that the errno table can yield needs a row in the text table too, or callers get only
    // the numbered form below.
    for (const TextRow& row : kTextTable)
    {
        if (row.code == code)
        {
            return row.text;
        }
    }
    return "Win32 error " + std::to_string(code);
}

const std::error_category& Win32Category()
{
    // Error categories compare by address, so there must be a single instance. The function-local
    // static is built on first use, and that is thread-safe.
    static const Win32ErrorCategory category;
    return category;
}

} // namespace platform
