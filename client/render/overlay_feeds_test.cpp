/*
 * Drives the feeds and sample builders directly, with hand-filled state and made-up times in
 * nanoseconds, so refresh intervals and frame rates come out exact without a real clock. Each test
 * owns its OverlayFeedState, and later calls in a test build on what earlier ones left in the
 * sampler, counter and lines, so their order and rising times matter. The gate tests start from an
 * input that passes every check and then close one condition at a time.
 */
#include "client/render/overlay_feeds.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Nanoseconds in a millisecond. The 64-bit type is needed: 10000 * kMs, used below, is ten
// thousand million and would overflow 32 bits.
constexpr std::int64_t kMs = 1000000;

// Passes every gate of FeedPerfOverlay, but leaves worldEntered false and world null, so tests of
// world figures have to set both.
PerfFeedInput PerformancePageInput()
{
    PerfFeedInput input;
    input.optionsOpen = true;
    input.optionsPage = kPerformanceOptionsPage;
    input.authority = true;
    input.overlayOn = true;
    // C3 A9 is the UTF-8 form of U+00E9. The escape ends at the r only because r is no hex digit;
    // a letter from a to f there would be read as part of it.
    input.adapterName = "Adapt\xC3\xA9r";
    input.driverVersion = "31.0.1";
    input.renderWidth = 1600;
    input.renderHeight = 900;
    // Four samples at 75 percent, both unlike the fallback of 1 and 100, so a test can tell which
    // pair was used.
    input.sceneQualitySettings = std::pair<std::uint32_t, std::uint32_t>{4, 75};
    return input;
}

// With SHOW_FPS on the status text carries the counter's text once half a second is counted;
// off, the counter stands still and the slot keeps what it held.
TEST(FpsTextFeed, ShowFpsPutsTheCounterIntoTheStatusText)
{
    OverlayFeedState state;
    UiFrameSnapshot snapshot;
    // With the setting off the feed returns before the tick, so the counter has not even started.
    FeedFpsText(state, false, 0, snapshot);
    EXPECT_FALSE(state.fps.started);
    EXPECT_TRUE(snapshot.statusText.text.empty());

    // The call at time 0 opens the count and 30 steps of 20 ms follow, which is 50 frames a
    // second. The run ends at 600 ms, past the first half second but short of a second one.
    for (std::int64_t frame = 0; frame <= 30; ++frame)
        FeedFpsText(state, true, frame * 20 * kMs, snapshot); // 30 frames in 600 ms
    EXPECT_EQ(snapshot.statusText.text, u"FPS 50");
    EXPECT_EQ(snapshot.statusText.style, 4u);
    EXPECT_EQ(snapshot.statusText.colour, (UiColour{1.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(snapshot.statusText.shadow);
    EXPECT_TRUE(snapshot.statusText.centred);

    // An empty snapshot shows that the text is written on every frame, not just when the rate
    // changes.
    UiFrameSnapshot next;
    FeedFpsText(state, true, 601 * kMs, next); // a new frame's snapshot before the next rate
    EXPECT_EQ(next.statusText.text, u"FPS 50");
    UiFrameSnapshot off;
    // The counter still holds its text here, so an empty slot proves that the off path writes
    // nothing.
    FeedFpsText(state, false, 2000 * kMs, off);
    EXPECT_TRUE(off.statusText.text.empty());
}

TEST(PerfOverlayFeed, OnlyThePerformancePageWithAuthorityBuildsLines)
{
    OverlayFeedState state;
    PerfFeedInput input = PerformancePageInput();
    input.optionsPage = 1;
    int discarded = 0;
    input.discardOptionsEdits = [&] { ++discarded; };

    // Two calls make one interval, as the first only gives the sampler its starting time; hence
    // the running count of 1 below.
    EXPECT_FALSE(FeedPerfOverlay(state, input, 0));
    EXPECT_FALSE(FeedPerfOverlay(state, input, 16 * kMs));
    EXPECT_TRUE(state.sampler.started); // the sampler runs on every frame
    EXPECT_EQ(1u, state.sampler.runningCount);
    EXPECT_FALSE(state.perfLines.built);
    EXPECT_EQ(0, discarded);

    // The right page now, but no authority: the overlay is still on, so the refusal comes from the
    // authority check alone.
    input.optionsPage = kPerformanceOptionsPage;
    input.authority = false;
    EXPECT_FALSE(FeedPerfOverlay(state, input, 32 * kMs));
    EXPECT_EQ(1, discarded); // the page is closed without the authority
    EXPECT_FALSE(state.perfLines.built);

    input.authority = true;
    input.overlayOn = false;
    EXPECT_FALSE(FeedPerfOverlay(state, input, 48 * kMs));

    input.overlayOn = true;
    // Nothing has been built yet, so the first permitted call is due at once. The next interval is
    // measured from this build at 64 ms.
    EXPECT_TRUE(FeedPerfOverlay(state, input, 64 * kMs));
    EXPECT_FALSE(FeedPerfOverlay(state, input, 313 * kMs)); // 249 ms later: not due
    // 314 - 64 is exactly 250 ms, so the limit itself already counts as due.
    EXPECT_TRUE(FeedPerfOverlay(state, input, 314 * kMs));
    EXPECT_EQ(1, discarded);
}

TEST(PerfOverlayFeed, SceneQualityCountsOnlyInTheWorld)
{
    OverlayFeedState state;
    PerfFeedInput input = PerformancePageInput();
    WorldOverlayState world;
    world.map = 7;
    world.movementPackets = 11;
    world.keepAlivePackets = 3;
    world.nearbyEntityKindFlags = {false, true, true};
    // The world is attached from the start, so the first sample shows that worldEntered, not the
    // pointer, decides what is copied.
    input.world = &world;
    input.playerPosition = {1.0f, 2.0f, 3.0f};

    PerfOverlayInput outside = MakePerfOverlaySample(state, input);
    EXPECT_EQ(100, outside.renderScale);
    EXPECT_EQ(1u, outside.msaaSamples);
    EXPECT_FALSE(outside.inWorld);
    EXPECT_EQ(0u, outside.map);
    EXPECT_EQ(u"Adapt\u00E9r", outside.adapter);

    // Only this flag changes between the two samples, so every difference below comes from it.
    input.worldEntered = true;
    const PerfOverlayInput inside = MakePerfOverlaySample(state, input);
    EXPECT_EQ(75, inside.renderScale);
    EXPECT_EQ(4u, inside.msaaSamples);
    EXPECT_EQ(7u, inside.map);
    EXPECT_EQ(3u, inside.nearbyEntities);
    EXPECT_EQ(11u, inside.movementPackets);
    EXPECT_EQ(3u, inside.keepAlivePackets);
    EXPECT_EQ(2.0f, inside.y);
}

TEST(PerfOverlayFeed, DeviceAndTimingFigures)
{
    OverlayFeedState state;
    PerfFeedInput input = PerformancePageInput();
    struct Case
    {
        bool vsync, allowTearing, supported, tearing;
    };
    // Only the first case meets all three conditions; each of the others breaks exactly one, so
    // dropping any condition from the expression fails a case.
    for (const Case c : {Case{false, true, true, true}, Case{true, true, true, false},
                         Case{false, false, true, false}, Case{false, true, false, false}})
    {
        input.vsync = c.vsync;
        input.allowTearing = c.allowTearing;
        input.tearingSupported = c.supported;
        EXPECT_EQ(c.tearing, MakePerfOverlaySample(state, input).tearing);
    }

    EXPECT_EQ(0u, MakePerfOverlaySample(state, input).videoMemoryBudget); // no adapter answer
    // A query that answers with nothing must end the same way as no query at all, with the budget
    // at 0.
    input.queryVideoMemory = [] { return std::optional<VideoMemoryFigures>{}; };
    EXPECT_EQ(0u, MakePerfOverlaySample(state, input).videoMemoryBudget);
    input.queryVideoMemory = [] { return std::optional<VideoMemoryFigures>{{{5}, {9}}}; };
    // The time is filled in although the sample is invalid, so -1.0 below can only come from the
    // valid flag.
    input.gpu = {false, 4.0, 10, 20};
    input.terrainCells = TerrainCellFigures{12, 40};
    PerfOverlayInput sample = MakePerfOverlaySample(state, input);
    EXPECT_EQ(5u, sample.videoMemoryUsed);
    EXPECT_EQ(9u, sample.videoMemoryBudget);
    EXPECT_EQ(-1.0, sample.gpuMs); // an invalid GPU sample reads as unknown
    EXPECT_EQ(12u, sample.terrainBlocksDrawn);
    EXPECT_EQ(40u, sample.terrainBlocksTotal);
    input.gpu.valid = true;
    EXPECT_EQ(4.0, MakePerfOverlaySample(state, input).gpuMs);
}

TEST(WorldOverlayFeed, CountsAndTargetsFromTheWorldState)
{
    OverlayFeedState state;
    WorldOverlayState world;
    world.map = 42;
    world.pingMicros = 1500;
    world.nearbyPlayers = 4;
    world.packetsReceived = 900;
    world.characterId = 77;
    // Uneven numbers of clear and set flags, 3 and 2, so swapped counters would be noticed.
    world.nearbyEntityKindFlags = {false, false, true, false, true};
    WorldFeedInput input;
    input.worldEntered = true;
    input.authority = true;
    input.overlayOn = true;
    input.world = &world;
    input.authorityLevel = 3;
    bool lockFreeDuringLookup = false;
    input.mapName = [&](std::uint32_t map)
    {
        lockFreeDuringLookup = world.mutex.try_lock();
        // A lock taken by the probe has to be given back, or the next sample of this world would
        // block on it.
        if (lockFreeDuringLookup)
            world.mutex.unlock();
        return map == 42 ? std::u16string(u"Harbour") : std::u16string();
    };

    WorldDebugInput sample = MakeWorldDebugSample(state, input);
    EXPECT_TRUE(lockFreeDuringLookup);
    EXPECT_EQ(u"Harbour", sample.mapName);
    EXPECT_EQ(3u, sample.monsters);
    EXPECT_EQ(2u, sample.npcs);
    EXPECT_EQ(4u, sample.players);
    EXPECT_EQ(1500u, sample.pingMicros);
    EXPECT_EQ(900u, sample.packetsReceived);
    EXPECT_EQ(77u, sample.characterId);
    EXPECT_EQ(3u, sample.authority);
    EXPECT_FALSE(sample.targetName.has_value());

    // 0 and 3 lie on either side of the known kinds and both must read as a player. The first pair
    // spells out its type so that the list can be deduced and the rest can use plain braces.
    for (const auto& [kind, text] : {std::pair<std::uint8_t, std::u16string>{1, u"Monster"},
                                     {2, u"NPC"},
                                     {0, u"Player"},
                                     {3, u"Player"}})
    {
        world.target = OverlayTarget{kind, 9, 12.5};
        sample = MakeWorldDebugSample(state, input);
        EXPECT_EQ(text, sample.targetName.value());
        EXPECT_EQ(9u, sample.targetId);
        EXPECT_EQ(12.5, sample.targetDistance);
    }

    world.map = 0;
    // Reset because the earlier lookups set it. The mutex is free, so a lookup would make it true
    // again.
    lockFreeDuringLookup = false;
    EXPECT_TRUE(MakeWorldDebugSample(state, input).mapName.empty());
    EXPECT_FALSE(lockFreeDuringLookup); // no lookup for map 0
}

TEST(WorldOverlayFeed, GatesRefreshAndStatusList)
{
    OverlayFeedState state;
    WorldOverlayState world;
    WorldFeedInput input;
    input.worldEntered = true;
    input.authority = true;
    input.overlayOn = true;
    input.world = &world;
    input.statusValue = 10;
    // Each entry carries its index as both digit and style, so order and position can be checked
    // after the copy.
    for (std::size_t i = 0; i < kStatusEntryCount; ++i)
        input.statusEntries[i] = {u"label", std::u16string(1, static_cast<char16_t>(u'0' + i)),
                                  static_cast<std::int32_t>(i)};

    UiFrameSnapshot snapshot;
    // An entry already present shows that the feed appends: 1 + 8 gives 9, and the second call
    // makes 17.
    snapshot.statusList = {{u"earlier", u"", 0}};
    // Captures by reference, so the changes to statusValue below reach the next call.
    auto feed = [&](std::int64_t now) { return FeedWorldOverlay(state, input, now, snapshot); };

    EXPECT_TRUE(feed(0));
    EXPECT_EQ(3, snapshot.statusListStyle);
    EXPECT_EQ(97, snapshot.statusListSecondValue);
    ASSERT_EQ(9u, snapshot.statusList.size());
    EXPECT_EQ(u"earlier", snapshot.statusList[0].label);
    EXPECT_EQ(u"7", snapshot.statusList[8].value);
    EXPECT_EQ(7, snapshot.statusList[8].style);

    input.statusValue = 123;
    EXPECT_FALSE(feed(100 * kMs)); // not due, yet the status list is filled again
    EXPECT_EQ(3, snapshot.statusListSecondValue);
    EXPECT_EQ(17u, snapshot.statusList.size());
    // 122 is the last value that gets the offset, and 250 ms after the build at 0 the lines are
    // due again.
    input.statusValue = 122;
    EXPECT_TRUE(feed(250 * kMs));
    EXPECT_EQ(209, snapshot.statusListSecondValue);

    // Each round closes one gate: world entry, authority, the overlay switch, then the world
    // pointer.
    for (int gate = 0; gate < 4; ++gate)
    {
        WorldFeedInput closed = input;
        closed.worldEntered = gate != 0;
        closed.authority = gate != 1;
        closed.overlayOn = gate != 2;
        closed.world = gate == 3 ? nullptr : &world;
        UiFrameSnapshot untouched;
        // At 10 seconds a refresh is long overdue, so a false result can only come from the closed
        // gate.
        EXPECT_FALSE(FeedWorldOverlay(state, closed, 10000 * kMs, untouched));
        EXPECT_EQ(0, untouched.statusListStyle);
        EXPECT_TRUE(untouched.statusList.empty());
    }
}

// Pins the inclusive limit between 10 and 11, along with both ends of the 8-bit range.
TEST(Authority, LevelsUpToTenUnlock)
{
    EXPECT_TRUE(AuthorityFlag(0));
    EXPECT_TRUE(AuthorityFlag(10));
    EXPECT_FALSE(AuthorityFlag(11));
    EXPECT_FALSE(AuthorityFlag(255));
}

} // namespace
} // namespace native
