/*
 * Tests the Recreate window and its auto reroll against a fake host, from packet parsing and stat
 * arithmetic up to whole runs. The window tests click bag addresses, feed server replies into
 * handleReply by hand and set the host's clock forward themselves, so nothing waits on real time.
 * Outcomes are read back from the host: queued packets, chat lines, sounds and the busy marks on
 * bag cells. The fixtures build on one another: the basic one fills the bag and opens the window,
 * the auto reroll one also places the sword and a rune.
 */
#include "client/features/items/recreate_window.h"
#include "client/features/items/service_window_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

class RecreateHost final : public ServiceTestHost
{
  public:
    // The id comes back as the last four bytes of a rune roll request, least significant first:
    // 0x02, 0x81, 0, 0.
    RecreateHost() { npcId = 0x8102; }
};

InventoryItem RecreateItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1)
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

// A 20-character text leaves the last byte zero, so the result can be read as a C string; a
// shorter one is followed by zeros up to the end of the field.
std::array<char, 21> RecreateCode(const char* text)
{
    std::array<char, 21> code{};
    // A text longer than the field is cut to the field, as the item record holds it.
    std::memcpy(code.data(), text, std::min(std::strlen(text), code.size()));
    return code;
}

// A sword, a Recreation Rune ('>'), a potion and a Tessera.
struct RecreateFixture
{
    // Declared before the window because members are built in this order and the window keeps a
    // reference to the host.
    RecreateHost host;
    RecreateWindow window{host};
    explicit RecreateFixture(std::uint8_t mode)
    {
        ItemDefinition plain;
        // The zeroed record is long enough to hold byte 38, the special code; only the rune's copy
        // sets that byte.
        plain.rawRecord.assign(110, 0);
        // The key is the type in the high byte and the type id in the low one: 0x1905 is type 25,
        // id 5, the rune placed in cell 1/1 below.
        host.definitions[0x0101] = plain;
        host.definitions[0x1E01] = plain;
        host.definitions[0x1901] = plain;
        ItemDefinition rune = plain;
        rune.rawRecord[38] = '>';
        host.definitions[0x1905] = rune;
        host.state.inventory.at(1, 0) = RecreateItem(1, 1);
        host.state.inventory.at(1, 1) = RecreateItem(25, 5, 3);
        host.state.inventory.at(1, 2) = RecreateItem(25, 1, 4);
        host.state.inventory.at(1, 3) = RecreateItem(30, 1);
        window.open(mode, u"Remaker", u"Recreate");
    }
};

TEST(RecreateWire, RepliesAndCraftCodeWrites)
{
    // Result 0, group 1, slot 0 and two characters of the code. The record starts zeroed, so the
    // third character reads 0.
    const std::vector<std::uint8_t> shortRune{0, 1, 0, '1', '2'};
    const std::optional<RuneRollReply> rune = ParseRuneRollReply(shortRune);
    ASSERT_TRUE(rune);
    EXPECT_EQ(rune->craftCode[0], '1');
    EXPECT_EQ(rune->craftCode[2], 0);
    EXPECT_FALSE(ParseRuneRollReply({}));
    EXPECT_FALSE(ParseRecreateSingleReply(shortRune)); // a success needs all 24 bytes
    // Result 4 is a failure, so the group 1 that follows it in the payload is dropped and the
    // field stays 0.
    EXPECT_EQ(ParseRecreateSingleReply({4, 1, 2})->group, 0);
    // Rune cell first, then item cell, then the npc id from its lowest byte up: 0x01020304 becomes
    // 4, 3, 2, 1.
    EXPECT_EQ(BuildRuneRollRequest(1, 2, 3, 4, 0x01020304).payload,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 4, 3, 2, 1}));
    EXPECT_EQ(BuildRecreateSingleRequest(2, 9).payload, (std::vector<std::uint8_t>{2, 9}));

    AuthoritativeInventory inventory;
    inventory.at(1, 0) = RecreateItem(1, 1);
    EXPECT_TRUE(WriteCraftCode(inventory, 1, 0, RecreateCode("12345678901234567890")));
    EXPECT_EQ(std::string(inventory.at(1, 0).craftCode.data()), "12345678901234567890");
    // The cell still holds the full code from the write before, so the empty result shows that a
    // short code clears the old one instead of being ignored.
    EXPECT_TRUE(WriteCraftCode(inventory, 1, 0, RecreateCode("123")));
    EXPECT_EQ(inventory.at(1, 0).craftCode, (std::array<char, 21>{})); // not 20 characters: empty
    // Cell 1/1 was never filled, and group 6 below lies outside the bags; both are refused.
    EXPECT_FALSE(WriteCraftCode(inventory, 1, 1, RecreateCode("12345678901234567890")));
    EXPECT_FALSE(WriteCraftCode(inventory, 6, 0, RecreateCode("12345678901234567890")));
}

TEST(RecreateWindowFlow, RuneRollSpendsThePlacedRune)
{
    RecreateFixture f(0);
    f.window.toggleItem(MakeInventoryAddress(1, 1)); // a rune needs an item first
    EXPECT_FALSE(f.window.state().cells[1].set);
    f.window.toggleItem(MakeInventoryAddress(1, 3)); // a Tessera takes no roll
    EXPECT_FALSE(f.window.state().cells[0].set);
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    f.window.toggleItem(MakeInventoryAddress(1, 1));
    ASSERT_TRUE(f.window.state().cells[1].set);
    // The busy marks are one flat array of 24 cells a group, so group 1, slot 1 is index 25.
    EXPECT_EQ(f.host.busy.cells[24 + 1], 1);
    f.window.sendRequest();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
    EXPECT_EQ(f.host.state.outgoingPackets.front().payload,
              (std::vector<std::uint8_t>{1, 1, 1, 0, 0x02, 0x81, 0, 0}));
    // The rune leaves its cell and its bag mark goes as soon as the request is sent, before any
    // reply. The item stays placed, ready for another rune.
    EXPECT_FALSE(f.window.state().cells[1].set);
    EXPECT_EQ(f.host.busy.cells[24 + 1], 0);

    std::vector<std::uint8_t> reply{0, 1, 0};
    const std::string code = "01020304050607080903";
    reply.insert(reply.end(), code.begin(), code.end());
    // The closing zero brings the payload to 24 bytes: 3 of header, 20 of code and this one.
    reply.push_back(0);
    EXPECT_TRUE(f.window.handleReply({0x0806, reply}));
    EXPECT_EQ(std::string(f.host.state.inventory.at(1, 0).craftCode.data()), code);
    EXPECT_EQ(f.host.sounds.back(), 14);
    // The successful roll started the flash; time moves on and update runs before the view is
    // asked for it.
    f.host.now += 100;
    f.window.update();
    EXPECT_TRUE(f.window.view(0, 0).flareShown);

    // A refused roll: only result 1 of a rune roll is told.
    f.window.handleReply({0x0806, {2}});
    // One byte is enough for a 0x0806 reply to parse, so the silence comes from the result value
    // and not from a rejected packet.
    EXPECT_TRUE(f.host.chat.empty());
    f.window.handleReply({0x0806, {1}});
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{18, "message 5502"}));
    // Closing the item's cell takes the rune with it.
    f.window.toggleItem(MakeInventoryAddress(1, 1));
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    EXPECT_FALSE(f.window.state().cells[1].set);
    // Comparing the whole array also catches a mark left behind on a cell other than the two used
    // here.
    EXPECT_EQ(f.host.busy.cells, (std::array<std::uint8_t, 144>{}));
}

TEST(RecreateWindowFlow, SingleItemModeTakesOnlyEnchantableItems)
{
    RecreateFixture f(1);
    f.window.toggleItem(MakeInventoryAddress(1, 2)); // a potion stack (kind 25)
    EXPECT_FALSE(f.window.state().cells[0].set);
    f.window.toggleItem(MakeInventoryAddress(1, 0));
    ASSERT_TRUE(f.window.state().cells[0].set);
    // Index 24 is the sword's cell, 1/0.
    EXPECT_EQ(f.host.busy.cells[24], 0); // nothing is held in this mode
    f.window.sendRequest();
    ASSERT_EQ(f.host.state.outgoingPackets.size(), 1u);
    EXPECT_EQ(f.host.state.outgoingPackets.front().opcode, 0x0808);
    // A lone result byte is a valid failure reply here; it gives message 5503 and sound 15.
    f.window.handleReply({0x0808, {3}});
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{18, "message 5503"}));
    EXPECT_EQ(f.host.sounds.back(), 15);
    const ItemCraftWindowView view = f.window.view(0, 0);
    EXPECT_TRUE(view.variant);
    ASSERT_EQ(view.items.size(), 1u);
    // The single item is drawn 368 pixels right of the window's origin.
    EXPECT_EQ(view.items[0].x, f.window.state().origin[0] + 368);
}

TEST(AutoReroll, TargetsStatsTextAndButtons)
{
    RuneRollTarget target;
    // Read in pairs: STR 12, four zero stats, LUC 07, HP 03, MP 00, SP 00. The last 03 lies past
    // the nine stats and must not show up in the text.
    const std::array<char, 21> code = RecreateCode("12000000000703000003");
    EXPECT_EQ(CraftCodeStatsText(code), u"STR 12  LUC 7  HP 3");
    // STR gives 10, the pair "x5" counts 0, and the nines stand after LUC, whose digits end at
    // character 11, so they add nothing.
    EXPECT_EQ(CraftCodePrimarySum(RecreateCode("10x5000000000099999900")), 10) << "malformed pairs count 0";
    target.minimums[1] = 1;
    EXPECT_FALSE(target.reachedBy(code)) << "a 00 stat fails any minimum";
    target.minimums[1] = 0;
    target.minimums[6] = 3;
    // STR 12 and LUC 7 make exactly 19, so 19 is reached and 20 is not. With HP counted the sum
    // would be 22 and the check against 20 would wrongly pass.
    target.sumMinimum = 19;
    EXPECT_TRUE(target.reachedBy(code)) << "HP is tested alone; the sum counts STR..LUC";
    target.sumMinimum = 20;
    EXPECT_FALSE(target.reachedBy(code));

    EXPECT_EQ(AutoRerollButtonAt(38, 30), 0);
    // Control 18 is the up button of stat 8, SP.
    EXPECT_EQ(AutoRerollButtonAt(70 + 172, 30 + 52), 18);
    // This point lies between the down and up buttons of STR and belongs to neither.
    EXPECT_EQ(AutoRerollButtonAt(56, 30), std::nullopt);
    EXPECT_EQ(AutoRerollButtonAt(195, 131), 20);
    EXPECT_EQ(AutoRerollButtonAt(259, 157), 24);

    RecreateFixture f(0);
    const auto press = [&](std::int32_t control, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            f.window.pressAutoRerollButton(control);
    };
    // Seven steps of 10 take the default of 20 to 90.
    press(23, 7); // 20 -> 90
    press(23);    // 95 would be 100: step 10 below 100
    EXPECT_EQ(f.window.autoRerollSettings().maxAttempts, 100);
    press(22);
    EXPECT_EQ(f.window.autoRerollSettings().maxAttempts, 50);
    // At 10 a press, thirty presses from 50 would reach only 350, so arriving at 999 shows the
    // larger step as well as the cap.
    press(23, 30);
    EXPECT_EQ(f.window.autoRerollSettings().maxAttempts, 999);
    press(21, 200);
    // Six stats from STR to LUC at 99 each make 594, the highest sum that can be asked for.
    EXPECT_EQ(f.window.autoRerollSettings().target.sumMinimum, 594);
    press(0, 3);
    // Pressing down at 0 must stay at 0; the minimum is an unsigned byte and would otherwise wrap
    // to 255.
    EXPECT_EQ(f.window.autoRerollSettings().target.minimums[0], 0);
}

// The sword in 1/0, runes in 1/1 and 1/4 (the second stack used when the first runs out).
struct AutoRerollFixture : RecreateFixture
{
    AutoRerollFixture() : RecreateFixture(0)
    {
        // A single rune here lets the tests run the first stack out after one roll.
        host.state.inventory.at(1, 1).count = 1;
        host.state.inventory.at(1, 4) = RecreateItem(25, 5, 2);
        window.toggleItem(MakeInventoryAddress(1, 0));
        window.toggleItem(MakeInventoryAddress(1, 1));
    }
    // Builds a full 24-byte reply for group 1; the resize pads the code with zeros.
    WorldPacket reply(std::uint8_t result, std::uint8_t slot, const char* code)
    {
        WorldPacket p{kOpcodeRuneRoll, {result, 1, slot}};
        p.payload.insert(p.payload.end(), code, code + std::strlen(code));
        p.payload.resize(24);
        return p;
    }
    // Empties the queue as it reads, so a check sees only the packets sent since the last call.
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(host.state.outgoingPackets.begin(), host.state.outgoingPackets.end());
        host.state.outgoingPackets.clear();
        return out;
    }
};

TEST(AutoReroll, RollsUntilTheTargetAndTakesTheNextRuneStack)
{
    AutoRerollFixture f;
    // No minimum is set yet, so the start is refused with a status text.
    f.window.pressAutoRerollButton(24);
    EXPECT_EQ(f.window.autoRerollStatus(), u"Set at least one minimum first.");
    f.window.pressAutoRerollButton(10); // STR at least 1
    f.window.pressAutoRerollButton(24);
    ASSERT_TRUE(f.window.autoRerollActive());
    f.window.update();
    std::vector<WorldPacket> out = f.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, (std::vector<std::uint8_t>{1, 1, 1, 0, 0x02, 0x81, 0, 0}));
    f.window.sendRequest();
    EXPECT_TRUE(f.sent().empty()) << "no manual roll while the run goes on";
    f.host.state.inventory.at(1, 1) = {}; // the server took the last rune of the first stack
    // STR 00 misses the minimum of 1, so the run goes on.
    f.window.handleReply(f.reply(0, 0, "00010000000000000000"));
    // The clock moves 600 ms on before the next roll is expected.
    f.host.now += 600;
    f.window.update();
    out = f.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload[1], 4) << "the next stack of the same rune";
    // STR 05 meets the minimum, and the next update ends the run without any more time passing.
    f.window.handleReply(f.reply(0, 0, "05000000000000000000"));
    f.window.update();
    EXPECT_FALSE(f.window.autoRerollActive());
    EXPECT_EQ(f.window.autoRerollStatus(), u"TARGET REACHED. Attempts: 2. STR 5");
    ASSERT_FALSE(f.host.chat.empty());
    EXPECT_EQ(f.host.chat.back(), (std::pair<int, std::string>{
                                      18, "Auto Reroll: 2 roll(s), 2 scroll(s) used; stopped: target reached."}));
}

TEST(AutoReroll, StopsOnAnotherCellASilentServerAndClosing)
{
    AutoRerollFixture f;
    f.window.pressAutoRerollButton(10);
    f.window.pressAutoRerollButton(24);
    f.window.update();
    f.sent();
    // The reply names cell 1/2 while the run is rolling 1/0. The roll still counts as one, but the
    // run stops even though the code would have met the target.
    f.window.handleReply(f.reply(0, 2, "05000000000000000000"));
    f.window.update();
    EXPECT_EQ(f.host.chat.back().second, "Auto Reroll: 1 roll(s), 1 scroll(s) used; stopped: the item changed.");

    AutoRerollFixture silent;
    silent.window.pressAutoRerollButton(10);
    silent.window.pressAutoRerollButton(24);
    silent.window.update();
    // After 5000 ms without a reply the run gives up. The request that was sent is not counted,
    // since nothing tells whether it took effect.
    silent.host.now += 5000;
    silent.window.update();
    EXPECT_EQ(silent.host.chat.back().second,
              "Auto Reroll: 0 roll(s), 0 scroll(s) used; stopped: no reply from the server, the last roll is unknown.");

    AutoRerollFixture closing;
    closing.window.pressAutoRerollButton(10);
    closing.window.pressAutoRerollButton(24);
    closing.window.update();
    // Closing cancels the run and reports it at once, with no update in between.
    closing.window.close();
    EXPECT_EQ(closing.host.chat.back().second, "Auto Reroll: 0 roll(s), 0 scroll(s) used; stopped: cancelled.");
    closing.window.open(0, u"Remaker", u"Recreate");
    closing.window.toggleItem(MakeInventoryAddress(1, 0));
    closing.window.toggleItem(MakeInventoryAddress(1, 1));
    closing.window.pressAutoRerollButton(24);
    // The request sent before closing is still unanswered. That survives closing and reopening, so
    // a late reply cannot be taken for the answer to a new roll.
    EXPECT_EQ(closing.window.autoRerollStatus(), u"Waiting for the last reply.");
    closing.sent();
    closing.window.sendRequest();
    EXPECT_TRUE(closing.sent().empty()) << "manual rolls wait for the outstanding reply too";

    AutoRerollFixture done;
    // STR 9 already meets the minimum of 1, so the run ends with 0 attempts and spends no rune.
    done.host.state.inventory.at(1, 0).craftCode = RecreateCode("09000000000000000000");
    done.window.pressAutoRerollButton(10);
    done.window.pressAutoRerollButton(24);
    done.window.update();
    EXPECT_TRUE(done.sent().empty());
    EXPECT_EQ(done.window.autoRerollStatus(), u"TARGET REACHED. Attempts: 0. STR 9");
    const AutoRerollView view = done.window.autoRerollView(0, 0);
    EXPECT_TRUE(view.open);
    // The auto reroll panel sits 363 pixels below the window's origin and moves with it.
    EXPECT_EQ(view.y, done.window.state().origin[1] + 363);
}

} // namespace
} // namespace native
