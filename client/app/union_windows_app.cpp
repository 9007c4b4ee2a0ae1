// The union party's windows inside the application: the panel, the 30-slot window, the setup
// window and the information panel, filled from the world's roster once a frame; their mouse
// input; the union menu (from the status window's right-click, a slot or a character) and what
// its entries do; the opacity and visibility settings.

#include "client/app/client_application.h"
#include "client/app/feature_context.h"

#include "client/app/mouse_routing.h"
#include "client/app/world_windows.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include "platform/codepage.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace native
{
namespace
{

using UnionLock = std::lock_guard<std::mutex>;

constexpr std::size_t kUnionInfoDock = 7; // the RAIDTYPE dock entry
// With the height below, the area of the status window that takes the right-click, measured from
// the bar's x and y.
constexpr std::int32_t kUnionStatusMenuWidth = 210;
constexpr std::int32_t kUnionStatusMenuHeight = 115;

// Copies the player's own values out of the world state. Callers hold the state's mutex, and the
// level and class are narrowed to 16 and 8 bits.
UnionOwnFacts UnionOwnFactsOf(const WorldState& state)
{
    UnionOwnFacts own;
    own.id = state.ownCharacterId;
    own.name = state.ownName;
    own.hp = state.ownStatus.hp;
    own.maxHp = state.ownStatus.maxHp;
    own.level = static_cast<std::uint16_t>(state.ownStatus.level);
    own.characterClass = static_cast<std::uint8_t>(state.ownStatus.classId);
    return own;
}

// Cuts the name at its first null character or after 21 bytes, whichever comes first, and only
// then converts it. Without a null, find gives npos and the minimum is 21; a shorter name such as
// "Ann" is kept whole, since substr stops at the end.
std::u16string UnionMemberText(const std::string& name)
{
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

} // namespace

// Works in a fixed order: reset on a new world, settle the prompt, apply the group key, build the
// views under one lock, then place the panels and log changes. The key comes before the views so
// that the choice shows in the same frame.
void ClientApplication::fillUnionWindows(UiFrameSnapshot& snapshot)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
    {
        // Forgetting the state here makes the next entry reset the windows even if its state has
        // the same address.
        unionWorld_ = nullptr;
        return;
    }
    const WindowRouting& pointer = routing();
    const std::int32_t mx = pointer.pointer[0], my = pointer.pointer[1];
    const std::int32_t width = pointer.viewportWidth, height = pointer.viewportHeight;
    if (unionWorld_ != state)
    {
        // A new world entry: the windows start over with the saved opacity.
        unionWorld_ = state;
        // Stays empty without a config path or when reading fails, and the reset below then runs
        // with no saved value.
        std::optional<std::u16string> alpha;
        try
        {
            if (!configPath_.empty())
                alpha = ReadOriginalConfigValue(configPath_, kUnionPartySection, kUnionAlphaKey);
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("union: opacity setting not read (%s)", failure.what());
        }
        const bool writeAlpha = ResetUnionPartyWindows(unionWindows_, alpha);
        // The reset put the windows at their defaults: the places left last time come back.
        if (width > 0 && height > 0)
            for (const WorldWindow window : {WorldWindow::UnionWindow, WorldWindow::UnionSetup})
                windowManager_.restorePlace(Id(window), width, height);
        // The reset reports whether a value has to be stored; the text written is then "100".
        if (writeAlpha && !configPath_.empty())
        {
            try
            {
                WriteOriginalConfigValues(configPath_, {OriginalConfigEdit{std::u16string(kUnionPartySection),
                                                                           std::u16string(kUnionAlphaKey), u"100"}});
            }
            catch (const std::exception& failure)
            {
                SessionLogPrintf("union: opacity setting not written (%s)", failure.what());
            }
        }
    }
    // The automatic invitation prompt's answer; a prompt closed any other way counts as no.
    if (unionWindows_.promptUp)
    {
        // The answer is taken before the prompt's kind is checked, so a yes still counts when its
        // prompt has already gone. While the invitation prompt is up and unanswered, neither
        // branch runs and the question stays open.
        if (const std::optional<bool> answer = world_->takeUnionPromptAnswer())
            AnswerUnionOptionPrompt(unionWindows_, *answer);
        else if (world_->confirmPromptKind() != kConfirmUnionInvite)
            AnswerUnionOptionPrompt(unionWindows_, false);
    }
    // Left Control and 1-5 choose a group of the page on the panel.
    std::optional<std::int32_t> digit;
    // A negative key state means the key is down. The loop stops at the first digit found, so
    // holding 2 and 4 together chooses 2.
    if (windows_ && pointer.active && windows_->keyState(platform::VK_LCONTROL) < 0)
        for (std::int32_t d = 1; d <= 5 && !digit; ++d)
            if (windows_->keyState(static_cast<std::uint32_t>('0' + d)) < 0)
                digit = d;

    PartyInfoView info;
    std::vector<PartyRowView> panelRows;
    {
        // One lock covers all the views, so they describe the same roster. What is needed later is
        // copied into info, panelRows and the snapshot, and nothing below the block reads the
        // roster.
        UnionLock lock(state->mutex);
        const RaidRoster& roster = state->raidRoster;
        const UnionOwnFacts own = UnionOwnFactsOf(*state);
        // Passes the button state last reported by the mouse input, so that the key alone is not
        // taken for a press or a release.
        if (digit)
            UpdateUnionPartyDrag(unionWindows_, roster, mx, my, unionLeftHeld_, digit, width, height);
        snapshot.raidGroup = BuildUnionSetupView(unionWindows_, roster, own, mx, my);
        snapshot.unionPages = BuildUnionPartyWindowView(unionWindows_, roster, own);
        snapshot.unionPanel = BuildUnionPartyPanelView(unionWindows_, roster, mx, my);
        info = BuildUnionInfoView(roster, own);
        if (snapshot.unionPanel.visible)
            for (const auto& [slot, member] : UnionPanelMembers(unionWindows_, roster))
            {
                // A slot without a member still adds a row, blank but for its selection mark, so
                // the rows stay in step with the slots.
                PartyRowView row;
                row.selected = slot == unionWindows_.selectedSlot;
                if (member != nullptr)
                {
                    const bool self = static_cast<std::uint32_t>(member->id) == own.id;
                    // The player's own row prefers the world state's name, level, class and gauges
                    // to the roster's copy; the roster's name serves while the own name is empty.
                    row.name = UnionMemberText(self && !own.name.empty() ? own.name : member->name);
                    row.level = self ? own.level : member->level;
                    row.classId = self ? own.characterClass : member->characterClass;
                    if (self)
                    {
                        const PlayerStatus& s = state->ownStatus;
                        row.health = s.hp, row.mana = s.mp, row.stamina = s.sp;
                        row.maxHealth = s.maxHp, row.maxMana = s.maxMp, row.maxStamina = s.maxSp;
                    }
                    else
                    {
                        // The gauges come as health, mana and stamina, followed by their three
                        // maxima in the same order.
                        const std::array<std::uint32_t, 6> gauges = PartyGaugeRow(*member);
                        row.health = gauges[0], row.mana = gauges[1], row.stamina = gauges[2];
                        row.maxHealth = gauges[3], row.maxMana = gauges[4], row.maxStamina = gauges[5];
                    }
                    // Zero health picks the dead colour, for the player's own row as well.
                    row.nameColour = row.health == 0 ? kDeadPartyMemberColour : 0xFFEDEDE3;
                }
                panelRows.push_back(std::move(row));
            }
    }
    // The panel's rows take the place of the party bar's.
    if (snapshot.unionPanel.visible)
    {
        // This overwrites whatever the party window held in the snapshot. The rows begin 24 below
        // the panel's top: a panel at y = 100 puts them at 124.
        snapshot.partyWindow.open = true;
        snapshot.partyWindow.x = unionWindows_.panelX;
        snapshot.partyWindow.y = unionWindows_.panelY + 24;
        snapshot.partyWindow.rows = std::move(panelRows);
    }
    if (info.visible && width > 0 && height > 0)
    {
        const std::int32_t h = UnionInfoHeight(info.showClasses, info.lootMode);
        const auto [dx, dy] = UnionInfoDefaultPlace(h, width, height);
        // unionPartyBarMouseDown works out the panel's place with the same calls and arguments.
        // Change both together, or clicks will miss the panel where it is drawn.
        const WindowPoint place = ClampedSheetPosition(hudPositions_, kUnionInfoDock, WindowPoint{dx, dy},
                                                       kUnionInfoWidth, h, width, height);
        info.x = place.first;
        info.y = place.second;
    }
    snapshot.partyInfo = info;

    // One bit for each window: 1 panel, 2 slot window, 4 setup, 8 information. The panel and the
    // information together give 9.
    const std::uint8_t shown = static_cast<std::uint8_t>(
        (snapshot.unionPanel.visible ? 1 : 0) | (snapshot.unionPages.visible ? 2 : 0) |
        (snapshot.raidGroup.open ? 4 : 0) | (info.visible ? 8 : 0));
    std::size_t members = 0;
    // Only cards with a bar count as members.
    for (const MemberCardView& card : snapshot.unionPages.members)
        members += card.hasBar ? 1 : 0;
    // Packs both counts into one number to compare: 12 cards and 12 members give 12 * 256 + 12 =
    // 3084.
    const std::uint32_t counts = static_cast<std::uint32_t>(members) << 8 | static_cast<std::uint32_t>(info.memberCount);
    // This runs with every fill, so a line is logged only when the visible windows or the counts
    // differ from the last ones logged.
    if (shown != unionShown_ || counts != unionCounts_)
    {
        SessionLogPrintf("union: panel %d, window %d (%zu members on page %d), setup %d, information %d (%d members)",
                         shown & 1, (shown >> 1) & 1, members, unionWindows_.page, (shown >> 2) & 1, (shown >> 3) & 1,
                         info.memberCount);
    }
    unionShown_ = shown;
    unionCounts_ = counts;
}

// Collects the entries and the name under the lock and opens the menu after releasing it. Returns
// false, with nothing opened, outside a world or when no entry applies. A target that is not in
// the roster leaves the name empty.
bool ClientApplication::openUnionMenu(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t targetId)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return false;
    std::vector<std::int32_t> codes;
    std::u16string name;
    {
        UnionLock lock(state->mutex);
        UnionMemberInfo info;
        info.memberId = targetId;
        info.ownId = state->ownCharacterId;
        codes = UnionMenuActions(kind, state->raidRoster, info);
        if (const PartyMember* member = state->raidRoster.findMember(targetId))
            name = UnionMemberText(member->name);
    }
    if (codes.empty())
        return false;
    // The menu needs a subject: the union commands without one name the player.
    features_->playerCard.openUnionMenu(x, y, targetId, targetId != 0 ? targetId : state->ownCharacterId,
                                        std::move(name), codes);
    SessionLogPrintf("union: menu %d opened with %zu entries", kind, codes.size());
    return true;
}

// Carries out the chosen entry in two stages: the request and the roster changes under the lock,
// then the log, whisper and chat line from copies after it.
void ClientApplication::runUnionMenuAction(std::int32_t code)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    UnionMenuResult result;
    bool openSetup = false;
    std::string invited;
    {
        UnionLock lock(state->mutex);
        RaidRoster& roster = state->raidRoster;
        // A negative selection means no slot; it becomes kRaidSlots instead of wrapping round to a
        // huge unsigned number.
        const std::uint32_t slot =
            unionWindows_.selectedSlot >= 0 ? static_cast<std::uint32_t>(unionWindows_.selectedSlot) : kRaidSlots;
        const std::uint32_t unionMenuTarget = features_->playerCard.unionMenuTarget();
        const auto nearby = state->nearbyCharacters.characters.find(unionMenuTarget);
        // True when the menu's target is found among the nearby characters, which is the whole
        // test. The iterator belongs to that table, so it is used only while the lock is held.
        const bool nearbySameSide = nearby != state->nearbyCharacters.characters.end();
        result = RunUnionMenuAction(code, roster, slot, unionMenuTarget, nearbySameSide ? 1u : 0u);
        if (result.packet)
            state->outgoingPackets.push_back(*result.packet);
        // Runs after the request has been built, so the request reflects the roster as it was
        // before the choice is applied.
        openSetup = ApplyUnionMenuChoice(unionWindows_, roster, state->party.members, code);
        if (code == 6513 && nearbySameSide)
            invited = nearby->second.name;
    }
    SessionLogPrintf("union: menu entry %d chosen%s", code, result.packet ? " (request sent)" : "");
    if (openSetup)
        SessionLogPrintf("union: setup window opened");
    // The world is called with the lock released: std::mutex is not recursive, so a callee that
    // took it again on this thread would deadlock. The name is cut at its first null character.
    if (result.whisperName)
        world_->whisperTo(result.whisperName->substr(0, result.whisperName->find('\0')));
    if (!invited.empty())
        world_->chatNamedLine(22, 203, invited.substr(0, invited.find('\0')));
}

// Closes the setup in three stages: decide and queue the requests under the lock, report, then
// save to the config file. The file is written without the lock, so slow disk access does not hold
// up other users of the world state.
void ClientApplication::closeUnionSetup(bool ok)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    UnionSetupClose close;
    {
        UnionLock lock(state->mutex);
        close = CloseUnionSetup(unionWindows_, state->raidRoster, ok);
        for (const WorldPacket& request : close.requests)
            state->outgoingPackets.push_back(request);
        // The visibility is kept as text here and written to the config below with the same words;
        // without a value both stay as they were.
        if (close.windowVisible)
            state->raidWindowVisibleText = *close.windowVisible ? "TRUE" : "FALSE";
    }
    // A missing loot mode ends the call with a message, before anything is saved.
    if (close.noLootMode)
    {
        showClientMessage(messageWide(kUnionNoLootMessage));
        SessionLogPrintf("union: setup needs a loot mode");
        return;
    }
    std::string opcodes;
    for (const WorldPacket& request : close.requests)
    {
        // A space, "0x" and four hex digits take seven characters; snprintf would cut a longer
        // text rather than overrun the buffer.
        char text[16];
        std::snprintf(text, sizeof text, " 0x%04X", request.opcode);
        opcodes += text;
    }
    SessionLogPrintf("union: setup closed with %s%s", ok ? "OK" : "Cancel", opcodes.c_str());
    if (!close.saved || configPath_.empty())
        return;
    std::vector<OriginalConfigEdit> edits{OriginalConfigEdit{std::u16string(kUnionPartySection),
                                                             std::u16string(kUnionAlphaKey),
                                                             platform::Utf8ToUtf16(std::to_string(close.alphaPercent))}};
    // The visibility joins the opacity in one list, so a single write stores both.
    if (close.windowVisible)
        edits.push_back(OriginalConfigEdit{std::u16string(kUnionPartySection), std::u16string(kUnionWindowVisibleKey),
                                           *close.windowVisible ? u"TRUE" : u"FALSE"});
    try
    {
        WriteOriginalConfigValues(configPath_, edits);
    }
    catch (const std::exception& failure)
    {
        // A failed write is only logged; the choices already applied to the running windows stay.
        SessionLogPrintf("union: settings not written (%s)", failure.what());
    }
}

// Routes one input call to the union windows and returns whether they used it. Outside a world,
// and for calls not listed here, the answer is false.
bool ClientApplication::unionWindowsInput(InputCall which, const InputArgs& args)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return false;
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth, height = pointer.viewportHeight;
    switch (which)
    {
    case InputCall::clickUnionPartyWindow:
    {
        UnionPressResult press;
        {
            UnionLock lock(state->mutex);
            // The press is judged and its request queued under the lock. Its other effects follow
            // after the block, as openUnionMenu takes the same mutex itself.
            press = PressUnionWindows(unionWindows_, state->raidRoster, args.x, args.y, args.flag);
            if (press.request)
                state->outgoingPackets.push_back(*press.request);
        }
        // A clear flag is a left press in this call; in dragPartyList the same field carries the
        // held state.
        if (press.handled && !args.flag)
            unionLeftHeld_ = true;
        if (press.request)
            SessionLogPrintf("union: slot move asked (0x%04X)", press.request->opcode);
        if (press.select)
            world_->frame().targets.select(TargetKey{kTargetPlayer, *press.select, 0});
        // If the question cannot be put up, it is answered with no at once, so the windows do not
        // wait for a prompt that never appeared.
        if (press.askInvitePrompt &&
            !world_->askCommunityConfirm(kConfirmUnionInvite, 0, messageWide(kUnionInvitePromptMessage)))
            AnswerUnionOptionPrompt(unionWindows_, false);
        if (press.menu)
            openUnionMenu(press.menu->kind, args.x, args.y, press.menu->targetId);
        return press.handled;
    }
    case InputCall::unionPartyMouseUp:
    {
        unionLeftHeld_ = false;
        // Called on its own line and not inside the return, where a handled release would
        // short-circuit it and leave the dock drag running.
        const bool dock = endDockDrag();
        const UnionReleaseResult release = ReleaseUnionWindows(unionWindows_, args.x, args.y);
        // The value tells OK from Cancel; an empty one means the release did not close the setup.
        if (release.closeSetup)
            closeUnionSetup(*release.closeSetup);
        return release.handled || dock;
    }
    case InputCall::dragPartyList:
    {
        unionLeftHeld_ = args.flag;
        const bool dock = DragDockWindow(hudPositions_, args.x, args.y, args.flag, width, height);
        // Read before the update, which may end the drag, so the call that finishes a drag still
        // counts as used.
        const bool before = unionWindows_.slider.dragging || unionWindows_.panelDrag.dragging;
        {
            UnionLock lock(state->mutex);
            UpdateUnionPartyDrag(unionWindows_, state->raidRoster, args.x, args.y, args.flag, std::nullopt, width,
                                 height);
        }
        return before || dock;
    }
    case InputCall::unionPartyBarMouseDown:
    {
        // The union information panel moves with the dock drag of its entry.
        PartyInfoView info;
        {
            UnionLock lock(state->mutex);
            info = BuildUnionInfoView(state->raidRoster, UnionOwnFactsOf(*state));
        }
        // A hidden panel takes no clicks.
        if (!info.visible)
            return false;
        const std::int32_t h = UnionInfoHeight(info.showClasses, info.lootMode);
        const auto [dx, dy] = UnionInfoDefaultPlace(h, width, height);
        const WindowPoint place =
            ClampedSheetPosition(hudPositions_, kUnionInfoDock, WindowPoint{dx, dy}, kUnionInfoWidth, h, width, height);
        // The edges count as inside on all four sides.
        if (args.x < place.first || args.x > place.first + kUnionInfoWidth || args.y < place.second ||
            args.y > place.second + h)
            return false;
        // The dock entry first takes the place where the panel is shown, which may be the default
        // or a clamped one, so the drag starts from there and the panel does not jump.
        hudPositions_.docks[kUnionInfoDock].x = place.first;
        hudPositions_.docks[kUnionInfoDock].y = place.second;
        BeginDockDrag(hudPositions_, static_cast<std::uint8_t>(kUnionInfoDock), args.x, args.y, kUnionInfoWidth, h);
        return true;
    }
    case InputCall::unionPartyBarRightDown:
    {
        // A right-click on the status window opens the union commands for a union member or a
        // party leader.
        const StatusBar& bar = pointer.miniBar;
        // Both edges are included: a bar at x = 10 takes clicks from 10 to 220.
        if (args.x < bar.x || args.x > bar.x + kUnionStatusMenuWidth || args.y < bar.y || args.y > bar.y + kUnionStatusMenuHeight)
            return false;
        bool allowed = false;
        {
            UnionLock lock(state->mutex);
            // Being in a party is tested along with the leader's id, so an id left over from a
            // former party does not open the menu.
            allowed = state->raidRoster.active != 0 ||
                      (state->party.inParty && state->party.leaderId == state->ownCharacterId);
        }
        // Called after the block because openUnionMenu locks the same mutex. Target 0 stands for
        // no member, and the menu then names the player.
        return allowed && openUnionMenu(1, args.x, args.y, 0);
    }
    default:
        return false;
    }
}

} // namespace native
