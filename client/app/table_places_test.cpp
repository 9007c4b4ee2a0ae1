#include "client/app/table_places.h"

#include "client/world/key_ordered_table.h"

#include <gtest/gtest.h>

#include <string>

namespace native
{
namespace
{

// A look-up from a kept place answers the key's own entry whatever moved in the table since,
// and leaves the place where that entry now stands.
TEST(TablePlaces, AKeptPlaceFindsTheKeysOwnEntryWhateverMoved)
{
    KeyOrderedTable<int, std::string> table;
    table[10] = "ten";
    table[20] = "twenty";
    std::size_t at = ~std::size_t(0);
    struct Step
    {
        const char* what;
        void (*change)(KeyOrderedTable<int, std::string>&);
        int key;
        const char* found; // nullptr: none
        std::size_t place; // left in `at`
    };
    const Step steps[] = {
        {"unknown place", [](auto&) {}, 20, "twenty", 1},
        {"same place", [](auto&) {}, 20, "twenty", 1},
        {"moved by an entry before it", [](auto& t) { t[5] = "five"; }, 20, "twenty", 2},
        {"another key in the place", [](auto&) {}, 10, "ten", 1},
        {"its place past the end", [](auto& t) { t.erase(5); t.erase(20); }, 10, "ten", 0},
        {"gone", [](auto& t) { t.erase(10); }, 10, nullptr, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change(table);
        const auto found = FindFromPlace(table, step.key, at);
        if (step.found == nullptr)
            EXPECT_EQ(found, table.end());
        else
        {
            ASSERT_NE(found, table.end());
            EXPECT_EQ(found->second, step.found);
        }
        EXPECT_EQ(at, step.place);
    }
}

} // namespace
} // namespace native
