/*
 * Works out where an installation keeps its folder, registry key and desktop entries for each of
 * the two kinds. Everything starts from SetupSandboxRoot: when it gives a root, KnownFolder and
 * InstalledAppsKeyPath switch to sandbox places, and the functions built on them follow. An empty
 * path means that there is no such place, and it is passed on unchanged.
 */
#include "launcher/install_places.h"

#include "shared/launcher_helpers.h"

#include "platform/environment.h"
#include "platform/folders.h"

#include <system_error>

namespace launcher::install
{

std::u16string SetupSandboxRoot()
{
    char16_t buffer[260] = {};
    const std::uint32_t length = platform::GetEnvironmentVariableW("LUMARIS_SETUP_SANDBOX", buffer, 260);
    // Zero means unset or empty, and 260 or more means the value did not fit with its terminator;
    // both count as no sandbox.
    if (length == 0 || length >= 260)
    {
        return {};
    }
    return std::u16string(buffer, length);
}

std::u16string InstallDisplayName(bool native)
{
    return native ? u"Lumaris Native" : u"Lumaris";
}

std::u16string InstalledAppsKeyPath(bool native)
{
    const std::u16string root = SetupSandboxRoot();
    if (!root.empty())
    {
        // The key derives from the root's text, so two sandboxes never share entries and one
        // root always finds its own again.
        const std::string digest = Sha256HexOfText(Utf16ToUtf8(root)).substr(0, 16);
        // The digest covers the root alone, so the suffix is what keeps the two kinds apart within
        // one sandbox.
        return u"Software\\Lumaris\\SetupSandbox\\" + Utf8ToUtf16(digest) + (native ? u"-native" : u"");
    }
    return u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + InstallDisplayName(native);
}

std::filesystem::path KnownFolder(UserFolder folder)
{
    const std::u16string root = SetupSandboxRoot();
    if (!root.empty())
    {
        switch (folder)
        {
        case UserFolder::Programs:
            return std::filesystem::path(root) / "Programs";
        case UserFolder::Desktop:
            return std::filesystem::path(root) / "Desktop";
        case UserFolder::StartMenu:
            return std::filesystem::path(root) / "StartMenu";
        // Returned here so that a sandbox never falls through to the user's real autostart folder
        // below.
        case UserFolder::Autostart:
            return {};
        }
    }
    const auto data = platform::KnownFolderPath(platform::KnownFolder::LocalAppData, false);
    const auto config = platform::KnownFolderPath(platform::KnownFolder::RoamingAppData, false);
    switch (folder)
    {
    case UserFolder::Programs:
        return data ? *data / "programs" : std::filesystem::path();
    case UserFolder::Desktop:
    {
        // The desktop the session shows, which xdg-user-dirs may have named in the user's language.
        const auto desktop = platform::KnownFolderPath(platform::KnownFolder::Desktop, false);
        return desktop ? *desktop : std::filesystem::path();
    }
    case UserFolder::StartMenu:
        return data ? *data / "applications" : std::filesystem::path();
    case UserFolder::Autostart:
        return config ? *config / "autostart" : std::filesystem::path();
    }
    return {};
}

std::filesystem::path DefaultInstallFolder(bool native)
{
    const std::filesystem::path programs = KnownFolder(UserFolder::Programs);
    // Without this check the join below would give the relative path "Lumaris/Native", which would
    // land in whatever the working directory is.
    if (programs.empty())
    {
        return {};
    }
    return programs / "Lumaris" / (native ? "Native" : "Launcher");
}

namespace
{
std::filesystem::path EntryIn(UserFolder folder, bool native)
{
    const std::filesystem::path base = KnownFolder(folder);
    // An unknown base must stay empty, since joining it would name a file in the working
    // directory.
    if (base.empty())
    {
        return {};
    }
    return base / std::filesystem::path(InstallDisplayName(native) + u".desktop");
}
} // namespace

std::filesystem::path StartMenuShortcut(bool native)
{
    return EntryIn(UserFolder::StartMenu, native);
}

std::filesystem::path DesktopShortcut(bool native)
{
    return EntryIn(UserFolder::Desktop, native);
}

// A sandbox has no earlier place, and returning early keeps the real documents folder out of a
// trial install.
std::filesystem::path EarlierDesktopShortcut(bool native)
{
    if (!SetupSandboxRoot().empty())
    {
        return {};
    }
    const auto documents = platform::KnownFolderPath(platform::KnownFolder::Documents, false);
    if (!documents)
    {
        return {};
    }
    // With documents at /home/u/Documents this gives /home/u/Desktop/Lumaris.desktop.
    const std::filesystem::path earlier = documents->parent_path() / "Desktop" /
                                          std::filesystem::path(InstallDisplayName(native) + u".desktop");
    // The paths are compared as text, so the test works even when neither entry exists. If they
    // match, the result is empty, which keeps the current entry from being taken for an old one.
    return earlier.lexically_normal() == DesktopShortcut(native).lexically_normal() ? std::filesystem::path()
                                                                                    : earlier;
}

bool SameExistingPath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (a.empty() || b.empty())
    {
        return false;
    }
    std::error_code error;
    // Compares the file-system objects, so two spellings or a symbolic link to the same folder
    // match. A path that does not exist gives an error or false, never a match.
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

} // namespace launcher::install
