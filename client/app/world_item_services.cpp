/*
 * Answers the world's item-service calls by offering them to the enhance window first and handing
 * the rest to next_, an optional further handler. Presses, releases, moves, NPC replies and
 * confirmed quantities reach next_ only when the enhance window does not take them, while NPC
 * actions, the quest button, the wheel and prompts go straight to it. The remote_ flag records
 * that the window was opened without an NPC, and it changes both what blocks an opening and what
 * the closing of the service windows does. The remaining methods reach the flow's trade host,
 * trade and item parts.
 */
#include "client/app/world_item_services.h"

#include "client/app/world_trade_host.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/d3d12_settings.h"

#include <algorithm>

namespace native
{

// A refusal is also a complete answer, so the result is true on every path and the player learns
// of the refusal from the chat line. Only service 0 goes on to open the enhance window.
bool WorldEntryFlow::ItemServiceDesk::openWithoutNpc(std::uint8_t service, bool shift)
{
    (void)shift;
    const std::uint8_t reason = blockReason();
    if (reason != 0)
    {
        chatText(31, RemoteServiceRefusalText(service, reason));
        return true;
    }
    if (service != 0)
    {
        // Link and Recreate without an NPC come with their windows.
        SessionLogPrintf("items: service %u has no window yet", static_cast<unsigned>(service));
        return true;
    }
    remote_ = true;
    enhance_.open(u"Enhance", u"Enhance");
    SessionLogPrintf("items: enhance window opened without an NPC");
    return true;
}

// The first check that fails gives the number: with the trade window open and an item held the
// answer is 3, not 6. Zero means nothing stands in the way. RemoteServiceRefusalText receives
// these numbers, so a change here has to be matched there.
std::uint8_t WorldEntryFlow::ItemServiceDesk::blockReason()
{
    if (!flow_.remoteItemServices_ || flow_.worldState_ == nullptr)
        return 1;
    // An open dialog blocks only while remote_ is down; once the window was opened remotely,
    // opening it again is not refused for this.
    if (flow_.trade_->dialogOpen() && !remote_)
        return 2;
    if (flow_.trade_->tradeWindow().isOpen())
        return 3;
    if (flow_.items_->holding())
        return 6;
    return 0;
}

// False tells the caller that no enhance window was open to take the item. With the window open
// the answer is true, whatever placeItem makes of the address.
bool WorldEntryFlow::ItemServiceDesk::placeFromBag(InventoryAddress address)
{
    if (!enhance_.isOpen())
        return false;
    enhance_.placeItem(address);
    return true;
}

void WorldEntryFlow::ItemServiceDesk::update()
{
    enhance_.update();
}

// The flag goes down with the window; left up, it would keep serviceWindowsClosed from closing a
// window opened later.
void WorldEntryFlow::ItemServiceDesk::closeAll()
{
    enhance_.close();
    remote_ = false;
}

bool WorldEntryFlow::ItemServiceDesk::runNpcAction(char letter)
{
    return next_ != nullptr && next_->runNpcAction(letter);
}

bool WorldEntryFlow::ItemServiceDesk::runQuestButton()
{
    return next_ != nullptr && next_->runQuestButton();
}

bool WorldEntryFlow::ItemServiceDesk::questButtonEnabled(const NpcRecord& npc)
{
    return next_ != nullptr && next_->questButtonEnabled(npc);
}

bool WorldEntryFlow::ItemServiceDesk::mouseDown(std::int32_t x, std::int32_t y)
{
    if (enhance_.mouseDown(x, y))
        return true;
    return next_ != nullptr && next_->mouseDown(x, y);
}

bool WorldEntryFlow::ItemServiceDesk::mouseUp(std::int32_t x, std::int32_t y)
{
    if (enhance_.mouseUp(x, y))
        return true;
    return next_ != nullptr && next_->mouseUp(x, y);
}

bool WorldEntryFlow::ItemServiceDesk::mouseMove(std::int32_t x, std::int32_t y)
{
    if (enhance_.mouseMove(x, y))
        return true;
    return next_ != nullptr && next_->mouseMove(x, y);
}

bool WorldEntryFlow::ItemServiceDesk::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    return next_ != nullptr && next_->mouseWheel(x, y, delta);
}

// A reply is handled once: what the enhance window does not claim goes to next_, and without a
// next_ it is dropped.
void WorldEntryFlow::ItemServiceDesk::npcReply(const WorldPacket& packet)
{
    if (enhance_.handleReply(packet))
        return;
    if (next_ != nullptr)
        next_->npcReply(packet);
}

bool WorldEntryFlow::ItemServiceDesk::answerPrompt(std::int32_t kind, bool yes)
{
    return next_ != nullptr && next_->answerPrompt(kind, yes);
}

void WorldEntryFlow::ItemServiceDesk::serviceWindowsClosed()
{
    pendingRequest().armed = false;
    // A window opened without an NPC outlives the NPC's service windows; next_ is told of the
    // closing in both cases.
    if (!remote_)
        enhance_.close();
    if (next_ != nullptr)
        next_->serviceWindowsClosed();
}

bool WorldEntryFlow::ItemServiceDesk::quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress,
                                                        std::int32_t quantity)
{
    if (purpose == kQuantityEnhanceMaterial && enhance_.isOpen())
    {
        // The clamp comes before the narrowing to a byte: 300 becomes 255 and 0 becomes 1, where
        // the bare cast would turn 300 into 44.
        enhance_.setMaterial(itemAddress, static_cast<std::uint8_t>(std::clamp(quantity, 1, 255)));
        return true;
    }
    return next_ != nullptr && next_->quantityConfirmed(purpose, itemAddress, quantity);
}

WorldState* WorldEntryFlow::ItemServiceDesk::world()
{
    return flow_.tradeHost_->world();
}

const ItemDefinitionMap* WorldEntryFlow::ItemServiceDesk::itemDefinitions()
{
    return flow_.tradeHost_->itemDefinitions();
}

std::string WorldEntryFlow::ItemServiceDesk::messageText(std::uint32_t number)
{
    return flow_.messageText(number);
}

std::vector<std::u16string> WorldEntryFlow::ItemServiceDesk::wrapText(const std::string& text, std::int32_t width)
{
    return flow_.tradeHost_->wrapText(GameTextToWide(text), width);
}

void WorldEntryFlow::ItemServiceDesk::chatText(int channel, const std::string& text)
{
    flow_.chatText(channel, text);
}

void WorldEntryFlow::ItemServiceDesk::uiSound(std::int32_t slot)
{
    flow_.tradeHost_->playUiSound(slot);
}

std::uint32_t WorldEntryFlow::ItemServiceDesk::nowMs()
{
    // The low 32 bits of the clock; differences are taken in unsigned arithmetic.
    return static_cast<std::uint32_t>(flow_.nowMs());
}

std::array<std::int32_t, 2> WorldEntryFlow::ItemServiceDesk::viewportSize()
{
    return flow_.tradeHost_->viewportSize();
}

BusyBagCells& WorldEntryFlow::ItemServiceDesk::busyCells()
{
    return flow_.items_->busyCells();
}

PendingItemRequest& WorldEntryFlow::ItemServiceDesk::pendingRequest()
{
    return flow_.items_->pendingRequest();
}

bool WorldEntryFlow::ItemServiceDesk::sheetOpen()
{
    return flow_.tradeHost_->sheetOpen();
}

void WorldEntryFlow::ItemServiceDesk::openSheet()
{
    flow_.tradeHost_->openSheet();
}

std::array<std::int32_t, 2> WorldEntryFlow::ItemServiceDesk::sheetOrigin()
{
    return flow_.tradeHost_->sheetOrigin();
}

std::optional<InventoryAddress> WorldEntryFlow::ItemServiceDesk::carriedItem()
{
    return flow_.tradeHost_->sheetCarriedItem();
}

void WorldEntryFlow::ItemServiceDesk::endCarry()
{
    flow_.tradeHost_->endSheetCarry();
}

void WorldEntryFlow::ItemServiceDesk::openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::int32_t bound)
{
    flow_.trade_->openQuantityPopup(purpose, address, 0, bound);
}

// One popup serves several purposes, so an open popup counts only when it was opened for the
// purpose asked about.
bool WorldEntryFlow::ItemServiceDesk::quantityPopupOpen(std::int32_t purpose)
{
    return flow_.trade_->quantityPopup().isOpen() && flow_.trade_->quantityPopup().purpose() == purpose;
}

void WorldEntryFlow::ItemServiceDesk::closeQuantityPopup()
{
    flow_.trade_->closeQuantityPopup();
}

void WorldEntryFlow::ItemServiceDesk::closeInteraction()
{
    // Lowered before the dialog closes, so a serviceWindowsClosed that follows from it closes the
    // enhance window as well.
    remote_ = false;
    if (flow_.trade_->dialogOpen())
        flow_.trade_->closeNpcDialog();
}

void WorldEntryFlow::ItemServiceDesk::backToServiceMenu()
{
    remote_ = false;
}

} // namespace native
