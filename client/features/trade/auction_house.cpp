/*
 * Runs the auction house window: it holds the board's state, turns mouse and key input into server
 * requests, applies the replies and builds the record the window is drawn from. Input passes
 * through mouseDown, mouseUp, wheel, character and key to pressButton and runAction, which queue
 * packets with queueRequest. drainReplies takes the answers from the world state and
 * applyReplyEffects writes them into the board, the purse and the bag. The board, its detail, bid
 * and registration panels and the price entry share state_, while the fetched entries live in
 * lists_. Data in the world state is read and written under its mutex, which the helpers here take
 * themselves, so they must not be called with it held.
 */
#include "client/features/trade/auction_house.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/trade/auction_board.h"
#include "client/features/trade/personal_market.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/server_time.h"

#include "client/foundation/session_log.h"
#include "client/foundation/game_text.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/world_requests.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

namespace native
{
namespace
{

// Half of these two sizes, 370 and 300, is written out in AuctionWindowDefaultOrigin, so a change
// here has to be made there as well or the board opens off centre.
constexpr std::int32_t kBoardWidth = 740;
constexpr std::int32_t kBoardHeight = 600;

// Both edges count as inside, so a width of 740 accepts 741 positions, 0 to 740. The panels' hit
// tests use the same rule by passing screen coordinates with the panel's origin as rx and ry.
bool InBoardRect(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry, std::int32_t w, std::int32_t h)
{
    return x >= rx && x <= rx + w && y >= ry && y <= ry + h;
}

// Maps a tab and a side to the key of a list in lists_. The side matters only on tabs 1 and 2,
// which show two lists next to each other: tab 2 with side 1 gives the money list. Whatever is not
// tab 0, 1 or 2 falls to the watch list, so callers must pass a tab that selectTab accepts.
std::uint8_t AuctionListOf(std::int32_t tab, std::int32_t side)
{
    switch (tab)
    {
    case 0: return kAuctionSearchResults;
    case 1: return side == 0 ? kAuctionOwnListings : kAuctionOwnBids;
    case 2: return side == 0 ? kAuctionItemsToCollect : kAuctionMoneyToCollect;
    default: return kAuctionWatchEntries;
    }
}

// pushRows stops after this many rows. listClick has the same 7 and 8 written into its loops, so
// the two must change together, or rows would be drawn that cannot be picked.
std::int32_t AuctionVisibleRows(std::int32_t tab) { return tab == 0 ? 7 : 8; }

// The icon square of screen row k of a tab's list (relative to the board, edges included).
bool RowIconAt(std::int32_t tab, std::int32_t side, std::int32_t k, std::int32_t x, std::int32_t y)
{
    // Rows stand 51 pixels apart. On the search tab row 2 has its icon from 135 + 102 = 237 to
    // 269. Tab 3 keeps these starting values too, since neither branch below changes them.
    std::int32_t left = 166, top = 135 + 51 * k;
    if (tab == 1)
        left = side == 0 ? 24 : 380, top = 148 + 51 * k - 9;
    else if (tab == 2)
    {
        // Rows of the money list stand for sums, not items, so they have no icon to point at.
        if (side == 1)
            return false;
        left = 170, top = 148 + 51 * k - 9;
    }
    return x >= left && x <= left + 32 && y >= top && y <= top + 32;
}

// The detail panel's text: 17 rows beside a 295-pixel track (relative to the panel).
constexpr UiRect kDetailTrack{231, 69, 13, 295};
// The 17 agrees with the rows 0 to 16 that pushPanel draws. The press in mouseDown, the wheel and
// the drawn bar all use this one geometry, which keeps the thumb and the text in step.
constexpr ScrollGeometry kDetailScroll{17, 257, 18};

// The row of a tab's list under a point (tab 0 and 3: one list; 1 and 2: two side by side).
bool AuctionRowAt(std::int32_t tab, std::int32_t side, std::int32_t i, std::int32_t x, std::int32_t y)
{
    // Neighbouring rows share pixels: on tabs 1 and 2 row 0 covers 131 to 191 and row 1 covers 182
    // to 242. A point at 185 fits both, and listClick settles it by testing the rows from the top,
    // so the upper row wins.
    const std::int32_t h = 51 * i;
    if (tab == 0 || tab == 3)
        return side == 0 && x >= 155 && x <= 712 && y >= 124 + h && y <= 175 + h;
    const bool inX = side == 0 ? x >= 14 && x <= 359 : x >= 373 && x <= 712;
    return inX && y >= 131 + h && y <= 191 + h;
}

} // namespace

// Gives the lowest bid that beats an amount: five percent more, with the fraction dropped, so 1000
// gives 1050. The bid panel, the price entry and the check before a listing is sent all call it,
// which keeps their limits the same.
std::uint32_t AuctionMinimumRaise(std::uint32_t amount)
{
    // Above about 4.09 billion the raise no longer fits the bid's field: it stays at the most the
    // field holds rather than wrapping round to a bid below the one it must beat.
    const std::uint64_t raised = amount + static_cast<std::uint64_t>(static_cast<double>(amount) * 0.05);
    // The sum is made in 64 bits and only then cut down: 4,200,000,000 plus 210,000,000 is more
    // than 32 bits hold and comes out as 4,294,967,295.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, UINT32_MAX));
}

// Two percent with the fraction dropped: 1049 gives 20.98 and so 20. The result is for display in
// the detail panel; nothing here sends it to the server.
std::uint32_t AuctionCommission(std::uint32_t amount)
{
    return static_cast<std::uint32_t>(static_cast<double>(amount) * 0.02);
}

// The price is counted in started blocks of 500,000, and the blocks are multiplied by the hours
// and by five. A price of 500,001 at index 1 makes 2 blocks, so 2 * 24 * 5 = 240. A price of 0
// gives 0, and an index outside 0 to 2 is pulled to the nearer end, so the table is never read out
// of bounds.
std::uint32_t AuctionDeposit(std::uint32_t startPrice, std::int32_t durationIndex)
{
    static constexpr double kHours[] = {7, 24, 72};
    const double hours = kHours[durationIndex < 0 ? 0 : durationIndex > 2 ? 2 : durationIndex];
    return static_cast<std::uint32_t>(std::ceil(static_cast<double>(startPrice) / 500000.0) * hours * 5.0);
}

// An item without sales gives an empty text instead of an average and a lowest price of zero.
// updatePriceHistory stores the result and view hands it on as the price line.
std::string FormatPriceHistory(const PriceHistoryRecord& record)
{
    if (record.soldCount == 0)
        return {};
    return "30 days: average " + std::to_string(record.averagePrice) + ", lowest " + std::to_string(record.lowestPrice) +
           " each (" + std::to_string(record.soldCount) + " sold)";
}

// Centres the board in the viewport, and 768-pixel heights push it 20 pixels further down. For
// 1024 by 768 this gives 142 and 104. A viewport smaller than the board gives negative values,
// which are not clamped here; mouseMove clamps once the board is dragged.
std::array<std::int32_t, 2> AuctionWindowDefaultOrigin(std::int32_t width, std::int32_t height)
{
    return {width / 2 - 370, height / 2 - 300 + (height == 768 ? 20 : 0)};
}

// The steady clock does not jump when the system time is changed. Its zero point means nothing, so
// only differences between two readings are useful, as in listBusy and the double-click test.
double SteadySeconds()
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) /
           1.0e9;
}

// Returns the window to its starting state for both open and close. The bag cell has to be
// released first, because releaseListingItem reads registerOpen, the group and the slot from
// state_, and the assignment further down wipes them; in the other order the cell would stay
// marked busy.
void AuctionHouse::resetState()
{
    // A stack left on the registration panel goes back to its cell.
    releaseListingItem();
    // The quantity popup belongs to the trade window and serves other purposes too, so it is
    // closed only while it is asking for the size of an auction listing. trade_ may be null.
    if (trade_ && trade_->quantityPopup().isOpen() && trade_->quantityPopup().purpose() == kQuantityMarketBoardListing)
        trade_->closeQuantityPopup();
    state_ = AuctionHouseState{};
    // The board's drag flag is kept outside state_, so the fresh state above does not clear it.
    boardDrag_ = false;
}

// Opening an open window changes nothing, so its place, tab and selection survive. Otherwise the
// state is reset, the board centred and the search tab chosen. The server can cause this as well:
// applyReplyEffects calls it when a reply asks for the window.
void AuctionHouse::open(std::int32_t viewportWidth, std::int32_t viewportHeight)
{
    if (state_.open)
        return;
    resetState();
    state_.open = true;
    const auto origin = AuctionWindowDefaultOrigin(viewportWidth, viewportHeight);
    state_.x = origin[0];
    state_.y = origin[1];
    selectTab(0);
    if (WorldState* world = host_.world())
    {
        // The player's own listings and bids are fetched even though the search tab is showing,
        // because pushRows looks them up to tag matching search results. markRequested decides
        // whether a list still needs asking for. The packets bypass queueRequest, so the board
        // does not wait for them.
        for (const auto& [list, opcode] : {std::pair<std::uint8_t, std::uint16_t>{kAuctionOwnListings, kAuctionMyListings},
                                           {kAuctionOwnBids, kAuctionMyBids}})
        {
            if (lists_.markRequested(list))
                QueueWorldPacket(world, BuildAuctionListFetch(opcode));
        }
    }
    SessionLogPrintf("auction: house opened");
}

void AuctionHouse::close()
{
    if (!state_.open)
        return;
    // Search results and watch entries are dropped with the window. The player's own listings,
    // bids and collections stay in lists_, since open and selectTab fetch those only when
    // markRequested allows it.
    lists_.clear(kAuctionSearchResults);
    lists_.clear(kAuctionWatchEntries);
    resetState();
    SessionLogPrintf("auction: house closed");
}

// Switches the tab and puts the filters, scrolling and selection back to their defaults. Choosing
// the current tab or a number outside 0 to 3 does nothing. The list of the tab being left is
// cleared before state_.tab changes, because the tests here ask about the old tab.
void AuctionHouse::selectTab(std::int32_t tab)
{
    if (tab == state_.tab || tab < 0 || tab > 3)
        return;
    if (state_.tab == 0)
        lists_.clear(kAuctionSearchResults);
    if (state_.tab == 3)
        lists_.clear(kAuctionWatchEntries);
    state_.sortOption1 = state_.sortOption2 = true;
    state_.openDropdown = -1;
    state_.levelMin = state_.levelMax = 0;
    state_.grade = 7;
    state_.category = state_.subcategory = -1;
    state_.scrollA = state_.scrollB = 0.0f;
    // Buttons 11 and 12 turn the pages. They stay off until applyReplyEffects learns from a reply
    // that there is a page before or after the current one; update never switches them.
    state_.buttonEnabled[11] = state_.buttonEnabled[12] = false;
    if (tab == 0)
        state_.nameFilter.clear();
    state_.selectedList = -1;
    state_.selectedRow = -1;
    state_.tab = tab;
    state_.pressedButton = 0;
    WorldState* world = host_.world();
    if (!world)
        return;
    // These fetches go straight to the queue and leave ready and requestTime alone, so tabs 1 and
    // 2 can be used while their lists arrive. The watch tab goes through queueRequest instead and
    // asks again on every visit, as its list is cleared on leaving.
    const auto fetch = [&](std::uint8_t list, std::uint16_t opcode) {
        if (lists_.markRequested(list))
            QueueWorldPacket(world, BuildAuctionListFetch(opcode));
    };
    if (tab == 1)
    {
        fetch(kAuctionOwnListings, kAuctionMyListings);
        fetch(kAuctionOwnBids, kAuctionMyBids);
    }
    else if (tab == 2)
    {
        fetch(kAuctionItemsToCollect, kAuctionFetchItemsToCollect);
        fetch(kAuctionMoneyToCollect, kAuctionFetchMoneyToCollect);
    }
    else if (tab == 3)
        queueRequest(BuildAuctionListFetch(kAuctionWatchList), true);
}

// Sends a request and makes the board wait: ready stays false until applyReplyEffects sees an
// answer. With stamp set, the half-second pause that listBusy measures starts as well;
// single-listing actions pass false. Without a world nothing is sent and ready is left as it was,
// so the board does not wait for an answer that cannot come.
void AuctionHouse::queueRequest(const WorldPacket& packet, bool stamp)
{
    WorldState* world = host_.world();
    if (!world)
        return;
    QueueWorldPacket(world, packet);
    state_.ready = false;
    if (stamp)
        state_.requestTime = SteadySeconds();
}

// Busy means that either an answer is outstanding or the last stamped request is less than half a
// second old. A search sent at 10.0 and answered at 10.2 therefore keeps the list buttons off
// until 10.5.
bool AuctionHouse::listBusy() const
{
    return !state_.ready || state_.requestTime + 0.5 > SteadySeconds();
}

// Takes the world mutex for the read. std::mutex cannot be locked twice by one thread, so a caller
// that already holds it must read ownStatus.money directly.
std::uint32_t AuctionHouse::playerMoney()
{
    WorldState* world = host_.world();
    if (!world)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->ownStatus.money;
}

// The selection is a list and a row number, not a listing, so the same row may show another
// listing after a reply. That is why answerPrompt and pressButton compare the listing id before
// they send anything. With no list selected the result is null, and callers must test for it.
const AuctionEntry* AuctionHouse::selectedEntry() const
{
    if (state_.selectedList < 0)
        return nullptr;
    return lists_.entryAt(static_cast<std::uint8_t>(state_.selectedList), state_.selectedRow);
}

void AuctionHouse::select(std::int32_t list, std::int32_t row)
{
    state_.selectedList = list;
    state_.selectedRow = row;
}

// Item definitions are keyed with the type in the high byte and the id in the low byte: type 2
// with id 5 gives 517. The display name is preferred and the record's own name is converted when
// that is empty. An unknown item or absent definitions give an empty text, which callers take as
// no name.
std::u16string AuctionHouse::itemName(std::uint8_t type, std::uint8_t id)
{
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!items)
        return {};
    const auto found = items->find(static_cast<std::uint16_t>(type << 8 | id));
    if (found == items->end())
        return {};
    return found->second.displayName.empty() ? GameTextToWide(found->second.nameText) : found->second.displayName;
}

// Carries out one action code for the current selection. Codes come from AuctionButtonAction, from
// the fixed choices in pressButton and from a double click, which uses 10. Actions on a listing do
// nothing when no entry is selected. Some send at once, others open a panel, and 12, 15 and 22
// only ask a question that answerPrompt later acts on.
void AuctionHouse::runAction(std::int32_t code)
{
    const AuctionEntry* entry = selectedEntry();
    switch (code)
    {
    case 6:
    {
        // The five bytes follow a fixed order: sorting, lowest level, highest level, category,
        // grade. The name filter goes along as it is, even when empty.
        const std::array<std::uint8_t, 5> criteria{
            AuctionSortByte(state_.sortOption1, state_.sortOption2), AuctionLevelMinByte(state_.levelMin),
            AuctionLevelMaxByte(state_.levelMax), AuctionCategoryCode(state_.category, state_.subcategory),
            AuctionGradeByte(state_.grade)};
        queueRequest(BuildAuctionSearch(criteria, state_.nameFilter), true);
        break;
    }
    case 7:
        // The mark is passed to ApplyAuctionReply together with the answer, so a step backwards
        // can be told from the next-page request below, which sets the mark to 0.
        state_.pendingListRequest = kAuctionPendingPreviousPage;
        queueRequest(BuildAuctionPage(1), true);
        break;
    case 8:
        state_.pendingListRequest = 0;
        queueRequest(BuildAuctionPage(2), true);
        break;
    case 9:
        if (entry)
            queueRequest(BuildAuctionSameItemSearch(entry->item.itemType, entry->item.itemTypeId), true);
        break;
    case 10:
        if (entry)
        {
            openDetailPanel(*entry);
            host_.playUiSound(1);
        }
        break;
    case 11:
        if (entry)
        {
            const auto [width, height] = host_.viewportSize();
            const UiPoint origin = CenteredWindowOrigin256(width, height);
            state_.bidPanelX = origin.x;
            state_.bidPanelY = origin.y;
            // The entry is copied, so the panel keeps its figures if the list changes beneath it.
            // Button 36 later checks the copy's listing id against the live selection before it
            // bids.
            state_.bidEntry = *entry;
            // The panel starts with the lowest bid that would count, but not above the buyout.
            // With a current price of 1000 and a buyout of 1040, the raise of 1050 is too high and
            // the panel shows 1040 as a buyout.
            state_.bidAmount = AuctionMinimumRaise(entry->currentPrice);
            state_.bidIsBuyout = state_.bidAmount >= entry->buyoutPrice;
            if (state_.bidIsBuyout)
                state_.bidAmount = entry->buyoutPrice;
            state_.bidPanelOpen = true;
            host_.playUiSound(1);
        }
        break;
    case 12:
        if (entry)
        {
            std::u16string text = host_.messageText(7110);
            text = ReplaceAllPlaceholdersWide(text, u"<i>", itemName(entry->item.itemType, entry->item.itemTypeId));
            const std::string price = GroupedDecimal(entry->buyoutPrice);
            text = ReplaceAllPlaceholdersWide(text, u"<b>", std::u16string(price.begin(), price.end()));
            // Nothing is bought yet. The pending mark and the listing id record what the box is
            // asking about, and answerPrompt sends the purchase only while both still fit.
            state_.pendingListRequest = kAuctionPendingBuyNow;
            state_.promptListingId = entry->listingId;
            host_.playUiSound(1);
            host_.showMessageBox(kPromptAuctionBuyNow, text);
        }
        break;
    case 13:
        if (entry)
            queueRequest(BuildAuctionIdRequest(kAuctionWatch, entry->listingId), false);
        break;
    case 14:
    {
        // A cell left from an earlier registration is released before the fields below are
        // overwritten. Afterwards its group and slot would be lost and its busy mark could no
        // longer be taken off.
        releaseListingItem();
        const auto [width, height] = host_.viewportSize();
        const UiPoint origin = CenteredWindowOrigin256(width, height);
        state_.registerX = origin.x;
        state_.registerY = origin.y;
        state_.registerGroup = 0;
        // Slot 255 stands for an empty panel. Real slots end at 23, so the value cannot be
        // mistaken for a bag cell.
        state_.registerSlot = 255;
        state_.registerCount = 0;
        state_.startPrice = state_.buyoutPrice = state_.deposit = 0;
        state_.durationIndex = 2;
        state_.durationListOpen = false;
        state_.registerOpen = true;
        // The player picks the item from the bag, so the bag sheet is opened if needed and placed
        // against the panel's right edge. From then on update keeps the panel beside the sheet.
        if (!host_.sheetOpen())
            host_.openSheet();
        host_.moveSheet(state_.registerX + kAuctionPanelSize, state_.registerY);
        host_.playUiSound(1);
        SessionLogPrintf("auction: registration panel opened");
        break;
    }
    case 15:
        if (entry)
        {
            state_.pendingListRequest = kAuctionPendingCancel;
            state_.promptListingId = entry->listingId;
            host_.playUiSound(1);
            host_.showMessageBox(kPromptAuctionCancel, host_.messageText(7118));
        }
        break;
    case 16:
        if (entry)
        {
            // Clearing the mark separates collecting one item from collecting all of them, which
            // uses a mark of its own in the next case.
            state_.pendingListRequest = 0;
            queueRequest(BuildAuctionIdRequest(kAuctionCollectItem, entry->listingId), false);
        }
        break;
    case 17:
        if (!lists_.list(kAuctionItemsToCollect).empty())
        {
            // Only the front listing is named in this request. The mark goes to ApplyAuctionReply
            // with the answer, and if the outcome holds a follow-up packet, applyReplyEffects
            // sends it.
            state_.pendingListRequest = kAuctionPendingCollectAllItems;
            queueRequest(BuildAuctionIdRequest(kAuctionCollectItem, lists_.list(kAuctionItemsToCollect).front().listingId),
                         false);
        }
        break;
    case 18:
        if (entry)
        {
            state_.pendingListRequest = 0;
            queueRequest(BuildAuctionIdRequest(kAuctionCollectMoney, entry->listingId), false);
        }
        break;
    case 19:
        if (!lists_.list(kAuctionMoneyToCollect).empty())
        {
            state_.pendingListRequest = kAuctionPendingCollectAllMoney;
            queueRequest(
                BuildAuctionIdRequest(kAuctionCollectMoney, lists_.list(kAuctionMoneyToCollect).front().listingId), false);
        }
        break;
    case 20: queueRequest(BuildAuctionListFetch(kAuctionWatchList), true); break;
    case 21:
        if (entry)
            queueRequest(BuildAuctionIdRequest(kAuctionUnwatch, entry->listingId), false);
        break;
    case 22:
        if (!lists_.list(kAuctionWatchEntries).empty())
        {
            state_.pendingListRequest = kAuctionPendingClearWatch;
            host_.playUiSound(1);
            host_.showMessageBox(kPromptAuctionClearWatch, host_.messageText(7129));
        }
        break;
    default: break;
    }
}

// Sends the request that a question box stood for. The pending mark must match the box, and for
// buying and cancelling the selected row must still be the listing named in the question;
// otherwise nothing is sent. Clearing the watch list concerns no single listing and needs only the
// mark. The result is true whenever the window is open, whether or not a request went out.
bool AuctionHouse::answerPrompt(std::int32_t kind)
{
    if (!state_.open)
        return false;
    const AuctionEntry* entry = selectedEntry();
    const bool valid = entry != nullptr && entry->listingId == state_.promptListingId;
    if (kind == kPromptAuctionBuyNow && state_.pendingListRequest == kAuctionPendingBuyNow && valid)
        queueRequest(BuildAuctionIdRequest(kAuctionBuyNow, state_.promptListingId), false);
    else if (kind == kPromptAuctionCancel && state_.pendingListRequest == kAuctionPendingCancel && valid)
        queueRequest(BuildAuctionIdRequest(kAuctionCancel, state_.promptListingId), false);
    else if (kind == kPromptAuctionClearWatch && state_.pendingListRequest == kAuctionPendingClearWatch)
        queueRequest(BuildAuctionClearWatchList(), false);
    return true;
}

bool AuctionHouse::showNotice(std::uint16_t id)
{
    // The notice box, only while no other box is up.
    if (!host_.showNoticeBox(host_.messageText(id), false))
        return false;
    host_.playUiSound(kRefusalSound);
    SessionLogPrintf("auction: notice %u", static_cast<unsigned>(id));
    return true;
}

void AuctionHouse::showReplyNotice(std::uint16_t id)
{
    // An answer ends what it answered; its notice replaces a notice or an auction question.
    state_.pendingListRequest = 0;
    host_.closeMessageBoxOfKinds({kPromptAuctionBuyNow, kPromptAuctionCancel, kPromptAuctionClearWatch});
    if (host_.showNoticeBox(host_.messageText(id), true))
    {
        host_.playUiSound(kRefusalSound);
        SessionLogPrintf("auction: notice %u", static_cast<unsigned>(id));
    }
}

// Empties the reply queue and applies the answers in their order of arrival. The queue is swapped
// out under the lock and worked through after it is released, because playerMoney and
// applyReplyEffects lock the same mutex and would block on themselves otherwise.
void AuctionHouse::drainReplies()
{
    WorldState* world = host_.world();
    if (!world)
        return;
    std::deque<WorldPacket> replies;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        replies.swap(world->auctionPackets);
    }
    for (const WorldPacket& reply : replies)
    {
        // The handler stands inside the loop, so a reply that throws is logged and skipped while
        // those behind it are still applied.
        try
        {
            // Money is read again for every reply, since an earlier one in the same batch may have
            // changed it.
            const std::uint32_t money = playerMoney();
            applyReplyEffects(ApplyAuctionReply(lists_, reply, state_.open, state_.tab, state_.pendingListRequest, money));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("auction: reply 0x%04X skipped: %s", reply.opcode, error.what());
        }
    }
}

// Writes one decoded reply into the window and the world. The order matters: the window is opened
// first, so the tests of state_.open that follow hold for the same reply. Money and bag changes
// are applied even with the window closed, while paging, selection and notices need it open.
void AuctionHouse::applyReplyEffects(const AuctionReplyOutcome& outcome)
{
    if (outcome.openWindow)
    {
        const auto size = host_.viewportSize();
        open(size[0], size[1]);
        host_.playUiSound(1);
    }
    if (outcome.replyArrived && state_.open)
        state_.ready = true;
    if (outcome.clearSelection && state_.open)
    {
        state_.selectedList = -1;
        state_.selectedRow = -1;
        state_.scrollA = 0.0f;
    }
    // The outcome says separately whether it carries a page number and what the number is. Replies
    // without paging leave the buttons alone, and a page number of 0 switches the button off.
    if (outcome.hasPreviousPage && state_.open)
        state_.buttonEnabled[11] = outcome.previousPage != 0;
    if (outcome.hasNextPage && state_.open)
        state_.buttonEnabled[12] = outcome.nextPage != 0;
    WorldState* world = host_.world();
    // Money, removal and addition are written under a single lock, so another thread cannot see
    // the item gone while the money is still the old sum. The lock ends before the chat lines and
    // the follow-up request.
    if (world && (outcome.hasMoney || outcome.hasRemoval || outcome.hasAddition))
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        if (outcome.hasMoney)
        {
            world->ownStatus.money = outcome.money;
            ++world->ownStatus.revision;
        }
        AuthoritativeInventory& inventory = world->inventory;
        // Group and slot come from the reply, so they are checked against the bag's 6 groups of 24
        // slots before the cell is touched. A position outside is ignored. The removal comes
        // before the addition, so a reply that empties and refills one cell ends with the new item
        // in it.
        if (outcome.hasRemoval && outcome.removeGroup < 6 && outcome.removeSlot < 24)
        {
            InventoryItem& item = inventory.at(outcome.removeGroup, outcome.removeSlot);
            if (item.occupied)
            {
                // Taking the whole stack frees the cell; taking a part leaves the rest, so 3 out
                // of 10 leave 7.
                if (item.count == outcome.removeCount)
                    item.occupied = false;
                else
                    item.count = static_cast<std::uint8_t>(item.count - outcome.removeCount);
            }
            ++inventory.revision;
            // Group 0 has a change counter of its own beside the general revision, so both must be
            // raised when a cell in it changes. The addition below follows the same rule.
            if (outcome.removeGroup == 0)
                ++inventory.equipmentChanges;
        }
        if (outcome.hasAddition && outcome.addGroup < 6 && outcome.addSlot < 24)
        {
            // A fresh record replaces the whole cell, so no gems or durability of a former item
            // are left behind. The new stack is not merged with what was there.
            InventoryItem item;
            item.type = outcome.addItem.itemType;
            item.typeId = outcome.addItem.itemTypeId;
            item.count = outcome.addItem.count;
            item.durability = outcome.addItem.quality;
            item.gems = outcome.addItem.gems;
            item.craftCode = outcome.addItem.craftName;
            item.occupied = true;
            inventory.at(outcome.addGroup, outcome.addSlot) = item;
            ++inventory.revision;
            if (outcome.addGroup == 0)
                ++inventory.equipmentChanges;
        }
    }
    for (const AuctionChatNotice& notice : outcome.chatNotices)
    {
        std::u16string text = host_.messageText(notice.messageId);
        if (notice.hasItem)
        {
            const std::u16string name = itemName(notice.itemType, notice.itemTypeId);
            // When the name is unknown, the placeholder is left in the message rather than
            // replaced by nothing.
            if (!name.empty())
                text = ReplaceAllPlaceholdersWide(text, u"<i>", name);
        }
        if (notice.hasValue)
        {
            std::string amount;
            if (notice.messageId == 53)
            {
                // The value of message 53 is read as signed: 0xFFFFFFFF becomes "-1". The negation
                // is done in 64 bits because the lowest 32-bit number, -2147483648, has no
                // positive partner in 32 bits.
                const auto signedValue = static_cast<std::int32_t>(notice.value);
                amount = (signedValue < 0 ? "-" : "") +
                         GroupedDecimal(static_cast<std::uint32_t>(signedValue < 0 ? -static_cast<std::int64_t>(signedValue) : signedValue));
            }
            else
                amount = GroupedDecimal(notice.value);
            text = ReplaceAllPlaceholdersWide(text, u"<b>", std::u16string(amount.begin(), amount.end()));
        }
        host_.chatLine(notice.chatKind, text);
    }
    // The follow-up comes after ready was set above, and queueRequest clears it again. The board
    // thus stays locked through a chain of requests until an answer brings no further one.
    if (outcome.followUp)
        queueRequest(*outcome.followUp, false);
    if (outcome.hasNotice && state_.open)
        showReplyNotice(outcome.noticeId);
}

// Keeps the price line in step with the selected item. Records that have arrived are matched
// first, then a change of selection is noticed and one request sent for the new item. As the item
// is remembered, calling this again with the same selection sends nothing more.
void AuctionHouse::updatePriceHistory()
{
    WorldState* world = host_.world();
    if (!world)
        return;
    std::optional<std::array<std::uint8_t, 2>> current;
    if (showMarketPrices && state_.open)
    {
        if (const AuctionEntry* entry = selectedEntry())
            current = std::array<std::uint8_t, 2>{entry->item.itemType, entry->item.itemTypeId};
    }
    std::lock_guard<std::mutex> lock(world->mutex);
    for (const PriceHistoryRecord& record : world->priceHistoryEntries)
    {
        // A record counts only if the item is still selected and is the one last remembered. Late
        // answers for an earlier selection are thus passed over, and the clear below discards
        // them.
        if (current && priceHistoryItem_ && *priceHistoryItem_ == *current && record.itemType == (*current)[0] &&
            record.itemTypeId == (*current)[1])
            priceHistoryText_ = FormatPriceHistory(record);
    }
    world->priceHistoryEntries.clear();
    // The old text is removed at once, so one item's prices are not shown beside another. The new
    // item is remembered even if the server's feature mask lacks bit 0x0002; then no request is
    // made and the line stays empty.
    if (current != priceHistoryItem_)
    {
        priceHistoryItem_ = current;
        priceHistoryText_.clear();
        if (current && (world->serverFeatureMask & 0x0002) != 0)
            world->outgoingPackets.push_back(BuildPriceHistoryRequest((*current)[0], (*current)[1]));
    }
}

// Copies the entry and lays out its tooltip text once, when the panel opens, so drawing only has
// to place finished lines. The source list is stored too, because pushPanel picks its labels by it
// even if the selection changes later.
void AuctionHouse::openDetailPanel(const AuctionEntry& entry)
{
    const auto [width, height] = host_.viewportSize();
    const auto origin = DetailPanelDefaultOrigin(width, height);
    state_.detailX = origin[0];
    state_.detailY = origin[1];
    state_.detailEntry = entry;
    state_.detailList = state_.selectedList;
    state_.detailLines.clear();
    state_.detailLineCount = 0;
    state_.detailScroll = 0.0f;
    // The item's tooltip lines, laid out in the panel's rows.
    if (const ItemDefinitionMap* items = host_.itemDefinitions())
    {
        // A map is needed here because the service hands out pointers to its values. They stay
        // valid when more items are added, which a vector would not promise. The map lives until
        // the end of this block, after the finished lines have been moved into the panel's state.
        std::map<std::uint16_t, TooltipItemInfo> infos;
        TooltipServices services;
        services.item = [&](std::uint8_t type, std::uint8_t typeId) -> const TooltipItemInfo*
        {
            const std::uint16_t key = static_cast<std::uint16_t>(type << 8 | typeId);
            if (const auto known = infos.find(key); known != infos.end())
                return &known->second;
            const auto found = items->find(key);
            if (found == items->end())
                return nullptr;
            return &infos.emplace(key, MakeTooltipItemInfo(found->second)).first->second;
        };
        services.message = [this](std::uint32_t number) { return WideToGameText(host_.messageText(number)); };
        // Widths are estimated at 7 pixels a byte, so a six-letter word counts as 42. Together
        // with the wrap service below, which returns each text as a single line, no line is broken
        // here.
        services.width = [](const std::string& text) { return static_cast<std::int32_t>(text.size()) * 7; };
        services.wrap = [](const std::string& text, std::int32_t) { return std::vector<std::string>{text}; };
        TooltipRequest request;
        request.type = entry.item.itemType;
        request.typeId = entry.item.itemTypeId;
        request.count = entry.item.count;
        request.instance = TooltipInstanceOf(AuctionEntryItem(entry));
        request.context = 8;
        TooltipFacts facts;
        if (tooltipSource)
            tooltipSource(services, facts);
        auto [lines, rows] =
            ItemTooltipTextLines(request, services.item(request.type, request.typeId), facts, services);
        for (TooltipTextLine& line : lines)
            state_.detailLines.push_back({line.row, line.xOffset, line.colour, std::move(line.text)});
        state_.detailLineCount = rows;
    }
    // The end time as month/day hour:minute, local time, none padded.
    state_.detailSubtitle.clear();
    // Subtracting the clock offset turns the server's end time into the local clock's time before
    // it is broken into fields. localtime_r fills a local structure, and if it fails the subtitle
    // stays empty. Months count from 0, hence the 1 added below: 5 March at 9:07 reads "3/5 9:7".
    const std::time_t when = static_cast<std::time_t>(PackedDateTime(entry.endTime).toTime() - serverClockOffset());
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr)
        state_.detailSubtitle = std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + " " +
                                std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min);
    state_.detailOpen = true;
}

std::int64_t AuctionHouse::serverClockOffset()
{
    WorldState* world = host_.world();
    if (!world)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->serverClockOffset;
}

// The offset is how far the server's clock is ahead of the local one. An end at 10,120 on the
// server with an offset of 120 means 10,000 here, so at 9,940 there are 60 seconds left. Zero or
// less means the time has run out. The offset is passed in so that loops lock the world only once.
std::int64_t AuctionHouse::secondsUntil(std::uint32_t endTime, std::int64_t offset) const
{
    return PackedDateTime(endTime).toTime() - offset - static_cast<std::int64_t>(std::time(nullptr));
}

bool AuctionHouse::inputBlocked() { return state_.priceEntryOpen || host_.messageBoxUp(); }

// Offers the press to the scroll bar of each list on the tab. The left list, or the only one,
// works with scrollA and the right one with scrollB, the same pairing that pickRow, wheel and
// pushRows use.
bool AuctionHouse::listScrollbarClick(std::int32_t rx, std::int32_t ry)
{
    const std::int32_t sides = state_.tab == 1 || state_.tab == 2 ? 2 : 1;
    for (std::int32_t side = 0; side < sides; ++side)
    {
        const MarketListLayout layout = MarketLayout(state_.tab, side == 1);
        const auto rows = static_cast<std::int32_t>(lists_.list(AuctionListOf(state_.tab, side)).size());
        if (ClickListScrollbar(layout.scrollbar, layout.scroll, side == 0 ? state_.scrollA : state_.scrollB, rows, rx, ry))
            return true;
    }
    return false;
}

// Handles a press on the board in board coordinates and says whether something took it. mouseDown
// lets a press that nobody took begin a drag of the board. The tests run from what lies on top to
// what lies beneath, so a press on an open drop-down does not reach the rows under it.
bool AuctionHouse::listClick(std::int32_t rx, std::int32_t ry)
{
    // While an answer is outstanding only the close button, id 1, can stay pressed. Returning
    // false still allows the board to be dragged.
    if (!state_.ready)
    {
        if (state_.pressedButton != 1)
            state_.pressedButton = 0;
        return false;
    }
    const auto pickRow = [&](std::int32_t side, std::int32_t i)
    {
        const std::uint8_t list = AuctionListOf(state_.tab, side);
        // The screen row plus the scroll offset, cut to a whole number, gives the row in the list:
        // screen row 2 at offset 3 is row 5. Empty space below the last entry fails the size test
        // and selects nothing.
        const std::int32_t row = i + static_cast<std::int32_t>(side == 0 ? state_.scrollA : state_.scrollB);
        if (!AuctionRowAt(state_.tab, side, i, rx, ry) || static_cast<std::size_t>(row) >= lists_.list(list).size())
            return false;
        const double now = SteadySeconds();
        // Two presses on the same row within 0.4 seconds open the detail panel. This has to be
        // worked out before select overwrites the old selection.
        const bool twice = state_.selectedList == list && state_.selectedRow == row && now - state_.lastClickTime < 0.4;
        select(list, row);
        if (twice)
        {
            // Zeroing the time keeps a quick third press from counting as another double click.
            state_.lastClickTime = 0.0;
            runAction(10);
        }
        else
            state_.lastClickTime = now;
        return true;
    };
    if (state_.tab != 0)
    {
        if (listScrollbarClick(rx, ry))
            return true;
        const std::int32_t sides = state_.tab == 3 ? 1 : 2;
        for (std::int32_t i = 0; i < 8; ++i)
            for (std::int32_t side = 0; side < sides; ++side)
                if (pickRow(side, i))
                    return true;
        return false;
    }
    // The check boxes flip on the press itself, and the return at the end reports the press as
    // taken. pressButton ignores ids 13 to 17, so the release does not flip them back.
    if (AuctionButtonHit(state_, 16, state_.x + rx, state_.y + ry))
        state_.sortOption1 = !state_.sortOption1;
    if (AuctionButtonHit(state_, 17, state_.x + rx, state_.y + ry))
        state_.sortOption2 = !state_.sortOption2;
    if (state_.category >= 0 && !listBusy())
    {
        if (const auto row = AuctionSubcategoryRowAt(state_.category, rx, ry))
        {
            state_.subcategory = *row;
            return true;
        }
    }
    for (std::int32_t d = 0; d < 3; ++d)
    {
        // Pressing the header of the drop-down that is already open does not count here. It falls
        // through to the next test, which closes the list.
        if (AuctionDropdownHeaderAt(d, rx, ry) && state_.openDropdown != d)
        {
            state_.openDropdown = d;
            return true;
        }
    }
    if (state_.openDropdown >= 0)
    {
        // No row has to be worked out: update has been following the pointer and has already
        // stored the row under it, so a press merely closes the list and keeps that choice.
        state_.openDropdown = -1;
        return true;
    }
    if (listScrollbarClick(rx, ry))
        return true;
    for (std::int32_t i = 0; i < 7; ++i)
        if (pickRow(0, i))
            return true;
    return AuctionButtonHit(state_, 16, state_.x + rx, state_.y + ry) ||
           AuctionButtonHit(state_, 17, state_.x + rx, state_.y + ry);
}

// Passes a press to the topmost part that is open: price entry, detail panel, bid panel, then the
// registration panel or the board. Buttons are only marked here and act on release. False means
// that the press is not the window's.
bool AuctionHouse::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    cursor_ = {x, y};
    if (state_.priceEntryOpen)
    {
        const std::int32_t px = x - state_.priceEntryX, py = y - state_.priceEntryY;
        if (AuctionPriceFieldAt(px, py))
            state_.priceEntryEditing = true;
        else if (state_.priceEntryEditing)
        {
            // A press outside the field ends the typing and tidies the text, nothing more. The OK
            // and cancel buttons react only once the field is no longer being edited, so leaving
            // the field and confirming take two presses.
            state_.priceEntryEditing = false;
            state_.priceText = ClampMarketPriceText(state_.priceText);
        }
        else
        {
            state_.okPressed = AuctionPriceOkAt(px, py);
            state_.cancelPressed = AuctionPriceCancelAt(px, py);
            state_.closePressed = AuctionPriceCloseAt(px, py);
        }
        return true;
    }
    state_.pressedButton = 0;
    for (const std::uint8_t id : VisibleAuctionButtons(state_))
    {
        if (AuctionButtonEnabled(state_, id) && AuctionButtonHit(state_, id, x, y))
        {
            state_.pressedButton = id;
            break;
        }
    }
    const auto grab = [&](std::int32_t panel, std::int32_t px, std::int32_t py)
    {
        // Panels are numbered 1 for the bid, 2 for registration and 3 for detail; mouseMove uses
        // the same numbers. The distance from the panel's corner is kept, so the panel does not
        // jump to the pointer.
        state_.dragPanel = panel;
        state_.grabX = x - px;
        state_.grabY = y - py;
        return true;
    };
    if (state_.detailOpen)
    {
        // The scroll bar lies inside the panel, so it has to be tried before the grab below, which
        // would otherwise turn a press on the bar into a drag.
        if (state_.pressedButton == 0 &&
            ClickListScrollbar(kDetailTrack, kDetailScroll, state_.detailScroll, state_.detailLineCount,
                               x - state_.detailX, y - state_.detailY))
            return true;
        if (!InBoardRect(x, y, state_.detailX, state_.detailY, kAuctionPanelSize, kAuctionDetailHeight))
            return false;
        return state_.pressedButton != 0 || grab(3, state_.detailX, state_.detailY);
    }
    if (state_.bidPanelOpen)
    {
        if (!InBoardRect(x, y, state_.bidPanelX, state_.bidPanelY, kAuctionPanelSize, kAuctionPanelSize))
            return false;
        return state_.pressedButton != 0 || grab(1, state_.bidPanelX, state_.bidPanelY);
    }
    if (!state_.registerOpen)
    {
        const std::int32_t rx = x - state_.x, ry = y - state_.y;
        const bool taken = listClick(rx, ry);
        const bool inside = InBoardRect(rx, ry, 0, 0, kBoardWidth, kBoardHeight);
        // A press on the board's free area drags the board.
        if (inside && !taken && state_.pressedButton == 0)
        {
            boardDrag_ = true;
            boardGrabX_ = rx;
            boardGrabY_ = ry;
        }
        return taken || inside;
    }
    const std::int32_t rx = x - state_.registerX, ry = y - state_.registerY;
    // A press on the header opens the list of durations and a press elsewhere closes it. The row
    // does not need reading here, because update stores the row under the pointer while the list
    // is open.
    state_.durationListOpen = AuctionDurationHeaderAt(rx, ry);
    if (state_.durationListOpen)
        return true;
    if (!InBoardRect(rx, ry, 0, 0, kAuctionPanelSize, kAuctionPanelSize))
        return false;
    return state_.pressedButton != 0 || grab(2, state_.registerX, state_.registerY);
}

// Finishes what mouseDown began. A button acts only if the pointer is still on it, so moving away
// before letting go cancels it. The result tells the caller whether the window used the release.
bool AuctionHouse::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    cursor_ = {x, y};
    // Reads and clears the flag in one step, so the board drag ends with this release.
    if (std::exchange(boardDrag_, false))
        return true;
    if (state_.priceEntryOpen)
    {
        const std::int32_t px = x - state_.priceEntryX, py = y - state_.priceEntryY;
        // Each part of the price entry needs both the press and the release on it. The flags are
        // cleared straight afterwards, so a press that slid off cannot count for a later release.
        const bool confirmed = state_.okPressed && AuctionPriceOkAt(px, py);
        const bool cancelled = (state_.cancelPressed && AuctionPriceCancelAt(px, py)) ||
                               (state_.closePressed && AuctionPriceCloseAt(px, py));
        state_.okPressed = state_.cancelPressed = state_.closePressed = false;
        if (confirmed)
        {
            // Text that does not parse as a price gets a chat line, and the entry stays open for
            // correction.
            if (ParseMarketPrice(state_.priceText))
                confirmPrice(true);
            else
                host_.chatLine(kRefusalChannel, host_.messageText(468));
        }
        else if (cancelled)
            confirmPrice(false);
        return true;
    }
    // A bag item carried here: onto the registration panel it is placed, elsewhere it goes back.
    if (const std::optional<InventoryAddress> carried = host_.sheetCarriedItem(); carried && state_.pressedButton == 0)
    {
        // A panel was being dragged while an item was carried: the release ends the drag, and the
        // item is not dropped.
        if (state_.dragPanel != 0)
        {
            state_.dragPanel = 0;
            return true;
        }
        if (state_.registerOpen &&
            InBoardRect(x, y, state_.registerX, state_.registerY, kAuctionPanelSize, kAuctionPanelSize))
        {
            host_.endSheetCarry();
            dropItem(*carried, x, y);
            return true;
        }
        return false;
    }
    const std::uint8_t button = state_.pressedButton;
    const std::int32_t dragged = state_.dragPanel;
    // Both marks are cleared before pressButton runs, since that call can open or close panels and
    // must not meet leftovers of the finished press.
    state_.pressedButton = 0;
    state_.dragPanel = 0;
    if (button != 0 && AuctionButtonHit(state_, button, x, y))
    {
        pressButton(button);
        return true;
    }
    if (dragged != 0)
        return true;
    if (state_.detailOpen)
        return InBoardRect(x, y, state_.detailX, state_.detailY, kAuctionPanelSize, kAuctionDetailHeight);
    if (state_.bidPanelOpen)
        return InBoardRect(x, y, state_.bidPanelX, state_.bidPanelY, kAuctionPanelSize, kAuctionPanelSize);
    if (state_.registerOpen)
        return InBoardRect(x, y, state_.registerX, state_.registerY, kAuctionPanelSize, kAuctionPanelSize);
    return InBoardRect(x - state_.x, y - state_.y, 0, 0, kBoardWidth, kBoardHeight);
}

// Tells whether a point lies on the board or on a panel that is open. Panels can be dragged beyond
// the board, so they are tested one by one.
bool AuctionHouse::covers(std::int32_t x, std::int32_t y) const
{
    if (!state_.open)
        return false;
    return InBoardRect(x, y, state_.x, state_.y, kBoardWidth, kBoardHeight) ||
           (state_.detailOpen &&
            InBoardRect(x, y, state_.detailX, state_.detailY, kAuctionPanelSize, kAuctionDetailHeight)) ||
           (state_.bidPanelOpen &&
            InBoardRect(x, y, state_.bidPanelX, state_.bidPanelY, kAuctionPanelSize, kAuctionPanelSize)) ||
           (state_.registerOpen &&
            InBoardRect(x, y, state_.registerX, state_.registerY, kAuctionPanelSize, kAuctionPanelSize)) ||
           (state_.priceEntryOpen &&
            InBoardRect(x, y, state_.priceEntryX, state_.priceEntryY, kAuctionPriceWidth, kAuctionPriceHeight));
}

void AuctionHouse::mouseMove(std::int32_t x, std::int32_t y)
{
    // The position is stored even while the window is closed. update reads it to follow the
    // pointer through the drop-down and duration lists.
    cursor_ = {x, y};
    if (!state_.open)
        return;
    if (boardDrag_)
    {
        // The whole board stays inside the client area.
        const auto [width, height] = host_.viewportSize();
        // std::clamp needs an upper limit that is not below the lower one. In a 640-pixel viewport
        // 640 - 740 would be -100, so the limit is raised to 0 and the board stays at the left
        // edge.
        state_.x = std::clamp(x - boardGrabX_, 0, std::max(0, width - kBoardWidth));
        state_.y = std::clamp(y - boardGrabY_, 0, std::max(0, height - kBoardHeight));
        return;
    }
    const std::int32_t nx = x - state_.grabX, ny = y - state_.grabY;
    if (state_.dragPanel == 1)
        state_.bidPanelX = nx, state_.bidPanelY = ny;
    else if (state_.dragPanel == 3)
        state_.detailX = nx, state_.detailY = ny;
    else if (state_.dragPanel == 2)
    {
        state_.registerX = nx;
        state_.registerY = ny;
        // During a drag the bag sheet follows the panel. At other times it is the other way round,
        // and update skips its part while this drag goes on so that the two do not pull against
        // each other.
        if (host_.sheetOpen())
            host_.moveSheet(nx + kAuctionPanelSize, ny);
    }
}

// Scrolls the detail text or the list under the pointer. An open detail panel takes the wheel for
// itself, and outside its text area nothing scrolls. The bid and registration panels, an open
// drop-down and a pending answer all stop the lists from moving.
bool AuctionHouse::wheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!state_.open || state_.priceEntryOpen)
        return false;
    const auto rows = static_cast<float>(WheelDeltaToRows(delta));
    if (state_.detailOpen)
    {
        if (!InBoardRect(x - state_.detailX, y - state_.detailY, 13, 68, 215, 295))
            return false;
        state_.detailScroll = ScrollOffsetClamp(kDetailScroll, state_.detailScroll + rows, state_.detailLineCount);
        return true;
    }
    if (state_.bidPanelOpen || state_.registerOpen || !state_.ready || (state_.tab == 0 && state_.openDropdown >= 0))
        return false;
    const std::int32_t rx = x - state_.x, ry = y - state_.y;
    const std::int32_t sides = state_.tab == 1 || state_.tab == 2 ? 2 : 1;
    for (std::int32_t side = 0; side < sides; ++side)
    {
        const MarketListLayout layout = MarketLayout(state_.tab, side == 1);
        if (!PointInRect(layout.list, 0, 0, rx, ry))
            continue;
        float& scroll = side == 0 ? state_.scrollA : state_.scrollB;
        // The offset is limited against the current length of the list, so turning the wheel
        // cannot run past the last page of rows.
        scroll = ScrollOffsetClamp(layout.scroll, scroll + rows,
                                   static_cast<std::int32_t>(lists_.list(AuctionListOf(state_.tab, side)).size()));
        return true;
    }
    return false;
}

// Takes typed characters for the price entry or the search name; true means the character was used
// up. The price entry swallows everything while it is open, even when its field is not being
// edited, so nothing typed then reaches the search name behind it.
bool AuctionHouse::character(char16_t code, bool chatInputOpen)
{
    if (!state_.open)
        return false;
    if (state_.priceEntryOpen)
    {
        if (!state_.priceEntryEditing)
            return true;
        if (code == 13)
        {
            state_.priceEntryEditing = false;
            state_.priceText = ClampMarketPriceText(state_.priceText);
        }
        else if (code == 8)
        {
            if (!state_.priceText.empty())
                state_.priceText.pop_back();
        }
        else if (code >= 32 && code <= 126 && state_.priceText.size() < 10)
            state_.priceText.push_back(static_cast<char>(code));
        return true;
    }
    if (state_.tab != 0 || state_.bidPanelOpen || state_.registerOpen || chatInputOpen ||
        host_.messageBoxUp())
        return false;
    if (code == 8)
    {
        // The text is stored in the game's encoding, where a character may take more than one
        // byte. Cutting at the start of the last character avoids leaving half of one behind.
        if (!state_.nameFilter.empty())
            state_.nameFilter.resize(GameTextLastCharStart(state_.nameFilter));
        return true;
    }
    if (code < 32)
        return true;
    const std::string text = WideToGameText(std::u16string(1, code));
    // The limit of 14 counts bytes, and a character is added whole or not at all. One that needs
    // two bytes is refused when 13 are already used.
    if (state_.nameFilter.size() + text.size() <= 14)
        state_.nameFilter += text;
    return true;
}

bool AuctionHouse::capturesKeys() const
{
    if (!state_.open)
        return false;
    if (state_.priceEntryOpen)
        return state_.priceEntryEditing;
    return state_.tab == 0 && !state_.bidPanelOpen && !state_.registerOpen;
}

// Keeps key presses from the rest of the game while a text field has the input. Escape, code 27,
// is let through, and so is everything while a message box is up. Only key-down and key-up
// messages are reported as taken.
bool AuctionHouse::key(std::uint32_t message, std::uint32_t virtualKey)
{
    if (!state_.open || host_.messageBoxUp() || !capturesKeys() || virtualKey == 27)
        return false;
    const bool down = message == 0x0100;
    if (virtualKey == 13)
    {
        if (!down)
            state_.enterHeld = false;
        else if (!state_.enterHeld)
        {
            state_.enterHeld = true;
            if (state_.tab == 0 && !state_.priceEntryOpen && !state_.detailOpen && state_.ready && !listBusy())
                pressButton(10);
        }
    }
    return message == 0x0100 || message == 0x0101;
}

// Acts on a released button. The ids fall into blocks: 47 to 54 for the detail panel, 35 to 40 for
// the bid panel, 41 to 46 for registration, and the rest for the board. A panel's block is ignored
// unless that panel is open, and the board's buttons other than close are ignored while any panel
// is.
void AuctionHouse::pressButton(std::uint8_t id)
{
    if (!AuctionButtonEnabled(state_, id))
        return;
    if (id == 1)
    {
        host_.playUiSound(1);
        // The window is not closed in here; the request is only noted.
        closeRequested_ = true;
        return;
    }
    if (id >= 47 && id <= 54)
    {
        if (!state_.detailOpen)
            return;
        const std::int32_t action = AuctionButtonAction(id);
        const std::uint32_t listingId = state_.detailEntry.listingId;
        closePanel();
        const AuctionEntry* entry = selectedEntry();
        // The action works on the live selection, not on the panel's copy. It runs only if both
        // are still the same listing, so a list that changed behind the panel cannot lead to
        // acting on another one. Action 23 closes the panel and does nothing else.
        if (action != 23 && entry && entry->listingId == listingId)
            runAction(action);
        return;
    }
    if (id >= 35 && id <= 40)
    {
        if (!state_.bidPanelOpen)
            return;
        switch (id)
        {
        case 36:
        {
            // Too low a bid is refused and lifted to the minimum, so the next press can go
            // through. Bids that reach the buyout are refused here because buying outright has its
            // own button, 37. Money is checked last.
            const std::uint32_t least = AuctionMinimumRaise(state_.bidEntry.currentPrice);
            if (state_.bidAmount < least)
            {
                showNotice(7104);
                state_.bidAmount = least;
            }
            else if (state_.bidAmount >= state_.bidEntry.buyoutPrice)
                showNotice(7105);
            else if (playerMoney() < state_.bidAmount)
                showNotice(7102);
            else
            {
                const std::uint32_t listingId = state_.bidEntry.listingId;
                const std::uint32_t amount = state_.bidAmount;
                closePanel();
                const AuctionEntry* entry = selectedEntry();
                if (entry && entry->listingId == listingId)
                {
                    queueRequest(BuildAuctionBid(listingId, amount), false);
                    SessionLogPrintf("auction: bid of %u on %u", amount, listingId);
                }
            }
            break;
        }
        case 37: closePanel(); runAction(12); break;
        case 38: closePanel(); runAction(13); break;
        case 40: openPriceEntry(state_.bidPanelX, state_.bidPanelY, 0); break;
        default: closePanel(); break;
        }
        return;
    }
    if (id >= 41 && id <= 46)
    {
        if (!state_.registerOpen)
            return;
        // The last argument of openPriceEntry says what the typed price is for: 0 the bid, 1 the
        // start price, 2 the buyout. The buyout needs a start price first, as its lower limit is
        // worked out from that.
        const bool placed = state_.registerSlot != 255;
        switch (id)
        {
        case 43:
            if (placed)
                openPriceEntry(state_.registerX, state_.registerY, 1);
            break;
        case 44:
            if (placed && state_.startPrice == 0)
                showNotice(7112);
            else if (placed)
                openPriceEntry(state_.registerX, state_.registerY, 2);
            break;
        case 45:
        {
            // The checks run from what the player has left out to what is out of range, and the
            // first that fails shows its notice and stops. The caps fit together: the highest
            // start price, 3,800,000,000, needs a buyout of at least 3,990,000,000, which is still
            // under the buyout's cap of 4,000,000,000.
            if (state_.startPrice == 0)
                return (void)showNotice(7112);
            if (state_.buyoutPrice == 0)
                return (void)showNotice(7115);
            if (state_.startPrice > 3800000000u)
                return (void)showNotice(7139);
            if (state_.buyoutPrice > 4000000000u)
                return (void)showNotice(7113);
            if (state_.buyoutPrice < AuctionMinimumRaise(state_.startPrice))
                return (void)showNotice(7114);
            if (playerMoney() < state_.deposit)
                return (void)showNotice(7102);
            std::uint32_t stack = 0;
            bool valid = false;
            WorldState* world = host_.world();
            // The bag may have changed since the item was placed, so the cell is read again under
            // the lock. It must still hold an item with at least the chosen count.
            if (placed && world && state_.registerGroup < 6 && state_.registerSlot < 24)
            {
                std::lock_guard<std::mutex> lock(world->mutex);
                const InventoryItem& item = world->inventory.at(state_.registerGroup, state_.registerSlot);
                stack = item.occupied ? item.count : 0;
                valid = item.occupied && item.type != 0 && item.count >= state_.registerCount;
            }
            if (valid)
            {
                // The packet has to be built before closePanel, which releases the item and
                // thereby sets the slot to 255 and the duration back to index 2.
                const WorldPacket request =
                    BuildAuctionRegister(state_.registerGroup, state_.registerSlot, state_.registerCount,
                                         static_cast<std::uint8_t>(state_.durationIndex), state_.startPrice,
                                         state_.buyoutPrice);
                SessionLogPrintf("auction: listing %u.%u x%u for %u / %u", unsigned(state_.registerGroup),
                                 unsigned(state_.registerSlot), unsigned(state_.registerCount), state_.startPrice,
                                 state_.buyoutPrice);
                closePanel();
                queueRequest(request, false);
            }
            else
            {
                // Notice 7138 is for a placed item whose stack is now too small, and an emptied
                // cell counts as a stack of 0. Otherwise 7137 is shown. In both cases the cell is
                // released and the panel stays open.
                showNotice(placed && stack < state_.registerCount ? 7138 : 7137);
                releaseListingItem();
            }
            break;
        }
        case 42: break;
        default: closePanel(); break;
        }
        return;
    }
    if (!state_.ready || state_.bidPanelOpen || state_.registerOpen || state_.detailOpen)
        return;
    if (id >= 2 && id <= 5)
        selectTab(id - 2);
    else if (id >= 18 && id <= 22)
    {
        // Pressing the open category closes it again: id 20 opens category 2, and a second press
        // sets -1. The subcategory is dropped both times, as it belongs to the category that was
        // open.
        state_.category = state_.category == id - 18 ? -1 : id - 18;
        state_.subcategory = -1;
    }
    else if (id >= 13 && id <= 17)
        return;
    else if (id == 10 || id == 11 || id == 12 || id == 31)
    {
        // Search, paging and refreshing the watch list are held back while listBusy says so. Enter
        // goes through this branch too, as key presses button 10.
        if (!listBusy())
            runAction(id == 10 ? 6 : id == 11 ? 7 : id == 12 ? 8 : 20);
    }
    else
        runAction(AuctionButtonAction(id));
}

// Opens the entry to the right of its panel with an empty text and the field ready for typing. The
// target is kept so that confirmPrice knows which of the two registration prices is meant.
void AuctionHouse::openPriceEntry(std::int32_t panelX, std::int32_t panelY, std::uint8_t target)
{
    state_.priceText.clear();
    state_.priceEntryOpen = true;
    state_.priceEntryEditing = true;
    state_.priceEntryX = panelX + kAuctionPanelSize;
    state_.priceEntryY = panelY;
    state_.priceTarget = target;
}

void AuctionHouse::closePriceEntry()
{
    state_.priceEntryOpen = false;
    state_.priceEntryEditing = true;
    state_.priceText.clear();
    state_.priceEntryX = state_.priceEntryY = 0;
    state_.priceTarget = 0;
}

// Applies a typed price, or drops it when entered is false. A bid closes the entry whatever the
// outcome. For a registration price the entry stays open after most refusals, so the player can
// correct the number without starting again.
void AuctionHouse::confirmPrice(bool entered)
{
    const std::optional<std::uint32_t> value = entered ? ParseMarketPrice(state_.priceText) : std::nullopt;
    if (state_.bidPanelOpen)
    {
        closePriceEntry();
        if (!value)
            return;
        const std::uint32_t least = AuctionMinimumRaise(state_.bidEntry.currentPrice);
        // A bid below the minimum is replaced by the minimum, together with the notice. One that
        // reaches the buyout leaves the former amount standing.
        if (*value < least)
        {
            showNotice(7104);
            state_.bidAmount = least;
        }
        else if (*value < state_.bidEntry.buyoutPrice)
            state_.bidAmount = *value;
        else
            showNotice(7105);
        return;
    }
    if (!state_.registerOpen || !value)
    {
        closePriceEntry();
        return;
    }
    // The player types the price of one piece and the listing stores the price of the whole stack.
    // The product is made in 64 bits so that an overflow can be seen: 3,000,000,000 for each of 2
    // pieces makes 6,000,000,000, which is refused instead of wrapping round.
    const std::uint64_t total = static_cast<std::uint64_t>(*value) * state_.registerCount;
    if (total >= (std::uint64_t{1} << 32))
    {
        host_.chatLine(kRefusalChannel, host_.messageText(468));
        closePriceEntry();
        return;
    }
    const auto amount = static_cast<std::uint32_t>(total);
    if (state_.priceTarget == 1)
    {
        if (amount > 3800000000u)
            return (void)showNotice(7139);
        if (amount < 500)
        {
            state_.priceText = "500";
            return (void)showNotice(7114);
        }
        state_.startPrice = amount;
        // The deposit depends on the start price and the duration, so it is worked out here and
        // again in update when another duration is pointed at.
        state_.deposit = AuctionDeposit(amount, state_.durationIndex);
        closePriceEntry();
        return;
    }
    if (state_.startPrice == 0)
        return (void)showNotice(7112);
    if (amount > 4000000000u)
        return (void)showNotice(7113);
    const std::uint32_t least = AuctionMinimumRaise(state_.startPrice);
    if (amount < least)
    {
        // The minimum is for the whole stack but the field takes a price for one piece, so it is
        // divided back: 1050 for 10 pieces suggests 105. The test guards against dividing by a
        // count of 0.
        state_.priceText = std::to_string(state_.registerCount == 0 ? least : least / state_.registerCount);
        return (void)showNotice(7114);
    }
    state_.buyoutPrice = amount;
    closePriceEntry();
}

// Closes the price entry and the topmost panel, in the same order of detail, bid and registration
// that mouseDown uses. With no panel open it still ends a drag and empties the search name.
void AuctionHouse::closePanel()
{
    closePriceEntry();
    if (state_.detailOpen)
    {
        state_.detailOpen = false;
        state_.detailLines.clear();
        state_.detailSubtitle.clear();
    }
    else if (state_.bidPanelOpen)
        state_.bidPanelOpen = false;
    else if (state_.registerOpen)
    {
        // The item has to be released while registerOpen is still true, because releaseListingItem
        // returns at once when the panel is closed and the bag cell would stay marked busy.
        releaseListingItem();
        if (trade_ && trade_->quantityPopup().isOpen() && trade_->quantityPopup().purpose() == kQuantityMarketBoardListing)
            trade_->closeQuantityPopup();
        state_.registerOpen = false;
    }
    state_.dragPanel = 0;
    state_.nameFilter.clear();
}

// Takes the busy mark off the placed item's bag cell and empties the panel. After the first call
// the slot is 255, so calling it again leaves the bag alone. The prices are kept; dropItem resets
// them when the next item is placed.
void AuctionHouse::releaseListingItem()
{
    if (!state_.registerOpen)
        return;
    if (state_.registerSlot != 255 && state_.registerGroup < 6 && state_.registerSlot < 24)
        host_.markBagCellBusy(state_.registerGroup, state_.registerSlot, false);
    state_.registerSlot = 255;
    state_.durationIndex = 2;
}

// Puts a bag item on the registration panel. False means that the drop was not accepted and
// nothing changed. True is also returned for an item that may not be listed, since the notice has
// then dealt with the drop.
bool AuctionHouse::dropItem(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    WorldState* world = host_.world();
    if (!state_.open || !state_.registerOpen || state_.priceEntryOpen || host_.messageBoxUp() || !world ||
        (trade_ && trade_->quantityPopup().isOpen()) ||
        !InBoardRect(x, y, state_.registerX, state_.registerY, kAuctionPanelSize, kAuctionPanelSize))
        return false;
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    if (group >= 6 || slot >= 24)
        return false;
    InventoryItem item;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        item = world->inventory.at(group, slot);
    }
    if (!item.occupied)
        return false;
    const ItemDefinitionMap* items = host_.itemDefinitions();
    // The empty iterator only gives the expression a type when there are no definitions. The test
    // below checks items first, so it is not compared in that case.
    const auto found = items ? items->find(item.key()) : ItemDefinitionMap::const_iterator{};
    if (!items || found == items->end())
        return false;
    // The former item goes back before the new one is judged. A restricted item therefore leaves
    // the panel empty instead of leaving the old item in place.
    releaseListingItem();
    const ItemRecordFields fields = ReadItemRecordFields(found->second);
    if (fields.restrictionFlags[0] != 0 || fields.restrictionFlags[1] != 0 || fields.restrictionFlags[2] != 0)
    {
        showNotice(7184);
        return true;
    }
    state_.registerGroup = group;
    state_.registerSlot = slot;
    host_.markBagCellBusy(group, slot, true);
    // A stack asks how many pieces to list, and setListingCount takes the number. Until then the
    // count is 1, which is also right for a single item or when there is no trade window to ask
    // with.
    if (item.count > 1 && trade_)
        trade_->openQuantityPopup(kQuantityMarketBoardListing, address, 0, item.count);
    state_.registerCount = 1;
    // Prices are kept for the whole stack, so those entered for the former item cannot be carried
    // over to this one.
    state_.startPrice = state_.buyoutPrice = state_.deposit = 0;
    SessionLogPrintf("auction: bag %u cell %u placed for listing", unsigned(group), unsigned(slot));
    return true;
}

// Takes the number of pieces to list. Zero or less gives the item back to the bag, and more than
// 255 is cut to 255, because the count is held in one byte.
void AuctionHouse::setListingCount(std::int32_t count)
{
    if (!state_.registerOpen)
        return;
    if (count <= 0)
        releaseListingItem();
    else
        state_.registerCount = static_cast<std::uint8_t>(std::min(count, 255));
}

bool AuctionHouse::listingReady() const { return state_.open && state_.ready && !listBusy(); }

// Does the work that depends on time and on the resting pointer: it keeps the panel beside the bag
// sheet, drops collection entries that have run out, follows the pointer in open lists and
// switches the buttons. It has to run between mouse events, since a press that closes a list
// relies on the row stored here.
void AuctionHouse::update()
{
    if (!state_.open)
        return;
    if (state_.registerOpen && host_.sheetOpen() && state_.dragPanel != 2)
    {
        const auto [sheetX, sheetY] = host_.sheetOrigin();
        state_.registerX = sheetX - kAuctionPanelSize;
        state_.registerY = sheetY;
    }
    if (state_.tab == 2)
    {
        const std::int64_t offset = serverClockOffset();
        for (const std::uint8_t list : {kAuctionItemsToCollect, kAuctionMoneyToCollect})
        {
            const auto& entries = lists_.list(list);
            // Only the eight rows in view are checked, and an end time of 0 means that the entry
            // does not run out.
            const auto first = static_cast<std::size_t>(list == kAuctionItemsToCollect ? state_.scrollA : state_.scrollB);
            for (std::size_t r = first; r < entries.size() && r < first + 8; ++r)
            {
                if (entries[r].endTime != 0 && secondsUntil(entries[r].endTime, offset) <= 0)
                {
                    lists_.remove(list, entries[r].listingId);
                    // Removing an entry changes the list being walked, so the loop stops there.
                    // Further entries that have run out go in later calls, one for each list at a
                    // time.
                    break;
                }
            }
        }
    }
    if (state_.priceEntryOpen || host_.messageBoxUp() || state_.detailOpen || state_.bidPanelOpen)
        return;
    const std::int32_t rx = cursor_[0] - state_.x, ry = cursor_[1] - state_.y;
    if (state_.registerOpen)
    {
        if (state_.durationListOpen && !(trade_ && trade_->quantityPopup().isOpen()))
        {
            if (const auto row = AuctionDurationRowAt(cursor_[0] - state_.registerX, cursor_[1] - state_.registerY))
            {
                // Pointing at a duration already chooses it, and the deposit follows at once: a
                // start price of 500,000 costs 360 at index 2 and 120 at index 1.
                state_.durationIndex = *row;
                state_.deposit = AuctionDeposit(state_.startPrice, *row);
            }
        }
        return;
    }
    if (!state_.ready)
        return;
    const bool busy = listBusy();
    const std::int32_t s = state_.selectedList;
    // Buttons that act on an entry are on only while a row of the right list is selected, and the
    // collect-all and clear buttons only while their list has entries. The paging buttons 11 and
    // 12 are missing here on purpose of the replies, which set them.
    auto& on = state_.buttonEnabled;
    switch (state_.tab)
    {
    case 0:
        on[10] = !busy;
        on[6] = on[7] = on[8] = on[9] = s != -1;
        if (state_.openDropdown >= 0)
        {
            // The row under the pointer becomes the filter's value while the drop-down is open. If
            // the pointer is on no row, the last value stays.
            if (const auto row = AuctionDropdownRowAt(state_.openDropdown, rx, ry))
                (state_.openDropdown == 0 ? state_.levelMin : state_.openDropdown == 1 ? state_.levelMax : state_.grade) = *row;
        }
        break;
    case 1:
        on[23] = true;
        on[24] = s == kAuctionOwnListings;
        on[25] = on[26] = s == kAuctionOwnBids;
        break;
    case 2:
        on[27] = s == kAuctionItemsToCollect;
        on[28] = !lists_.list(kAuctionItemsToCollect).empty();
        on[29] = s == kAuctionMoneyToCollect;
        on[30] = !lists_.list(kAuctionMoneyToCollect).empty();
        break;
    case 3:
        on[31] = !busy;
        on[32] = on[33] = s != -1;
        on[34] = !lists_.list(kAuctionWatchEntries).empty();
        break;
    default: break;
    }
}

namespace
{

// Copies unit by unit, which is right only for plain ASCII such as digits and separators. Text in
// the game's encoding has to go through GameTextToWide instead.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A scroll bar over `size` rows on the track at the origin: the arrows light under the pointer
// (when `hoverable`) and the thumb shows while rows lie beyond the view.
AuctionDrawItem ScrollbarItem(const UiRect& trackRect, const ScrollGeometry& geometry, float scroll,
                              std::int32_t size, std::int32_t originX, std::int32_t originY,
                              std::int32_t mouseX, std::int32_t mouseY, bool hoverable)
{
    AuctionDrawItem bar;
    bar.kind = AuctionDrawItem::Scrollbar;
    bar.x = originX + trackRect.x;
    bar.y = originY + trackRect.y;
    bar.width = trackRect.width;
    bar.height = trackRect.height;
    // When all the rows fit, the thumb's fields are left at their defaults and no hover is set.
    if (ScrollableRows(geometry, size) > 0)
    {
        const std::int32_t along = mouseY - bar.y;
        const bool onTrack = hoverable && PointInRect(trackRect, originX, originY, mouseX, mouseY);
        bar.upHover = onTrack && along < kScrollArrowHeight;
        bar.downHover = onTrack && along > bar.height - kScrollArrowHeight;
        // Drawn inside the track between the arrows, however long the rule makes the thumb.
        const std::int32_t track = geometry.trackLength;
        std::int32_t length = ScrollThumbLength(geometry, size);
        std::int32_t offset = ScrollThumbOffset(geometry, scroll, size);
        // If the rule's thumb would fill the track, its length is taken from the share of rows in
        // view instead. With a track of 257, 17 rows in view and 20 in all, that is 257 * 17 / 20
        // = 218, and the remaining 39 pixels are spread over the scroll range.
        if (length >= track)
        {
            length = std::max(1, track * geometry.visibleRows / size);
            offset = kScrollArrowHeight +
                     static_cast<std::int32_t>(static_cast<float>(track - length) * scroll /
                                               static_cast<float>(ScrollableRows(geometry, size)));
        }
        bar.thumbLength = std::min(length, track);
        bar.thumbOffset =
            std::clamp(offset, kScrollArrowHeight, kScrollArrowHeight + track - bar.thumbLength);
    }
    return bar;
}

AuctionDrawItem TextItem(std::int32_t x, std::int32_t y, std::u16string text, std::uint32_t colour = 0xFFFFFFFF)
{
    AuctionDrawItem item;
    item.kind = AuctionDrawItem::Text;
    item.x = x;
    item.y = y;
    item.text = std::move(text);
    item.colour = colour;
    return item;
}

// The colour is chosen from the grouped text, so the same string has to be used for the colour and
// for the display.
AuctionDrawItem MoneyItem(std::int32_t x, std::int32_t y, std::uint32_t amount)
{
    const std::string text = GroupedDecimal(amount);
    return TextItem(x, y, Widen(text), PriceTextColour(text));
}

AuctionDrawItem IconItem(std::int32_t x, std::int32_t y, std::int32_t size, std::uint8_t type, std::uint8_t id,
                         std::uint8_t count)
{
    AuctionDrawItem item;
    item.kind = AuctionDrawItem::Icon;
    item.x = x;
    item.y = y;
    item.width = item.height = size;
    item.itemType = type;
    item.itemTypeId = id;
    item.count = count;
    return item;
}

AuctionDrawItem RectItem(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour)
{
    AuctionDrawItem item;
    item.kind = AuctionDrawItem::Rect;
    item.x = x;
    item.y = y;
    item.width = w;
    item.height = h;
    item.colour = colour;
    return item;
}

} // namespace

namespace
{

// The board's close and tab buttons and the current tab's own buttons, check boxes included.
std::vector<std::uint8_t> BoardButtons(std::int32_t tab)
{
    // Ids 1 to 5 are on the board whatever the tab; tab 2 adds 27 to 30 to them. view uses this
    // list rather than VisibleAuctionButtons, so the board's buttons are still drawn while a panel
    // is open.
    std::vector<std::uint8_t> ids{1, 2, 3, 4, 5};
    const auto range = [&](std::uint8_t first, std::uint8_t last)
    {
        for (std::uint8_t id = first; id <= last; ++id)
            ids.push_back(id);
    };
    switch (tab)
    {
    case 0:
        range(6, 22);
        break;
    case 1:
        range(23, 26);
        break;
    case 2:
        range(27, 30);
        break;
    case 3:
        range(31, 34);
        break;
    default:
        break;
    }
    return ids;
}

} // namespace

// Builds the visible rows of the tab's lists and, if hover is given, finds the item whose tooltip
// belongs under the pointer. hover may be null. An open panel stops the board's rows from giving
// tooltips, and the panel's gem sockets take their place.
void AuctionHouse::pushRows(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY, AuctionBoardHover* hover)
{
    const ItemDefinitionMap* items = host_.itemDefinitions();
    const std::int64_t offset = serverClockOffset();
    const bool panel = state_.detailOpen || state_.bidPanelOpen || state_.registerOpen;
    const std::int32_t sides = state_.tab == 1 || state_.tab == 2 ? 2 : 1;
    const auto digits = [](std::uint64_t value) { return Widen(std::to_string(value)); };
    const auto listed = [&](std::uint8_t list, std::uint32_t id) { return lists_.find(list, id) != nullptr; };
    for (std::int32_t side = 0; side < sides; ++side)
    {
        const std::uint8_t list = AuctionListOf(state_.tab, side);
        const auto& entries = lists_.list(list);
        float& scroll = side == 0 ? state_.scrollA : state_.scrollB;
        const MarketListLayout layout = MarketLayout(state_.tab, side == 1);
        const auto size = static_cast<std::int32_t>(entries.size());
        // The list's scroll bar: arrows lit under the pointer while rows lie beyond the view.
        AuctionDrawItem bar = ScrollbarItem(layout.scrollbar, layout.scroll, scroll, size, state_.x, state_.y,
                                            mouseX, mouseY, !panel);
        v.items.push_back(std::move(bar));
        // The scroll offset is a float and is cut to a whole row, so 2.7 starts with row 2.
        // listClick cuts it the same way, which keeps the drawn row and the picked row equal.
        const auto first = static_cast<std::size_t>(scroll);
        for (std::size_t r = first; r < entries.size() && v.rows[side].size() < static_cast<std::size_t>(AuctionVisibleRows(state_.tab)); ++r)
        {
            const AuctionEntry& e = entries[r];
            const bool money = list == kAuctionMoneyToCollect;
            const ItemDefinition* definition = nullptr;
            // Money entries are not looked up as items. They keep an empty name and no definition,
            // so the colour, the level and the icon test further down pass them by.
            if (items && !money)
                if (const auto found = items->find(static_cast<std::uint16_t>(e.item.itemType << 8 | e.item.itemTypeId));
                    found != items->end())
                    definition = &found->second;
            AuctionRowView row;
            row.name = money ? std::u16string() : itemName(e.item.itemType, e.item.itemTypeId);
            row.listingId = e.listingId;
            row.currentPrice = e.currentPrice;
            row.buyoutPrice = e.buyoutPrice;
            row.state = e.state;
            row.count = e.item.count;
            if (!money)
            {
                row.itemType = e.item.itemType;
                row.itemTypeId = e.item.itemTypeId;
            }
            row.selected = state_.selectedList == list && state_.selectedRow == static_cast<std::int32_t>(r);
            // No remaining-time text means that the time is up, and the row then shows a red 0.
            if (const auto left = RemainingTimeText(secondsUntil(e.endTime, offset)))
                row.timeLeft = left->text, row.timeColour = left->colour;
            else
                row.timeLeft = u"0", row.timeColour = 0xFFFF0000;
            if (definition)
            {
                const ItemRecordFields fields = ReadItemRecordFields(*definition);
                row.nameColour = AuctionGradeColour(fields.grade);
                if (list == kAuctionSearchResults || list == kAuctionWatchEntries)
                    row.level = ItemKindOfType(e.item.itemType) == 30 ? u"0" : digits(fields.requiredLevel);
            }
            const auto tag = [&](std::uint16_t message, std::uint32_t colour)
            {
                row.tag = host_.messageText(message);
                row.tagColour = colour;
            };
            if (list == kAuctionSearchResults)
            {
                // The player's own listings and the auctions bid on are marked in the results.
                if (listed(kAuctionOwnListings, e.listingId))
                    tag(7054, 0xFFFFFFFF);
                else if (listed(kAuctionOwnBids, e.listingId))
                    tag(7055, 0xFFFFFFFF);
            }
            else if (list == kAuctionItemsToCollect && e.state <= 2)
                tag(e.state == 0 ? 7046 : e.state == 1 ? 7049 : 7056, e.state == 0 ? 0xFFFFFF00 : 0xFF0000FF);
            else if (money)
                tag(e.state == 0 ? 7048 : 7047, e.state == 0 ? 0xFFFFFF00 : 0xFF0000FF);
            // The amounts' words: the bid and the buyout, or for money the amount, or for a sale
            // still running its price and the amount due.
            if (!money)
                row.priceLabel = host_.messageText(7041), row.buyoutLabel = host_.messageText(7042);
            else if (e.state != 0)
                row.priceLabel = host_.messageText(7043);
            else
                row.buyoutLabel = host_.messageText(7044), row.priceLabel = host_.messageText(7045);
            if (showIdLines)
            {
                const std::string line = (money ? "MoneyID : " : "MarketID : ") + std::to_string(e.listingId);
                row.idLine = Widen(line);
            }
            // The pointer on a row's icon shows the item's tooltip.
            const auto k = static_cast<std::int32_t>(v.rows[side].size());
            if (!money && definition && !panel && hover && RowIconAt(state_.tab, side, k, mouseX - state_.x, mouseY - state_.y))
            {
                hover->tooltipItem = AuctionEntryItem(e);
                // Search results and the player's own listings hand over the whole entry in
                // addition to the item.
                if (list == kAuctionSearchResults || list == kAuctionOwnListings)
                {
                    hover->hoveredEntry = e;
                    hover->hasHoveredEntry = true;
                }
            }
            v.rows[side].push_back(std::move(row));
        }
    }
    // A filled socket of the detail panel shows its gem's tooltip.
    if (state_.detailOpen && hover && items)
    {
        const AuctionEntry& e = state_.detailEntry;
        const auto found = items->find(static_cast<std::uint16_t>(e.item.itemType << 8 | e.item.itemTypeId));
        const std::int32_t kind = ItemKindOfType(e.item.itemType);
        if (found != items->end() && kind != 30 && kind != 95)
        {
            // At most six sockets are read, whatever the item's record says. Each square is 16
            // pixels wide in steps of 20, so socket 2 spans 52 to 68. pushPanel draws them at the
            // same places, and the two must be changed together.
            const std::int32_t sockets = std::min<std::int32_t>(ReadItemRecordFields(found->second).socketCount, 6);
            const std::int32_t px = mouseX - state_.detailX, py = mouseY - state_.detailY;
            for (std::int32_t i = 0; i < sockets; ++i)
            {
                const std::uint8_t gem = e.item.gems[static_cast<std::size_t>(i)];
                if (gem != 0 && px >= 12 + 20 * i && px <= 28 + 20 * i && py >= 341 && py <= 357)
                {
                    // A gem is stored as a bare id. A single item of type 30 is made from it so
                    // that the ordinary item tooltip can show it.
                    InventoryItem item;
                    item.occupied = true;
                    item.type = 30;
                    item.typeId = gem;
                    item.count = 1;
                    hover->tooltipItem = item;
                }
            }
        }
    }
}

// Adds the given buttons with the look each should have now. It is called once for the board's ids
// and again for a panel's, and the later call comes to lie on top.
void AuctionHouse::pushButtons(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY,
                               const std::vector<std::uint8_t>& ids)
{
    const bool panel = state_.detailOpen || state_.bidPanelOpen || state_.registerOpen;
    const bool blocked = inputBlocked();
    for (const std::uint8_t id : ids)
    {
        // The check boxes are drawn only while set.
        if ((id == 16 && !state_.sortOption1) || (id == 17 && !state_.sortOption2))
            continue;
        const bool mainButton = id <= 34;
        // A message box or the price entry stops hovering everywhere. The board's buttons, ids up
        // to 34, also need that no panel is open and that no answer is awaited; the close button
        // is exempt from the wait.
        const bool mayHover = !blocked && (!mainButton || (!panel && (state_.ready || id == 1)));
        const bool hovered = mayHover && AuctionButtonHit(state_, id, mouseX, mouseY);
        const bool active = (id >= 2 && id <= 5 && state_.tab == id - 2) ||
                            (id >= 18 && id <= 22 && state_.category == id - 18);
        // The states are 0 plain, 1 under the pointer, 2 pressed, 3 active and 4 disabled.
        // Disabled wins over all, and the pointer wins over active, so the current tab's button
        // still lights up. A pressed button looks pressed only while the pointer is on it.
        std::uint8_t buttonState = 0;
        if (!AuctionButtonEnabled(state_, id))
            buttonState = 4;
        else if (hovered)
            buttonState = state_.pressedButton == id ? 2 : 1;
        else if (active)
            buttonState = 3;
        const auto [x, y] = AuctionButtonOrigin(state_, id);
        const AuctionButtonPlace place = AuctionButtonEntry(id);
        AuctionDrawItem item;
        item.kind = AuctionDrawItem::Button;
        item.x = x;
        item.y = y;
        item.width = place.width;
        item.height = place.height;
        item.buttonId = id;
        item.buttonState = buttonState;
        item.style = static_cast<std::uint8_t>(AuctionButtonStyle(id));
        item.text = std::u16string(AuctionButtonLabel(id));
        item.active = active;
        v.items.push_back(std::move(item));
    }
}

// Draws the one panel that is on top, chosen in the same order as for input. Items are added from
// back to front: background, buttons, then the contents, so the order of the calls decides what
// covers what.
void AuctionHouse::pushPanel(AuctionHouseView& v, std::int32_t mouseX, std::int32_t mouseY)
{
    // A panel's buttons lie on its background, over the board.
    const auto background = [&](const AuctionDrawItem& panel)
    {
        v.items.push_back(panel);
        pushButtons(v, mouseX, mouseY, VisibleAuctionButtons(state_));
    };
    const ItemDefinitionMap* items = host_.itemDefinitions();
    const auto definition = [&](std::uint8_t type, std::uint8_t id) -> const ItemDefinition*
    {
        if (!items)
            return nullptr;
        const auto found = items->find(static_cast<std::uint16_t>(type << 8 | id));
        return found == items->end() ? nullptr : &found->second;
    };
    const auto nameItem = [&](std::int32_t x, std::int32_t y, std::uint8_t type, std::uint8_t id, std::uint8_t count)
    {
        const ItemDefinition* found = definition(type, id);
        if (!found)
            return;
        v.items.push_back(IconItem(x + 25, y + 46, 32, type, id, count));
        v.items.push_back(TextItem(x + 62, y + 46, itemName(type, id),
                                   AuctionGradeColour(ReadItemRecordFields(*found).grade)));
    };
    AuctionDrawItem panel;
    panel.kind = AuctionDrawItem::Panel;
    if (state_.detailOpen)
    {
        const std::int32_t x = state_.detailX, y = state_.detailY;
        panel.panel = 19;
        panel.x = x, panel.y = y, panel.width = kAuctionPanelSize, panel.height = kAuctionDetailHeight;
        background(panel);
        const AuctionEntry& e = state_.detailEntry;
        // The labels follow the list the entry was opened from, not the tab or the selection of
        // the moment. Collected items show no prices, money shows its amount, and other entries
        // show the bid and the buyout.
        const bool collection = state_.detailList == kAuctionItemsToCollect || state_.detailList == kAuctionMoneyToCollect;
        v.items.push_back(TextItem(x + 14, y + 370, host_.messageText(collection ? 7050 : 7053)));
        // The end time reads in the colour of the time left: red once it has run out.
        const std::optional<RemainingTime> left = RemainingTimeText(secondsUntil(e.endTime, serverClockOffset()));
        v.items.push_back(TextItem(x + 94, y + 370, Widen(state_.detailSubtitle), left ? left->colour : 0xFFFF0000));
        if (state_.detailList == kAuctionMoneyToCollect)
        {
            v.items.push_back(TextItem(x + 14, y + 385, host_.messageText(7045)));
            v.items.push_back(MoneyItem(x + 94, y + 385, e.currentPrice));
            if (e.state == 0)
            {
                v.items.push_back(TextItem(x + 14, y + 400, host_.messageText(7051)));
                v.items.push_back(MoneyItem(x + 94, y + 400, AuctionCommission(e.buyoutPrice)));
                v.items.push_back(TextItem(x + 14, y + 415, host_.messageText(7052)));
                v.items.push_back(MoneyItem(x + 94, y + 415, e.currentPrice - e.buyoutPrice + AuctionCommission(e.buyoutPrice)));
            }
        }
        else if (state_.detailList != kAuctionItemsToCollect)
        {
            v.items.push_back(TextItem(x + 14, y + 385, host_.messageText(7041)));
            v.items.push_back(MoneyItem(x + 94, y + 385, e.currentPrice));
            v.items.push_back(TextItem(x + 14, y + 400, host_.messageText(7042)));
            v.items.push_back(MoneyItem(x + 94, y + 400, e.buyoutPrice));
        }
        // The description's scroll bar, which the panel's press and wheel already work.
        v.items.push_back(ScrollbarItem(kDetailTrack, kDetailScroll, state_.detailScroll,
                                        state_.detailLineCount, x, y, mouseX, mouseY, true));
        if (definition(e.item.itemType, e.item.itemTypeId))
            v.items.push_back(
                IconItem(x + 112, y + 32, 32, e.item.itemType, e.item.itemTypeId, e.item.count));
        // Lines carry their row in the whole text, and the scroll offset is taken off it. With an
        // offset of 4, the line in row 6 lands in row 2, at 83 + 30 = 113 pixels below the panel's
        // top.
        const std::int32_t first = static_cast<std::int32_t>(state_.detailScroll);
        for (const AuctionDetailLine& line : state_.detailLines)
        {
            const std::int32_t row = line.row - first;
            if (row >= 0 && row <= 16 && !line.text.empty())
                v.items.push_back(TextItem(x + line.x + 23, y + 83 + 15 * row, GameTextToWide(line.text), line.colour));
        }
        const std::int32_t kind = ItemKindOfType(e.item.itemType);
        if (const ItemDefinition* found = definition(e.item.itemType, e.item.itemTypeId); found && kind != 30 && kind != 95)
        {
            const std::int32_t sockets = std::min<std::int32_t>(ReadItemRecordFields(*found).socketCount, 6);
            for (std::int32_t i = 0; i < sockets; ++i)
            {
                // An empty socket is drawn as a black square, so the number of sockets can be seen
                // even without gems.
                const std::uint8_t gem = e.item.gems[static_cast<std::size_t>(i)];
                if (gem != 0)
                    v.items.push_back(IconItem(x + 12 + 20 * i, y + 341, 16, 30, gem, 1));
                else
                    v.items.push_back(RectItem(x + 12 + 20 * i, y + 341, 16, 16, 0xFF000000));
            }
        }
    }
    else if (state_.bidPanelOpen)
    {
        const std::int32_t x = state_.bidPanelX, y = state_.bidPanelY;
        panel.panel = 15;
        panel.x = x, panel.y = y, panel.width = panel.height = kAuctionPanelSize;
        background(panel);
        nameItem(x, y, state_.bidEntry.item.itemType, state_.bidEntry.item.itemTypeId, state_.bidEntry.item.count);
        v.items.push_back(MoneyItem(x + 100, y + 90, state_.bidEntry.currentPrice));
        v.items.push_back(MoneyItem(x + 100, y + 116, state_.bidEntry.buyoutPrice));
        v.items.push_back(MoneyItem(x + 100, y + 144, state_.bidAmount));
    }
    else if (state_.registerOpen)
    {
        const std::int32_t x = state_.registerX, y = state_.registerY;
        panel.panel = 17;
        panel.x = x, panel.y = y, panel.width = panel.height = kAuctionPanelSize;
        background(panel);
        WorldState* world = host_.world();
        // The placed item is read from the bag on each draw instead of being kept as a copy. If
        // the cell has been emptied, its icon and name disappear. The item is copied under the
        // lock, which is then released before the drawing.
        if (state_.registerSlot != 255 && state_.registerGroup < 6 && state_.registerSlot < 24 && world)
        {
            InventoryItem item;
            {
                std::lock_guard<std::mutex> lock(world->mutex);
                item = world->inventory.at(state_.registerGroup, state_.registerSlot);
            }
            if (item.occupied)
                nameItem(x, y, item.type, item.typeId, state_.registerCount);
        }
        v.items.push_back(MoneyItem(x + 100, y + 90, state_.startPrice));
        v.items.push_back(MoneyItem(x + 100, y + 120, state_.buyoutPrice));
        v.items.push_back(MoneyItem(x + 100, y + 172, state_.deposit));
        const std::u16string hours = host_.messageText(7036), days = host_.messageText(7037);
        v.items.push_back(TextItem(x + 100, y + 144, AuctionDurationText(state_.durationIndex, hours, days)));
        if (state_.durationListOpen)
        {
            v.items.push_back(RectItem(x + 85, y + 159, 100, 55, 0x80484848));
            for (std::int32_t i = 0; i < 3; ++i)
                v.items.push_back(TextItem(x + 100, y + 164 + 15 * i, AuctionDurationText(i, hours, days),
                                           i == state_.durationIndex ? 0xFFFF00FF : 0xFFFFFFFF));
        }
    }
    // A width of 0 means that no branch above drew a panel, and the view's panel rectangle is left
    // as it was.
    if (panel.width != 0)
        v.panelRect = {panel.x, panel.y, panel.width, panel.height};
}

// Builds the complete record for one frame from the state and the lists. A closed window returns
// the record with its defaults. Rows, board buttons, filters and drop-downs come first and the
// panel last, so that it covers them; the price entry has its own fields instead of draw items.
AuctionHouseView AuctionHouse::view(std::int32_t mouseX, std::int32_t mouseY, AuctionBoardHover* hover)
{
    AuctionHouseView v;
    if (!state_.open)
        return v;
    v.visible = true;
    v.x = state_.x;
    v.y = state_.y;
    v.tab = state_.tab;
    v.ready = state_.ready;
    v.money = playerMoney();
    v.priceLine = priceHistoryText_;
    v.nameFilter = state_.nameFilter;
    v.previousPage = state_.buttonEnabled[11];
    v.nextPage = state_.buttonEnabled[12];
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    pushRows(v, mouseX, mouseY, hover);
    // The board's own buttons stay drawn under an open panel, without hover.
    pushButtons(v, mouseX, mouseY, BoardButtons(state_.tab));
    const std::int32_t X = state_.x, Y = state_.y;
    if (state_.tab == 0)
    {
        // The filters, the open category's rows and an open drop-down.
        v.items.push_back(TextItem(X + 175, Y + 70, Widen(std::to_string(state_.levelMin * 10))));
        v.items.push_back(TextItem(X + 248, Y + 70, Widen(std::to_string(state_.levelMax * 10))));
        v.items.push_back(TextItem(X + 340, Y + 70, host_.messageText(7000u + static_cast<std::uint32_t>(state_.grade)),
                                   AuctionGradeColour(static_cast<std::uint8_t>(AuctionGradeColourIndex(state_.grade)))));
        if (state_.category >= 0)
        {
            const AuctionSubcategoryRange range = AuctionSubcategories(state_.category);
            // Subcategories are listed beneath their category's button. For category 2 the row
            // with i = 1 stands at 50 + 160 + 22 = 232 pixels below the board's top.
            for (std::int32_t i = 0; i < range.rows; ++i)
                v.items.push_back(TextItem(X + 48, Y + 25 * state_.category + 160 + 22 * i,
                                           host_.messageText(AuctionSubcategoryMessageId(range.first + i)),
                                           i == state_.subcategory ? 0xFFFFCC33 : 0xFFFFFFFF));
        }
        if (state_.openDropdown >= 0)
        {
            const std::int32_t d = state_.openDropdown;
            const auto box = AuctionDropdownBox(d);
            v.items.push_back(RectItem(X + box[0], Y + box[1], box[2], box[3], 0x80484848));
            // The value in force is picked out in its own colour. As update changes it while the
            // pointer moves over the list, the highlight follows the pointer.
            const std::int32_t current = d == 0 ? state_.levelMin : d == 1 ? state_.levelMax : state_.grade;
            for (std::int32_t i = 0; i < AuctionDropdownRowCount(d); ++i)
            {
                const auto at = AuctionDropdownRowOrigin(d, i);
                const std::uint32_t colour =
                    i == current ? 0xFFFF00FF
                    : d == 2     ? AuctionGradeColour(static_cast<std::uint8_t>(AuctionGradeColourIndex(i)))
                                 : 0xFFFFFFFF;
                v.items.push_back(TextItem(X + at[0], Y + at[1],
                                           d == 2 ? host_.messageText(7000u + static_cast<std::uint32_t>(i))
                                                  : Widen(std::to_string(10 * i)),
                                           colour));
            }
        }
    }
    pushPanel(v, mouseX, mouseY);
    if (state_.priceEntryOpen)
    {
        v.priceOpen = true;
        v.priceX = state_.priceEntryX;
        v.priceY = state_.priceEntryY;
        v.priceEditing = state_.priceEntryEditing;
        v.priceText = state_.priceText;
        const std::int32_t px = mouseX - state_.priceEntryX, py = mouseY - state_.priceEntryY;
        // A part shows as pressed, 2, only while the pointer is still on it, and otherwise as 1 or
        // 0. This matches mouseUp, which ignores a release beside the part.
        const auto partState = [](bool over, bool pressed) { return over ? (pressed ? 2 : 1) : 0; };
        v.priceOkState = partState(AuctionPriceOkAt(px, py), state_.okPressed);
        v.priceCancelState = partState(AuctionPriceCancelAt(px, py), state_.cancelPressed);
        v.priceCloseState = partState(AuctionPriceCloseAt(px, py), state_.closePressed);
    }
    return v;
}

} // namespace native
