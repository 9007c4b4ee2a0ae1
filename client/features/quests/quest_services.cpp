/*
 * Runs the quest windows, the journal, the announcement and the NPC service windows: server
 * packets, mouse and key input and prompt answers change window state here, and view() turns that
 * state into what is drawn. A confirmed action becomes a request to the server, and the quest log
 * and the repaired items change when its reply comes back. The service windows share pressed_ and
 * the drag offsets, because the trade object names one service kind at a time; the quest window,
 * journal and announcement keep their own. World data is read under its mutex in short blocks, and
 * requests are sent after the lock is released.
 */
#include "client/features/quests/quest_services.h"

#include "client/features/items/bag_window.h"
#include "client/features/trade/npc_requests.h"
#include "client/features/trade/npc_window_frame.h"
#include "client/features/trade/player_market_window.h"
#include "client/features/trade/world_requests.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/foundation/grouped_number.h"
#include "client/foundation/session_log.h"
#include "client/net/player_status.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/npc_services.h"
#include "client/world/warehouse_frames.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace native
{
namespace
{

using QuestLock = std::lock_guard<std::mutex>;

// The value of pressed_ for a press on a bare part of a service window, which drags it. It has to
// differ from the button numbers, which run from 1 to 7.
constexpr std::int32_t kQuestDragPart = 14;

constexpr std::uint32_t kNpcNameArgb = 0xFFFFCF73;

// Inclusive rectangles, as the windows' hit tests count them.
bool QuestHit(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry, std::int32_t w, std::int32_t h)
{
    // Both edges count, so a width of 22 accepts 23 columns. Two rectangles that share an edge
    // both claim it, and the order of the checks at the caller decides.
    return x >= rx && x <= rx + w && y >= ry && y <= ry + h;
}

// The service windows' sizes, where their presses, their drawn panels and the area they cover
// on screen meet.
struct ServiceWindowSize
{
    std::int32_t width;
    std::int32_t height;
};
constexpr ServiceWindowSize kNoticeSize{338, 498};
constexpr ServiceWindowSize kQuestWindowSize{252, 510};
constexpr ServiceWindowSize kGateSize{501, 391};
constexpr ServiceWindowSize kGateConfirmSize{253, 215};
constexpr ServiceWindowSize kStoreSize{345, 380};
constexpr ServiceWindowSize kGuildStorageSize{333, 380};
constexpr ServiceWindowSize kRegistrySize{586, 500};
constexpr ServiceWindowSize kSmithSize{255, 417};

// Whether a point given from a window's corner lies on it.
bool OnWindow(std::int32_t rx, std::int32_t ry, ServiceWindowSize size)
{
    // Takes the offset from the window's corner, not a screen point; callers subtract the origin
    // first.
    return QuestHit(rx, ry, 0, 0, size.width, size.height);
}

// Keeps the scroll on a whole row and stops where the last page is still full: 30 rows with 10
// visible allow 0 to 20. With fewer rows than fit, the upper bound is 0, so the text goes back to
// its top.
float QuestClampScroll(float scroll, std::size_t rows, std::int32_t visible)
{
    const float most = std::max(0.0f, static_cast<float>(rows) - static_cast<float>(visible));
    return std::clamp(std::floor(scroll), 0.0f, most);
}

// One row per 120 units of wheel, against its direction, at least one.
float QuestWheelRows(std::int32_t delta)
{
    // A delta of 240 gives -2 and one of -60 gives 1: the division yields 0 for small movements,
    // and the lower bound of 1 keeps them from being lost.
    const std::int32_t rows = std::max(1, std::abs(delta) / 120);
    return static_cast<float>(delta > 0 ? -rows : rows);
}

std::u16string QuestDecimal(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Widens byte by byte, so the text must be plain ASCII; a multi-byte character would come out as
// several wrong ones.
std::u16string QuestAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// 0 is idle, 1 hovered and 2 pressed. A held button whose pointer has left it shows as idle, which
// matches the release code: letting go there does nothing.
std::int32_t QuestButtonState(bool hovered, bool pressed)
{
    return hovered ? (pressed ? 2 : 1) : 0;
}

// Draws the rows from the scroll position on, at most as many as are visible. The y counts from
// the first visible row, so that row stands at the top of the box. The positions are relative to
// the panel.
void AddVisibleRows(QuestPanelView& panel, const std::vector<std::u16string>& rows, float scroll, std::int32_t visible,
                    std::int32_t x, std::int32_t y, std::int32_t pitch)
{
    const auto first = static_cast<std::size_t>(std::max(0.0f, scroll));
    for (std::size_t row = first; row < rows.size() && row < first + static_cast<std::size_t>(visible); ++row)
        panel.texts.push_back({x, y + pitch * static_cast<std::int32_t>(row - first), rows[row], 0xFFFFFFFF});
}

// Does for a view's text list what AddVisibleRows does for a panel, but with screen positions:
// callers add the window's origin to x and y.
void AddVisibleTexts(std::vector<DialogTextItem>& texts, const std::vector<std::u16string>& rows, float scroll,
                     std::int32_t visible, std::int32_t x, std::int32_t y, std::int32_t pitch)
{
    const auto first = static_cast<std::size_t>(std::max(0.0f, scroll));
    for (std::size_t row = first; row < rows.size() && row < first + static_cast<std::size_t>(visible); ++row)
        texts.push_back({rows[row], x, y + pitch * static_cast<std::int32_t>(row - first), 0xFFFFFFFF});
}

// The service title line and the NPC's name, centred in the header's box.
void QuestHeaderLines(std::vector<DialogTextItem>& outlined, std::vector<DialogTextItem>& texts,
                      const std::u16string& title, const std::u16string& name, std::int32_t ox, std::int32_t titleY,
                      std::int32_t nameY)
{
    // The title goes to the outlined list and the name to the plain one. A text for which no
    // header line comes back adds nothing.
    if (auto line = NpcHeaderText(title, 0xFFFFFFFF, ox, 65, titleY))
        outlined.push_back(std::move(*line));
    if (auto line = NpcHeaderText(name, kNpcNameArgb, ox, 65, nameY))
        texts.push_back(std::move(*line));
}

// A text bar's record: 19-pixel arrows at both ends and a thumb between them sized by the share
// of rows shown; no thumb while every row fits.
NpcScrollBarView QuestServiceBar(std::int32_t x, std::int32_t y, std::int32_t height, std::size_t rows,
                                 std::int32_t visible, float scroll)
{
    // With height 236, 14 rows and 7 visible, the track is 236 - 38 = 198 and the thumb 99 long.
    // At scroll 7, the last position, its offset is 19 + 99 = 118, so it ends at 217, right above
    // the lower arrow.
    NpcScrollBarView bar{x, y, height, 0, 0, 0, 0};
    const std::int32_t track = height - 38;
    if (rows <= static_cast<std::size_t>(visible) || track <= 0)
        return bar;
    // The thumb is at least 20 pixels so it can still be grabbed in a long text, but not longer
    // than the track, which keeps the travel from going negative.
    const std::int32_t length =
        std::max(std::min(20, track), static_cast<std::int32_t>(track * static_cast<double>(visible) / static_cast<double>(rows)));
    const double scrollable = static_cast<double>(rows) - visible;
    bar.thumbOffset = 19 + static_cast<std::int32_t>((track - length) * std::clamp(static_cast<double>(scroll) / scrollable, 0.0, 1.0));
    bar.thumbLength = length;
    return bar;
}

// The arrows of a text bar light up under the pointer while the text scrolls.
NpcScrollBarView HoverQuestBarArrows(NpcScrollBarView bar, std::size_t rows, std::int32_t visible,
                                     std::int32_t mouseX, std::int32_t mouseY)
{
    // While every row fits, both arrows keep state 0, since pressing them would not move anything.
    if (rows <= static_cast<std::size_t>(visible))
        return bar;
    bar.upState = QuestHit(mouseX, mouseY, bar.x, bar.y, 13, 19) ? 1 : 0;
    bar.downState = QuestHit(mouseX, mouseY, bar.x, bar.y + bar.height - 19, 13, 19) ? 1 : 0;
    return bar;
}

// A press on a scroll bar of a window (points relative to the window): the arrows move one
// row, the track a page towards the press; false when the press is not on the bar.
bool PressQuestScrollBar(float& scroll, std::int32_t rx, std::int32_t ry, std::int32_t barX, std::int32_t barY,
                         std::int32_t height, std::size_t rows, std::int32_t visible)
{
    if (!QuestHit(rx, ry, barX, barY, 13, height))
        return false;
    // A bar with nothing to scroll still takes the press, so it does not reach the window behind
    // and start a drag.
    if (rows <= static_cast<std::size_t>(visible))
        return true;
    const std::int32_t at = ry - barY;
    const NpcScrollBarView bar = QuestServiceBar(barX, barY, height, rows, visible, scroll);
    // The thumb's place is worked out from the scroll before the press. A press on the thumb
    // itself leaves the step at 0, so it is taken without moving the text.
    float step = 0.0f;
    if (at <= 19)
        step = -1.0f;
    else if (at >= height - 19)
        step = 1.0f;
    else if (at < bar.thumbOffset)
        step = -static_cast<float>(visible);
    else if (at > bar.thumbOffset + bar.thumbLength)
        step = static_cast<float>(visible);
    scroll = QuestClampScroll(scroll + step, rows, visible);
    return true;
}

// The thumb of the announcement's bar: (offset from the bar's top, length).
std::pair<std::int32_t, std::int32_t> AnnouncementThumb(std::size_t rows, float scroll)
{
    // The announcement shows 21 rows on a track of 355. With 42 rows the thumb is 177 long, and at
    // scroll 21 its offset is 19 + 178 = 197. With 21 rows or fewer it fills the track, and
    // callers draw no bar.
    if (rows <= 21)
        return {19, 355};
    const std::int32_t length = std::max(20, static_cast<std::int32_t>(355.0 * 21.0 / static_cast<double>(rows)));
    const double scrollable = static_cast<double>(rows - 21);
    return {19 + static_cast<std::int32_t>((355 - length) * std::clamp(static_cast<double>(scroll) / scrollable, 0.0, 1.0)),
            length};
}

} // namespace

QuestServices::QuestServices(NpcTrade& trade, NpcTradeHost& host, QuestServicesHost& services)
    : trade_(trade), host_(host), services_(services)
{
    // From here on the trade object calls back into this object. The destructor takes the watcher
    // away again, so the trade object must outlive this one and is not left with a dangling
    // pointer.
    trade_.setDialogWatcher(this);
}

QuestServices::~QuestServices() { trade_.setDialogWatcher(nullptr); }

// ---- Shared ---------------------------------------------------------------------------------

void QuestServices::refuse(std::uint32_t number)
{
    // A refusal is a chat line together with a sound. Places that call chatLine alone give the
    // line without the sound.
    host_.chatLine(kRefusalChannel, message(number));
    host_.playUiSound(kRefusalSound);
}

void QuestServices::refuseStoreMove(const std::u16string& text)
{
    host_.chatLine(kRefusalChannel, text);
    host_.playUiSound(kRefusalSound);
    // The log line narrows the text character by character, so the texts passed here should be
    // plain ASCII.
    SessionLogPrintf("quests: store move refused: %s", std::string(text.begin(), text.end()).c_str());
}

// Takes the world's mutex itself, so a caller must not hold it: std::mutex cannot be locked twice
// by one thread. Without a world the packet is dropped.
void QuestServices::queue(const WorldPacket& packet)
{
    WorldState* world = host_.world();
    if (!world)
        return;
    QuestLock lock(world->mutex);
    world->outgoingPackets.push_back(packet);
}

QuestPlayerFacts QuestServices::facts()
{
    // Level and grade come from the world under its lock, the other facts from the hosts after it
    // is released. Without a world those two keep the structure's defaults.
    QuestPlayerFacts facts;
    if (WorldState* world = host_.world())
    {
        QuestLock lock(world->mutex);
        facts.level = world->ownStatus.level;
        facts.grade = world->ownStatus.identity;
    }
    facts.family = host_.playerFamily();
    facts.faction = host_.playerSide();
    facts.classIndex = services_.playerClassIndex();
    facts.sex = services_.playerSex();
    return facts;
}

// Hands out a whole copy, so the quest rules can work through the bags without holding the lock.
// An empty result means there is no world, which is not the same as empty bags.
std::optional<AuthoritativeInventory> QuestServices::bags()
{
    WorldState* world = host_.world();
    if (!world)
        return std::nullopt;
    QuestLock lock(world->mutex);
    return world->inventory;
}

std::u16string QuestServices::serviceTitle(const NpcRecord& npc)
{
    // An NPC without a title id for this map gets an empty title.
    const std::optional<std::uint32_t> title = NpcServiceTitleId(npc.type, npc.kind, host_.currentMap());
    return title ? message(*title) : std::u16string();
}

void QuestServices::enterWorld()
{
    // The server's list packets append to the log, so it has to be emptied before a new
    // character's lists arrive; otherwise the earlier quests would stay in front of them.
    log_.clear();
    quest_ = QuestWindowState{};
    journal_.open = false;
    journal_.selected = 0;
    openAnnouncementWindow();
}

// ---- The dialog's actions -------------------------------------------------------------------

bool QuestServices::runNpcAction(char letter)
{
    // The return value tells whether the letter belongs to this class, not whether a window
    // opened: an open call that finds no NPC still gives true.
    switch (letter)
    {
    case 'f':
        openNpcServiceWindow();
        return true;
    case 'g':
        openNpcStoreWindow();
        return true;
    case 'k':
        openGatekeeperWindow();
        return true;
    case 'r':
        openGuildStorage();
        return true;
    case 'o':
        openGuildRegistry();
        return true;
    default:
        return false;
    }
}

bool QuestServices::questButtonEnabled(const NpcRecord& npc)
{
    const NpcQuestData* data = host_.npcQuestData();
    const std::optional<AuthoritativeInventory> inventory = bags();
    // Uses the same marker as the signs over the NPCs, so the button is enabled exactly when the
    // marker for this NPC is not 0. Missing data or bags disable it.
    return data && inventory && NpcQuestMarker(*data, npc, log_, facts(), *inventory) != 0;
}

// Gives one pair for each NPC in the order they came, with marker 0 where the data, the bags or
// the NPC's record is missing or the type lies outside 1 to 13.
std::vector<std::pair<std::uint32_t, std::uint8_t>> QuestServices::npcQuestMarkers(const std::vector<MarkedNpc>& npcs)
{
    std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
    if (npcs.empty())
        return out;
    const NpcQuestData* data = host_.npcQuestData();
    // The player's facts and bags once for every NPC of the frame.
    const std::optional<AuthoritativeInventory> inventory = data ? bags() : std::nullopt;
    const QuestPlayerFacts player = data ? facts() : QuestPlayerFacts{};
    for (const MarkedNpc& npc : npcs)
    {
        const NpcRecord* record =
            data && inventory && npc.type >= 1 && npc.type <= 13 ? data->npc(npc.type, npc.number) : nullptr;
        out.emplace_back(npc.id, record ? NpcQuestMarker(*data, *record, log_, player, *inventory) : 0);
    }
    return out;
}

std::vector<QuestServices::RadarNpc> QuestServices::npcRadarStates(const std::vector<MarkedNpc>& npcs)
{
    // The result has one entry per NPC at the same index. Entries that are left early keep their
    // defaults, so a caller can pair both lists without searching.
    std::vector<RadarNpc> out(npcs.size());
    const NpcQuestData* data = host_.npcQuestData();
    if (npcs.empty() || !data)
        return out;
    const std::optional<AuthoritativeInventory> inventory = bags();
    const QuestPlayerFacts player = facts();
    for (std::size_t i = 0; i < npcs.size(); ++i)
    {
        RadarNpc& entry = out[i];
        // The record is filled in before the type is checked, so an NPC of a type outside 1 to 13
        // still carries its record but no mark.
        entry.record = data->npc(npcs[i].type, npcs[i].number);
        if (!entry.record || !inventory || npcs[i].type < 1 || npcs[i].type > 13)
            continue;
        entry.mark = NpcQuestMarker(*data, *entry.record, log_, player, *inventory);
        if (entry.mark != 2)
            continue;
        // A marker of 2 alone does not name the quest, so the step the button would take is asked
        // for. It can point elsewhere, hence the check for kind 1 before the level is read.
        const QuestStep step = NpcQuestStep(*data, *entry.record, log_, player, *inventory);
        if (const QuestRecord* quest = step.kind == 1 ? data->quest(step.quest) : nullptr)
            entry.questLevel = quest->minLevel;
    }
    return out;
}

// Tells whether an active quest still needs kills of this monster. Counter 0 belongs to the first
// target and counter 1 to the second.
bool QuestServices::questWantsMonster(std::uint32_t monsterIndex) const
{
    const NpcQuestData* data = host_.npcQuestData();
    if (!data)
        return false;
    for (const ActiveQuest& active : log_.active)
    {
        const QuestRecord* quest = data->quest(active.quest);
        if (!quest)
            continue;
        // The count is tested first, so an unused target field cannot match a monster of the same
        // index. With 3 kills asked for, counters 0 to 2 want the monster and 3 no longer does.
        if ((quest->killCount1 != 0 && quest->killTarget1 == monsterIndex && active.counters[0] < quest->killCount1) ||
            (quest->killCount2 != 0 && quest->killTarget2 == monsterIndex && active.counters[1] < quest->killCount2))
            return true;
    }
    return false;
}

bool QuestServices::runQuestButton()
{
    const NpcQuestData* data = host_.npcQuestData();
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    const std::optional<AuthoritativeInventory> inventory = bags();
    // The step needs the quest data, an NPC, the bags and an open dialog; with one of them gone
    // the button does nothing and reports false.
    if (!data || !npc || !inventory || !trade_.dialogOpen())
        return false;
    const QuestStep step = NpcQuestStep(*data, *npc, log_, facts(), *inventory);
    SessionLogPrintf("quests: quest button at %s: kind %u quest %u sub %u show %d complete %u full %d",
                     WideToUtf8(npc->name).c_str(), static_cast<unsigned>(step.kind), static_cast<unsigned>(step.quest),
                     static_cast<unsigned>(step.subCode), step.show ? 1 : 0, static_cast<unsigned>(step.completeQuest),
                     step.bagsFull ? 1 : 0);
    // Collects whether the press led to something. The three cases below are checked one after the
    // other, not as alternatives, so each can add its own effect.
    bool goesOn = false;
    if (step.bagsFull)
    {
        refuse(434);
        goesOn = true;
    }
    if (step.sendComplete)
    {
        // Only asks for the hand-in. The quest leaves the active list when the completion packet
        // arrives in handleQuestReply.
        queue(BuildQuestCompleteRequest(trade_.identity().worldId, step.completeQuest));
        ++counters_.questRequests;
        SessionLogPrintf("quests: hand-in request for quest %u", static_cast<unsigned>(step.completeQuest));
        goesOn = true;
    }
    if (step.show)
    {
        // The NPC's id and record have to be stored before the window opens: openQuestWindow takes
        // title and name from the copy, and the later accept request goes to this id.
        quest_.npc = trade_.identity().worldId;
        quest_.npcCopy = *npc;
        openQuestWindow({step.kind, step.quest, step.subCode, 0, false});
        // The window stays shut when the data does not know the quest, so its own flag is asked
        // instead of taking success for granted.
        goesOn = goesOn || quest_.open;
    }
    return goesOn;
}

// ---- Replies --------------------------------------------------------------------------------

void QuestServices::npcReply(const WorldPacket& packet)
{
    // Routes a packet by its opcode and ignores the ones that belong to nobody here. The quest
    // opcodes share a handler because they all end in the same log.
    switch (packet.opcode)
    {
    case kOpcodeQuestList:
    case kOpcodeQuestCounter:
    case kOpcodeQuestFinishedList:
    case kOpcodeQuestForget:
    case kOpcodeQuestAccept:
    case kOpcodeQuestComplete:
    case kOpcodeQuestInfo:
        handleQuestReply(packet);
        break;
    case kOpcodeRepair:
        handleRepairResult(packet);
        break;
    case kOpcodeBlacksmithValue:
        smith_.value = ParseLeadingValue(packet, host_.wideValues());
        break;
    default:
        break;
    }
}

void QuestServices::handleQuestReply(const WorldPacket& packet)
{
    const NpcQuestData* data = host_.npcQuestData();
    if (packet.opcode == kOpcodeQuestAccept)
    {
        const QuestAcceptReply reply = ParseQuestAcceptReply(packet);
        // Without quest data the log still takes the quest, but with no record to read a timer
        // from.
        log_.accept(reply.quest, data ? data->quest(reply.quest) : nullptr);
        SessionLogPrintf("quests: quest %u accepted", static_cast<unsigned>(reply.quest));
        // If the journal was showing this quest, its selection is cleared, so the texts must be
        // chosen anew.
        if (journal_.selected == reply.quest)
            journalSelectQuest(0);
        return;
    }
    if (packet.opcode == kOpcodeQuestComplete)
    {
        const QuestCompletion completion = ParseQuestCompletion(packet);
        const QuestRecord* record = data ? data->quest(completion.quest) : nullptr;
        SessionLogPrintf("quests: quest %u completed (success %d, result %u)", static_cast<unsigned>(completion.quest),
                         completion.success ? 1 : 0, static_cast<unsigned>(completion.resultIndex));
        // A failed completion yields no window but still goes on to the log below.
        if (const std::optional<QuestWindowRecord> window = QuestWindowAfterCompletion(completion, record))
        {
            // The NPC of the completion replaces the stored one, because a follow-up offer opened
            // from this window sends its accept request to quest_.npc.
            quest_.npc = completion.npc;
            openQuestWindow(*window);
        }
        log_.complete(completion, record);
        if (journal_.selected == completion.quest)
            journalSelectQuest(0);
        return;
    }
    // The log must take the packet before the window opens: lastInfoQuest, which names the quest
    // to show, is read from it right afterwards.
    log_.apply(packet);
    if (packet.opcode == kOpcodeQuestList)
        SessionLogPrintf("quests: quest list of %zu active quests", log_.active.size());
    if (packet.opcode == kOpcodeQuestInfo)
        openQuestWindow({2, log_.lastInfoQuest, 0, 0, false});
}

// ---- The quest window -----------------------------------------------------------------------

void QuestServices::openQuestWindow(const QuestWindowRecord& record)
{
    // An unknown quest changes nothing, so a window that is already open stays as it was.
    const NpcQuestData* data = host_.npcQuestData();
    const QuestRecord* quest = data ? data->quest(record.quest) : nullptr;
    if (!quest)
        return;
    const auto [width, height] = host_.viewportSize();
    quest_.record = record;
    quest_.open = true;
    // Centred and then moved 256 to the right. A viewport of 1024 by 768 gives x = 386 + 256 = 642
    // and y = 129.
    quest_.originX = static_cast<std::int32_t>((width - 252) * 0.5 + 256);
    quest_.originY = static_cast<std::int32_t>((height - 510) * 0.5);
    quest_.scroll = 0;
    quest_.pressed = 0;
    quest_.dragging = false;
    // Title and name are cleared first, since without a copy of an NPC the texts of the previous
    // window would remain.
    quest_.title.clear();
    quest_.npcName.clear();
    if (quest_.npcCopy)
    {
        quest_.npcName = quest_.npcCopy->name;
        quest_.title = serviceTitle(*quest_.npcCopy);
    }
    quest_.body = host_.wrapText(QuestWindowText(*quest, record), 200);
    SessionLogPrintf("quests: quest window kind %u for quest %u: %s", static_cast<unsigned>(record.kind),
                     static_cast<unsigned>(record.quest), WideToUtf8(quest->title).c_str());
    for (const std::u16string& line : rewardLines(*quest, record))
        SessionLogPrintf("quests: reward %s", WideToUtf8(line).c_str());
}

// Leaves the record and the NPC id in place; the accept path still reads quest_.npc after it has
// closed the window.
void QuestServices::closeQuestWindow()
{
    quest_.open = false;
    quest_.body.clear();
    quest_.pressed = 0;
    quest_.dragging = false;
}

bool QuestServices::questWindowDown(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - quest_.originX;
    const std::int32_t ry = y - quest_.originY;
    if (!quest_.open || !OnWindow(rx, ry, kQuestWindowSize))
        return false;
    // Part 1 is the close button, 11 takes an offer, 12 declines it and 13 is the OK of a result.
    // The window's kind decides which of them exist, so a press where an absent button would be
    // drags the window instead.
    quest_.pressed = 0;
    const std::uint8_t kind = quest_.record.kind;
    if (QuestHit(rx, ry, 224, 9, 22, 22))
        quest_.pressed = 1;
    else if (kind == 1 && QuestHit(rx, ry, 53, 466, 67, 27))
        quest_.pressed = 11;
    else if (kind == 1 && QuestHit(rx, ry, 145, 466, 67, 27))
        quest_.pressed = 12;
    else if ((kind == 3 || kind == 4) && QuestHit(rx, ry, 90, 466, 67, 27))
        quest_.pressed = 13;
    else
    {
        quest_.dragging = true;
        quest_.dragX = rx;
        quest_.dragY = ry;
    }
    return true;
}

bool QuestServices::questWindowUp(std::int32_t x, std::int32_t y)
{
    if (!quest_.open)
        return false;
    // A drag ends here wherever the pointer is, before the buttons are looked at.
    if (quest_.dragging)
    {
        quest_.dragging = false;
        return true;
    }
    // The pressed part is read and cleared at once. A button acts only if press and release both
    // hit it, so sliding off before letting go cancels the action.
    const std::int32_t part = quest_.pressed;
    quest_.pressed = 0;
    const std::int32_t rx = x - quest_.originX;
    const std::int32_t ry = y - quest_.originY;
    // Closing and declining do the same: both also end the talk with the NPC.
    if ((part == 1 && QuestHit(rx, ry, 224, 9, 22, 22)) || (part == 12 && QuestHit(rx, ry, 145, 466, 67, 27)))
    {
        closeQuestWindow();
        trade_.closeNpcDialog();
        return true;
    }
    if ((part == 11 && QuestHit(rx, ry, 53, 466, 67, 27)) || (part == 13 && QuestHit(rx, ry, 90, 466, 67, 27)))
    {
        // The record is copied before the window closes, because opening the follow-up offer of a
        // kind 4 window writes a new record over the old one. Kind 1 sends the accept request,
        // kind 4 goes on to the next quest and keeps the dialog, and other kinds close it.
        const QuestWindowRecord record = quest_.record;
        closeQuestWindow();
        if (record.kind == 1)
        {
            const NpcQuestData* data = host_.npcQuestData();
            const QuestRecord* quest = data ? data->quest(record.quest) : nullptr;
            const std::optional<AuthoritativeInventory> inventory = bags();
            // Checked here so that the player hears of full bags at once. Missing data, missing
            // bags or an NPC id of 0 end in the same refusal.
            if (quest && inventory && StartItemsFit(*inventory, *quest) && quest_.npc != 0)
            {
                queue(BuildQuestAcceptRequest(quest_.npc, record.quest));
                ++counters_.questRequests;
                SessionLogPrintf("quests: accept request for quest %u", static_cast<unsigned>(record.quest));
            }
            else
            {
                refuse(5174);
                SessionLogPrintf("quests: quest %u refused: its start items do not fit", static_cast<unsigned>(record.quest));
            }
            trade_.closeNpcDialog();
        }
        else if (record.kind == 4)
            openQuestWindow({1, record.nextQuest, 0, 0, false});
        else
            trade_.closeNpcDialog();
        return true;
    }
    // A release over the window is taken even when no button was pressed, so it does not reach
    // what lies behind.
    return part != 0 || OnWindow(rx, ry, kQuestWindowSize);
}

// True keeps the dialog and the window; false lets the trade object end the interaction. Without
// an open window or a known quest there is nothing to keep.
bool QuestServices::keepDialogOnWalkAway()
{
    if (!quest_.open)
        return false;
    const NpcQuestData* data = host_.npcQuestData();
    const QuestRecord* quest = data ? data->quest(quest_.record.quest) : nullptr;
    if (!quest)
        return false;
    // Walking away from an offer of a quest started by talking accepts it. The other kinds of
    // the window (information, a result) show a quest that is already taken or done, so they
    // count as quests started otherwise: leaving them only ends the interaction.
    const std::uint8_t startKind = quest_.record.kind == 1 ? quest->startKind : 0xFF;
    const std::optional<AuthoritativeInventory> inventory = bags();
    // Bags that cannot be read and an NPC id of 0 count as not fitting, so no request is built
    // from them.
    const bool fits = inventory && StartItemsFit(*inventory, *quest) && quest_.npc != 0;
    // Action 3 sends the accept request and then still ends the interaction, action 2 tells the
    // player why it was not sent, and any other value ends it quietly.
    switch (QuestApproachAction(true, quest->endNpcType, startKind, fits))
    {
    case 1: // handed in anywhere: the window and the interaction stay
        return true;
    case 2:
        refuse(5174);
        return false;
    case 3:
        queue(BuildQuestAcceptRequest(quest_.npc, quest_.record.quest));
        ++counters_.questRequests;
        SessionLogPrintf("quests: accept request for quest %u on walking away",
                         static_cast<unsigned>(quest_.record.quest));
        return false;
    default:
        return false;
    }
}

// ---- The journal ----------------------------------------------------------------------------

void QuestServices::closeQuestJournal()
{
    // Unlike the toggle, this also drops the chosen quest and its texts, so the journal comes up
    // empty next time.
    journal_.open = false;
    journal_.closePressed = false;
    journal_.abandonPressed = false;
    journal_.selected = 0;
    journal_.summary.clear();
    journal_.text.clear();
}

void QuestServices::toggleQuestJournal()
{
    host_.playUiSound(1);
    // Closing by the toggle keeps the selection, which is why opening can show the same quest
    // again.
    if (journal_.open)
    {
        journal_.open = false;
        journal_.closePressed = false;
        journal_.abandonPressed = false;
        SessionLogPrintf("quests: journal closed");
        return;
    }
    // It opens at its corner: the quest sheet's place, kept while it is dragged.
    journal_.open = true;
    journal_.listScroll = 0;
    // Selecting the same quest again wraps its texts anew and puts both of them back to the top.
    if (journal_.selected != 0)
        journalSelectQuest(journal_.selected);
    SessionLogPrintf("quests: journal opened with %zu quests", log_.active.size());
}

// Clears the texts and the selection first and sets them only once the record is found. Quest 0 or
// an unknown number therefore leaves nothing selected, and a summary cannot stand beside another
// quest's number.
void QuestServices::journalSelectQuest(std::uint16_t quest)
{
    journal_.summary.clear();
    journal_.text.clear();
    journal_.summaryScroll = 0;
    journal_.textScroll = 0;
    journal_.selected = 0;
    const NpcQuestData* data = host_.npcQuestData();
    const QuestRecord* record = data && quest != 0 ? data->quest(quest) : nullptr;
    if (!record)
        return;
    journal_.summary = host_.wrapText(record->summary, 188);
    journal_.text = host_.wrapText(record->npcTexts[0], 196);
    journal_.selected = quest;
    SessionLogPrintf("quests: journal shows quest %u", static_cast<unsigned>(quest));
}

bool QuestServices::journalDown(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - journal_.originX;
    const std::int32_t ry = y - journal_.originY;
    if (!journal_.open || !QuestHit(rx, ry, 0, 0, 506, 488))
        return false;
    // Both flags are cleared on each press, so a button held earlier cannot fire on a later
    // release.
    journal_.closePressed = false;
    journal_.abandonPressed = false;
    // The three bars where the window draws them: the list, the summary and the quest's text.
    if (PressQuestScrollBar(journal_.listScroll, rx, ry, 222, 52, 236, log_.active.size(), 7) ||
        PressQuestScrollBar(journal_.summaryScroll, rx, ry, 222, 322, 126, journal_.summary.size(), 6) ||
        PressQuestScrollBar(journal_.textScroll, rx, ry, 477, 54, 276, journal_.text.size(), 13))
        return true;
    // Row k covers y from 53 + 31 * k to 83 + 31 * k, without a gap. A press at y 120 is row 2;
    // with the list scrolled by 3 that is active quest 5, counted from 0. A row beyond the end of
    // the list selects nothing.
    const auto first = static_cast<std::size_t>(journal_.listScroll);
    for (std::int32_t k = 0; k < 7; ++k)
        if (QuestHit(rx, ry, 15, 53 + 31 * k, 202, 30) && first + static_cast<std::size_t>(k) < log_.active.size())
        {
            journalSelectQuest(log_.active[first + static_cast<std::size_t>(k)].quest);
            return true;
        }
    // The list area takes nothing more; anywhere else the window manager drags the journal.
    if (QuestHit(rx, ry, 475, 7, 22, 22))
        journal_.closePressed = true;
    else if (QuestHit(rx, ry, 413, 453, 80, 26))
        journal_.abandonPressed = true;
    // A press anywhere on the journal is taken, also where nothing reacts to it.
    return true;
}

void QuestServices::placeJournal(std::int32_t x, std::int32_t y)
{
    journal_.originX = x;
    journal_.originY = y;
}

bool QuestServices::journalGripsAt(std::int32_t x, std::int32_t y) const
{
    // The point is relative to the journal's corner here, unlike in journalDown, which gets a
    // screen point. The rectangles left out are the list with its bar, the two text bars and the
    // two buttons; a new control has to be added to this list too, or pressing it would start a
    // drag.
    return journal_.open && QuestHit(x, y, 0, 0, 506, 488) && !QuestHit(x, y, 15, 50, 227, 240) &&
           !QuestHit(x, y, 222, 322, 13, 126) && !QuestHit(x, y, 477, 54, 13, 276) &&
           !QuestHit(x, y, 475, 7, 22, 22) && !QuestHit(x, y, 413, 453, 80, 26);
}

bool QuestServices::journalUp(std::int32_t x, std::int32_t y)
{
    if (!journal_.open)
        return false;
    // The flags are copied and then cleared before the tests, so a release outside the button also
    // ends the press.
    const bool closePressed = journal_.closePressed;
    const bool abandonPressed = journal_.abandonPressed;
    journal_.closePressed = journal_.abandonPressed = false;
    const std::int32_t rx = x - journal_.originX;
    const std::int32_t ry = y - journal_.originY;
    if (closePressed && QuestHit(rx, ry, 475, 7, 22, 22))
    {
        // Closes without clearing the selection, as the toggle does.
        journal_.open = false;
        SessionLogPrintf("quests: journal closed");
    }
    else if (abandonPressed && QuestHit(rx, ry, 413, 453, 80, 26) && journal_.selected != 0 &&
             log_.findActive(journal_.selected))
        trade_.showMessageBox(kPromptQuestAbandon, message(10085));
    // A release is also taken when the press began on a button and the pointer has since left the
    // journal.
    return closePressed || abandonPressed || QuestHit(rx, ry, 0, 0, 506, 488);
}

bool QuestServices::journalWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!journal_.open)
        return false;
    const std::int32_t rx = x - journal_.originX;
    const std::int32_t ry = y - journal_.originY;
    // The three areas below are a little larger than the texts they scroll and include their bars,
    // so the wheel also works over a bar. The visible counts 7, 6 and 13 must match the ones in
    // journalDown and view().
    const float rows = QuestWheelRows(delta);
    if (QuestHit(rx, ry, 15, 51, 225, 237))
        journal_.listScroll = QuestClampScroll(journal_.listScroll + rows, log_.active.size(), 7);
    else if (QuestHit(rx, ry, 15, 320, 225, 130))
        journal_.summaryScroll = QuestClampScroll(journal_.summaryScroll + rows, journal_.summary.size(), 6);
    else if (QuestHit(rx, ry, 270, 52, 224, 280))
        journal_.textScroll = QuestClampScroll(journal_.textScroll + rows, journal_.text.size(), 13);
    else
        return false;
    return true;
}

// ---- The gatekeeper -------------------------------------------------------------------------

void QuestServices::openGatekeeperWindow()
{
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    WorldState* world = host_.world();
    if (!npc || !world)
        return;
    trade_.setServiceKind(kServiceGatekeeper);
    // pressed_ is shared by the service windows, so a press left over from the previous one must
    // not count here.
    pressed_ = 0;
    const auto [width, height] = host_.viewportSize();
    // A viewport of 1024 by 768 puts the window at 259, 202.
    gate_.originX = width / 2 - 253;
    gate_.originY = height / 2 - 182;
    gate_.confirmOpen = false;
    gate_.scroll = 0;
    gate_.npcName = npc->name;
    gate_.title = serviceTitle(*npc);
    std::uint32_t money = 0;
    {
        // Only the money is copied under the lock; the names, prices and texts are built after it
        // is released.
        QuestLock lock(world->mutex);
        money = world->ownStatus.money;
    }
    // The discount depends on the map the player stands on: it is 10 on map 51 and 0 on map 3.
    const std::uint8_t discount = GatekeeperDiscount(host_.currentMap());
    for (std::size_t i = 0; i < 3; ++i)
    {
        // The window has three places. An NPC with fewer destinations fills the rest with empty
        // ones, and the empty label is passed on to CanAfford as a place that does not exist.
        const GatekeeperDestination destination = i < npc->destinations.size() ? npc->destinations[i] : GatekeeperDestination{};
        const std::uint32_t price = DiscountedPrice(destination.price, discount);
        gate_.names[i] = destination.label;
        gate_.prices[i] = FormatGroupedNumber(price);
        gate_.enabled[i] = CanAfford(money, price, !destination.label.empty());
    }
    gate_.text = host_.wrapText(message(5177), 193);
    SessionLogPrintf("quests: gatekeeper window opened (%s %s, %s %s, %s %s)", WideToUtf8(gate_.names[0]).c_str(),
                     gate_.enabled[0] ? "open" : "disabled", WideToUtf8(gate_.names[1]).c_str(),
                     gate_.enabled[1] ? "open" : "disabled", WideToUtf8(gate_.names[2]).c_str(),
                     gate_.enabled[2] ? "open" : "disabled");
}

bool QuestServices::gatekeeperDown(std::int32_t x, std::int32_t y)
{
    // The question box lies above the window, so it is tried first and takes whatever hits it. A
    // press beside it goes on to the window behind, which can be dragged away while the box stays.
    if (gate_.confirmOpen)
    {
        const std::int32_t px = x - gate_.confirmX;
        const std::int32_t py = y - gate_.confirmY;
        if (QuestHit(px, py, 46, 175, 65, 25))
            pressed_ = 6;
        else if (QuestHit(px, py, 145, 175, 65, 25))
            pressed_ = 7;
        if (OnWindow(px, py, kGateConfirmSize))
            return true;
    }
    const std::int32_t rx = x - gate_.originX;
    const std::int32_t ry = y - gate_.originY;
    if (!OnWindow(rx, ry, kGateSize))
        return false;
    pressed_ = 0;
    // The bar is tried before the buttons and the drag, since it lies on the window's face.
    if (PressQuestScrollBar(gate_.scroll, rx, ry, 228, 85, 224, gate_.text.size(), 10))
        return true;
    // Destinations 0 to 2 become parts 2 to 4. A disabled one is skipped, so a press on it falls
    // through and drags the window.
    for (std::int32_t i = 0; i < 3; ++i)
        if (const UiRect b = NpcDialogButtonRect(i);
            gate_.enabled[static_cast<std::size_t>(i)] && QuestHit(rx, ry, b.x, b.y, b.width, b.height))
        {
            pressed_ = 2 + i;
            return true;
        }
    if (QuestHit(rx, ry, 469, 12, 22, 22))
        pressed_ = 1;
    else
    {
        pressed_ = kQuestDragPart;
        dragX_ = rx;
        dragY_ = ry;
    }
    return true;
}

bool QuestServices::gatekeeperUp(std::int32_t x, std::int32_t y)
{
    // Reading and clearing the part first means that each way out of this method leaves no press
    // behind.
    const std::int32_t part = pressed_;
    pressed_ = 0;
    if (gate_.confirmOpen)
    {
        const std::int32_t px = x - gate_.confirmX;
        const std::int32_t py = y - gate_.confirmY;
        if (part == 6 && QuestHit(px, py, 46, 175, 65, 25))
        {
            // Building the request can throw. The failure is logged, and the dialog closes either
            // way, so the player is not left with a question box that cannot be answered.
            try
            {
                queue(BuildGatekeeperRequest(trade_.identity().worldId, static_cast<std::uint8_t>(gate_.selected)));
                ++counters_.gatekeeperRequests;
                SessionLogPrintf("quests: gatekeeper request for destination %d", static_cast<int>(gate_.selected));
            }
            catch (const std::exception& failure)
            {
                SessionLogPrintf("quests: gatekeeper request not sent: %s", failure.what());
            }
            trade_.closeNpcDialog();
            return true;
        }
        if (part == 7 && QuestHit(px, py, 145, 175, 65, 25))
        {
            // Cancelling closes just the box; the window stays open for another choice.
            gate_.confirmOpen = false;
            return true;
        }
        if (OnWindow(px, py, kGateConfirmSize))
            return true;
    }
    const std::int32_t rx = x - gate_.originX;
    const std::int32_t ry = y - gate_.originY;
    if (part == 1 && QuestHit(rx, ry, 469, 12, 22, 22))
    {
        trade_.closeNpcDialog();
        return true;
    }
    // A release on the destination that was pressed does not travel yet. It stores the choice and
    // opens the question box, and the request is sent from there.
    for (std::int32_t i = 0; i < 3; ++i)
        if (const UiRect b = NpcDialogButtonRect(i);
            part == 2 + i && QuestHit(rx, ry, b.x, b.y, b.width, b.height))
        {
            const auto [width, height] = host_.viewportSize();
            gate_.selected = i;
            gate_.confirmOpen = true;
            // Centred in the viewport, not over the window: 1024 by 768 gives 385, 276.
            gate_.confirmX = static_cast<std::int32_t>((width - 253) / 2);
            gate_.confirmY = static_cast<std::int32_t>((height - 215) / 2);
            gate_.confirmLines = host_.wrapText(
                ReplaceAllPlaceholdersWide(message(10000), u"<b>", gate_.names[static_cast<std::size_t>(i)]), 204);
            SessionLogPrintf("quests: gatekeeper asks to confirm destination %d", static_cast<int>(i));
            return true;
        }
    return part == kQuestDragPart || OnWindow(rx, ry, kGateSize);
}

// ---- The store ------------------------------------------------------------------------------

void QuestServices::openNpcStoreWindow()
{
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    // Without an NPC interaction the store opens only through the store skill's cue (portable
    // mode); the last NPC talked to may still be remembered then.
    const bool portable = host_.portableStoreInUse() && !trade_.dialogOpen();
    // In portable mode there may be no NPC at all. This test makes sure that npc is set whenever
    // portable is false, and the choices between NPC and portable texts below rely on it.
    if (!npc && !portable)
        return;
    trade_.setServiceKind(kServiceStore);
    pressed_ = 0;
    // The sheet has to be open first, because the store is placed next to it and items are moved
    // between the two.
    if (!host_.sheetOpen())
        host_.openSheet();
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const auto origin = StoreWindowOrigin(sheetX, sheetY);
    store_.originX = origin[0];
    store_.originY = origin[1];
    store_.tab = 1;
    store_.picking = false;
    // Clears the state of the last visit; depositIntoStore compares this value with
    // kWarehouseLocked.
    if (WorldState* world = host_.world())
    {
        QuestLock lock(world->mutex);
        world->warehouse.state = 0;
    }
    store_.npcName = portable ? message(kPortableStoreName) : npc->name;
    store_.title = portable ? std::u16string() : serviceTitle(*npc);
    host_.storeOpened();
    SessionLogPrintf("quests: %s window opened at %d,%d", portable ? "portable store" : "store",
                     static_cast<int>(store_.originX), static_cast<int>(store_.originY));
}

bool QuestServices::storeDown(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - store_.originX;
    const std::int32_t ry = y - store_.originY;
    if (!OnWindow(rx, ry, kStoreSize))
        return false;
    // Part 0 remains for presses on the cells and tabs, which act through picking and tab instead.
    pressed_ = 0;
    if (QuestHit(rx, ry, 311, 11, 22, 22))
        pressed_ = 1;
    else if (QuestHit(rx, ry, 18, 152, 309, 192))
    {
        // An empty cell or the gap between two cells picks nothing, but the press is still taken.
        // The item stays in the warehouse; only the number of its cell is remembered until the
        // button is released.
        const std::optional<std::uint32_t> cell = StoreCellAt(store_.tab, rx, ry);
        WorldState* world = host_.world();
        if (cell && world)
        {
            QuestLock lock(world->mutex);
            if (world->warehouse.items[*cell].occupied)
            {
                store_.picking = true;
                store_.pickedCell = *cell;
            }
        }
    }
    else if (const std::int32_t tab = StoreTabAt(rx, ry); tab != 0)
        store_.tab = tab;
    else
    {
        pressed_ = kQuestDragPart;
        dragX_ = rx;
        dragY_ = ry;
    }
    return true;
}

// Moves an item inside the store. Both conditions are read in one locked block, so they describe
// the same moment, and the refusals are given after the lock is gone.
void QuestServices::moveStoreItem(std::uint32_t from, std::uint32_t to)
{
    WorldState* world = host_.world();
    if (!world || to >= Warehouse::kSlotCount)
        return;
    bool usable = false;
    bool taken = false;
    {
        QuestLock lock(world->mutex);
        usable = BagPageAvailable(world->warehouse, to);
        taken = world->warehouse.items[to].occupied;
    }
    if (!usable)
    {
        refuse(812);
        return;
    }
    // The server would refuse a move onto a stored item; the player hears it at once.
    if (taken)
    {
        refuseStoreMove(u"That vault cell already holds an item.");
        return;
    }
    // The four bytes are source group, source slot, target group and target slot. The deposit and
    // the withdrawal use the same layout with a bag on one side.
    trade_.sendNpcInteractionRequest({kStoreGroup, static_cast<std::uint8_t>(from), kStoreGroup, static_cast<std::uint8_t>(to)});
    ++counters_.storeRequests;
    SessionLogPrintf("quests: store move %u -> %u", static_cast<unsigned>(from), static_cast<unsigned>(to));
}

bool QuestServices::storeUp(std::int32_t x, std::int32_t y)
{
    const std::int32_t part = pressed_;
    pressed_ = 0;
    const std::int32_t rx = x - store_.originX;
    const std::int32_t ry = y - store_.originY;
    if (part == 1 && QuestHit(rx, ry, 311, 11, 22, 22))
    {
        trade_.closeNpcDialog();
        return true;
    }
    // A picked item is let go here in any case. The targets are tried in turn: a bag cell of the
    // open sheet, a cell of the shown page, then the tab of another page.
    if (store_.picking)
    {
        store_.picking = false;
        const std::uint32_t from = store_.pickedCell;
        const auto [sheetX, sheetY] = host_.sheetOrigin();
        // The point is turned into an offset from the sheet's corner. A closed sheet has no cells
        // to drop on, even though an origin can still be read.
        const std::optional<std::uint8_t> bagCell =
            host_.sheetOpen() ? BagCellAtPoint(x - sheetX, y - sheetY) : std::nullopt;
        if (bagCell)
        {
            withdrawFromStore(static_cast<std::uint8_t>(from), services_.sheetCurrentBag(), *bagCell);
            return true;
        }
        const std::optional<std::uint32_t> target = StoreCellAt(store_.tab, rx, ry);
        if (target && *target != from)
            moveStoreItem(from, *target);
        // Dropping on another page's tab looks for the first empty cell of that page: tab 3 covers
        // cells 80 to 119. The shown tab is left out, and moveStoreItem still checks that the page
        // may be used.
        const std::int32_t tab = StoreTabAt(rx, ry);
        WorldState* world = host_.world();
        if (tab != 0 && tab != store_.tab && world)
        {
            std::optional<std::uint32_t> empty;
            {
                // The lock covers the search alone, because moveStoreItem takes it again.
                QuestLock lock(world->mutex);
                for (std::uint32_t cell = static_cast<std::uint32_t>(tab - 1) * 40; cell < static_cast<std::uint32_t>(tab) * 40; ++cell)
                    if (!world->warehouse.items[cell].occupied)
                    {
                        empty = cell;
                        break;
                    }
            }
            if (empty)
                moveStoreItem(from, *empty);
            else
                refuseStoreMove(u"That vault page is full.");
        }
        return true;
    }
    // An item carried from the sheet counts only when nothing was picked in the store, so one
    // release cannot do both moves.
    if (host_.sheetCarriedItem() && depositIntoStore(x, y))
        return true;
    return part != 0 || OnWindow(rx, ry, kStoreSize);
}

bool QuestServices::depositIntoStore(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - store_.originX;
    const std::int32_t ry = y - store_.originY;
    if (!QuestHit(rx, ry, 18, 152, 309, 192))
        return false;
    // The address has to be read before the carry ends. Ending it here means that the item goes
    // back to its slot on the sheet whatever the checks below decide.
    const std::optional<InventoryAddress> carried = host_.sheetCarriedItem();
    host_.endSheetCarry();
    WorldState* world = host_.world();
    const std::optional<std::uint32_t> cell = StoreCellAt(store_.tab, rx, ry);
    // Over the cells the release counts as used even if it hits a gap, so it does not go on to the
    // windows behind.
    if (!carried || !world || !cell)
        return true;
    bool usable = false;
    bool locked = false;
    {
        QuestLock lock(world->mutex);
        locked = world->warehouse.state == kWarehouseLocked;
        // A taken cell ends the deposit without a message; the lock is released on this way out
        // too. A locked store skips this test so that its own message is shown.
        if (!locked && world->warehouse.items[*cell].occupied)
            return true;
        usable = BagPageAvailable(world->warehouse, *cell);
    }
    if (locked)
    {
        host_.chatLine(kRefusalChannel, message(230));
        return true;
    }
    if (!usable)
    {
        refuse(812);
        return true;
    }
    trade_.sendNpcInteractionRequest(
        {InventoryAddressGroup(*carried), InventoryAddressSlot(*carried), kStoreGroup, static_cast<std::uint8_t>(*cell)});
    ++counters_.storeRequests;
    SessionLogPrintf("quests: store deposit bag %u slot %u -> %u", static_cast<unsigned>(InventoryAddressGroup(*carried)),
                     static_cast<unsigned>(InventoryAddressSlot(*carried)), static_cast<unsigned>(*cell));
    return true;
}

void QuestServices::withdrawFromStore(std::uint8_t cell, std::uint8_t bag, std::uint8_t slot)
{
    WorldState* world = host_.world();
    // The sheet has groups 0 to 5 with slots 0 to 23, and the arrays below are indexed without
    // further checks.
    if (!world || cell >= Warehouse::kSlotCount || bag > 5 || slot > 23)
        return;
    InventoryItem stored;
    bool bagTaken = false;
    std::uint32_t money = 0;
    {
        // Stored item, target slot and money are copied together, so the decision rests on one
        // state of the world.
        QuestLock lock(world->mutex);
        stored = world->warehouse.items[cell];
        bagTaken = world->inventory.groups[bag][slot].occupied;
        money = world->ownStatus.money;
    }
    if (!stored.occupied || bagTaken)
        return;
    const std::array<std::uint8_t, 4> request{kStoreGroup, cell, bag, slot};
    // Items of type 94 need neither the fee nor the question and go straight to the request.
    if (stored.type != 94)
    {
        const ItemDefinitionMap* items = host_.itemDefinitions();
        // Without definitions the iterator is only a placeholder; the test for items comes first
        // on the next line, so it is not compared.
        const auto found = items ? items->find(stored.key()) : ItemDefinitionMap::const_iterator{};
        if (!items || found == items->end())
            return;
        const std::uint64_t fee = WarehouseWithdrawalFee(ReadItemRecordFields(found->second).price);
        if (money < fee)
        {
            host_.chatLine(kRefusalChannel, message(303));
            return;
        }
        // Asks only if the setting reads exactly TRUE. A missing setting sends at once, unlike
        // requestRepair, which asks when its setting is missing.
        const std::optional<std::u16string> ask = services_.readSetting(u"INTERFACE", u"SHOW_MESSAGE_STORE");
        if (ask && *ask == u"TRUE")
        {
            // The request is kept until answerPrompt sends it, so the answer refers to the slots
            // chosen here, not to what lies under the pointer then.
            store_.pending = request;
            trade_.showMessageBox(kPromptStoreWithdrawal, message(362));
            return;
        }
    }
    trade_.sendNpcInteractionRequest(request);
    ++counters_.storeRequests;
    SessionLogPrintf("quests: store withdrawal %u -> bag %u slot %u", static_cast<unsigned>(cell), static_cast<unsigned>(bag),
                     static_cast<unsigned>(slot));
}

// ---- The guild storage ----------------------------------------------------------------------

void QuestServices::openGuildStorage()
{
    // Unlike the store, this window has no portable mode, so it needs an NPC.
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    if (!npc)
        return;
    trade_.setServiceKind(kServiceGuildStorage);
    pressed_ = 0;
    if (!host_.sheetOpen())
        host_.openSheet();
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const auto origin = GuildStorageOrigin(sheetX, sheetY);
    guildStore_.originX = origin[0];
    guildStore_.originY = origin[1];
    guildStore_.page = 1;
    guildStore_.holding = false;
    // Forgets the lock state of the previous visit, which depositIntoGuildStorage tests before it
    // sends.
    if (GuildModel* guild = services_.guildModel())
        guild->storageState = 0;
    guildStore_.npcName = npc->name;
    guildStore_.title = serviceTitle(*npc);
    SessionLogPrintf("quests: guild storage window opened at %d,%d", static_cast<int>(guildStore_.originX),
                     static_cast<int>(guildStore_.originY));
}

// Looks the player up among the guild's members by character id. An empty result means there is no
// world, no guild data or no such member, and the callers treat the three alike.
std::optional<std::uint8_t> QuestServices::ownGuildRole()
{
    WorldState* world = host_.world();
    GuildModel* guild = services_.guildModel();
    if (!world || !guild)
        return std::nullopt;
    std::uint32_t own = 0;
    {
        QuestLock lock(world->mutex);
        own = world->ownStatus.characterId;
    }
    for (const GuildMember& member : guild->members)
        if (member.id == own)
            return member.rank;
    return std::nullopt;
}

namespace
{

// The guild storage's group in item moves.
constexpr std::uint8_t kGuildStorageGroup = 255;

bool GuildCellOccupied(const InventoryItem& item)
{
    // Storage records name their item by its type byte; a cleared cell has none.
    return item.type != 0;
}

bool MayManageGuildStorage(std::optional<std::uint8_t> role)
{
    // The roles 0, 1 and 2 may move and take out items; a higher number or no role may not.
    return role && *role <= 2;
}

} // namespace

// Gives the stored item under a screen point for the store or the guild storage. While an item is
// being moved the window answers with nothing, so no item is reported under the one in hand.
std::optional<InventoryItem> QuestServices::storedItemAt(std::int32_t x, std::int32_t y)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return std::nullopt;
    InventoryItem item;
    if (trade_.serviceKind() == kServiceStore && !store_.picking)
    {
        const std::optional<std::uint32_t> cell =
            StoreCellAt(store_.tab, x - store_.originX, y - store_.originY);
        if (!cell)
            return std::nullopt;
        QuestLock lock(world->mutex);
        if (*cell < world->warehouse.items.size())
            item = world->warehouse.items[*cell];
    }
    else if (trade_.serviceKind() == kServiceGuildStorage && !guildStore_.holding)
    {
        const std::optional<std::uint32_t> cell =
            GuildStorageCellAt(guildStore_.page, x - guildStore_.originX, y - guildStore_.originY);
        const GuildModel* guild = services_.guildModel();
        if (!cell || *cell >= kGuildStorageCells || guild == nullptr ||
            !GuildCellOccupied(guild->storage[*cell]))
            return std::nullopt;
        item = guild->storage[*cell];
        // The storage records are judged by their type, not by this flag. It is set here because
        // the common test at the end would otherwise drop the item.
        item.occupied = true;
    }
    if (!item.occupied || item.type == 0)
        return std::nullopt;
    return item;
}

bool QuestServices::guildStorageDown(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - guildStore_.originX;
    const std::int32_t ry = y - guildStore_.originY;
    // Has to be 0 for a press on the contents: guildStorageUp accepts an item from the sheet only
    // if no button or drag began here.
    pressed_ = 0;
    const std::optional<std::uint8_t> role = ownGuildRole();
    GuildModel* guild = services_.guildModel();
    bool handled = false;
    // A player without a role can still close or drag the window, but cannot turn pages or pick
    // items.
    if (role && guild)
    {
        // Outside the cells a press can turn the page; on them it picks an item, and that needs a
        // role that may manage the storage.
        if (!QuestHit(rx, ry, 14, 145, 306, 189))
        {
            if (const std::int32_t page = GuildStoragePageAt(rx, ry); page != 0)
            {
                guildStore_.page = page;
                handled = true;
            }
        }
        else if (MayManageGuildStorage(role))
        {
            const std::optional<std::uint32_t> cell = GuildStorageCellAt(guildStore_.page, rx, ry);
            if (cell && *cell < kGuildStorageCells && GuildCellOccupied(guild->storage[*cell]))
            {
                guildStore_.holding = true;
                guildStore_.heldCell = *cell;
                handled = true;
            }
        }
    }
    if (QuestHit(rx, ry, 303, 9, 22, 22))
    {
        pressed_ = 1;
        return true;
    }
    // The contents span y 105 to 334, tabs and cells together. A bare part outside them drags the
    // window.
    if (!QuestHit(rx, ry, 14, 105, 306, 229) && OnWindow(rx, ry, kGuildStorageSize))
    {
        pressed_ = kQuestDragPart;
        dragX_ = rx;
        dragY_ = ry;
        return true;
    }
    return handled || QuestHit(rx, ry, 14, 105, 306, 229);
}

void QuestServices::moveGuildStorageItem(std::uint32_t from, std::uint32_t to)
{
    GuildModel* guild = services_.guildModel();
    // A drop on its own cell is no move and sends nothing.
    if (!guild || from == to)
        return;
    if (!GuildStorageCapacityAllows(*guild, to))
    {
        refuse(8024);
        return;
    }
    trade_.sendNpcInteractionRequest(
        {kGuildStorageGroup, static_cast<std::uint8_t>(from), kGuildStorageGroup, static_cast<std::uint8_t>(to)});
    ++counters_.guildStorageRequests;
    SessionLogPrintf("quests: guild storage move %u -> %u", static_cast<unsigned>(from), static_cast<unsigned>(to));
}

bool QuestServices::guildStorageUp(std::int32_t x, std::int32_t y)
{
    const std::int32_t part = pressed_;
    pressed_ = 0;
    const std::int32_t rx = x - guildStore_.originX;
    const std::int32_t ry = y - guildStore_.originY;
    const std::optional<std::uint8_t> role = ownGuildRole();
    const bool inContent = QuestHit(rx, ry, 14, 105, 306, 229);
    // A deposit needs an item from the sheet, no press that began on this window's button or edge,
    // and nothing picked here. A drop outside the cells goes on to the tests below.
    if (host_.sheetCarriedItem() && part == 0 && !guildStore_.holding)
    {
        if (!role)
            return inContent;
        if (QuestHit(rx, ry, 14, 145, 306, 189))
            return depositIntoGuildStorage(x, y);
    }
    // The held item is put down whatever the target is. The role is asked for again, since it may
    // have changed between press and release.
    if (guildStore_.holding && role)
    {
        guildStore_.holding = false;
        const std::uint32_t from = guildStore_.heldCell;
        if (!MayManageGuildStorage(role))
            return true;
        const auto [sheetX, sheetY] = host_.sheetOrigin();
        const std::optional<std::uint8_t> bagCell =
            host_.sheetOpen() ? BagCellAtPoint(x - sheetX, y - sheetY) : std::nullopt;
        if (bagCell)
        {
            withdrawFromGuildStorage(from, services_.sheetCurrentBag(), *bagCell);
            return true;
        }
        // A drop on the cells ends here, also when it hits a gap or the cell it came from.
        if (QuestHit(rx, ry, 14, 145, 306, 189))
        {
            const std::optional<std::uint32_t> target = GuildStorageCellAt(guildStore_.page, rx, ry);
            if (target && *target != from && *target < kGuildStorageCells)
                moveGuildStorageItem(from, *target);
            return true;
        }
        // A drop on another page's tab takes that page's first free cell. If the page is full,
        // nothing is sent.
        const std::int32_t page = GuildStoragePageAt(rx, ry);
        GuildModel* guild = services_.guildModel();
        if (page != 0 && page != guildStore_.page && guild)
            if (const std::optional<std::uint32_t> empty = FirstFreeStorageCell(*guild, static_cast<std::uint32_t>(page)))
                moveGuildStorageItem(from, *empty);
        return true;
    }
    // Reached with an item still held when the role has gone in the meantime; clearing it keeps
    // the item from sticking to the pointer.
    guildStore_.holding = false;
    if (part == 1 && QuestHit(rx, ry, 303, 9, 22, 22))
    {
        trade_.closeNpcDialog();
        return true;
    }
    if (part == kQuestDragPart)
        return true;
    return part == 0 && inContent;
}

bool QuestServices::depositIntoGuildStorage(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - guildStore_.originX;
    const std::int32_t ry = y - guildStore_.originY;
    const std::optional<InventoryAddress> carried = host_.sheetCarriedItem();
    GuildModel* guild = services_.guildModel();
    WorldState* world = host_.world();
    // Leaves before the carry is ended, so in this case the item stays in the player's hand. Past
    // this point the drop counts as used.
    if (!carried || !guild || !world)
        return false;
    host_.endSheetCarry();
    if (guild->storageState == kWarehouseLocked)
    {
        host_.chatLine(kRefusalChannel, message(230));
        return true;
    }
    const std::optional<std::uint32_t> cell = GuildStorageCellAt(guildStore_.page, rx, ry);
    InventoryItem item;
    {
        // The item is copied out of the bags under the lock. An address outside them leaves the
        // copy empty, and the test below then ends the deposit.
        QuestLock lock(world->mutex);
        const std::uint8_t group = InventoryAddressGroup(*carried);
        const std::uint8_t slot = InventoryAddressSlot(*carried);
        if (group < world->inventory.groups.size() && slot < world->inventory.groups[group].size())
            item = world->inventory.groups[group][slot];
    }
    if (!cell || !item.occupied || *cell >= kGuildStorageCells)
        return true;
    if (!GuildStorageCapacityAllows(*guild, *cell))
    {
        refuse(8024);
        return true;
    }
    const ItemDefinitionMap* items = host_.itemDefinitions();
    const auto found = items ? items->find(item.key()) : ItemDefinitionMap::const_iterator{};
    if (!items || found == items->end())
        return true;
    const ItemRecordFields fields = ReadItemRecordFields(found->second);
    // One of the three flags is enough to keep an item out of the storage.
    if (fields.restrictionFlags[0] != 0 || fields.restrictionFlags[1] != 0 || fields.restrictionFlags[2] != 0)
    {
        host_.chatLine(kRefusalChannel, message(8024));
        return true;
    }
    // Group 0 is the worn equipment, as repairCostAt shows; a piece from there is not deposited.
    if (InventoryAddressGroup(*carried) == 0)
        return true;
    trade_.sendNpcInteractionRequest({InventoryAddressGroup(*carried), InventoryAddressSlot(*carried), kGuildStorageGroup,
                                      static_cast<std::uint8_t>(*cell)});
    ++counters_.guildStorageRequests;
    SessionLogPrintf("quests: guild storage deposit bag %u slot %u -> %u",
                     static_cast<unsigned>(InventoryAddressGroup(*carried)),
                     static_cast<unsigned>(InventoryAddressSlot(*carried)), static_cast<unsigned>(*cell));
    return true;
}

void QuestServices::withdrawFromGuildStorage(std::uint32_t cell, std::uint8_t bag, std::uint8_t slot)
{
    WorldState* world = host_.world();
    GuildModel* guild = services_.guildModel();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!world || !guild || !items || cell >= kGuildStorageCells || bag > 5 || slot > 23)
        return;
    // Works on a copy of the stored item, and an item without a definition cannot be taken out,
    // since neither its flags nor its price would be known.
    const InventoryItem stored = guild->storage[cell];
    const auto found = items->find(stored.key());
    if (found == items->end())
        return;
    const ItemRecordFields fields = ReadItemRecordFields(found->second);
    InventoryItem target;
    std::uint32_t money = 0;
    {
        QuestLock lock(world->mutex);
        target = world->inventory.groups[bag][slot];
        money = world->ownStatus.money;
    }
    bool refused = fields.restrictionFlags[0] != 0 || fields.restrictionFlags[1] != 0 || fields.restrictionFlags[2] != 0;
    // A taken target slot does not stop the take-out by itself. Its item is tested as well, but
    // only by the first flag, and one without a definition passes.
    if (target.occupied)
    {
        const auto held = items->find(target.key());
        if (held != items->end() && ReadItemRecordFields(held->second).restrictionFlags[0] != 0)
            refused = true;
    }
    if (refused)
    {
        host_.chatLine(kRefusalChannel, message(8024));
        return;
    }
    const std::array<std::uint8_t, 4> request{kGuildStorageGroup, static_cast<std::uint8_t>(cell), bag, slot};
    // Items marked '^' leave the storage without a fee.
    if (stored.type != 94)
    {
        // The fee is checked before the question is shown, so the player is not asked about
        // something the money does not cover.
        if (money < StorageWithdrawFee(fields.price))
        {
            host_.chatLine(kRefusalChannel, message(303));
            return;
        }
        const std::optional<std::u16string> ask = services_.readSetting(u"INTERFACE", u"SHOW_MESSAGE_STORE");
        if (ask && *ask == u"TRUE")
        {
            // Kept for answerPrompt, which sends these four bytes if the answer is yes.
            guildStore_.pending = request;
            trade_.showMessageBox(kPromptGuildStorageTakeOut, message(362));
            return;
        }
    }
    trade_.sendNpcInteractionRequest(request);
    ++counters_.guildStorageRequests;
    SessionLogPrintf("quests: guild storage take-out %u -> bag %u slot %u", static_cast<unsigned>(cell),
                     static_cast<unsigned>(bag), static_cast<unsigned>(slot));
}

// ---- The guild registry ---------------------------------------------------------------------

namespace
{

// A button's rectangle relative to the registry's corner; the index in the table below is the id
// that is used for pressing, drawing and enabling.
struct RegistryButton
{
    std::int32_t x, y, w, h;
};

// Buttons 10-12 stand in the founding form and the details box, whose corner is (160, 140).
constexpr std::array<RegistryButton, 13> kRegistryButtons{{{269, 60, 25, 29},
                                                           {296, 60, 115, 29},
                                                           {412, 60, 61, 29},
                                                           {474, 60, 100, 29},
                                                           {26, 289, 90, 27},
                                                           {26, 327, 90, 27},
                                                           {140, 289, 90, 27},
                                                           {140, 327, 90, 27},
                                                           {555, 12, 22, 22},
                                                           {468, 458, 90, 27},
                                                           {160 + 45, 140 + 216, 65, 25},
                                                           {160 + 145, 140 + 216, 65, 25},
                                                           {160 + 95, 140 + 115, 65, 25}}};
// The buttons of the window itself. The ids 10 to 12 are left out, because they exist only while
// the form or the details box lies on top.
constexpr std::array<std::int32_t, 10> kRegistryPressOrder{0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
// Thirteen rows are drawn and can be hit, while the scrolling counts twelve as visible. Scrolled
// to the end, the list stops at its twelfth row.
constexpr std::int32_t kRegistryRows = 13;

bool RegistryButtonHit(std::int32_t id, std::int32_t rx, std::int32_t ry)
{
    const RegistryButton& b = kRegistryButtons[static_cast<std::size_t>(id)];
    return QuestHit(rx, ry, b.x, b.y, b.w, b.h);
}

// The row under a point of the list, as an index into the sorted rows.
std::optional<std::size_t> RegistryRowAt(std::int32_t rx, std::int32_t ry, float scroll, std::size_t rows)
{
    // Row i covers y from 27 * i + 95 to 27 * i + 113, so 8 pixels between two rows belong to
    // none. At y 125 it is the second row, and with a scroll of 4 the result is index 5.
    if (rx < 274 || rx > 560)
        return std::nullopt;
    const auto first = static_cast<std::size_t>(std::max(0.0f, scroll));
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRegistryRows) && first + i < rows; ++i)
    {
        const std::int32_t o = static_cast<std::int32_t>(27 * i);
        if (ry >= o + 95 && ry <= o + 113)
            return first + i;
    }
    return std::nullopt;
}

// Counts bytes of the game text, not characters.
std::string CutField(const std::string& text, std::size_t size)
{
    return text.substr(0, std::min(text.size(), size));
}

} // namespace

void QuestServices::openGuildRegistry()
{
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    if (!npc)
        return;
    trade_.setServiceKind(kServiceGuildRegistry);
    pressed_ = 0;
    // If the form is already active it is kept with its texts and selection; only the service kind
    // and the press are set again.
    if (registry_.active)
        return;
    registry_ = GuildRegistryForm{};
    registry_.active = true;
    const auto [width, height] = host_.viewportSize();
    registry_.originX = (width - 586) / 2;
    registry_.originY = (height - 500) / 2;
    registry_.title = message(5180);
    registry_.npcName = npc->name;
    registry_.helpLines = host_.wrapText(message(5179), 200);
    // The buttons must be right before the first press or frame, not just from the next update on.
    refreshRegistryButtons();
    // Sorts as the first column's button does, which passes its id plus one.
    if (GuildModel* guild = services_.guildModel())
        guild->sortProfiles(1);
    SessionLogPrintf("quests: guild registry opened at %d,%d", static_cast<int>(registry_.originX),
                     static_cast<int>(registry_.originY));
}

void QuestServices::closeGuildRegistry()
{
    // The question box is closed along with the registry, because an answer given later would have
    // no form to act on. Calling this for a registry that is already closed is harmless.
    if (registry_.promptPending)
        host_.closeMessageBoxOfKinds({kPromptGuildRegistry});
    registry_.pressedButton = -1;
    registry_.pressedScroll = 0;
    registry_.editBuffer.clear();
    registry_.promptPending = false;
    registry_.active = false;
}

void QuestServices::refreshRegistryButtons()
{
    const GuildModel* guild = services_.guildModel();
    // The player counts as a member when guild data exists and its own rank is not the value for
    // none.
    const bool inGuild = guild && guild->ownRank != kNoGuildRank;
    // Button 4 founds a guild and 6 joins one, which need a player without a guild; 5 disbands and
    // 7 leaves, which need a member. Joining also needs a chosen guild.
    registry_.enabled[4] = !inGuild;
    registry_.enabled[5] = inGuild;
    registry_.enabled[6] = !inGuild && registry_.selectedGuildId != 0;
    registry_.enabled[7] = inGuild;
    // Details stays enabled once a guild has been chosen, until openGuildRegistry resets the form.
    registry_.enabled[9] = registry_.enabled[9] || registry_.selectedGuildId != 0;
    for (const std::int32_t id : {0, 1, 2, 3, 8})
        registry_.enabled[static_cast<std::size_t>(id)] = true;
}

// Gives the id of the enabled button at the point or -1, so a disabled button lets the press fall
// through to the rows and the drag.
std::int32_t QuestServices::registryButtonAt(std::int32_t rx, std::int32_t ry) const
{
    for (const std::int32_t id : kRegistryPressOrder)
        if (registry_.enabled[static_cast<std::size_t>(id)] && RegistryButtonHit(id, rx, ry))
            return id;
    return -1;
}

void QuestServices::askGuildRegistryAction(std::int32_t action)
{
    // One question at a time; a second would replace the action that the first one's answer
    // belongs to.
    if (registry_.promptPending)
        return;
    std::u16string text;
    // Action 1 disbands the guild, 2 leaves it and 3 joins the chosen one. The last needs the
    // guild's profile for its name, and without a profile nothing is asked.
    if (action == 1)
        text = message(10005);
    else if (action == 2)
        text = message(10018);
    else
    {
        const GuildModel* guild = services_.guildModel();
        const auto found = guild ? guild->profiles.find(registry_.selectedGuildId) : decltype(guild->profiles.end()){};
        if (!guild || found == guild->profiles.end())
            return;
        text = ReplaceAllPlaceholdersWide(message(8034), u"<b>", GameTextToWide(found->second.guildName));
    }
    // The action is remembered in mode until the answer comes. promptPending takes the result of
    // showing the box, so the registry is not blocked by a box that did not come up.
    registry_.mode = action;
    registry_.promptPending = trade_.showMessageBox(kPromptGuildRegistry, text);
}

void QuestServices::answerGuildRegistryPrompt(bool yes)
{
    // An answer that arrives after another service took over is ignored.
    if (trade_.serviceKind() != kServiceGuildRegistry)
        return;
    if (yes)
    {
        if (registry_.mode == 1)
            queue(BuildGuildDisbandRequest());
        else if (registry_.mode == 2)
            queue(BuildGuildQuitRequest());
        else if (registry_.mode == 3)
            queue(BuildGuildJoinRequest(registry_.selectedGuildId));
        SessionLogPrintf("quests: guild registry action %d sent", static_cast<int>(registry_.mode));
    }
    // Yes and no both end here, so the buttons work again after either answer.
    registry_.mode = 0;
    registry_.promptPending = false;
}

// Writes the typed text into the field being edited, cut to 25 or 65 bytes. With field 0 no field
// is being edited and nothing is written.
void QuestServices::storeRegistryBuffer()
{
    if (registry_.activeField == 1)
        registry_.nameField = CutField(registry_.editBuffer, 25);
    else if (registry_.activeField == 2)
        registry_.descriptionField = CutField(registry_.editBuffer, 65);
}

void QuestServices::submitRegistryForm()
{
    host_.playUiSound(0);
    // The buffer must be stored before the field is closed and the buffer emptied; otherwise the
    // field still being typed would be sent without its latest text.
    storeRegistryBuffer();
    registry_.activeField = 0;
    registry_.editBuffer.clear();
    const RegistryTextCheck check =
        ValidateGuildRegistryTexts(registry_.nameField, registry_.descriptionField, services_.textCodePage(),
                                   [this](std::string_view text) { return services_.filterWord(text); });
    // A message number of 0 means that both texts passed. Otherwise the message is shown with the
    // offending word put in for <b>, and nothing is sent.
    if (check.message != 0)
    {
        host_.chatLine(kRefusalChannel,
                       ReplaceAllPlaceholdersWide(message(check.message), u"<b>", GameTextToWide(check.word)));
        SessionLogPrintf("quests: guild founding refused with message %u", static_cast<unsigned>(check.message));
    }
    else
    {
        queue(BuildGuildCreateRequest(registry_.nameField, registry_.descriptionField));
        SessionLogPrintf("quests: guild founding request sent");
    }
    // The form closes in both cases, so a refused founding has to be started again with its
    // button.
    registry_.mode = 0;
}

bool QuestServices::guildRegistryDown(std::int32_t x, std::int32_t y)
{
    if (!registry_.active)
        return false;
    const std::int32_t rx = x - registry_.originX;
    const std::int32_t ry = y - registry_.originY;
    registry_.pressedButton = -1;
    registry_.pressedScroll = 0;
    // The layers are handled from the top: an open question takes every press, then the founding
    // form, then the details box, and only then the window itself. An upper layer keeps presses
    // from the buttons it covers.
    if (registry_.promptPending)
        return true;
    if (registry_.mode == 4)
    {
        for (const std::int32_t id : {10, 11})
            if (RegistryButtonHit(id, rx, ry))
                registry_.pressedButton = id;
        return true;
    }
    if (registry_.detailsShown)
    {
        if (RegistryButtonHit(12, rx, ry))
            registry_.pressedButton = 12;
        return true;
    }
    // Brings the enabled flags up to date with the guild data before they decide what can be
    // pressed.
    refreshRegistryButtons();
    registry_.pressedButton = registryButtonAt(rx, ry);
    if (registry_.pressedButton >= 0)
        return true;
    const GuildModel* guild = services_.guildModel();
    const std::size_t rows = guild ? guild->profileList.size() : 0;
    // The list's and the help text's scroll bars: arrows, thumb and track.
    const auto pressBar = [&](float& scroll, std::int32_t barX, std::int32_t barY, std::int32_t height,
                              std::size_t count, std::int32_t visible, std::int32_t firstPart)
    {
        if (!QuestHit(rx, ry, barX, barY, 13, height))
            return false;
        // The bar takes the press even if everything fits.
        if (count <= static_cast<std::size_t>(visible))
            return true;
        const std::int32_t at = ry - barY;
        const NpcScrollBarView bar = QuestServiceBar(barX, barY, height, count, visible, scroll);
        // The upper arrow is firstPart, the lower one the next number and the thumb the one after:
        // 1, 2, 3 for the list and 4, 5, 6 for the help text. The arrows act on release, in
        // guildRegistryUp; a press on the track scrolls a page at once.
        if (at <= 19)
            registry_.pressedScroll = firstPart;
        else if (at >= height - 19)
            registry_.pressedScroll = firstPart + 1;
        else if (at >= bar.thumbOffset && at < bar.thumbOffset + bar.thumbLength)
        {
            registry_.pressedScroll = firstPart + 2;
            // Remembers where in the thumb it was gripped, so it does not jump to the pointer when
            // the drag begins.
            registry_.thumbGrab = at - bar.thumbOffset;
        }
        else
            scroll = QuestClampScroll(
                scroll + (at < bar.thumbOffset ? -1.0f : 1.0f) * static_cast<float>(visible), count, visible);
        return true;
    };
    if (pressBar(registry_.listScroll, 563, 86, 365, rows, 12, 1) ||
        pressBar(registry_.helpScroll, 229, 83, 167, registry_.helpLines.size(), 10, 4))
        return true;
    if (const std::optional<std::size_t> row = RegistryRowAt(rx, ry, registry_.listScroll, rows))
    {
        host_.playUiSound(0);
        // A hit means that there is at least one row, and rows come only from existing guild data,
        // so guild is not null here.
        registry_.selectedGuildId = guild->profileList[*row].number;
        return true;
    }
    if (OnWindow(rx, ry, kRegistrySize))
    {
        pressed_ = kQuestDragPart;
        dragX_ = rx;
        dragY_ = ry;
        return true;
    }
    return false;
}

bool QuestServices::guildRegistryUp(std::int32_t x, std::int32_t y)
{
    if (!registry_.active)
        return false;
    const std::int32_t rx = x - registry_.originX;
    const std::int32_t ry = y - registry_.originY;
    const std::int32_t button = registry_.pressedButton;
    const std::int32_t scroll = registry_.pressedScroll;
    registry_.pressedButton = -1;
    registry_.pressedScroll = 0;
    // A drag ends first, whatever the pointer is over, and its release presses no button.
    if (pressed_ == kQuestDragPart)
    {
        pressed_ = 0;
        return true;
    }
    if (registry_.promptPending)
        return true;
    if (registry_.mode == 4)
    {
        // OK sends the form; Cancel just leaves mode 4, and the texts are emptied when the form is
        // opened again.
        if (button == 10 && RegistryButtonHit(10, rx, ry))
        {
            submitRegistryForm();
            return true;
        }
        if (button == 11 && RegistryButtonHit(11, rx, ry))
        {
            registry_.mode = 0;
            return true;
        }
        std::int32_t field = 0;
        if (QuestHit(rx, ry, 194, 201, 212, 30))
            field = 1;
        else if (QuestHit(rx, ry, 194, 269, 212, 64))
            field = 2;
        if (field != 0)
        {
            // Going to the other field first stores what was typed in the old one. The buffer then
            // starts empty for the field that was clicked.
            if (field != registry_.activeField)
                storeRegistryBuffer();
            registry_.activeField = field;
            registry_.editBuffer.clear();
        }
        return true;
    }
    if (registry_.detailsShown)
    {
        if (button == 12 && RegistryButtonHit(12, rx, ry))
        {
            host_.playUiSound(0);
            registry_.detailsShown = false;
        }
        return true;
    }
    // The enabled flag is asked again, as it may have changed since the press, for instance when
    // the player joined a guild meanwhile.
    if (button >= 0 && registry_.enabled[static_cast<std::size_t>(button)] && RegistryButtonHit(button, rx, ry))
    {
        host_.playUiSound(0);
        switch (button)
        {
        case 0:
        case 1:
        case 2:
        case 3:
            // The column buttons 0 to 3 sort by keys 1 to 4.
            if (GuildModel* guild = services_.guildModel())
                guild->sortProfiles(static_cast<std::uint32_t>(button + 1));
            break;
        case 4:
            // Opens the founding form with empty texts and the name field active. The chat input
            // is emptied first, so the typing starts clean in the form.
            services_.clearChatInput();
            registry_.mode = 4;
            registry_.nameField.clear();
            registry_.descriptionField.clear();
            registry_.activeField = 1;
            registry_.editBuffer.clear();
            break;
        case 5:
            askGuildRegistryAction(1);
            break;
        case 6:
            askGuildRegistryAction(3);
            break;
        case 7:
            askGuildRegistryAction(2);
            break;
        case 8:
            trade_.closeNpcDialog();
            break;
        case 9:
            registry_.detailsShown = true;
            break;
        default:
            break;
        }
        return true;
    }
    const GuildModel* guild = services_.guildModel();
    // An arrow moves the list by one row if the release is still on it. The lower arrow starts at
    // 86 + 365 - 19 = 432.
    if (scroll == 1 || scroll == 2)
    {
        if (QuestHit(rx, ry, 563, scroll == 1 ? 86 : 86 + 365 - 19, 13, 19))
        {
            registry_.listScroll = QuestClampScroll(registry_.listScroll + (scroll == 1 ? -1.0f : 1.0f),
                                                    guild ? guild->profileList.size() : 0, 12);
            host_.playUiSound(0);
        }
    }
    else if (scroll == 4 || scroll == 5)
    {
        if (QuestHit(rx, ry, 229, scroll == 4 ? 83 : 83 + 167 - 19, 13, 19))
        {
            registry_.helpScroll =
                QuestClampScroll(registry_.helpScroll + (scroll == 4 ? -1.0f : 1.0f), registry_.helpLines.size(), 10);
            host_.playUiSound(0);
        }
    }
    return false;
}

bool QuestServices::guildRegistryWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!registry_.active)
        return false;
    // The wheel is taken without effect while something lies on top, so the list cannot scroll
    // under a question, the form or the details.
    if (registry_.promptPending || registry_.mode == 4 || registry_.detailsShown)
        return true;
    const std::int32_t rx = x - registry_.originX;
    const std::int32_t ry = y - registry_.originY;
    if (QuestHit(rx, ry, 270, 94, 286, 533))
    {
        const GuildModel* guild = services_.guildModel();
        registry_.listScroll =
            QuestClampScroll(registry_.listScroll + QuestWheelRows(delta), guild ? guild->profileList.size() : 0, 12);
        return true;
    }
    if (QuestHit(rx, ry, 15, 91, 225, 169))
    {
        registry_.helpScroll = QuestClampScroll(registry_.helpScroll + QuestWheelRows(delta), registry_.helpLines.size(), 10);
        return true;
    }
    return false;
}

bool QuestServices::guildRegistryChar(char16_t character)
{
    if (!registry_.active || registry_.mode != 4 || registry_.promptPending)
        return false;
    // Between fields the key is still taken, so typing in the form does not leak into another
    // input.
    if (registry_.activeField == 0)
        return true;
    if (character == 8)
    {
        // Drop the last whole character of the game text.
        const std::u16string wide = GameTextToWide(registry_.editBuffer);
        // Going through wide text and back removes a whole character, even one that takes two
        // bytes in the game text; cutting a byte could leave half of it.
        registry_.editBuffer = wide.empty() ? std::string() : WideToGameText(wide.substr(0, wide.size() - 1));
        return true;
    }
    if (character > 31)
    {
        // The new character is tried on a copy and kept only if the encoded text still fits, 25
        // bytes for the name and 62 for the description. At 24 bytes a name takes one more
        // single-byte character, but not a two-byte one.
        const std::string added = registry_.editBuffer + WideToGameText(std::u16string(1, character));
        if (added.size() <= (registry_.activeField == 1 ? 25u : 62u))
            registry_.editBuffer = added;
    }
    return true;
}

void QuestServices::updateGuildRegistry(float seconds, bool tabDown)
{
    if (!registry_.active)
        return;
    refreshRegistryButtons();
    if (registry_.promptPending)
    {
        // The box can also go away without an answer reaching this class. Then the pending action
        // is dropped here, or the registry would stay blocked.
        if (!host_.messageBoxUp())
        {
            registry_.mode = 0;
            registry_.promptPending = false;
        }
        // The latch follows the key here as well, so Tab held while the question closes does not
        // count as a new press.
        registry_.tabLatch = tabDown;
        return;
    }
    if (registry_.mode == 4)
    {
        // Reacts to the moment the key goes down, not to its being held; otherwise the fields
        // would switch on every update.
        if (tabDown && !registry_.tabLatch)
        {
            if (registry_.activeField == 0)
            {
                registry_.descriptionField = CutField(registry_.editBuffer, 65);
                registry_.activeField = 1;
            }
            else
            {
                storeRegistryBuffer();
                registry_.activeField = registry_.activeField == 1 ? 2 : 1;
            }
            registry_.editBuffer.clear();
        }
        // The caret blinks as the stall title's does: shown for the first half of each second.
        registry_.caretPhase += seconds;
        if (registry_.caretPhase > 1.0f)
            registry_.caretPhase = 0.0f;
        registry_.caretVisible = CaretBlink(registry_.caretPhase);
    }
    else
    {
        registry_.caretVisible = false;
        const GuildModel* guild = services_.guildModel();
        // The profile list can shrink while the registry is open, and a scroll past its new end
        // would show no rows.
        registry_.listScroll = QuestClampScroll(registry_.listScroll, guild ? guild->profileList.size() : 0, 12);
    }
    registry_.tabLatch = tabDown;
}

// Describes the registry as a panel with positions relative to its corner. guildListView gives the
// same content with screen positions, so a change to rows, colours or labels has to be made in
// both.
void QuestServices::addGuildRegistryView(QuestWindowsView& out, std::int32_t mouseX, std::int32_t mouseY) const
{
    if (!registry_.active || trade_.serviceKind() != kServiceGuildRegistry)
        return;
    const std::int32_t ox = registry_.originX, oy = registry_.originY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    QuestPanelView panel{"guild registry", ox, oy, kRegistrySize.width, kRegistrySize.height,
                         registry_.title, {}, {}, {}};
    panel.texts.push_back({100, 60, registry_.npcName, kNpcNameArgb});
    const auto buttonState = [&](std::int32_t id)
    {
        // 3 is disabled, 2 pressed, 1 hovered and 0 idle. The buttons from 10 on have no enabled
        // flag to follow, since they are shown only with their layer.
        if (!registry_.enabled[static_cast<std::size_t>(id)] && id < 10)
            return 3;
        if (registry_.pressedButton == id)
            return 2;
        return RegistryButtonHit(id, rx, ry) ? 1 : 0;
    };
    static const std::array<std::u16string, 13> kLabels{u"#",     u"Guild", u"Points", u"Master", u"Found",
                                                        u"Disband", u"Join",  u"Leave",  u"X",      u"Details",
                                                        u"OK",    u"Cancel", u"Close"};
    for (std::int32_t id = 0; id < 10; ++id)
    {
        const RegistryButton& b = kRegistryButtons[static_cast<std::size_t>(id)];
        panel.buttons.push_back({b.x, b.y, b.w, b.h, kLabels[static_cast<std::size_t>(id)], buttonState(id)});
    }
    const GuildModel* guild = services_.guildModel();
    if (guild)
    {
        const auto first = static_cast<std::size_t>(std::max(0.0f, registry_.listScroll));
        const std::optional<std::size_t> hovered = RegistryRowAt(rx, ry, registry_.listScroll, guild->profileList.size());
        for (std::size_t i = 0; i < static_cast<std::size_t>(kRegistryRows) && first + i < guild->profileList.size(); ++i)
        {
            const GuildProfile& row = guild->profileList[first + i];
            // The chosen guild is white, the one under the pointer light grey and the rest darker.
            // The hover colour is left out while a question is open, because the rows cannot be
            // pressed then.
            const std::uint32_t colour = row.number == registry_.selectedGuildId ? 0xFFFFFFFFu
                                         : hovered == first + i && !registry_.promptPending ? 0xFFAAAAAAu
                                                                                          : 0xFF828078u;
            const std::int32_t y = static_cast<std::int32_t>(27 * i) + 95;
            // A guild ranked beyond rankedGuildCount shows a dash instead of its rank and points.
            // With a count of 50, rank 50 shows its numbers and rank 51 does not.
            const bool disclosed = row.ranking <= guild->rankedGuildCount;
            panel.texts.push_back({274, y, disclosed ? QuestDecimal(row.ranking) : u"-", colour});
            panel.texts.push_back({305, y, GameTextToWide(row.guildName), colour});
            panel.texts.push_back({415, y, disclosed ? QuestDecimal(row.points) : u"-", colour});
            panel.texts.push_back({480, y, GameTextToWide(row.masterName), colour});
        }
    }
    const auto helpFirst = static_cast<std::size_t>(std::max(0.0f, registry_.helpScroll));
    for (std::size_t i = 0; i < 10 && helpFirst + i < registry_.helpLines.size(); ++i)
        panel.texts.push_back({26, 102 + 18 * static_cast<std::int32_t>(i), registry_.helpLines[helpFirst + i], 0xFFFFFFFFu});
    if (registry_.mode == 4)
    {
        const auto shown = [&](std::int32_t field, const std::string& stored)
        {
            // The active field shows the buffer being typed, with the caret behind it; the other
            // one shows its stored text.
            if (registry_.activeField != field)
                return GameTextToWide(stored);
            return GameTextToWide(registry_.editBuffer) + (registry_.caretVisible ? u"_" : u"");
        };
        panel.texts.push_back({200, 210, shown(1, registry_.nameField), 0xFFFFFFFFu});
        const std::vector<std::u16string> lines = host_.wrapText(shown(2, registry_.descriptionField), 200);
        // Two lines are drawn at most, whatever the wrapped description needs.
        for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
            panel.texts.push_back({195, 278 + 15 * static_cast<std::int32_t>(i), lines[i], 0xFFFFFFFFu});
        for (const std::int32_t id : {10, 11})
        {
            const RegistryButton& b = kRegistryButtons[static_cast<std::size_t>(id)];
            panel.buttons.push_back({b.x, b.y, b.w, b.h, kLabels[static_cast<std::size_t>(id)], buttonState(id)});
        }
    }
    else if (registry_.detailsShown && guild)
    {
        // The profile may have gone since the guild was chosen; the box then shows no text but
        // keeps its Close button.
        const auto found = guild->profiles.find(registry_.selectedGuildId);
        if (found != guild->profiles.end())
        {
            const std::vector<std::u16string> lines = host_.wrapText(GameTextToWide(found->second.notice), 200);
            for (std::size_t i = 0; i < lines.size(); ++i)
                panel.texts.push_back({188, 190 + 15 * static_cast<std::int32_t>(i), lines[i], 0xFFFFFFFFu});
        }
        const RegistryButton& b = kRegistryButtons[12];
        panel.buttons.push_back({b.x, b.y, b.w, b.h, kLabels[12], buttonState(12)});
    }
    out.panels.push_back(std::move(panel));
}

GuildListView QuestServices::guildListView(std::int32_t mouseX, std::int32_t mouseY) const
{
    GuildListView v;
    // A closed registry, or one whose service is no longer the current one, gives a view with its
    // defaults, and open is not set.
    if (!registry_.active || trade_.serviceKind() != kServiceGuildRegistry)
        return v;
    const std::int32_t ox = registry_.originX, oy = registry_.originY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    v.open = true;
    v.x = ox;
    v.y = oy;
    // The frame's sprite is the fallback; with an NPC in the dialog its own value takes
    // precedence.
    v.titleSprite = trade_.npcWindowFrame().titleSprite;
    if (const std::optional<NpcRecord>& npc = trade_.dialogNpc())
        v.titleSprite = static_cast<std::int32_t>(npc->values[0]);
    for (std::int32_t id = 0; id < 13; ++id)
    {
        std::int32_t state = 0;
        if (!registry_.enabled[static_cast<std::size_t>(id)] && id < 10)
            state = 3;
        else if (registry_.pressedButton == id)
            state = 2;
        else if (RegistryButtonHit(id, rx, ry))
            state = 1;
        v.buttonStates[static_cast<std::size_t>(id)] = state;
    }
    // Centred on x 140: a name 60 wide starts at 110.
    if (!registry_.npcName.empty())
        v.texts.push_back({registry_.npcName, ox + 140 - NpcTextWidth(registry_.npcName) / 2, oy + 60, kNpcNameArgb});
    if (!registry_.title.empty())
        v.outlinedTexts.push_back({registry_.title, ox + 134 - NpcTextWidth(registry_.title) / 2, oy + 20, 0xFFFFFFFFu});
    const auto helpFirst = static_cast<std::size_t>(std::max(0.0f, registry_.helpScroll));
    for (std::size_t i = 0; i < 10 && helpFirst + i < registry_.helpLines.size(); ++i)
        v.texts.push_back({registry_.helpLines[helpFirst + i], ox + 26, oy + 102 + 18 * static_cast<std::int32_t>(i),
                           0xFFFFFFFFu});
    const GuildModel* guild = services_.guildModel();
    const std::size_t rows = guild ? guild->profileList.size() : 0;
    if (guild)
    {
        const auto first = static_cast<std::size_t>(std::max(0.0f, registry_.listScroll));
        const std::optional<std::size_t> hovered = RegistryRowAt(rx, ry, registry_.listScroll, rows);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kRegistryRows) && first + i < rows; ++i)
        {
            const GuildProfile& row = guild->profileList[first + i];
            const std::uint32_t colour = row.number == registry_.selectedGuildId ? 0xFFFFFFFFu
                                         : hovered == first + i && !registry_.promptPending ? 0xFFAAAAAAu
                                                                                          : 0xFF828078u;
            const std::int32_t y = oy + 95 + static_cast<std::int32_t>(27 * i);
            const bool disclosed = row.ranking <= guild->rankedGuildCount;
            v.rankingTexts.push_back({disclosed ? QuestDecimal(row.ranking) : u"-", ox + 274, y, colour});
            v.rankingTexts.push_back({GameTextToWide(row.guildName), ox + 305, y, colour});
            v.rankingTexts.push_back({disclosed ? QuestDecimal(row.points) : u"-", ox + 415, y, colour});
            v.rankingTexts.push_back({GameTextToWide(row.masterName), ox + 480, y, colour});
        }
    }
    // The rows count of 12 has to be the same as in the press and wheel code, or the drawn thumb
    // and the scroll would disagree.
    v.rankingScrollBar = HoverQuestBarArrows(
        QuestServiceBar(ox + 563, oy + 86, 365, rows, 12, registry_.listScroll), rows, 12, mouseX, mouseY);
    v.scrollBar = HoverQuestBarArrows(
        QuestServiceBar(ox + 229, oy + 83, 167, registry_.helpLines.size(), 10, registry_.helpScroll),
        registry_.helpLines.size(), 10, mouseX, mouseY);
    if (registry_.mode == 4)
    {
        v.createOpen = true;
        const auto shown = [&](std::int32_t field, const std::string& stored)
        {
            if (registry_.activeField != field)
                return GameTextToWide(stored);
            return GameTextToWide(registry_.editBuffer) + (registry_.caretVisible ? u"_" : u"");
        };
        v.createTexts.push_back({shown(1, registry_.nameField), ox + 200, oy + 210, 0xFFFFFFFFu});
        const std::vector<std::u16string> lines = host_.wrapText(shown(2, registry_.descriptionField), 200);
        for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
            v.createTexts.push_back({lines[i], ox + 195, oy + 278 + 15 * static_cast<std::int32_t>(i), 0xFFFFFFFFu});
    }
    else if (registry_.detailsShown && guild)
    {
        v.messageOpen = true;
        const auto found = guild->profiles.find(registry_.selectedGuildId);
        if (found != guild->profiles.end())
        {
            const std::vector<std::u16string> lines = host_.wrapText(GameTextToWide(found->second.notice), 200);
            for (std::size_t i = 0; i < lines.size(); ++i)
                v.messageTexts.push_back({lines[i], ox + 188, oy + 190 + 15 * static_cast<std::int32_t>(i), 0xFFFFFFFFu});
        }
    }
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

// ---- The blacksmith -------------------------------------------------------------------------

void QuestServices::openNpcServiceWindow()
{
    const std::optional<NpcRecord>& npc = trade_.dialogNpc();
    if (!npc)
        return;
    trade_.setServiceKind(kServiceBlacksmith);
    pressed_ = 0;
    if (!host_.sheetOpen())
        host_.openSheet();
    // The window is placed beside the sheet, so the sheet is opened first; the items to repair are
    // pressed there.
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const auto origin = RepairWindowOrigin(sheetX, sheetY);
    smith_.originX = origin[0];
    smith_.originY = origin[1];
    smith_.title = npc->name;
    smith_.subtitle = serviceTitle(*npc);
    smith_.body = host_.wrapText(message(5246), 193);
    // The second message is wrapped on its own and appended, so it begins on a new line instead of
    // running on from the first.
    for (std::u16string& line : host_.wrapText(message(5247), 193))
        smith_.body.push_back(std::move(line));
    SessionLogPrintf("quests: blacksmith window opened at %d,%d", static_cast<int>(smith_.originX),
                     static_cast<int>(smith_.originY));
}

// Finds the item of the sheet under a screen point and what its repair costs. An empty result
// means that there is no sheet, no item place there, or nothing that ItemRepairCost has a price
// for.
std::optional<std::pair<InventoryAddress, std::int32_t>> QuestServices::repairCostAt(std::int32_t x, std::int32_t y) const
{
    WorldState* world = host_.world();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!host_.sheetOpen() || !world || !items)
        return std::nullopt;
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const std::int32_t rx = x - sheetX;
    const std::int32_t ry = y - sheetY;
    if (rx < 0 || rx > 451 || ry < 0 || ry > 661)
        return std::nullopt;
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    // An equipment place is a slot of group 0, which group already holds; a bag cell belongs to
    // the bag the sheet is showing.
    if (const std::optional<std::uint8_t> equip = EquipSlotAtPoint(rx, ry))
        slot = *equip;
    else if (const std::optional<std::uint8_t> cell = BagCellAtPoint(rx, ry))
    {
        group = services_.sheetCurrentBag();
        slot = *cell;
    }
    else
        return std::nullopt;
    if (group > 5 || slot > 23)
        return std::nullopt;
    InventoryItem item;
    {
        // The item is copied under the lock and priced after it.
        QuestLock lock(world->mutex);
        item = world->inventory.groups[group][slot];
    }
    const std::optional<std::int32_t> cost = ItemRepairCost(item, group, *items);
    if (!cost)
        return std::nullopt;
    return std::pair<InventoryAddress, std::int32_t>{MakeInventoryAddress(group, slot), *cost};
}

// Builds the price note for whatever the pointer is on: the total over the repair-all button, or a
// single price over an item of the sheet. The returned list stays empty anywhere else.
FramedPieceList QuestServices::repairPriceTooltip(std::int32_t mouseX, std::int32_t mouseY) const
{
    FramedPieceList tip;
    WorldState* world = host_.world();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    // Nothing while the repair is being asked, or outside the world.
    if (smith_.asking || !world || !items)
        return tip;
    const auto priceLine = [&](std::uint64_t amount) { return QuestDecimal(amount) + u" " + host_.messageText(5226); };
    const std::int32_t ox = smith_.originX, oy = smith_.originY;
    if (QuestHit(mouseX - ox, mouseY - oy, 32, 295, 96, 26))
    {
        // Copies the bags, so the total is added up without holding the world's lock.
        AuthoritativeInventory inventory;
        {
            QuestLock lock(world->mutex);
            inventory = world->inventory;
        }
        // The note stands above the button: its top is at 237 and its height 49, so it ends at
        // 286, while the button begins at 295.
        tip = {true, ox + 32, oy + 237, 90, 49, {}};
        tip.pieces.push_back({host_.messageText(5225), ox + 42, oy + 247});
        tip.pieces.push_back({priceLine(RepairTotal(inventory, *items, 0)), ox + 42, oy + 262});
        return tip;
    }
    if (const std::optional<std::pair<InventoryAddress, std::int32_t>> found = repairCostAt(mouseX, mouseY))
    {
        const auto [width, height] = host_.viewportSize();
        const auto [x, y] = CostTooltipOrigin(mouseX, mouseY, width, height);
        tip = {true, x, y, 90, 53, {}};
        tip.pieces.push_back({host_.messageText(5227), x + 10, y + 10});
        // A negative cost would turn into a huge number in the unsigned type, so it is raised to 0
        // first.
        tip.pieces.push_back({priceLine(static_cast<std::uint64_t>(std::max(0, found->second))), x + 10, y + 25});
    }
    return tip;
}

bool QuestServices::repairDown(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - smith_.originX;
    const std::int32_t ry = y - smith_.originY;
    if (OnWindow(rx, ry, kSmithSize))
    {
        static constexpr std::array<std::array<std::int32_t, 4>, 4> kButtons{
            {{32, 295, 96, 26}, {148, 295, 66, 26}, {31, 357, 96, 27}, {147, 357, 65, 27}}};
        pressed_ = 0;
        if (QuestHit(rx, ry, 223, 10, 22, 22))
            pressed_ = 1;
        // The four buttons become parts 2 to 5 in table order. The loop stops at the first hit,
        // and the close button found above skips it.
        for (std::size_t i = 0; i < kButtons.size() && pressed_ == 0; ++i)
            if (QuestHit(rx, ry, kButtons[i][0], kButtons[i][1], kButtons[i][2], kButtons[i][3]))
                pressed_ = 2 + static_cast<std::int32_t>(i);
        if (pressed_ == 0)
        {
            pressed_ = kQuestDragPart;
            dragX_ = rx;
            dragY_ = ry;
        }
        return true;
    }
    // A press beside the window may be on an item of the sheet, which is how a single item is
    // repaired. If it is, the press is taken even when nothing is sent.
    const std::optional<std::pair<InventoryAddress, std::int32_t>> found = repairCostAt(x, y);
    if (!found)
        return false;
    std::uint32_t money = 0;
    if (WorldState* world = host_.world())
    {
        QuestLock lock(world->mutex);
        money = world->ownStatus.money;
    }
    const std::int32_t cost = found->second;
    // The cost is known to be positive before it is turned into an unsigned number for the
    // comparison. With too little money the press does nothing.
    if (cost > 0 && money >= static_cast<std::uint32_t>(cost))
        requestRepair(InventoryAddressGroup(found->first), InventoryAddressSlot(found->first), static_cast<std::uint32_t>(cost));
    return true;
}

bool QuestServices::repairUp(std::int32_t x, std::int32_t y)
{
    const std::int32_t part = pressed_;
    pressed_ = 0;
    const std::int32_t rx = x - smith_.originX;
    const std::int32_t ry = y - smith_.originY;
    const auto over = [&](std::int32_t bx, std::int32_t by, std::int32_t w, std::int32_t h) { return QuestHit(rx, ry, bx, by, w, h); };
    if (part == 1 && over(223, 10, 22, 22))
        trade_.closeNpcDialog();
    else if (part == 2 && over(32, 295, 96, 26))
    {
        WorldState* world = host_.world();
        const ItemDefinitionMap* items = host_.itemDefinitions();
        if (world && items)
        {
            AuthoritativeInventory inventory;
            std::uint32_t money = 0;
            {
                QuestLock lock(world->mutex);
                inventory = world->inventory;
                money = world->ownStatus.money;
            }
            // The total is worked out from the same copy as the money, without a discount, as in
            // the price note.
            const std::uint32_t total = RepairTotal(inventory, *items, 0);
            // Group and slot 255 ask for everything. With a total of 300, money of 300 is enough
            // and 299 brings the message; a total of 0 is just logged.
            if (RepairNeeded(inventory, *items) && money >= total && total != 0)
                requestRepair(255, 255, total);
            else if (money < total)
                host_.chatLine(kRefusalChannel, message(7102));
            else
                SessionLogPrintf("quests: repair all found nothing worn down (total %u)", static_cast<unsigned>(total));
        }
    }
    else if (part == 3 && over(148, 295, 66, 26))
    {
        host_.playUiSound(1);
        trade_.closeNpcDialog();
    }
    else if ((part == 4 && over(31, 357, 96, 27)) || (part == 5 && over(147, 357, 65, 27)))
    {
        // Part 4 opens service 1, the link window, and part 5 service 0, the enhance window.
        const std::uint8_t service = part == 4 ? 1 : 0;
        if (!services_.openBlacksmithService(service))
            SessionLogPrintf("quests: the blacksmith's %s window did not open", part == 4 ? "link" : "enhance");
    }
    return part != 0 || over(0, 0, kSmithSize.width, kSmithSize.height);
}

// The setting has three cases: TRUE asks first, another text sends at once, and a missing or empty
// one is written as TRUE and then asks. The player is therefore asked until the setting is
// changed.
void QuestServices::requestRepair(std::uint8_t group, std::uint8_t slot, std::uint32_t cost)
{
    const std::optional<std::u16string> ask = services_.readSetting(u"INTERFACE", u"SHOW_MESSAGE_REPAIR");
    if (ask && !ask->empty() && *ask != u"TRUE")
    {
        sendRepairRequest(group, slot);
        host_.playUiSound(0);
        return;
    }
    if (!ask || ask->empty())
        services_.writeSetting(u"INTERFACE", u"SHOW_MESSAGE_REPAIR", u"TRUE");
    // Kept for answerPrompt. The request has no room for the cost, which appears only in the
    // question.
    smith_.pendingGroup = group;
    smith_.pendingSlot = slot;
    // While this is set the price note stays hidden. It takes the result of showing the box, so a
    // box that did not come up does not hide the note.
    smith_.asking = trade_.showMessageBox(kPromptRepair, QuestDecimal(cost) + message(5248));
}

bool QuestServices::askItemRepair(std::uint8_t group, std::uint8_t slot)
{
    WorldState* world = host_.world();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!world || !items || group > 5 || slot > 23)
        return false;
    InventoryItem item;
    {
        QuestLock lock(world->mutex);
        item = world->inventory.groups[group][slot];
    }
    // Type in the high byte and number in the low one form the definition's key: type 3, number 2
    // is 0x0302. An empty slot or an unknown item cannot be asked about.
    if (!item.occupied || !items->contains(static_cast<std::uint16_t>(item.type << 8 | item.typeId)))
        return false;
    const std::optional<std::int32_t> cost = ItemRepairCost(item, group, *items);
    if (!cost)
        return false;
    // Kept apart from the blacksmith window's own pending slot, so the two questions do not
    // overwrite each other.
    itemRepairPending_ = true;
    itemRepairGroup_ = group;
    itemRepairSlot_ = slot;
    const std::string text = "Repair this item? About " + std::to_string(std::max(0, *cost)) + " gold.";
    return trade_.showMessageBox(kPromptItemRepair, std::u16string(text.begin(), text.end()));
}

void QuestServices::sendRepairRequest(std::uint8_t group, std::uint8_t slot)
{
    // The request carries the id of the NPC being talked to, and BuildRepairRequest throws for an
    // id of 0, so without an open dialog it is not built.
    if (!trade_.dialogOpen() || !host_.world())
        return;
    queue(BuildRepairRequest(group, slot, trade_.identity().worldId));
    ++counters_.repairRequests;
    SessionLogPrintf("quests: repair request %u %u", static_cast<unsigned>(group), static_cast<unsigned>(slot));
}

void QuestServices::handleRepairResult(const WorldPacket& packet)
{
    const RepairResult result = ParseRepairResult(packet);
    WorldState* world = host_.world();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!world || !items)
        return;
    bool applied = false;
    {
        // Items and money change in one locked block, so a reader does not see the repaired item
        // beside the old money.
        QuestLock lock(world->mutex);
        applied = ApplyRepairResult(world->inventory, result, *items);
        if (applied)
            StampRevision(world->ownStatus, result.money);
    }
    // A result that ApplyRepairResult refuses, such as one for group 6, changes nothing and gives
    // no message or sound.
    if (!applied)
        return;
    SessionLogPrintf("quests: repaired %u %u, money %u", static_cast<unsigned>(result.group),
                     static_cast<unsigned>(result.slot), static_cast<unsigned>(result.money));
    host_.chatLine(kRepairDoneChannel, message(65));
    host_.playUiSound(13);
}

// ---- Prompts and closing --------------------------------------------------------------------

bool QuestServices::answerPrompt(std::int32_t kind, bool yes)
{
    // True tells the caller that the prompt belongs to this class, also when the answer was no;
    // false passes it on to others.
    switch (kind)
    {
    case kPromptQuestAbandon:
        // Abandons the quest selected at the time of the answer. If the selection was cleared
        // while the question was open, nothing is sent.
        if (yes && journal_.selected != 0)
        {
            queue(BuildQuestAbandonRequest(journal_.selected));
            ++counters_.questRequests;
            SessionLogPrintf("quests: abandon request for quest %u", static_cast<unsigned>(journal_.selected));
        }
        return true;
    case kPromptStoreWithdrawal:
        if (yes)
        {
            // Sends the four bytes that withdrawFromStore stored, without testing the slots again.
            trade_.sendNpcInteractionRequest(store_.pending);
            ++counters_.storeRequests;
            SessionLogPrintf("quests: store withdrawal %u -> bag %u slot %u", static_cast<unsigned>(store_.pending[1]),
                             static_cast<unsigned>(store_.pending[2]), static_cast<unsigned>(store_.pending[3]));
        }
        return true;
    case kPromptGuildRegistry:
        answerGuildRegistryPrompt(yes);
        return true;
    case kPromptGuildStorageTakeOut:
        if (yes)
        {
            trade_.sendNpcInteractionRequest(guildStore_.pending);
            ++counters_.guildStorageRequests;
            SessionLogPrintf("quests: guild storage take-out %u -> bag %u slot %u",
                             static_cast<unsigned>(guildStore_.pending[1]), static_cast<unsigned>(guildStore_.pending[2]),
                             static_cast<unsigned>(guildStore_.pending[3]));
        }
        return true;
    case kPromptRepair:
        // Cleared for both answers, so the price note can appear again.
        smith_.asking = false;
        if (yes)
            sendRepairRequest(smith_.pendingGroup, smith_.pendingSlot);
        return true;
    case kPromptItemRepair:
        // The repair asked from an item's menu goes to the blacksmith being talked to; without an
        // open interaction there is nobody to send it to.
        if (yes && itemRepairPending_)
        {
            // Cleared before sending, so a second yes without a new question does not repeat the
            // request.
            itemRepairPending_ = false;
            if (trade_.dialogOpen())
                sendRepairRequest(itemRepairGroup_, itemRepairSlot_);
            else
                SessionLogPrintf("quests: item repair not sent: no NPC is being talked to");
        }
        return true;
    default:
        return false;
    }
}

// Puts down whatever was held or asked when the interaction ends. The windows' places stay, and
// the quest window is not touched, as it can outlast a service.
void QuestServices::serviceWindowsClosed()
{
    gate_.confirmOpen = false;
    store_.picking = false;
    guildStore_.holding = false;
    closeGuildRegistry();
    pressed_ = 0;
}

// ---- The announcement -----------------------------------------------------------------------

void QuestServices::openAnnouncementWindow()
{
    const std::optional<std::u16string> show = services_.readSetting(u"INTERFACE", u"SHOW_MESSAGE_NOTICE");
    // A fresh state for each world entry. The place the player moved the window to is kept outside
    // it, in noticePlace_.
    notice_ = AnnouncementState{};
    // A missing or empty setting counts as TRUE, so it takes another value, such as the FALSE the
    // box writes, to keep the window shut.
    notice_.open = !show || show->empty() || *show == u"TRUE";
    if (!notice_.open)
        return;
    const std::optional<std::u16string> key = services_.readSetting(u"OPTION", u"KEY19");
    if (!key || key->empty())
        notice_.closeKey = 1;
    else
    {
        // Reads the leading digits and stops at the first other character or once the value passes
        // 65535, which also keeps it from overflowing. The low byte is the key: 57 gives 57 and
        // 300 gives 44.
        std::uint32_t value = 0;
        for (const char16_t c : *key)
        {
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + static_cast<std::uint32_t>(c - u'0');
            if (value > 0xFFFF)
                break;
        }
        notice_.closeKey = static_cast<std::uint8_t>(value & 0xFF);
    }
    const auto [width, height] = host_.viewportSize();
    notice_.originX = width / 2 - 165;
    notice_.originY = height / 2 - 256;
    if (noticePlace_)
    {
        // The remembered place may come from a larger viewport, so it is pulled back until the
        // window fits. The inner bound of 0 keeps the upper limit from dropping below the lower
        // one, which std::clamp does not allow.
        notice_.originX = std::clamp(noticePlace_->first, 0, std::max(0, width - kNoticeSize.width));
        notice_.originY = std::clamp(noticePlace_->second, 0, std::max(0, height - kNoticeSize.height));
    }
    // Paragraphs keep their breaks; each is wrapped on its own.
    // The build's release notice, shown at every world entry until the player ticks the box.
    const std::u16string text = QuestAscii(NormalizeLineEnds(std::string(ReleaseNoticeText())));
    std::size_t start = 0;
    while (start <= text.size())
    {
        // Without another line break find gives npos, and the smaller value then is the text's
        // end. The text "a\n\nb" gives the three paragraphs a, an empty one and b.
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string paragraph = text.substr(start, end - start);
        // An empty paragraph becomes an empty line here, so blank lines survive the wrapping.
        if (paragraph.empty())
            notice_.lines.emplace_back();
        else
            for (std::u16string& line : host_.wrapText(paragraph, 281))
                notice_.lines.push_back(std::move(line));
        if (end == text.size())
            break;
        start = end + 1;
    }
    // Blank lines at the end would only lengthen the scrolling.
    while (!notice_.lines.empty() && notice_.lines.back().empty())
        notice_.lines.pop_back();
    SessionLogPrintf("quests: announcement opened (%zu lines) at %d,%d", notice_.lines.size(), notice_.originX,
                     notice_.originY);
}

void QuestServices::saveAnnouncementShown()
{
    // Runs once per opening: after it the window counts as closed, and a second call does not
    // write the setting again.
    if (!notice_.open)
        return;
    const std::u16string value = notice_.dontShow ? u"FALSE" : u"TRUE";
    // Saving may throw. The window closes all the same, and the choice is then merely logged as
    // lost.
    try
    {
        services_.writeSetting(u"INTERFACE", u"SHOW_MESSAGE_NOTICE", value);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("quests: the announcement's choice was not saved: %s", failure.what());
    }
    notice_.open = false;
    notice_.pressed = 0;
    notice_.lines.clear();
    notice_.scroll = 0;
    SessionLogPrintf("quests: announcement closed, SHOW_MESSAGE_NOTICE = %s", WideToUtf8(value).c_str());
}

bool QuestServices::announcementDown(std::int32_t x, std::int32_t y)
{
    if (!notice_.open)
        return false;
    const std::int32_t rx = x - notice_.originX;
    const std::int32_t ry = y - notice_.originY;
    notice_.pressed = 0;
    // The arrows, the thumb and the track react only when there are more than the 21 lines that
    // fit.
    const bool scrolls = notice_.lines.size() > 21;
    const auto [thumbOffset, thumbLength] = AnnouncementThumb(notice_.lines.size(), notice_.scroll);
    if (QuestHit(rx, ry, 304, 15, 22, 22))
        notice_.pressed = 1;
    else if (QuestHit(rx, ry, 24, 464, 15, 15))
        notice_.pressed = 2;
    else if (scrolls && QuestHit(rx, ry, 317, 51, 12, 18))
        notice_.pressed = 3;
    else if (scrolls && QuestHit(rx, ry, 317, 425, 12, 18))
        notice_.pressed = 4;
    else if (scrolls && rx >= 317 && rx <= 329 && ry >= 51 + thumbOffset && ry < 51 + thumbOffset + thumbLength)
    {
        // Part 5 is the thumb, and mouseMove moves it while this stays set. The grip inside the
        // thumb is remembered so that it does not jump.
        notice_.pressed = 5;
        notice_.thumbGrab = ry - thumbOffset - 51;
    }
    else if (scrolls && QuestHit(rx, ry, 317, 70, 12, 354))
        notice_.scroll = QuestClampScroll(notice_.scroll + (ry < 51 + thumbOffset ? -21.0f : 21.0f), notice_.lines.size(), 21);
    // A bare part: the window manager carries the window from there.
    return true;
}

// Gives x, y, width and height of the window, also while it is closed.
std::array<std::int32_t, 4> QuestServices::announcementBox() const
{
    return {notice_.originX, notice_.originY, kNoticeSize.width, kNoticeSize.height};
}

bool QuestServices::announcementGrips(std::int32_t rx, std::int32_t ry) const
{
    // Tells whether a drag may begin at this point, given relative to the window. Buttons, the box
    // and a working scroll bar are left out; without scrolling the bar's strip counts as bare too.
    if (!notice_.open || !OnWindow(rx, ry, kNoticeSize))
        return false;
    if (QuestHit(rx, ry, 304, 15, 22, 22) || QuestHit(rx, ry, 24, 464, 15, 15))
        return false;
    // The scroll bar (its arrows, thumb and track) while the text scrolls.
    return notice_.lines.size() <= 21 || !QuestHit(rx, ry, 317, 51, 12, 392);
}

void QuestServices::placeAnnouncement(std::int32_t x, std::int32_t y)
{
    // Remembered beyond the window's own state, so the next world entry opens it at the same
    // place.
    noticePlace_ = {x, y};
    notice_.originX = x;
    notice_.originY = y;
}

bool QuestServices::announcementUp(std::int32_t x, std::int32_t y)
{
    if (!notice_.open)
        return false;
    // The arrows and the box act on release over the part that was pressed; the thumb just ends
    // its drag by the part being cleared.
    const std::int32_t part = notice_.pressed;
    notice_.pressed = 0;
    const std::int32_t rx = x - notice_.originX;
    const std::int32_t ry = y - notice_.originY;
    if (part == 1 && QuestHit(rx, ry, 304, 15, 22, 22))
        saveAnnouncementShown();
    else if (part == 2 && QuestHit(rx, ry, 24, 464, 15, 15))
    {
        // Changes the tick only. The setting is written when the window closes.
        notice_.dontShow = !notice_.dontShow;
        SessionLogPrintf("quests: announcement box %s", notice_.dontShow ? "ticked" : "cleared");
    }
    else if (part == 3 && QuestHit(rx, ry, 317, 51, 12, 18))
        notice_.scroll = QuestClampScroll(notice_.scroll - 1, notice_.lines.size(), 21);
    else if (part == 4 && QuestHit(rx, ry, 317, 425, 12, 18))
        notice_.scroll = QuestClampScroll(notice_.scroll + 1, notice_.lines.size(), 21);
    return true;
}

bool QuestServices::announcementWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!notice_.open || !QuestHit(x - notice_.originX, y - notice_.originY, 0, 0, 365, 508))
        return false;
    notice_.scroll = QuestClampScroll(notice_.scroll + QuestWheelRows(delta), notice_.lines.size(), 21);
    return true;
}

bool QuestServices::keyDown(std::uint8_t packedKey)
{
    // The key works only while the announcement is open, so otherwise it is left to its other
    // uses.
    if (notice_.open && packedKey == notice_.closeKey)
    {
        saveAnnouncementShown();
        return true;
    }
    return false;
}

// ---- Input dispatch -------------------------------------------------------------------------

bool QuestServices::mouseDown(std::int32_t x, std::int32_t y)
{
    // The order is the order in which the windows lie: announcement, quest window, the current
    // service, then the journal. An open announcement takes each press, so nothing behind it is
    // reached.
    if (announcementDown(x, y) || questWindowDown(x, y))
        return true;
    switch (trade_.serviceKind())
    {
    case kServiceGatekeeper:
        if (gatekeeperDown(x, y))
            return true;
        break;
    case kServiceStore:
        if (storeDown(x, y))
            return true;
        break;
    case kServiceGuildStorage:
        if (guildStorageDown(x, y))
            return true;
        break;
    case kServiceGuildRegistry:
        if (guildRegistryDown(x, y))
            return true;
        break;
    case kServiceBlacksmith:
        if (repairDown(x, y))
            return true;
        break;
    default:
        break;
    }
    return journalDown(x, y);
}

bool QuestServices::mouseUp(std::int32_t x, std::int32_t y)
{
    // The same order as in mouseDown, so a release reaches the window that took the press.
    if (announcementUp(x, y) || questWindowUp(x, y))
        return true;
    switch (trade_.serviceKind())
    {
    case kServiceGatekeeper:
        if (gatekeeperUp(x, y))
            return true;
        break;
    case kServiceStore:
        if (storeUp(x, y))
            return true;
        break;
    case kServiceGuildStorage:
        if (guildStorageUp(x, y))
            return true;
        break;
    case kServiceGuildRegistry:
        if (guildRegistryUp(x, y))
            return true;
        break;
    case kServiceBlacksmith:
        if (repairUp(x, y))
            return true;
        break;
    default:
        break;
    }
    return journalUp(x, y);
}

// Turns the pointer's height into a scroll position, the reverse of QuestServiceBar. With 24 rows
// of which 12 are visible, the track of the list is 327, the thumb 163 and its travel 164. A thumb
// 82 below the arrow gives 82 / 164 * 12 = 6.
void QuestServices::dragGuildRegistryThumb(std::int32_t y)
{
    const bool list = registry_.pressedScroll == 3;
    const GuildModel* guild = services_.guildModel();
    const std::size_t rows = list ? (guild ? guild->profileList.size() : 0) : registry_.helpLines.size();
    const std::int32_t barY = list ? 86 : 83, height = list ? 365 : 167, visible = list ? 12 : 10;
    if (rows <= static_cast<std::size_t>(visible))
        return;
    float& scroll = list ? registry_.listScroll : registry_.helpScroll;
    const NpcScrollBarView bar = QuestServiceBar(0, barY, height, rows, visible, scroll);
    // At least 1, since the thumb can fill the whole track and the division below needs a travel.
    const double travel = std::max(1, height - 38 - bar.thumbLength);
    const double at = static_cast<double>(y - registry_.thumbGrab - registry_.originY - barY - 19);
    scroll = QuestClampScroll(static_cast<float>(at / travel * (static_cast<double>(rows) - visible)), rows,
                              visible);
}

bool QuestServices::mouseMove(std::int32_t x, std::int32_t y)
{
    const auto [width, height] = host_.viewportSize();
    // The thumbs come first, because a drag that began on one has to go on even when the pointer
    // leaves the bar.
    if (trade_.serviceKind() == kServiceGuildRegistry && registry_.active &&
        (registry_.pressedScroll == 3 || registry_.pressedScroll == 6))
    {
        dragGuildRegistryThumb(y);
        return true;
    }
    if (notice_.open && notice_.pressed == 5)
    {
        const auto [offset, length] = AnnouncementThumb(notice_.lines.size(), notice_.scroll);
        (void)offset;
        const double travel = std::max(1, 355 - length);
        const double rows = static_cast<double>(notice_.lines.size()) - 21.0;
        // The grip, the window's place, the bar's top at 51 and the 19 pixels of the arrow are
        // taken off, which leaves the distance of the thumb from the start of its track.
        const double at = static_cast<double>(y - notice_.thumbGrab - notice_.originY - 51 - 19);
        notice_.scroll = QuestClampScroll(static_cast<float>(at / travel * rows), notice_.lines.size(), 21);
        return true;
    }
    if (quest_.open && quest_.dragging)
    {
        // The outer bound is 0, so in a viewport smaller than the window its upper left corner
        // stays visible.
        quest_.originX = std::max(0, std::min(x - quest_.dragX, width - 252));
        quest_.originY = std::max(0, std::min(y - quest_.dragY, height - 510));
        return true;
    }
    // pressed_ does not say which window is dragged; the service kind does. The store, gatekeeper
    // and blacksmith windows follow the pointer without a limit.
    if (pressed_ == kQuestDragPart)
    {
        switch (trade_.serviceKind())
        {
        case kServiceGatekeeper:
            gate_.originX = x - dragX_;
            gate_.originY = y - dragY_;
            return true;
        case kServiceStore:
            store_.originX = x - dragX_;
            store_.originY = y - dragY_;
            return true;
        // The guild storage and the registry are free windows: they stay inside the client area.
        case kServiceGuildStorage:
            guildStore_.originX = std::max(0, std::min(x - dragX_, width - kGuildStorageSize.width));
            guildStore_.originY = std::max(0, std::min(y - dragY_, height - kGuildStorageSize.height));
            return true;
        case kServiceGuildRegistry:
            registry_.originX = std::max(0, std::min(x - dragX_, width - kRegistrySize.width));
            registry_.originY = std::max(0, std::min(y - dragY_, height - kRegistrySize.height));
            return true;
        case kServiceBlacksmith:
            smith_.originX = x - dragX_;
            smith_.originY = y - dragY_;
            return true;
        default:
            break;
        }
    }
    return false;
}

// Tells whether a screen point lies on the quest window or the current service window, by the same
// sizes as the presses. The journal is not asked here.
bool QuestServices::covers(std::int32_t x, std::int32_t y) const
{
    const auto on = [&](std::int32_t ox, std::int32_t oy, ServiceWindowSize size)
    { return OnWindow(x - ox, y - oy, size); };
    // The announcement is a window of its own (announcementBox).
    if (quest_.open && on(quest_.originX, quest_.originY, kQuestWindowSize))
        return true;
    switch (trade_.serviceKind())
    {
    case kServiceGatekeeper:
        // The question box counts on its own, as the window can be dragged out from under it.
        return (gate_.confirmOpen && on(gate_.confirmX, gate_.confirmY, kGateConfirmSize)) ||
               on(gate_.originX, gate_.originY, kGateSize);
    case kServiceStore:
        return on(store_.originX, store_.originY, kStoreSize);
    case kServiceGuildStorage:
        return on(guildStore_.originX, guildStore_.originY, kGuildStorageSize);
    case kServiceGuildRegistry:
        return registry_.active && on(registry_.originX, registry_.originY, kRegistrySize);
    case kServiceBlacksmith:
        return on(smith_.originX, smith_.originY, kSmithSize);
    default:
        return false;
    }
}

bool QuestServices::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    // Goes by the pointer, not by the last window pressed. Areas that do not scroll let the wheel
    // pass on, at the end to the journal.
    if (announcementWheel(x, y, delta))
        return true;
    if (trade_.serviceKind() == kServiceGuildRegistry && guildRegistryWheel(x, y, delta))
        return true;
    if (quest_.open && QuestHit(x - quest_.originX, y - quest_.originY, 16, 81, 226, 260))
    {
        // An offer shows 11 lines and the other kinds 9, because the rewards are listed below
        // them. view() uses the same numbers.
        quest_.scroll = QuestClampScroll(quest_.scroll + QuestWheelRows(delta), quest_.body.size(),
                                         quest_.record.kind == 1 ? 11 : 9);
        return true;
    }
    if (trade_.serviceKind() == kServiceGatekeeper && !gate_.confirmOpen &&
        QuestHit(x - gate_.originX, y - gate_.originY, 16, 82, 226, 169))
    {
        gate_.scroll = QuestClampScroll(gate_.scroll + QuestWheelRows(delta), gate_.text.size(), 10);
        return true;
    }
    return journalWheel(x, y, delta);
}

// ---- Views ----------------------------------------------------------------------------------

QuestWindowsView QuestServices::view(std::int32_t mouseX, std::int32_t mouseY) const
{
    // Built anew from the state for each call and changes none of it. The world's lock is held
    // only in the blocks that read items.
    QuestWindowsView out;
    const NpcQuestData* data = host_.npcQuestData();
    // Combines the hit test and the pressed part into a button state. The rectangle has to be the
    // one used by the press code, or a button would light up where it cannot be pressed.
    const auto state = [&](std::int32_t ox, std::int32_t oy, std::int32_t bx, std::int32_t by, std::int32_t w,
                           std::int32_t h, bool pressed)
    { return QuestButtonState(QuestHit(mouseX - ox, mouseY - oy, bx, by, w, h), pressed); };
    const std::u16string close = u"X";

    const std::int32_t kind = trade_.serviceKind();
    const std::int32_t sprite = trade_.npcWindowFrame().titleSprite;
    if (kind == kServiceGatekeeper)
    {
        GatekeeperView& v = out.gatekeeper;
        const std::int32_t ox = gate_.originX, oy = gate_.originY;
        v.open = true;
        v.x = ox;
        v.y = oy;
        v.titleSprite = sprite;
        QuestHeaderLines(v.outlinedTexts, v.texts, gate_.title, gate_.npcName, ox, oy + 20, oy + 60);
        AddVisibleTexts(v.texts, gate_.text, gate_.scroll, 10, ox + 26, oy + 92, 18);
        v.scrollBar =
            HoverQuestBarArrows(QuestServiceBar(ox + 228, oy + 85, 224, gate_.text.size(), 10, gate_.scroll),
                                gate_.text.size(), 10, mouseX, mouseY);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            // A destination that cannot be chosen says so by its button; its name stays white.
            v.texts.push_back({gate_.names[at], ox + 286, oy + 78 + 113 * i, 0xFFFFFFFF});
            v.texts.push_back({gate_.prices[at], ox + 342, oy + 103 + 114 * i, 0xFFFFFFFF});
            // The unit's text follows the price, so its place depends on the price's width plus a
            // gap of 5.
            v.texts.push_back({host_.messageText(5226), ox + 342 + NpcTextWidth(gate_.prices[at]) + 5,
                               oy + 103 + 114 * i, 0xFFFFFFFF});
            // A destination that cannot be chosen shows 3. While the question box is open the
            // others show 0, so they do not light up behind it.
            v.destinationStates[at] = !gate_.enabled[at] ? 3 : gate_.confirmOpen ? 0 : state(ox, oy, 429, 75 + 113 * i, 58, 40, pressed_ == 2 + i);
        }
        v.closeState = gate_.confirmOpen ? 0 : state(ox, oy, 469, 12, 22, 22, pressed_ == 1);
        if (gate_.confirmOpen)
        {
            v.confirmOpen = true;
            v.confirmX = gate_.confirmX;
            v.confirmY = gate_.confirmY;
            AddVisibleTexts(v.confirmTexts, gate_.confirmLines, 0, 7, gate_.confirmX + 26, gate_.confirmY + 45, 18);
            v.confirmOkState = state(gate_.confirmX, gate_.confirmY, 46, 175, 65, 25, pressed_ == 6);
            v.confirmCancelState = state(gate_.confirmX, gate_.confirmY, 145, 175, 65, 25, pressed_ == 7);
        }
    }
    else if (kind == kServiceStore)
    {
        VaultView& v = out.vault;
        const std::int32_t ox = store_.originX, oy = store_.originY;
        v.open = true;
        v.x = ox;
        v.y = oy;
        // In portable mode no dialog is open, and a fixed number takes the place of the NPC's
        // sprite.
        v.npcId = trade_.dialogOpen() ? sprite : 55;
        v.closeState = state(ox, oy, 311, 11, 22, 22, pressed_ == 1);
        for (std::int32_t n = 1; n <= 6; ++n)
            v.tabs[static_cast<std::size_t>(n - 1)] = {n == store_.tab,
                                                       QuestHit(mouseX - ox, mouseY - oy, 16 + 52 * (n - 1), 114, 48, 25)};
        v.detail = store_.title;
        v.name = store_.npcName;
        v.page = store_.tab;
        v.mouseX = mouseX;
        v.mouseY = mouseY;
        if (WorldState* world = host_.world())
        {
            // The lock is held while the page's 40 cells are copied into the view, so the frame
            // shows one state of the store.
            QuestLock lock(world->mutex);
            for (std::int32_t cell = 0; cell < 40; ++cell)
            {
                // Page 2 starts at index 40. Its cell 10 is in the third column of the second row,
                // at 20 + 78 = 98 and 154 + 39 = 193 from the corner.
                const auto index = static_cast<std::uint32_t>((store_.tab - 1) * 40 + cell);
                const InventoryItem& item = world->warehouse.items[index];
                if (item.occupied)
                    v.items.push_back({item, ox + 20 + 39 * (cell % 8), oy + 154 + 39 * (cell / 8), 0xFFFFFFFF});
            }
            // The picked item is drawn around the pointer, 16 to the left and above. It is also
            // still drawn in its cell, since it has not been moved.
            if (store_.picking && store_.pickedCell < world->warehouse.items.size())
                v.carried = {{world->warehouse.items[store_.pickedCell], mouseX - 16, mouseY - 16, 0xFFFFFFFF}, true};
        }
    }
    else if (kind == kServiceGuildRegistry)
        addGuildRegistryView(out, mouseX, mouseY);
    else if (kind == kServiceGuildStorage)
    {
        const std::int32_t ox = guildStore_.originX, oy = guildStore_.originY;
        WarehouseView& v = out.warehouse;
        v.open = true;
        v.x = ox;
        v.y = oy;
        v.titleSprite = sprite;
        v.closeState = state(ox, oy, 303, 9, 22, 22, pressed_ == 1);
        for (std::int32_t n = 1; n <= 6; ++n)
            v.tabs[static_cast<std::size_t>(n - 1)] = {n == guildStore_.page,
                                                       QuestHit(mouseX - ox, mouseY - oy, 11 + 52 * (n - 1), 114, 51, 28)};
        if (auto name = NpcHeaderText(guildStore_.npcName, kNpcNameArgb, ox, 90, oy + 50))
            v.texts.push_back(std::move(*name));
        if (auto title = NpcHeaderText(guildStore_.title, 0xFFFFFFFF, ox, 90, oy + 17))
            v.outlinedTexts.push_back(std::move(*title));
        v.mouseX = mouseX;
        v.mouseY = mouseY;
        if (const GuildModel* guild = services_.guildModel())
        {
            const ItemDefinitionMap* definitions = host_.itemDefinitions();
            for (std::int32_t cell = 0; cell < 40; ++cell)
            {
                // The page counts from 1, so 40 is taken off. A cell past the end of the storage
                // is skipped.
                const std::size_t k = static_cast<std::size_t>(40 * guildStore_.page + cell - 40);
                if (k >= kGuildStorageCells)
                    continue;
                InventoryItem item = guild->storage[k];
                if (!GuildCellOccupied(item))
                    continue;
                // Set on the copy, because the storage marks a taken cell by its type and not by
                // this flag.
                item.occupied = true;
                const std::int32_t ix = ox + 15 + 39 * (cell % 8), iy = oy + 146 + 39 * (cell / 8);
                v.items.push_back({item, ix, iy, 0xFFFFFFFF});
                // The tooltip stays away while an item is held, so it does not cover the place to
                // drop it.
                if (!guildStore_.holding && QuestHit(mouseX, mouseY, ix, iy, 32, 32))
                {
                    v.tooltipItem = item;
                    if (definitions)
                        if (const auto found = definitions->find(item.key()); found != definitions->end())
                            v.tooltipName = found->second.displayName;
                }
            }
            if (guildStore_.holding && guildStore_.heldCell < kGuildStorageCells)
            {
                InventoryItem held = guild->storage[guildStore_.heldCell];
                held.occupied = true;
                v.carriedItem = {{held, mouseX - 16, mouseY - 16, 0x7FFFFFFF}, true};
            }
        }
    }
    else if (kind == kServiceBlacksmith)
    {
        NpcRepairView& v = out.repair;
        const std::int32_t ox = smith_.originX, oy = smith_.originY;
        v.open = true;
        v.x = ox;
        v.y = oy;
        v.titleSprite = sprite;
        QuestHeaderLines(v.outlinedTexts, v.texts, smith_.subtitle, smith_.title, ox, oy + 19, oy + 52);
        AddVisibleTexts(v.texts, smith_.body, 0, 10, ox + 26, oy + 122, 16);
        v.scrollBar = QuestServiceBar(ox + 228, oy + 112, 167, smith_.body.size(), 10, 0);
        // Shown only once a reply has brought the value.
        if (smith_.value)
            v.texts.push_back({FormatGroupedNumber(*smith_.value), ox + 26, oy + 262, 0xFFFFFF00});
        v.closeState = state(ox, oy, 223, 10, 22, 22, pressed_ == 1);
        v.buttonStates = {state(ox, oy, 32, 295, 96, 26, pressed_ == 2), state(ox, oy, 148, 295, 66, 26, pressed_ == 3),
                          state(ox, oy, 31, 357, 96, 27, pressed_ == 4), state(ox, oy, 147, 357, 65, 27, pressed_ == 5)};
        v.repairList = repairPriceTooltip(mouseX, mouseY);
    }
    // Without the quest data there are no titles or goals to show, so the journal is not drawn
    // even if it is open.
    if (journal_.open && data)
    {
        QuestJournalView& v = out.journal;
        const std::int32_t ox = journal_.originX, oy = journal_.originY;
        v.open = true;
        v.x = ox;
        v.y = oy;
        const auto first = static_cast<std::size_t>(journal_.listScroll);
        std::optional<AuthoritativeInventory> inventory;
        if (WorldState* world = host_.world())
        {
            QuestLock lock(world->mutex);
            inventory = world->inventory;
        }
        for (std::size_t k = 0; k < 7 && first + k < log_.active.size(); ++k)
        {
            const ActiveQuest& entry = log_.active[first + k];
            // A quest the data does not know leaves its row blank. The rows below keep their
            // place, so they still match the presses in journalDown.
            const QuestRecord* quest = data->quest(entry.quest);
            if (!quest)
                continue;
            const auto row = static_cast<std::int32_t>(k);
            const bool hovered = QuestHit(mouseX - ox, mouseY - oy, 15, 53 + 31 * row, 202, 30);
            // The row's mark says whether the quest's goal is met.
            v.rows.push_back({inventory && QuestProgressDone(*quest, entry, *inventory), oy + 63 + 31 * row});
            v.texts.push_back({quest->title, ox + 46, oy + 65 + 31 * row,
                               entry.quest == journal_.selected ? 0xFFFFFFFFu : hovered ? 0xFFAAAAAAu : 0xFF828078u});
            // A quest with a time limit shows the time it has left.
            if (QuestHasTimeLimit(*quest))
            {
                // A 32-bit number needs at most 11 characters and the closing zero, so 16 are
                // enough. Short numbers are padded to five places, which lines them up on the
                // right.
                char count[16];
                std::snprintf(count, sizeof count, "%5d", static_cast<int>(entry.timer));
                std::u16string text(count, count + std::strlen(count));
                v.texts.push_back({text + host_.messageText(440), ox + 174, oy + 65 + 31 * row, 0xFFF29FA3u});
            }
        }
        AddVisibleTexts(v.texts, journal_.summary, journal_.summaryScroll, 6, ox + 24, oy + 331, 18);
        AddVisibleTexts(v.texts, journal_.text, journal_.textScroll, 13, ox + 277, oy + 90, 18);
        if (const QuestRecord* selected = data->quest(journal_.selected))
            v.texts.push_back({selected->title, ox + 285, oy + 67, 0xFFFFFFFF});
        v.scrollBars = {QuestServiceBar(ox + 222, oy + 52, 236, log_.active.size(), 7, journal_.listScroll),
                        QuestServiceBar(ox + 222, oy + 322, 126, journal_.summary.size(), 6, journal_.summaryScroll),
                        QuestServiceBar(ox + 477, oy + 54, 276, journal_.text.size(), 13, journal_.textScroll)};
        v.closeState = state(ox, oy, 475, 7, 22, 22, journal_.closePressed);
        v.quitState = state(ox, oy, 413, 453, 80, 26, journal_.abandonPressed);
    }
    if (quest_.open && data)
        if (const QuestRecord* quest = data->quest(quest_.record.quest))
        {
            QuestOfferView& v = out.offer;
            const std::int32_t ox = quest_.originX, oy = quest_.originY;
            const QuestWindowRecord& record = quest_.record;
            v.open = true;
            v.x = ox;
            v.y = oy;
            v.isOffer = record.kind == 1;
            // The copy of the NPC is missing when no quest button was used before, for instance
            // for an information reply; the sprite is then 0.
            v.titleSprite = quest_.npcCopy ? static_cast<std::int32_t>(quest_.npcCopy->values[0]) : 0;
            QuestHeaderLines(v.outlinedTexts, v.texts, quest_.title, quest_.npcName, ox, oy + 19, oy + 58);
            v.texts.push_back({quest->title, ox + 26, oy + 94, 0xFF99CC33});
            const std::int32_t visible = v.isOffer ? 11 : 9;
            AddVisibleTexts(v.texts, quest_.body, quest_.scroll, visible, ox + 26, oy + 126, 18);
            v.scrollBar = v.isOffer ? QuestServiceBar(ox + 229, oy + 114, 210, quest_.body.size(), visible, quest_.scroll)
                                    : QuestServiceBar(ox + 227, oy + 115, 183, quest_.body.size(), visible, quest_.scroll);
            std::int32_t n = 0;
            // The reward lines move down by 15 each. Lines that do not apply are not in the list,
            // so no gaps appear.
            for (std::u16string& line : rewardLines(*quest, record))
                v.texts.push_back({std::move(line), ox + 26, oy + 330 + 15 * n++, 0xFFFFFF00});
            v.closeState = state(ox, oy, 224, 9, 22, 22, quest_.pressed == 1);
            if (v.isOffer)
            {
                v.takeShown = v.cancelShown = true;
                v.takeState = state(ox, oy, 53, 466, 67, 27, quest_.pressed == 11);
                v.cancelState = state(ox, oy, 145, 466, 67, 27, quest_.pressed == 12);
            }
            else if (record.kind != 2)
            {
                // Information windows, kind 2, have no button besides the close cross, just as in
                // questWindowDown.
                v.okShown = true;
                v.okState = state(ox, oy, 90, 466, 67, 27, quest_.pressed == 13);
            }
        }
    if (notice_.open)
    {
        QuestPanelView panel{"announcement", notice_.originX, notice_.originY, kNoticeSize.width,
                             kNoticeSize.height, u"Announcement", {}, {}, {}};
        AddVisibleRows(panel, notice_.lines, notice_.scroll, 21, 28, 63, 18);
        panel.texts.push_back({46, 464, u"This window will not open from next time", 0xFFFFFFFF});
        panel.buttons.push_back({304, 15, 22, 22, close, state(notice_.originX, notice_.originY, 304, 15, 22, 22, notice_.pressed == 1)});
        panel.buttons.push_back({24, 464, 15, 15, notice_.dontShow ? u"v" : u"", notice_.dontShow ? 2 : 0});
        // The arrows and the thumb are drawn under the same condition as they can be pressed, more
        // than 21 lines.
        if (notice_.lines.size() > 21)
        {
            const auto [thumbOffset, thumbLength] = AnnouncementThumb(notice_.lines.size(), notice_.scroll);
            panel.buttons.push_back({317, 51, 12, 18, u"-", state(notice_.originX, notice_.originY, 317, 51, 12, 18, notice_.pressed == 3)});
            panel.buttons.push_back({317, 51 + thumbOffset, 12, thumbLength, u"", notice_.pressed == 5 ? 2 : 0});
            panel.buttons.push_back({317, 425, 12, 18, u"+", state(notice_.originX, notice_.originY, 317, 425, 12, 18, notice_.pressed == 4)});
        }
        out.panels.push_back(std::move(panel));
    }
    return out;
}

// Lists what the completed quest gave, ready to draw or to log. An offer, a record that does not
// ask for rewards and a quest that hides them give an empty list. The test for an index above 5
// keeps the access to the results in range.
std::vector<std::u16string> QuestServices::rewardLines(const QuestRecord& quest, const QuestWindowRecord& record) const
{
    std::vector<std::u16string> lines;
    if (record.kind == 1 || !record.showRewards || quest.hideRewards != 0 || record.resultIndex > 5)
        return lines;
    const QuestResult& result = quest.results[record.resultIndex];
    // The experience shows ten times its stored value: one "0" is written after it.
    if (result.experience != 0)
        lines.push_back(ReplaceAllPlaceholdersWide(host_.messageText(435), u"<b>",
                                                   FormatGroupedNumber(static_cast<std::uint64_t>(result.experience) * 10u)));
    // Fields of value 0 are no reward and give no line, so the list is only as long as what was
    // won.
    if (QuestResultMoney(result) != 0)
        lines.push_back(ReplaceAllPlaceholdersWide(host_.messageText(436), u"<b>",
                                                   FormatGroupedNumber(static_cast<std::uint32_t>(QuestResultMoney(result)))));
    if (result.title != 0)
        lines.push_back(ReplaceAllPlaceholdersWide(host_.messageText(505), u"<v>", QuestDecimal(result.title)));
    const ItemDefinitionMap* items = host_.itemDefinitions();
    for (const QuestItem& item : result.rewardItems)
    {
        // A type of 0 is an empty reward place. The key puts the type in the high byte: type 7,
        // number 1 is 0x0701. An item without a definition has no name and is left out.
        if (item[0] == 0 || !items)
            continue;
        const auto found = items->find(static_cast<std::uint16_t>(item[0] << 8 | item[1]));
        if (found != items->end())
            lines.push_back(ReplaceAllPlaceholdersWide(host_.messageText(437), u"<b>", found->second.displayName));
    }
    return lines;
}

// Names the open quest window, journal and announcement. The service windows are not in the list;
// the trade object's service kind tells which of them is open.
std::vector<std::string> QuestServices::openWindows() const
{
    std::vector<std::string> windows;
    if (quest_.open)
        windows.push_back("quest-window");
    if (journal_.open)
        windows.push_back("quest-journal");
    if (notice_.open)
        windows.push_back("announcement");
    return windows;
}

} // namespace native
