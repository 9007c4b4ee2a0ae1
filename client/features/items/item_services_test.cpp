/*
 * Checks the shared item helpers on inputs built by hand, with no server or window. Ticks are
 * passed as plain numbers, so the watchdog test does not wait. Item records are zero-filled and
 * then given the few bytes a check needs. The name test changes the game's code page and puts it
 * back at its end.
 */
#include "client/features/items/item_services.h"
#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

TEST(ItemServices, WatchdogFiresOnceAfterFiveSeconds)
{
    PendingItemRequest watchdog;
    // The start lies 256 ms before the tick wraps, so both the poll that must stay quiet and the
    // one that must fire come after the wrap.
    watchdog.start(0x0805, 0xFFFFFF00u);
    watchdog.answer(0x0801); // another reply leaves it armed
    EXPECT_FALSE(watchdog.poll(0xFFFFFF00u + 4999u).second);
    const auto fired = watchdog.poll(0xFFFFFF00u + 5000u); // across the wrap of the tick
    EXPECT_TRUE(fired.second);
    EXPECT_EQ(PendingRequestTimeoutText(fired.first),
              "The server did not answer the Enhance request (refused or lost). Check gold, materials and item "
              "locks, then try again.");
    // Long past the limit, yet quiet, because the first timeout disarmed it.
    EXPECT_FALSE(watchdog.poll(0xFFFFFF00u + 9000u).second);
    watchdog.start(0x0809, 0);
    watchdog.answer(0x0809);
    // 6000 ms would be a timeout, so the silence comes from the matching answer.
    EXPECT_FALSE(watchdog.poll(6000).second);
}

TEST(ItemServices, TextsCodesAndKinds)
{
    EXPECT_EQ(RemoteServiceRefusalText(1, 5), "Link cannot open: you are dead.");
    // Codes 0 and 7 lie just outside the range 1 to 6.
    EXPECT_EQ(RemoteServiceRefusalText(1, 0), "");
    EXPECT_EQ(RemoteServiceRefusalText(2, 7), "");
    EXPECT_EQ(ReplaceFirstPlaceholder("<i> and <i>", "<i>", "Ring"), "Ring and <i>");
    EXPECT_EQ(ReplaceFirstPlaceholder("no tag", "<i>", "Ring"), "no tag");
    const auto code = [](const char* text)
    {
        // The zero fill supplies the NUL that ends the copied text.
        std::array<char, 21> c{};
        std::memcpy(c.data(), text, std::strlen(text));
        return EnchantLevelFromCraftCode(c);
    };
    // The first two codes fail the length or digit check; the third is well formed, but its 50
    // stands for level 0.
    EXPECT_EQ(code("0000000000000000049"), 0);
    EXPECT_EQ(code("0000000000000000004x"), 0);
    EXPECT_EQ(code("00000000000000000050"), 0);
    EXPECT_EQ(code("00000000000000000049"), 49);
    EXPECT_EQ(code("00000000000000000070"), 20);
    EXPECT_EQ(ItemCodeToTypeId(30012), (std::pair<std::uint8_t, std::uint8_t>{30, 12}));
    EXPECT_EQ(ItemCodeToTypeId(3001), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
    EXPECT_EQ(ItemCodeToTypeId(300120), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
    EXPECT_FALSE(IsEnchantableCategory(25));
    EXPECT_TRUE(IsEnchantableCategory(26));
    // Type 45 gets the sound of kind 1, while 200 falls to the default, so both the mapping and
    // the fallback are covered.
    EXPECT_EQ(ItemPlaceSoundSlot(45), 16u + 14u);
    EXPECT_EQ(ItemPlaceSoundSlot(200), 16u + 23u);

    ItemDefinition tessera;
    tessera.rawRecord.assign(134, 0);
    tessera.rawRecord[4] = 1; // fits weapons
    tessera.rawRecord[12] = 1; // class flag 5: fits kind 22
    bool weapon = false;
    EXPECT_TRUE(ItemFitsKind(tessera, 1, weapon));
    EXPECT_TRUE(weapon);
    EXPECT_TRUE(ItemFitsKind(tessera, 22, weapon));
    // The same variable was true just before, so this shows that the call resets it.
    EXPECT_FALSE(weapon);
    EXPECT_FALSE(ItemFitsKind(tessera, 16, weapon));
    EXPECT_FALSE(ItemFitsKind(tessera, 121, weapon));
    EXPECT_TRUE(ItemFitsKind(tessera, 200, weapon));
}

// The result lines of the item services put the item's name into game text: a wide name outside
// ASCII keeps its characters in the game's code page (it came out as "?" before).
TEST(ItemServices, ItemNamesByKeyAreGameText)
{
    // Kept so that later tests see the page they started with; the EXPECT checks go on after a
    // failure, so the restoring line is still reached.
    const std::uint32_t codePage = GameCodePage();
    SetGameCodePage(949);
    ItemDefinitionMap items;
    items[0x0105].displayName = u"\uAC80 Blade"; // "검 Blade"
    items[0x0106].displayName = u"Wide name";
    items[0x0106].nameText = "Stored name";
    EXPECT_EQ(ItemNameByKey(items, 0x0105), std::optional<std::string>("\xB0\xCB Blade"));
    EXPECT_EQ(ItemNameByKey(items, 0x0106), std::optional<std::string>("Stored name"));
    EXPECT_EQ(ItemNameByKey(items, 0x0107), std::nullopt);
    SetGameCodePage(codePage);
}

TEST(ItemServices, BagSearchesAndFreeCells)
{
    AuthoritativeInventory inventory;
    // A matching item in group 0, which the search must not return even when it is the preferred
    // address.
    inventory.at(0, 3) = InventoryItem{30, 4, 1};
    inventory.at(0, 3).occupied = true;
    inventory.at(2, 6) = InventoryItem{30, 4, 1};
    inventory.at(2, 6).occupied = true;
    EXPECT_EQ(FindItemInBags(inventory, MakeInventoryAddress(0, 3), 30, 4), MakeInventoryAddress(2, 6));
    // A second copy at a lower address tells the preferred cell apart from the first one the scan
    // meets.
    inventory.at(1, 1) = inventory.at(2, 6);
    EXPECT_EQ(FindItemInBags(inventory, MakeInventoryAddress(2, 6), 30, 4), MakeInventoryAddress(2, 6));
    EXPECT_EQ(FindItemInBags(inventory, 0, 30, 4), MakeInventoryAddress(1, 1));
    EXPECT_FALSE(FindItemInBags(inventory, 0, 30, 5));

    // Bag level 0: only groups 1 and 2 count.
    for (std::size_t g = 1; g <= 2; ++g)
        for (InventoryItem& item : inventory.groups[g])
        {
            item.occupied = true;
            // The type must not be 0: an occupied cell with type and id 0 would count as free.
            item.type = 25;
        }
    EXPECT_FALSE(HasFreeBagCell(inventory));
    inventory.bagLevel = 1;
    // The higher level brings in a group that was left empty above.
    EXPECT_TRUE(HasFreeBagCell(inventory));

    ItemDefinitionMap definitions;
    // 0x1900 is type 25 with id 0, the items the loop above left in the bags.
    definitions[0x1900].rawRecord.assign(134, 0);
    definitions[0x1900].rawRecord[38] = 'g';
    EXPECT_TRUE(BagsHoldSpecialItem(inventory, definitions, 'g'));
    EXPECT_FALSE(BagsHoldSpecialItem(inventory, definitions, '9'));

    BusyBagCells busy;
    busy.mark(1, 3, 1);
    busy.mark(6, 0, 1);
    EXPECT_EQ(busy.cells[27], 1);
    // The mark for group 6 must leave no trace, so a single cell is set.
    EXPECT_EQ(std::count(busy.cells.begin(), busy.cells.end(), 1), 1);
}

} // namespace
} // namespace native
