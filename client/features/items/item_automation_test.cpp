/*
 * Runs an ItemAutomationWindow against an in-memory host and checks its settings, packets, status
 * texts and stored setups. The fixture fills the inventory, item definitions and gold, and the
 * tests open the window on the sword at 1/0. A test plays the server and the clock itself: it
 * moves host.now, calls step(), collects the queued packets with sent(), then hands results back
 * through onEnhanceReply, onLinkReply or takeRate. Changes to the item are written straight into
 * host.state, where the window finds them on its next step or view.
 */
#include "client/features/items/item_automation.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace native
{
namespace
{

// Later writes index into rawRecord without growing it, so it gets its full 110 bytes here; bytes
// not set explicitly stay 0.
ItemDefinition AutoDefinition(const char* name, std::uint8_t special = 0)
{
    ItemDefinition d;
    d.nameText = name;
    d.rawRecord.assign(110, 0);
    d.rawRecord[38] = special;
    return d;
}

// Stores the low byte first, so 25003 (0x61AB) becomes AB 61. Both at and at + 1 must lie inside
// the record.
void AutoPutU16(ItemDefinition& d, std::size_t at, std::uint16_t v)
{
    d.rawRecord[at] = static_cast<std::uint8_t>(v);
    d.rawRecord[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Eighteen zeros and a two-digit step: 2 ends in "02", 19 in "19". Exactly 20 characters are
// copied and the last array element stays zero, which holds for steps 0 to 99.
std::array<char, 21> StepCode(int step)
{
    std::array<char, 21> code{};
    const std::string text = std::string(18, '0') + (step < 10 ? "0" : "") + std::to_string(step);
    std::memcpy(code.data(), text.data(), 20);
    return code;
}

// Keeps settings in a map keyed "section/key" and records message boxes without answering them, so
// a test has to play the player's yes itself.
class AutomationHost final : public ServiceTestHost
{
  public:
    std::map<std::u16string, std::u16string> settings;
    bool available = true;
    bool itemServicesAvailable() override { return available; }
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override
    {
        const auto found = settings.find(std::u16string(section) + u"/" + std::u16string(key));
        // A key that was never written gives nullopt, which is how a test gets an empty setup.
        return found == settings.end() ? std::nullopt : std::optional(found->second);
    }
    bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override
    {
        settings[std::u16string(section) + u"/" + std::u16string(key)] = value;
        return true;
    }
    std::vector<std::pair<std::int32_t, std::u16string>> boxes;
    bool showYesNoBox(std::int32_t kind, const std::u16string& text) override
    {
        boxes.emplace_back(kind, text);
        return true;
    }
};

// A sword (1/1, three sockets, material 25/3) at +2 in 1/0; a Varudez (95/1, 1000 gold), ten
// stones, Tessera 30/1 (x3) and 30/2, 20,000 gold.
struct AutomationFixture
{
    // The window keeps a reference to the host, so host must be declared, and thus constructed,
    // before it.
    AutomationHost host;
    ItemAutomationWindow window{host};
    AutomationFixture()
    {
        ItemDefinition sword = AutoDefinition("Sword");
        // The material is coded as type * 1000 + id, so 25003 is 25/3, the stone defined below
        // under 0x1903 (25 is 0x19).
        AutoPutU16(sword, kItemMaterialCodeOffset, static_cast<std::uint16_t>(25003));
        sword.rawRecord[39] = 3;
        host.definitions[0x0101] = sword;
        ItemDefinition varudez = AutoDefinition("Varudez");
        AutoPutU16(varudez, 4, 1);
        varudez.rawRecord[kItemCostGradeOffset] = 30;
        host.definitions[0x5F01] = varudez;
        host.definitions[0x1903] = AutoDefinition("Stone");
        for (std::uint8_t id = 1; id <= 2; ++id)
        {
            ItemDefinition tessera = AutoDefinition(id == 1 ? "Ruby" : "Opal");
            AutoPutU16(tessera, 4, 1);
            tessera.rawRecord[39] = 1;
            host.definitions[static_cast<std::uint16_t>(0x1E00 | id)] = tessera;
        }
        InventoryItem item = ServiceTestItem(1, 1);
        item.craftCode = StepCode(2);
        host.state.inventory.at(1, 0) = item;
        host.state.inventory.at(1, 1) = ServiceTestItem(95, 1, 5);
        host.state.inventory.at(1, 2) = ServiceTestItem(25, 3, 10);
        host.state.inventory.at(1, 3) = ServiceTestItem(30, 1, 3);
        host.state.inventory.at(1, 4) = ServiceTestItem(30, 2, 1);
        host.state.ownStatus.money = 20000;
    }
    // Empties the queue as it copies it, so each call returns only the packets queued since the
    // previous one.
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        host.state.outgoingPackets.clear();
        return out;
    }
    void setStep(int step) { host.state.inventory.at(1, 0).craftCode = StepCode(step); }
};

// Covers both limits: 990 + 50 is cut to 999 and 10 - 10 is raised to 1. The target opens one
// above the current step but stops at 20, so an item already at 20 has nothing left to start.
TEST(ItemAutomation, AttemptStepsAndTargets)
{
    EXPECT_EQ(StepMaxAttempts(1, 1), 10);
    EXPECT_EQ(StepMaxAttempts(100, -1), 50);
    EXPECT_EQ(StepMaxAttempts(990, 1), 999);
    EXPECT_EQ(StepMaxAttempts(10, -1), 1);

    AutomationFixture f;
    f.setStep(19);
    f.window.open(kAutomateEnhance, MakeInventoryAddress(1, 0));
    EXPECT_EQ(f.window.state().targetStep, 20);
    f.setStep(20);
    f.window.open(kAutomateEnhance, MakeInventoryAddress(1, 0));
    EXPECT_EQ(f.window.state().targetStep, 20);
    EXPECT_FALSE(f.window.view(0, 0).mainButtonEnabled) << "the target must lie above the step";
}

TEST(ItemAutomation, EnhanceToTargetCompletes)
{
    AutomationFixture f;
    f.window.open(kAutomateEnhance, MakeInventoryAddress(1, 0));
    EXPECT_EQ(f.window.state().varudezKey, 0x5F01);
    // Opening at +2 proposes +3, and one press raises that to +4, hence the two successful
    // attempts below.
    f.window.adjustSetting(0, 1); // target +4
    ItemAutomationView view = f.window.view(0, 0);
    ASSERT_EQ(view.rows.size(), 6u);
    EXPECT_EQ(view.title, u"Enhance to Target");
    EXPECT_EQ(view.subtitle, u"Sword +2");
    EXPECT_EQ(view.rows[2].value, u"1  Stone");
    // The five Varudez set the limit: ten stones at one per try allow 10 tries and 20,000 gold at
    // 1,000 allows 20.
    EXPECT_EQ(view.reportLines[2], u"Each try spends both and 1,000 gold, success or not. Up to 5 tries.");
    EXPECT_TRUE(view.mainButtonEnabled);
    // The origin depends on the number of rows, so the 6 must match the row count asserted above
    // or the click misses Start.
    const auto [x, y] = f.window.origin(6);
    EXPECT_EQ(x, (1024 - 400) / 2);
    f.window.mouseDown(x + 200, y + 190 + 150 + 5); // Start
    ASSERT_TRUE(f.window.running());
    for (int step = 3; step <= 4; ++step)
    {
        // Moves the clock past the wait between attempts, so that this step sends exactly one
        // packet.
        f.host.now += 600;
        f.window.step();
        const std::vector<WorldPacket> out = f.sent();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].opcode, 0x0805);
        // The new step is put in the inventory before the reply arrives, because the run judges
        // the goal by the item itself.
        f.setStep(step);
        f.window.onEnhanceReply(1, 0, true);
    }
    // With the item at +4, this step ends the run and reports it instead of sending a third
    // attempt.
    f.window.step();
    EXPECT_FALSE(f.window.running());
    EXPECT_EQ(f.window.state().status, u"Complete. 2 attempt(s): 2 succeeded, 0 failed.");
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{18, "Complete. 2 attempt(s): 2 succeeded, 0 failed."}));
}

// A Varudez whose failure can destroy the item: Start asks in the message box and starts
// nothing; the box's yes starts the run.
TEST(ItemAutomation, ARiskyRunAsksInTheMessageBoxFirst)
{
    AutomationFixture f;
    // Set before opening; this one flag on the Varudez definition is what makes the run risky
    // compared with the previous test.
    AutoPutU16(f.host.definitions[0x5F01], kItemChargeFlagOffset, 1);
    f.window.open(kAutomateEnhance, MakeInventoryAddress(1, 0));
    const auto [x, y] = f.window.origin(6);
    f.window.mouseDown(x + 200, y + 190 + 150 + 5); // Start
    ASSERT_EQ(f.host.boxes.size(), 1u);
    EXPECT_EQ(f.host.boxes[0],
              (std::pair<std::int32_t, std::u16string>{kPromptItemAutomationStart,
                                                       u"A failure can destroy this item. Start anyway?"}));
    EXPECT_FALSE(f.window.running());
    // Stands for the yes of the box: with the warning already shown, start() goes ahead without
    // asking again.
    f.window.start();
    EXPECT_TRUE(f.window.running());
}

TEST(ItemAutomation, LinkAllStopsOnMapChangeAndLockedItem)
{
    AutomationFixture f;
    f.window.open(kAutomateLinkAll, MakeInventoryAddress(1, 0));
    EXPECT_TRUE(f.sent().empty()) << "nothing planned: no rate to ask";
    f.window.adjustSetting(0, 1);
    f.window.adjustSetting(1, 1);
    EXPECT_EQ(f.window.state().slotTessera[0], 1);
    EXPECT_EQ(f.window.state().slotTessera[1], 2) << "a Tessera chosen for one slot is not offered for another";
    std::vector<WorldPacket> out = f.sent();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().opcode, 0x0809);
    // A rate reply is taken only while a request is pending. The first call uses that request up,
    // so the second is refused and left to the Link window.
    EXPECT_TRUE(f.window.takeRate(40, 500));
    EXPECT_FALSE(f.window.takeRate(40, 500)) << "only what was asked for";
    // Rows 0 to 2 are the sword's three sockets, which makes row 3 the failure choice.
    f.window.adjustSetting(3, 1); // On failure: Next slot
    f.window.start();
    ASSERT_TRUE(f.window.running());
    f.window.takeRate(40, 500);
    f.window.step();
    out = f.sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].opcode, 0x0809) << "the first link's rate";
    EXPECT_EQ(out[1].opcode, 0x0801);
    f.window.onLinkReply(true, 1, 0, false); // failed, counted toward the goal
    // With Next slot a failed link still finishes its slot, so completed() is 1 although nothing
    // succeeded.
    EXPECT_EQ(f.window.run().completed(), 1);
    f.window.takeRate(40, 500);
    // The second link has its rate and its waiting time is over, so only the changed map can stop
    // it; the count stays at 1 attempt.
    f.host.state.serverMapId = 7;
    f.host.now += 600;
    f.window.step();
    EXPECT_EQ(f.window.state().status,
              u"Stopped: you can no longer do this here. 1 attempt(s): 0 succeeded, 1 failed.");

    AutomationFixture locked;
    locked.window.open(kAutomateLinkAll, MakeInventoryAddress(1, 0));
    locked.window.adjustSetting(0, 1);
    locked.window.start();
    locked.window.takeRate(40, 500);
    // Entry 24 is the mark of the cell 1/0. Locking it after the start ends the run before its
    // first attempt, hence the zero counts.
    locked.host.state.inventoryMarks.locked[24] = true;
    locked.window.step();
    EXPECT_EQ(locked.window.state().status, u"Stopped: the item changed. 0 attempt(s): 0 succeeded, 0 failed.");
}

TEST(ItemAutomation, SetupsSaveLoadAndRefuse)
{
    AutomationFixture f;
    // The third socket is already filled, so a setup that plans a Tessera there can't be applied
    // in full.
    f.host.state.inventory.at(1, 0).gems = {0, 0, 2, 0, 0, 0};
    f.window.open(kAutomateLinkAll, MakeInventoryAddress(1, 0));
    f.window.adjustSetting(0, 1);
    f.window.saveSetup();
    EXPECT_EQ(f.window.state().status, u"Setup saved.");
    // Only planned Tessera are saved, not the linked one: six ids by slot, 0 for none, each
    // followed by a comma.
    EXPECT_EQ(f.host.settings[u"LINK_SETUPS/0"], u"1,0,0,0,0,0,");
    f.host.settings[u"LINK_SETUPS/1"] = u"1,0,2,0,0,0,";
    // The three socket rows come first, so row 6 is the setup choice; one press moves from index 0
    // to 1, whose key is LINK_SETUPS/1.
    f.window.adjustSetting(3 + 3, 1); // Setup 2
    f.window.loadSetup();
    EXPECT_EQ(f.window.state().slotTessera[0], 1);
    // The entry for the filled socket is dropped and counted in the status, while the rest of the
    // setup still loads.
    EXPECT_EQ(f.window.state().slotTessera[2], 0);
    EXPECT_EQ(f.window.state().status, u"1 tessera of the setup can not be used here.");
    // Moves on to index 2, for which no setting exists.
    f.window.adjustSetting(3 + 3, 1);
    f.window.loadSetup();
    EXPECT_EQ(f.window.state().status, u"That setup is empty.");

    // The item gone: the window says so and offers nothing.
    f.host.state.inventory.at(1, 0) = {};
    const ItemAutomationView view = f.window.view(0, 0);
    EXPECT_EQ(view.title, u"Item Automation");
    EXPECT_TRUE(view.subtitle.empty());
    ASSERT_FALSE(view.reportLines.empty());
    EXPECT_EQ(view.reportLines[0], u"The item is no longer here.");
    EXPECT_TRUE(view.rows.empty());
}

} // namespace
} // namespace native
