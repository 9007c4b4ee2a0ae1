/*
 * Reads the kernel's ids of the current process and calling thread as unsigned values.
 */
#include "platform/process.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

} // namespace platform
