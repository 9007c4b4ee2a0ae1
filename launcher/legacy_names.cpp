/*
 * Moves an installation's programs from the Quillmere names to the Lumaris names. The launcher in
 * each slot is renamed in place, while the other programs are written from the install payload,
 * the registration is renewed and only then are the old files deleted. An early return therefore
 * leaves those old files where they are, and their presence makes the next call try again.
 */
#include "launcher/legacy_names.h"

#include "launcher/install_survey.h"
#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "launcher/install_registration.h"

#include "platform/fs_move.h"

#include <system_error>

namespace launcher::self_install
{
namespace
{

// An error reads as false here but as true in Absent, so a path that cannot be examined is never
// chosen as the source of a rename.
bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Absent, or the file system cannot tell.
bool Absent(const std::filesystem::path& path)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    return error || !exists;
}

} // namespace

void MigrateLegacyNames(const std::filesystem::path& root)
{
    for (const char* slot : {"A", "B"})
    {
        const std::filesystem::path folder = root / "Launcher" / slot;
        // A slot that already holds the new name is left alone, so the move never replaces a
        // current launcher.
        if (Absent(folder / "LumarisLauncher") && Exists(folder / "QuillmereLauncher"))
        {
            platform::MoveFileWriteThrough(folder / "QuillmereLauncher", folder / "LumarisLauncher");
        }
    }
    const std::filesystem::path legacy[] = {root / "Bootstrap" / "QuillmereBootstrap",
                                            root / "Launcher/Supervisor/QuillmereSupervisor",
                                            root / "Launcher/Supervisor/QuillmereUpdateHelper"};
    if (!Exists(legacy[0]) && !Exists(legacy[1]) && !Exists(legacy[2]))
    {
        return;
    }
    if (!install::HasFullPayload())
    {
        return;
    }
    for (const install::PayloadEntry& entry : install::PayloadTable())
    {
        if (entry.id < 90 || entry.id > 92)
        {
            continue;
        }
        const std::filesystem::path current = root / std::filesystem::path(std::string(entry.relativePath));
        // A failed write keeps the legacy programs working until the next run.
        if (Absent(current) && !install::WriteFileVerified(current, install::PayloadResource(entry.id)))
        {
            return;
        }
    }
    const install::InstallationFacts facts = install::InspectInstallation(true);
    // The facts may describe an installation in another folder, whose registration must not be
    // touched.
    if (facts.state != 0 && install::SameExistingPath(facts.folder, root))
    {
        install::SetupJob job;
        job.desktop = true;
        job.startup = false;
        install::RegisterInstallation(facts, facts.folder, job, [](std::string_view, std::int32_t) {});
    }
    for (const std::filesystem::path& file : legacy)
    {
        // The error code overload does not throw, and a file that is already gone is no error.
        std::error_code error;
        std::filesystem::remove(file, error);
    }
}

} // namespace launcher::self_install
