/*
 * Tests the dye window as a state machine: each test builds a small world, feeds it presses, clock
 * steps and server answers, and checks the state, the view and the packets that come out. A
 * fixture owns the inventory, the facts and the window state together; presses change the state
 * and may return requests, updates take in answers and the clock, and the view is rebuilt from
 * state and facts on each call. Time moves when a test adds to nowMs, so waits and time-outs run
 * without sleeping. Steps within a test build on one another, so their order matters. The colour
 * helpers and the hit test are checked on their own, with tables of inputs.
 */
#include "client/features/items/dye_window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

// A world with an upper body (slot 1, three regions), a sword (slot 5, region 0 only) and, in
// bag 1 cell 2, three dye items (type 60, id 4); the server offers both dye features.
struct DyeFixture
{
    AuthoritativeInventory inventory;
    DyeWorldFacts facts;
    DyeWindowState state;

    DyeFixture()
    {
        inventory.initialized = true;
        Wear(1, 20, 3);
        Wear(5, 10, 1);
        InventoryItem& dye = inventory.at(1, 2);
        dye.type = 60;
        dye.typeId = 4;
        dye.count = 3;
        dye.occupied = true;
        // The facts point into this same fixture. A copied fixture would still read the inventory
        // of the one it came from, so build each one in place.
        facts.inventory = &inventory;
        facts.features = kDyeFeature | kDyeItemFeature;
        facts.nowMs = 100'000;
        facts.width = 1024;
        facts.height = 768;
        // Bit n of the mask stands for region n: 7 opens all three on slot 1, 1 opens region 0
        // alone on slot 5, and 0 leaves a slot without regions.
        facts.regionMask = [](std::uint8_t slot) -> std::uint8_t { return slot == 1 ? 7 : slot == 5 ? 1 : 0; };
        // The key packs the type into the high byte and the id into the low one, so type 60 and id
        // 4 give 15364. Every other item is called Tunic.
        facts.itemName = [](std::uint16_t key) { return key == (60 << 8 | 4) ? std::u16string(u"Crimson Dye") : u"Tunic"; };
    }
    void Wear(std::uint8_t slot, std::uint8_t type, std::uint8_t id)
    {
        // Worn items live in group 0 of the inventory, with the place number as the slot.
        InventoryItem& item = inventory.at(0, slot);
        item.type = type;
        item.typeId = id;
        item.count = 1;
        item.occupied = true;
    }
    // Builds a new view on every call. A view kept in a variable shows the moment it was taken and
    // doesn't follow later presses.
    DyeWindowView View() { return BuildDyeWindowView(state, facts, 0, 0); }
    // A press at a window-relative point.
    DyeClickResult Press(std::int32_t rx, std::int32_t ry, std::u16string clipboard = {})
    {
        // The origin is worked out again for each press, so the tests can use the window-relative
        // numbers of the hit-test table without knowing where the window sits on a 1024 by 768
        // screen.
        const std::array<std::int32_t, 2> origin = DyeWindowOrigin(state, facts.width, facts.height);
        // The callback carries its own copy of the text and hands it over when the window asks for
        // the clipboard. Without an argument the clipboard is empty.
        return DyeWindowMouseDown(state, facts, origin[0] + rx, origin[1] + ry, [clipboard] { return clipboard; });
    }
};

TEST(DyeColours, HsvAndHexFollowTheEditorRules)
{
    EXPECT_EQ(HsvToRgbBytes(0, 1, 1), (DyeRgb{255, 0, 0}));
    EXPECT_EQ(HsvToRgbBytes(120, 1, 1), (DyeRgb{0, 255, 0}));
    EXPECT_EQ(HsvToRgbBytes(-30, 1, 1), (DyeRgb{255, 0, 0})); // a negative hue counts as 0
    // With no saturation the hue has no say, so even a NaN must give plain grey. Half value is
    // 127.5 and rounds up to 128.
    EXPECT_EQ(HsvToRgbBytes(std::nanf(""), 0, 0.5f), (DyeRgb{128, 128, 128}));
    // Bytes to HSV and back must return the same bytes, black included, where hue and saturation
    // carry no information. Otherwise a colour would drift each time the editor converts it.
    for (const DyeRgb rgb : {DyeRgb{255, 136, 0}, DyeRgb{26, 43, 60}, DyeRgb{168, 18, 40}, DyeRgb{0, 0, 0}})
    {
        const Hsv hsv = RgbToHsv(rgb);
        EXPECT_EQ(HsvToRgbBytes(hsv.hue, hsv.saturation, hsv.value), rgb);
    }
    // One optional '#' and then exactly six hex digits in either case are accepted. A short text,
    // a letter beyond F, a second '#' and an empty text give no colour.
    const struct
    {
        std::u16string_view text;
        std::optional<DyeRgb> rgb;
    } cases[] = {{u"#ff8800", DyeRgb{255, 136, 0}}, {u"FF8800", DyeRgb{255, 136, 0}}, {u"1a2b3c", DyeRgb{26, 43, 60}},
                 {u"#ff880", std::nullopt},         {u"#gg8800", std::nullopt},        {u"##ff8800", std::nullopt},
                 {u"", std::nullopt}};
    // The narrow copy serves the failure message alone; the case texts are plain ASCII, so nothing
    // is lost in it.
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexColour(c.text), c.rgb) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(FormatHexColour({26, 43, 60}), u"#1A2B3C");
    // The expected bytes equal the colour mixed over white with weight 128 of 255: 0 becomes 127,
    // 255 stays, and 55 gives 27.6 + 127 = 154.6, rounded to 155.
    EXPECT_EQ(DyeChoiceRgb(DyeChoice{1, 128, {0, 255, 55}}), (DyeRgb{127, 255, 155}));
}

// Walks one region dye from the first press to the server's new colours. Apply needs a difference
// from the current colours, no waiting request and enough time since the last one; each condition
// is seen to switch the button.
TEST(DyeWindow, RegionDyeIsChosenAppliedAndAnswered)
{
    DyeFixture f;
    f.state.part = 1;
    ToggleDyeWindow(f.state, f.facts);
    DyeWindowView view = f.View();
    ASSERT_TRUE(view.visible);
    EXPECT_EQ(view.selectedSlot, 1);
    EXPECT_EQ(view.selectedItemName, u"Tunic");
    EXPECT_FALSE(view.applyEnabled); // nothing chosen differs from the server's colours
    EXPECT_TRUE(view.slots[0].name == u"Helmet" && !view.slots[0].worn);

    // The hue strip on a fresh (black) part gives a fully saturated, full-value hue; the grid
    // then sets saturation and value.
    f.Press(600, 278);
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0]), (DyeRgb{255, 0, 0}));
    // The grid has 14-pixel cells, 18 columns by 11 rows. Column 17 is full saturation and row 5
    // of 0 to 10 is value 0.5, so red falls from 255 to 128.
    f.Press(332 + 14 * 17, 278 + 14 * 5); // last column, half value
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0]), (DyeRgb{128, 0, 0}));
    // The Accent tab, then a preset.
    f.Press(332 + 144 * 2 + 5, 250);
    EXPECT_EQ(f.state.region, 2);
    f.Press(620 + 35 * 1 + 3, 388 + 3); // Azure
    // Colour words hold 01 in the top byte and then red, green and blue: 1C 6E DC is 28, 110, 220,
    // the same colour the recent list shows further down.
    EXPECT_EQ(f.state.chosen[2], 0x011C6EDCu);

    const DyeClickResult apply = f.Press(700, 520);
    ASSERT_EQ(apply.requests.size(), 1u);
    const WorldPacket& packet = apply.requests[0];
    EXPECT_EQ(packet.opcode, 0xFE19);
    // One byte for the place and three four-byte colour words make 13. Region 2's word starts at 1
    // + 4 * 2 = 9 and is sent low byte first, so 0x011C6EDC travels as DC 6E 1C 01.
    ASSERT_EQ(packet.payload.size(), 13u);
    EXPECT_EQ(packet.payload[0], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.payload.begin() + 9, packet.payload.end()),
              (std::vector<std::uint8_t>{0xDC, 0x6E, 0x1C, 0x01}));
    EXPECT_FALSE(f.View().applyEnabled); // a request waits

    // An answer code of 0 ends the waiting request as a success. The two regions coloured above, 0
    // and 2, then enter the recent colours.
    UpdateDyeWindow(f.state, f.facts, {0}, {}, 0, nullptr);
    EXPECT_EQ(f.View().status, u"Dye applied.");
    ASSERT_EQ(f.state.recent.size(), 2u);
    EXPECT_EQ(f.state.recent[0], (DyeRgb{28, 110, 220})); // region 2's colour first
    // Applying again within 1100 ms is not possible.
    f.facts.nowMs += 500;
    EXPECT_FALSE(f.View().applyEnabled);
    // 500 + 700 = 1200 ms have now passed since the request, beyond the 1100 ms wait. The chosen
    // colours still differ from the current ones, because the server's colours have not changed in
    // the facts yet.
    f.facts.nowMs += 700;
    EXPECT_TRUE(f.View().applyEnabled);
    // The server's new colours become the part's colours.
    f.facts.ownColours[1] = f.state.chosen;
    // Once the current colours equal the chosen ones there is nothing left to apply, so the button
    // goes off although the wait is over.
    UpdateDyeWindow(f.state, f.facts, {}, {}, 1, nullptr);
    EXPECT_EQ(f.state.current, f.state.chosen);
    EXPECT_FALSE(f.View().applyEnabled);
}

// Covers the clipboard both ways, the channel buttons, the time-out and Reset. A refused paste
// must leave the colour as it was, since the copy and channel checks rely on #FF8800 staying put.
TEST(DyeWindow, CopyPasteResetAndUnansweredApply)
{
    DyeFixture f;
    f.state.part = 1;
    ToggleDyeWindow(f.state, f.facts);
    // A paste reads the clipboard and reports nothing to copy; the copy press below is the one
    // that hands text back, always in upper case with a '#'.
    EXPECT_EQ(f.Press(720, 450, u"#ff8800").copyText, std::nullopt);
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0]), (DyeRgb{255, 136, 0}));
    EXPECT_EQ(f.Press(660, 450).copyText, std::u16string(u"#FF8800"));
    f.Press(720, 450, u"#ff880");
    EXPECT_EQ(f.View().status, u"The clipboard holds no colour.");
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0]), (DyeRgb{255, 136, 0}));
    // The channel buttons stop at 255.
    f.Press(740, 315);
    f.Press(740, 315);
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0])[0], 255);
    // The second channel row is green. One press adds 5, taking 136 to 141.
    f.Press(740, 339);
    EXPECT_EQ(DyeWordRgb(f.state.chosen[0])[1], 141);

    ASSERT_EQ(f.Press(700, 520).requests.size(), 1u);
    // One millisecond past the 8000 ms limit. The update finds no answer in its lists and gives
    // the request up, which the status line reports.
    f.facts.nowMs += 8001;
    UpdateDyeWindow(f.state, f.facts, {}, {}, 0, nullptr);
    EXPECT_EQ(f.View().status, u"Could not save. The item keeps its colours.");
    // Reset clears the three colours.
    f.Press(540, 520);
    EXPECT_EQ(f.state.chosen, (DyePlaceColours{}));
}

// Checks how the requested place is settled against what is worn: an unusable place gives way to a
// usable one, a skin stands in for the weapon, and the status line explains the cases where
// nothing can be dyed.
TEST(DyeWindow, PlacesFollowTheWornItems)
{
    DyeFixture f;
    f.state.part = 0; // no helmet: the first usable place
    ToggleDyeWindow(f.state, f.facts);
    EXPECT_EQ(f.state.part, 1);
    // A weapon skin takes the weapon's place and dyes the weapon's colours and regions.
    f.Wear(17, 70, 2);
    // The colours are set on slot 5, the weapon, and read back below through place 17. A skin has
    // no colours of its own here.
    f.facts.ownColours[5] = {0x01102030u, 0, 0};
    SelectDyePart(f.state, f.facts, 5);
    EXPECT_EQ(f.state.part, 1); // the weapon is not usable under a skin
    // Cells are 62 pixels apart, so x 647 is the sixth cell, index 5. The press is taken by the
    // window although the place can't be selected.
    EXPECT_EQ(f.Press(332 + 62 * 5 + 5, 85).taken, true);
    EXPECT_EQ(f.state.part, 1); // a press on the weapon's cell starts a drag
    EXPECT_TRUE(f.state.dragging);
    SelectDyePart(f.state, f.facts, 17);
    EXPECT_EQ(f.state.part, 17);
    EXPECT_EQ(f.state.current[0], 0x01102030u);
    // The fixture's mask function returns 0 for slot 17, so a mask of 1 can come only from the
    // weapon's slot 5.
    EXPECT_EQ(f.View().regionMask, 1);
    // With nothing worn the requested place stays and the line says so.
    DyeFixture empty;
    // Both worn items go, leaving no usable place. The state keeps the requested 4, while the view
    // reports -1 so that no cell looks selected.
    empty.inventory.at(0, 1).occupied = empty.inventory.at(0, 5).occupied = false;
    empty.state.part = 4;
    ToggleDyeWindow(empty.state, empty.facts);
    EXPECT_EQ(empty.state.part, 4);
    EXPECT_EQ(empty.View().status, u"Nothing dyeable is equipped.");
    EXPECT_EQ(empty.View().selectedSlot, -1);
    // A server without dye, an item without regions.
    f.facts.features = 0;
    SelectDyePart(f.state, f.facts, 1);
    EXPECT_EQ(f.View().status, u"This server does not support dye.");
    // The view reads features and masks from the facts directly, so the status changes at once
    // without an update in between.
    f.facts.features = kDyeFeature;
    f.facts.regionMask = [](std::uint8_t) -> std::uint8_t { return 0; };
    EXPECT_EQ(f.View().status, u"This item has no dye regions yet.");
}

// Zoom stops at 1.0 and 2.4, and rotation wraps at 360. Buttons, wheel and dragging all work on
// the same two state values, so each step starts from what the last one left.
TEST(DyeWindow, PreviewTurnsAndZoomsWithinItsLimits)
{
    DyeFixture f;
    ToggleDyeWindow(f.state, f.facts);
    for (int i = 0; i < 10; ++i)
        f.Press(170, 520); // "+"
    EXPECT_FLOAT_EQ(f.state.zoom, 2.4f);
    f.Press(20, 520); // "<"
    EXPECT_FLOAT_EQ(f.state.rotation, 345.0f);
    const std::array<std::int32_t, 2> origin = DyeWindowOrigin(f.state, f.facts.width, f.facts.height);
    // Twenty wheel notches of 120 downwards ask for far more than the range allows, and the zoom
    // rests on its lower end.
    EXPECT_TRUE(WheelDyeWindow(f.state, f.facts, origin[0] + 100, origin[1] + 100, -120 * 20));
    EXPECT_FLOAT_EQ(f.state.zoom, 1.0f);
    // Five pixels left of the window the wheel isn't taken, which leaves the event to whatever
    // lies there.
    EXPECT_FALSE(WheelDyeWindow(f.state, f.facts, origin[0] - 5, origin[1], 120));
    // Turning by dragging over the preview.
    f.Press(100, 100);
    // Fifty pixels to the right carry the rotation from 345 to 15, that is 30 degrees on and past
    // 360.
    DragDyeWindow(f.state, origin[0] + 150, origin[1] + 100);
    EXPECT_FLOAT_EQ(f.state.rotation, 15.0f);
    // Ends the press that started the turn. Without this the rotating flag would stay set and
    // later pointer moves would go on turning the preview.
    EXPECT_TRUE(ConsumeDyeClicks(f.state));
    EXPECT_FALSE(f.state.rotating);
    // The close button.
    EXPECT_TRUE(f.Press(745, 20).closed);
    EXPECT_FALSE(f.state.open);
}

// Both ends of every rectangle, the gaps beside them and the conditions that turn a rectangle off.
TEST(DyeWindow, HitTestCoversEveryRectangleAndItsConditions)
{
    // These views are filled by hand, not built from a state, so each condition can be set alone.
    // Each variant copies an earlier one and changes a few flags, so the order of the copies
    // matters: asking, idle and custom inherit item's flags.
    DyeWindowView region;
    region.visible = true;
    region.originX = 100;
    region.originY = 50;
    for (DyePlaceView& place : region.slots)
        place.worn = true;
    region.slots[2].worn = false;
    region.regionMask = 7;
    region.customAllowed = true;
    region.recent = {DyeRgb{1, 2, 3}, DyeRgb{4, 5, 6}};
    region.clearEnabled = region.applyEnabled = true;
    DyeWindowView bare = region; // a part without dye regions
    // Bit 1 alone: the middle tab can be pressed and the outer two can't.
    bare.regionMask = 1 << 1;
    bare.customAllowed = bare.clearEnabled = bare.applyEnabled = false;
    DyeWindowView closed = region;
    closed.visible = false;
    DyeWindowView item = region; // dye item mode, four choices offered
    item.dyeItemMode = true;
    item.rolledValid = {true, true, true, true};
    item.rerollAllowed = true;
    DyeWindowView asking = item;
    asking.rolling = true;
    DyeWindowView idle = item;
    idle.rerollAllowed = idle.clearEnabled = idle.applyEnabled = false;
    // rerollAllowed is still true from item, so the case at 680, 216 proves that the custom tab
    // itself takes the refresh button away.
    DyeWindowView custom = item;
    custom.customMode = true;

    // Points are window-relative. Code 0 means outside or hidden, and code 1 means inside the
    // window but on no active control. Left and top edges belong to a rectangle, right and bottom
    // ones don't: the close button covers x 738 to 759, and 760 is plain window. For repeated
    // controls the index tells which one was hit, such as 10 for the fourth place cell of the
    // second row.
    const struct
    {
        const DyeWindowView* view;
        std::int32_t x, y;
        int code, index;
    } cases[] = {
        {&region, -1, 0, 0, 0},
        {&region, 772, 0, 0, 0},
        {&region, 0, 548, 0, 0},
        {&region, 771, 547, 1, 0},
        {&closed, 400, 300, 0, 0},
        {&region, 738, 11, 2, 0},
        {&region, 759, 32, 2, 0},
        {&region, 760, 32, 1, 0},
        {&region, 594, 508, 2, 0},
        {&region, 665, 533, 2, 0},
        {&region, 630, 534, 1, 0},
        {&region, 16, 56, 4, 0},
        {&region, 315, 495, 4, 0},
        {&region, 15, 300, 1, 0},
        {&region, 16, 508, 5, 0},
        {&region, 45, 533, 5, 0},
        {&region, 50, 508, 6, 0},
        {&region, 79, 533, 6, 0},
        {&region, 124, 508, 7, 0},
        {&region, 153, 533, 7, 0},
        {&region, 158, 508, 8, 0},
        {&region, 187, 533, 8, 0},
        {&region, 200, 520, 1, 0},
        {&region, 254, 508, 9, 0},
        {&region, 315, 533, 9, 0},
        // The part cells: seven to a row, the third not worn.
        {&region, 332, 78, 3, 0},
        {&region, 381, 127, 3, 0},
        {&region, 382, 78, 1, 0},
        {&region, 456, 100, 1, 2},
        {&region, 704, 78, 3, 6},
        {&region, 753, 127, 3, 6},
        {&region, 332, 136, 3, 7},
        {&region, 567, 185, 3, 10},
        // Region mode: tabs, picker, channels, presets, recent colours and the buttons.
        {&region, 332, 246, 10, 0},
        {&region, 467, 269, 10, 0},
        {&region, 476, 246, 10, 1},
        {&region, 755, 269, 10, 2},
        {&bare, 332, 246, 1, 0},
        {&bare, 476, 246, 10, 1},
        {&region, 332, 278, 11, 0},
        {&region, 583, 431, 11, 0},
        {&region, 588, 300, 1, 0},
        {&region, 592, 278, 12, 0},
        {&region, 609, 431, 12, 0},
        {&region, 646, 312, 13, 0},
        {&region, 667, 379, 13, 2},
        {&region, 734, 312, 14, 0},
        {&region, 755, 379, 14, 2},
        {&region, 700, 320, 1, 0},
        {&region, 620, 388, 15, 0},
        {&region, 650, 407, 15, 0},
        {&region, 651, 407, 1, 0},
        {&region, 725, 412, 15, 7},
        {&region, 755, 431, 15, 7},
        {&region, 392, 446, 16, 0},
        {&region, 417, 463, 16, 0},
        {&region, 424, 446, 16, 1},
        {&region, 456, 446, 1, 0},
        {&region, 516, 508, 17, 0},
        {&region, 587, 533, 17, 0},
        {&region, 654, 444, 18, 0},
        {&region, 701, 465, 18, 0},
        {&region, 708, 444, 19, 0},
        {&region, 755, 465, 19, 0},
        {&region, 672, 508, 20, 0},
        {&region, 755, 533, 20, 0},
        {&bare, 400, 300, 1, 0},
        {&bare, 620, 388, 1, 0},
        {&bare, 392, 446, 1, 0},
        {&bare, 654, 444, 1, 0},
        {&bare, 516, 508, 1, 0},
        {&bare, 672, 508, 1, 0},
        // Dye item mode: tabs, remove and apply, the choices and refresh; the editor is not there.
        {&item, 482, 216, 24, 0},
        {&item, 551, 237, 24, 0},
        {&item, 556, 216, 24, 1},
        {&item, 625, 237, 24, 1},
        {&item, 516, 508, 22, 0},
        {&item, 587, 533, 22, 0},
        {&item, 672, 508, 20, 0},
        {&item, 755, 533, 20, 0},
        {&item, 332, 246, 23, 0},
        {&item, 403, 281, 23, 0},
        {&item, 596, 246, 23, 3},
        {&item, 684, 246, 1, 0},
        {&item, 332, 288, 1, 0},
        {&item, 680, 216, 21, 0},
        {&item, 755, 237, 21, 0},
        {&item, 620, 388, 1, 0},
        {&item, 392, 446, 1, 0},
        {&item, 660, 450, 1, 0},
        {&asking, 332, 246, 1, 0},
        {&idle, 680, 216, 1, 0},
        {&idle, 516, 508, 1, 0},
        {&idle, 672, 508, 1, 0},
        // The custom tab: the editor without region tabs, recent colours, copy and paste.
        {&custom, 332, 278, 11, 0},
        {&custom, 592, 278, 12, 0},
        {&custom, 646, 312, 13, 0},
        {&custom, 620, 388, 15, 0},
        {&custom, 482, 216, 24, 0},
        {&custom, 516, 508, 22, 0},
        {&custom, 332, 246, 1, 0},
        {&custom, 392, 446, 1, 0},
        {&custom, 654, 444, 1, 0},
        {&custom, 708, 444, 1, 0},
        {&custom, 680, 216, 1, 0},
    };
    for (const auto& c : cases)
    {
        const DyeHit hit = HitTestDyeWindow(*c.view, c.view->originX + c.x, c.view->originY + c.y);
        EXPECT_EQ(hit.code, c.code) << c.x << "," << c.y;
        // The index is compared only for a real control whose code matched. For code 1 it has no
        // checked meaning, so the 2 listed for the unworn cell is not tested.
        if (hit.code == c.code && c.code != 1)
        {
            EXPECT_EQ(hit.index, c.index) << c.x << "," << c.y;
        }
    }
}

// Builds the server's answer with ten choices of 27 bytes each. The first four are marked
// available; bytes not set here stay zero.
WorldPacket Choices()
{
    WorldPacket packet{0x055C, std::vector<std::uint8_t>(270)};
    for (std::size_t j = 0; j < 10; ++j)
    {
        std::uint8_t* entry = packet.payload.data() + 27 * j;
        entry[0] = j < 4 ? 1 : 0;
        entry[2] = 255;
        // Red differs per entry, so a test can tell which choice was taken: entry 2 is 40, 100,
        // 200, or 28 64 C8 in hex.
        entry[3] = static_cast<std::uint8_t>(20 * j);
        entry[4] = 100;
        entry[5] = 200;
    }
    return packet;
}

// Follows a dye item from use to the last one gone: ask for choices, ask which places fit, pick,
// apply, then the custom colour, the time-out and the status texts.
TEST(DyeWindow, DyeItemAsksChoicesFitsAndApplies)
{
    DyeFixture f;
    f.state.part = 1;
    const std::vector<WorldPacket> opened = UseDyeItem(f.state, f.facts, MakeInventoryAddress(1, 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].opcode, 0x055C);
    EXPECT_TRUE(opened[0].payload.empty());
    EXPECT_TRUE(f.View().rolling);
    // The fit queries go out once for each usable place, with the dye item's address.
    const DyeUpdateResult asked = UpdateDyeWindow(f.state, f.facts, {}, {}, 0, nullptr);
    ASSERT_EQ(asked.requests.size(), 2u);
    EXPECT_EQ(asked.requests[0].opcode, 0x055D);
    // The first two bytes are the item's bag and cell, and the last is the place asked about. The
    // places go out in rising order, 1 before 5.
    EXPECT_EQ(asked.requests[0].payload, (std::vector<std::uint8_t>{1, 2, 0, 1}));
    EXPECT_EQ(asked.requests[1].payload, (std::vector<std::uint8_t>{1, 2, 0, 5}));
    EXPECT_TRUE(UpdateDyeWindow(f.state, f.facts, {}, {}, 0, nullptr).requests.empty());

    // A fit answer is one byte and names no place, so answers are matched to queries by order: the
    // first says the upper body fits, the second that the sword doesn't. Swapping them would turn
    // the later checks round.
    const std::vector<DyeItemReply> replies{*ParseDyeItemReply(Choices()),
                                            *ParseDyeItemReply(WorldPacket{0x055D, {1}}),
                                            *ParseDyeItemReply(WorldPacket{0x055D, {0}})};
    EXPECT_FALSE(ParseDyeItemReply(WorldPacket{0x055D, {1, 2}}));
    UpdateDyeWindow(f.state, f.facts, {}, replies, 0, nullptr);
    DyeWindowView view = f.View();
    EXPECT_FALSE(view.rolling);
    EXPECT_EQ(view.status, u"Pick a colour.");
    EXPECT_TRUE(view.rolledValid[3] && !view.rolledValid[4]);
    EXPECT_EQ(view.dyeItemCount, 3u);
    EXPECT_EQ(view.dyeItemName, u"Crimson Dye");
    EXPECT_FALSE(view.applyEnabled);
    // An unavailable choice is not taken; an available one is.
    f.Press(332 + 88 * 4 + 5, 250);
    EXPECT_EQ(f.state.choice, -1);
    f.Press(332 + 88 * 2 + 5, 250);
    EXPECT_EQ(f.state.choice, 2);
    EXPECT_EQ(f.View().previewDyes[1][0], 0x012864C8u);
    const DyeClickResult dye = f.Press(700, 520);
    ASSERT_EQ(dye.requests.size(), 1u);
    EXPECT_EQ(dye.requests[0].opcode, 0x055B);
    // Item address, place 1, then the index of the choice. A listed choice is sent by number and
    // its colour isn't repeated.
    EXPECT_EQ(dye.requests[0].payload, (std::vector<std::uint8_t>{1, 2, 0, 1, 2}));
    UpdateDyeWindow(f.state, f.facts, {}, {*ParseDyeItemReply(WorldPacket{0x055B, {1, 0, 0, 0, 0, 0}})}, 0, nullptr);
    EXPECT_EQ(f.View().status, u"Dyed.");
    EXPECT_EQ(f.state.choice, -1);
    // The sword does not take this dye; the custom tab sends its colour.
    SelectDyePart(f.state, f.facts, 5);
    EXPECT_EQ(f.View().status, u"This dye does not fit this item.");
    SelectDyePart(f.state, f.facts, 1);
    f.Press(560, 220); // "Custom"
    f.Press(620 + 3, 388 + 3); // Crimson
    // Steps past the wait that follows the previous apply; otherwise the press on Apply would send
    // nothing.
    f.facts.nowMs += 2000;
    const DyeClickResult custom = f.Press(700, 520);
    ASSERT_EQ(custom.requests.size(), 1u);
    // For a custom colour 255 stands where the choice index was, and three bytes of red, green and
    // blue follow.
    EXPECT_EQ(custom.requests[0].payload, (std::vector<std::uint8_t>{1, 2, 0, 1, 255, 168, 18, 40}));
    // Unanswered: the dye item's time-out text.
    f.facts.nowMs += 8001;
    UpdateDyeWindow(f.state, f.facts, {}, {}, 0, nullptr);
    EXPECT_EQ(f.View().status, u"The server did not answer.");
    // The same dye item again asks no fits; no item left says so.
    UseDyeItem(f.state, f.facts, MakeInventoryAddress(1, 2));
    // The answers about fit are kept for the same dye item, so using it again sends no new queries
    // for them.
    EXPECT_TRUE(UpdateDyeWindow(f.state, f.facts, {}, {}, 0, nullptr).requests.empty());
    f.inventory.at(1, 2).occupied = false;
    EXPECT_EQ(f.View().status, u"No Crimson Dye left.");
    f.facts.features = kDyeFeature;
    EXPECT_EQ(f.View().status, u"This server does not support dye items (flags 4).");
}

} // namespace
} // namespace native
