/*
 * Turns auction requests into packets and the answers back into plain structs. Each parser walks
 * one PayloadCursor from the start of the payload, so the order of the read calls is the wire
 * layout itself and must not be rearranged. Shared row readers keep the item and row layouts the
 * same in single and counted answers. Small tables turn search criteria into bytes and answer
 * statuses into message numbers. Nothing is kept between calls.
 */
#include "client/features/trade/auction_protocol.h"

#include "client/world/world_payloads.h"

#include <stdexcept>

namespace native
{
namespace
{

// Appends the low byte first, whatever the byte order of the machine: 0x00001C08 goes out as 08 1C
// 00 00.
void AuctionPutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Takes 32 bytes: 1 + 1 + 2 + 6 + 1 + 21. The row readers depend on that width, since the next
// field or row starts right behind the item.
AuctionItem ReadItem(PayloadCursor& c)
{
    AuctionItem item;
    item.itemType = c.readU8();
    item.itemTypeId = c.readU8();
    item.quality = c.readU16();
    for (std::uint8_t& gem : item.gems)
        gem = c.readU8();
    item.count = c.readU8();
    for (char& ch : item.craftName)
        ch = static_cast<char>(c.readU8());
    // The last wire byte is read to keep the cursor in step and then overwritten, so the name ends
    // in a zero even if the sender filled the whole field.
    item.craftName[20] = 0;
    return item;
}

// A row is 48 bytes, or 52 with the trailing u32. withExtra must match the message: a wrong value
// shifts each following row of a counted list by four more bytes.
AuctionListingRow ReadListing(PayloadCursor& c, bool withExtra)
{
    AuctionListingRow row;
    row.listingId = c.readU32();
    row.currentPrice = c.readU32();
    row.buyoutPrice = c.readU32();
    row.endTime = c.readU32();
    row.item = ReadItem(c);
    if (withExtra)
        row.extra = c.readU32();
    return row;
}

AuctionCollectItemRow ReadCollectItem(PayloadCursor& c)
{
    AuctionCollectItemRow row;
    row.listingId = c.readU32();
    row.state = c.readU8();
    row.endTime = c.readU32();
    row.item = ReadItem(c);
    return row;
}

// 53 bytes a row, led by two ids: the money record's own, then the auction's. Swapping the two
// reads would still parse but leave the record under the wrong id.
AuctionCollectMoneyRow ReadCollectMoney(PayloadCursor& c)
{
    AuctionCollectMoneyRow row;
    row.moneyId = c.readU32();
    row.auctionId = c.readU32();
    row.state = c.readU8();
    row.firstAmount = c.readU32();
    row.secondAmount = c.readU32();
    row.endTime = c.readU32();
    row.item = ReadItem(c);
    return row;
}

// Reads a one-byte count, then that many rows; zero gives an empty vector. The reader gets the
// cursor by reference, so each row starts where the last one ended. The count must be the first
// byte of the payload.
template <typename Row, typename Read> std::vector<Row> ReadCounted(const WorldPacket& packet, Read read)
{
    PayloadCursor c(packet.payload);
    const std::uint8_t count = c.readU8();
    std::vector<Row> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(read(c));
    return rows;
}

} // namespace

// Only option1 gives 1, only option2 gives 2, and both or neither give 0.
std::uint8_t AuctionSortByte(bool option1, bool option2)
{
    if (option1 == option2)
        return 0;
    return option1 ? 1 : 2;
}

// Index 3 gives 30. The result fits a byte up to index 25 (250); 26 would make 260 and wrap to 4.
std::uint8_t AuctionLevelMinByte(std::int32_t index) { return static_cast<std::uint8_t>(index * 10); }

std::uint8_t AuctionLevelMaxByte(std::int32_t index)
{
    // Index 0 gives 255 here and 0 for the minimum, so both at index 0 span the whole byte range.
    return index == 0 ? 255 : static_cast<std::uint8_t>(index * 10);
}

std::uint8_t AuctionCategoryCode(std::int32_t category, std::int32_t subcategory)
{
    // The codes run on without gaps: each first code is the previous first plus the previous
    // count, as in 11 + 8 = 19. Changing a count means moving the later first codes too. Category
    // 2, subcategory 1 gives 19 + 1 = 20.
    static constexpr std::int32_t kCount[] = {10, 8, 3, 2, 3};
    static constexpr std::int32_t kFirst[] = {1, 11, 19, 22, 24};
    // The category is tested before it indexes kCount, so the order of these conditions matters.
    // The 0 returned here lies outside the table's codes, 1 to 26.
    if (category < 0 || category > 4 || subcategory < 0 || subcategory >= kCount[category])
        return 0;
    return static_cast<std::uint8_t>(kFirst[category] + subcategory);
}

std::uint8_t AuctionGradeByte(std::int32_t grade)
{
    if (grade == 6)
        return 7;
    if (grade == 7)
        return 255;
    return static_cast<std::uint8_t>(grade);
}

WorldPacket BuildAuctionSearch(const std::array<std::uint8_t, 5>& criteria, const std::string& name)
{
    // Checked first, because the resize below would otherwise cut a longer name without notice.
    if (name.size() > 32)
        throw std::invalid_argument("Auction search name exceeds 32 bytes");
    std::vector<std::uint8_t> bytes(criteria.begin(), criteria.end());
    bytes.insert(bytes.end(), name.begin(), name.end());
    // 5 criteria bytes plus 32 for the name. A 4-byte name is followed by 28 zeros; a 32-byte name
    // fills the field and has no terminator.
    bytes.resize(37, 0);
    return {0x1C01, std::move(bytes)};
}

WorldPacket BuildAuctionSameItemSearch(std::uint8_t itemType, std::uint8_t itemTypeId)
{
    return {0x1C02, {itemType, itemTypeId}};
}

WorldPacket BuildAuctionPage(std::uint8_t direction)
{
    if (direction != 1 && direction != 2)
        throw std::invalid_argument("Auction page direction is 1 (previous) or 2 (next)");
    return {0x1C03, {direction}};
}

WorldPacket BuildAuctionListFetch(std::uint16_t opcode) { return {opcode, {}}; }

WorldPacket BuildAuctionRegister(std::uint8_t group, std::uint8_t slot, std::uint8_t count, std::uint8_t duration,
                                 std::uint32_t startPrice, std::uint32_t buyoutPrice)
{
    if (duration > 2)
        throw std::invalid_argument("Auction duration index is 0..2");
    std::vector<std::uint8_t> bytes{group, slot, count, duration};
    AuctionPutU32(bytes, startPrice);
    AuctionPutU32(bytes, buyoutPrice);
    return {0x1C08, std::move(bytes)};
}

// The body is just the four-byte id, so the opcode alone says what is to be done with the listing.
WorldPacket BuildAuctionIdRequest(std::uint16_t opcode, std::uint32_t listingId)
{
    std::vector<std::uint8_t> bytes;
    AuctionPutU32(bytes, listingId);
    return {opcode, std::move(bytes)};
}

WorldPacket BuildAuctionBid(std::uint32_t listingId, std::uint32_t amount)
{
    std::vector<std::uint8_t> bytes;
    AuctionPutU32(bytes, listingId);
    AuctionPutU32(bytes, amount);
    return {0x1C0B, std::move(bytes)};
}

WorldPacket BuildAuctionClearWatchList() { return {0x1C17, {}}; }

WorldPacket BuildPriceHistoryRequest(std::uint8_t itemType, std::uint8_t itemTypeId)
{
    return {0xFE13, {itemType, itemTypeId}};
}

AuctionPageReply ParseAuctionPageReply(const WorldPacket& packet)
{
    // Two flags come before the count here, so ReadCounted, which expects the count first, cannot
    // be used.
    PayloadCursor c(packet.payload);
    AuctionPageReply reply;
    reply.previousPage = c.readU8() != 0;
    reply.nextPage = c.readU8() != 0;
    const std::uint8_t count = c.readU8();
    for (std::size_t i = 0; i < count; ++i)
        reply.rows.push_back(ReadListing(c, false));
    return reply;
}

std::vector<AuctionListingRow> ParseAuctionListingRows(const WorldPacket& packet, bool ownListings)
{
    return ReadCounted<AuctionListingRow>(packet, [ownListings](PayloadCursor& c) { return ReadListing(c, ownListings); });
}

std::vector<AuctionCollectItemRow> ParseAuctionCollectItemRows(const WorldPacket& packet)
{
    return ReadCounted<AuctionCollectItemRow>(packet, ReadCollectItem);
}

std::vector<AuctionCollectMoneyRow> ParseAuctionCollectMoneyRows(const WorldPacket& packet)
{
    return ReadCounted<AuctionCollectMoneyRow>(packet, ReadCollectMoney);
}

AuctionRegisterReply ParseAuctionRegisterReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionRegisterReply reply;
    reply.status = c.readU8();
    // After a non-zero status nothing more is read: hasRecord stays false and the record fields
    // keep their zeros.
    if (reply.status != 0)
        return reply;
    reply.hasRecord = true;
    reply.group = c.readU8();
    reply.slot = c.readU8();
    reply.count = c.readU8();
    reply.money = c.readU32();
    reply.listing = ReadListing(c, true);
    return reply;
}

AuctionItemReply ParseAuctionCancelReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionItemReply reply;
    reply.status = c.readU8();
    if (reply.status == 0)
    {
        reply.hasRecord = true;
        reply.row = ReadCollectItem(c);
    }
    return reply;
}

// Shares its struct with the cancel answer, but the money stands between the status and the row.
// Reading one answer with the other's parser would misplace the row by four bytes.
AuctionItemReply ParseAuctionBuyNowReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionItemReply reply;
    reply.status = c.readU8();
    if (reply.status == 0)
    {
        reply.hasRecord = true;
        reply.money = c.readU32();
        reply.row = ReadCollectItem(c);
    }
    return reply;
}

// The listing id comes before the status, so a failed bid still names its listing. Status 0 is
// followed by money and a row, status 5 by a price alone, and for other statuses nothing further
// is read.
AuctionBidReply ParseAuctionBidReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionBidReply reply;
    reply.listingId = c.readU32();
    reply.status = c.readU8();
    if (reply.status == 0)
    {
        reply.hasRecord = true;
        reply.money = c.readU32();
        reply.row = ReadListing(c, false);
    }
    else if (reply.status == 5)
    {
        reply.hasCurrentPrice = true;
        reply.currentPrice = c.readU32();
    }
    return reply;
}

AuctionCollectItemReply ParseAuctionCollectItemReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionCollectItemReply reply;
    reply.status = c.readU8();
    if (reply.status != 0)
        return reply;
    reply.hasRecord = true;
    reply.listingId = c.readU32();
    reply.group = c.readU8();
    reply.slot = c.readU8();
    // ReadItem cannot be used for this block because the field order differs, though the total is
    // 32 bytes here too.
    reply.item.itemType = c.readU8();
    reply.item.itemTypeId = c.readU8();
    reply.item.count = c.readU8(); // the count comes before the quality here
    reply.item.quality = c.readU16();
    for (std::uint8_t& gem : reply.item.gems)
        gem = c.readU8();
    for (char& ch : reply.item.craftName)
        ch = static_cast<char>(c.readU8());
    reply.item.craftName[20] = 0;
    return reply;
}

AuctionCollectMoneyReply ParseAuctionCollectMoneyReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionCollectMoneyReply reply;
    reply.status = c.readU8();
    if (reply.status == 0)
    {
        reply.hasRecord = true;
        reply.listingId = c.readU32();
        reply.money = c.readU32();
    }
    return reply;
}

// A bare row: no status or count stands in front of it, so the cursor starts on the row itself.
AuctionCollectMoneyRow ParseAuctionCollectMoneyRow(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    return ReadCollectMoney(c);
}

AuctionCollectItemRow ParseAuctionCollectItemRow(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    return ReadCollectItem(c);
}

AuctionPriceChange ParseAuctionPriceChange(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionPriceChange change;
    change.listingId = c.readU32();
    change.currentPrice = c.readU32();
    change.itemType = c.readU8();
    change.itemTypeId = c.readU8();
    return change;
}

AuctionWatchReply ParseAuctionWatchReply(const WorldPacket& packet)
{
    PayloadCursor c(packet.payload);
    AuctionWatchReply reply;
    reply.status = c.readU8();
    if (reply.status == 0)
    {
        reply.hasRecord = true;
        reply.row = ReadListing(c, false);
    }
    return reply;
}

std::optional<std::uint16_t> AuctionBidStatusText(std::uint8_t status)
{
    // Indexed by status, so the bound below must match the table's length. Status 5, the one that
    // brings a price, gives 7104.
    static constexpr std::uint16_t kIds[] = {7106, 7107, 7108, 7109, 7102, 7104};
    return status < 6 ? std::optional<std::uint16_t>(kIds[status]) : std::nullopt;
}

std::optional<std::uint16_t> AuctionBuyNowStatusText(std::uint8_t status)
{
    // Not interchangeable with the bid table: status 3 gives 7102 here but 7109 there.
    static constexpr std::uint16_t kIds[] = {7111, 7107, 7108, 7102};
    return status < 4 ? std::optional<std::uint16_t>(kIds[status]) : std::nullopt;
}

std::optional<std::uint16_t> AuctionWatchStatusText(std::uint8_t status)
{
    // Statuses 0 to 3 give 7125 to 7128. The sum is an int, hence the cast back to 16 bits.
    return status < 4 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(7125 + status)) : std::nullopt;
}

std::optional<std::uint16_t> AuctionNoticeText(std::uint8_t index)
{
    return index < 2 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(7135 + index)) : std::nullopt;
}

// In these four, status 0 has its own text and the other values share one, so there is a number
// for any status.
std::uint16_t AuctionRegisterStatusText(std::uint8_t status) { return status == 0 ? 7116 : 7117; }
std::uint16_t AuctionCancelStatusText(std::uint8_t status) { return status == 0 ? 7119 : 7120; }
std::uint16_t AuctionCollectItemStatusText(std::uint8_t status) { return status == 0 ? 7121 : 7122; }
std::uint16_t AuctionCollectMoneyStatusText(std::uint8_t status) { return status == 0 ? 7123 : 7124; }

} // namespace native
