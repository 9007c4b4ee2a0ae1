#include "client/ui/window_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

namespace native
{
namespace
{

// Windows that are only a flag, a box and a count of forgotten pointers.
struct FakeWindow
{
    bool open = false;
    WindowBox box;
    int left = 0; // times the pointer was forgotten
};

class WindowManagerTest : public ::testing::Test
{
  protected:
    FakeWindow& add(WindowId id, WindowBox box, bool movable = false, bool escapeCloses = true,
                    bool modal = false)
    {
        auto& window = windows[id];
        window = std::make_unique<FakeWindow>();
        FakeWindow* w = window.get();
        w->box = box;
        ManagedWindow managed;
        managed.id = id;
        managed.name = "window " + std::to_string(id);
        managed.isOpen = [w] { return w->open; };
        managed.open = [w] { w->open = true; };
        managed.close = [w] { w->open = false; };
        managed.box = [w] { return std::optional<WindowBox>(w->box); };
        managed.titleHeight = 20;
        managed.titleControls = {{box.width - 20, 0, 20, 20}};
        if (movable)
        {
            managed.moveTo = [w](std::int32_t x, std::int32_t y)
            {
                w->box.x = x;
                w->box.y = y;
            };
            managed.place = WindowPlaceKeys{u"W" + std::u16string(1, char16_t(u'0' + id)) + u"_X",
                                            u"W" + std::u16string(1, char16_t(u'0' + id)) + u"_Y"};
        }
        managed.escapeCloses = escapeCloses;
        managed.modal = modal;
        managed.leave = [w] { ++w->left; };
        manager.add(std::move(managed));
        return *w;
    }

    void useMemoryStore()
    {
        manager.setPlaceStore({[this](const WindowPlaceKeys& keys) -> std::optional<WindowPoint>
                               {
                                   const auto found = saved.find(keys.x);
                                   if (found == saved.end())
                                       return std::nullopt;
                                   return found->second;
                               },
                               [this](const WindowPlaceKeys& keys, WindowPoint point)
                               { saved[keys.x] = point; }});
    }

    WindowManager manager;
    std::map<WindowId, std::unique_ptr<FakeWindow>> windows;
    std::map<std::u16string, WindowPoint> saved;
};

TEST_F(WindowManagerTest, WindowsOpenedTogetherStackByIdAndALaterOneComesOnTop)
{
    FakeWindow& stat = add(0, {0, 0, 100, 100});
    FakeWindow& bag = add(1, {0, 0, 100, 100});
    FakeWindow& journal = add(4, {0, 0, 100, 100});
    stat.open = bag.open = true;
    manager.sync();
    EXPECT_EQ(manager.top(), WindowId{1});
    manager.open(4);
    EXPECT_TRUE(journal.open);
    EXPECT_EQ(manager.top(), WindowId{4});
    // Opening the stat window again (already open) brings it up.
    manager.open(0);
    EXPECT_EQ(manager.order(), (std::vector<WindowId>{0, 4, 1}));
}

TEST_F(WindowManagerTest, EscapeClosesFromTheTopThenTellsNothingWasOpen)
{
    FakeWindow& stat = add(0, {0, 0, 100, 100});
    FakeWindow& bag = add(1, {0, 0, 100, 100});
    FakeWindow& hud = add(9, {0, 0, 100, 100}, false, false);
    manager.open(0);
    manager.open(1);
    hud.open = true;
    manager.sync();
    EXPECT_EQ(manager.escape(), WindowId{1});
    EXPECT_FALSE(bag.open);
    EXPECT_EQ(manager.escape(), WindowId{0});
    EXPECT_FALSE(stat.open);
    // The panel that Escape does not close stays; nothing else is open.
    EXPECT_EQ(manager.escape(), std::nullopt);
    EXPECT_TRUE(hud.open);
}

TEST_F(WindowManagerTest, AModalBoxTakesEscapeAndEveryPressBeforeTheWindowOnTop)
{
    FakeWindow& bag = add(1, {0, 0, 100, 100});
    FakeWindow& box = add(20, {300, 300, 50, 50}, false, true, true);
    box.open = true;
    manager.sync();
    manager.open(1);
    EXPECT_EQ(manager.top(), WindowId{1});
    EXPECT_EQ(manager.modal(), WindowId{20});
    EXPECT_EQ(manager.press(10, 10), WindowId{20});
    EXPECT_EQ(manager.escape(), WindowId{20});
    EXPECT_TRUE(bag.open);
    EXPECT_EQ(manager.modal(), std::nullopt);
    EXPECT_EQ(manager.press(10, 10), WindowId{1});
}

TEST_F(WindowManagerTest, APressGoesToTheTopmostWindowUnderThePointerAndRaisesIt)
{
    add(0, {0, 0, 200, 200});
    add(1, {100, 100, 200, 200});
    add(2, {500, 500, 10, 10});
    manager.open(0);
    manager.open(1);
    manager.open(2);
    EXPECT_EQ(manager.press(150, 150), WindowId{1}); // both hold it: the later one lies on top
    EXPECT_EQ(manager.press(50, 50), WindowId{0});
    EXPECT_EQ(manager.order(), (std::vector<WindowId>{0, 1, 2}));
    EXPECT_EQ(manager.press(150, 150), WindowId{0});
    EXPECT_EQ(manager.press(900, 900), std::nullopt);
    // A closed window takes no press.
    manager.close(0);
    EXPECT_EQ(manager.press(150, 150), WindowId{1});
}

// A window of two separate parts over a movable window: a press on either part is the parted
// window's and carries nothing; a press between the parts reaches the window below.
TEST_F(WindowManagerTest, AWindowOfSeparatePartsTakesPressesOnlyOnItsPartsAndIsNeverDragged)
{
    FakeWindow& bag = add(1, {0, 0, 400, 300}, true);
    ManagedWindow npc;
    npc.id = 18;
    npc.name = "npc windows";
    bool npcOpen = true;
    npc.isOpen = [&] { return npcOpen; };
    npc.covers = [](std::int32_t x, std::int32_t y)
    { return (WindowBox{0, 0, 100, 100}.contains(x, y) || WindowBox{300, 0, 100, 100}.contains(x, y)); };
    npc.moveTo = [](std::int32_t, std::int32_t) { FAIL() << "the parted window was moved"; };
    manager.add(std::move(npc));
    manager.setPlaceStore({});
    bag.open = true;
    manager.sync();
    manager.raise(18);
    // Point, the window taking it, whether a drag starts (the bag's title strip is 20 high).
    for (const auto& [x, y, expected, drags] : std::vector<std::tuple<int, int, WindowId, bool>>{
             {10, 10, 18, false}, {350, 50, 18, false}, {200, 10, 1, true}, {10, 200, 1, false}})
    {
        manager.raise(18);
        EXPECT_EQ(manager.press(x, y), expected) << x << "," << y;
        EXPECT_EQ(manager.dragging(), drags) << x << "," << y;
        manager.release();
    }
    // Raised over the parts, the bag takes a press on them; closed, the parts take none.
    manager.raise(1);
    EXPECT_EQ(manager.topAt(10, 50), WindowId{1});
    manager.raise(18);
    npcOpen = false;
    EXPECT_EQ(manager.topAt(10, 50), WindowId{1});
}

// A docked bar of icons: only its icons are on it, one of them grips it, and the drag moves the
// bar's whole place (its box), kept inside the interface by the box's size.
TEST_F(WindowManagerTest, AWindowOfPartsThatTellsItsGripIsDraggedByItsBox)
{
    useMemoryStore();
    WindowBox place{500, 20, 300, 40};
    ManagedWindow bar;
    bar.id = 22;
    bar.name = "effect bar";
    bar.isOpen = [] { return true; };
    bar.box = [&] { return std::optional<WindowBox>(place); };
    // Two icons at the right end of the place; the rightmost grips it.
    bar.covers = [&](std::int32_t x, std::int32_t y)
    { return WindowBox{place.x + 230, place.y, 70, 32}.contains(x, y); };
    bar.grips = [](std::int32_t x, std::int32_t y) { return WindowBox{268, 0, 32, 32}.contains(x, y); };
    bar.moveTo = [&](std::int32_t x, std::int32_t y)
    {
        place.x = x;
        place.y = y;
    };
    bar.place = WindowPlaceKeys{u"BAR_X", u"BAR_Y"};
    manager.add(std::move(bar));
    manager.sync();

    // Point, the window taking it, whether a drag starts.
    for (const auto& [x, y, expected, drags] : std::vector<std::tuple<int, int, std::optional<WindowId>, bool>>{
             {510, 30, std::nullopt, false}, {735, 30, WindowId{22}, false}, {780, 30, WindowId{22}, true}})
    {
        EXPECT_EQ(manager.press(x, y), expected) << x << "," << y;
        EXPECT_EQ(manager.dragging(), drags) << x << "," << y;
        if (drags)
        {
            manager.drag(2000, 30, 1024, 768);
            EXPECT_EQ(place.x, 1024 - 300); // the box, not the icon, meets the edge
        }
        manager.release();
    }
    EXPECT_EQ(saved.at(u"BAR_X"), (WindowPoint{724, 20}));
}

TEST_F(WindowManagerTest, ATitleDragMovesTheWindowInsideTheInterfaceAndKeepsItsPlace)
{
    useMemoryStore();
    FakeWindow& bag = add(1, {100, 100, 200, 300}, true);
    FakeWindow& fixed = add(2, {600, 100, 100, 100});
    manager.open(1);
    manager.open(2);

    // The close button on the title strip is a control, not a handle; below the strip is the body.
    manager.press(100 + 190, 105);
    EXPECT_FALSE(manager.dragging());
    manager.press(150, 150);
    EXPECT_FALSE(manager.dragging());
    // A window the rules keep in place does not follow.
    manager.press(610, 105);
    EXPECT_FALSE(manager.dragging());

    manager.press(110, 105);
    ASSERT_EQ(manager.draggedWindow(), WindowId{1});
    EXPECT_TRUE(manager.drag(160, 125, 1024, 768));
    EXPECT_EQ(bag.box.x, 150);
    EXPECT_EQ(bag.box.y, 120);
    // Past the right and bottom edges it stops at the edge; past the top at 0.
    manager.drag(2000, 2000, 1024, 768);
    EXPECT_EQ(bag.box.x, 1024 - 200);
    EXPECT_EQ(bag.box.y, 768 - 300);
    manager.drag(-50, -50, 1024, 768);
    EXPECT_EQ(bag.box.x, 0);
    EXPECT_EQ(bag.box.y, 0);
    manager.drag(300, 205, 1024, 768);
    EXPECT_EQ(manager.release(), WindowId{1});
    EXPECT_FALSE(manager.drag(400, 400, 1024, 768));
    EXPECT_EQ(saved.at(u"W1_X"), (WindowPoint{290, 200}));
    EXPECT_EQ(fixed.box.x, 600);
}

TEST_F(WindowManagerTest, AWindowThatTellsWhereItIsGrippedIsDraggedThereAndOnlyThere)
{
    useMemoryStore();
    FakeWindow& community = add(4, {100, 100, 300, 200}, true);
    // Gripped by its header and its bare body; a list in the middle is a control.
    ManagedWindow managed = *manager.find(4);
    managed.grips = [](std::int32_t x, std::int32_t y)
    { return !(x >= 50 && x < 250 && y >= 60 && y < 160); };
    manager.add(std::move(managed));
    manager.open(4);

    // The window is told when its drag starts and when it is let go, its place kept by then.
    std::vector<std::string> told;
    managed = *manager.find(4);
    managed.dragStarted = [&] { told.push_back("started"); };
    managed.dropped = [&]
    { told.push_back("dropped at " + std::to_string(saved.count(u"W4_X") ? saved.at(u"W4_X").first : -1)); };
    manager.add(std::move(managed));
    manager.open(4);

    manager.press(100 + 100, 100 + 100); // on the list
    EXPECT_FALSE(manager.dragging());
    EXPECT_TRUE(told.empty());
    // Far below the title strip, in the bare body: the window follows.
    manager.press(100 + 10, 100 + 180);
    ASSERT_EQ(manager.draggedWindow(), WindowId{4});
    manager.drag(300, 380, 1024, 768);
    EXPECT_EQ(manager.release(), WindowId{4});
    EXPECT_EQ(community.box.x, 290);
    EXPECT_EQ(community.box.y, 200);
    EXPECT_EQ(saved.at(u"W4_X"), (WindowPoint{290, 200}));
    EXPECT_EQ(told, (std::vector<std::string>{"started", "dropped at 290"}));
    EXPECT_FALSE(manager.release());
    EXPECT_EQ(told.size(), 2u);
    // The strip's close control of the default title strip is not one here: the window rules.
    manager.press(290 + 290, 200 + 5);
    EXPECT_TRUE(manager.dragging());
}

TEST_F(WindowManagerTest, SavedPlacesComeBackInsideASmallerInterface)
{
    useMemoryStore();
    FakeWindow& bag = add(1, {0, 0, 200, 300}, true);
    FakeWindow& skills = add(2, {0, 0, 200, 300}, true);
    FakeWindow& stat = add(3, {7, 7, 200, 300});
    saved[u"W1_X"] = {290, 200};
    saved[u"W2_X"] = {900, -40};
    EXPECT_EQ(manager.restorePlaces(800, 600), 2u);
    EXPECT_EQ(bag.box.x, 290);
    EXPECT_EQ(bag.box.y, 200);
    EXPECT_EQ(skills.box.x, 600);
    EXPECT_EQ(skills.box.y, 0);
    EXPECT_EQ(stat.box.x, 7);
}

TEST_F(WindowManagerTest, AClosedWindowForgetsThePointerAndEndsItsDrag)
{
    FakeWindow& shop = add(5, {0, 0, 200, 200}, true);
    manager.open(5);
    manager.press(10, 5);
    ASSERT_TRUE(manager.dragging());
    // Closed by its own code (a packet, its own button): the next look notices.
    shop.open = false;
    manager.sync();
    EXPECT_EQ(shop.left, 1);
    EXPECT_FALSE(manager.dragging());
    manager.sync();
    EXPECT_EQ(shop.left, 1);
    manager.open(5);
    manager.close(5);
    EXPECT_EQ(shop.left, 2);
}

TEST_F(WindowManagerTest, ToggleOpensAndClosesThroughTheWindowsOwnActions)
{
    FakeWindow& social = add(5, {0, 0, 10, 10});
    EXPECT_TRUE(manager.toggle(5));
    EXPECT_TRUE(social.open);
    EXPECT_FALSE(manager.toggle(5));
    EXPECT_FALSE(social.open);
    EXPECT_FALSE(manager.toggle(77)); // not registered
}

} // namespace
} // namespace native
