/*
 * Registers an installation with the user's session and takes that registration back, through
 * ".desktop" files and one per-user registry key for each kind, native or not.
 * RegisterInstallation drives the install side: it looks at the desktop entries already there,
 * writes the menu and desktop entries, then the registry values, and last the autostart entry.
 * What EntryText writes, EntryProgram reads back, so the escaping in one and the unescaping in the
 * other have to change together. RemoveRegistrationOf and the move of an earlier desktop entry
 * both ask ShortcutPointsInto, which goes by the program an entry starts and not by the entry's
 * name.
 */
#include "launcher/install_registration.h"

#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/registry.h"

#include <fstream>
#include <system_error>

namespace launcher::install
{
namespace
{

// A path goes into a ".desktop" file only when it cannot end its line or hide a field code.
bool WritableInEntry(std::string_view text)
{
    for (const char c : text)
    {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there, fall
        // below 0x20 and get every path with an accented letter refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            return false;
        }
    }
    return !text.empty();
}

// A string value of a ".desktop" file: backslashes doubled.
std::string EscapeValue(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// One quoted argument of an Exec line: the program is run as this one word, never split or
// expanded; "%" is doubled so that it is no field code.
std::string ExecArgument(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
        {
            quoted += '\\';
        }
        if (c == '%')
        {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // Quoting comes first, value escaping second, and EntryProgram undoes them in the reverse
    // order. A "$" becomes \$ and then \\$ in the file; a single backslash becomes two and then
    // four.
    return EscapeValue(quoted);
}

std::string EntryText(const std::filesystem::path& target, std::u16string_view name)
{
    const std::string program = target.string();
    const std::string folder = target.parent_path().string();
    return "[Desktop Entry]\nType=Application\nName=" + EscapeValue(Utf16ToUtf8(name)) +
           "\nComment=Lumaris launcher\nExec=" + ExecArgument(program) + "\nPath=" + EscapeValue(folder) +
           "\nTerminal=false\n";
}

// Empty when the session has no known autostart folder. Joining an empty folder with the name
// would give a bare relative path, and the entry would land in the working directory.
std::filesystem::path AutostartEntry(bool native)
{
    const std::filesystem::path folder = KnownFolder(UserFolder::Autostart);
    return folder.empty() ? folder : folder / std::filesystem::path(InstallDisplayName(native) + u".desktop");
}

bool WriteEntry(const std::filesystem::path& file, const std::filesystem::path& target, std::u16string_view name)
{
    // Tested before the folder is created, so a refused entry leaves nothing on disk. EntryText
    // relies on this test for both Exec and Path, as the folder is the front part of the same
    // text.
    if (file.empty() || !WritableInEntry(target.string()))
    {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return platform::WriteFileAtomically(file, EntryText(target, name));
}

bool EntryExists(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow a link, so a dangling one still counts as an entry the user
    // has. A lookup that fails for another reason gives a type other than not_found, which is why
    // the error is tested as well, after the call has set it.
    return !path.empty() && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

// The program a menu or desktop entry runs: its Exec line's value unescaped, then the one
// quoted word the registration writes; empty when there is none.
std::filesystem::path EntryProgram(const std::filesystem::path& entry)
{
    std::ifstream in(entry);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.starts_with("Exec="))
        {
            continue;
        }
        // First pass, the value escapes: from index 5, just after "Exec=", \\$ turns into \$. The
        // second pass below takes the Exec quoting away and leaves $. The first Exec line decides;
        // later ones are not read.
        std::string value;
        for (std::size_t i = 5; i < line.size(); ++i)
        {
            if (line[i] == '\\' && i + 1 < line.size())
            {
                const char next = line[++i];
                value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
                continue;
            }
            value += line[i];
        }
        if (value.empty() || value[0] != '"')
        {
            return {};
        }
        std::string program;
        for (std::size_t i = 1; i < value.size(); ++i)
        {
            if (value[i] == '\\' && i + 1 < value.size())
            {
                program += value[++i];
            }
            else if (value[i] == '"')
            {
                // The closing quote ends the program, and arguments after it are ignored. A value
                // that runs out before this quote counts as having no program.
                return program;
            }
            else
            {
                if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%')
                {
                    ++i;
                }
                program += value[i];
            }
        }
        return {};
    }
    return {};
}

} // namespace

bool ShortcutPointsInto(const std::filesystem::path& shortcut, const std::filesystem::path& folder)
{
    const std::filesystem::path program = EntryProgram(shortcut);
    // Only the direct parent is compared, as text: /g/Bootstrap/LumarisBootstrap lies in
    // /g/Bootstrap but not in /g. Callers pass a parent_path, which carries no trailing slash that
    // would make equal folders differ.
    return !program.empty() && program.parent_path().lexically_normal() == folder.lexically_normal();
}

void RemoveRegistrationOf(const std::filesystem::path& root)
{
    // LaunchTarget looks at the disk. Once the bootstrap is deleted it would name root itself, and
    // entries that start a program in root/Bootstrap would no longer match and would stay behind.
    const std::filesystem::path entryFolder = LaunchTarget(root).parent_path();
    for (const bool native : {false, true})
    {
        for (const std::filesystem::path& entry : {DesktopShortcut(native), EarlierDesktopShortcut(native),
                                                   StartMenuShortcut(native), AutostartEntry(native)})
        {
            if (!entry.empty() && ShortcutPointsInto(entry, entryFolder))
            {
                std::error_code ignored;
                std::filesystem::remove(entry, ignored);
            }
        }
        const std::u16string key = InstalledAppsKeyPath(native);
        const std::u16string registered = ReadUserRegistryString(key, u"InstallLocation");
        if (!registered.empty() && SameExistingPath(std::filesystem::path(registered), root))
        {
            platform::RegistryDeleteKey(platform::RegistryHive::CurrentUser, key);
        }
    }
}

bool WriteShortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target)
{
    return WriteEntry(shortcut, target, shortcut.stem().u16string());
}

bool WriteInstalledAppsEntry(const std::filesystem::path& folder, bool desktop, bool native)
{
    const std::filesystem::path target = LaunchTarget(folder);
    const std::u16string key = InstalledAppsKeyPath(native);
    const auto hive = platform::RegistryHive::CurrentUser;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(target, error);
    const std::uint32_t kib = error ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size / 1024);
    const std::u16string program = target.u16string();
    // The chain stops at the first write that fails and the caller gets false; values written
    // before it stay. The uninstall command quotes the program so that a path with spaces remains
    // one word.
    return platform::RegistryWriteString(hive, key, u"DisplayName", InstallDisplayName(native)) == 0 &&
           platform::RegistryWriteString(hive, key, u"DisplayVersion", OwnVersionText()) == 0 &&
           platform::RegistryWriteString(hive, key, u"Publisher", u"Lumaris") == 0 &&
           platform::RegistryWriteString(hive, key, u"InstallLocation", folder.u16string()) == 0 &&
           platform::RegistryWriteString(hive, key, u"DisplayIcon", program + u",0") == 0 &&
           platform::RegistryWriteString(hive, key, u"UninstallString", u"\"" + program + u"\" --uninstall") == 0 &&
           platform::RegistryWriteDword(hive, key, u"NoModify", 1) == 0 &&
           platform::RegistryWriteDword(hive, key, u"NoRepair", 1) == 0 &&
           platform::RegistryWriteDword(hive, key, u"EstimatedSize", kib) == 0 &&
           platform::RegistryWriteDword(hive, key, u"DesktopShortcut", desktop ? 1 : 0) == 0;
}

bool StartWithWindowsEnabled(bool native)
{
    const std::filesystem::path entry = AutostartEntry(native);
    return !entry.empty() && !ReadFileBytes(entry).empty();
}

bool SetStartWithWindows(bool enable, bool native)
{
    if (!SetupSandboxRoot().empty())
    {
        return true;
    }
    const std::filesystem::path entry = AutostartEntry(native);
    if (entry.empty())
    {
        return false;
    }
    if (!enable)
    {
        std::error_code error;
        // Removing a file that does not exist sets no error, so switching off twice succeeds.
        std::filesystem::remove(entry, error);
        return !error;
    }
    // The folder comes from the installed-apps entry, with the default folder as fallback.
    // RegisterInstallation therefore writes that entry before it calls this.
    const InstallationFacts facts = InspectInstallation(native);
    return WriteEntry(entry, LaunchTarget(facts.folder), InstallDisplayName(native));
}

bool RegisterInstallation(const InstallationFacts& facts, const std::filesystem::path& folder, const SetupJob& job,
                          const SetupProgressCallback& progress)
{
    progress("shortcuts", 82);
    const std::filesystem::path target = LaunchTarget(folder);
    const bool native = facts.native;
    // An existing installation keeps the user's own choice: a deleted desktop entry stays gone.
    // An entry of this installation in the place earlier launchers used moves to the desktop.
    const std::filesystem::path earlier = EarlierDesktopShortcut(native);
    const bool earlierOurs = !earlier.empty() && ShortcutPointsInto(earlier, target.parent_path());
    // Has to be settled before the writes below, since afterwards the desktop entry would exist in
    // any case. In a repair (state 3) with the entry deleted this is false, whatever job.desktop
    // says; with state 0 the job decides.
    const bool desktop = facts.state != 0 ? EntryExists(DesktopShortcut(native)) || earlierOurs : job.desktop;
    bool shortcuts = WriteShortcut(StartMenuShortcut(native), target);
    if (desktop)
    {
        const bool written = WriteShortcut(DesktopShortcut(native), target);
        shortcuts = written && shortcuts;
        // The earlier entry goes only once its replacement is on disk, so a failed write leaves
        // the user with the old one.
        if (written && earlierOurs)
        {
            std::error_code ignored;
            std::filesystem::remove(earlier, ignored);
        }
    }
    progress("register", 92);
    const bool entry = WriteInstalledAppsEntry(folder, desktop, native);
    // An autostart entry that is already there is written again so that it names the current
    // target; a new one comes only from a first install that asks for it. The outcome does not
    // count towards the return value.
    if ((facts.state == 0 && job.startup) || StartWithWindowsEnabled(native))
    {
        SetStartWithWindows(true, native);
    }
    return shortcuts && entry;
}

} // namespace launcher::install
