#include "platform/process_priority.h"

#include "platform/errors.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

bool EnterBackgroundProcessingMode()
{
    if (::setpriority(PRIO_PROCESS, 0, 19) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The idle disk class (IOPRIO_CLASS_IDLE << 13) for the whole process; a kernel without
    // it keeps the lowered processor priority alone.
    constexpr int kIoprioWhoProcess = 1;
    constexpr int kIoprioIdle = 3 << 13;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioIdle);
    return true;
}

} // namespace platform
