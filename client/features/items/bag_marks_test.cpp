#include "client/features/items/bag_window.h"
#include "client/net/player_status.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace native
{
namespace
{

constexpr std::uint32_t kCharacter = 4321;

// A world with a known inventory, the player settings as a map and the chat as a list.
class BagSheetHost final : public ItemWindowHost
{
  public:
    BagSheetHost()
    {
        PlayerStatus status;
        status.characterId = kCharacter;
        AuthoritativeInventory inventory;
        inventory.initialized = inventory.known = true;
        inventory.at(1, 3).occupied = true;
        inventory.at(1, 3).type = 25;
        inventory.at(1, 3).typeId = 1;
        inventory.at(1, 3).count = 1;
        world_ = MakeWorldState(kCharacter, status, inventory);
    }
    WorldState* world() override { return world_.get(); }
    const ItemDefinitionMap* itemDefinitions() override { return &items_; }
    const SetItemTable* setItems() override { return nullptr; }
    std::string messageText(std::uint32_t) override { return {}; }
    std::int32_t textWidth(const std::string& text) override { return static_cast<std::int32_t>(text.size()); }
    void chatText(int channel, const std::string& text) override { chat.push_back(std::to_string(channel) + " " + text); }
    std::pair<std::uint8_t, std::uint8_t> characterRaceAndSex() override { return {0, 0}; }
    bool leftControlHeld() override { return false; }
    bool shiftHeld() override { return shift; }
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override
    {
        const auto found = settings.find(std::u16string(section) + u"/" + std::u16string(key));
        return found == settings.end() ? std::nullopt : std::optional<std::u16string>(found->second);
    }
    bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override
    {
        if (failWrites)
            return false;
        settings[std::u16string(section) + u"/" + std::u16string(key)] = value;
        return true;
    }

    std::vector<WorldPacket> sent()
    {
        std::lock_guard lock(world_->mutex);
        std::vector<WorldPacket> out(world_->outgoingPackets.begin(), world_->outgoingPackets.end());
        world_->outgoingPackets.clear();
        return out;
    }

    // The release and right-click hooks.
    std::uint32_t openNpcId() override { return npcId; }
    bool tradingOrShopping() override { return trading; }
    void chatSubstituted(int channel, std::uint32_t number,
                         const std::vector<std::pair<std::string, std::string>>&) override
    {
        chat.push_back(std::to_string(channel) + " #" + std::to_string(number));
    }
    void chatMessage(int channel, std::uint32_t number) override
    {
        chat.push_back(std::to_string(channel) + " #" + std::to_string(number));
    }
    void uiSound(std::int32_t slot) override { sounds.push_back(slot); }
    bool openItemActionMenu(InventoryAddress address, std::int32_t, std::int32_t) override
    {
        menus.push_back(address);
        return true;
    }
    bool openItemService(std::uint8_t service, bool) override
    {
        services.push_back(service);
        return true;
    }
    bool quantityPopupOpen() override { return quantityBound != 0; }
    void openDropQuantity(InventoryAddress, std::uint8_t bound) override { quantityBound = bound; }
    bool showDropConfirmation(const std::u16string& text) override
    {
        boxes.push_back(text);
        return true;
    }
    ItemDefinitionMap& items() { return items_; }
    void put(std::uint8_t bag, std::uint8_t slot, std::uint8_t type, std::uint8_t count)
    {
        std::lock_guard lock(world_->mutex);
        InventoryItem& item = world_->inventory.at(bag, slot);
        item = InventoryItem{};
        item.occupied = true;
        item.type = type;
        item.typeId = 1;
        item.count = count;
    }

    std::map<std::u16string, std::u16string> settings;
    std::vector<std::string> chat;
    bool shift = false;
    bool failWrites = false;
    std::uint32_t npcId = 0;
    bool trading = false;
    std::vector<std::int32_t> sounds;
    std::vector<InventoryAddress> menus;
    std::vector<std::uint8_t> services;
    std::uint8_t quantityBound = 0;
    std::vector<std::u16string> boxes;

  private:
    std::shared_ptr<WorldState> world_;
    ItemDefinitionMap items_;
};

// The window at its place for a 1280 x 800 client, open, with the server's lists known.
struct BagSheet
{
    BagSheet()
    {
        windows.setViewport(1280, 800);
        windows.toggleSheet();
        std::lock_guard lock(host.world()->mutex);
        host.world()->marksKnown = host.world()->locksKnown = true;
    }
    // A press at a sheet-relative point.
    bool press(std::int32_t x, std::int32_t y)
    {
        const auto [ox, oy] = windows.sheetOrigin();
        const bool taken = windows.mouseDown(ox + x, oy + y);
        windows.mouseUp(ox + x, oy + y);
        return taken;
    }
    // The mark badge of a cell: the lower left corner of its 32-pixel icon square.
    bool pressMarkBadge(const ItemRect& cell) { return press(cell.x + (cell.width - 32) / 2 + 3, cell.y + (cell.height + 32) / 2 - 4); }

    BagSheetHost host;
    ItemWindows windows{host};
};

TEST(BagReservedSlots, TextFormAndItsRefusals)
{
    const ReservedSlotMasks sample{0x1, 0, 0xFFFFFF, 0xABC, 0x100000};
    EXPECT_EQ(FormatReservedSlots(sample), "1,0,FFFFFF,ABC,100000");
    EXPECT_EQ(ParseReservedSlots(FormatReservedSlots(sample)), sample);
    EXPECT_EQ(ParseReservedSlots("a,b,c,d,e"), (ReservedSlotMasks{10, 11, 12, 13, 14}));
    for (const char* bad : {"", "1,2,3,4", "1,2,3,4,5,", "1,2,3,4,1000000", "1,,3,4,5", "1,2,3,4,5 ", "x,2,3,4,5"})
        EXPECT_EQ(ParseReservedSlots(bad), ReservedSlotMasks{}) << bad;
}

TEST(BagReservedSlots, LoadedPerCharacterToggledSavedAndSentWithOrganize)
{
    BagSheet sheet;
    sheet.host.settings[u"4321/INVENTORY_RESERVED"] = u"1,0,0,0,800000";
    sheet.windows.loadReservedSlots();
    EXPECT_EQ(sheet.windows.reservedSlots(), (ReservedSlotMasks{1, 0, 0, 0, 0x800000}));

    // Shift and the mark badge of the empty cell 20 reserve it and save at once; without Shift
    // the badge of an empty cell does nothing, and an equipment slot takes no reservation.
    EXPECT_TRUE(sheet.pressMarkBadge(BagCellRect(20)));
    EXPECT_EQ(sheet.windows.reservedSlots()[0], 1u);
    sheet.host.shift = true;
    EXPECT_TRUE(sheet.pressMarkBadge(BagCellRect(20)));
    EXPECT_TRUE(sheet.pressMarkBadge(EquipSlotRect(2)));
    EXPECT_EQ(sheet.windows.reservedSlots(), (ReservedSlotMasks{0x100001, 0, 0, 0, 0x800000}));
    EXPECT_EQ(sheet.host.settings[u"4321/INVENTORY_RESERVED"], u"100001,0,0,0,800000");
    const InventoryWindowView view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_EQ(view.marks.reserved[1][20], 1);
    EXPECT_EQ(view.marks.reserved[1][0], 1);
    EXPECT_EQ(view.marks.reserved[5][23], 1);
    EXPECT_EQ(view.marks.reserved[1][19], 0);
    EXPECT_TRUE(sheet.host.sent().empty());

    sheet.press(OrganizeButtonRect(0).x + 5, OrganizeButtonRect(0).y + 5);
    const std::vector<WorldPacket> sent = sheet.host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0xFE0F);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].payload.begin() + 3, sent[0].payload.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x00, 0x10}));

    // A failed save keeps the change for the run and says so.
    sheet.host.failWrites = true;
    sheet.pressMarkBadge(BagCellRect(20));
    EXPECT_EQ(sheet.windows.reservedSlots()[0], 1u);
    ASSERT_FALSE(sheet.host.chat.empty());
    EXPECT_EQ(sheet.host.chat.back(), "31 The reserved slots could not be saved.");
}

TEST(BagReservedSlots, UnreadableOrMissingSettingLoadsNone)
{
    BagSheet sheet;
    sheet.host.settings[u"4321/INVENTORY_RESERVED"] = u"1,2,3,4";
    sheet.windows.loadReservedSlots();
    EXPECT_EQ(sheet.windows.reservedSlots(), ReservedSlotMasks{});
    // Loaded once per character: a later setting is not read again for the same one.
    sheet.host.settings[u"4321/INVENTORY_RESERVED"] = u"1,2,3,4,5";
    sheet.windows.loadReservedSlots();
    EXPECT_EQ(sheet.windows.reservedSlots(), ReservedSlotMasks{});
}

TEST(BagSellJunk, NeedsTheAnnouncedServerAndRemembersTheMode)
{
    BagSheet sheet;
    sheet.windows.setSheetButtons({true, false, true});
    EXPECT_TRUE(sheet.press(kSellJunkButton.x + 4, kSellJunkButton.y + 4));
    EXPECT_TRUE(sheet.host.sent().empty());
    EXPECT_EQ(sheet.host.chat.back(), "31 Sell Junk needs the updated server.");
    EXPECT_FALSE(sheet.windows.takePendingSellJunk());

    {
        std::lock_guard lock(sheet.host.world()->mutex);
        sheet.host.world()->serverFeaturesKnown = true;
    }
    sheet.press(kSellJunkButton.x + 4, kSellJunkButton.y + 4);
    const std::vector<WorldPacket> sent = sheet.host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0xFE11);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(sheet.windows.takePendingSellJunk(), std::optional<std::uint8_t>(1));
    EXPECT_FALSE(sheet.windows.takePendingSellJunk());

    // With the option off the button is neither drawn nor pressed.
    sheet.windows.setSheetButtons({true, false, false});
    EXPECT_FALSE(sheet.windows.bagWindowView(-1, -1).canSellJunk);
    sheet.press(kSellJunkButton.x + 4, kSellJunkButton.y + 4);
    EXPECT_TRUE(sheet.host.sent().empty());
}

TEST(BagMarksView, ButtonsOptionsAndPendingCells)
{
    BagSheet sheet;
    sheet.windows.setSheetButtons({true, true, true});
    InventoryWindowView view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_TRUE(view.canEnhance);
    EXPECT_TRUE(view.canSellJunk);
    EXPECT_TRUE(view.canCraft);
    EXPECT_TRUE(view.marks.valid);

    // A lock asked for shows the cell as waiting until the answer's notice has been shown.
    sheet.windows.requestLockToggle(MakeInventoryAddress(1, 3));
    view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_EQ(view.marks.lockPendingGroup, 1);
    EXPECT_EQ(view.marks.lockPendingSlot, 3);
    sheet.windows.markAnswersArrived();
    EXPECT_EQ(sheet.windows.bagWindowView(-1, -1).marks.lockPendingGroup, -1);

    // A favourite asked for waits until the cell carries the bits asked for.
    EXPECT_TRUE(sheet.pressMarkBadge(BagCellRect(3)));
    view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_EQ(view.marks.favouritePendingSlot, 3);
    {
        std::lock_guard lock(sheet.host.world()->mutex);
        sheet.host.world()->inventoryMarks.favorite[1 * 24 + 3] = true;
    }
    view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_EQ(view.marks.favouritePendingSlot, -1);
    EXPECT_EQ(view.marks.favourite[1][3], 1);

    // INVENTORY_MARKS off: no badges, no organize buttons, and the badge press goes nowhere.
    InventorySettings off;
    off.marks = false;
    sheet.windows.setInventorySettings(off);
    sheet.host.sent();
    view = sheet.windows.bagWindowView(-1, -1);
    EXPECT_FALSE(view.marks.valid);
    EXPECT_EQ(view.marks.favourite[1][3], 0);
    sheet.press(OrganizeButtonRect(0).x + 5, OrganizeButtonRect(0).y + 5);
    EXPECT_TRUE(sheet.host.sent().empty());
}

TEST(BagSheetPlace, AnotherWindowsPlaceIsKeptUnlessTheSheetLeavesTheClient)
{
    BagSheet sheet;
    const std::array<std::int32_t, 2> home = sheet.windows.sheetOrigin();
    EXPECT_EQ(home, (std::array<std::int32_t, 2>{812, 38}));
    struct Case
    {
        std::int32_t x, y;
        std::array<std::int32_t, 2> reopened;
    };
    for (const Case& c : {Case{400, 100, {400, 100}}, Case{768, 232, home}, Case{900, 0, home}, Case{-5, 0, home}})
    {
        sheet.windows.placeSheet(c.x, c.y);
        EXPECT_EQ(sheet.windows.sheetOrigin(), (std::array<std::int32_t, 2>{c.x, c.y})); // kept while open
        sheet.windows.toggleSheet();
        sheet.windows.toggleSheet();
        EXPECT_EQ(sheet.windows.sheetOrigin(), c.reopened) << c.x << "," << c.y;
    }
}

// The carried item's release and the right click: moves name the open NPC, a single item's drop
// asks in the box and a stack's in the quantity popup, a restricted item is refused with the
// error sound, equipping waits while trading, and a right click on worn gear opens its menu.
TEST(BagSheetRelease, MovesDropsRefusalsAndTheEquipmentMenu)
{
    BagSheet sheet;
    BagSheetHost& host = sheet.host;
    host.put(1, 4, 25, 5);  // a stack of potions
    host.put(1, 5, 45, 1);  // a weapon, restricted below
    host.put(0, 5, 45, 1);  // the worn weapon
    for (const std::uint16_t key : {0x1901, 0x2D01})
        host.items()[key].nameText = "Item";
    host.items()[0x2D01].rawRecord.assign(kItemRecordFieldBytes, 0);
    host.items()[0x2D01].rawRecord[kItemRestrictionFlagsOffset] = 1;
    host.sent();
    const auto [ox, oy] = sheet.windows.sheetOrigin();
    const auto centre = [&](const ItemRect& r) { return std::array<std::int32_t, 2>{ox + r.x + r.width / 2, oy + r.y + r.height / 2}; };
    const auto carry = [&](const ItemRect& from, std::array<std::int32_t, 2> to)
    {
        const auto at = centre(from);
        ASSERT_TRUE(sheet.windows.mouseDown(at[0], at[1]));
        ASSERT_TRUE(sheet.windows.holding());
        sheet.windows.mouseUp(to[0], to[1]);
        EXPECT_FALSE(sheet.windows.holding());
    };

    // A move with an NPC's dialogue open carries its id (0x0204: groups, slots, then the id).
    host.npcId = 8100;
    carry(BagCellRect(3), centre(BagCellRect(10)));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0204);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 3, 1, 10, 0xA4, 0x1F, 0, 0}));
    host.npcId = 0;

    // Off the sheet: the stack asks for its count (bounded by the stack), the single item in the
    // yes/no box, whose yes drops it; the restricted item is refused with message 454 and sound 6.
    carry(BagCellRect(4), {ox - 100, oy + 10});
    EXPECT_EQ(host.quantityBound, 5);
    EXPECT_TRUE(host.boxes.empty());
    carry(BagCellRect(3), {ox - 100, oy + 10}); // the mirror keeps it there until the answer
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], u"Drop Item?");
    EXPECT_EQ(sheet.windows.prompts().modalState, 9);
    sheet.windows.confirmItemDrop(true);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, BuildInventoryDropRequest(MakeInventoryAddress(1, 3), 1).payload);
    carry(BagCellRect(5), {ox - 100, oy + 10});
    EXPECT_EQ(host.sounds, std::vector<std::int32_t>{6});
    EXPECT_EQ(host.chat.back(), "31 #454");
    EXPECT_EQ(host.boxes.size(), 1u);

    // While trading: equipping and the right click say 487 and do nothing else.
    host.trading = true;
    carry(BagCellRect(5), centre(EquipSlotRect(5)));
    EXPECT_EQ(host.chat.back(), "31 #487");
    const auto slot = centre(EquipSlotRect(5));
    EXPECT_TRUE(sheet.windows.rightDown(slot[0], slot[1]));
    EXPECT_TRUE(host.menus.empty());
    EXPECT_TRUE(host.sent().empty());
    host.trading = false;

    // A right click on a worn item opens its item menu, without Ctrl.
    EXPECT_TRUE(sheet.windows.rightDown(slot[0], slot[1]));
    EXPECT_EQ(host.menus, std::vector<InventoryAddress>{MakeInventoryAddress(0, 5)});
}

// A press grips the sheet anywhere off its controls: not on the close button, the search box,
// the cells, an equipment slot, a tab (used or not) or any of the eight button places, nor
// while an item is held or the bags are unknown.
TEST(BagSheetGrip, PressesOffTheControlsCarryTheSheet)
{
    BagSheet sheet;
    struct Case
    {
        std::int32_t x, y;
        bool grips;
    };
    const Case cases[] = {
        {100, 20, true},   // the top strip
        {20, 450, true},   // left of the cells
        {430, 400, true},  // right of the cells
        {20, 640, true},   // left of the buttons
        {0, 661, true},    // the sheet's last row
        {452, 100, false}, // off the sheet
        {420, 12, false},  // close
        {200, 15, false},  // search box
        {60, 365, false},  // a cell
        {20, 60, false},   // equipment slot 0
        {400, 290, false}, // equipment slot 17
        {400, 330, false}, // tab 5, beyond the usable bags
        {410, 620, false}, // the eighth button place
        {210, 620, false}, // Enhance
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet.windows.gripPress(c.x, c.y), c.grips) << c.x << "," << c.y;

    const auto [ox, oy] = sheet.windows.sheetOrigin();
    const ItemRect cell = BagCellRect(3);
    sheet.windows.mouseDown(ox + cell.x + 5, oy + cell.y + 5);
    ASSERT_TRUE(sheet.windows.holding());
    EXPECT_FALSE(sheet.windows.gripPress(100, 20));
    sheet.windows.mouseUp(ox + cell.x + 5, oy + cell.y + 5);
    {
        std::lock_guard lock(sheet.host.world()->mutex);
        sheet.host.world()->inventory.known = false;
    }
    EXPECT_FALSE(sheet.windows.gripPress(100, 20));
}

// The Enhance, Link tessera and Recreate buttons open their services only with the remote
// services on; off, a press there opens nothing and says nothing.
TEST(BagSheetButtons, ItemServiceButtonsDoNothingWhileTurnedOff)
{
    BagSheet sheet;
    for (const std::int32_t x : {210, 260, 310})
        sheet.press(x, 630);
    EXPECT_TRUE(sheet.host.services.empty());
    EXPECT_TRUE(sheet.host.chat.empty());
    EXPECT_TRUE(sheet.host.sent().empty());
    sheet.windows.setSheetButtons({true, false, false});
    for (const std::int32_t x : {210, 260, 310})
        sheet.press(x, 630);
    EXPECT_EQ(sheet.host.services, (std::vector<std::uint8_t>{0, 1, 2}));
}

// A bag item's tooltip shows the durability it has; the same item offered by a vendor has none
// of its own and shows the item table's full durability.
TEST(BagSheetTooltips, AWareShowsItsFullDurabilityAndABagItemItsOwn)
{
    BagSheet sheet;
    BagSheetHost& host = sheet.host;
    host.put(1, 5, 45, 1);
    ItemDefinition& blade = host.items()[0x2D01];
    blade.nameText = "Blade";
    blade.rawRecord.assign(kItemRecordFieldBytes, 0);
    blade.rawRecord[40] = 100; // its maximum durability
    {
        std::lock_guard lock(host.world()->mutex);
        host.world()->inventory.at(1, 5).durability = 37;
    }
    const auto durability = [](const ItemTooltipView& view)
    {
        for (const TooltipElement& element : view.item.elements)
            if (const std::size_t at = element.text.find(" : ");
                at != std::string::npos && element.text.find('/') != std::string::npos)
                return element.text.substr(at + 3);
        return std::string();
    };
    EXPECT_EQ(durability(sheet.windows.inventoryItemTooltip(MakeInventoryAddress(1, 5), 300, 300)), "37/100");
    EXPECT_EQ(durability(sheet.windows.wareTooltip(45, 1, 1, 300, 300)), "100/100");
    EXPECT_FALSE(sheet.windows.wareTooltip(45, 9, 1, 300, 300).item.visible) << "an item the table lacks";
}

} // namespace
} // namespace native
