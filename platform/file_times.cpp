#include "platform/file_times.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform
{

std::uint64_t WindowsFileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds)
{
    constexpr std::int64_t kUnixEpochIn1601Seconds = 11644473600;
    const std::int64_t since1601 = seconds + kUnixEpochIn1601Seconds;
    if (since1601 < 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(since1601) * 10000000u + nanoseconds / 100u;
}

std::optional<FileTimes> QueryFileTimes(const std::filesystem::path& path)
{
    struct statx facts{};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &facts) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    FileTimes times;
    times.size = facts.stx_size;
    times.directory = S_ISDIR(facts.stx_mode);
    times.link = S_ISLNK(facts.stx_mode);
    times.lastWrite = WindowsFileTimeFromUnix(facts.stx_mtime.tv_sec, facts.stx_mtime.tv_nsec);
    // A rename changes the status-change time but not the birth time, so the birth time is the
    // one that survives a move into the object store.
    const statx_timestamp& created = (facts.stx_mask & STATX_BTIME) != 0 ? facts.stx_btime : facts.stx_ctime;
    times.creation = WindowsFileTimeFromUnix(created.tv_sec, created.tv_nsec);
    return times;
}

} // namespace platform
