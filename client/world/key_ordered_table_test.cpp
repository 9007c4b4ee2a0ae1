/*
 * Checks KeyOrderedTable by running it beside a std::map. A long random run applies each change to
 * both containers and compares their whole contents after every step, so order, keys and values
 * must all agree. A second, short test covers access to a missing key, which the random run leaves
 * out.
 */
#include "client/world/key_ordered_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Key = std::pair<std::int32_t, std::uint32_t>;
using Table = native::KeyOrderedTable<Key, std::string>;

std::vector<std::pair<Key, std::string>> Entries(const Table& table)
{
    return {table.begin(), table.end()};
}

std::vector<std::pair<Key, std::string>> Entries(const std::map<Key, std::string>& map)
{
    return {map.begin(), map.end()};
}

// A long run of the operations the world's tables see, checked against std::map after each.
TEST(KeyOrderedTable, AgreesWithAnOrderedMapOverAnyRunOfChanges)
{
    Table table;
    std::map<Key, std::string> expected;
    // The fixed seed makes every run draw the same sequence, so a failing step can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step)
    {
        // Only 3 * 40 = 120 keys are possible, so the steps often hit keys already present and
        // exercise overwriting and erasing.
        const Key key{static_cast<std::int32_t>(random() % 3), static_cast<std::uint32_t>(random() % 40)};
        const std::string value = std::to_string(step);
        switch (random() % 6)
        {
        case 0:
        case 1:
            table[key] = value;
            expected[key] = value;
            break;
        case 5:
        {
            // A hint that is right or, now and then, wrong.
            auto hint = table.lower_bound(key);
            // The + 1 lets end() be drawn as a hint and keeps the modulo from being zero when the
            // table is empty.
            if (random() % 3 == 0)
                hint = std::next(table.begin(), static_cast<std::ptrdiff_t>(random() % (table.size() + 1)));
            // The table's insert overwrites an existing value, which std::map's insert does not,
            // so the map is matched through operator[] instead.
            EXPECT_EQ(table.insert(hint, key, value)->first, key);
            expected[key] = value;
            break;
        }
        case 2:
            EXPECT_EQ(table.erase(key), expected.erase(key));
            break;
        case 3:
        {
            // Dropping a run of entries from the first not before the key, as a walk does.
            auto from = table.lower_bound(key);
            auto expectedFrom = expected.lower_bound(key);
            // Clamped to what is left, since std::next past the end is undefined: with 2 entries
            // remaining, a draw of 3 drops 2. The same length fits the map because the previous
            // step ended with equal contents.
            const auto length = std::min<std::ptrdiff_t>(random() % 4, std::distance(from, table.end()));
            table.erase(from, std::next(from, length));
            expected.erase(expectedFrom, std::next(expectedFrom, length));
            break;
        }
        default:
        {
            const auto found = table.find(key);
            const auto expectedFound = expected.find(key);
            // An ASSERT, because the block below dereferences both iterators once the table's is
            // known to be valid.
            ASSERT_EQ(found != table.end(), expectedFound != expected.end());
            if (found != table.end())
            {
                EXPECT_EQ(found->second, expectedFound->second);
            }
            EXPECT_EQ(table.contains(key), expected.contains(key));
            EXPECT_EQ(table.lower_bound(key) == table.end(), expected.lower_bound(key) == expected.end());
            break;
        }
        }
        ASSERT_EQ(Entries(table), Entries(expected)) << "after step " << step;
    }
}

TEST(KeyOrderedTable, AtRefusesAMissingKeyAndIndexingAddsADefault)
{
    Table table;
    EXPECT_THROW(static_cast<void>(table.at(Key(1, 2))), std::out_of_range);
    EXPECT_EQ(table[Key(1, 2)], "");
    table.at(Key(1, 2)) = "kept";
    EXPECT_EQ(std::as_const(table).at(Key(1, 2)), "kept");
    // One entry shows that the refused lookup added nothing and that both later at calls reached
    // the entry made by indexing.
    EXPECT_EQ(table.size(), 1u);
    table.clear();
    EXPECT_TRUE(table.empty());
}

} // namespace
