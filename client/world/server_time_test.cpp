/*
 * Checks the unpacking, the conversion to seconds and the reply reader. Expected times come from
 * std::mktime, so the results do not depend on the time zone of the machine.
 */
#include "client/world/server_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace native
{
namespace
{

std::int64_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime decide on summer time; 0 would claim standard time and could
    // shift summer dates by an hour.
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

TEST(ServerTimeTest, UnpacksAndConvertsLocalTimes)
{
    // The fields all differ, so two swapped shifts would show up.
    const std::uint32_t packed = 26u << 26 | 5u << 22 | 17u << 17 | 13u << 12 | 45u << 6 | 30u;
    const PackedDateTime t(packed);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 17);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.toTime(), Local(2026, 5, 17, 13, 45, 30));
    EXPECT_EQ(PackedTimeSecondsFrom(packed, t.toTime()), 0);
    // All bits set gives the highest year, 2000 + 63.
    EXPECT_EQ(PackedDateTime(0xFFFFFFFFu).year, 2063);
    // Month 0 and day 0 normalise to the last day of November 1999.
    EXPECT_EQ(PackedDateTime(0).toTime(), Local(1999, 11, 30, 0, 0, 0));
    // Unlike packed 0, which means year 2000, the default record has year 0 and gives no time.
    EXPECT_EQ(PackedDateTime().toTime(), 0);
}

TEST(ServerTimeTest, ReadsTheServerTimeReply)
{
    EXPECT_EQ(ReadServerTimeReply({0x0114, {1, 2, 3, 4, 5}}), 0x04030201u);
    EXPECT_EQ(ReadServerTimeReply({0x0115, {1, 0, 0, 0}}), 1u);
    EXPECT_FALSE(ReadServerTimeReply({0x0114, {1, 2, 3}}));
    EXPECT_FALSE(ReadServerTimeReply({0x0116, {1, 2, 3, 4}}));
}

} // namespace
} // namespace native
