/*
 * Finds the program's own path, the user's standard folders and the temporary folder on Linux. A
 * standard folder is looked up in steps, from the most specific setting to a default under the
 * home folder, and the first usable answer wins. The executable path can be replaced for tests;
 * that override is the only state kept, and a mutex guards it. Everything else is read afresh on
 * each call, so changes to the environment take effect at once.
 */
#include "platform/folders.h"

#include "platform/errors.h"
#include "platform/fs.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

std::mutex executableMutex;
std::optional<std::filesystem::path> executableOverride;

// An environment folder counts only when set to an absolute path, as the XDG rules say.
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* name)
{
    // An unset, empty or relative value gives the same empty answer, so callers simply move on to
    // their next source.
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
    {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// HOME wins over the account database, so a user can redirect all the folders derived from it.
std::optional<std::filesystem::path> HomeFolder()
{
    if (std::optional<std::filesystem::path> home = AbsoluteFromEnvironment("HOME"))
    {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so both
    // must be checked. The strings in entry live in buffer, and the path is copied out before that
    // goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
    {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

// The folder named by `variable` in user-dirs.dirs (in $XDG_CONFIG_HOME or ~/.config): a
// "$HOME/..." or absolute value, as xdg-user-dirs writes it; anything else does not count.
std::optional<std::filesystem::path> FolderFromUserDirs(const std::filesystem::path& home,
                                                        std::string_view variable)
{
    std::filesystem::path config = AbsoluteFromEnvironment("XDG_CONFIG_HOME").value_or(home / ".config");
    std::FILE* file = std::fopen((config / "user-dirs.dirs").c_str(), "r");
    if (file == nullptr)
    {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> found;
    char line[4096];
    // The whole file is read, so the last line for the variable decides, and an unusable last line
    // cancels an earlier good one.
    while (std::fgets(line, sizeof line, file) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        {
            text.pop_back();
        }
        const std::string key = std::string(variable) + "=";
        if (text.rfind(key, 0) != 0)
        {
            continue;
        }
        std::string value = text.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
            value = value.substr(1, value.size() - 2);
        }
        // The character after $HOME must be a slash or the end, so $HOMEDIR/x is not taken for the
        // home folder.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        {
            // "$HOME/Pics" gives home / "Pics". The slash is skipped as well, because appending
            // "/Pics" to a path would replace the home folder instead of extending it.
            found = home / value.substr(value.size() > 5 ? 6 : 5);
        }
        else if (!value.empty() && value[0] == '/')
        {
            found = std::filesystem::path(value);
        }
        else
        {
            found.reset();
        }
    }
    std::fclose(file);
    return found;
}

} // namespace

std::optional<std::filesystem::path> ExecutablePath()
{
    {
        // The inner block releases the lock before the link is read.
        std::lock_guard lock(executableMutex);
        if (executableOverride)
        {
            return executableOverride;
        }
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        SetLastErrorFromErrno(error.value());
        return std::nullopt;
    }
    return path;
}

// Passing nullopt removes the override and brings back the real lookup.
void SetExecutablePathForTesting(std::optional<std::filesystem::path> path)
{
    std::lock_guard lock(executableMutex);
    executableOverride = std::move(path);
}

std::optional<std::filesystem::path> KnownFolderPath(KnownFolder folder, bool create)
{
    const char* variable = nullptr;
    const char* underHome = nullptr;
    // Each case must set both strings, since the code below uses them without a null check.
    switch (folder)
    {
    case KnownFolder::LocalAppData:
        variable = "XDG_DATA_HOME";
        underHome = ".local/share";
        break;
    case KnownFolder::RoamingAppData:
        variable = "XDG_CONFIG_HOME";
        underHome = ".config";
        break;
    case KnownFolder::Documents:
        variable = "XDG_DOCUMENTS_DIR";
        underHome = "Documents";
        break;
    case KnownFolder::Pictures:
        variable = "XDG_PICTURES_DIR";
        underHome = "Pictures";
        break;
    case KnownFolder::Desktop:
        variable = "XDG_DESKTOP_DIR";
        underHome = "Desktop";
        break;
    }
    std::optional<std::filesystem::path> path = AbsoluteFromEnvironment(variable);
    // The user-dirs file is consulted only for these two folders, and only when the variable gave
    // nothing.
    if (!path && (folder == KnownFolder::Pictures || folder == KnownFolder::Desktop))
    {
        if (std::optional<std::filesystem::path> home = HomeFolder())
        {
            path = FolderFromUserDirs(*home, variable);
        }
    }
    if (!path)
    {
        std::optional<std::filesystem::path> home = HomeFolder();
        if (!home)
        {
            // No system call reports this case, so the error code is set by hand.
            SetLastError(kErrorPathNotFound);
            return std::nullopt;
        }
        path = *home / underHome;
    }
    if (create && !CreateFolders(*path))
    {
        return std::nullopt;
    }
    return path;
}

std::optional<std::filesystem::path> TempFolder()
{
    std::string folder = "/tmp";
    // An empty TMPDIR counts as unset, but a relative one is accepted as it is.
    if (const char* value = std::getenv("TMPDIR"); value != nullptr && value[0] != '\0')
    {
        folder = value;
    }
    // Trailing slashes go, so "/var/tmp//" becomes "/var/tmp", while the size check keeps a lone
    // "/" whole.
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    return std::filesystem::path(folder);
}

} // namespace platform
