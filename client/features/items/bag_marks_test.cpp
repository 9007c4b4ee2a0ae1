#include "client/features/items/bag_window.h"
#include "client/net/player_status.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <map>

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
    void chatMessage(int, std::uint32_t) override {}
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

    std::map<std::u16string, std::u16string> settings;
    std::vector<std::string> chat;
    bool shift = false;
    bool failWrites = false;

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

} // namespace
} // namespace native

