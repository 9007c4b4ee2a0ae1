/*
 * Moves a file without replacing an existing target, first by renameat2 and, where that is not
 * supported, by a hard link followed by an unlink. MoveFileWriteThrough adds the sync of the
 * target's folder, and each move is announced through TakeFileStep before the disk is touched.
 */
#include "platform/fs_move.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_steps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{

bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!TakeFileStep(FileStep::Rename))
    {
        return false;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    {
        if (errno == EEXIST)
        {
            // MoveFileExW reports an existing target this way, not as ERROR_FILE_EXISTS.
            SetLastError(kErrorAlreadyExists);
            return false;
        }
        // Only these two errors mean that the exclusive rename is unsupported; others are final.
        if (errno != EINVAL && errno != ENOSYS)
        {
            SetLastErrorFromErrno(errno);
            return false;
        }
        // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
        if (::link(from.c_str(), to.c_str()) != 0)
        {
            if (errno == EEXIST)
            {
                SetLastError(kErrorAlreadyExists);
            }
            else
            {
                SetLastErrorFromErrno(errno);
            }
            return false;
        }
        // The file now has both names. If the old one cannot be removed, the new one is taken
        // back.
        if (::unlink(from.c_str()) != 0)
        {
            const int err = errno;
            ::unlink(to.c_str());
            SetLastErrorFromErrno(err);
            return false;
        }
    }
    return true;
}

bool MoveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileNoReplace(from, to))
    {
        return false;
    }
    std::filesystem::path folder = to.parent_path();
    if (folder.empty())
    {
        // A bare name such as "c" has no parent path and lies in the current folder.
        folder = ".";
    }
    return SyncDirectory(folder);
}

} // namespace platform
