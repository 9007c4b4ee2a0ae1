#include "client/ui/hud/map_board.h"

#include <gtest/gtest.h>

namespace
{

using native::MapBoardClickFacts;
using native::MapBoardRecord;
using native::MapBoardState;
using native::MapRegion;

// A board at (100, 50) over map 7 (size 1024) with two regions: the player's own map (7) and a
// second country's map 9, enabled.
MapBoardState Board()
{
    MapBoardRecord record;
    record.boardData = true;
    record.hasBoard = true;
    record.boardMapId = 7;
    record.mapSize = 1024;
    record.regions = {MapRegion{1, 7, 10, 10, 60, 60, 5, 5}, MapRegion{2, 9, 100, 100, 200, 200, 90, 90}};
    record.regionEnabled = {1, 1};
    MapBoardState board;
    board.x = 100;
    board.y = 50;
    native::ResetMapBoard(board, record);
    native::ToggleMapBoard(board);
    return board;
}

// Image origin of Board(): (116, 93).
constexpr std::int32_t kIx = 116, kIy = 93;

TEST(MapBoard, ButtonsFoldAndRegionModeFollowTheirRules)
{
    MapBoardState board = Board();
    const MapBoardClickFacts player{7, false, 1, true};
    // Button 4 (the region switch) shows outside region mode; its press and release enter it.
    EXPECT_EQ(native::MapBoardButtonAt(board, 100 + 500, 50 + 10), 4);
    EXPECT_TRUE(native::ClickMapBoard(board, player, 600, 60).taken);
    EXPECT_EQ(board.pressedButton, 4);
    // Released away from the button: consumed, nothing happens.
    EXPECT_TRUE(native::ReleaseMapBoard(board, 300, 300).taken);
    EXPECT_FALSE(board.regionMode);
    native::ClickMapBoard(board, player, 600, 60);
    native::ReleaseMapBoard(board, 600, 60);
    ASSERT_TRUE(board.regionMode);
    EXPECT_EQ(native::MapBoardButtonAt(board, 600, 60), 3);

    // The region of another country is blocked for faction 1 (country 2 is not blocked, 1 is):
    // region 1 of country 2 is chosen.
    EXPECT_TRUE(native::ClickMapBoard(board, player, kIx + 150, kIy + 150).taken);
    EXPECT_EQ(board.selectedRegion, 1);
    EXPECT_EQ(native::MapBoardButtonAt(board, 600, 60), 4);
    // A right click on a chosen region goes back to the overview.
    EXPECT_TRUE(native::RightClickMapBoard(board, 300, 300));
    EXPECT_TRUE(board.regionMode);
    EXPECT_EQ(board.selectedRegion, -1);
    // The region of the map the player stands on returns to the local view.
    native::ClickMapBoard(board, player, kIx + 30, kIy + 30);
    EXPECT_FALSE(board.regionMode);

    // The fold box folds; folded, the other buttons hide, a right click is not taken and the
    // close button still closes.
    native::ClickMapBoard(board, player, 100 + 20, 50 + 20);
    ASSERT_TRUE(board.folded);
    EXPECT_FALSE(native::MapBoardButtonShown(board, 2));
    EXPECT_FALSE(native::RightClickMapBoard(board, 300, 300));
    native::ClickMapBoard(board, player, 100 + 520, 50 + 5);
    const native::MapBoardRelease release = native::ReleaseMapBoard(board, 100 + 520, 50 + 5);
    EXPECT_TRUE(release.closed);
    EXPECT_FALSE(board.open);
    EXPECT_FALSE(native::ClickMapBoard(board, player, 300, 300).taken);
}

TEST(MapBoard, BlockedRegionSetsTheNoticeUntilAnotherIsHovered)
{
    MapBoardState board = Board();
    board.regionMode = true;
    const MapBoardClickFacts faction0{7, false, 0, true}; // country 2 is blocked
    native::ClickMapBoard(board, faction0, kIx + 150, kIy + 150);
    EXPECT_TRUE(board.notice);
    EXPECT_EQ(board.selectedRegion, -1);
    native::UpdateMapBoardHover(board, kIx + 150, kIy + 150);
    EXPECT_TRUE(board.notice); // the same region
    native::UpdateMapBoardHover(board, kIx + 20, kIy + 20);
    EXPECT_FALSE(board.notice);
    EXPECT_EQ(board.hoveredRegion, 0);
    // A game master may look at any region.
    native::ClickMapBoard(board, MapBoardClickFacts{7, true, 0, true}, kIx + 150, kIy + 150);
    EXPECT_EQ(board.selectedRegion, 1);
}

TEST(MapBoard, GameMasterClickMovesAndOthersGripTheBoard)
{
    MapBoardState board = Board();
    board.folded = true; // the move works folded too
    const MapBoardClickFacts gameMaster{7, true, 0, true}, player{7, false, 0, true};
    const native::MapBoardClick gm = native::ClickMapBoard(board, gameMaster, kIx + 256, kIy + 128);
    ASSERT_TRUE(gm.gmMove.has_value());
    EXPECT_FLOAT_EQ(gm.gmMove->first, 512.0f);
    EXPECT_FLOAT_EQ(gm.gmMove->second, 768.0f);
    EXPECT_FALSE(native::MapBoardGripsAt(board, gameMaster, kIx + 256, kIy + 128));

    // For a player the same point is a bare part: taken, nothing done, and the board is gripped
    // there; never on a button, nor outside the board, nor on a closed one.
    const int x = board.x, y = board.y;
    const native::MapBoardClick press = native::ClickMapBoard(board, player, kIx + 256, kIy + 128);
    EXPECT_TRUE(press.taken);
    EXPECT_FALSE(press.gmMove.has_value());
    EXPECT_EQ((std::pair{board.x, board.y}), (std::pair{x, y}));
    EXPECT_TRUE(native::MapBoardGripsAt(board, player, kIx + 256, kIy + 128));
    board.folded = false;
    EXPECT_FALSE(native::MapBoardGripsAt(board, player, 100 + 500, 50 + 10)); // button 4
    EXPECT_FALSE(native::MapBoardGripsAt(board, player, 90, 40));
    native::CloseMapBoard(board);
    EXPECT_FALSE(native::MapBoardGripsAt(board, player, kIx + 256, kIy + 128));
}

TEST(MapBoard, ViewPlacesMarkersByTheMapRules)
{
    MapBoardState board = Board();
    native::MapBoardFacts facts;
    facts.currentMap = 7;
    facts.ownX = 512.0f;
    facts.ownZ = 512.0f;
    facts.yawSin = -1.0f;
    facts.yawCos = 0.0f;
    facts.relics = {{1, 256.0f, 1024.0f}, {102, 0.0f, 0.0f}, {50, 10.0f, 10.0f}};
    facts.members = {{2, "Brin", 7, 1024.0f, 0.0f}, {3, "Cael", 8, 1.0f, 1.0f}};
    facts.cursorX = kIx + 512 - 8 + 3;
    facts.cursorY = kIy - 8 + 16; // on Brin's lower edge
    facts.message = [](std::uint32_t id) { return id == 5424 ? std::u16string(u"World") : std::u16string(u"Map"); };
    native::MapBoardView view = native::BuildMapBoardView(board, facts);
    ASSERT_TRUE(view.open);
    EXPECT_TRUE(view.markersShown);
    EXPECT_TRUE(view.ownValid);
    EXPECT_EQ(view.ownX, kIx + 256);
    EXPECT_EQ(view.ownY, kIy + 256);
    EXPECT_NEAR(view.heading, -1.5707963f, 1e-5f);
    ASSERT_EQ(view.relics.size(), 2u);
    EXPECT_EQ(view.relics[0], (native::MapRelicMarker{kIx + 128 - 16, kIy - 16, 1}));
    EXPECT_EQ(view.relics[1].kind, 3); // a portal; x = z = 0 sits at the corner
    ASSERT_EQ(view.members.size(), 1u);
    EXPECT_EQ(view.members[0].x, kIx + 512 - 8);
    EXPECT_EQ(view.members[0].y, kIy - 8); // z = 0 is the top edge
    EXPECT_TRUE(view.members[0].hovered);
    EXPECT_EQ(view.members[0].nameLength, 4u);

    // Relic maps without markers, and the obelisks of maps 105/108.
    facts.currentMap = 68;
    board.boardMapId = 68;
    EXPECT_TRUE(native::BuildMapBoardView(board, facts).relics.empty());
    facts.currentMap = 105;
    board.boardMapId = 105;
    EXPECT_EQ(native::BuildMapBoardView(board, facts).relics.size(), 1u);

    // A custom-size image (or map 25) shows its markers only under a kind-150 effect.
    board.customSize = true;
    view = native::BuildMapBoardView(board, facts);
    EXPECT_FALSE(view.markersShown);
    EXPECT_FALSE(view.ownValid);
    facts.revealEffect = true;
    EXPECT_TRUE(native::BuildMapBoardView(board, facts).ownValid);

    // Region mode: the title and the player's region marker.
    board = Board();
    board.regionMode = true;
    facts.currentMap = 7;
    view = native::BuildMapBoardView(board, facts);
    EXPECT_EQ(view.title, u"World");
    ASSERT_TRUE(view.hereValid);
    EXPECT_EQ(view.hereX, 100 + 10 + 25 + 8);
    EXPECT_EQ(view.hereY, 50 + 10 + 25 + 35);
}

TEST(MapBoard, ResetTakesTheNewMapOnlyWithBoardData)
{
    MapBoardState board = Board();
    board.regionMode = true;
    native::ResetMapBoard(board, MapBoardRecord{});
    EXPECT_TRUE(board.regionMode); // no board data: nothing changes
    MapBoardRecord next;
    next.boardData = true;
    next.hasBoard = true;
    next.boardMapId = 9;
    next.mapSize = 2048;
    next.regions = {MapRegion{}};
    next.regionEnabled = {}; // shorter than the list: the rest stay disabled
    native::ResetMapBoard(board, next);
    EXPECT_FALSE(board.regionMode);
    EXPECT_TRUE(board.open);
    EXPECT_EQ(board.x, 100);
    EXPECT_EQ(board.boardMapId, 9);
    ASSERT_EQ(board.regionEnabled.size(), 1u);
    EXPECT_FALSE(board.regionEnabled[0]);
}

TEST(MapBoardTravel, TheOpenBoardPresetsTheMapItShowsOrTheChosenRegion)
{
    MapBoardState board;
    board.hasBoard = true;
    board.boardMapId = 7;
    EXPECT_FALSE(native::MapBoardTravelTarget(board).has_value()); // closed
    board.open = true;
    EXPECT_EQ(native::MapBoardTravelTarget(board), 7u | 1u << 16);
    board.regionMode = true;
    board.regions = {MapRegion{1, 3}, MapRegion{1, 12}};
    EXPECT_FALSE(native::MapBoardTravelTarget(board).has_value()); // no region chosen
    board.selectedRegion = 1;
    EXPECT_EQ(native::MapBoardTravelTarget(board), 12u | 1u << 16);
    board.selectedRegion = 2;
    EXPECT_FALSE(native::MapBoardTravelTarget(board).has_value());
}


} // namespace
