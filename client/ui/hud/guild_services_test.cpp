/*
 * Checks the guild service rules against the default table, mostly with numbers that can be worked
 * out by hand from it. Block and Status build the inputs: Block writes the byte layout the parser
 * expects, and Status gives a guild with each service at level 0. The tests then go through table
 * order and clamping, truncated blocks, fees and offers, the window helpers, the purchase decision
 * and the shop value. A change to the default numbers or the entry layout has to be repeated here.
 */
#include "client/ui/hud/guild_services.h"

#include "client/net/authoritative_inventory.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The block's bytes: the two header values, then `entries` entries in table order of `table`.
std::vector<std::uint8_t> Block(const ServiceAttributeTable& table, std::size_t entries, std::uint32_t baseFee)
{
    // Four filler bytes for the start of the block, which the parser skips without reading.
    std::vector<std::uint8_t> b(4, 0);
    const auto u16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(77);
    u32(baseFee);
    for (std::size_t i = 0; i < entries; ++i)
    {
        const ServiceAttribute& e = table.entries[i];
        // These fields and the five below must follow the parser's read order exactly; together
        // they make the 15 bytes per entry that the cut test counts on.
        b.insert(b.end(), {e.effect1, e.level, e.effect2, e.effect3, e.requiredRanking});
        u16(e.icon), u16(e.description), u16(e.price), u16(e.fee), u16(e.key);
    }
    return b;
}

GuildServiceStatus Status(std::int32_t mode, std::uint8_t ranking)
{
    GuildServiceStatus status;
    status.mode = mode;
    status.guildRanking = ranking;
    // An empty list still fills in the key of each index. Without this call the keys would stay 0
    // and lookups would find the wrong service.
    ReadGuildServiceLevels(status, {});
    return status;
}

TEST(GuildServices, DefaultTableOrderAndLookupLimits)
{
    const ServiceAttributeTable table = InitDefaultAttributeTable();
    EXPECT_EQ(table.entries[0].key, 2);
    // Four keys of four levels come first, so key 6 starts at 16. Key 0 follows at 22 and key 3 at
    // 26, which puts the last level of key 3 at 31.
    EXPECT_EQ(table.entries[16].key, 6);
    EXPECT_EQ(table.entries[31].key, 3);
    EXPECT_EQ(table.entries[31].effect3, 90);
    EXPECT_EQ(table.entries[35].key, 1025);
    EXPECT_EQ(table.entries[35].price, 10000);
    // A level above the highest is looked up as the highest.
    EXPECT_EQ(FindServiceAttribute(table, 2, 9)->level, 3);
    // Level 9 is clamped to 5 for key 6, whose fee there is 1000.
    EXPECT_EQ(FindServiceAttribute(table, 6, 9)->fee, 1000);
    EXPECT_FALSE(FindServiceAttribute(table, 99, 0));
}

TEST(GuildServices, BlockReadsOverTheDefaultsUntilAFieldDoesNotFit)
{
    ServiceAttributeTable changed = InitDefaultAttributeTable();
    // Shifting each price by 7 makes a value read from the block differ from the default it
    // replaces.
    for (ServiceAttribute& e : changed.entries)
        e.price = static_cast<std::uint16_t>(e.price + 7);
    // Short of the header: nothing read.
    ServiceAttributeTable table = InitDefaultAttributeTable();
    std::vector<std::uint8_t> shortBlock = Block(changed, 0, 3000);
    // Eleven bytes hold the four skipped ones, the first value and three of the four bytes of
    // baseFee, so parsing ends before the entries.
    shortBlock.resize(11);
    const ServiceBlockHeader none = ParseServiceAttributeTable(table, shortBlock);
    EXPECT_FALSE(none.baseFee);
    EXPECT_EQ(table.entries[1].price, 1000);
    // Cut inside entry 20 (after its level byte): entries 0..19 and the first two fields of 20 read.
    std::vector<std::uint8_t> cut = Block(changed, 21, 3000);
    // 12 header bytes, 20 whole entries of 15, then effect1 and level of the next one: 314 bytes.
    cut.resize(12 + 20 * 15 + 2);
    const ServiceBlockHeader header = ParseServiceAttributeTable(table, cut);
    EXPECT_EQ(header.first, 77u);
    EXPECT_EQ(header.baseFee, 3000u);
    EXPECT_EQ(table.entries[19].price, InitDefaultAttributeTable().entries[19].price + 7);
    // The price comes after the cut, so entry 20 keeps its default even though its first two
    // fields were read.
    EXPECT_EQ(table.entries[20].price, InitDefaultAttributeTable().entries[20].price);
    EXPECT_EQ(table.entries[21].price, InitDefaultAttributeTable().entries[21].price);
}

TEST(GuildServices, MaintenanceAndOffersOfAPoorGuild)
{
    const ServiceAttributeTable table = InitDefaultAttributeTable();
    GuildServiceStatus status = Status(1, 10);
    ComputeServiceMaintenance(status, table, 2000, 1200);
    // Level 0 costs no fee for any service in the default table, so the base fee stands alone.
    // Merit of 1200 is below it and leaves 0.
    EXPECT_EQ(status.maintenanceFee, 2000u);
    EXPECT_EQ(status.availableMerit, 0u);
    const std::optional<OfferedServiceRow> row = MakeOfferedServiceRow(status, table, 0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->affordable);
    EXPECT_TRUE(row->ranked);
    EXPECT_EQ(row->price, 1000);
    // Held level 0 offers stored level 1, shown as 2, at its price of 1000.
    EXPECT_EQ(row->levelNumber, 2);
    EXPECT_FALSE(NextServiceLevelIfAffordable(status, table, 0));
    // A base fee of 0 counts 2000; held levels add their fees on the info page.
    status = Status(3, 10);
    status.levels[0].level = 2; // key 2: fee 500
    status.levels[3].level = 1; // key 6: fee 100
    ComputeServiceMaintenance(status, table, 0, 10000);
    // 2000 + 500 + 100 = 2600, and 10000 - 2600 leaves 7400.
    EXPECT_EQ(status.maintenanceFee, 2600u);
    EXPECT_EQ(status.availableMerit, 7400u);
}

TEST(GuildServices, OffersFollowLevelRankingAndMerit)
{
    const ServiceAttributeTable table = InitDefaultAttributeTable();
    GuildServiceStatus status = Status(1, 10);
    status.availableMerit = 100000;
    status.levels[0].level = 3; // at its highest
    const std::optional<OfferedServiceRow> top = MakeOfferedServiceRow(status, table, 0);
    // A row still comes back at the top level, because the lookup of level 4 is clamped to 3;
    // canRaise carries the refusal.
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->canRaise);
    EXPECT_FALSE(NextServiceLevelIfAffordable(status, table, 0));
    EXPECT_EQ(NextServiceLevelIfAffordable(status, table, 1)->level, 1);
    EXPECT_FALSE(NextServiceLevelIfAffordable(status, table, kHiddenServiceIndex));
    // Unranked (31) meets no requirement; key 3 asks for 14 or better.
    status.guildRanking = 31;
    // Index 6 is key 3. The three rankings below try its limit of 14 from both sides: 31 and 15
    // fail, 14 passes.
    EXPECT_FALSE(MakeOfferedServiceRow(status, table, 6)->ranked);
    status.guildRanking = 14;
    EXPECT_TRUE(MakeOfferedServiceRow(status, table, 6)->ranked);
    status.guildRanking = 15;
    EXPECT_FALSE(NextServiceLevelIfAffordable(status, table, 6));
}

TEST(GuildServices, HelpersOfTheWindows)
{
    const ServiceIconCell a = IconCellUv(24);
    EXPECT_FLOAT_EQ(a.uLeft, 0.5f);
    EXPECT_FLOAT_EQ(a.uRight, 0.5625f);
    EXPECT_FLOAT_EQ(a.vTop, 0.0625f);
    EXPECT_FLOAT_EQ(a.vBottom, 0.125f);
    EXPECT_FLOAT_EQ(IconCellUv(15).uRight, 1.0f);
    EXPECT_FLOAT_EQ(IconCellUv(15).vTop, 0.0f);
    // 10 + 586 exceeds 500, so x becomes 500 - 586 = -86; y fits at the bottom and is only raised
    // from -5 to 0.
    EXPECT_EQ(ClampServiceWindowOrigin(10, -5, 500, 800), (std::array<std::int32_t, 2>{-86, 0}));
    // Both far edges overflow: 1024 - 586 = 438 and 768 - 512 = 256.
    EXPECT_EQ(ClampServiceWindowOrigin(900, 600, 1024, 768), (std::array<std::int32_t, 2>{438, 256}));
    EXPECT_EQ(ConditionColour(false), 0xFFFF3232u);
    EXPECT_EQ(ServiceRowToIndex(4), 4u);
    EXPECT_EQ(ServiceRowToIndex(5), 6u);
    EXPECT_EQ(ServiceInfoRowsAt(300, 128), (std::vector<std::size_t>{0, 1})); // the shared edge
    // Button 9 starts at (555, 12) and is 22 by 22, so (577, 34) is its last corner inside and 578
    // is one past it.
    EXPECT_TRUE(PointInGuildHouseButton(9, 577, 34));
    EXPECT_FALSE(PointInGuildHouseButton(9, 578, 34));
    EXPECT_EQ(GroupedMerit(-1234567), u"-1,234,567");
    EXPECT_EQ(GroupedMerit(999), u"999");
    EXPECT_EQ(ReplaceValuePlaceholder(u"Pay <v> Merit (<v>)?", 1500), u"Pay 1500 Merit (1500)?");
    // 1025 is 0x0401, sent as 1 then 4, with the level last.
    EXPECT_EQ(MakeServiceUpgradeRequest(1025, 2).payload, (std::vector<std::uint8_t>{1, 4, 2}));
    EXPECT_EQ(MakeHouseMeritRequest(0x01020304).payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(SocialWindowToggleAction(false, 100), 2);
    EXPECT_EQ(SocialWindowToggleAction(false, 120), 2);
    EXPECT_EQ(SocialWindowToggleAction(false, 121), 0);
    // The map is within 100 to 120, yet closing takes priority over refusing.
    EXPECT_EQ(SocialWindowToggleAction(true, 110), 1);
    // Clearing a text input marks it changed only when text was lost.
    std::u16string text = u"potion";
    bool changed = false;
    ClearTextInput(text, changed);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(changed);
    changed = false;
    ClearTextInput(text, changed);
    EXPECT_FALSE(changed);
}

TEST(GuildServices, HousePurchaseSteps)
{
    struct Case
    {
        bool yes, purchase, item, notice;
        std::int32_t step;
    };
    // The first case sets purchase and item as well, showing that a "no" overrides them; the third
    // shows that the item counts even after the notice was shown.
    for (const Case& c : {Case{false, true, true, false, 0}, Case{true, true, false, false, 1},
                          Case{true, false, true, true, 2}, Case{true, false, false, true, 0},
                          Case{true, false, false, false, 3}})
        EXPECT_EQ(GuildHousePurchaseStep(c.yes, c.purchase, c.item, c.notice), c.step);
    AuthoritativeInventory inventory;
    // The type is set before the occupied flag in both cells, so that each condition of the search
    // can be checked by itself.
    inventory.at(0, 1).type = 43; // equipment is not searched
    inventory.at(0, 1).occupied = true;
    EXPECT_FALSE(HasHousePaymentItem(inventory));
    inventory.at(5, 23).type = 43;
    EXPECT_FALSE(HasHousePaymentItem(inventory)); // not occupied
    inventory.at(5, 23).occupied = true;
    EXPECT_TRUE(HasHousePaymentItem(inventory));
}

TEST(GuildServices, ShopValueOnlyOnGuildMaps)
{
    const ServiceAttributeTable table = InitDefaultAttributeTable();
    const std::vector<GuildServiceLevel> levels{{2, 1, 0}};
    // Key 2 has effect1 100 at each default level, so this value does not depend on the level 1 in
    // the list.
    EXPECT_EQ(GuildShopServiceValue(1, levels, table), 100);
    // The same guild gets 0 here because a map rank other than 1 returns before the list is
    // searched.
    EXPECT_EQ(GuildShopServiceValue(2, levels, table), 0);
}

} // namespace
} // namespace native
