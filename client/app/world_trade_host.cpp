/*
 * Answers what the NPC dealings ask of the running world by forwarding to the world-entry flow:
 * its state, tables, bag window, front end and drawn actors. The host itself holds only a
 * reference to the flow and a lazily made text measure, so other answers reflect the flow at the
 * moment of the call. Callers work in wide strings; text is converted to game text for wrapping
 * and chat, and back for display. Message boxes and notices share the front end's single box slot,
 * so showing or closing one depends on which kind stands there now.
 */
#include "client/app/world_trade_host.h"
#include "client/app/world_frame.h"

#include "client/app/world_frame.h"
#include "client/data/game_data.h"
#include "client/data/tables/npc_quest_table.h"
#include "client/features/chat/chat_input.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/world_packets.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/text_wrap.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_actors.h"

#include <algorithm>
#include <memory>

namespace native
{

namespace
{

// Used only when the font is missing; a four-character text then measures 4 * 6 = 24.
constexpr std::int32_t kAverageGlyphWidth = 6;

} // namespace

GameTextMeasure MakeInterfaceTextMeasure()
{
    // Stays null when construction fails; the returned measure tests for that on each call, so a
    // missing font costs accuracy and not the dialog.
    std::shared_ptr<ActorNameFont> font;
    try
    {
        font = std::make_shared<ActorNameFont>(13);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("interface: texts wrap at an average width: %s", failure.what());
    }
    // The font is captured by shared pointer, so copies of the measure use one font and keep it
    // alive after this function returns.
    return [font](std::string_view text) -> std::int32_t
    {
        const std::u16string wide = GameTextToWide(text);
        if (!font)
            return static_cast<std::int32_t>(wide.size()) * kAverageGlyphWidth;
        return wide.empty() ? 0 : font->measureWidth(wide);
    };
}

// Cuts the text at each line break and wraps the pieces separately. With one unit per byte and a
// width of 4, "abcdef\n\ngh" gives "abcd", "ef", an empty line and "gh".
std::vector<std::u16string> WrapWideGameText(const std::u16string& text, std::int32_t width,
                                             const GameTextMeasure& measure)
{
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    // The bound includes the size itself, so an empty last piece is still visited; it ends the
    // loop because `at` then becomes size + 1.
    while (at <= text.size())
    {
        std::size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        const std::string paragraph = WideToGameText(std::u16string_view(text).substr(at, end - at));
        // Wrapping an empty piece yields no line, so a blank line in the middle is added by hand.
        // The last piece is exempt: an empty text gives no lines, and a closing line break adds no
        // blank one.
        if (paragraph.empty() && end < text.size())
            lines.emplace_back();
        for (const std::string& line : WrapGameTextLines(paragraph, width, measure))
            lines.push_back(GameTextToWide(line));
        at = end + 1;
    }
    return lines;
}

// Null outside the world, even if the flow still holds a state. No lock is taken here: the caller
// must hold the state's mutex while reading or changing it.
WorldState* WorldEntryFlow::TradeHost::world()
{
    return flow_.inWorld_ ? flow_.worldState_.get() : nullptr;
}

const NpcQuestData* WorldEntryFlow::TradeHost::npcQuestData()
{
    if (!flow_.npcQuestDataRead_)
    {
        // Set before the read, so a failed load, or a call made without game data, is not tried
        // again on each request; the answer then stays null.
        flow_.npcQuestDataRead_ = true;
        try
        {
            if (flow_.config_.gameData)
                flow_.npcQuestData_ = LoadNpcQuestData(*flow_.config_.gameData);
        }
        catch (const std::exception& failure)
        {
            // Without the NPC table the NPCs still hear the talk request, but open nothing.
            SessionLogPrintf("npc: the NPC table could not be read: %s", failure.what());
        }
    }
    return flow_.npcQuestData_ ? &*flow_.npcQuestData_ : nullptr;
}

const ItemDefinitionMap* WorldEntryFlow::TradeHost::itemDefinitions()
{
    return flow_.itemDefinitions_.get();
}

std::u16string WorldEntryFlow::TradeHost::messageText(std::uint32_t number)
{
    return GameTextToWide(FindMessageText(flow_.frontEnd_.messages(), number));
}

void WorldEntryFlow::TradeHost::chatLine(std::int32_t channel, const std::u16string& text)
{
    // The chat takes game text, so the wide text is converted back first.
    flow_.chatText(channel, WideToGameText(text));
}

void WorldEntryFlow::TradeHost::playUiSound(std::int32_t slot)
{
    flow_.host_.playUiSound(slot, 1.0f);
}

const GameTextMeasure& WorldEntryFlow::TradeHost::measure()
{
    // Made at the first request, so the font is loaded, and a failure logged, once per host.
    if (!measure_)
        measure_ = MakeInterfaceTextMeasure();
    return measure_;
}

std::vector<std::u16string> WorldEntryFlow::TradeHost::wrapText(const std::u16string& text, std::int32_t width)
{
    return WrapWideGameText(text, width, measure());
}

NpcDescription WorldEntryFlow::TradeHost::wrapDescription(const std::u16string& text, std::int32_t width)
{
    return WrapWideDescription(text, width, measure());
}

NpcDescription WrapWideDescription(const std::u16string& text, std::int32_t width,
                                   const GameTextMeasure& measure)
{
    const WrappedText wrapped = WrapTextLines(WideToGameText(text), measure, WrapOptions{width, false});
    NpcDescription description;
    // Sized from the line count and not from the text pieces, so a line holding only a figure
    // marker remains as an empty string and the markers' line numbers still fit.
    description.lines.resize(static_cast<std::size_t>(std::max(wrapped.lineCount, 0)));
    for (const WrappedLine& line : wrapped.lines)
        if (line.lineNumber >= 0 && line.lineNumber < wrapped.lineCount)
            description.lines[static_cast<std::size_t>(line.lineNumber)] = GameTextToWide(line.text);
    for (const WrapMarker& marker : wrapped.markers)
        description.figures.push_back({marker.lineNumber, marker.x, marker.value});
    return description;
}

std::array<float, 3> WorldEntryFlow::TradeHost::playerPosition()
{
    return flow_.position_;
}

std::uint16_t WorldEntryFlow::TradeHost::currentMap()
{
    return flow_.installedMap();
}

std::uint8_t WorldEntryFlow::TradeHost::playerSide()
{
    return flow_.ownFaction_;
}

// The family is the race half of the flow's race-and-sex pair.
std::uint8_t WorldEntryFlow::TradeHost::playerFamily()
{
    return flow_.characterRaceAndSex().first;
}

std::uint8_t WorldEntryFlow::TradeHost::playerSex()
{
    return flow_.characterRaceAndSex().second;
}

std::array<std::int32_t, 2> WorldEntryFlow::TradeHost::viewportSize()
{
    return {static_cast<std::int32_t>(flow_.report_.render.width), static_cast<std::int32_t>(flow_.report_.render.height)};
}

bool WorldEntryFlow::TradeHost::sheetOpen()
{
    return flow_.items_->sheetOpen();
}

void WorldEntryFlow::TradeHost::openSheet()
{
    // The flow offers a toggle, which would close a sheet that is already open.
    if (!flow_.items_->sheetOpen())
        flow_.items_->toggleSheet();
}

std::array<std::int32_t, 2> WorldEntryFlow::TradeHost::sheetOrigin()
{
    return flow_.items_->sheetOrigin();
}

void WorldEntryFlow::TradeHost::moveSheet(std::int32_t x, std::int32_t y)
{
    flow_.items_->placeSheet(x, y);
    SessionLogPrintf("items: bag sheet placed at %d,%d", x, y);
}

bool WorldEntryFlow::TradeHost::sheetItemArea(std::int32_t x, std::int32_t y)
{
    const auto [sx, sy] = flow_.items_->sheetOrigin();
    // The right and bottom edges are outside: with the origin at 100, x = 100 counts and x = 100 +
    // kBagSheetWidth does not. A closed sheet has no area.
    return flow_.items_->sheetOpen() && x >= sx && x < sx + kBagSheetWidth && y >= sy && y < sy + kBagSheetHeight;
}

std::optional<InventoryAddress> WorldEntryFlow::TradeHost::sheetCarriedItem()
{
    if (!flow_.items_->holding())
        return std::nullopt;
    return flow_.items_->heldAddress();
}

void WorldEntryFlow::TradeHost::endSheetCarry()
{
    flow_.items_->releaseHeld();
}

bool WorldEntryFlow::TradeHost::showMessageBox(std::int32_t kind, const std::u16string& text)
{
    return flow_.showServiceBox(kind, text);
}

// Lends the front end's box to the confirm prompt as a ModalDialog, then writes both state and
// text back, since the dismissal works on that copy.
void WorldEntryFlow::TradeHost::closeMessageBoxOfKinds(const std::vector<std::int32_t>& kinds)
{
    ModalDialog modal{flow_.frontEnd_.characterBox, flow_.frontEnd_.boxText};
    flow_.confirm_.dismissService(modal, kinds);
    flow_.frontEnd_.characterBox = modal.state;
    flow_.frontEnd_.boxText = std::move(modal.text);
}

bool WorldEntryFlow::TradeHost::messageBoxUp()
{
    return flow_.frontEnd_.characterBox != 0;
}

// Returns false, leaving the standing box as it is, when another box holds the slot. `replace`
// gives way only for an earlier notice, never for a box of another kind.
bool WorldEntryFlow::TradeHost::showNoticeBox(const std::u16string& text, bool replace)
{
    FrontEnd& front = flow_.frontEnd_;
    if (replace && front.characterBox == kBoxClientMessage)
        front.characterBox = kBoxNone;
    if (front.characterBox != kBoxNone)
        return false;
    // The box takes the world's input while it is up; its OK closes it.
    flow_.frame_->resetInput();
    front.ReleaseMouseCapture();
    front.characterBox = kBoxClientMessage;
    front.boxText = text;
    SessionLogPrintf("world: notice box shown: %s", WideToUtf8(text).c_str());
    return true;
}

bool WorldEntryFlow::TradeHost::noticeBoxUp()
{
    return flow_.frontEnd_.characterBox == kBoxClientMessage;
}

void WorldEntryFlow::TradeHost::closeNoticeBox()
{
    FrontEnd& front = flow_.frontEnd_;
    // Another kind of box may have taken the slot since; it must keep its state and text.
    if (front.characterBox != kBoxClientMessage)
        return;
    front.characterBox = kBoxNone;
    front.boxText.clear();
}

// Gives the place of the drawn model, not the spawn point in the world state; empty while there
// are no actors or this NPC has no model placed.
std::optional<std::array<float, 3>> WorldEntryFlow::TradeHost::drawnNpcPosition(std::uint32_t worldId)
{
    if (!flow_.actors_)
        return std::nullopt;
    const std::optional<NpcModelPlacement> placed = flow_.actors_->npcModelPlacement(worldId);
    if (!placed)
        return std::nullopt;
    return placed->position;
}

bool WorldEntryFlow::TradeHost::drawnNpcBusy(std::uint32_t worldId)
{
    if (!flow_.actors_)
        return false;
    const std::optional<NpcModelPlacement> placed = flow_.actors_->npcModelPlacement(worldId);
    // An NPC that is not drawn counts as not busy.
    return placed && placed->moving;
}

bool WorldEntryFlow::TradeHost::ownActionHeld()
{
    return flow_.ownActionHeld();
}

void WorldEntryFlow::TradeHost::markBagCellBusy(std::uint8_t bag, std::uint8_t cell, bool busy)
{
    // Busy cells are numbered bag * 24 + cell, so a cell of 24 in bag 0 would fall on bag 1's
    // first cell; addresses outside the six bags of 24 are ignored.
    if (bag < 6 && cell < 24)
        flow_.items_->busyCells().mark(bag, cell, busy ? 1 : 0);
}

void WorldEntryFlow::TradeHost::resetChatInput()
{
    flow_.chatLine_->closeChatInput();
}

bool WorldEntryFlow::TradeHost::portableStoreInUse()
{
    return flow_.items_->itemUse().npcWindowCue == 2;
}

void WorldEntryFlow::TradeHost::storeOpened()
{
    // The callback is optional; without one the event is dropped.
    if (flow_.config_.storeOpened)
        flow_.config_.storeOpened();
}

void WorldEntryFlow::TradeHost::skillsReset()
{
    flow_.resetLearnedSkills();
}

bool WorldEntryFlow::TradeHost::wideValues()
{
    // Asked anew on each call, so the answer follows the protocol flag if it changes.
    return ExtendedProtocolFlag() != 0;
}

void WorldEntryFlow::TradeHost::notifyBankWithdrawal(bool success)
{
    if (flow_.config_.bankWithdrawal)
        flow_.config_.bankWithdrawal(success);
}

GuildModel* WorldEntryFlow::TradeHost::guildModel()
{
    // Points into the flow's own model, so it must not be kept past the flow; null outside the
    // world.
    return flow_.inWorld() ? &flow_.guild_.model : nullptr;
}

} // namespace native
