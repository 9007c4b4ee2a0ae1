/*
 * Checks when a retired record is destroyed and that eviction keeps the byte total right. Both
 * tests zero a static live-instance counter first and pass frame numbers by hand where a renderer
 * would supply its own. The counter then shows what the list, and in the second test the map,
 * still owns.
 */
#include "client/render/retire_list.h"

#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

// Counts its live instances, as a GPU object's release would be seen.
struct Tracked
{
    static inline int alive = 0;
    std::uint64_t byteSize = 0;
    explicit Tracked(std::uint64_t size = 0) : byteSize(size) { ++alive; }
    // A move makes one more live instance; the moved-from temporary's destructor takes it off
    // again.
    Tracked(Tracked&& other) noexcept : byteSize(other.byteSize) { ++alive; }
    ~Tracked() { --alive; }
};

TEST(RetireList, ReleasedWhenTheFourthLaterFrameBegins)
{
    Tracked::alive = 0;
    RetireList list;
    list.retire(10, Tracked{});
    list.retire(11, Tracked{});
    EXPECT_EQ(2, Tracked::alive);
    // Tag 10 is due once 10 + 4 <= frame, so frames 11 to 13 keep both.
    for (std::uint64_t frame = 11; frame <= 13; ++frame)
    {
        list.releaseCompleted(frame);
        EXPECT_EQ(2, Tracked::alive) << frame;
    }
    list.releaseCompleted(14);
    EXPECT_EQ(1, Tracked::alive);
    list.releaseCompleted(15);
    EXPECT_EQ(0, Tracked::alive);
    EXPECT_EQ(0u, list.size());

    auto shared = std::make_shared<Tracked>();
    list.retireShared(20, shared);
    // Leaves the list as sole owner, so clear() destroys the object whatever its tag.
    shared.reset();
    list.clear();
    EXPECT_EQ(0, Tracked::alive);
}

TEST(RetireList, EvictionKeepsResidentBytesInStep)
{
    Tracked::alive = 0;
    RetireList list;
    std::map<std::uint32_t, Tracked> models;
    models.emplace(1, Tracked{100});
    models.emplace(2, Tracked{30});
    std::uint64_t resident = 130;
    EvictModel(list, 5, models, 7, resident); // absent: nothing changes
    EXPECT_EQ(130u, resident);
    EvictModel(list, 5, models, 1, resident);
    EXPECT_EQ(30u, resident);
    EXPECT_EQ(1u, models.size());
    EXPECT_EQ(2, Tracked::alive); // the evicted one waits in the list
    list.releaseCompleted(9);
    EXPECT_EQ(1, Tracked::alive);
}

} // namespace
} // namespace native
