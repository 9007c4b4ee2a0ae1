#include "client/features/trade/auction_house.h"

#include "client/foundation/session_log.h"
#include "client/foundation/game_text.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/world_requests.h"
#include "client/world/world_state.h"

#include <chrono>
#include <mutex>
#include <cmath>

namespace native
{
namespace
{

constexpr std::int32_t kBoardWidth = 740;
constexpr std::int32_t kBoardHeight = 600;

// The parts of the board (relative to its corner) that take a press.
enum AuctionBoardPart : std::int32_t
{
    kBoardPartNone = 0,
    kBoardPartClose = 1,
    kBoardPartTab0 = 2, // 2..5
    kBoardPartSearch = 10,
    kBoardPartPrevious = 11,
    kBoardPartNext = 12,
    kBoardPartLeftAction = 13,
    kBoardPartRightAction = 14,
    kBoardPartRowFirst = 100, // 100 + side * 50 + row
};

bool InBoardRect(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry, std::int32_t w, std::int32_t h)
{
    return x >= rx && x <= rx + w && y >= ry && y <= ry + h;
}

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

std::int32_t AuctionVisibleRows(std::int32_t tab) { return tab == 0 ? 7 : 8; }

// The row of a tab's list under a point (tab 0 and 3: one list; 1 and 2: two side by side).
bool AuctionRowAt(std::int32_t tab, std::int32_t side, std::int32_t i, std::int32_t x, std::int32_t y)
{
    const std::int32_t h = 51 * i;
    if (tab == 0 || tab == 3)
        return side == 0 && x >= 155 && x <= 712 && y >= 124 + h && y <= 175 + h;
    const bool inX = side == 0 ? x >= 14 && x <= 359 : x >= 373 && x <= 712;
    return inX && y >= 131 + h && y <= 191 + h;
}

} // namespace

std::uint32_t AuctionMinimumRaise(std::uint32_t amount)
{
    return amount + static_cast<std::uint32_t>(static_cast<double>(amount) * 0.05);
}

std::uint32_t AuctionCommission(std::uint32_t amount)
{
    return static_cast<std::uint32_t>(static_cast<double>(amount) * 0.02);
}

std::uint32_t AuctionDeposit(std::uint32_t startPrice, std::int32_t durationIndex)
{
    static constexpr double kHours[] = {7, 24, 72};
    const double hours = kHours[durationIndex < 0 ? 0 : durationIndex > 2 ? 2 : durationIndex];
    return static_cast<std::uint32_t>(std::ceil(static_cast<double>(startPrice) / 500000.0) * hours * 5.0);
}

std::string FormatPriceHistory(const PriceHistoryRecord& record)
{
    if (record.soldCount == 0)
        return {};
    return "30 days: average " + std::to_string(record.averagePrice) + ", lowest " + std::to_string(record.lowestPrice) +
           " each (" + std::to_string(record.soldCount) + " sold)";
}

std::string FormatAuctionThousands(std::uint32_t value)
{
    std::string digits = std::to_string(value);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::array<std::int32_t, 2> AuctionWindowDefaultOrigin(std::int32_t width, std::int32_t height)
{
    return {width / 2 - 370, height / 2 - 300 + (height == 768 ? 20 : 0)};
}

double SteadySeconds()
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) /
           1.0e9;
}

void AuctionHouse::resetState()
{
    state_ = AuctionHouseState{};
    pressed_ = 0;
}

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
    lists_.clear(kAuctionSearchResults);
    lists_.clear(kAuctionWatchEntries);
    resetState();
    SessionLogPrintf("auction: house closed");
}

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

bool AuctionHouse::listBusy() const
{
    return !state_.ready || state_.requestTime + 0.5 > SteadySeconds();
}

std::uint32_t AuctionHouse::playerMoney()
{
    WorldState* world = host_.world();
    if (!world)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->ownStatus.money;
}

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

void AuctionHouse::runAction(std::int32_t code)
{
    const AuctionEntry* entry = selectedEntry();
    switch (code)
    {
    case 6:
    {
        const std::array<std::uint8_t, 5> criteria{
            AuctionSortByte(state_.sortOption1, state_.sortOption2), AuctionLevelMinByte(state_.levelMin),
            AuctionLevelMaxByte(state_.levelMax), AuctionCategoryCode(state_.category, state_.subcategory),
            AuctionGradeByte(state_.grade)};
        queueRequest(BuildAuctionSearch(criteria, state_.nameFilter), true);
        break;
    }
    case 7:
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
            state_.detailEntry = *entry;
            state_.detailList = state_.selectedList;
            state_.detailOpen = true;
            host_.playUiSound(1);
        }
        break;
    case 11:
        if (entry)
        {
            state_.bidEntry = *entry;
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
            const std::string price = FormatAuctionThousands(entry->buyoutPrice);
            text = ReplaceAllPlaceholdersWide(text, u"<b>", std::u16string(price.begin(), price.end()));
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
            state_.pendingListRequest = 0;
            queueRequest(BuildAuctionIdRequest(kAuctionCollectItem, entry->listingId), false);
        }
        break;
    case 17:
        if (!lists_.list(kAuctionItemsToCollect).empty())
        {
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

void AuctionHouse::showNotice(std::uint16_t id)
{
    state_.pendingListRequest = 0;
    if (host_.messageBoxUp())
        host_.closeMessageBoxOfKinds({kPromptAuctionBuyNow, kPromptAuctionCancel, kPromptAuctionClearWatch});
    if (!host_.messageBoxUp())
    {
        host_.chatLine(kRefusalChannel, host_.messageText(id));
        host_.playUiSound(kRefusalSound);
    }
}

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
        try
        {
            const std::uint32_t money = playerMoney();
            applyReplyEffects(ApplyAuctionReply(lists_, reply, state_.open, state_.tab, state_.pendingListRequest, money));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("auction: reply 0x%04X skipped: %s", reply.opcode, error.what());
        }
    }
}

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
    if (outcome.hasPreviousPage && state_.open)
        state_.buttonEnabled[11] = outcome.previousPage != 0;
    if (outcome.hasNextPage && state_.open)
        state_.buttonEnabled[12] = outcome.nextPage != 0;
    WorldState* world = host_.world();
    if (world && (outcome.hasMoney || outcome.hasRemoval || outcome.hasAddition))
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        if (outcome.hasMoney)
        {
            world->ownStatus.money = outcome.money;
            ++world->ownStatus.revision;
        }
        AuthoritativeInventory& inventory = world->inventory;
        if (outcome.hasRemoval && outcome.removeGroup < 6 && outcome.removeSlot < 24)
        {
            InventoryItem& item = inventory.at(outcome.removeGroup, outcome.removeSlot);
            if (item.occupied)
            {
                if (item.count == outcome.removeCount)
                    item.occupied = false;
                else
                    item.count = static_cast<std::uint8_t>(item.count - outcome.removeCount);
            }
            ++inventory.revision;
            if (outcome.removeGroup == 0)
                ++inventory.equipmentChanges;
        }
        if (outcome.hasAddition && outcome.addGroup < 6 && outcome.addSlot < 24)
        {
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
            if (!name.empty())
                text = ReplaceAllPlaceholdersWide(text, u"<i>", name);
        }
        if (notice.hasValue)
        {
            std::string amount;
            if (notice.messageId == 53)
            {
                const auto signedValue = static_cast<std::int32_t>(notice.value);
                amount = (signedValue < 0 ? "-" : "") +
                         FormatAuctionThousands(static_cast<std::uint32_t>(signedValue < 0 ? -static_cast<std::int64_t>(signedValue) : signedValue));
            }
            else
                amount = FormatAuctionThousands(notice.value);
            text = ReplaceAllPlaceholdersWide(text, u"<b>", std::u16string(amount.begin(), amount.end()));
        }
        host_.chatLine(notice.chatKind, text);
    }
    if (outcome.followUp)
        queueRequest(*outcome.followUp, false);
    if (outcome.hasNotice && state_.open)
        showNotice(outcome.noticeId);
}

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
        if (current && priceHistoryItem_ && *priceHistoryItem_ == *current && record.itemType == (*current)[0] &&
            record.itemTypeId == (*current)[1])
            priceHistoryText_ = FormatPriceHistory(record);
    }
    world->priceHistoryEntries.clear();
    if (current != priceHistoryItem_)
    {
        priceHistoryItem_ = current;
        priceHistoryText_.clear();
        if (current && (world->serverFeatureMask & 0x0002) != 0)
            world->outgoingPackets.push_back(BuildPriceHistoryRequest((*current)[0], (*current)[1]));
    }
}

std::int32_t AuctionHouse::pressedPart(std::int32_t x, std::int32_t y) const
{
    if (InBoardRect(x, y, 710, 6, 22, 22))
        return kBoardPartClose;
    for (std::int32_t t = 0; t < 4; ++t)
    {
        if (InBoardRect(x, y, 20 + 110 * t, 34, 104, 24))
            return kBoardPartTab0 + t;
    }
    if (state_.tab == 0 && InBoardRect(x, y, 600, 66, 110, 24))
        return kBoardPartSearch;
    if (state_.tab == 0 && InBoardRect(x, y, 520, 540, 90, 24))
        return kBoardPartPrevious;
    if (state_.tab == 0 && InBoardRect(x, y, 620, 540, 90, 24))
        return kBoardPartNext;
    if (state_.tab >= 1 && InBoardRect(x, y, 20, 560, 150, 24))
        return kBoardPartLeftAction;
    if (state_.tab >= 1 && InBoardRect(x, y, 380, 560, 150, 24))
        return kBoardPartRightAction;
    const std::int32_t sides = state_.tab == 1 || state_.tab == 2 ? 2 : 1;
    for (std::int32_t side = 0; side < sides; ++side)
    {
        for (std::int32_t i = 0; i < AuctionVisibleRows(state_.tab); ++i)
        {
            if (AuctionRowAt(state_.tab, side, i, x, y))
                return kBoardPartRowFirst + side * 50 + i;
        }
    }
    return kBoardPartNone;
}

bool AuctionHouse::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const std::int32_t rx = x - state_.x, ry = y - state_.y;
    if (rx < 0 || ry < 0 || rx > kBoardWidth || ry > kBoardHeight)
        return false;
    pressed_ = pressedPart(rx, ry);
    if (pressed_ >= kBoardPartRowFirst && state_.ready)
    {
        const std::int32_t side = (pressed_ - kBoardPartRowFirst) / 50;
        const std::int32_t row =
            (pressed_ - kBoardPartRowFirst) % 50 + static_cast<std::int32_t>(side == 0 ? state_.scrollA : state_.scrollB);
        const std::uint8_t list = AuctionListOf(state_.tab, side);
        if (static_cast<std::size_t>(row) < lists_.list(list).size())
            select(list, row);
        pressed_ = 0;
    }
    return true;
}

bool AuctionHouse::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const std::int32_t part = pressed_;
    pressed_ = 0;
    const std::int32_t rx = x - state_.x, ry = y - state_.y;
    const bool inside = rx >= 0 && ry >= 0 && rx <= kBoardWidth && ry <= kBoardHeight;
    if (part == 0 || pressedPart(rx, ry) != part)
        return inside;
    if (part == kBoardPartClose)
    {
        host_.playUiSound(1);
        closeRequested_ = true;
        return true;
    }
    if (!state_.ready)
        return true;
    if (part >= kBoardPartTab0 && part < kBoardPartTab0 + 4)
        selectTab(part - kBoardPartTab0);
    else if (part == kBoardPartSearch && !listBusy())
        runAction(6);
    else if (part == kBoardPartPrevious && !listBusy() && state_.buttonEnabled[11])
        runAction(7);
    else if (part == kBoardPartNext && !listBusy() && state_.buttonEnabled[12])
        runAction(8);
    else if (part == kBoardPartLeftAction)
        runAction(state_.tab == 1 ? 11 : state_.tab == 2 ? 17 : 20);
    else if (part == kBoardPartRightAction)
        runAction(state_.tab == 1 ? 12 : state_.tab == 2 ? 19 : 22);
    return true;
}

bool AuctionHouse::character(char16_t code)
{
    if (!state_.open || state_.tab != 0 || host_.messageBoxUp())
        return false;
    if (code == 8)
    {
        if (!state_.nameFilter.empty())
            state_.nameFilter.pop_back();
        return true;
    }
    if (code == 13)
    {
        if (state_.ready && !listBusy())
            runAction(6);
        return true;
    }
    if (code < 32)
        return true;
    const std::string text = WideToGameText(std::u16string(1, code));
    if (state_.nameFilter.size() + text.size() <= 14)
        state_.nameFilter += text;
    return true;
}

AuctionHouseView AuctionHouse::view(std::int32_t mouseX, std::int32_t mouseY)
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
    const std::int32_t sides = state_.tab == 1 || state_.tab == 2 ? 2 : 1;
    for (std::int32_t side = 0; side < sides; ++side)
    {
        const std::uint8_t list = AuctionListOf(state_.tab, side);
        const auto& entries = lists_.list(list);
        const auto first = static_cast<std::size_t>(side == 0 ? state_.scrollA : state_.scrollB);
        for (std::size_t r = first; r < entries.size() && v.rows[side].size() < static_cast<std::size_t>(AuctionVisibleRows(state_.tab)); ++r)
        {
            const AuctionEntry& e = entries[r];
            AuctionRowView row;
            row.name = list == kAuctionMoneyToCollect ? std::u16string() : itemName(e.item.itemType, e.item.itemTypeId);
            row.listingId = e.listingId;
            row.currentPrice = e.currentPrice;
            row.buyoutPrice = e.buyoutPrice;
            row.state = e.state;
            row.count = e.item.count;
            if (list != kAuctionMoneyToCollect)
            {
                row.itemType = e.item.itemType;
                row.itemTypeId = e.item.itemTypeId;
            }
            row.selected = state_.selectedList == list && state_.selectedRow == static_cast<std::int32_t>(r);
            v.rows[side].push_back(std::move(row));
        }
    }
    return v;
}

} // namespace native
