#include "platform/gpu/vulkan/vk_command_memory.h"
#include "platform/gpu/vulkan/vk_written_sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::gpu::vk
{
namespace
{

// What a driver does with a pool's memory frame after frame: many small records, all freed at
// the reset; the blocks are filled again and none is added.
TEST(CommandMemory, BlocksAreFilledAgainAfterEverythingInThemIsFreed)
{
    CommandMemory memory;
    std::vector<void*> records;
    std::size_t blocksAfterFirstFrame = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        for (int i = 0; i < 5000; ++i)
        {
            void* record = memory.allocate(48 + i % 64, 8);
            ASSERT_NE(nullptr, record);
            std::memset(record, frame, 48);
            records.push_back(record);
        }
        for (void* record : records)
            memory.release(record);
        records.clear();
        memory.rewind();
        if (frame == 0)
            blocksAfterFirstFrame = memory.blockCount();
    }
    EXPECT_EQ(blocksAfterFirstFrame, memory.blockCount());
    EXPECT_EQ(0u, memory.liveBlockAllocations());
}

// A record still alive at the rewind (a driver's own state kept across resets) keeps its block:
// nothing later is placed over it.
TEST(CommandMemory, ABlockWithALiveAllocationIsNotReused)
{
    CommandMemory memory;
    auto* kept = static_cast<std::uint8_t*>(memory.allocate(64, 16));
    ASSERT_NE(nullptr, kept);
    std::memset(kept, 0xAB, 64);
    std::vector<void*> records;
    for (int frame = 0; frame < 5; ++frame)
    {
        for (int i = 0; i < 20000; ++i)
        {
            auto* record = static_cast<std::uint8_t*>(memory.allocate(32, 8));
            std::memset(record, 0x11, 32);
            records.push_back(record);
        }
        for (void* record : records)
            memory.release(record);
        records.clear();
        memory.rewind();
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0xAB, kept[i]);
    EXPECT_EQ(1u, memory.liveBlockAllocations());
    memory.release(kept);
}

TEST(CommandMemory, AlignmentReallocationLargeAndLongLivedAllocations)
{
    CommandMemory memory;
    for (const std::size_t alignment : {1u, 8u, 16u, 64u, 256u})
    {
        void* p = memory.allocate(24, alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignment);
    }
    EXPECT_EQ(nullptr, memory.allocate(24, 24)); // not a power of two

    // Growing keeps the bytes; shrinking keeps the place; size 0 frees.
    auto* grown = static_cast<std::uint8_t*>(memory.reallocate(nullptr, 16, 8));
    for (int i = 0; i < 16; ++i)
        grown[i] = static_cast<std::uint8_t>(i);
    grown = static_cast<std::uint8_t*>(memory.reallocate(grown, 100000, 8)); // to the heap
    ASSERT_NE(nullptr, grown);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, grown[i]);
    EXPECT_EQ(grown, memory.reallocate(grown, 10, 8));
    EXPECT_EQ(nullptr, memory.reallocate(grown, 0, 8));

    // The pool's own objects and large records come from the heap and pin no block.
    memory.longLived = true;
    void* pool = memory.allocate(512, 8);
    memory.longLived = false;
    void* large = memory.allocate(1 << 20, 8);
    ASSERT_NE(nullptr, large);
    std::memset(large, 0, 1 << 20);
    EXPECT_EQ(5u, memory.liveBlockAllocations()); // the five aligned ones above
    memory.release(large);
    memory.release(pool);
}

// Sets are found by their whole contents: a list that differs in one word or in its length is
// another set, a set kept twice stays the first, and after a clear none is found, with the room
// kept for the next frame.
TEST(WrittenSetTable, FindsSetsByTheirWholeContents)
{
    WrittenSetTable table;
    EXPECT_EQ(0u, table.find(std::vector<std::uint64_t>{1, 2}));
    for (int frame = 0; frame < 3; ++frame)
    {
        for (std::uint64_t i = 0; i < 3000; ++i)
            table.keep(std::vector<std::uint64_t>{7, i, i * 3, 256}, 1000 + i);
        table.keep(std::vector<std::uint64_t>{7, 5, 15, 256}, 99); // the same contents again
        table.keep(std::vector<std::uint64_t>{7, 5, 15}, 77);      // shorter
        EXPECT_EQ(3001u, table.size());
        for (std::uint64_t i = 0; i < 3000; ++i)
            ASSERT_EQ(1000 + i, table.find(std::vector<std::uint64_t>{7, i, i * 3, 256}));
        EXPECT_EQ(1005u, table.find(std::vector<std::uint64_t>{7, 5, 15, 256}));
        EXPECT_EQ(77u, table.find(std::vector<std::uint64_t>{7, 5, 15}));
        EXPECT_EQ(0u, table.find(std::vector<std::uint64_t>{7, 5, 15, 255}));
        table.clear();
        EXPECT_EQ(0u, table.find(std::vector<std::uint64_t>{7, 5, 15, 256}));
        EXPECT_EQ(0u, table.size());
    }
}

// Between resets the sets a cycle used stay found; the others are handed back with the first word
// of their contents, and the kept ones are still found by their whole contents after the move.
TEST(WrittenSetTable, KeepsTheSetsUsedSinceACycleAndHandsBackTheOthers)
{
    WrittenSetTable table;
    for (std::uint64_t i = 0; i < 100; ++i)
        table.keep(std::vector<std::uint64_t>{i % 3, i, i * 7}, 1000 + i, 1);
    for (std::uint64_t i = 0; i < 100; i += 2)
        ASSERT_EQ(1000 + i, table.find(std::vector<std::uint64_t>{i % 3, i, i * 7}, 2));
    table.keep(std::vector<std::uint64_t>{9, 9}, 99, 2);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dropped;
    table.keepUsedSince(2, dropped);
    EXPECT_EQ(51u, table.size());
    ASSERT_EQ(50u, dropped.size());
    for (std::size_t k = 0; k < dropped.size(); ++k)
    {
        const std::uint64_t i = 2 * k + 1;
        EXPECT_EQ(std::make_pair(i % 3, 1000 + i), dropped[k]);
        EXPECT_EQ(0u, table.find(std::vector<std::uint64_t>{i % 3, i, i * 7}, 3));
    }
    for (std::uint64_t i = 0; i < 100; i += 2)
        ASSERT_EQ(1000 + i, table.find(std::vector<std::uint64_t>{i % 3, i, i * 7}, 3));
    EXPECT_EQ(99u, table.find(std::vector<std::uint64_t>{9, 9}, 3));
    dropped.clear();
    table.keepUsedSince(4, dropped);
    EXPECT_EQ(51u, dropped.size());
    EXPECT_EQ(0u, table.size());
}

} // namespace
} // namespace platform::gpu::vk
