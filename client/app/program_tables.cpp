/*
 * Loads the sheath table and then the companion templates, each from the folder or from its
 * built-in defaults, and gathers at most one fault per file. Each loader fills a warning list of
 * its own, so a fault cannot be put down to the wrong file.
 */
#include "client/app/program_tables.h"

#include "client/foundation/session_log.h"
#include "client/world/back_weapons.h"
#include "client/world/companion_templates.h"

namespace native
{

ProgramTables LoadProgramTables(const std::optional<std::filesystem::path>& folder)
{
    ProgramTables tables;
    std::vector<std::string> sheathWarnings;
    tables.backWeapons = folder ? LoadBackWeaponTable(*folder, sheathWarnings)
                                : std::make_shared<const BackWeaponTable>(DefaultBackWeaponTable());
    SessionLogPrintf("weapon sheath table: %zu rows%s%s", tables.backWeapons->rows().size(),
                     sheathWarnings.empty() ? "" : "; ",
                     sheathWarnings.empty() ? "" : sheathWarnings.front().c_str());
    if (!sheathWarnings.empty())
        tables.faults.push_back("BackWeapons.tsv: " + sheathWarnings.front());

    std::vector<std::string> companionWarnings;
    tables.companions =
        folder ? LoadCompanionTemplates(*folder, companionWarnings) : DefaultCompanionTemplates();
    // An unreadable file says so whole; a parsed file's first error is named after the file.
    if (!companionWarnings.empty())
    {
        const std::string& first = companionWarnings.front();
        tables.faults.push_back(
            first.starts_with("ShoulderCompanions.tsv") ? first : "ShoulderCompanions.tsv: " + first);
        SessionLogPrintf("%s", tables.faults.back().c_str());
    }
    return tables;
}

} // namespace native
