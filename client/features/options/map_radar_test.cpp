/*
 * Exercises the radar's filter, fades, placement, panel and marker building as plain functions,
 * with lambdas in place of the settings store, the name tables and the map projection. Where state
 * is needed it sits in local objects: MapFilter holds the wanted flags, and
 * UpdateMapFilterAnimation carries them into the fades that the placement functions read. That is
 * why the placement tests run one update first; without it the fades would still be at their
 * default of zero. Marker literals are positional, in the order category, x, z, sourceId, level,
 * npcKind.
 */
#include "client/features/options/map_radar.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace native
{
namespace
{

TEST(MapRadar, SavedFilterReadsOnlyTrueAsOnAndKeepsMissingOrEmptyValuesOn)
{
    const std::map<std::u16string, std::u16string> saved{
        {u"MAP_FILTER_01", u"FALSE"}, {u"MAP_FILTER_03", u"true"}, {u"MAP_FILTER_04", u""}, {u"MAP_FILTER_08", u"TRUE"}};
    const auto flags = ReadMapFilterFlags(
        [&](std::u16string_view key) -> std::optional<std::u16string>
        {
            // The map compares std::u16string keys, so the view has to be copied into one for the
            // lookup.
            const auto found = saved.find(std::u16string(key));
            return found == saved.end() ? std::nullopt : std::optional(found->second);
        });
    // Layer 3 is off because the match is exact and "true" is not "TRUE". Layer 4 is empty and
    // layer 0 has no entry, so both keep their default of on.
    EXPECT_EQ(flags, (std::array<bool, 9>{true, false, true, false, true, true, true, true, true}));

    const std::vector<OriginalConfigEdit> edits = MapFilterEdits(flags);
    // An ASSERT ends the test here on a wrong size, before edits[3] and edits[8] are indexed.
    ASSERT_EQ(edits.size(), 9u);
    EXPECT_EQ(edits[3].section, u"QUILLMERE");
    EXPECT_EQ(edits[3].key, u"MAP_FILTER_03");
    // The lower-case "true" was read as off, so writing the flags back replaces it with "FALSE".
    EXPECT_EQ(edits[3].value, u"FALSE");
    EXPECT_EQ(edits[8].value, u"TRUE");
}

TEST(MapRadar, AFailedReadTurnsEveryLayerOnAndAFailedWriteWaitsForTheNextEdit)
{
    MapFilter filter;
    // One layer starts off so that the check below proves the failed read sets the flags, rather
    // than leaving the defaults in place.
    filter.flags[2] = false;
    LoadMapFilter(filter, [](std::u16string_view) -> std::optional<std::u16string>
                  { throw std::runtime_error("settings locked"); });
    EXPECT_TRUE(filter.loaded);
    EXPECT_FALSE(filter.changed);
    EXPECT_EQ(filter.flags, (std::array<bool, 9>{true, true, true, true, true, true, true, true, true}));

    filter.flags[4] = false;
    filter.changed = true;
    // A running timer, so that the zero expected below can only come from the save attempt.
    filter.saveTimer = 0.3f;
    EXPECT_FALSE(SaveMapFilter(filter, [](const std::vector<OriginalConfigEdit>&)
                               { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(filter.changed) << "not written again until the next edit";
    EXPECT_EQ(filter.saveTimer, 0.0f);

    std::vector<OriginalConfigEdit> written;
    filter.changed = true;
    EXPECT_TRUE(SaveMapFilter(filter, [&](const std::vector<OriginalConfigEdit>& edits) { written = edits; }));
    ASSERT_EQ(written.size(), 9u);
    // The failed write left flags[4] off in memory, so the edit still goes out with the next
    // batch.
    EXPECT_EQ(written[4].value, u"FALSE");
}

TEST(MapRadar, FadesStartAtTheFlagsThenMoveOverAFifthOfASecond)
{
    MapFilter filter;
    filter.flags[2] = false;
    RadarFilterAnimation animation;
    // The first update copies the flags straight into the fades instead of moving towards them, so
    // even a negative dt gives exactly 0 and 1.
    UpdateMapFilterAnimation(animation, false, filter, -1.0f);
    EXPECT_EQ(animation.fade[2], 0.0f);
    EXPECT_EQ(animation.fade[0], 1.0f);
    EXPECT_EQ(RadarCategoryVisibility(animation, 2), 0.0f);
    EXPECT_EQ(RadarCategoryVisibility(animation, 9), 1.0f) << "quest givers are never filtered";

    filter.flags[2] = true;
    filter.flags[0] = false;
    // Half of a layer's fade takes 0.09 s, so a full one takes 0.18 s. The panel is quicker: 0.09
    // / 0.16 = 0.5625. The fades themselves stay linear and the easing is applied on reading: 1 -
    // (1 - 0.5)^3 = 0.875.
    UpdateMapFilterAnimation(animation, true, filter, 0.09f);
    EXPECT_NEAR(animation.fade[2], 0.5f, 1e-6f);
    EXPECT_NEAR(animation.fade[0], 0.5f, 1e-6f);
    EXPECT_NEAR(animation.panel, 0.5625f, 1e-6f);
    EXPECT_NEAR(RadarCategoryVisibility(animation, 2), 0.875f, 1e-6f);
    // A step far longer than the fade has to stop exactly at the ends, hence EXPECT_EQ rather than
    // EXPECT_NEAR.
    UpdateMapFilterAnimation(animation, true, filter, 1.0f);
    EXPECT_EQ(animation.fade[2], 1.0f);
    EXPECT_EQ(animation.fade[0], 0.0f);
    EXPECT_EQ(animation.panel, 1.0f);
}

TEST(MapRadar, RadialFadeAndMinimapPlacement)
{
    struct Case
    {
        std::int32_t dx, dy;
        // The fade is linear in the squared distance: 56² = 3136, 53² = 2809 and 56² - 50² = 636,
        // which gives about 0.514 at 53. The point (40, 40) has 3200, already past 3136, so it is
        // 0.
        float fade;
    } const cases[] = {{0, 50, 1.0f}, {53, 0, (3136.0f - 2809.0f) / 636.0f}, {0, -56, 0.0f}, {40, 40, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RadarRadialFade(c.dx, c.dy), c.fade) << c.dx << "," << c.dy;

    MapFilter filter;
    filter.flags[8] = false;
    RadarFilterAnimation animation;
    // With dt 0 the fades still take the flags, because this is the first update; layer 8 is
    // therefore fully hidden.
    UpdateMapFilterAnimation(animation, false, filter, 0.0f);
    const std::vector<RadarMarker> markers{{0, 110.0f, 200.0f, 7, 0, 1},  // 10 right, rounded from 10.0
                                           {8, 100.0f, 220.0f, 3, 0, 0},  // filtered out
                                           {9, 100.0f, 200.0f, 4, 0, 1},  // the map board's only
                                           {6, 100.0f, 253.0f, 5, 0, 0},  // 53 up: the edge's fade
                                           {2, 100.0f, 100.0f, 6, 0, 3}}; // outside the ring
    const std::vector<RadarScreenMarker> placed =
        PlaceMinimapMarkers(markers, animation, 1000, 128, 100.0f, 200.0f, 1.0f, 1.0f);
    ASSERT_EQ(placed.size(), 2u);
    // The centre is 1000 + 70 = 1070 and 128 + 78 = 206; the marker lies 10 to the right of it, at
    // 1080.
    EXPECT_EQ(placed[0], (RadarScreenMarker{1080, 206, 0, 1.0f, 0}));
    EXPECT_EQ(placed[1].y, 128 + 78 - 53);
    EXPECT_FLOAT_EQ(placed[1].alpha, (3136.0f - 2809.0f) / 636.0f);
    // The index refers to the source list, not to the placed one: two entries before it were
    // skipped, so the second placed marker is number 3.
    EXPECT_EQ(placed[1].markerIndex, 3u);

    // Half a pixel rounds away from zero on both sides.
    const auto half = PlaceMinimapMarkers({{0, 102.5f, 197.5f, 1, 0, 0}}, animation, 0, 0, 100.0f, 200.0f, 2.0f, 2.0f);
    // Zoom 2 and scale 2 cancel out, leaving offsets of 2.5 and -2.5. A smaller z lies further
    // down the screen, so both coordinates grow by 3.
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].x, 70 + 3);
    EXPECT_EQ(half[0].y, 78 + 3);
}

TEST(MapRadar, PanelHitsAndClicks)
{
    // The board at (100, 50) on a 1280-wide client: the panel to its right at 647, top 93.
    struct Case
    {
        // The width is the client's; x and y are the mouse in client coordinates, written as a
        // corner plus an offset into the board or panel.
        std::int32_t boardX, width, x, y;
        bool toggle, panel;
        RadarPanelHitResult hit;
    } const cases[] = {
        {100, 1280, 100 + 465, 50 + 559, true, false, {1, -1}},
        {100, 1280, 100 + 529, 50 + 559, true, false, {0, -1}},
        {100, 1280, 100 + 465, 50 + 559, false, true, {0, -1}},
        {100, 1280, 647 + 14, 93 + 50, true, true, {3, 0}},
        {100, 1280, 647 + 257, 93 + 182, true, true, {3, 8}},
        {100, 1280, 647 + 14, 93 + 204, true, true, {3, 5}},
        {100, 1280, 647 + 100, 93 + 320, true, true, {4, -1}},
        {100, 1280, 647 + 200, 93 + 320, true, true, {5, -1}},
        {100, 1280, 647 + 5, 93 + 5, true, true, {2, -1}},
        {100, 1280, 647 + 272, 93 + 5, true, true, {0, -1}},
        {100, 1280, 647 + 14, 93 + 50, true, false, {0, -1}},
        // Too near the right edge of an 1100-wide client: the panel opens on the left at 22.
        {300, 1100, 22 + 14, 93 + 72, true, true, {3, 1}},
    };
    // Flag 8's row lies above flag 5's (182 against 204), so a hit reports the flag's index and
    // not the row's place in the panel.
    for (const Case& c : cases)
        EXPECT_EQ(RadarPanelHit(c.boardX, 50, c.width, c.toggle, c.panel, c.x, c.y), c.hit) << c.x << "," << c.y;
    // On the right the panel would start at 300 + 547 = 847, leaving 253 pixels, while its rows
    // reach at least to offset 257. On the left it starts at 300 - 278 = 22.
    EXPECT_EQ(RadarPanelLeft(300, 1100), 22);
    EXPECT_EQ(RadarPanelLeft(200, 1100), 747) << "the panel fits on the right";

    MapFilter filter;
    bool clicked = false;
    EXPECT_FALSE(HandleRadarPanelClick(filter, true, 100, 50, 1280, 0, 0, clicked));
    // The point is the toggle at 100 + 465, 50 + 559.
    EXPECT_TRUE(HandleRadarPanelClick(filter, true, 100, 50, 1280, 565, 609, clicked));
    EXPECT_TRUE(filter.panelOpen);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(filter.changed) << "the toggle changes no layer";
    // A nonzero timer shows that the row press below restarts the wait before saving.
    filter.saveTimer = 0.4f;
    EXPECT_TRUE(HandleRadarPanelClick(filter, true, 100, 50, 1280, 647 + 20, 93 + 116, clicked));
    EXPECT_FALSE(filter.flags[3]);
    EXPECT_TRUE(filter.changed);
    EXPECT_EQ(filter.saveTimer, 0.0f);
    EXPECT_TRUE(HandleRadarPanelClick(filter, true, 100, 50, 1280, 647 + 200, 93 + 320, clicked));
    EXPECT_EQ(filter.flags, (std::array<bool, 9>{}));
    // `clicked` is still true from the press before, so the check below proves that the handler
    // clears it itself.
    EXPECT_TRUE(HandleRadarPanelClick(filter, true, 100, 50, 1280, 647 + 5, 93 + 5, clicked));
    EXPECT_FALSE(clicked) << "inside the panel without a control";
    EXPECT_FALSE(HandleRadarPanelClick(filter, false, 100, 50, 1280, 565, 609, clicked)) << "no filter on this board";
}

TEST(MapRadar, NearestMarkerAndItsTooltip)
{
    const std::vector<RadarScreenMarker> placed{{10, 10, 0, 1.0f, 0}, {13, 10, 8, 0.4f, 1}, {12, 13, 6, 1.0f, 2},
                                                {14, 13, 6, 0.5f, 3}};
    // The marker at (13, 10) is closest but at alpha 0.4 is passed over. The last two are both at
    // 1 + 4 = 5, and alpha 0.5 is just enough to count.
    EXPECT_EQ(NearestRadarMarker(placed, 13, 11), 3) << "equal distances: the later one";
    EXPECT_EQ(NearestRadarMarker(placed, 10, 11), 0);
    // From (10, 20) the closest marker that counts is (12, 13), at 4 + 49 = 53.
    EXPECT_EQ(NearestRadarMarker(placed, 10, 20), -1) << "a squared distance of 50 is too far";

    // An unknown index or id answers an empty name, which makes the detail text move up into the
    // name.
    const auto monster = [](std::uint32_t index) { return index == 2 ? std::u16string(u"Reed Wolf") : u""; };
    const auto npc = [](std::uint8_t kind, std::uint32_t id)
    { return kind == 3 && id == 8100 ? std::u16string(u"Bram") : u""; };
    struct Case
    {
        RadarMarker marker;
        std::u16string name, detail;
    } const cases[] = {
        {{8, 0, 0, 2, 12, 0}, u"Reed Wolf", u"Lv.12  Monster in view"},
        {{6, 0, 0, 2, 0, 0}, u"Reed Wolf", u"Monster near your level"},
        {{8, 0, 0, 9, 3, 0}, u"Lv.3  Monster in view", u""},
        {{2, 0, 0, 8100, 0, 3}, u"Bram", u"Blacksmith"},
        {{3, 0, 0, 8101, 0, 2}, u"Gate keeper", u""},
    };
    // A level of 0 leaves out the "Lv." part, as the second case shows.
    for (const Case& c : cases)
    {
        const RadarTooltip tip = RadarMarkerTooltip(c.marker, 40, 50, monster, npc);
        EXPECT_TRUE(tip.shown);
        EXPECT_EQ(tip.x, 40);
        EXPECT_EQ(tip.name, c.name);
        EXPECT_EQ(tip.detail, c.detail);
    }
}

TEST(MapRadar, NpcAndSpawnMarkers)
{
    EXPECT_EQ(NpcServiceCategory(1, 50), 0);
    EXPECT_EQ(NpcServiceCategory(1, 7), std::nullopt);
    EXPECT_EQ(NpcServiceCategory(6, 0), 1);
    EXPECT_EQ(NpcServiceCategory(3, 0), 2);
    EXPECT_EQ(NpcServiceCategory(2, 0), 3);
    EXPECT_EQ(NpcServiceCategory(4, 0), std::nullopt);
    EXPECT_EQ(NpcQuestCategory(1, 0, 30), 10);
    // Six levels below the player is a low-level quest (4); five below still counts as an ordinary
    // offer (9).
    EXPECT_EQ(NpcQuestCategory(2, 24, 30), 4);
    EXPECT_EQ(NpcQuestCategory(2, 25, 30), 9);
    EXPECT_EQ(NpcQuestCategory(0, 1, 1), std::nullopt);

    // Levels by monster index; 4 has none, 6 is the quest's target.
    const std::map<std::uint32_t, std::uint16_t> levels{{1, 6}, {2, 10}, {3, 13}, {5, 9}};
    std::vector<RadarMarker> markers;
    // At player level 10, monster 1 (level 6) is four below and too weak. Monster 2 takes category
    // 6 before 5 can, and 3 is three above, giving category 7. Monster 6 has no level but still
    // gets the quest marker. The second area adds nothing.
    AddSpawnRadarMarkers(
        markers, {{10.0f, 20.0f, {4, 1, 2, 5, 3, 6}}, {30.0f, 40.0f, {4}}}, 10,
        [&](std::uint32_t index) -> std::optional<std::uint16_t>
        {
            const auto found = levels.find(index);
            return found == levels.end() ? std::nullopt : std::optional(found->second);
        },
        [](std::uint32_t index) { return index == 6; });
    EXPECT_EQ(markers, (std::vector<RadarMarker>{{6, 10.0f, 20.0f, 2, 0, 0},
                                                 {7, 10.0f, 20.0f, 3, 0, 0},
                                                 {5, 10.0f, 20.0f, 6, 0, 0}}));
    markers.push_back({4, 0, 0, 8102, 0, 1});
    // The kind is compared as well as the id, so the same id under kind 2 does not match.
    EXPECT_TRUE(HasLowLevelQuestMarker(markers, 1, 8102));
    EXPECT_FALSE(HasLowLevelQuestMarker(markers, 2, 8102));
}

TEST(MapRadar, RebuiltStaticMarkersComeFirstAndMonstersInViewFollowThem)
{
    // A potion vendor offering a low quest, a blacksmith with a quest to hand in, a kind-5 NPC
    // (no service, no quest marks) offering one.
    const std::vector<RadarNpc> npcs{{11, 1.0f, 2.0f, 1, 4, 2, 3},
                                     {12, 3.0f, 4.0f, 3, 0, 1, 0},
                                     {13, 5.0f, 6.0f, 5, 0, 2, 40}};
    const std::vector<RadarSpawnArea> areas{{7.0f, 8.0f, {21, 22}}};
    const auto quest = [](std::uint32_t index) { return index == 22; };
    std::vector<RadarMarker> markers{{8, 0, 0, 99, 0, 0}}; // last rebuild's leftovers
    // The empty `level` must be tolerated, since calling an empty std::function throws. No monster
    // then has a level, and the area yields just its quest marker.
    RebuildRadarMarkers(markers, npcs, areas, 30, 1, {}, quest);
    EXPECT_EQ(markers, (std::vector<RadarMarker>{{0, 1.0f, 2.0f, 11, 0, 1},
                                                 {4, 1.0f, 2.0f, 11, 0, 1},
                                                 {2, 3.0f, 4.0f, 12, 0, 3},
                                                 {10, 3.0f, 4.0f, 12, 0, 3},
                                                 {5, 7.0f, 8.0f, 22, 0, 0}}));
    RebuildRadarMarkers(markers, npcs, {}, 30, 60, {}, quest);
    EXPECT_EQ(markers, (std::vector<RadarMarker>{{0, 1.0f, 2.0f, 11, 0, 1}, {2, 3.0f, 4.0f, 12, 0, 3}}))
        << "no quest marks on map 60";

    // Taken before monsters are added: it is the length that each later call cuts the list back
    // to.
    const std::size_t staticCount = markers.size();
    const auto level = [](std::uint32_t index) -> std::optional<std::uint16_t>
    { return index == 31 ? std::optional<std::uint16_t>(12) : std::nullopt; };
    AddMonsterInViewMarkers(markers, staticCount, {{31, 9.0f, 9.0f}, {32, 1.0f, 1.0f}}, level);
    AddMonsterInViewMarkers(markers, staticCount, {{31, 10.0f, 9.0f}}, level);
    ASSERT_EQ(markers.size(), staticCount + 1) << "last frame's monsters are dropped";
    EXPECT_EQ(markers.back(), (RadarMarker{8, 10.0f, 9.0f, 31, 12, 0}));
}

TEST(MapRadar, BoardPlacementKeepsQuestGiversWithEveryLayerOff)
{
    MapFilter filter;
    SetAllMapFilter(filter, false);
    RadarFilterAnimation animation;
    UpdateMapFilterAnimation(animation, false, filter, 0.0f);
    const std::vector<RadarMarker> markers{{9, 10.0f, 10.0f, 1, 0, 1},
                                           {10, 600.0f, 10.0f, 2, 0, 1},
                                           {0, 20.0f, 20.0f, 3, 0, 1}};
    const auto placed =
        ProjectBoardMarkers(markers, animation, 100, 50, [](float x, float z) { return std::pair{x, z}; });
    // The board's map area starts 16 right of and 43 below its corner: 100 + 16 + 10 = 126 and 50
    // + 43 + 10 = 103. The category-10 marker is dropped for x 600, beyond 512, and the category-0
    // one for its faded layer.
    EXPECT_EQ(placed, (std::vector<RadarScreenMarker>{{126, 103, 9, 1.0f, 0}})) << "off the board: dropped";
}

} // namespace
} // namespace native
