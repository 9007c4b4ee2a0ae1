/*
 * Keeps the rows of the auction house's lists and folds the server's auction messages into them. A
 * reply is parsed into rows, the rows become AuctionEntry values, and these go into AuctionLists,
 * which ignores rows for a list that has not been requested. ApplyAuctionReply changes the lists
 * and the caller's pending code directly, but hands everything else back in an
 * AuctionReplyOutcome: money, bag changes, notices and the next request to send. A personal list
 * must therefore be marked as requested before its answer is applied, and the caller has to carry
 * out the outcome afterwards.
 */
#include "client/features/trade/auction_lists.h"

#include <algorithm>

namespace native
{

AuctionEntry AuctionEntryFrom(const AuctionListingRow& row)
{
    AuctionEntry entry;
    entry.item = row.item;
    // Index 20 is forced to zero so the name ends there at the latest, whatever bytes the row
    // carried; AuctionEntryItem later reads it as text.
    entry.item.craftName[20] = 0;
    entry.listingId = row.listingId;
    entry.endTime = row.endTime;
    entry.currentPrice = row.currentPrice;
    entry.buyoutPrice = row.buyoutPrice;
    entry.listingExtra = row.extra;
    return entry;
}

AuctionEntry AuctionEntryFrom(const AuctionCollectItemRow& row)
{
    AuctionEntry entry;
    entry.item = row.item;
    entry.item.craftName[20] = 0;
    entry.listingId = row.listingId;
    entry.state = row.state;
    entry.endTime = row.endTime;
    return entry;
}

AuctionEntry AuctionEntryFrom(const AuctionCollectMoneyRow& row)
{
    AuctionEntry entry;
    entry.item = row.item;
    entry.item.craftName[20] = 0;
    // The entry's id is the money id here, not the auction id, so later lookups in the money list
    // must use the money id. The two amounts of the row travel in the price fields.
    entry.listingId = row.moneyId;
    entry.state = row.state;
    entry.currentPrice = row.firstAmount;
    entry.buyoutPrice = row.secondAmount;
    entry.endTime = row.endTime;
    return entry;
}

InventoryItem AuctionEntryItem(const AuctionEntry& entry)
{
    InventoryItem item;
    item.type = entry.item.itemType;
    item.typeId = entry.item.itemTypeId;
    item.count = entry.item.count;
    item.durability = entry.item.quality;
    item.gems = entry.item.gems;
    item.craftCode = entry.item.craftName;
    return item;
}

// Appends without looking for an entry with the same id. Rows for a list that was not requested,
// or for an index above 5, are dropped silently.
void AuctionLists::push(std::uint8_t list, const AuctionEntry& entry)
{
    if (list < 6 && requested(list))
        lists_[list].push_back(entry);
}

// Gives null for a row outside the list, negative ones included, so a stale selection can be
// passed in. The pointer leads into the list itself and must not be kept across a change of that
// list.
const AuctionEntry* AuctionLists::entryAt(std::uint8_t list, std::int32_t row) const
{
    if (list >= 6 || !requested(list) || row < 0 || static_cast<std::size_t>(row) >= lists_[list].size())
        return nullptr;
    return &lists_[list][static_cast<std::size_t>(row)];
}

// Returns the first entry with the id, for changing in place, or null. For the money list the id
// is the money id.
AuctionEntry* AuctionLists::find(std::uint8_t list, std::uint32_t id)
{
    if (list >= 6 || !requested(list))
        return nullptr;
    auto found = std::find_if(lists_[list].begin(), lists_[list].end(),
                              [id](const AuctionEntry& e) { return e.listingId == id; });
    return found == lists_[list].end() ? nullptr : &*found;
}

void AuctionLists::remove(std::uint8_t list, std::uint32_t id)
{
    if (list >= 6 || !requested(list))
        return;
    auto found = std::find_if(lists_[list].begin(), lists_[list].end(),
                              [id](const AuctionEntry& e) { return e.listingId == id; });
    if (found != lists_[list].end())
        lists_[list].erase(found);
}

// Tells whether the caller should send the request. Lists 0 and 5 may be asked for again and again
// and leave no mark; lists 1 to 4 answer true once, then false until clearPersonal. Their flags
// sit one place lower, so list 1 uses flag 0.
bool AuctionLists::markRequested(std::uint8_t list)
{
    if (list == 0 || list == 5)
        return true;
    if (list > 5 || requested_[list - 1])
        return false;
    requested_[list - 1] = true;
    return true;
}

void AuctionLists::clearPersonal()
{
    for (std::uint8_t list = 1; list <= 4; ++list)
        lists_[list].clear();
    // Without resetting the flags, markRequested would go on refusing and the emptied lists could
    // not be asked for again.
    requested_.fill(false);
}

void AssignAuctionList(AuctionLists& lists, std::uint8_t list, const std::vector<AuctionListingRow>& rows)
{
    // The new rows replace the old ones, unlike the answers that only push and so add to what is
    // there.
    lists.clear(list);
    for (const AuctionListingRow& row : rows)
        lists.push(list, AuctionEntryFrom(row));
}

namespace
{

void Notice(AuctionReplyOutcome& out, bool open, std::uint16_t id)
{
    if (!open)
        return;
    out.noticeId = id;
    out.hasNotice = true;
}

void ItemNotice(AuctionReplyOutcome& out, std::uint16_t id, const AuctionItem& item, std::optional<std::uint32_t> value)
{
    AuctionChatNotice notice;
    notice.chatKind = 18;
    notice.messageId = id;
    notice.itemType = item.itemType;
    notice.itemTypeId = item.itemTypeId;
    notice.hasItem = true;
    if (value)
    {
        notice.value = *value;
        notice.hasValue = true;
    }
    out.chatNotices.push_back(notice);
}

// A collection answer inside a collect-all run: the next request, or the end of the run.
void CollectAllStep(AuctionReplyOutcome& out, AuctionLists& lists, bool open, std::uint8_t status,
                    std::uint8_t& pending, std::uint8_t runCode, std::uint8_t list, std::uint16_t opcode,
                    std::uint16_t failure, std::uint16_t success)
{
    // With the window closed the run neither advances nor ends here: pending keeps its value and
    // no notice is raised.
    if (!open)
        return;
    if (status != 0)
    {
        pending = 0;
        Notice(out, open, failure);
        return;
    }
    // The caller must have removed the collected entry already, because the next request takes the
    // front of the list. With two entries, the first answer leaves one, which is requested while
    // pending stays set; the second leaves none, so pending becomes 0 and the success notice shows
    // once. A single collection with pending at 0 gets its notice at once.
    if (pending == runCode)
    {
        if (lists.requested(list) && !lists.list(list).empty())
            out.followUp = BuildAuctionIdRequest(opcode, lists.list(list).front().listingId);
        else
            pending = 0;
    }
    if (pending == 0)
        Notice(out, open, success);
}

} // namespace

AuctionReplyOutcome ApplyAuctionReply(AuctionLists& lists, const WorldPacket& reply, bool windowOpen, std::int32_t tab,
                                      std::uint8_t& pending, std::uint32_t moneyBefore)
{
    AuctionReplyOutcome out;
    out.replyArrived = windowOpen;
    const std::uint16_t op = reply.opcode;
    if (op < 0x1C01 || op > 0x1C17)
    {
        out.replyArrived = false;
        return out;
    }
    switch (op)
    {
    case 0x1C01:
    case 0x1C02:
    case 0x1C03:
    {
        // A page that arrives while the window is closed opens it, whatever tab was last set, and
        // drops any pending code. With the window open, a page is ignored unless the search tab is
        // showing.
        if (!windowOpen)
        {
            out.openWindow = true;
            out.replyArrived = true;
            pending = 0;
        }
        else if (tab != 0)
            break;
        bool reverse = false;
        // The answer to a previous-page request holds its rows in the opposite order, so they are
        // turned round once stored. Pending is cleared here so that the next page is not reversed
        // too.
        if (op == 0x1C03 && pending == kAuctionPendingPreviousPage)
        {
            pending = 0;
            reverse = true;
        }
        const AuctionPageReply page = ParseAuctionPageReply(reply);
        out.clearSelection = true;
        out.previousPage = page.previousPage ? 1 : 0;
        out.hasPreviousPage = true;
        out.nextPage = page.nextPage ? 1 : 0;
        out.hasNextPage = true;
        AssignAuctionList(lists, kAuctionSearchResults, page.rows);
        if (reverse)
            std::reverse(lists.list(kAuctionSearchResults).begin(), lists.list(kAuctionSearchResults).end());
        break;
    }
    case 0x1C04:
        // Rows are added to the list, not swapped in, and the window need not be open. The same
        // holds for the next three answers.
        for (const AuctionListingRow& row : ParseAuctionListingRows(reply, true))
            lists.push(kAuctionOwnListings, AuctionEntryFrom(row));
        break;
    case 0x1C05:
        for (const AuctionListingRow& row : ParseAuctionListingRows(reply, false))
            lists.push(kAuctionOwnBids, AuctionEntryFrom(row));
        break;
    case 0x1C06:
        for (const AuctionCollectItemRow& row : ParseAuctionCollectItemRows(reply))
            lists.push(kAuctionItemsToCollect, AuctionEntryFrom(row));
        break;
    case 0x1C07:
        for (const AuctionCollectMoneyRow& row : ParseAuctionCollectMoneyRows(reply))
            lists.push(kAuctionMoneyToCollect, AuctionEntryFrom(row));
        break;
    case 0x1C08:
    {
        const AuctionRegisterReply r = ParseAuctionRegisterReply(reply);
        if (r.status == 0 && r.hasRecord)
        {
            // The bag is not touched here: group, slot and count tell the caller what to take out,
            // together with the new money total.
            out.money = r.money;
            out.hasMoney = true;
            out.removeGroup = r.group;
            out.removeSlot = r.slot;
            out.removeCount = r.count;
            out.hasRemoval = true;
            lists.push(kAuctionOwnListings, AuctionEntryFrom(r.listing));
        }
        Notice(out, windowOpen, AuctionRegisterStatusText(r.status));
        break;
    }
    case 0x1C09:
    {
        const AuctionItemReply r = ParseAuctionCancelReply(reply);
        if (r.status == 0 && r.hasRecord)
        {
            // A cancelled listing does not return to the bag directly; it moves to the items to
            // collect.
            lists.remove(kAuctionOwnListings, r.row.listingId);
            lists.push(kAuctionItemsToCollect, AuctionEntryFrom(r.row));
        }
        Notice(out, windowOpen, AuctionCancelStatusText(r.status));
        break;
    }
    case 0x1C0A:
    {
        const AuctionItemReply r = ParseAuctionBuyNowReply(reply);
        if (r.status == 0 && r.hasRecord)
        {
            out.money = r.money;
            out.hasMoney = true;
            // The bought listing may stand among the search results, the player's bids or both;
            // removing an id that is absent does nothing.
            lists.remove(kAuctionSearchResults, r.row.listingId);
            lists.remove(kAuctionOwnBids, r.row.listingId);
            lists.push(kAuctionItemsToCollect, AuctionEntryFrom(r.row));
        }
        if (const auto id = AuctionBuyNowStatusText(r.status))
            Notice(out, windowOpen, *id);
        break;
    }
    case 0x1C0B:
    {
        const AuctionBidReply r = ParseAuctionBidReply(reply);
        if (r.status == 0 && r.hasRecord)
        {
            out.money = r.money;
            out.hasMoney = true;
            // The search row is changed in place, so it keeps its position and shows the new bid.
            if (AuctionEntry* entry = lists.find(kAuctionSearchResults, r.listingId))
                entry->currentPrice = r.row.currentPrice;
            lists.push(kAuctionOwnBids, AuctionEntryFrom(r.row));
        }
        else if (r.status == 5 && r.hasCurrentPrice && windowOpen)
        {
            // Status 5 comes with the listing's current price: the search row is corrected, while
            // money and the bid list stay as they are.
            if (AuctionEntry* entry = lists.find(kAuctionSearchResults, r.listingId))
                entry->currentPrice = r.currentPrice;
        }
        if (const auto id = AuctionBidStatusText(r.status))
            Notice(out, windowOpen, *id);
        break;
    }
    case 0x1C0C:
    {
        const AuctionCollectItemReply r = ParseAuctionCollectItemReply(reply);
        if (r.status == 0 && r.hasRecord)
        {
            out.addListingId = r.listingId;
            out.addGroup = r.group;
            out.addSlot = r.slot;
            out.addItem = r.item;
            out.hasAddition = true;
            // Must come before CollectAllStep, which would otherwise request this same entry
            // again.
            lists.remove(kAuctionItemsToCollect, r.listingId);
        }
        CollectAllStep(out, lists, windowOpen, r.status, pending, kAuctionPendingCollectAllItems,
                       kAuctionItemsToCollect, kAuctionCollectItem, AuctionCollectItemStatusText(1),
                       AuctionCollectItemStatusText(0));
        break;
    }
    case 0x1C0D:
    {
        const AuctionCollectMoneyReply r = ParseAuctionCollectMoneyReply(reply);
        if (r.status == 0)
        {
            out.money = r.money;
            out.hasMoney = true;
            AuctionChatNotice notice;
            notice.chatKind = 18;
            notice.messageId = 53;
            // The reply holds the new total, so the amount collected is the difference: 1000
            // before and 1250 now gives 250. moneyBefore must be read before the new total is
            // applied.
            notice.value = r.money - moneyBefore;
            notice.hasValue = true;
            out.chatNotices.push_back(notice);
            lists.remove(kAuctionMoneyToCollect, r.listingId);
        }
        CollectAllStep(out, lists, windowOpen, r.status, pending, kAuctionPendingCollectAllMoney,
                       kAuctionMoneyToCollect, kAuctionCollectMoney, AuctionCollectMoneyStatusText(1),
                       AuctionCollectMoneyStatusText(0));
        break;
    }
    case 0x1C0E:
    case 0x1C12:
    {
        const AuctionCollectMoneyRow row = ParseAuctionCollectMoneyRow(reply);
        // The row carries two ids: the auction id finds the old listing or bid, while the new
        // entry is stored under the money id.
        lists.remove(op == 0x1C0E ? kAuctionOwnListings : kAuctionOwnBids, row.auctionId);
        lists.push(kAuctionMoneyToCollect, AuctionEntryFrom(row));
        ItemNotice(out, op == 0x1C0E ? 7130 : 7134, row.item, std::nullopt);
        break;
    }
    case 0x1C0F:
    case 0x1C11:
    {
        const AuctionCollectItemRow row = ParseAuctionCollectItemRow(reply);
        // Here one listing id serves both lists, so the entry keeps its id as it moves.
        lists.remove(op == 0x1C0F ? kAuctionOwnListings : kAuctionOwnBids, row.listingId);
        lists.push(kAuctionItemsToCollect, AuctionEntryFrom(row));
        ItemNotice(out, op == 0x1C0F ? 7131 : 7133, row.item, std::nullopt);
        break;
    }
    case 0x1C10:
    {
        const AuctionPriceChange change = ParseAuctionPriceChange(reply);
        if (AuctionEntry* entry = lists.find(kAuctionOwnBids, change.listingId))
            entry->currentPrice = change.currentPrice;
        // The message has no full item, only type and id, which is all ItemNotice reads. The
        // notice goes out even if the bid is not in the list.
        AuctionItem item;
        item.itemType = change.itemType;
        item.itemTypeId = change.itemTypeId;
        ItemNotice(out, 7132, item, change.currentPrice);
        break;
    }
    case 0x1C13:
        if (const auto id = AuctionNoticeText(reply.payload.empty() ? 0 : reply.payload[0]))
        {
            AuctionChatNotice notice;
            notice.chatKind = 23;
            notice.messageId = *id;
            out.chatNotices.push_back(notice);
        }
        break;
    case 0x1C14:
        // The watch list is replaced only while its tab is showing; otherwise the whole answer is
        // dropped.
        if (windowOpen && tab == 3)
        {
            out.clearSelection = true;
            AssignAuctionList(lists, kAuctionWatchEntries, ParseAuctionListingRows(reply, false));
        }
        break;
    case 0x1C15:
        if (windowOpen)
        {
            const AuctionWatchReply r = ParseAuctionWatchReply(reply);
            if (r.status == 0 && r.hasRecord)
                lists.push(kAuctionWatchEntries, AuctionEntryFrom(r.row));
            if (const auto id = AuctionWatchStatusText(r.status))
                Notice(out, windowOpen, *id);
        }
        break;
    case 0x1C16:
    {
        const std::vector<std::uint8_t>& p = reply.payload;
        std::uint32_t id = 0;
        // The id is four bytes, lowest first: 10 27 00 00 in hex gives 0x2710, or 10000. Bytes
        // missing from a short payload count as zero, and so does a missing status byte.
        for (std::size_t i = 0; i < 4 && i < p.size(); ++i)
            id |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        const std::uint8_t status = p.size() > 4 ? p[4] : 0;
        if (windowOpen && status == 0)
            lists.remove(kAuctionWatchEntries, id);
        break;
    }
    case 0x1C17:
        // An empty payload counts as status 0, so it clears the watch list as well.
        if (windowOpen && (reply.payload.empty() || reply.payload[0] == 0))
            lists.clear(kAuctionWatchEntries);
        break;
    default: break;
    }
    return out;
}

} // namespace native
