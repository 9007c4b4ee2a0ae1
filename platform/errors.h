#pragma once
// Windows error codes as the callers print them, and the one errno -> code table.
// Every call of this layer that fails sets the thread's last error the way its Windows
// counterpart would, so that "<step> failed; Win32=<code>" texts stay meaningful.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace platform
{

// Win32 codes the callers name.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorWriteProtect = 19;
inline constexpr std::uint32_t kErrorNotSameDevice = 17;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorHandleEof = 38;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;
inline constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;
inline constexpr std::uint32_t kErrorInvalidFlags = 1004;
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorBadFileType = 222;
inline constexpr std::uint32_t kErrorFileTooLarge = 223;
inline constexpr std::uint32_t kErrorCantResolveFilename = 1921;

// Winsock codes the callers name.
inline constexpr std::uint32_t kWsaEintr = 10004;
inline constexpr std::uint32_t kWsaEacces = 10013;
inline constexpr std::uint32_t kWsaEinval = 10022;
inline constexpr std::uint32_t kWsaEmfile = 10024;
inline constexpr std::uint32_t kWsaEwouldblock = 10035;
inline constexpr std::uint32_t kWsaEinprogress = 10036;
inline constexpr std::uint32_t kWsaEnotsock = 10038;
inline constexpr std::uint32_t kWsaEmsgsize = 10040;
inline constexpr std::uint32_t kWsaEafnosupport = 10047;
inline constexpr std::uint32_t kWsaEaddrinuse = 10048;
inline constexpr std::uint32_t kWsaEaddrnotavail = 10049;
inline constexpr std::uint32_t kWsaEnetdown = 10050;
inline constexpr std::uint32_t kWsaEnetunreach = 10051;
inline constexpr std::uint32_t kWsaEconnaborted = 10053;
inline constexpr std::uint32_t kWsaEconnreset = 10054;
inline constexpr std::uint32_t kWsaEnobufs = 10055;
inline constexpr std::uint32_t kWsaEisconn = 10056;
inline constexpr std::uint32_t kWsaEnotconn = 10057;
inline constexpr std::uint32_t kWsaEtimedout = 10060;
inline constexpr std::uint32_t kWsaEconnrefused = 10061;
inline constexpr std::uint32_t kWsaEhostunreach = 10065;
// Any other failure of a system call.
inline constexpr std::uint32_t kWsaSyscallFailure = 10107;

// The thread's last error (GetLastError / SetLastError).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The one mapping table from errno to the Windows codes. An errno without a Windows
// counterpart maps to kErrorGenFailure / kWsaSyscallFailure; 0 maps to success.
std::uint32_t Win32CodeFromErrno(int err);
std::uint32_t WinsockCodeFromErrno(int err);

// Sets the thread's last error from errno and returns the Win32 code.
std::uint32_t SetLastErrorFromErrno(int err);

// "<step> failed; Win32=<code>" with the given code.
std::string Win32FailureText(std::string_view step, std::uint32_t code);

// The system's text of a Win32 code this layer produces ("Access is denied."); other codes
// read "Win32 error <code>". Win32 codes are not errno values: formatting one through
// std::system_category here would name an unrelated errno.
std::string Win32ErrorText(std::uint32_t code);
// The category for std::system_error carrying a Win32 code; message() is Win32ErrorText.
const std::error_category& Win32Category();

} // namespace platform
