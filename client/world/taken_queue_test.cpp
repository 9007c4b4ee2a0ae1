#include "client/world/taken_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace native
{
namespace
{

TEST(TakenQueue, TakesEveryEntryOnceAndKeepsTheRoomForTheNextPass)
{
    std::deque<std::string> room;
    std::deque<std::string> source{"a", "b"};
    {
        TakenQueue taken(room, source);
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(std::vector<std::string>(taken.begin(), taken.end()), (std::vector<std::string>{"a", "b"}));
        // What arrives during the pass waits in the queue for the next one.
        source.push_back("c");
    }
    EXPECT_TRUE(room.empty());
    {
        TakenQueue taken(room, source);
        EXPECT_EQ(std::vector<std::string>(taken.begin(), taken.end()), (std::vector<std::string>{"c"}));
    }
    // A pass over an empty queue finds nothing, and leaves the queue usable.
    {
        TakenQueue taken(room, source);
        EXPECT_TRUE(taken.empty());
    }
    source.push_back("d");
    EXPECT_EQ(source.size(), 1u);
}

} // namespace
} // namespace native
