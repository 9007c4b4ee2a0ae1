/*
 * Builds the item mall's request packets and applies the server's replies to an ItemMallModel that
 * holds balance, purchase history and gift box cells. ApplyItemMallReply checks the opcode, reads
 * the payload field by field in wire order and hands the longer replies to helpers. Messages,
 * inventory placements and window commands are returned in an ItemMallReplyResult for the caller
 * to carry out; WriteInventorySlot performs a placement. The last functions fill message texts,
 * limit balance requests and read product fields.
 */
#include "client/features/shop/item_mall.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// One record is 21 bytes of code text and two 32-bit numbers, 29 bytes in all.
PurchaseRecord ReadPurchaseRecord(PayloadCursor& in)
{
    PurchaseRecord record;
    record.code = in.readText(21);
    record.time = in.readU32();
    record.points = in.readU32();
    return record;
}

ItemMallMessage Failure(std::uint32_t number) { return ItemMallMessage{31, number, std::nullopt, std::nullopt}; }

ItemMallMessage MallMessage(std::uint32_t number, std::optional<std::string> a = std::nullopt,
                            std::optional<std::string> b = std::nullopt)
{
    return ItemMallMessage{18, number, std::move(a), std::move(b)};
}

// Entries {cell, type, id, count}; a cell of 240 or more is skipped.
void ReadCellEntries(PayloadCursor& in, std::uint8_t count, ItemMallModel& model)
{
    // All four bytes are read before the cell is checked, so a skipped entry does not shift the
    // ones after it.
    for (std::uint8_t i = 0; i < count; ++i)
    {
        const std::uint8_t cell = in.readU8();
        GiftBoxCell value;
        value.type = in.readU8();
        value.id = in.readU8();
        value.count = in.readU8();
        if (cell < kGiftBoxCells)
            model.cells[cell] = value;
    }
}

void ApplyPurchaseReply(ItemMallModel& model, const CashTable& cash, PayloadCursor& in, ItemMallReplyResult& out)
{
    const std::uint8_t status = in.readU8();
    // Any status but 0 ends the reply here: balance, history and placements stay as they were.
    if (status != 0)
    {
        if (status == 1)
            out.messages.push_back(Failure(239));
        else if (status == 2)
            out.messages.push_back(Failure(823));
        else if (status == 3)
            out.messages.push_back(Failure(238));
        else
            ItemMallErrorMessage(status, out.messages);
        return;
    }
    const std::uint32_t balance = in.readU32();
    PurchaseRecord record = ReadPurchaseRecord(in);
    const std::uint8_t n = in.readU8();
    for (std::uint8_t i = 0; i < n; ++i)
    {
        ItemMallPlacement placement;
        placement.group = in.readU8();
        placement.slot = in.readU8();
        placement.type = in.readU8();
        placement.id = in.readU8();
        placement.count = in.readU8();
        const std::uint32_t a = in.readU32();
        const std::uint32_t b = in.readU32();
        // The purchase time is shared by all items of the reply; only the other two values are
        // read per item.
        placement.extra = {record.time, a, b};
        out.placements.push_back(placement);
    }
    // Must run before the record is moved into the history, which takes its code along. A product
    // missing from the table costs only the message; history and balance still change.
    if (const CashProduct* product = cash.find(record.code))
        out.messages.push_back(MallMessage(824, product->name));
    model.history.push_back(std::move(record));
    model.balance = static_cast<std::int32_t>(balance);
}

void ApplyGiftSentReply(ItemMallModel& model, const CashTable& cash, PayloadCursor& in, ItemMallReplyResult& out)
{
    const std::uint8_t status = in.readU8();
    if (status == 0)
    {
        std::string recipient = in.readText(21);
        const std::uint32_t balance = in.readU32();
        PurchaseRecord record = ReadPurchaseRecord(in);
        if (const CashProduct* product = cash.find(record.code))
            out.messages.push_back(MallMessage(827, product->name, std::move(recipient)));
        model.history.push_back(std::move(record));
        model.balance = static_cast<std::int32_t>(balance);
        return;
    }
    // Fallback for the failures not listed below: 2, 7, 8 and anything above 10.
    std::uint32_t number = 829;
    if (status == 1)
        number = 347;
    else if (status == 3 || status == 4)
        number = 828;
    else if (status == 5 || status == 6)
        number = 239;
    else if (status == 9)
        number = 830;
    else if (status == 10)
        number = 823;
    out.messages.push_back(Failure(number));
}

void ApplyGiftReceivedReply(ItemMallModel& model, const CashTable& cash, PayloadCursor& in,
                            ItemMallReplyResult& out)
{
    std::string sender = in.readText(21);
    const std::string code = in.readText(21);
    const std::uint8_t n = in.readU8();
    // With entries but an unknown product code no message appears, yet the cells are still filled.
    if (n == 0)
        out.messages.push_back(MallMessage(832));
    else if (const CashProduct* product = cash.find(code))
        out.messages.push_back(MallMessage(831, product->name, std::move(sender)));
    ReadCellEntries(in, n, model);
}

void ApplyGiftBoxTakeReply(ItemMallModel& model, PayloadCursor& in, ItemMallReplyResult& out)
{
    const std::uint8_t cell = in.readU8();
    const std::uint8_t group = in.readU8();
    const std::uint8_t slot = in.readU8();
    // Returns before the three numbers are read, and the cell keeps its gift.
    if (cell >= kGiftBoxCells || group == 0)
        return;
    ItemMallPlacement placement;
    placement.group = group;
    placement.slot = slot;
    // The reply names only the cell and the target slot; what the item is comes from the model, so
    // it has to be copied before the cell is cleared below.
    placement.type = model.cells[cell].type;
    placement.id = model.cells[cell].id;
    placement.count = model.cells[cell].count;
    placement.extra[0] = in.readU32();
    placement.extra[1] = in.readU32();
    placement.extra[2] = in.readU32();
    out.placements.push_back(placement);
    model.cells[cell] = GiftBoxCell{};
}

WorldPacket FixedTextPacket(std::uint16_t opcode, std::initializer_list<std::string_view> texts)
{
    WorldPacket packet{opcode, {}};
    for (const std::string_view text : texts)
        packet.appendFixedText(text, 21);
    return packet;
}

} // namespace

WorldPacket MakeItemMallPurchase(std::string_view code) { return FixedTextPacket(0x2602, {code}); }

WorldPacket MakeItemMallGift(std::string_view code, std::string_view recipient)
{
    // Each text goes into a 21-byte field, one more than the longest text let through.
    if (code.size() > 20 || recipient.size() > 20)
        throw std::invalid_argument("Item mall gift field exceeds 20 bytes");
    return FixedTextPacket(0x2603, {code, recipient});
}

WorldPacket MakeItemMallBalanceRequest() { return WorldPacket{0x2605, {}}; }

WorldPacket MakeGiftBoxTake(std::uint8_t cell) { return WorldPacket{0x2607, {cell}}; }

// The four opcodes cut out of the range have no case in ApplyItemMallReply either; a new reply
// needs both places changed.
bool IsItemMallPacket(const WorldPacket& packet)
{
    const std::uint16_t op = packet.opcode;
    return op >= 0x2601 && op <= 0x2612 && op != 0x2608 && op != 0x260A && op != 0x260B && op != 0x260F;
}

// Other codes add nothing, so a reply with an unlisted status passes without a message.
void ItemMallErrorMessage(std::uint32_t code, std::vector<ItemMallMessage>& out)
{
    switch (code)
    {
    case 100: out.push_back(MallMessage(880)); break;
    case 101: out.push_back(MallMessage(881)); break;
    case 102: out.push_back(MallMessage(882)); break;
    case 255: out.push_back(MallMessage(879)); break;
    default: break;
    }
}

ItemMallReplyResult ApplyItemMallReply(ItemMallModel& model, const CashTable& cash, const WorldPacket& packet)
{
    ItemMallReplyResult out;
    if (!IsItemMallPacket(packet))
        return out;
    PayloadCursor in(packet.payload);
    switch (packet.opcode)
    {
    case 0x2601:
    {
        model.balance = static_cast<std::int32_t>(in.readU32());
        const std::uint8_t n = in.readU8();
        // Filled aside and then moved in, so the reply replaces the old history instead of adding
        // to it.
        std::vector<PurchaseRecord> history;
        for (std::uint8_t i = 0; i < n; ++i)
            history.push_back(ReadPurchaseRecord(in));
        model.history = std::move(history);
        break;
    }
    case 0x2602: ApplyPurchaseReply(model, cash, in, out); break;
    case 0x2603: ApplyGiftSentReply(model, cash, in, out); break;
    case 0x2604: ApplyGiftReceivedReply(model, cash, in, out); break;
    case 0x2605:
    case 0x260E: model.balance = static_cast<std::int32_t>(in.readU32()); break;
    case 0x2606: ReadCellEntries(in, in.readU8(), model); break;
    case 0x2607: ApplyGiftBoxTakeReply(model, in, out); break;
    case 0x2609:
    {
        const std::uint8_t n = in.readU8();
        for (std::uint8_t i = 0; i < n; ++i)
        {
            const std::uint8_t cell = in.readU8();
            if (cell < kGiftBoxCells)
                model.cells[cell] = GiftBoxCell{};
        }
        break;
    }
    case 0x260C:
    {
        // Only the balance is kept; the entries are read and dropped.
        model.balance = static_cast<std::int32_t>(in.readU32());
        const std::uint8_t n = in.readU8();
        for (std::uint8_t i = 0; i < n; ++i)
        {
            (void)in.readU32();
            (void)in.readText(21);
        }
        break;
    }
    case 0x260D:
    {
        const std::uint8_t status = in.readU8();
        if (status == 0)
            out.messages.push_back(MallMessage(877));
        else if (status == 1)
            out.messages.push_back(Failure(878));
        else
            ItemMallErrorMessage(status, out.messages);
        break;
    }
    case 0x2610:
    {
        const std::uint8_t status = in.readU8();
        if (status == 0)
        {
            // Unlike 0x2602 this purchase reply adds no history record and no placements.
            model.balance = static_cast<std::int32_t>(in.readU32());
            if (const CashProduct* product = cash.find(in.readText(21)))
                out.messages.push_back(MallMessage(824, product->name));
        }
        else if (status == 1)
            out.messages.push_back(Failure(239));
        else if (status == 2)
            out.messages.push_back(Failure(823));
        else if (status == 3)
            out.windowCommand = kPointShopClosedByServer;
        else
            ItemMallErrorMessage(status, out.messages);
        break;
    }
    case 0x2611:
    {
        const std::uint8_t kind = in.readU8();
        (void)in.readU32();
        const std::uint32_t error = in.readU32();
        // An error takes precedence over kind, and its low byte picks the message: 0x164 gives 100
        // and so message 880, while 0x100 gives 0 and no message.
        if (error != 0)
            ItemMallErrorMessage(error & 0xFF, out.messages);
        else if (kind == 0 || kind == 1)
            out.windowCommand = kPointShopClosedByServer;
        break;
    }
    case 0x2612:
    {
        const std::uint8_t status = in.readU8();
        if (status == 0)
            out.windowCommand = kPointShopOpenCommand;
        else
            ItemMallErrorMessage(status, out.messages);
        break;
    }
    default: break;
    }
    return out;
}

// Copies the text once from left to right, so markers inside an inserted value are not replaced in
// turn. With Cape as textA and Ann as textB, the b marker, the word for and the p marker become
// "Cape for Ann". A marker whose value is absent stays in the text as it is.
std::string FillMessagePlaceholders(std::string_view text, const std::optional<std::string>& textA,
                                    const std::optional<std::string>& textB)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size())
    {
        const std::string_view rest = text.substr(i);
        if (textA && rest.substr(0, 3) == "<b>")
        {
            out += *textA;
            i += 3;
        }
        else if (textB && rest.substr(0, 3) == "<p>")
        {
            out += *textB;
            i += 3;
        }
        else
            out += text[i++];
    }
    return out;
}

bool WriteInventorySlot(AuthoritativeInventory& inventory, const ItemMallPlacement& placement, std::uint16_t value)
{
    if (placement.group >= AuthoritativeInventory::kGroupCount || placement.slot >= AuthoritativeInventory::kSlotsPerGroup)
        return false;
    InventoryItem& item = inventory.at(placement.group, placement.slot);
    // Type 0 empties the slot: only the flag is dropped and the other fields keep their old
    // values. Otherwise the item is reset first, so nothing of the previous one remains. Both
    // paths raise the revision.
    if (placement.type == 0)
        item.occupied = false;
    else
    {
        item = InventoryItem{};
        item.type = placement.type;
        item.typeId = placement.id;
        item.count = placement.count;
        item.durability = value;
        item.occupied = true;
    }
    ++inventory.revision;
    return true;
}

// The exact test against 0 works because TickBalanceCooldown stops at exactly 0: 0.01 left and a
// step of 0.02 give 0, not -0.01. A refused start leaves the running time alone.
bool TryStartBalanceCooldown(float& cooldown, bool activated, bool inWorld)
{
    if (!activated || !inWorld || cooldown != 0.0f)
        return false;
    cooldown = 60.0f;
    return true;
}

void TickBalanceCooldown(float& cooldown, float seconds) { cooldown = std::max(0.0f, cooldown - seconds); }

// The values array holds price, tab and icon in this order; CashProductTab and CashProductIcon
// below rely on it too.
std::uint32_t CashProductPrice(const CashProduct& product) { return product.values[0]; }
std::int32_t CashProductTab(const CashProduct& product) { return static_cast<std::int32_t>(product.values[1]); }
std::uint32_t CashProductIcon(const CashProduct& product) { return product.values[2]; }
// An index past the product's items gives 0 instead of reading beyond the list.
std::uint32_t CashProductItemCode(const CashProduct& product, std::size_t index)
{
    return index < product.items.size() ? product.items[index].item : 0;
}

} // namespace native
