/*
 * Carries an interaction with an NPC from the walk towards it, through the talk request and the
 * dialog, to the service window a button chooses and the requests that window sends. dialogOpen_
 * marks the interaction itself and stays set while the dialog window is hidden behind a service
 * window; serviceKind_ names the one service window that is open, and identity_ and dialogNpc_ say
 * whom the player talks to. Input is offered to the extension first, then to the service window,
 * then to the dialog. Replies are taken from the world's queue in updateNpcServices and change the
 * inventory, money and tickets there.
 */
#include "client/features/trade/npc_trade.h"

#include "client/features/items/item_kinds.h"
#include "client/features/trade/npc_requests.h"
#include "client/features/trade/world_requests.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/inventory_updates.h"
#include "client/net/player_status.h"
#include "client/world/entity_effect_events.h"
#include "client/world/ground_drops.h"
#include "client/world/movement_steps.h"
#include "client/world/nearby_entities.h"
#include "client/world/taken_queue.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

namespace native
{
namespace
{

using TradeLock = std::lock_guard<std::mutex>;

// Must differ from the shop's button parts (1, 8 and 9), as servicePressedPart_ holds either a
// button or this value and shopMouseUp tells a drag from a click by it.
constexpr std::int32_t kServiceDragPart = 14;

std::string TradeLogText(const std::u16string& text)
{
    return WideToUtf8(text);
}

std::u16string DecimalWide(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    // The digits are plain ASCII, so each char widens to one UTF-16 unit of the same value.
    return std::u16string(digits.begin(), digits.end());
}

// The money text with "," between groups of three digits.
std::u16string ThousandsWide(std::uint64_t value)
{
    std::u16string digits = DecimalWide(value);
    // Works from the right, so an insertion does not shift the places still to come: 1234567 gets
    // a comma at 4, then at 1, and becomes 1,234,567. The index is signed because it runs below
    // zero; 123 starts at 0 and gets no comma.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, u',');
    return digits;
}

} // namespace

// ---- The approach ---------------------------------------------------------------------------

void NpcTrade::beginNpcApproach(const NpcApproachTarget& target)
{
    // Replaces any approach under way. The steps that follow compare the current target with this
    // one and stop when they differ.
    approachTarget_ = target;
    approaching_ = true;
    SessionLogPrintf("npc: approaching NPC %u", static_cast<unsigned>(target.id));
}

// Gives a move while the NPC is out of reach and nothing in all other cases. Nothing therefore
// does not mean the approach is over: it may be waiting for a busy NPC or a held action, with
// approaching_ still set, and the next call tries again.
std::optional<NpcApproachMove> NpcTrade::npcApproachStep(const std::optional<NpcApproachTarget>& current, float speed,
                                                         float dtc)
{
    if (!approaching_)
        return std::nullopt;
    // A target that was dropped or changed ends the approach, so no talk starts with an NPC the
    // player has turned away from.
    if (!current || !(*current == approachTarget_))
    {
        approaching_ = false;
        return std::nullopt;
    }
    const std::optional<std::array<float, 3>> npc = npcWorldPosition(approachTarget_.id);
    if (!npc)
    {
        // The NPC left the view: the approach ends without a dialog.
        approaching_ = false;
        return std::nullopt;
    }
    const std::array<float, 3> player = host_.playerPosition();
    if (!NpcWithinReach(player, *npc))
    {
        // ApproachStep may throw; the failure ends this approach with a log line and goes no
        // further up the caller's frame.
        try
        {
            const ApproachResult step = ApproachStep(player, *npc, dtc, speed);
            return NpcApproachMove{step.move, step.heading};
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("npc: approach ended: %s", failure.what());
            approaching_ = false;
            return std::nullopt;
        }
    }
    // Within reach the talk waits while the drawn NPC is still in another motion, or while the
    // own character is inside a held action.
    if (host_.drawnNpcBusy(approachTarget_.id) || host_.ownActionHeld())
        return std::nullopt;
    // Cleared before the talk starts, so the next step does not send a second talk request.
    approaching_ = false;
    startNpcInteraction(approachTarget_.id);
    return std::nullopt;
}

// Finds the NPC among the nearby entities and prefers the place where it is drawn; without one it
// falls back on its destination, or on its spawn point if it has none. An NPC missing from the
// nearby entities has no position, even if the host still draws it.
std::optional<std::array<float, 3>> NpcTrade::npcWorldPosition(std::uint32_t worldId)
{
    WorldState* world = host_.world();
    if (!world)
        return std::nullopt;
    std::array<float, 3> position{};
    {
        // The entity pointer is used under the lock alone. Its values are copied out, and the host
        // is asked for the drawn position after the lock is released.
        TradeLock lock(world->mutex);
        const NearbyEntity* entity = world->nearbyEntities.find(kEntityNpc, worldId);
        if (!entity)
            return std::nullopt;
        const bool moved = entity->hasDestination;
        position = {moved ? entity->destinationX : entity->spawnX, 0.0f,
                    moved ? entity->destinationZ : entity->spawnZ};
        const std::optional<float> height = moved ? entity->destinationY : entity->spawnY;
        // NaN marks a height the entity does not have, to be filled in below once the lock is
        // gone.
        position[1] = height ? *height : std::numeric_limits<float>::quiet_NaN();
    }
    if (const std::optional<std::array<float, 3>> drawn = host_.drawnNpcPosition(worldId))
        return drawn;
    // NaN is the one value unequal to itself. The player's own height then stands in, which makes
    // the difference in height zero for the reach tests.
    if (position[1] != position[1])
        position[1] = host_.playerPosition()[1];
    return position;
}

// Sends the talk request first and looks up the NPC's record afterwards. An NPC without a record
// still gets the request, but no dialog opens and dialogOpen_ stays false.
void NpcTrade::startNpcInteraction(std::uint32_t worldId)
{
    // One interaction at a time: while one is open, no further talk request leaves.
    if (dialogOpen_)
        return;
    WorldState* world = host_.world();
    if (!world || worldId == 0)
        return;
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    {
        TradeLock lock(world->mutex);
        const NearbyEntity* entity = world->nearbyEntities.find(kEntityNpc, worldId);
        if (!entity)
            return;
        type = NpcTypeOfEntity(*entity);
        number = NpcNumberOfEntity(*entity);
        // The spawn carries no announce flag: every talk is announced.
        world->outgoingPackets.push_back(BuildNpcTalkRequest(worldId));
    }
    ++counters_.talkRequests;
    SessionLogPrintf("npc: talk request sent for NPC %u (type %u number %u)", static_cast<unsigned>(worldId),
                     static_cast<unsigned>(type), static_cast<unsigned>(number));
    const NpcQuestData* data = host_.npcQuestData();
    const NpcRecord* record = data ? data->npc(type, number) : nullptr;
    if (!record)
        return;
    // The record is copied, so the dialog does not point into the quest data. closeNpcDialog
    // leaves the copy in place, which is why code that needs a live interaction tests dialogOpen_
    // and not dialogNpc_ alone.
    identity_ = {worldId, type, number};
    dialogOpen_ = true;
    dialogNpc_ = *record;
    openNpcDialogGreeting(*record);
    ++counters_.dialogsOpened;
}

void NpcTrade::updateNpcDialogDistance()
{
    if (!dialogOpen_)
        return;
    const std::optional<std::array<float, 3>> npc = npcWorldPosition(identity_.worldId);
    // An NPC whose position is unknown does not close the dialog; it takes a known position out of
    // reach to do that.
    if (!npc || !NpcOutOfReach(host_.playerPosition(), *npc))
        return;
    // The quest window, when it shows a quest, decides whether the interaction stays.
    if (watcher_ && watcher_->keepDialogOnWalkAway())
        return;
    SessionLogPrintf("npc: walked away from NPC %u", static_cast<unsigned>(identity_.worldId));
    ++counters_.distanceCloses;
    closeNpcDialog();
}

// Ends the whole interaction, not just the dialog window. It may be called with nothing open: the
// cleanup and the callbacks still run, while the counter and the log line are kept for a dialog
// that was open.
void NpcTrade::closeNpcDialog()
{
    const bool wasOpen = dialogOpen_;
    // Dropped before the extension and the watcher are told, so that whatever they call back into
    // already finds the interaction closed.
    dialogOpen_ = false;
    dialog_.windowOpen = false;
    closeServiceWindows();
    if (watcher_)
        watcher_->npcDialogClosed();
    dialog_.clear();
    if (wasOpen)
    {
        ++counters_.dialogsClosed;
        SessionLogPrintf("npc: dialog closed");
    }
}

// ---- The dialog window ----------------------------------------------------------------------

void NpcTrade::openNpcDialogGreeting(const NpcRecord& npc)
{
    // The greeting form stands in the middle of the viewport; the form with options, opened by
    // openNpcDialogWindow, stands beside the inventory sheet.
    const auto [width, height] = host_.viewportSize();
    dialog_.originX = width / 2 - kNpcDialogWidth / 2;
    dialog_.originY = height / 2 - kNpcDialogHeight / 2;
    dialog_.pressedPart = kNpcDialogNoPart;
    dialog_.scroll = 0.0f;
    dialog_.faceNumber = static_cast<std::int32_t>(npc.values[0]);
    dialog_.npcName = npc.name;
    // The title depends on the current map as well as on the NPC. Without a message for it the
    // title is left empty, and the dialog opens all the same.
    const std::optional<std::uint32_t> title = NpcServiceTitleId(npc.type, npc.kind, host_.currentMap());
    dialog_.title = title ? message(*title) : std::u16string();
    dialog_.mainLabel = message(npc.type == 1 ? MerchantButtonLabelId(npc.kind) : NpcButtonLabelId(npc.type, npc.number));
    dialog_.questLabel = message(kNpcQuestButtonLabel);
    // Type 2 NPCs get their main button only when their side, in values[3], allows the player's
    // side; for other types the button is enabled.
    dialog_.mainEnabled = npc.type != 2 || GatekeeperSideAllows(static_cast<std::int32_t>(npc.values[3]), host_.playerSide());
    // An empty option list is what tells this form from the other: talkView draws the main and
    // quest buttons when it is empty, and openWindows picks the window's name by it.
    dialog_.options.clear();
    dialog_.optionLabels.clear();
    // Without an extension nothing can run a quest, so the button is disabled.
    dialog_.questEnabled = extension_ && extension_->questButtonEnabled(npc);
    dialog_.windowOpen = true;
    dialog_.textLines = host_.wrapText(npc.greeting, 200);
    SessionLogPrintf("npc: dialog opened for %s (type %u number %u): %s", TradeLogText(npc.name).c_str(),
                     static_cast<unsigned>(npc.type), static_cast<unsigned>(npc.number),
                     TradeLogText(npc.greeting).c_str());
}

// Shows the dialog's second form, with a list of options in place of the two buttons. It is
// reached from the greeting's action 'x' and again when a combination window is cancelled, so it
// sets all it shows afresh.
void NpcTrade::openNpcDialogWindow()
{
    if (!dialogNpc_)
        return;
    if (!host_.sheetOpen())
        host_.openSheet();
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // To the left of the sheet when it fits there, an origin of exactly 0 included; otherwise to
    // the right, 452 pixels from the sheet's origin.
    dialog_.originX = sheetX - kNpcDialogWidth >= 0 ? sheetX - kNpcDialogWidth : sheetX + 452;
    dialog_.originY = sheetY;
    dialog_.pressedPart = kNpcDialogNoPart;
    dialog_.scroll = 0.0f;
    dialog_.faceNumber = static_cast<std::int32_t>(dialogNpc_->values[0]);
    dialog_.npcName = dialogNpc_->name;
    const std::optional<std::uint32_t> title = NpcServiceTitleId(dialogNpc_->type, dialogNpc_->kind, host_.currentMap());
    dialog_.title = title ? message(*title) : std::u16string();
    const NpcDialogOptionForm form = NpcDialogOptionsForKind(dialogNpc_->kind);
    dialog_.options = form.options;
    dialog_.optionLabels.clear();
    // Labels are matched to options by index, so both lists must be filled and cleared together.
    for (const NpcDialogOption& option : form.options)
        dialog_.optionLabels.push_back(message(option.messageId));
    dialog_.windowOpen = true;
    dialog_.textLines = form.greetingId ? host_.wrapText(message(*form.greetingId), 200) : std::vector<std::u16string>{};
    SessionLogPrintf("npc: dialog options of %s at %d,%d (%zu options)",
                     TradeLogText(dialogNpc_->name).c_str(), static_cast<int>(dialog_.originX),
                     static_cast<int>(dialog_.originY), dialog_.options.size());
}

// Runs what the pressed button stands for, as ChooseNpcOption decides from the NPC, the button,
// the map and the player's level and grade. A branch must either leave something to carry the
// interaction on or call closeNpcDialog, because the dialog window is hidden at the start.
void NpcTrade::runNpcDialogButton(std::int32_t button)
{
    WorldState* world = host_.world();
    if (!dialogOpen_ || !dialogNpc_ || !world)
        return;
    // Hides the window alone. dialogOpen_ stays set, as the shop's requests and the distance check
    // need it while a service window is open.
    dialog_.windowOpen = false;
    std::uint16_t level = 0;
    std::uint8_t grade = 0;
    {
        // Level and grade are read under one lock, so they belong to the same state of the player.
        TradeLock lock(world->mutex);
        level = world->ownStatus.level;
        grade = world->ownStatus.identity;
    }
    const NpcOption action = ChooseNpcOption(dialogNpc_->type, dialogNpc_->kind, static_cast<std::uint8_t>(button),
                                             host_.currentMap(), level, grade);
    if (action.requestOpcode != 0)
        queue(WorldPacket{action.requestOpcode, {}});
    // This request goes out with no window to open. Returning here keeps the interaction alive
    // with its window hidden; letter 0 would otherwise run into the default case below, which ends
    // it unless the extension takes it.
    if (action.requestOpcode == 0x0218 && action.option == 0)
        return;
    if (action.secondKind != 0)
    {
        // Closed before the question appears. The reset branch of answerYesNoPrompt does not test
        // dialogOpen_, so the answer still works without the dialog.
        closeNpcDialog();
        askResetStage(action.secondKind);
        return;
    }
    if (action.unavailable)
    {
        // True from the extension means the interaction goes on, so it is closed only when there
        // is no extension or it declines.
        if (!extension_ || !extension_->runQuestButton())
            closeNpcDialog();
        return;
    }
    const char letter = static_cast<char>(action.option);
    SessionLogPrintf("npc: dialog button %d chose action '%c'", static_cast<int>(button), letter ? letter : '-');
    switch (letter)
    {
    case 'e':
        openNpcShop();
        break;
    case 'x':
        openNpcDialogWindow();
        break;
    case 'n':
        openBankWindow();
        break;
    case 'q':
        openServiceManagerWindow();
        break;
    case 's':
        openGuildHouseWindow();
        break;
    default:
        // The windows of other letters are not part of this program yet: the interaction ends.
        if (!extension_ || !extension_->runNpcAction(letter))
            closeNpcDialog();
        break;
    }
}

// mouseUp has already emptied and hidden the dialog when this runs, so an option that opens no
// window must end the interaction: nothing would be left on the screen to close it with.
void NpcTrade::runDialogOption(char code)
{
    switch (code)
    {
    case 'z':
        openCombinationWindow(kNpcWindowRemake);
        break;
    case '~':
        openCombinationWindow(kNpcWindowCreation);
        break;
    default:
        // The item-service windows above the trade state take the other options.
        if (extension_ && extension_->runDialogOption(code))
            break;
        SessionLogPrintf("npc: dialog option '%c' has no window", code);
        closeNpcDialog();
        break;
    }
}

// ---- The remake and creation windows --------------------------------------------------------

void NpcTrade::openCombinationWindow(std::int32_t kind)
{
    combination_.reset(kind);
    serviceKind_ = kind;
    // frame_ is shared by the service windows. A new one drops the pressed part and grab offsets
    // the last window left behind, which could otherwise start a drag.
    frame_ = NpcWindowFrame{};
    frame_.kind = kind;
    // The items to combine come from the bags, so the sheet must be up. Any carry is ended only
    // when the sheet is opened here; a sheet already open is left as it is.
    if (!host_.sheetOpen())
    {
        host_.openSheet();
        host_.endSheetCarry();
    }
    frame_.npcName = dialogNpc_ ? dialogNpc_->name : std::u16string();
    const std::optional<std::uint32_t> title =
        dialogNpc_ ? NpcServiceTitleId(dialogNpc_->type, dialogNpc_->kind, host_.currentMap()) : std::nullopt;
    frame_.serviceTitle = title ? message(*title) : std::u16string();
    frame_.titleSprite = dialogNpc_ ? static_cast<std::int32_t>(dialogNpc_->values[0]) : 0;
    frame_.npcId = identity_.worldId;
    // Tells the window whether an interaction stands behind it; identity_ keeps the last NPC's id
    // after a close, so the id alone does not show that.
    frame_.npcSelected = dialogOpen_;
    combination_.open(kind, frame_);
}

void NpcTrade::openBankWindow()
{
    serviceKind_ = kNpcWindowBank;
    // Starts from a fresh frame, as the combination windows do, so no press or drag carries over
    // from another service.
    frame_ = NpcWindowFrame{};
    frame_.kind = kNpcWindowBank;
    frame_.npcName = dialogNpc_ ? dialogNpc_->name : std::u16string();
    const std::optional<std::uint32_t> title =
        dialogNpc_ ? NpcServiceTitleId(dialogNpc_->type, dialogNpc_->kind, host_.currentMap()) : std::nullopt;
    frame_.serviceTitle = title ? message(*title) : std::u16string();
    frame_.titleSprite = dialogNpc_ ? static_cast<std::int32_t>(dialogNpc_->values[0]) : 0;
    frame_.npcId = identity_.worldId;
    frame_.npcSelected = dialogOpen_;
    bank_.open();
}

void NpcTrade::openServiceManagerWindow()
{
    serviceKind_ = kNpcWindowServiceManager;
    frame_.kind = kNpcWindowServiceManager;
    // The frame is updated in place here, not built anew, so the pressed part has to be cleared by
    // hand. A field that is not set here keeps the value it had.
    frame_.pressedPart = kNpcPressedNothing;
    frame_.npcName = dialogNpc_ ? dialogNpc_->name : std::u16string();
    frame_.titleSprite = dialogNpc_ ? static_cast<std::int32_t>(dialogNpc_->values[0]) : 0;
    frame_.npcId = identity_.worldId;
    frame_.npcSelected = dialogOpen_;
    guildHouse_.openServiceManager(frame_);
}

void NpcTrade::openGuildHouseWindow()
{
    serviceKind_ = kNpcWindowGuildHouse;
    frame_.kind = kNpcWindowGuildHouse;
    // As with the service manager, the frame is kept and its pressed part cleared by hand.
    frame_.pressedPart = kNpcPressedNothing;
    frame_.npcName = dialogNpc_ ? dialogNpc_->name : std::u16string();
    frame_.titleSprite = dialogNpc_ ? static_cast<std::int32_t>(dialogNpc_->values[0]) : 0;
    frame_.npcId = identity_.worldId;
    frame_.npcSelected = dialogOpen_;
    guildHouse_.openGuildHouse(frame_);
}

// Gives an empty view unless the bank is the open service, so the caller can ask in any frame.
StorageWindowView NpcTrade::bankView(std::int32_t mouseX, std::int32_t mouseY) const
{
    if (serviceKind_ != kNpcWindowBank)
        return {};
    return bank_.view(frame_, dialogOpen_, mouseX, mouseY);
}

// True means that a remake or creation window is open and was given the item, not that it accepted
// it: placeItem's outcome is not passed on. False leaves the item to the caller.
bool NpcTrade::placeItemInNpcWindow(std::uint8_t bag, std::uint8_t cell)
{
    if (serviceKind_ != kNpcWindowRemake && serviceKind_ != kNpcWindowCreation)
        return false;
    combination_.placeItem(serviceKind_, bag, cell);
    return true;
}

CombinationWindowView NpcTrade::combinationView(std::int32_t mouseX, std::int32_t mouseY)
{
    if (serviceKind_ != kNpcWindowRemake && serviceKind_ != kNpcWindowCreation)
        return {};
    // The view takes its kind from two places, the argument and the frame; they are made equal
    // first.
    frame_.kind = serviceKind_;
    return combination_.view(serviceKind_, frame_, dialogOpen_, mouseX, mouseY);
}

// Builds what the renderer needs in screen coordinates, while the hit boxes are relative to the
// window. A dialog hidden behind a service window gives a closed, empty view.
NpcTalkView NpcTrade::talkView(std::int32_t mouseX, std::int32_t mouseY) const
{
    NpcTalkView v;
    if (!dialogOpen_ || !dialog_.windowOpen)
        return v;
    const NpcDialogWindow& d = dialog_;
    const std::int32_t wx = d.originX, wy = d.originY, rx = mouseX - wx, ry = mouseY - wy;
    const auto over = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        // Both edges count, so the 65-pixel button takes 66 columns.
        return rx >= x && rx <= x + w && ry >= y && ry <= y + h;
    };
    // Button states: 0 at rest, 1 under the pointer, 2 pressed with the pointer on it, 3 disabled.
    // A pressed button goes back to 0 when the pointer leaves it, which shows that letting go
    // there does nothing.
    const auto state = [&](bool enabled, bool hovered, std::int32_t part) {
        if (!enabled)
            return 3;
        return hovered ? (d.pressedPart == part ? 2 : 1) : 0;
    };
    // A label centred in its button's box.
    const auto label = [&](const std::u16string& text, std::int32_t x, std::int32_t y, std::int32_t w, bool enabled) {
        // Half of the room left over goes before the text: in a 65-pixel button at 53, a text 41
        // wide starts at 53 + 12 = 65.
        if (!text.empty())
            v.texts.push_back({text, wx + x + (w - NpcTextWidth(text)) / 2, wy + y + 6, enabled ? kNpcWhite : 0xFF93918Cu});
    };
    v.open = true;
    v.x = wx;
    v.y = wy;
    v.titleSprite = d.faceNumber;
    v.closeState = state(true, over(223, 10, 22, 22), kNpcDialogClose);
    if (auto title = NpcHeaderText(d.title, kNpcWhite, wx, 65, wy + 19))
        v.outlinedTexts.push_back(std::move(*title));
    if (auto name = NpcHeaderText(d.npcName, kNpcNameColour, wx, 65, wy + 58))
        v.texts.push_back(std::move(*name));
    const std::int32_t first = static_cast<std::int32_t>(d.scroll);
    for (std::int32_t i = first; i < d.lineCount() && i < first + kNpcDialogVisibleRows; ++i)
        if (i >= 0)
            v.texts.push_back({d.textLines[static_cast<std::size_t>(i)], wx + 23, wy + 94 + 18 * (i - first), kNpcWhite});
    // The two fixed buttons belong to the greeting form and give way as soon as there are options.
    if (d.options.empty())
    {
        v.firstButtonState = state(d.mainEnabled, over(53, 336, 65, 26), kNpcDialogMain);
        v.secondButtonState = state(d.questEnabled, over(145, 336, 65, 26), kNpcDialogQuest);
        label(d.mainLabel, 53, 336, 65, d.mainEnabled);
        label(d.questLabel, 145, 336, 65, d.questEnabled);
    }
    for (std::size_t i = 0; i < d.options.size(); ++i)
    {
        const NpcDialogOption& o = d.options[i];
        // pressedPart says that some option is pressed and pressedOption says which, so both must
        // match.
        const bool pressed = d.pressedPart == kNpcDialogOptionPart && d.pressedOption == i;
        const bool hovered = over(o.x, o.y, 90, 26);
        v.options.push_back({wx + o.x, wy + o.y, false, o.enabled ? (hovered ? (pressed ? 2 : 1) : 0) : 3});
        // The index test keeps an option without a label from reading past the label list; it is
        // drawn without text.
        label(i < d.optionLabels.size() ? d.optionLabels[i] : std::u16string(), o.x, o.y, 90, o.enabled != 0);
    }
    const auto [thumbOffset, thumbLength] = NpcDialogThumb(d);
    v.scrollThumbOffset = thumbOffset;
    v.scrollThumbLength = thumbLength;
    return v;
}

NpcShopView NpcTrade::shopView(std::int32_t mouseX, std::int32_t mouseY) const
{
    NpcShopView v;
    // Both are needed: the ware list lives in the NPC's record, not in shop_.
    if (serviceKind_ != kServiceShop || !dialogNpc_)
        return v;
    const std::vector<std::uint16_t>& list = dialogNpc_->merchantItems;
    const std::int32_t wx = shop_.originX, wy = shop_.originY, rx = mouseX - wx, ry = mouseY - wy;
    const std::int32_t lastPage = NpcShopLastPage(list.size());
    // The same four states as in talkView, with the part under the pointer found by NpcShopPartAt,
    // so drawing and clicking share the same boxes.
    const auto state = [&](std::int32_t part, bool available) {
        if (!available)
            return 3;
        if (NpcShopPartAt(rx, ry) != part)
            return 0;
        return servicePressedPart_ == part ? 2 : 1;
    };
    v.open = true;
    v.x = wx;
    v.y = wy;
    v.npcId = dialog_.faceNumber;
    v.closeState = state(kNpcShopClose, true);
    v.prevState = state(kNpcShopPreviousPage, shop_.page >= 1);
    // With 45 wares the last page is 1: the button works on page 0 (1 <= 1) and is disabled on
    // page 1 (2 <= 1 fails).
    v.nextState = state(kNpcShopNextPage, shop_.page + 1 <= lastPage);
    for (std::int32_t cell = 0; cell < 30; ++cell)
    {
        // Cell 8 of page 1 is ware 38; it stands in column 2 of row 1, at 20 + 78 = 98 and 146 +
        // 39 = 185 from the window's origin. The list running out ends the page early.
        const std::size_t index = static_cast<std::size_t>(shop_.page) * 30 + static_cast<std::size_t>(cell);
        if (index >= list.size())
            break;
        // A ware is one 16-bit entry with the item type in the high byte and its number in the low
        // byte: 0x0203 is type 2, number 3.
        v.wares.push_back({static_cast<std::uint8_t>(list[index] >> 8), static_cast<std::uint8_t>(list[index]),
                           wx + 20 + 39 * (cell % 6), wy + 146 + 39 * (cell / 6)});
    }
    if (shop_.picking && shop_.pickedIndex < list.size())
    {
        v.carriedShown = true;
        // The 16 pixels taken off centre the 32-pixel picture on the pointer.
        v.carried = {static_cast<std::uint8_t>(list[shop_.pickedIndex] >> 8),
                     static_cast<std::uint8_t>(list[shop_.pickedIndex]), mouseX - 16, mouseY - 16};
    }
    v.detail = shop_.title;
    v.name = shop_.npcName;
    v.page = shop_.page;
    v.pageCount = lastPage + 1;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

bool NpcTrade::dropItemOnTradeWindow(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    cursor_ = {x, y}; // a stack's count popup opens where the item was let go
    return tradeWindow_.dropItem(address, x, y);
}

// ---- Input ----------------------------------------------------------------------------------

bool NpcTrade::npcWindowsMouseDown(std::int32_t x, std::int32_t y)
{
    // Noted before any window sees the press, as openQuantityPopup places the popup at cursor_.
    cursor_ = {x, y};
    // The first taker ends the search, so this order decides which window wins where two overlap.
    if (extension_ && extension_->mouseDown(x, y))
        return true;
    if (serviceKind_ == kServiceShop && shopMouseDown(x, y))
        return true;
    if (serviceKind_ == kNpcWindowRemake || serviceKind_ == kNpcWindowCreation)
    {
        frame_.kind = serviceKind_;
        if (combination_.press(serviceKind_, frame_, x, y))
            return true;
    }
    if (serviceKind_ == kNpcWindowBank && bank_.press(frame_, x, y))
        return true;
    // Called for any service: the current kind goes along, and the guild windows decide from it
    // whether the press is theirs.
    if (guildHouse_.press(serviceKind_, frame_, x, y))
        return true;
    if (dialogOpen_ && dialog_.windowOpen)
        return NpcDialogPress(dialog_, x, y);
    return false;
}

// An interaction counts as open even while its dialog window is hidden, and so does a service or a
// window the extension opened by itself.
bool NpcTrade::npcWindowsOpen() const
{
    return dialogOpen_ || serviceKind_ != kServiceNone || (extension_ != nullptr && extension_->windowsOpen());
}

bool NpcTrade::npcWindowsCover(std::int32_t x, std::int32_t y) const
{
    if (dialogOpen_ && dialog_.windowOpen && dialog_.contains(x, y))
        return true;
    if (serviceKind_ == kServiceShop && shop_.contains(x, y))
        return true;
    // Here the right and bottom edges lie outside, unlike the shop's box, which includes them.
    if (serviceKind_ == kNpcWindowBank &&
        x >= bank_.state().x && y >= bank_.state().y && x < bank_.state().x + kBankWindowWidth &&
        y < bank_.state().y + kBankWindowHeight)
        return true;
    return extension_ != nullptr && extension_->covers(x, y);
}

bool NpcTrade::npcWindowsMouseUp(std::int32_t x, std::int32_t y)
{
    cursor_ = {x, y};
    if (extension_ && extension_->mouseUp(x, y))
        return true;
    if (serviceKind_ == kServiceShop && shopMouseUp(x, y))
        return true;
    if (serviceKind_ == kNpcWindowRemake || serviceKind_ == kNpcWindowCreation)
    {
        const std::int32_t kind = serviceKind_;
        bool consumed = false;
        const CombinationClick action = combination_.click(kind, frame_, x, y, consumed);
        // Cleared after the click has had the frame, since the frame carries the part that the
        // press began on.
        frame_.pressedPart = kNpcPressedNothing;
        // Cancel goes one step back, to the NPC's list of options, and keeps the interaction.
        // Close ends it.
        if (action == CombinationClick::Cancel)
        {
            closeServiceWindows();
            openNpcDialogWindow();
        }
        else if (action == CombinationClick::Close)
            closeNpcDialog();
        if (consumed)
            return true;
    }
    if (serviceKind_ == kNpcWindowBank)
    {
        bool close = false;
        const bool consumed = bank_.click(frame_, x, y, close);
        // close and consumed are separate answers; the close is carried out first, whether or not
        // the release counts as taken.
        if (close)
            closeNpcDialog();
        if (consumed)
            return true;
    }
    if (serviceKind_ == kNpcWindowServiceManager || serviceKind_ == kNpcWindowGuildHouse)
    {
        bool close = false;
        const bool consumed = guildHouse_.click(serviceKind_, frame_, x, y, close);
        if (close)
            closeNpcDialog();
        if (consumed)
            return true;
    }
    // Reached with the interaction over, for instance after a close above, when the dialog has
    // nothing left to react to.
    if (!dialogOpen_)
        return false;
    const NpcDialogRelease release = NpcDialogReleaseAt(dialog_, x, y);
    switch (release.part)
    {
    case kNpcDialogClose:
        closeNpcDialog();
        break;
    case kNpcDialogMain:
        // The main button of a skill reset NPC runs as button 3, the number the quest button uses,
        // and that of other NPCs as button 2.
        runNpcDialogButton(dialogNpc_ && IsSkillResetNpc(dialogNpc_->type, dialogNpc_->number) ? 3 : 2);
        break;
    case kNpcDialogQuest:
        runNpcDialogButton(3);
        break;
    case kNpcDialogOptionPart:
        // The list is emptied before the option runs, as its window takes the dialog's place.
        // openNpcDialogWindow fills it again when a combination window is cancelled.
        dialog_.options.clear();
        dialog_.optionLabels.clear();
        dialog_.windowOpen = false;
        dialog_.textLines.clear();
        runDialogOption(release.optionCode);
        break;
    default:
        break;
    }
    return release.consumed;
}

bool NpcTrade::npcWindowsMouseMove(std::int32_t x, std::int32_t y)
{
    cursor_ = {x, y};
    if (extension_ && extension_->mouseMove(x, y))
        return true;
    // The body being pressed means a drag. The grab offset keeps the same point of the window
    // under the pointer: grabbed 10 pixels in, with the pointer at 150, the window goes to 140.
    if ((serviceKind_ == kNpcWindowRemake || serviceKind_ == kNpcWindowCreation) &&
        frame_.pressedPart == kNpcPressedBody)
    {
        // Not clamped: an NPC window may be dragged past the screen's edge.
        combination_.moveTo(serviceKind_, x - frame_.grabX, y - frame_.grabY);
        return true;
    }
    if (guildHouse_.move(serviceKind_, x, y))
        return true;
    if (serviceKind_ == kNpcWindowBank && frame_.pressedPart == kNpcPressedBody)
    {
        bank_.moveTo(x - frame_.grabX, y - frame_.grabY);
        return true;
    }
    if (servicePressedPart_ == kServiceDragPart && serviceKind_ == kServiceShop)
    {
        shop_.originX = x - serviceDragOffsetX_;
        shop_.originY = y - serviceDragOffsetY_;
        return true;
    }
    // While a part is held the dialog takes the movement even off its window, so a drag that
    // strays outside is not lost.
    if (dialogOpen_ && dialog_.windowOpen && dialog_.pressedPart != kNpcDialogNoPart)
    {
        NpcDialogMove(dialog_, x, y);
        return true;
    }
    return false;
}

bool NpcTrade::npcWindowsMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (extension_ && extension_->mouseWheel(x, y, delta))
        return true;
    if (guildHouse_.wheel(serviceKind_, x, y, delta))
        return true;
    return dialogOpen_ && NpcDialogWheel(dialog_, x, y, delta);
}

bool NpcTrade::quantityPopupMouseDown(std::int32_t x, std::int32_t y)
{
    return popup_.mouseDown(x, y);
}

// Reports an OK and a cancel through separate results, since they lead to different work: an OK
// runs the purpose the popup was opened for, and a cancel matters here for the market listing
// alone.
bool NpcTrade::quantityPopupMouseUp(std::int32_t x, std::int32_t y)
{
    std::optional<QuantityConfirmation> confirmed;
    std::optional<std::int32_t> cancelled;
    const bool taken = popup_.mouseUp(x, y, confirmed, cancelled);
    if (confirmed)
        runQuantityConfirmation(*confirmed);
    // A stack placed for an auction listing goes back to its cell when the count is cancelled.
    if (cancelled && *cancelled == kQuantityMarketBoardListing && extension_)
        extension_->quantityConfirmed(*cancelled, 0, 0);
    return taken;
}

// Ends whichever service is open but leaves dialogOpen_ alone, so the combination windows' Cancel
// can go back to the options. closeNpcDialog calls it even with no service open, so the extension
// must accept serviceWindowsClosed with nothing to close.
void NpcTrade::closeServiceWindows()
{
    // Prompts of these kinds are taken down too, so they do not outlast the service windows.
    host_.closeMessageBoxOfKinds({kPromptGuildStorageTakeOut, 13, 15});
    serviceKind_ = kServiceNone;
    servicePressedPart_ = 0;
    frame_.kind = kServiceNone;
    frame_.pressedPart = kNpcPressedNothing;
    bank_.endCarry();
    guildHouse_.close();
    shop_.picking = false;
    // A popup for another purpose, such as dropping an item, does not depend on the shop and
    // stays.
    if (popup_.isOpen() && (popup_.purpose() == kQuantityShopBuy || popup_.purpose() == kQuantityShopSell))
        popup_.close();
    if (extension_)
        extension_->serviceWindowsClosed();
}

// ---- The shop -------------------------------------------------------------------------------

void NpcTrade::openNpcShop()
{
    serviceKind_ = kServiceShop;
    servicePressedPart_ = 0;
    // Buying means letting a ware go over the sheet's item area and selling starts from a bag
    // cell, so the shop needs the sheet open.
    if (!host_.sheetOpen())
    {
        host_.openSheet();
        host_.endSheetCarry();
    }
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // With the sheet at 300 the 268-pixel shop goes to 32. At 200 it would start at -68, so it
    // goes to the right, at 652.
    shop_.originX = sheetX - kNpcShopWidth >= 0 ? sheetX - kNpcShopWidth : sheetX + 452;
    shop_.originY = sheetY;
    shop_.page = 0;
    shop_.picking = false;
    // A count still being asked for would refer to the previous shop's list or item.
    if (popup_.isOpen() && (popup_.purpose() == kQuantityShopBuy || popup_.purpose() == kQuantityShopSell))
        popup_.close();
    shop_.npcName = dialogNpc_ ? dialogNpc_->name : std::u16string();
    const std::optional<std::uint32_t> title =
        dialogNpc_ ? NpcServiceTitleId(dialogNpc_->type, dialogNpc_->kind, host_.currentMap()) : std::nullopt;
    shop_.title = title ? message(*title) : std::u16string();
    SessionLogPrintf("npc: shop opened with %zu items at %d,%d", dialogNpc_ ? dialogNpc_->merchantItems.size() : 0u,
                     static_cast<int>(shop_.originX), static_cast<int>(shop_.originY));
}

// Starts one of three things: a button press, carrying a ware, or dragging the window. The button
// acts and the ware is bought on release, in shopMouseUp.
bool NpcTrade::shopMouseDown(std::int32_t x, std::int32_t y)
{
    // An open popup gets the press in the shop's place, whatever the popup is for.
    if (popup_.isOpen())
        return popup_.mouseDown(x, y);
    if (!shop_.contains(x, y))
        return false;
    const std::int32_t rx = x - shop_.originX, ry = y - shop_.originY;
    servicePressedPart_ = 0;
    const std::size_t listSize = dialogNpc_ ? dialogNpc_->merchantItems.size() : 0;
    switch (const std::int32_t part = NpcShopPartAt(rx, ry))
    {
    case kNpcShopClose:
        servicePressedPart_ = part;
        return true;
    case kNpcShopPreviousPage:
        // On the first page the press is still taken but no part is noted, so the release turns no
        // page and no drag begins.
        if (shop_.page >= 1)
            servicePressedPart_ = part;
        return true;
    case kNpcShopNextPage:
        if (NpcShopLastPage(listSize) >= shop_.page + 1)
            servicePressedPart_ = part;
        return true;
    default:
        break;
    }
    if (const std::optional<std::uint32_t> index = NpcShopCellIndex(shop_.page, rx, ry, listSize))
    {
        shop_.picking = true;
        shop_.pickedIndex = *index;
        return true;
    }
    // Asks again with a list long enough to fill this page, so that its empty cells count as well.
    // On page 1 with 45 wares, cell 20 is index 50: past 45, but within 60. Without this the press
    // would start dragging the window.
    if (NpcShopCellIndex(shop_.page, rx, ry, 30 * static_cast<std::size_t>(shop_.page + 1)))
        return true; // an empty cell takes the press
    // What is left is the window's own surface. The offset from its origin is kept, so the window
    // does not jump to the pointer on the first move.
    servicePressedPart_ = kServiceDragPart;
    serviceDragOffsetX_ = rx;
    serviceDragOffsetY_ = ry;
    return true;
}

bool NpcTrade::shopMouseUp(std::int32_t x, std::int32_t y)
{
    // Copied and cleared at once, so that each way out below ends the press or drag, the popup's
    // included.
    const std::int32_t pressed = servicePressedPart_;
    servicePressedPart_ = 0;
    if (popup_.isOpen())
        return quantityPopupMouseUp(x, y);
    const std::int32_t rx = x - shop_.originX, ry = y - shop_.originY;
    // A ware is bought only when let go off the shop and on the sheet's item area. Where the two
    // windows overlap the shop wins, and the ware is simply put back.
    if (shop_.picking)
    {
        shop_.picking = false;
        if (!shop_.contains(x, y) && host_.sheetOpen() && host_.sheetItemArea(x, y))
            buyFromNpcShop(shop_.pickedIndex);
        return true;
    }
    if (const std::optional<InventoryAddress> carried = host_.sheetCarriedItem(); carried && shop_.contains(x, y))
    {
        // A bag item let go over the shop goes back to its cell, sold when it landed on the grid.
        host_.endSheetCarry();
        if (NpcShopSaleArea(rx, ry))
            sellToNpcShop(*carried);
        return true;
    }
    const std::size_t listSize = dialogNpc_ ? dialogNpc_->merchantItems.size() : 0;
    // A button acts only when press and release fall on the same one; sliding off before letting
    // go cancels it.
    if (pressed != 0 && pressed != kServiceDragPart && NpcShopPartAt(rx, ry) == pressed)
    {
        if (pressed == kNpcShopClose)
            closeNpcDialog();
        else if (pressed == kNpcShopPreviousPage)
            shop_.page = std::max(shop_.page - 1, 0);
        else if (pressed == kNpcShopNextPage)
            shop_.page = std::min(shop_.page + 1, NpcShopLastPage(listSize));
        return true;
    }
    // A release that ends a press begun here is taken even outside the window, so what lies
    // beneath does not see half a click.
    return pressed != 0 || shop_.contains(x, y);
}

// Looks up by the same 16-bit form the ware list uses, type in the high byte: type 2, number 3 is
// key 515. Null means that there is no table or no such item, and callers must test for it.
const ItemDefinition* NpcTrade::findItem(std::uint8_t type, std::uint8_t number)
{
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!items)
        return nullptr;
    const auto found = items->find(static_cast<std::uint16_t>(type << 8 | number));
    return found == items->end() ? nullptr : &found->second;
}

std::u16string NpcTrade::itemName(std::uint8_t type, std::uint8_t number)
{
    const ItemDefinition* item = findItem(type, number);
    if (!item)
        return {};
    // The display name comes first, and the record's own text fills in when it is empty. An
    // unknown item gives an empty name.
    return item->displayName.empty() ? GameTextToWide(item->nameText) : item->displayName;
}

void NpcTrade::queue(const WorldPacket& packet)
{
    QueueWorldPacket(host_.world(), packet);
}

// Tells the player with a chat line and a sound. It serves refusals decided here as well as those
// the server sends back.
void NpcTrade::refuse(std::uint32_t number)
{
    host_.chatLine(kRefusalChannel, message(number));
    host_.playUiSound(kRefusalSound);
}

void NpcTrade::buyFromNpcShop(std::size_t shopIndex)
{
    // The request holds the index in one byte, so anything above 255 is refused: 256 would be cut
    // to 0 and ask for the first ware.
    if (!dialogNpc_ || !dialogOpen_ || shopIndex >= dialogNpc_->merchantItems.size() || shopIndex > 255)
        return;
    const std::uint16_t entry = dialogNpc_->merchantItems[shopIndex];
    const std::uint8_t type = static_cast<std::uint8_t>(entry >> 8), number = static_cast<std::uint8_t>(entry);
    const ItemDefinition* item = findItem(type, number);
    // An unknown item has default fields here; ShopBuyAction is told separately that the item is
    // missing.
    const ItemRecordFields fields = item ? ReadItemRecordFields(*item) : ItemRecordFields{};
    const std::uint8_t decision =
        ShopBuyAction(item != nullptr, type, fields.stackSize, host_.playerFamily(), fields.familyRule);
    const auto index = static_cast<std::uint8_t>(shopIndex);
    SessionLogPrintf("npc: buy decision %u for shop index %u", static_cast<unsigned>(decision), static_cast<unsigned>(index));
    // 1 asks how many, up to the stack size; 2 refuses; 3 asks yes or no; 4 buys one at once. Any
    // other decision does nothing.
    switch (decision)
    {
    case 1:
        openQuantityPopup(kQuantityShopBuy, 0, index, fields.stackSize);
        break;
    case 2:
        refuse(456);
        break;
    case 3:
        // The prompt gives back only its kind and the answer, so the ware is remembered here for
        // answerYesNoPrompt.
        promptShopIndex_ = index;
        showMessageBox(kPromptShopBuy, ReplaceAllPlaceholdersWide(message(10089), u"<b>", itemName(type, number)));
        break;
    case 4:
        tradeWithNpcShop(kQuantityShopBuy, 0, index, 1);
        break;
    default:
        break;
    }
}

void NpcTrade::sellToNpcShop(InventoryAddress address)
{
    WorldState* world = host_.world();
    if (!dialogOpen_ || !world || !InventoryAddressValid(address))
        return;
    // The cell is copied under the lock and judged afterwards. It may change before a prompt is
    // answered, so answerYesNoPrompt looks at the cell again.
    InventoryItem slot;
    {
        TradeLock lock(world->mutex);
        slot = world->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    }
    if (!slot.occupied)
        return;
    const ItemDefinition* item = findItem(slot.type, slot.typeId);
    const std::uint8_t saleClass = item ? ReadItemRecordFields(*item).saleClass : 0;
    const std::uint8_t kind = ItemKindOfType(slot.type);
    const std::uint8_t decision = ShopSellAction(address, InventoryAddressSlot(address), slot.count, kind, saleClass);
    SessionLogPrintf("npc: sell decision %u for bag %u slot %u", static_cast<unsigned>(decision),
                     static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
    // 1 asks how many, up to what the cell holds; 2 asks yes or no; 3 sells one at once. Any other
    // decision does nothing.
    switch (decision)
    {
    case 1:
        openQuantityPopup(kQuantityShopSell, address, 0, slot.count);
        break;
    case 2:
        // With a box already up the remembered cell must not change: if that box asks about an
        // earlier item, a yes would sell this one in its place.
        if (!host_.messageBoxUp())
        {
            promptBag_ = InventoryAddressGroup(address);
            promptSlot_ = InventoryAddressSlot(address);
            showMessageBox(kPromptShopSell, message(SellConfirmMessage(kind)));
        }
        break;
    case 3:
        tradeWithNpcShop(kQuantityShopSell, address, 0, 1);
        break;
    default:
        break;
    }
}

// Only sends the request. Bags and money stay as they are until handleShopReply applies the
// answer. A sale uses address and a purchase uses shopIndex; the other argument is ignored.
void NpcTrade::tradeWithNpcShop(std::int32_t purpose, InventoryAddress address, std::uint8_t shopIndex,
                                std::uint8_t count)
{
    // Also stops counts that were cut to a byte: 256 arrives here as 0.
    if (count == 0 || !dialogOpen_)
        return;
    if (purpose == kQuantityShopSell)
    {
        queue(BuildShopSellRequest(InventoryAddressGroup(address), InventoryAddressSlot(address), count, identity_.worldId));
        SessionLogPrintf("npc: sell request bag %u slot %u count %u", static_cast<unsigned>(InventoryAddressGroup(address)),
                         static_cast<unsigned>(InventoryAddressSlot(address)), static_cast<unsigned>(count));
    }
    else
    {
        queue(BuildShopBuyRequest(identity_.worldId, shopIndex, count));
        SessionLogPrintf("npc: buy request index %u count %u", static_cast<unsigned>(shopIndex), static_cast<unsigned>(count));
    }
    ++counters_.shopRequests;
}

// detail travels with the popup and comes back in the confirmation; for a purchase it is the
// ware's index, while a sale uses address. The viewport size goes along with the cursor, and the
// log shows where the popup ended up.
void NpcTrade::openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::uint8_t detail, std::int32_t bound)
{
    const auto [cursorX, cursorY] = cursor_;
    const auto [width, height] = host_.viewportSize();
    popup_.open(purpose, address, detail, bound, cursorX, cursorY, width, height);
    SessionLogPrintf("npc: quantity popup for purpose %d at %d,%d, bound %d", static_cast<int>(purpose),
                     static_cast<int>(popup_.entry().originX), static_cast<int>(popup_.entry().originY),
                     static_cast<int>(bound));
}

// Confirms without a mouse release, and takes the same path as an OK clicked on the popup.
void NpcTrade::confirmQuantityPopup(std::int32_t quantity)
{
    runQuantityConfirmation(popup_.confirm(quantity));
}

// Sends a confirmed count to the code that asked for it. Purposes not known here are offered to
// the extension, so a new one needs a branch only if the trade state runs it itself.
void NpcTrade::runQuantityConfirmation(const QuantityConfirmation& c)
{
    WorldState* world = host_.world();
    if (c.quantity <= 0 || !world)
        return;
    if (c.purpose == kQuantityShopBuy || c.purpose == kQuantityShopSell)
        tradeWithNpcShop(c.purpose, c.itemAddress, c.detail, static_cast<std::uint8_t>(c.quantity));
    else if (c.purpose == kQuantityMarketStock)
        tradeWindow_.offerCount(c.itemAddress, c.detail, c.quantity);
    else if (c.purpose == kQuantityItemDrop)
    {
        // Dropped only while the cell still holds an item.
        TradeLock lock(world->mutex);
        // The count is tested after the cut to a byte, so 256 sends nothing. The address must be
        // tested before at is called with it, hence the order of the conditions.
        if (static_cast<std::uint8_t>(c.quantity) != 0 && InventoryAddressValid(c.itemAddress) &&
            world->inventory.at(InventoryAddressGroup(c.itemAddress), InventoryAddressSlot(c.itemAddress)).occupied)
            world->outgoingPackets.push_back(
                BuildInventoryDropRequest(c.itemAddress, static_cast<std::uint8_t>(c.quantity)));
    }
    else if (extension_)
        extension_->quantityConfirmed(c.purpose, c.itemAddress, c.quantity);
}

// ---- Prompts --------------------------------------------------------------------------------

bool NpcTrade::showMessageBox(std::int32_t kind, const std::u16string& text)
{
    // The host may decline to show the box; callers that remember something for the answer need to
    // know that.
    const bool shown = host_.showMessageBox(kind, text);
    if (shown)
        SessionLogPrintf("npc: prompt %d shown: %s", static_cast<int>(kind), TradeLogText(text).c_str());
    return shown;
}

// Asks the question of one reset stage. The last question's yes sends the request, in
// answerYesNoPrompt.
void NpcTrade::askResetStage(std::uint8_t stage)
{
    std::u16string text;
    try
    {
        text = message(StatResetStageMessage(stage));
    }
    catch (const std::exception&)
    {
        // A stage without a message asks nothing, and the reset stops here.
        return;
    }
    // The stat questions (stages 1 and 2) show the stat resets left, the skill questions the
    // skill resets left.
    text = ReplaceAllPlaceholdersWide(text, u"<v>", DecimalWide(stage <= 2 ? tickets_.stat : tickets_.skill));
    // Remembered only when the box is really shown. A box that was declined leaves stage 0, which
    // no branch of the answer acts on.
    promptStage_ = showMessageBox(kPromptReset, text) ? stage : 0;
}

// Offers the answer to the guild windows first, then handles the resets, then asks the extension,
// and last runs the shop prompts. The guild windows and the extension also get a no, as they may
// have something to undo.
void NpcTrade::answerYesNoPrompt(std::int32_t kind, bool yes)
{
    SessionLogPrintf("npc: prompt %d answered %s", static_cast<int>(kind), yes ? "yes" : "no");
    WorldState* world = host_.world();
    if (!world)
        return;
    if (guildHouse_.answerPrompt(kind, yes))
        return;
    if (kind == kPromptReset)
    {
        const std::uint8_t stage = promptStage_;
        // Cleared before the next question, because askResetStage writes the new stage into the
        // same field.
        promptStage_ = 0;
        if (!yes)
            return;
        // Stages 1 and 2 belong to the stat reset and 3 and 4 to the skill reset. The first of
        // each pair leads to a second question, the second sends the request.
        if (stage == 1 || stage == 3)
            askResetStage(NextStatResetStage(stage));
        else if (stage == 2)
            queue(WorldPacket{kOpcodeStatReset, {}});
        else if (stage == 4)
        {
            // The skill reset goes out only with bags 3 to 5 empty; a single occupied cell gives a
            // chat line in its place. The lock ends before the packet is queued or the line is
            // shown.
            bool empty = true;
            {
                TradeLock lock(world->mutex);
                for (std::size_t bag = 3; bag <= 5; ++bag)
                    for (const InventoryItem& item : world->inventory.groups[bag])
                        empty = empty && !item.occupied;
            }
            if (empty)
                queue(WorldPacket{kOpcodeSkillReset, {}});
            else
                host_.chatLine(kRefusalChannel, message(5171));
        }
        return;
    }
    if (extension_ && extension_->answerPrompt(kind, yes))
        return;
    if (!yes)
        return;
    TradeLock lock(world->mutex);
    // The interaction may have ended while the question was up, so dialogOpen_ is tested again:
    // without it a purchase would go to an NPC the player has left.
    if (kind == kPromptShopBuy && dialogOpen_)
    {
        world->outgoingPackets.push_back(BuildShopBuyRequest(identity_.worldId, promptShopIndex_, 1));
        ++counters_.shopRequests;
    }
    else if (kind == kPromptShopSell && dialogOpen_ && promptBag_ < 6 && promptSlot_ < 24 &&
             world->inventory.at(promptBag_, promptSlot_).occupied)
    {
        world->outgoingPackets.push_back(BuildShopSellRequest(promptBag_, promptSlot_, 1, identity_.worldId));
        ++counters_.shopRequests;
    }
    // The other kinds belong to windows that are not part of this program yet: their answers
    // send nothing.
}

void NpcTrade::sendNpcInteractionRequest(const std::array<std::uint8_t, 4>& bytes)
{
    // The portable store works without an NPC; its requests carry the id 0. With neither a dialog
    // nor the store nothing is sent.
    if (!dialogOpen_ && !host_.portableStoreInUse())
        return;
    queue(BuildNpcInteractionRequest(bytes, dialogOpen_ ? identity_.worldId : 0));
}

// ---- Replies --------------------------------------------------------------------------------

void NpcTrade::updateNpcServices()
{
    WorldState* world = host_.world();
    if (!world)
        return;
    std::optional<TakenQueue<std::deque<WorldPacket>>> replies;
    {
        // Held just long enough to take the queue. The handlers lock the same mutex themselves,
        // and std::mutex must not be locked twice by one thread, so the replies are handled after
        // it is released.
        TradeLock lock(world->mutex);
        replies.emplace(replyRoom_, world->npcServicePackets);
    }
    deliverItemNotices();
    for (const WorldPacket& packet : *replies)
    {
        try
        {
            // The remake and creation reply is tried first: it takes 0x0807 and 0x080D whole.
            if (combination_.applyReply(packet))
            {
                ++counters_.repliesHandled;
                continue;
            }
            handleNpcReply(packet);
            ++counters_.repliesHandled;
        }
        catch (const std::exception& failure)
        {
            // One bad reply ends only itself.
            ++counters_.repliesFailed;
            SessionLogPrintf("npc: reply %04X skipped: %s", static_cast<unsigned>(packet.opcode), failure.what());
        }
    }
    // The windows' own step after the frame's replies; the tick count's low 32 bits, as the
    // glow's deadline is compared by a signed difference.
    const std::uint32_t now = static_cast<std::uint32_t>(platform::TickCount64());
    // Both kinds are updated each time along with the open service, so a window that is not
    // showing also gets its step.
    combination_.update(kNpcWindowRemake, serviceKind_, now);
    combination_.update(kNpcWindowCreation, serviceKind_, now);
    guildHouse_.update(serviceKind_);
    tradeWindow_.update();
}

void NpcTrade::deliverItemNotices()
{
    // Most frames have no notice: their queue is then left alone and no list is made.
    std::optional<std::deque<WorldState::ItemNotice>> notices;
    {
        // The world is not tested here: the caller, updateNpcServices, has already returned if
        // there is none.
        TradeLock lock(host_.world()->mutex);
        if (!host_.world()->itemNotices.empty())
            notices.emplace().swap(host_.world()->itemNotices);
    }
    if (!notices)
        return;
    for (const WorldState::ItemNotice& notice : *notices)
    {
        // A notice naming an item the table lacks says nothing.
        if (!findItem(notice.itemType, notice.itemNumber))
            continue;
        host_.chatLine(kItemNoticeChannel, ReplaceAllPlaceholdersWide(message(notice.messageId), u"<i>",
                                                                      itemName(notice.itemType, notice.itemNumber)));
    }
}

// Applies a reply to the trade state first and then shows it to the extension, which therefore
// sees the new state. The extension does not get a reply the combination windows took, nor one
// whose handler threw.
void NpcTrade::handleNpcReply(const WorldPacket& packet)
{
    switch (packet.opcode)
    {
    case kOpcodeStatReset:
    case kOpcodeSkillReset:
        handleResetResult(packet);
        break;
    case kOpcodeResetTickets:
        // A payload too short to hold the two counts is passed over, and the tickets known so far
        // stay.
        if (packet.payload.size() >= 2)
            tickets_ = ParseResetTickets(packet);
        break;
    case kOpcodeBlacksmithValue:
        // A reply without a readable value leaves the earlier one in place.
        if (const std::optional<std::uint32_t> value = ParseLeadingValue(packet, host_.wideValues()))
            blacksmithValue_ = value;
        break;
    case kOpcodeShopBuy:
    case kOpcodeShopSell:
        handleShopReply(packet);
        break;
    case kOpcodeQuestComplete:
        handleQuestCompletion(packet);
        break;
    case kOpcodeBankList:
    case kOpcodeBankWithdraw:
        bank_.applyReply(packet);
        break;
    default:
        break;
    }
    if (extension_)
        extension_->npcReply(packet);
}

// Puts the server's answer to a purchase or sale into the bags. The reply gives the cell's
// contents after the trade, not a difference, so it is written over what was there.
void NpcTrade::handleShopReply(const WorldPacket& packet)
{
    const ShopReply reply = ParseShopReply(packet);
    SessionLogPrintf("npc: shop reply %s status %u bag %u slot %u item %u/%u count %u money %u",
                     reply.isBuy ? "buy" : "sell", static_cast<unsigned>(reply.status), static_cast<unsigned>(reply.bag),
                     static_cast<unsigned>(reply.slot), static_cast<unsigned>(reply.itemType),
                     static_cast<unsigned>(reply.itemNumber), static_cast<unsigned>(reply.count),
                     static_cast<unsigned>(reply.money));
    const std::optional<std::uint32_t> id = ShopReplyMessageId(reply.isBuy, reply.status);
    // A status without a message ends the handling before anything is changed.
    if (!id)
        return;
    // Any status but 0 is a refusal: the player is told, and bags and money stay as they are.
    if (reply.status != 0)
    {
        refuse(*id);
        return;
    }
    // The cell comes from the packet and must be checked before it is used as an index: 6 bags of
    // 24 cells.
    if (reply.bag >= 6 || reply.slot >= 24)
        return;
    const ItemDefinition* item = findItem(reply.itemType, reply.itemNumber);
    // The durability of a bought item is read from its definition below, so a purchase needs one.
    // A sale goes on without it.
    if (reply.isBuy && !item)
        return;
    WorldState* world = host_.world();
    if (!world)
        return;
    {
        TradeLock lock(world->mutex);
        InventoryItem& slot = world->inventory.at(reply.bag, reply.slot);
        if (reply.count == 0)
            slot.occupied = false;
        else
        {
            // An occupied cell keeps its other fields, so selling part of a stack leaves its
            // durability. An empty one starts from defaults, so nothing of an item that lay there
            // before comes back.
            InventoryItem updated = slot.occupied ? slot : InventoryItem{};
            updated.type = reply.itemType;
            updated.typeId = reply.itemNumber;
            updated.count = reply.count;
            if (reply.isBuy)
                updated.durability = ReadItemRecordFields(*item).maxDurability;
            updated.occupied = true;
            slot = updated;
        }
        // Counts the change for readers of the inventory, and a change in bag 0, the equipment, is
        // counted a second time on its own.
        ++world->inventory.revision;
        if (reply.bag == 0)
            ++world->inventory.equipmentChanges;
        // The reply's money is passed on as the new amount; handleQuestCompletion differs, as its
        // reward must first be added to what the player has.
        StampRevision(world->ownStatus, reply.money);
    }
    if (item)
        host_.chatLine(kItemNoticeChannel,
                       ReplaceAllPlaceholdersWide(message(*id), u"<i>", itemName(reply.itemType, reply.itemNumber)));
}

// Applies a finished quest step by step: money, title, items, then the closing message and the
// effect. A reward that cannot be used is skipped and does not hold up the others.
void NpcTrade::handleQuestCompletion(const WorldPacket& packet)
{
    const QuestCompletion completion = ParseQuestCompletion(packet);
    WorldState* world = host_.world();
    if (!completion.success || !world)
    {
        host_.chatLine(21, message(244));
        return;
    }
    if (completion.moneyReward != 0)
    {
        {
            TradeLock lock(world->mutex);
            // The sum is made under the same lock that writes it, so a change of money in between
            // is not lost.
            StampRevision(world->ownStatus, AddMoneyReward(world->ownStatus.money, completion.moneyReward));
        }
        host_.chatLine(kItemNoticeChannel,
                       ReplaceAllPlaceholdersWide(message(53), u"<b>", ThousandsWide(completion.moneyReward)));
    }
    const NpcQuestData* data = host_.npcQuestData();
    const QuestRecord* quest = data ? data->quest(completion.quest) : nullptr;
    // The index is from the packet and is checked before it reaches results; a title of 0 means
    // there is none to announce.
    if (quest && completion.resultIndex < 6 && quest->results[completion.resultIndex].title != 0)
        host_.chatLine(kItemNoticeChannel, ReplaceAllPlaceholdersWide(message(69), u"<v>",
                                                                      DecimalWide(quest->results[completion.resultIndex].title)));
    for (const QuestRewardItem& reward : completion.items)
    {
        // Rewards go to bags 1 to 5; bag 0, the equipment, is not accepted here.
        if (reward.bag < 1 || reward.bag > 5 || reward.slot >= 24)
            continue;
        const ItemDefinition* item = findItem(reward.itemType, reward.itemNumber);
        {
            TradeLock lock(world->mutex);
            InventoryItem& slot = world->inventory.at(reward.bag, reward.slot);
            if (reward.count == 0)
                slot.occupied = false;
            else
            {
                // Built from defaults even over an occupied cell, unlike in handleShopReply: the
                // reward is a new item and takes nothing from the old one.
                slot = InventoryItem{};
                slot.type = reward.itemType;
                slot.typeId = reward.itemNumber;
                slot.count = reward.count;
                // An item missing from the table still fills its cell, with durability 0, but no
                // chat line names it.
                slot.durability = item ? ReadItemRecordFields(*item).maxDurability : 0;
                slot.occupied = true;
            }
            ++world->inventory.revision;
        }
        if (item)
        {
            // The reward is named in its item's name colour, as the chat's colour tag writes it.
            const std::string name = WideToGameText(itemName(reward.itemType, reward.itemNumber));
            const std::u16string tagged = GameTextToWide(ColourTagText(name, ReadItemRecordFields(*item).nameColourIndex));
            host_.chatLine(kItemNoticeChannel, ReplaceAllPlaceholdersWide(message(52), u"<i>", tagged));
        }
    }
    host_.chatLine(21, message(243));
    {
        // The own character is drawn anew (its quest marks change) and shows the quest-complete
        // effect.
        TradeLock lock(world->mutex);
        QueueEntityRefresh(*world, world->ownCharacterId);
        QueueFromPeer(world->effectEvents, MakeQuestUpEffectEvent(world->ownCharacterId), kPeerRecordQueueBound,
                      "effectEvents");
    }
    SessionLogPrintf("npc: quest %u completed, its effect queued", static_cast<unsigned>(completion.quest));
}

// Shows the outcome, then applies it to the tickets and the player's status. The line appears even
// without a world; the rest needs one.
void NpcTrade::handleResetResult(const WorldPacket& packet)
{
    const ResetResult result = ParseResetResult(packet, host_.wideValues());
    host_.chatLine(result.accepted ? 22 : kRefusalChannel, message(ResetResultMessage(result)));
    WorldState* world = host_.world();
    if (!world)
        return;
    {
        TradeLock lock(world->mutex);
        // tickets_ is updated along with the status, so the next question in askResetStage shows
        // the number left after this reset.
        ApplyResetResult(result, tickets_, world->ownStatus);
    }
    // Whether or not its values came along, a skill reset that went through takes every
    // learned skill away.
    if (!result.statReset && result.accepted)
        host_.skillsReset();
}

// Names the windows now open. serviceKind_ holds one kind, so at most one service is listed, while
// the dialog, the popup and the trade window can appear beside it.
std::vector<std::string> NpcTrade::openWindows() const
{
    std::vector<std::string> windows;
    // An interaction with its dialog hidden is not listed as a window, though npcWindowsOpen
    // counts it.
    if (dialogOpen_ && dialog_.windowOpen)
        windows.push_back(dialog_.options.empty() ? "npc-dialog" : "npc-options");
    if (serviceKind_ == kServiceShop)
        windows.push_back("npc-shop");
    else if (serviceKind_ == kNpcWindowRemake)
        windows.push_back("npc-remake");
    else if (serviceKind_ == kNpcWindowCreation)
        windows.push_back("npc-creation");
    else if (serviceKind_ == kNpcWindowBank)
        windows.push_back("npc-bank");
    else if (serviceKind_ == kNpcWindowServiceManager)
        windows.push_back("service-manager");
    else if (serviceKind_ == kNpcWindowGuildHouse)
        windows.push_back("guild-house");
    else if (serviceKind_ != kServiceNone)
        windows.push_back("service-" + std::to_string(serviceKind_));
    if (popup_.isOpen())
        windows.push_back("quantity-popup");
    if (tradeWindow_.isOpen())
        windows.push_back("trade");
    return windows;
}

} // namespace native
