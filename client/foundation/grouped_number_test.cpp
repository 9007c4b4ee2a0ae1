/*
 * Checks the grouping against a table that runs from 0, across the first comma, to the largest
 * std::uint64_t.
 */
#include "client/foundation/grouped_number.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace native
{
namespace
{

TEST(GroupedNumber, CommasBetweenGroupsOfThree)
{
    // 450000 has a digit count divisible by three, so it would show a leading comma.
    const std::vector<std::pair<std::uint64_t, std::u16string>> cases{
        {0, u"0"},           {999, u"999"},
        {1000, u"1,000"},    {12340, u"12,340"},
        {450000, u"450,000"}, {4294967295u, u"4,294,967,295"},
        {18446744073709551615ull, u"18,446,744,073,709,551,615"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatGroupedNumber(value), text) << value;
}

} // namespace
} // namespace native
