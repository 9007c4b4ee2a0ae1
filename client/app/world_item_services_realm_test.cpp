// The item services against the test realm with remote use on: the bag sheet's Link button
// opens the Link window without an NPC; the sword and a Tessera go in, the rate comes back as
// a confirmation, and OK links the Tessera into the sword's first socket; the tinkerer makes a
// new Tessera of three; the Recreate button rolls the sword's bonus stats with a rune; the
// Varudez Cube, with the game data's rules, makes the next Varudez of two; the Rizudiv Adaduv crafts the
// realm's recipe about two seconds after its button.

#include "client/app/world_entry_flow.h"
#include "client/features/trade/world_item_services.h"
#include "client/app/world_test_hosts.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

TEST(WorldItemServicesRealm, ALinkRateIsConfirmedAndTheTesseraGoesIntoTheNextSocket)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldInventory = true;
    config.worldCrafters = true;
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    testing::NullSceneHost scenes;
    WorldEntryFlowConfig flowConfig = testing::FieldMapFlowConfig();
    {
        std::map<std::u16string, std::vector<std::uint8_t>> files;
        for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld"))
            files[name] = std::move(bytes);
        for (auto& [name, bytes] : fixtures::DemoTableFiles())
            files[name] = std::move(bytes);
        flowConfig.gameData = test::MakeGameData(std::move(files));
    }
    WorldEntryFlow flow(frontEnd, host, scenes, report, std::move(flowConfig));
    flow.setRemoteItemServices(true);
    LoginSession session = testing::SignInToCharacterScreen(realm);
    const CharacterRoster roster = session.roster();
    frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);

    // The clock stands still while a service reply is awaited: the watchdog counts it.
    std::int64_t step = 20'000'000;
    const auto pump = [&](auto&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end || !report.world.world_error.empty())
                return false;
            host.clock += step;
            flow.update();
            // A running clock leaves the realm time to answer before the watchdogs count.
            if (step != 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            else
                std::this_thread::yield();
        }
        return true;
    };
    const auto cell = [&](std::uint8_t bag, std::uint8_t slot)
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->inventory.at(bag, slot);
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(pump([&] { return cell(2, 0).occupied && cell(2, 3).occupied; }));
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return flow.worldState()->ownStatus.money == 100000;
        }));
    flow.quests().saveAnnouncementShown();
    step = 0;

    ASSERT_TRUE(flow.itemServices().openWithoutNpc(1, false));
    LinkWindow& link = flow.itemServices().link();
    ASSERT_TRUE(link.isOpen());
    // A service window opened from the bags belongs to the NPC windows' area.
    EXPECT_TRUE(flow.trade().npcWindowsOpen());
    EXPECT_TRUE(flow.trade().npcWindowsCover(link.state().origin[0] + kLinkWindowWidth - 1,
                                             link.state().origin[1] + kLinkWindowHeight - 1));
    EXPECT_FALSE(flow.trade().npcWindowsCover(link.state().origin[0] + kLinkWindowWidth, link.state().origin[1]));
    link.placeItem(MakeInventoryAddress(2, 0));
    link.placeItem(MakeInventoryAddress(2, 3));
    ASSERT_TRUE(link.state().tessera.set);
    link.requestLinkRate();
    const auto events = [&]
    {
        std::string all;
        for (const std::string& event : realm.events())
            all += event + "\n";
        return all;
    };
    ASSERT_TRUE(pump([&] { return link.state().message.shown && link.state().message.kind == 1; }))
        << report.world.world_error << "\n"
        << events();
    EXPECT_TRUE(realm.waitForEvent("link-rate", 0));
    link.answerPopup(1);
    ASSERT_TRUE(pump([&] { return cell(2, 0).gems[0] == 1; }));
    EXPECT_TRUE(realm.waitForEvent("link", 0));
    EXPECT_EQ(cell(2, 3).count, 2);
    EXPECT_EQ(flow.items().busyCells().cells[2 * 24 + 3], 0);
    const LinkWindowView view = link.view(0, 0);
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.placedItems.size(), 2u); // the sword and its linked Tessera

    // The same kind of Tessera cannot go in twice.
    link.placeItem(MakeInventoryAddress(2, 3));
    EXPECT_FALSE(link.state().tessera.set);
    // Closing the window releases what it held.
    flow.itemServices().closeAll();
    EXPECT_EQ(flow.items().busyCells().cells[2 * 24 + 0], 0);

    // A dead character opens no service: the Enhance button says why and opens nothing.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->ownStatus.dead = true;
    }
    EXPECT_EQ(flow.itemServices().blockReason(), 5);
    ASSERT_TRUE(flow.itemServices().openWithoutNpc(0, false));
    EXPECT_FALSE(flow.itemServices().enhance().isOpen());
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->ownStatus.dead = false;
    }
    EXPECT_EQ(flow.itemServices().blockReason(), 0);

    // The tinkerer's Tessera option: three Tessera go in, Random sends 0x080B, and the created
    // Demo Opal is written into the bags and shown in the result cell.
    flow.trade().startNpcInteraction(8103);
    ASSERT_TRUE(flow.trade().dialogOpen());
    ASSERT_TRUE(flow.itemServices().runDialogOption('|'));
    RandomCreationWindow& creation = flow.itemServices().randomCreation();
    ASSERT_TRUE(creation.isOpen());
    for (std::uint8_t slot = 3; slot <= 5; ++slot)
        creation.sendItem(MakeInventoryAddress(2, slot));
    ASSERT_TRUE(creation.ready());
    const auto [ox, oy] = creation.state().origin;
    EXPECT_TRUE(creation.mouseDown(ox + 360, oy + 400));
    EXPECT_TRUE(creation.mouseUp(ox + 360, oy + 400));
    ASSERT_TRUE(pump([&] { return creation.state().cells[4].filled; }));
    EXPECT_TRUE(realm.waitForEvent("random-creation 0", 0));
    const InventoryAddress made = creation.state().cells[4].address;
    EXPECT_EQ(cell(InventoryAddressGroup(made), InventoryAddressSlot(made)).key(), 0x1E02);
    EXPECT_TRUE(flow.itemServices().randomCreation().view(0, 0).open);

    // Opened at an NPC, the Link window is headed by the NPC's name and its own service title
    // (the tinkerer's kind 20), not by the service's name.
    ASSERT_TRUE(flow.itemServices().openFromNpc(1));
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.state().nameLine, flow.trade().dialogNpc()->name);
    EXPECT_EQ(link.state().titleLine, GameTextToWide(FindMessageText(frontEnd.messages(), 5520)));
    flow.itemServices().closeAll();

    // The bag sheet's Recreate button: the sword and a rune, one roll, the new craft code.
    flow.trade().closeNpcDialog();
    ASSERT_TRUE(flow.itemServices().openWithoutNpc(2, false));
    RecreateWindow& recreate = flow.itemServices().recreate();
    ASSERT_TRUE(recreate.isOpen());
    // The automatic reroll's panel under the rune window is part of it.
    EXPECT_TRUE(flow.trade().npcWindowsCover(recreate.state().origin[0] + 10,
                                             recreate.state().origin[1] + kEnhanceWindowHeight + 10));
    recreate.toggleItem(MakeInventoryAddress(2, 0));
    recreate.toggleItem(MakeInventoryAddress(2, 7));
    ASSERT_TRUE(recreate.state().cells[1].set);
    recreate.sendRequest();
    ASSERT_TRUE(pump([&] { return CraftCodeText(cell(2, 0)).substr(0, 2) == "01"; }));
    EXPECT_TRUE(realm.waitForEvent("recreate 0 rune 2.7 left 2", 0));
    EXPECT_TRUE(flow.itemServices().recreate().view(0, 0).open);
    // The auto reroll rolls on with the rune placed again until STR reaches 3.
    recreate.toggleItem(MakeInventoryAddress(2, 7));
    for (int i = 0; i < 3; ++i)
        recreate.pressAutoRerollButton(10);
    recreate.pressAutoRerollButton(24);
    ASSERT_TRUE(recreate.autoRerollActive());
    step = 2'000'000;
    ASSERT_TRUE(pump([&] { return !recreate.autoRerollActive(); })) << events();
    EXPECT_EQ(recreate.autoRerollStatus().substr(0, 27), u"TARGET REACHED. Attempts: 2")
        << std::string(recreate.autoRerollStatus().begin(), recreate.autoRerollStatus().end());
    EXPECT_TRUE(realm.waitForEvent("recreate 0 rune 2.7 left 0", 0));
    step = 0;
    flow.itemServices().closeAll();

    // The cube in bag 2 opens on a right click with the rules the world entry read from the
    // game data's PRU table; two Demo Varudez make a Demo Varudez II.
    VarudezCubeWindow& cube = flow.itemServices().varudezCube();
    ASSERT_TRUE(cube.rules().present);
    EXPECT_FALSE(flow.itemServices().useVarudezCube(MakeInventoryAddress(2, 9)));
    ASSERT_TRUE(flow.itemServices().useVarudezCube(MakeInventoryAddress(2, 8)));
    ASSERT_TRUE(cube.isOpen());
    EXPECT_EQ(flow.trade().serviceKind(), kServiceVarudezCube);
    ASSERT_TRUE(flow.itemServices().placeFromBag(MakeInventoryAddress(2, 1)));
    ASSERT_TRUE(cube.state().cells[0].filled);
    EXPECT_TRUE(cube.view(0, 0).open);
    cube.combine();
    EXPECT_FALSE(cube.isOpen());
    ASSERT_TRUE(pump(
        [&]
        {
            for (std::uint8_t bag = 1; bag <= 5; ++bag)
                for (std::uint8_t slot = 0; slot < 24; ++slot)
                    if (cell(bag, slot).key() == 0x5F02)
                        return true;
            return false;
        }));
    EXPECT_TRUE(realm.waitForEvent("varudez-cube 0 1", 0));
    EXPECT_EQ(flow.trade().serviceKind(), kServiceNone);

    // A right click on the Rizudiv Adaduv opens it; the realm's one recipe is chosen, its
    // materials are in the bags, and the craft leaves after the square's animation.
    ASSERT_TRUE(flow.itemServices().useChaoticSquare(MakeInventoryAddress(2, 9)));
    RizudivAdaduvWindow& square = flow.itemServices().rizudivAdaduv();
    ASSERT_TRUE(square.isOpen());
    ASSERT_TRUE(pump([&] { return square.square().recipes.size() == 2; }));
    const auto press = [&](std::int32_t rx, std::int32_t ry)
    {
        flow.itemServices().mouseDown(square.square().x + rx, square.square().y + ry);
        flow.itemServices().mouseUp(square.square().x + rx, square.square().y + ry);
    };
    press(100, 78);
    ASSERT_TRUE(pump([&] { return (square.square().flags & kSquareMaterialsComplete) != 0; }));
    EXPECT_TRUE(square.view(0, 0).open);
    step = 20'000'000;
    const std::uint32_t before = flow.itemServices().nowMs();
    press(400, 350);
    ASSERT_TRUE(pump([&] { return (square.square().flags & kSquareResultSuccess) != 0; })) << events();
    EXPECT_TRUE(realm.waitForEvent("chaotic-square 2 1", 0));
    EXPECT_GE(flow.itemServices().nowMs() - before, 2000u);

    // The bag sheet's Craft button opens the crafting panel beside the open square; its Craft
    // button crafts the selected recipe once and reports it.
    press(100, 300); // the result acknowledged, the recipe fetched afresh
    ASSERT_TRUE(pump([&] { return (square.square().flags & kSquareMaterialsComplete) != 0; }));
    CraftPanel& panel = flow.itemServices().craftPanel();
    ASSERT_TRUE(flow.itemServices().openCraftPanel());
    ASSERT_TRUE(panel.isOpen());
    const RecipeListView recipes = panel.view(0, 0);
    ASSERT_EQ(recipes.recipes.size(), 1u);
    const auto [px, py] = panel.origin();
    EXPECT_TRUE(flow.trade().npcWindowsCover(px + kCraftPanelWidth - 1, py + kCraftPanelHeight - 1));
    step = 2'000'000;
    flow.itemServices().mouseDown(px + 50, py + 420);
    flow.itemServices().mouseUp(px + 50, py + 420);
    ASSERT_TRUE(panel.automation().running);
    ASSERT_TRUE(pump([&] { return !panel.automation().running && !panel.status().empty(); })) << events();
    EXPECT_EQ(panel.status().substr(0, 8), u"Crafted ") << std::string(panel.status().begin(), panel.status().end());
    std::size_t crafts = 0;
    for (const std::string& event : realm.events())
        crafts += event.rfind("chaotic-square 2", 0) == 0;
    EXPECT_EQ(crafts, 2u) << std::string(panel.status().begin(), panel.status().end());
    flow.itemServices().closeAll();
    EXPECT_FALSE(panel.isOpen());
}

} // namespace
} // namespace native
