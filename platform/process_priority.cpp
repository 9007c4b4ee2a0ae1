#include "platform/process_priority.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Linux keeps the nice value and the disk class per thread: a thread started later takes its
// starter's, so each thread running now is lowered by its own id.
bool LowerThread(pid_t thread)
{
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 19) != 0)
        return false;
    // The idle disk class (IOPRIO_CLASS_IDLE << 13); a kernel without it keeps the lowered
    // processor priority alone.
    constexpr int kIoprioWhoProcess = 1;
    constexpr int kIoprioIdle = 3 << 13;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(thread), kIoprioIdle);
    return true;
}

} // namespace

bool EnterBackgroundProcessingMode()
{
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    if (!LowerThread(self))
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // A thread started while the list is read may have been started by one not yet lowered:
    // the list is read again until it names no thread the last reading missed.
    std::set<pid_t> lowered{self};
    for (bool more = true; more;)
    {
        more = false;
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr)
            break;
        while (const dirent* entry = ::readdir(tasks))
        {
            const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
            // A thread that ended since the reading is no failure of the others.
            if (thread > 0 && lowered.insert(thread).second)
            {
                LowerThread(thread);
                more = true;
            }
        }
        ::closedir(tasks);
    }
    return true;
}

} // namespace platform
