#pragma once
// The durable steps of the file layer, counted: every write, every flush or folder sync and
// every rename it makes. A test hook sees each step before it happens and may fail it (as a
// full disk or a dying device would) or end the process there, so an interrupted update can
// be replayed at every single step instead of at moments chosen by timing.

#include <cstdint>

namespace platform
{

enum class FileStep
{
    Write,  // File::write, File::writeAt
    Sync,   // File::flush, SyncDirectory
    Rename, // ReplaceFileWriteThrough, MoveFileWriteThrough
};

// Called with the step and its number (1 for the first step of the process). Returning false
// fails that step with ERROR_WRITE_FAULT; the hook may also end the process. Runs on the
// thread that takes the step, so it must be safe to call from several threads.
using FileStepHook = bool (*)(FileStep step, std::uint64_t number);

// Installs the hook (nullptr: none); steps are counted with or without one.
void SetFileStepHook(FileStepHook hook);
std::uint64_t FileStepsTaken();

// For the layer's own files: counts the step and asks the hook. False: fail the step.
bool TakeFileStep(FileStep step);

} // namespace platform
