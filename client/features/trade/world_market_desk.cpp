/*
 * Runs the auction board, the stall window and the cape window beside the NPC dialogs. Input, NPC
 * replies and confirmed prompts are offered to these windows first, and what they do not take goes
 * on to next_. The per-frame update drains the auction's replies, places a bag item waiting to be
 * listed and turns queued stall notices into chat lines. The trade's service kind decides whether
 * an open board may stay, so both ways of opening it set that kind.
 */
#include "client/features/trade/world_market_desk.h"

#include "client/features/items/item_tooltip.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/features/trade/world_requests.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{

// The name goes in before the number, so a "<b>" inside an item name would be filled as well.
std::u16string MarketNoticeText(const MarketNotice& notice, std::u16string text, const std::u16string& itemName)
{
    if (notice.hasItem)
        text = ReplaceAllPlaceholdersWide(std::move(text), u"<p>", itemName);
    if (notice.hasNumber)
    {
        const std::string amount = GroupedDecimal(notice.number);
        // Each char is widened on its own, which is right only for ASCII such as digits and
        // separators.
        text = ReplaceAllPlaceholdersWide(std::move(text), u"<b>", std::u16string(amount.begin(), amount.end()));
    }
    return text;
}

// A listing still waiting is not cleared here; the next update drops it because the board is
// closed.
void MarketDesk::enterWorld()
{
    auction_.close();
    auction_.enterWorld();
}

// The order matters: replies are drained before the pending listing is tried, so an answer that
// makes the board ready is used in the same frame.
void MarketDesk::update(float seconds)
{
    // Another service window took the NPC's place (a board a reply opened has no NPC's).
    if (auction_.state().open && trade_.serviceKind() != kServiceAuction && trade_.serviceKind() != kServiceNone)
        auction_.close();
    auction_.drainReplies();
    auction_.update();
    auction_.updatePriceHistory();
    placePendingListing();
    if (auction_.takeCloseRequest())
    {
        trade_.closeNpcDialog();
        auction_.close();
    }
    // The argument is evaluated first, so the notices reach the chat before the stall window
    // learns that a browse opened.
    stall_.update(seconds, postMarketNotices());
    cape_.update();
}

// One window closes per call: the stall, then the cape window, then the board. False means none of
// them was open.
bool MarketDesk::escape()
{
    if (stall_.close())
        return true;
    if (cape_.open())
    {
        cape_.closeWindow();
        trade_.closeNpcDialog();
        return true;
    }
    if (!auction_.state().open)
        return false;
    trade_.closeNpcDialog();
    auction_.close();
    return true;
}

// Tried each frame until the item is dropped or handed over; while the board is not ready the
// address simply stays.
void MarketDesk::placePendingListing()
{
    if (!pendingListing_)
        return;
    // A board opened from the bags has no NPC's service kind; another service window ends the wait.
    if (!auction_.state().open || (trade_.serviceKind() != kServiceAuction && trade_.serviceKind() != kServiceNone))
    {
        pendingListing_.reset();
        return;
    }
    if (!auction_.listingReady())
        return;
    if (!auction_.state().registerOpen)
        auction_.runAction(14);
    // The action may not have opened the panel; the item then keeps waiting and the next frame
    // tries again.
    if (!auction_.state().registerOpen)
        return;
    const InventoryAddress address = *pendingListing_;
    // Cleared before the drop, so the item gets one attempt whatever the board does with it.
    pendingListing_.reset();
    // The drop point lies one pixel inside the panel's position: a panel at 300, 200 gets the item
    // at 301, 201.
    auction_.dropItem(address, auction_.state().registerX + 1, auction_.state().registerY + 1);
}

bool MarketDesk::postMarketNotices()
{
    WorldState* world = host_.world();
    if (!world)
        return false;
    std::deque<MarketNotice> notices;
    bool browseOpened = false;
    {
        // The queue is swapped out and the flag cleared under one lock, so each opening is
        // reported once and the chat work below runs without holding the mutex.
        std::lock_guard<std::mutex> lock(world->mutex);
        notices.swap(world->marketNotices);
        browseOpened = world->marketBrowseOpened;
        world->marketBrowseOpened = false;
    }
    const ItemDefinitionMap* items = host_.itemDefinitions();
    for (const MarketNotice& notice : notices)
    {
        // Stays empty when the definitions are missing, the item has no entry or both its names
        // are empty.
        std::u16string name;
        if (notice.hasItem && items)
        {
            // The key holds the type in the high byte and the id in the low one: type 2 with id 5
            // gives 517.
            const auto found = items->find(static_cast<std::uint16_t>(notice.itemType << 8 | notice.itemTypeId));
            if (found != items->end())
                name = found->second.displayName.empty() ? GameTextToWide(found->second.nameText)
                                                         : found->second.displayName;
        }
        // A notice about an item the item data does not know is dropped.
        if (notice.hasItem && name.empty())
            continue;
        host_.chatLine(notice.chatKind, MarketNoticeText(notice, host_.messageText(notice.messageId), name));
        SessionLogPrintf("market: notice %u on chat kind %u", static_cast<unsigned>(notice.messageId),
                         static_cast<unsigned>(notice.chatKind));
    }
    return browseOpened;
}

// Closes only this desk's own windows; the NPC dialog and the services behind next_ are left
// alone.
void MarketDesk::closeAll()
{
    pendingListing_.reset();
    auction_.close();
    stall_.reset();
    cape_.closeWindow();
}

bool MarketDesk::character(char16_t code, bool chatInputOpen)
{
    return auction_.character(code, chatInputOpen);
}

std::vector<std::string> MarketDesk::openWindows() const
{
    std::vector<std::string> open;
    if (auction_.state().open)
        open.push_back("auction house");
    if (stall_.state().marketMode == 1)
        open.push_back("own stall");
    if (stall_.state().marketMode == 2)
        open.push_back("browsed stall");
    if (cape_.open())
        open.push_back("cape customisation");
    return open;
}

// A board that is already open counts as success and is left as it is.
bool MarketDesk::openBoardWithoutNpc()
{
    if (auction_.state().open)
        return true;
    // A board opened this way before, or an NPC's service, gives way to it.
    trade_.closeServiceWindows();
    // Without this kind, one left from another service would make the next update close the board.
    trade_.setServiceKind(kServiceAuction);
    const auto size = host_.viewportSize();
    auction_.open(size[0], size[1]);
    host_.playUiSound(1);
    SessionLogPrintf("auction: board opened without an NPC");
    return true;
}

// Without an open dialog 'm' is still offered to next_, while 'u' is refused here.
bool MarketDesk::runNpcAction(char letter)
{
    if (letter == 'm' && trade_.dialogOpen())
    {
        cape_.openWindow();
        return true;
    }
    if (letter != 'u')
        return next_ != nullptr && next_->runNpcAction(letter);
    if (!trade_.dialogOpen())
        return false;
    trade_.setServiceKind(kServiceAuction);
    const auto size = host_.viewportSize();
    auction_.open(size[0], size[1]);
    host_.playUiSound(1);
    SessionLogPrintf("auction: board opened at NPC %u", static_cast<unsigned>(trade_.identity().worldId));
    return true;
}

// These three have no market part; at the end of the chain the answer is false.
bool MarketDesk::runDialogOption(char code) { return next_ != nullptr && next_->runDialogOption(code); }
bool MarketDesk::runQuestButton() { return next_ != nullptr && next_->runQuestButton(); }
bool MarketDesk::questButtonEnabled(const NpcRecord& npc) { return next_ != nullptr && next_->questButtonEnabled(npc); }

bool MarketDesk::mouseDown(std::int32_t x, std::int32_t y)
{
    if (cape_.mouseDown(x, y) || auction_.mouseDown(x, y))
        return true;
    return next_ != nullptr && next_->mouseDown(x, y);
}

bool MarketDesk::mouseUp(std::int32_t x, std::int32_t y)
{
    if (cape_.mouseUp(x, y) || auction_.mouseUp(x, y))
        return true;
    return next_ != nullptr && next_->mouseUp(x, y);
}

// The board sees every move, even one the cape window takes, but its result never stops the move
// from going on.
bool MarketDesk::mouseMove(std::int32_t x, std::int32_t y)
{
    auction_.mouseMove(x, y);
    return cape_.mouseMove(x, y) || (next_ != nullptr && next_->mouseMove(x, y));
}

bool MarketDesk::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    return auction_.wheel(x, y, delta) || (next_ != nullptr && next_->mouseWheel(x, y, delta));
}

// Auction answers do not come this way; update drains them.
void MarketDesk::npcReply(const WorldPacket& packet)
{
    if (cape_.handleReply(packet))
        return;
    if (next_ != nullptr)
        next_->npcReply(packet);
}

// A "no" still reaches the stall, whereas for the auction prompts it is taken and nothing more
// happens.
bool MarketDesk::answerPrompt(std::int32_t kind, bool yes)
{
    if (kind == kPromptMarketPurchase)
    {
        stall_.answerPurchase(yes);
        return true;
    }
    if (kind == kPromptAuctionBuyNow || kind == kPromptAuctionCancel || kind == kPromptAuctionClearWatch)
    {
        if (yes)
            auction_.answerPrompt(kind);
        return true;
    }
    return next_ != nullptr && next_->answerPrompt(kind, yes);
}

// The stall window stays open here, and next_ is told in every case.
void MarketDesk::serviceWindowsClosed()
{
    auction_.close();
    cape_.closeWindow();
    if (next_ != nullptr)
        next_->serviceWindowsClosed();
}

// Neither market purpose uses itemAddress; it matters only to the services further on.
bool MarketDesk::quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity)
{
    if (purpose == kQuantityMarketPurchase)
    {
        stall_.buy(quantity);
        return true;
    }
    if (purpose == kQuantityMarketBoardListing)
    {
        auction_.setListingCount(quantity);
        return true;
    }
    return next_ != nullptr && next_->quantityConfirmed(purpose, itemAddress, quantity);
}

} // namespace native
