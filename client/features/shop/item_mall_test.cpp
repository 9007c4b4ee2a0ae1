/*
 * Tests the item mall's packets and rules end to end on hand-built payloads. The Put helpers
 * append little-endian numbers and fixed 21-byte names, PurchasePayload joins them into a full
 * purchase reply, and Cash supplies a product table with one known product. The reply tests feed
 * such bytes through ApplyItemMallReply and check three things: the result it returns, what it
 * changed in the model, and what it left alone. The last two tests cover the outgoing requests,
 * placeholder filling, inventory writes and the balance cooldown.
 */
#include "client/features/shop/item_mall.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Takes the low byte first, so 900 (0x384) is appended as 84 03 00 00 in hex.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The field is zero-filled before the copy, which pads short names. The text must be at most 21
// bytes, because the copy does not check the field's end.
void PutName(std::vector<std::uint8_t>& out, const std::string& text)
{
    std::vector<std::uint8_t> field(21, 0);
    std::copy(text.begin(), text.end(), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

// Only ROBE-1 can be looked up. A test that uses the code GONE relies on this to exercise the
// unknown-product path.
CashTable Cash()
{
    CashTable cash;
    CashProduct robe;
    robe.name = "Silk robe";
    robe.key = "ROBE-1";
    cash.products.push_back(robe);
    return cash;
}

// The leading 0 is the success status; balance, code, time, points and the placement count follow
// it in that order, then 13 bytes for each placement.
std::vector<std::uint8_t> PurchasePayload(const std::string& code, std::uint8_t placements)
{
    std::vector<std::uint8_t> p{0};
    PutU32(p, 900);
    PutName(p, code);
    PutU32(p, 0x12345678);
    PutU32(p, 100);
    p.push_back(placements);
    for (std::uint8_t i = 0; i < placements; ++i)
    {
        // Group, slot, type, id and count. The slot rises from 3, so the second placement lands in
        // slot 4 and can be told apart from the first.
        p.insert(p.end(), {1, static_cast<std::uint8_t>(3 + i), 45, 7, 1});
        PutU32(p, 11);
        PutU32(p, 22);
    }
    return p;
}

TEST(ItemMallTest, PurchaseReplyPlacesItemsAndNamesKnownProductsOnly)
{
    for (const auto& [code, lines] : {std::pair{std::string("ROBE-1"), 1u}, std::pair{std::string("GONE"), 0u}})
    {
        ItemMallModel model;
        const ItemMallReplyResult r = ApplyItemMallReply(model, Cash(), {0x2602, PurchasePayload(code, 2)});
        EXPECT_EQ(r.messages.size(), lines) << code;
        if (lines == 1)
        {
            EXPECT_EQ(r.messages[0], (ItemMallMessage{18, 824, std::string("Silk robe"), std::nullopt}));
        }
        ASSERT_EQ(r.placements.size(), 2u);
        // The first extra value is the purchase time from the reply's head, not part of the entry;
        // 11 and 22 are the entry's own two numbers.
        EXPECT_EQ(r.placements[1], (ItemMallPlacement{1, 4, 45, 7, 1, {0x12345678, 11, 22}}));
        EXPECT_EQ(model.balance, 900);
        ASSERT_EQ(model.history.size(), 1u);
        EXPECT_EQ(model.history[0].code, code);
    }
}

TEST(ItemMallTest, RefusalsGiveTheirMessages)
{
    const CashTable cash = Cash();
    struct Case
    {
        std::uint16_t opcode;
        std::uint8_t status;
        std::uint8_t channel;
        std::uint32_t number;
    };
    for (const Case c : {Case{0x2602, 1, 31, 239}, Case{0x2602, 2, 31, 823}, Case{0x2602, 3, 31, 238},
                         Case{0x2602, 100, 18, 880}, Case{0x2603, 1, 31, 347}, Case{0x2603, 4, 31, 828},
                         Case{0x2603, 6, 31, 239}, Case{0x2603, 7, 31, 829}, Case{0x2603, 9, 31, 830},
                         Case{0x2603, 10, 31, 823}, Case{0x260D, 0, 18, 877}, Case{0x260D, 1, 31, 878},
                         Case{0x260D, 255, 18, 879}, Case{0x2610, 2, 31, 823}, Case{0x2612, 102, 18, 882}})
    {
        ItemMallModel model;
        // A one-byte payload has no balance in it, and missing bytes read as zero, so a refusal
        // wrongly handled as a success would turn this 5 into 0.
        model.balance = 5;
        const ItemMallReplyResult r = ApplyItemMallReply(model, cash, {c.opcode, {c.status}});
        ASSERT_EQ(r.messages.size(), 1u) << c.opcode << " " << int(c.status);
        EXPECT_EQ(r.messages[0].channel, c.channel);
        EXPECT_EQ(r.messages[0].number, c.number);
        EXPECT_EQ(model.balance, 5);
    }
    // Status 7 has no message for 0x2602, and an unknown status must stay silent instead of
    // borrowing another one's text.
    ItemMallModel model;
    EXPECT_TRUE(ApplyItemMallReply(model, cash, {0x2602, {7}}).messages.empty());
}

TEST(ItemMallTest, GiftBoxCellsFillTakeAndClear)
{
    ItemMallModel model;
    const CashTable cash = Cash();
    // A gift with an unknown product still fills its cells; cell 240 is skipped and the entry
    // after it still lands.
    std::vector<std::uint8_t> gift;
    PutName(gift, "Friend");
    PutName(gift, "GONE");
    gift.push_back(2);
    // Entries are cell, type, id and count. The first names cell 240, one past the last valid cell
    // 239.
    gift.insert(gift.end(), {240, 9, 9, 9, 5, 45, 7, 1});
    ItemMallReplyResult r = ApplyItemMallReply(model, cash, {0x2604, gift});
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(model.cells[5], (GiftBoxCell{45, 7, 1}));

    std::vector<std::uint8_t> empty;
    PutName(empty, "Friend");
    PutName(empty, "ROBE-1");
    empty.push_back(0);
    r = ApplyItemMallReply(model, cash, {0x2604, empty});
    ASSERT_EQ(r.messages.size(), 1u);
    // An empty gift from a known product still reports its arrival.
    EXPECT_EQ(r.messages[0].number, 832u);

    // Group 0 takes nothing; a real take places the cell's item and empties it.
    r = ApplyItemMallReply(model, cash, {0x2607, {5, 0, 3}});
    EXPECT_TRUE(r.placements.empty());
    EXPECT_EQ(model.cells[5].type, 45);
    r = ApplyItemMallReply(model, cash, {0x2607, {5, 2, 3, 1, 0, 0, 0}});
    ASSERT_EQ(r.placements.size(), 1u);
    // The payload ends after one 32-bit number, so the other two extra values read as zero.
    EXPECT_EQ(r.placements[0], (ItemMallPlacement{2, 3, 45, 7, 1, {1, 0, 0}}));
    EXPECT_EQ(model.cells[5], GiftBoxCell{});

    // The first byte counts the entries. Cell 250 is out of range and must be dropped here and in
    // the clearing reply below.
    ApplyItemMallReply(model, cash, {0x2606, {2, 1, 4, 4, 4, 250, 1, 1, 1}});
    EXPECT_EQ(model.cells[1].type, 4);
    ApplyItemMallReply(model, cash, {0x2609, {2, 1, 250}});
    EXPECT_EQ(model.cells[1].type, 0);
}

TEST(ItemMallTest, ShortPayloadsReadZerosAndWindowCommands)
{
    ItemMallModel model;
    model.balance = 77;
    const CashTable cash = Cash();
    ApplyItemMallReply(model, cash, {0x2605, {1, 2}});
    // The two bytes present become the low half, and the missing high half reads as zero.
    EXPECT_EQ(model.balance, 0x0201);
    EXPECT_EQ(ApplyItemMallReply(model, cash, {0x2612, {0}}).windowCommand, 18);
    EXPECT_EQ(ApplyItemMallReply(model, cash, {0x2610, {3}}).windowCommand, 31);
    // A 0x2611 error of 356 (low byte 100) only reports; no close.
    std::vector<std::uint8_t> p{0};
    PutU32(p, 0);
    PutU32(p, 356);
    const ItemMallReplyResult r = ApplyItemMallReply(model, cash, {0x2611, p});
    EXPECT_FALSE(r.windowCommand);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, 880u);
    EXPECT_EQ(ApplyItemMallReply(model, cash, {0x2611, {1}}).windowCommand, 31);
    EXPECT_TRUE(ApplyItemMallReply(model, cash, {0x2608, {0}}).messages.empty());
}

TEST(ItemMallTest, RequestsAndPlaceholders)
{
    const WorldPacket purchase = MakeItemMallPurchase("ROBE-1");
    EXPECT_EQ(purchase.opcode, 0x2602);
    ASSERT_EQ(purchase.payload.size(), 21u);
    EXPECT_EQ(purchase.payload[5], '1');
    EXPECT_EQ(purchase.payload[6], 0);
    // A cut code fills the whole field and leaves no terminating NUL.
    EXPECT_EQ(MakeItemMallPurchase(std::string(25, 'x')).payload, std::vector<std::uint8_t>(21, 'x'));
    const WorldPacket gift = MakeItemMallGift("ROBE-1", "Friend");
    ASSERT_EQ(gift.payload.size(), 42u);
    EXPECT_EQ(gift.payload[21], 'F');
    EXPECT_THROW(MakeItemMallGift("ROBE-1", std::string(21, 'n')), std::invalid_argument);
    EXPECT_EQ(MakeGiftBoxTake(239).payload, std::vector<std::uint8_t>{239});

    EXPECT_EQ(FillMessagePlaceholders("<b><b> to <p>", std::string("A"), std::string("B")), "AA to B");
    EXPECT_EQ(FillMessagePlaceholders("x <b", std::string("A"), std::nullopt), "x <b");
    EXPECT_EQ(FillMessagePlaceholders("<p>", std::string("A"), std::nullopt), "<p>");
}

TEST(ItemMallTest, InventorySlotWritesAndBalanceCooldown)
{
    AuthoritativeInventory inventory;
    // A leftover value in the slot lets the check below prove that a write zeroes the fields it
    // does not set.
    inventory.at(1, 2).gems[0] = 9;
    EXPECT_TRUE(WriteInventorySlot(inventory, {1, 2, 45, 7, 3, {}}, 0x1234));
    const InventoryItem& item = inventory.at(1, 2);
    EXPECT_TRUE(item.occupied);
    EXPECT_EQ(item.count, 3);
    EXPECT_EQ(item.durability, 0x1234);
    EXPECT_EQ(item.gems[0], 0);
    EXPECT_EQ(inventory.revision, 1u);
    EXPECT_TRUE(WriteInventorySlot(inventory, {1, 2, 0, 0, 0, {}}, 0));
    EXPECT_FALSE(inventory.at(1, 2).occupied);
    EXPECT_EQ(inventory.at(1, 2).type, 45);
    EXPECT_FALSE(WriteInventorySlot(inventory, {6, 0, 1, 1, 1, {}}, 0));
    EXPECT_FALSE(WriteInventorySlot(inventory, {1, 24, 1, 1, 1, {}}, 0));

    float cooldown = 60.0f;
    EXPECT_FALSE(TryStartBalanceCooldown(cooldown, true, true));
    TickBalanceCooldown(cooldown, 61.0f);
    EXPECT_EQ(cooldown, 0.0f);
    // Neither refused try may restart the cooldown, or the accepted try after them would fail.
    EXPECT_FALSE(TryStartBalanceCooldown(cooldown, false, true));
    EXPECT_FALSE(TryStartBalanceCooldown(cooldown, true, false));
    EXPECT_TRUE(TryStartBalanceCooldown(cooldown, true, true));
    EXPECT_FALSE(TryStartBalanceCooldown(cooldown, true, true));
}

} // namespace
} // namespace native
