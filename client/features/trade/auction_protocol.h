/*
 * Declares the structs and free functions that stand between the auction code and its packets. A
 * builder returns a complete WorldPacket, a parser turns an answer into a struct whose fields
 * start at zero, and the text functions turn its status into a message number. Answers with a
 * status also have a hasRecord flag, which tells a real record from fields left at their defaults.
 * The structs own their data, so they can outlive the packet.
 */
#pragma once
// The auction house's wire forms (0x1C01-0x1C17, a request and its answer share the opcode):
// the request builders, the readers of every answer, the search criteria bytes and the
// message numbers of the answers' statuses. Readers never fail: missing bytes read as zero
// and a counted list reads exactly its count of rows.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// The 32-byte item description: type, type id, quality, gems, count, craft name.
struct AuctionItem
{
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    std::uint16_t quality = 0;
    // The readers loop over this array and over craftName, so their lengths are also the number of
    // bytes taken from the packet. Changing one moves whatever follows it.
    std::array<std::uint8_t, 6> gems{};
    std::uint8_t count = 0;
    std::array<char, 21> craftName{}; // the last byte always 0
};

// The same row serves search pages, counted lists and the register, bid and watch answers.
struct AuctionListingRow
{
    std::uint32_t listingId = 0;
    std::uint32_t currentPrice = 0;
    std::uint32_t buyoutPrice = 0;
    std::uint32_t endTime = 0;
    AuctionItem item;
    std::uint32_t extra = 0; // own listings (0x1C04) and registrations only
};

// Serves a counted list, a single-row message and the cancel and buy now answers. It has a state
// but no price.
struct AuctionCollectItemRow
{
    std::uint32_t listingId = 0;
    std::uint8_t state = 0;
    std::uint32_t endTime = 0;
    AuctionItem item;
};

struct AuctionCollectMoneyRow
{
    std::uint32_t moneyId = 0;
    std::uint32_t auctionId = 0; // the auction the money comes from
    std::uint8_t state = 0;
    std::uint32_t firstAmount = 0;
    std::uint32_t secondAmount = 0;
    std::uint32_t endTime = 0;
    AuctionItem item;
};

struct AuctionPageReply
{
    bool previousPage = false;
    bool nextPage = false;
    // At most 255 rows, since the count on the wire is one byte.
    std::vector<AuctionListingRow> rows;
};

struct AuctionRegisterReply
{
    std::uint8_t status = 0;
    // Set only for status 0. While it is false the fields below are zeros that look like real
    // values, so test it first.
    bool hasRecord = false;
    std::uint8_t group = 0, slot = 0, count = 0;
    std::uint32_t money = 0;
    AuctionListingRow listing; // with its extra u32
};

struct AuctionItemReply // cancel (0x1C09) and buy now (0x1C0A)
{
    std::uint8_t status = 0;
    // After a cancel this can be true while money is still 0, so the flag alone does not make
    // money usable.
    bool hasRecord = false;
    std::uint32_t money = 0; // buy now only
    AuctionCollectItemRow row;
};

struct AuctionBidReply
{
    // Filled whatever the status; row.listingId is filled only when there is a record.
    std::uint32_t listingId = 0;
    std::uint8_t status = 0;
    bool hasRecord = false;
    std::uint32_t money = 0;
    AuctionListingRow row;
    // Separate from hasRecord: status 5 sets this one and status 0 the other, so they are never
    // both true.
    bool hasCurrentPrice = false;
    std::uint32_t currentPrice = 0; // status 5
};

struct AuctionCollectItemReply
{
    std::uint8_t status = 0;
    bool hasRecord = false;
    std::uint32_t listingId = 0;
    std::uint8_t group = 0, slot = 0;
    AuctionItem item;
};

struct AuctionCollectMoneyReply
{
    std::uint8_t status = 0;
    bool hasRecord = false;
    std::uint32_t listingId = 0;
    std::uint32_t money = 0;
};

// Ten bytes with no status in front, so there is no flag to test.
struct AuctionPriceChange
{
    std::uint32_t listingId = 0;
    std::uint32_t currentPrice = 0;
    std::uint8_t itemType = 0, itemTypeId = 0;
};

struct AuctionWatchReply
{
    std::uint8_t status = 0;
    bool hasRecord = false;
    AuctionListingRow row;
};

// The five criteria bytes.
std::uint8_t AuctionSortByte(bool option1, bool option2);
// Both level functions take a list index, not a level: index 2 means 20.
std::uint8_t AuctionLevelMinByte(std::int32_t index);
std::uint8_t AuctionLevelMaxByte(std::int32_t index);
// Subcategories count from 0 within their category; a pair outside the table gives 0.
std::uint8_t AuctionCategoryCode(std::int32_t category, std::int32_t subcategory);
std::uint8_t AuctionGradeByte(std::int32_t grade);

// The criteria go out in the order given, ahead of the name. The name's limit of 32 counts bytes,
// not characters, and a longer one throws std::invalid_argument.
WorldPacket BuildAuctionSearch(const std::array<std::uint8_t, 5>& criteria, const std::string& name);
WorldPacket BuildAuctionSameItemSearch(std::uint8_t itemType, std::uint8_t itemTypeId);
// Another direction throws std::invalid_argument.
WorldPacket BuildAuctionPage(std::uint8_t direction); // 1 previous, 2 next
// Sends no body, and the opcode is not checked, so pass one whose request needs none.
WorldPacket BuildAuctionListFetch(std::uint16_t opcode);
// duration is an index from 0 to 2, not a length of time; a larger one throws
// std::invalid_argument.
WorldPacket BuildAuctionRegister(std::uint8_t group, std::uint8_t slot, std::uint8_t count, std::uint8_t duration,
                                 std::uint32_t startPrice, std::uint32_t buyoutPrice);
WorldPacket BuildAuctionIdRequest(std::uint16_t opcode, std::uint32_t listingId);
WorldPacket BuildAuctionBid(std::uint32_t listingId, std::uint32_t amount);
WorldPacket BuildAuctionClearWatchList();
WorldPacket BuildPriceHistoryRequest(std::uint8_t itemType, std::uint8_t itemTypeId);

// Opcodes that no builder writes itself: BuildAuctionListFetch and BuildAuctionIdRequest take
// theirs from the caller. Search, page, register, bid and clearing the watch list have theirs
// built in.
inline constexpr std::uint16_t kAuctionMyListings = 0x1C04;
inline constexpr std::uint16_t kAuctionMyBids = 0x1C05;
inline constexpr std::uint16_t kAuctionFetchItemsToCollect = 0x1C06;
inline constexpr std::uint16_t kAuctionFetchMoneyToCollect = 0x1C07;
inline constexpr std::uint16_t kAuctionCancel = 0x1C09;
inline constexpr std::uint16_t kAuctionBuyNow = 0x1C0A;
inline constexpr std::uint16_t kAuctionCollectItem = 0x1C0C;
inline constexpr std::uint16_t kAuctionCollectMoney = 0x1C0D;
inline constexpr std::uint16_t kAuctionWatchList = 0x1C14;
inline constexpr std::uint16_t kAuctionWatch = 0x1C15;
inline constexpr std::uint16_t kAuctionUnwatch = 0x1C16;

AuctionPageReply ParseAuctionPageReply(const WorldPacket& packet);
// The packet's opcode is not looked at, so the caller must set ownListings to say whether the rows
// carry the extra u32.
std::vector<AuctionListingRow> ParseAuctionListingRows(const WorldPacket& packet, bool ownListings);
std::vector<AuctionCollectItemRow> ParseAuctionCollectItemRows(const WorldPacket& packet);
std::vector<AuctionCollectMoneyRow> ParseAuctionCollectMoneyRows(const WorldPacket& packet);
AuctionRegisterReply ParseAuctionRegisterReply(const WorldPacket& packet);
AuctionItemReply ParseAuctionCancelReply(const WorldPacket& packet);
AuctionItemReply ParseAuctionBuyNowReply(const WorldPacket& packet);
AuctionBidReply ParseAuctionBidReply(const WorldPacket& packet);
AuctionCollectItemReply ParseAuctionCollectItemReply(const WorldPacket& packet);
AuctionCollectMoneyReply ParseAuctionCollectMoneyReply(const WorldPacket& packet);
AuctionCollectMoneyRow ParseAuctionCollectMoneyRow(const WorldPacket& packet);
AuctionCollectItemRow ParseAuctionCollectItemRow(const WorldPacket& packet);
AuctionPriceChange ParseAuctionPriceChange(const WorldPacket& packet);
AuctionWatchReply ParseAuctionWatchReply(const WorldPacket& packet);

// No value means the number has no text: bids know 0 to 5, buy now and watch 0 to 3, notices 0 and
// 1.
std::optional<std::uint16_t> AuctionBidStatusText(std::uint8_t status);
std::optional<std::uint16_t> AuctionBuyNowStatusText(std::uint8_t status);
std::optional<std::uint16_t> AuctionWatchStatusText(std::uint8_t status);
std::optional<std::uint16_t> AuctionNoticeText(std::uint8_t index);
std::uint16_t AuctionRegisterStatusText(std::uint8_t status);
std::uint16_t AuctionCancelStatusText(std::uint8_t status);
std::uint16_t AuctionCollectItemStatusText(std::uint8_t status);
std::uint16_t AuctionCollectMoneyStatusText(std::uint8_t status);

} // namespace native
