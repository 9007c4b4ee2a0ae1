#pragma once
// The game's own text tables beside the program: the sheath table the carried weapons of world
// characters are placed by and the shoulder companion templates. Both are read again at every
// load of the game options, so an edited file takes effect the next time the options load.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class BackWeaponTable;
class CompanionTemplateTable;

struct ProgramTables
{
    std::shared_ptr<const BackWeaponTable> backWeapons;
    std::shared_ptr<const CompanionTemplateTable> companions;
    // The first fault of each file, named after it, in the order read (none: empty).
    std::vector<std::string> faults;
};

// The tables in the folder, or the built-in ones where a file is missing (silently), cannot be
// read (a fault) or there is no folder. Logs how many sheath rows it took.
ProgramTables LoadProgramTables(const std::optional<std::filesystem::path>& folder);

} // namespace native
