/*
 * Writes text to standard output or, when that descriptor is closed, to the controlling terminal,
 * and goes on until all bytes are taken or a write fails.
 */
#include "platform/console.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
namespace
{

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty())
    {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return false;
        }
        // A write may take only part of the text, so the rest goes round again.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool WriteConsoleText(std::string_view text)
{
    // This fails only for a closed descriptor; a failed write to an open one does not fall back to
    // the terminal.
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1)
    {
        return WriteAll(STDOUT_FILENO, text);
    }
    int terminal;
    do
    {
        terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (terminal < 0 && errno == EINTR);
    if (terminal < 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    const bool written = WriteAll(terminal, text);
    ::close(terminal);
    return written;
}

} // namespace platform
