#include "client/app/program_tables.h"

#include "client/world/back_weapons.h"
#include "client/world/companion_templates.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace native
{
namespace
{

// The tables beside the program: missing files and no folder take the built-in tables silently;
// a rejected line of the companion file is its fault named after the file, an unreadable file
// says so whole.
TEST(LoadProgramTables, TakesTheBuiltInTablesAndNamesEachFilesFirstFault)
{
    const platform::TestTempFolder temp;
    for (const std::optional<std::filesystem::path>& folder :
         {std::optional<std::filesystem::path>{}, std::optional<std::filesystem::path>{temp.path()}})
    {
        const ProgramTables tables = LoadProgramTables(folder);
        EXPECT_EQ(tables.companions, DefaultCompanionTemplates());
        ASSERT_TRUE(tables.backWeapons);
        EXPECT_EQ(tables.backWeapons->rows().size(), DefaultBackWeaponTable().size());
        EXPECT_TRUE(tables.faults.empty());
    }
    {
        std::ofstream file(temp.path() / "ShoulderCompanions.tsv", std::ios::binary);
        file << "4001 12 * * left 0 0 0 0 0 0 0.3 0 keep 9 1\n4002 bad\n";
    }
    ProgramTables tables = LoadProgramTables(temp.path());
    EXPECT_EQ(tables.companions->rows().size(), 1u);
    EXPECT_EQ(tables.faults,
              (std::vector<std::string>{"ShoulderCompanions.tsv: line 2: expected 16 fields, 24 "
                                        "with the animation mapping or 26 with the perch hold"}));
    std::filesystem::remove(temp.path() / "ShoulderCompanions.tsv");
    std::filesystem::create_directory(temp.path() / "ShoulderCompanions.tsv");
    tables = LoadProgramTables(temp.path());
    EXPECT_EQ(tables.companions, DefaultCompanionTemplates());
    EXPECT_EQ(tables.faults, (std::vector<std::string>{
                                 "ShoulderCompanions.tsv could not be read; the built-in table is used"}));
}

} // namespace
} // namespace native
