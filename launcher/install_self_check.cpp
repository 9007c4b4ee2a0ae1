/*
 * Checks the running launcher against the installer's own rules and collects one text for each
 * failure, without stopping at the first. It changes nothing, so it can run on any copy, with or
 * without a carried payload.
 */
#include "launcher/install_self_check.h"

#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "shared/launcher_helpers.h"

namespace launcher::install
{

std::string CheckSelfInstallRules()
{
    std::string failed;
    const ExecutableVersion own = ReadExecutableVersion(ModulePath());
    if (!own.isLauncher || own.text.empty())
    {
        failed += "own version resource; ";
    }
    // Any other system program stands in for a foreign executable.
    if (ReadExecutableVersion("/bin/sh").isLauncher)
    {
        failed += "foreign exe accepted as the launcher; ";
    }
    const std::filesystem::path port = DefaultInstallFolder(false);
    if (port.filename() != "Launcher" || port.parent_path().filename() != "Lumaris")
    {
        failed += "install folder; ";
    }
    // Both kinds can be installed side by side, so they must share neither folder, registry key
    // nor menu entry.
    if (DefaultInstallFolder(true) != port.parent_path() / "Native" ||
        InstalledAppsKeyPath(true) == InstalledAppsKeyPath(false) || StartMenuShortcut(true) == StartMenuShortcut(false))
    {
        failed += "the native install shares a place with the launcher's; ";
    }
    std::size_t present = 0;
    for (const PayloadEntry& entry : PayloadTable())
    {
        present += PayloadResource(entry.id).empty() ? 0 : 1;
    }
    // Carrying none of the entries is fine and carrying all is fine; 3 of 5 is a failure.
    if (present != 0 && present != PayloadTable().size())
    {
        failed += "part of the native client is missing from this exe; ";
    }
    for (const PayloadEntry& entry : PayloadTable())
    {
        const std::string_view bytes = PayloadResource(entry.id);
        // Entry 94 is exempt from the ELF test. The literal is split because "\x7fE" would be read
        // as one longer hex escape. Each offending program adds the text again.
        if (entry.id != 94 && !bytes.empty() && !bytes.starts_with("\x7f" "ELF"))
        {
            failed += "an embedded program is not an executable; ";
        }
    }
    if (FileSha256Hex(ModulePath()).size() != 64)
    {
        failed += "hash; ";
    }
    return failed;
}

} // namespace launcher::install
