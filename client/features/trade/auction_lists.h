#pragma once
// What the auction house shows: six lists of entries (search results, own listings, own bids,
// items and money to collect, the watch list) and the application of one auction answer to
// them, which also says what the window, the money, the bags and the chat must do.

#include "client/features/trade/auction_protocol.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

enum AuctionListIndex : std::uint8_t
{
    kAuctionSearchResults = 0,
    kAuctionOwnListings = 1,
    kAuctionOwnBids = 2,
    kAuctionItemsToCollect = 3,
    kAuctionMoneyToCollect = 4,
    kAuctionWatchEntries = 5,
};

struct AuctionEntry
{
    AuctionItem item;
    std::uint32_t listingId = 0; // in list 4 the money record's id
    std::uint32_t endTime = 0;   // a packed server time
    std::uint8_t state = 0;
    std::uint32_t currentPrice = 0;
    std::uint32_t buyoutPrice = 0;
    std::uint32_t listingExtra = 0;
};

AuctionEntry AuctionEntryFrom(const AuctionListingRow& row);
AuctionEntry AuctionEntryFrom(const AuctionCollectItemRow& row);
AuctionEntry AuctionEntryFrom(const AuctionCollectMoneyRow& row);
InventoryItem AuctionEntryItem(const AuctionEntry& entry);

class AuctionLists
{
  public:
    // Lists 1 to 4 take entries only once requested; 0 and 5 always.
    void push(std::uint8_t list, const AuctionEntry& entry);
    const AuctionEntry* entryAt(std::uint8_t list, std::int32_t row) const;
    AuctionEntry* find(std::uint8_t list, std::uint32_t id);
    void remove(std::uint8_t list, std::uint32_t id);
    bool markRequested(std::uint8_t list);
    bool requested(std::uint8_t list) const { return list == 0 || list == 5 || (list < 5 && requested_[list - 1]); }
    void clearPersonal();
    void clear(std::uint8_t list) { lists_[list].clear(); }
    const std::vector<AuctionEntry>& list(std::uint8_t list) const { return lists_[list]; }
    std::vector<AuctionEntry>& list(std::uint8_t list) { return lists_[list]; }

  private:
    std::array<std::vector<AuctionEntry>, 6> lists_;
    std::array<bool, 4> requested_{};
};

void AssignAuctionList(AuctionLists& lists, std::uint8_t list, const std::vector<AuctionListingRow>& rows);

struct AuctionChatNotice
{
    std::uint8_t chatKind = 0;
    std::uint16_t messageId = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    bool hasItem = false;
    std::uint32_t value = 0;
    bool hasValue = false;
};

struct AuctionReplyOutcome
{
    bool openWindow = false;
    bool replyArrived = false;
    bool clearSelection = false;
    std::uint8_t previousPage = 0;
    bool hasPreviousPage = false;
    std::uint8_t nextPage = 0;
    bool hasNextPage = false;
    std::uint32_t money = 0;
    bool hasMoney = false;
    std::uint16_t noticeId = 0;
    bool hasNotice = false;
    std::vector<AuctionChatNotice> chatNotices;
    std::uint8_t removeGroup = 0, removeSlot = 0, removeCount = 0;
    bool hasRemoval = false;
    std::uint32_t addListingId = 0;
    std::uint8_t addGroup = 0, addSlot = 0;
    AuctionItem addItem;
    bool hasAddition = false;
    std::optional<WorldPacket> followUp;
};

// What a pending request means to the next answer or prompt.
inline constexpr std::uint8_t kAuctionPendingPreviousPage = 7;
inline constexpr std::uint8_t kAuctionPendingBuyNow = 12;
inline constexpr std::uint8_t kAuctionPendingCancel = 15;
inline constexpr std::uint8_t kAuctionPendingCollectAllItems = 17;
inline constexpr std::uint8_t kAuctionPendingCollectAllMoney = 19;
inline constexpr std::uint8_t kAuctionPendingClearWatch = 22;

AuctionReplyOutcome ApplyAuctionReply(AuctionLists& lists, const WorldPacket& reply, bool windowOpen, std::int32_t tab,
                                      std::uint8_t& pendingListRequest, std::uint32_t moneyBefore);

} // namespace native
