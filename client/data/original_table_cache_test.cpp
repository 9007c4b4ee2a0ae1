/*
 * Exercises the table cache through its get call, which takes a key and a loader and hands back a
 * shared table. The tests count loader runs and compare returned pointers, so sharing is checked
 * by identity and not just by equal contents. They cover hits, a failing loader and two threads
 * missing on one key.
 */
#include "client/data/original_table_cache.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace native
{
namespace
{

TEST(OriginalTableCache, LoadsOnceAndSharesTheTable)
{
    OriginalTableCache cache;
    int loads = 0;
    auto loader = [&]
    {
        ++loads;
        return std::vector<int>{1, 2, 3};
    };
    const auto first = cache.get("Skill.KData", loader);
    const auto second = cache.get("Skill.KData", loader);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*first, (std::vector<int>{1, 2, 3}));

    // Keys compare byte for byte; another key is another table.
    const auto other = cache.get("skill.kdata", loader);
    EXPECT_EQ(loads, 2);
    EXPECT_NE(other.get(), first.get());

    // One key keeps one table type.
    EXPECT_THROW(cache.get("Skill.KData", [] { return std::string("x"); }), std::logic_error);
}

TEST(OriginalTableCache, AFailedLoaderLeavesNoEntry)
{
    OriginalTableCache cache;
    int loads = 0;
    // The lambda needs its explicit int return type: a body that just throws would make the table
    // type void.
    EXPECT_THROW(cache.get("KillStatus.KData",
                           [&]() -> int
                           {
                               ++loads;
                               throw std::runtime_error("file is missing");
                           }),
                 std::runtime_error);
    const auto table = cache.get("KillStatus.KData",
                                 [&]
                                 {
                                     ++loads;
                                     return 7;
                                 });
    // Two runs show that the failure was not remembered as a result.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(*table, 7);
}

TEST(OriginalTableCache, ConcurrentMissesShareTheFirstInsertedTable)
{
    OriginalTableCache cache;
    std::promise<void> secondInserted;
    std::promise<void> firstLoading;
    std::shared_ptr<const int> slow;
    std::thread first(
        [&]
        {
            // This loader starts first but ends last: it waits until the main thread has inserted
            // 2, so its own 1 comes too late and is dropped.
            slow = cache.get("NpcQuest.KData quests",
                             [&]
                             {
                                 firstLoading.set_value();
                                 secondInserted.get_future().wait();
                                 return 1;
                             });
        });
    // From here on the thread is known to be inside its loader. The next get would hang if the
    // cache held a lock while loading.
    firstLoading.get_future().wait();
    const auto fast = cache.get("NpcQuest.KData quests", [] { return 2; });
    secondInserted.set_value();
    first.join();
    EXPECT_EQ(*fast, 2);
    EXPECT_EQ(slow.get(), fast.get());
}

} // namespace
} // namespace native
