/*
 * Numbers the durable file steps and lets an installed hook fail them; hook and counter are
 * atomics shared by all threads.
 */
#include "platform/fs_steps.h"

#include "platform/errors.h"

#include <atomic>

namespace platform
{
namespace
{

std::atomic<FileStepHook> g_hook{nullptr};
std::atomic<std::uint64_t> g_steps{0};

} // namespace

void SetFileStepHook(FileStepHook hook)
{
    g_hook.store(hook);
}

std::uint64_t FileStepsTaken()
{
    return g_steps.load();
}

bool TakeFileStep(FileStep step)
{
    // fetch_add returns the old count, so the first step is number 1.
    const std::uint64_t number = g_steps.fetch_add(1) + 1;
    const FileStepHook hook = g_hook.load();
    if (hook != nullptr && !hook(step, number))
    {
        SetLastError(kErrorWriteFault);
        return false;
    }
    return true;
}

} // namespace platform
