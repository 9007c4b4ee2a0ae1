/*
 * Tests the panel from its parts up to a whole craft series. The list, tab, stack and hit-test
 * functions are called directly, and `CraftAutomation` is driven with made-up clock values, so no
 * real time passes. The panel tests use `PanelFixture`, which joins an in-memory host, the window
 * and the panel; a test plays the server by taking the queued packets and handing replies back.
 * The window must get a reply before the panel is told of it, and frames must run for the panel to
 * act on it.
 */
#include "client/features/items/craft_panel.h"
#include "client/features/items/service_window_test_host.h"

#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

TEST(CraftLists, ReadWriteRecentAndFavourites)
{
    // Two of the six pieces survive: "abc" has no point, 300 is above 255, the second "30.5" is a
    // repeat and "7." has no digits after the point. "95.012" is kept as 95.12.
    const std::vector<CraftPair> read = ParseCraftList(u"30.5,abc,95.012,300.1,30.5,7.", 16);
    EXPECT_EQ(read, (std::vector<CraftPair>{{30, 5}, {95, 12}}));
    EXPECT_EQ(FormatCraftList(read), u"30.5,95.12");
    EXPECT_EQ(ParseCraftList(u"1.1,1.2,1.3", 2).size(), 2u);
    EXPECT_TRUE(ParseCraftList(u"", 8).empty());
    // Zero is refused on either side, "1.1.1" leaves a point in the second number, and a plus sign
    // is not a digit.
    EXPECT_TRUE(ParseCraftList(u"0.5,5.0,1.1.1,+1.1", 8).empty());

    std::vector<CraftPair> recents;
    // Nine pushes leave ids 9 down to 2, so 1/1 has dropped out. Pushing 1/5 again only moves it
    // to the front and the size stays 8.
    for (std::uint8_t i = 1; i <= 9; ++i)
        PushRecentRecipe(recents, {1, i});
    PushRecentRecipe(recents, {1, 5});
    ASSERT_EQ(recents.size(), 8u);
    EXPECT_EQ(recents.front(), (CraftPair{1, 5}));
    EXPECT_EQ(std::count(recents.begin(), recents.end(), CraftPair{1, 5}), 1);
    EXPECT_EQ(std::find(recents.begin(), recents.end(), CraftPair{1, 1}), recents.end()) << "the oldest went";

    std::vector<CraftPair> favourites;
    for (std::uint8_t i = 1; i <= 16; ++i)
        EXPECT_TRUE(ToggleFavoriteRecipe(favourites, {2, i}));
    // The seventeenth is refused, but toggling one that is already there must still work on the
    // full list.
    EXPECT_FALSE(ToggleFavoriteRecipe(favourites, {2, 17}));
    EXPECT_EQ(favourites.size(), 16u);
    EXPECT_TRUE(ToggleFavoriteRecipe(favourites, {2, 3}));
    EXPECT_EQ(favourites.size(), 15u);
}

TEST(CraftLists, TabsOfProducts)
{
    const std::vector<CraftPair> favourites{{30, 1}}, recents{{1, 2}};
    struct Case
    {
        std::int32_t category;
        std::uint8_t type;
        bool accepted;
    };
    // Mostly values at the edges of the type groups: 19 and 31 are Equip, 38 just after 31..37 is
    // not, and 20 falls between the ranges into Other. Type 1 with id 1 fails the recent tab
    // because only 1/2 is in that list.
    const Case cases[] = {{0, 200, true},  {1, 30, true},  {1, 95, false}, {2, 1, false}, {5, 30, true},
                          {5, 98, true},   {4, 25, true},  {4, 79, true},  {4, 102, true}, {3, 19, true},
                          {3, 31, true},   {3, 38, false}, {6, 20, true},  {6, 30, false}, {4, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CraftCategoryAccepts(c.category, c.type, 1, favourites, recents), c.accepted)
            << "tab " << c.category << " type " << int(c.type);
    EXPECT_TRUE(CraftCategoryAccepts(2, 1, 2, favourites, recents));
}

TEST(CraftLists, LockedAndSplitStacksAreNotEnough)
{
    AuthoritativeInventory inventory;
    inventory.at(1, 0) = ServiceTestItem(30, 1, 5);
    inventory.at(2, 3) = ServiceTestItem(30, 2, 2);
    inventory.at(3, 3) = ServiceTestItem(30, 2, 2);
    ItemLockFlags locks{};
    // The index is group x 24 + slot, here 1 x 24 + 0.
    locks[24] = true; // bag 1, slot 0
    const UnlockedMaterial locked = CountUnlockedMaterial(inventory, locks, 30, 1, 3);
    EXPECT_EQ(locked.total, 0u);
    EXPECT_FALSE(locked.enough);
    // The two stacks of 2 add up to 4, yet neither holds the 3 asked for. With a need of 2, as
    // checked below, one of them is enough.
    const UnlockedMaterial split = CountUnlockedMaterial(inventory, locks, 30, 2, 3);
    EXPECT_EQ(split.total, 4u);
    EXPECT_FALSE(split.enough);
    EXPECT_TRUE(CountUnlockedMaterial(inventory, locks, 30, 2, 2).enough);

    // Presses on the outermost pixels of tabs, rows and buttons, where an off-by-one would show.
    // The last one, x 111, lies in the gap between the buttons, which end at 107 and start at 116.
    EXPECT_EQ(CraftPanelHitTest(8, 30), 0);
    EXPECT_EQ(CraftPanelHitTest(49 + 44 * 6, 49), 6);
    EXPECT_EQ(CraftPanelHitTest(20, 56 + 20 * 7), 207);
    EXPECT_EQ(CraftPanelHitTest(311, 60), 100);
    EXPECT_EQ(CraftPanelHitTest(107, 431), 300);
    EXPECT_EQ(CraftPanelHitTest(116, 408), 301);
    EXPECT_EQ(CraftPanelHitTest(111, 420), std::nullopt);
}

TEST(CraftAutomation, StopsOnTheFirstFailingCheckOrReply)
{
    CraftAutomation::Readiness ready;
    ready.squareFound = ready.materialsEnough = ready.goldEnough = true;

    CraftAutomation run;
    run.start(0, 100);
    EXPECT_EQ(run.target, 1);
    run.start(1200, 100);
    EXPECT_EQ(run.target, 999);
    for (int i = 0; i < 999; ++i)
    {
        // Each reply comes at the same tick as its craft, so craft i starts at 100 + 700 x i and
        // the next is allowed exactly 700 later; 699 is one too early.
        ASSERT_TRUE(run.step(ready, 100 + 700 * i));
        run.onReply(1, 100 + 700 * i);
        EXPECT_FALSE(run.step(ready, 100 + 700 * i + 699)) << "700 ms after each reply";
    }
    // The pace is over at this tick, so it is the reached target that refuses the craft and ends
    // the run.
    EXPECT_FALSE(run.step(ready, 100 + 700 * 999));
    EXPECT_EQ(run.stopReason, 1);
    ASSERT_TRUE(run.takeReport());
    EXPECT_EQ(run.reportText(), u"Crafted 999, failed 0: done.");

    struct Case
    {
        void (*spoil)(CraftAutomation::Readiness&);
        std::uint8_t reason;
    };
    // Each case spoils one field of an otherwise ready state. With two spoiled, only the first
    // check in the order of `step()` would show.
    const Case cases[] = {
        {[](CraftAutomation::Readiness& r) { r.squareFound = false; }, 6},
        {[](CraftAutomation::Readiness& r) { r.squareLocked = true; }, 5},
        {[](CraftAutomation::Readiness& r) { r.materialsEnough = false; }, 4},
        {[](CraftAutomation::Readiness& r) { r.goldEnough = false; }, 7},
        {[](CraftAutomation::Readiness& r) { r.bagsFull = true; }, 8},
    };
    for (const Case& c : cases)
    {
        CraftAutomation a;
        a.start(5, 0);
        CraftAutomation::Readiness r = ready;
        c.spoil(r);
        EXPECT_FALSE(a.step(r, 0));
        EXPECT_EQ(a.stopReason, c.reason);
    }

    CraftAutomation failing;
    failing.start(999, 0);
    ASSERT_TRUE(failing.step(ready, 0));
    failing.onReply(1, 10);
    // The reply at 10 sets the next start to 710, the earliest tick that passes.
    ASSERT_TRUE(failing.step(ready, 710));
    failing.onReply(2, 720);
    EXPECT_FALSE(failing.running);
    EXPECT_EQ(failing.reportText(), u"Crafted 1, failed 1: the last craft failed.");

    CraftAutomation silent;
    silent.start(3, 0);
    ASSERT_TRUE(silent.step(ready, 0));
    // The limit is inclusive: 7999 still waits and 8000 ends the run.
    EXPECT_FALSE(silent.step(ready, 7999));
    EXPECT_TRUE(silent.running);
    silent.step(ready, 8000);
    EXPECT_EQ(silent.stopReason, 9);

    CraftAutomation detail;
    detail.start(3, 0);
    CraftAutomation::Readiness waiting = ready;
    waiting.detailPending = true;
    // No craft was sent here, so the wait is measured from the start tick 0, and the attempt
    // counters stay at zero.
    EXPECT_FALSE(detail.step(waiting, 7999));
    EXPECT_TRUE(detail.running);
    detail.step(waiting, 8000);
    EXPECT_EQ(detail.reportText(), u"Crafted 0, failed 0: no reply from the server.");
}

ItemDefinition PanelDefinition(const char* name, std::uint8_t special = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    return d;
}

// Keeps settings in a map keyed "section/key", so a test can preload a list or read back what was
// saved. `failWrites` makes writes fail without touching the stored values.
class PanelHost final : public ServiceTestHost
{
  public:
    std::map<std::u16string, std::u16string> settings;
    bool failWrites = false;
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override
    {
        const auto found = settings.find(std::u16string(section) + u"/" + std::u16string(key));
        return found == settings.end() ? std::nullopt : std::optional(found->second);
    }
    bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override
    {
        if (failWrites)
            return false;
        settings[std::u16string(section) + u"/" + std::u16string(key)] = value;
        return true;
    }
};

// The square (100/7) with two recipes: a sword (1/1) from two Tessera and a catalyst, and a
// Tessera (30/1); five Tessera and nine catalysts in the bags.
struct PanelFixture
{
    // The order of these members matters: the window is built on the host and the panel on both,
    // and members are constructed in the order they are declared.
    PanelHost host;
    RizudivAdaduvWindow window{host};
    CraftPanel panel{host, window};
    PanelFixture()
    {
        // The keys hold the type in the high byte and the id in the low one: 0x6407 is 100/7 and
        // 0x1E01 is 30/1.
        host.definitions[0x6407] = PanelDefinition("Square", 'c');
        host.definitions[0x1E01] = PanelDefinition("Tessera");
        host.definitions[0x0101] = PanelDefinition("Sword");
        host.definitions[0x1904] = PanelDefinition("Catalyst");
        host.state.inventory.at(1, 2) = ServiceTestItem(25, 4, 9);
        host.state.inventory.at(1, 0) = ServiceTestItem(100, 7);
        host.state.inventory.at(1, 1) = ServiceTestItem(30, 1, 5);
        host.state.ownStatus.money = 4000;
        // Must be in place before a test calls `panel.open()`, which is when the lists are read.
        host.settings[u"D3D12/CRAFT_FAVORITES"] = u"30.1";
        std::array<std::array<std::int32_t, 2>, 25> cells{};
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = {307 + 47 * static_cast<std::int32_t>(i % 5), 36 + 47 * static_cast<std::int32_t>(i / 5)};
        window.setCellLayout(cells);
        window.open(MakeInventoryAddress(1, 0));
        std::vector<std::uint8_t> list(24, 0);
        list[0] = 1, list[1] = 30, list[10] = 1, list[11] = 1, list[20] = 0xE8, list[21] = 0x03;
        window.handleReply({kOpcodeChaoticSquareOpen, list});
        // Empties the queue, so that the tests see only packets caused by their own actions.
        sent();
    }
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        host.state.outgoingPackets.clear();
        return out;
    }
    void press(std::int32_t rx, std::int32_t ry)
    {
        // Positions are given relative to the panel and the origin is asked anew each time, so
        // presses still hit after a test has moved the window.
        const auto [x, y] = panel.origin();
        panel.mouseDown(x + rx, y + ry);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // One frame is 100 ms; eight of them outlast the 700 ms pace between crafts.
            host.now += 100;
            window.update(0, 0);
            panel.update();
        }
    }
    static WorldPacket Detail()
    {
        std::vector<std::uint8_t> p(79, 0);
        p[0] = 0x10, p[1] = 0x27; // 100 %
        // Three columns set 25 bytes apart hold type, id and count: bytes 4, 29 and 54 are two of
        // 30/1, bytes 5, 30 and 55 one of 25/4. The last place of each column, 28, 53 and 78, is
        // the product, one 1/1.
        p[4] = 30, p[29] = 1, p[54] = 2;
        p[5] = 25, p[30] = 4, p[55] = 1;
        p[28] = 1, p[53] = 1, p[78] = 1;
        return {kOpcodeRecipeDetail, p};
    }
};

TEST(CraftPanel, OpensBesideTheSquareAndListsTabs)
{
    PanelFixture f;
    ASSERT_TRUE(f.panel.open());
    EXPECT_EQ(f.panel.favourites(), (std::vector<CraftPair>{{30, 1}}));
    f.window.square().x = 400;
    EXPECT_EQ(f.panel.origin()[0], 76);
    f.window.square().x = 300;
    EXPECT_EQ(f.panel.origin()[0], 884) << "no room on the left";
    RecipeListView view = f.panel.view(0, 0);
    ASSERT_TRUE(view.open);
    ASSERT_EQ(view.recipes.size(), 2u);
    EXPECT_EQ(view.recipes[0].name, u"Sword");
    EXPECT_TRUE(view.recipes[1].favourite);
    EXPECT_EQ(view.categories.size(), 7u);
    // The four extra pixels put the press well inside the tab, x 144 in 140..181. Of the two
    // products only the sword has an Equip type.
    f.press(8 + 44 * 3 + 4, 35); // Equip
    EXPECT_EQ(f.panel.view(0, 0).recipes.size(), 1u);
    f.press(8 + 44 * 1 + 4, 35); // Fav
    ASSERT_EQ(f.panel.view(0, 0).recipes.size(), 1u);
    EXPECT_EQ(f.panel.view(0, 0).recipes[0].name, u"Tessera");
    // x 12 is in the star column. Under the Fav tab the first row is the Tessera, not the sword.
    f.press(12, 60); // unstar it
    EXPECT_EQ(f.host.settings[u"D3D12/CRAFT_FAVORITES"], u"");
    f.host.failWrites = true;
    // Back to the All tab, where the first star belongs to the sword. It is added in memory, but
    // the save fails, which is what sets the status.
    f.press(8 + 4, 35);
    f.press(12, 60);
    EXPECT_EQ(f.panel.status(), u"The recipe lists could not be saved.");

    f.panel.setEnabled(false);
    EXPECT_FALSE(f.panel.isOpen());
    EXPECT_FALSE(f.panel.view(0, 0).open);
}

TEST(CraftPanel, CraftAllRunsUntilTheMaterialsRunOut)
{
    PanelFixture f;
    ASSERT_TRUE(f.panel.open());
    f.press(100, 60); // the sword's row
    std::vector<WorldPacket> out = f.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].opcode, kOpcodeRecipeDetail);
    // Until this reply is handled the materials aren't known, so the panel can't report the recipe
    // as craftable.
    f.window.handleReply(PanelFixture::Detail());
    f.frames(1);
    EXPECT_TRUE(f.panel.view(0, 0).canCraft);
    EXPECT_EQ(f.panel.view(0, 0).resultLine, u"Makes 1 x Sword");
    EXPECT_EQ(f.panel.view(0, 0).costLine, u"Gold 0 (set in the window)   Rate 100%");

    f.press(150, 420); // craft all
    ASSERT_TRUE(f.panel.automation().running);
    int crafts = 0;
    // Both loops are bounded, so a run that never stops or never sends fails the checks below
    // instead of hanging the test.
    for (int round = 0; round < 6 && f.panel.automation().running; ++round)
    {
        out.clear();
        for (int frame = 0; frame < 40 && out.empty(); ++frame)
        {
            f.frames(1);
            out = f.sent();
        }
        if (out.empty())
            break;
        ASSERT_EQ(out[0].opcode, kOpcodeRecipeCraft);
        ++crafts;
        // The server takes two Tessera and answers with success.
        f.host.state.inventory.at(1, 1).count = static_cast<std::uint8_t>(f.host.state.inventory.at(1, 1).count - 2);
        // The window handles the reply first, then the panel is told. The frame after that lets
        // `update()` acknowledge the result and ask for the detail again, and the run goes on only
        // once that is answered.
        f.window.handleReply({kOpcodeRecipeCraft, {1}});
        f.panel.onCraftResult(1);
        f.frames(1);
        for (const WorldPacket& p : f.sent())
            if (p.opcode == kOpcodeRecipeDetail)
            {
                f.window.handleReply(PanelFixture::Detail());
                f.panel.onRecipeDetail();
            }
        f.frames(8);
    }
    // Five Tessera at two a craft go 5, 3, 1, so the third attempt finds too few and ends the run
    // before anything is sent.
    EXPECT_EQ(crafts, 2);
    EXPECT_FALSE(f.panel.automation().running);
    EXPECT_EQ(f.panel.status(), u"Crafted 2, failed 0: materials ran out (locked items are never used).");
    EXPECT_EQ(f.host.chat.back().first, 31);
    // Two successes with the same recipe leave a single entry.
    EXPECT_EQ(f.host.settings[u"D3D12/CRAFT_RECENT"], u"1.1");
}

} // namespace
} // namespace native
