/*
 * Tells a managed install from any other by where the executable sits, and picks the settings
 * folder from that answer. Nothing is remembered between calls, so each one reads the executable
 * path and the disk again. Failures reach callers as false or an empty path, not as an error.
 */
#include "client/foundation/settings_folders.h"

#include "client/foundation/session_log.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <string>

namespace native
{
namespace
{

// Paths are built for a buffer of this many UTF-16 units, the terminating NUL included.
constexpr std::size_t kPathBufferCharacters = 1040;

// Folds only A to Z and compares all other bytes exactly, so the result does not depend on the
// locale.
bool SettingsFoldersEqualsIgnoringAsciiCase(const std::string& text, std::string_view expected)
{
    if (text.size() != expected.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
        char e = expected[i];
        if (e >= 'A' && e <= 'Z')
        {
            e = static_cast<char>(e - 'A' + 'a');
        }
        if (c != e)
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsLauncherManagedInstall()
{
    const std::optional<std::filesystem::path> executable = platform::ExecutablePath();
    // The limit includes the NUL, so 1039 units still pass and 1040 do not.
    if (!executable || executable->empty() || platform::PathLengthInUtf16Units(*executable) >= kPathBufferCharacters)
    {
        return false;
    }
    const std::filesystem::path folder = executable->parent_path();
    if (!SettingsFoldersEqualsIgnoringAsciiCase(folder.filename().native(), "Runtime"))
    {
        return false;
    }
    // An entry whose kind cannot be determined counts as absent.
    const platform::EntryKind release = platform::QueryEntryKind(folder / "release");
    // A file named release rules out a managed install just as a folder does.
    return release == platform::EntryKind::None || release == platform::EntryKind::Unknown;
}

std::filesystem::path LocalServiceFolderPath()
{
    return LocalServiceFolder().value_or(std::filesystem::path());
}

std::filesystem::path SettingsFolderPath()
{
    if (IsLauncherManagedInstall())
    {
        // If this folder cannot be had, the result is empty; it does not fall back to the local
        // folder.
        return EnsureUserDataFolder(true, u"Config").value_or(std::filesystem::path());
    }
    return LocalServiceFolderPath();
}

} // namespace native
