/*
 * Connects the union windows' shared state to the live world, the window manager and the settings
 * file. Once a frame the roster is turned into views under the world's mutex, while presses, menu
 * entries and the setup's closing queue request packets under that same mutex. Prompts, chat
 * lines, log lines and file writes wait until the lock is released, and so does opening the menu,
 * which locks again. Window positions live in the shared state, where the window manager's
 * callbacks move them and the next frame reads them.
 */
#include "client/features/skills_party/union_windows_feature.h"

#include "client/features/skills_party/player_card_feature.h"
#include "client/features/skills_party/player_menu.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/party_model.h"
#include "client/world/world_state.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace native
{
namespace
{

using UnionLock = std::lock_guard<std::mutex>;

// Both far edges count as inside: with the corner at 0,0 a press at 210,115 still hits and one at
// 211,115 does not.
constexpr std::int32_t kUnionStatusMenuWidth = 210;
constexpr std::int32_t kUnionStatusMenuHeight = 115;

// Reads the player's own status, so the caller must hold the state's mutex, as the frame fill
// does. Level is narrowed to 16 bits and class to 8.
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

// Cuts the name at its first NUL or after 21 bytes, whichever comes first, and only then converts
// it. Without a NUL, find gives npos and the minimum picks 21; substr copes with names shorter
// than that.
std::u16string UnionMemberText(const std::string& name)
{
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

} // namespace

// Null outside the world, so callers test the result before they touch the roster or its mutex.
WorldState* UnionWindowsFeature::world()
{
    return context_.inWorld() ? context_.worldState() : nullptr;
}

// The order matters: the saved opacity is read first because the reset takes it, and the places
// are restored after the reset because it would overwrite them. A settings failure is logged and
// the windows start all the same.
void UnionWindowsFeature::startOver(std::int32_t width, std::int32_t height)
{
    // Stays empty when there is no settings path or the read throws; the reset then has to manage
    // without a saved value.
    std::optional<std::u16string> alpha;
    const std::filesystem::path& config = context_.configPath();
    try
    {
        if (!config.empty())
            alpha = ReadOriginalConfigValue(config, kUnionPartySection, kUnionAlphaKey);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("union: opacity setting not read (%s)", failure.what());
    }
    // The result says whether the opacity entry has to be written; the write below then stores
    // 100.
    const bool writeAlpha = ResetUnionPartyWindows(state_, alpha);
    // The reset put the windows at their defaults: the places left last time come back.
    if (width > 0 && height > 0)
        for (const WindowId window : {ids_.window, ids_.setup, ids_.panel})
            context_.windows().restorePlace(window, width, height);
    if (writeAlpha && !config.empty())
    {
        try
        {
            WriteOriginalConfigValues(config, {OriginalConfigEdit{std::u16string(kUnionPartySection),
                                                                  std::u16string(kUnionAlphaKey), u"100"}});
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("union: opacity setting not written (%s)", failure.what());
        }
    }
}

// Order within a frame: start over on a new world, settle the prompt, apply the group key, then
// build the views, so that each view already shows what the earlier steps changed.
void UnionWindowsFeature::fill(UiFrameSnapshot& snapshot)
{
    WorldState* state = world();
    if (state == nullptr)
    {
        // Forgetting the world makes the next entry start over even if the new state happens to
        // sit at the same address.
        world_ = nullptr;
        return;
    }
    const auto [mx, my] = context_.pointer();
    const auto [width, height] = context_.viewport();
    if (world_ != state)
    {
        // A new world entry: the windows start over with the saved opacity.
        world_ = state;
        // Runs before the mutex is taken, so reading the settings file does not hold up other
        // users of the world state.
        startOver(width, height);
    }
    // The automatic invitation prompt's answer; a prompt closed any other way counts as no.
    if (state_.promptUp)
    {
        // The answer is taken before the prompt's kind is looked at: an answered prompt may
        // already be gone, and the kind test alone would turn a yes into a no.
        if (const std::optional<bool> answer = link_.takeUnionPromptAnswer())
            AnswerUnionOptionPrompt(state_, *answer);
        else if (link_.confirmPromptKind() != kConfirmUnionInvite)
            AnswerUnionOptionPrompt(state_, false);
    }
    // Left Control and 1-5 choose a group of the page on the panel.
    const std::optional<std::int32_t> digit = link_.controlDigit();

    PartyInfoView info;
    std::vector<PartyRowView> panelRows;
    {
        // One lock spans all the views, so the windows of a frame agree on the same roster.
        UnionLock lock(state->mutex);
        const RaidRoster& roster = state->raidRoster;
        const UnionOwnFacts own = UnionOwnFactsOf(*state);
        // Applied before the views are built, so the chosen group shows in this same frame. The
        // last known button state is passed along, since the key press does not change it.
        if (digit)
            UpdateUnionPartyDrag(state_, roster, mx, my, leftHeld_, digit);
        snapshot.raidGroup = BuildUnionSetupView(state_, roster, own, mx, my);
        snapshot.unionPages = BuildUnionPartyWindowView(state_, roster, own);
        snapshot.unionPanel = BuildUnionPartyPanelView(state_, roster, mx, my);
        info = BuildUnionInfoView(roster, own);
        if (snapshot.unionPanel.visible)
            for (const auto& [slot, member] : UnionPanelMembers(state_, roster))
            {
                // An empty slot still adds a blank row, which keeps row positions in step with the
                // panel's slots and lets an empty slot show as selected.
                PartyRowView row;
                row.selected = slot == state_.selectedSlot;
                if (member != nullptr)
                {
                    // The player's own row takes level, class and gauges from the own status
                    // instead of the roster entry. The roster's name serves only while the own
                    // name is empty.
                    const bool self = static_cast<std::uint32_t>(member->id) == own.id;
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
                        const std::array<std::uint32_t, 6> gauges = PartyGaugeRow(*member);
                        row.health = gauges[0], row.mana = gauges[1], row.stamina = gauges[2];
                        row.maxHealth = gauges[3], row.maxMana = gauges[4], row.maxStamina = gauges[5];
                    }
                    // Tested after both branches, so the player's own row turns to the dead colour
                    // at zero health just like the others.
                    row.nameColour = row.health == 0 ? kDeadPartyMemberColour : 0xFFEDEDE3;
                }
                panelRows.push_back(std::move(row));
            }
    }
    // The panel's rows take the place of the party bar's.
    if (snapshot.unionPanel.visible)
    {
        // The party window is forced open and its rows replaced; the offset of 24 puts them below
        // the panel's group tabs.
        snapshot.partyWindow.open = true;
        snapshot.partyWindow.x = state_.panelX;
        snapshot.partyWindow.y = state_.panelY + 24;
        snapshot.partyWindow.rows = std::move(panelRows);
    }
    // Without a viewport size there is nothing to clamp against, so the stored place stays as it
    // was.
    if (info.visible && width > 0 && height > 0)
    {
        // The height depends on the content, so it is worked out before the default place and the
        // clamping, which both need it.
        const std::int32_t h = UnionInfoHeight(info.showClasses, info.lootMode);
        const auto [dx, dy] = UnionInfoDefaultPlace(h, width, height);
        const WindowPoint place = ClampedSheetPosition(link_.hudPositions(), kUnionInfoDock, WindowPoint{dx, dy},
                                                       kUnionInfoWidth, h, width, height);
        info.x = place.first;
        info.y = place.second;
        // Kept for the window manager's box and the press test, which run outside this method and
        // must match what was drawn.
        state_.infoX = place.first;
        state_.infoY = place.second;
        state_.infoHeight = h;
    }
    snapshot.partyInfo = info;

    // One bit per window: 1 panel, 2 slot window, 4 setup, 8 information. Slot window and
    // information together give 10.
    const std::uint8_t shown = static_cast<std::uint8_t>(
        (snapshot.unionPanel.visible ? 1 : 0) | (snapshot.unionPages.visible ? 2 : 0) |
        (snapshot.raidGroup.open ? 4 : 0) | (info.visible ? 8 : 0));
    std::size_t members = 0;
    for (const MemberCardView& card : snapshot.unionPages.members)
        members += card.hasBar ? 1 : 0;
    // Packs both numbers into one value for comparison: 12 members on the page and 14 in the union
    // give 12 x 256 + 14 = 3086.
    const std::uint32_t counts = static_cast<std::uint32_t>(members) << 8 | static_cast<std::uint32_t>(info.memberCount);
    // Logs on a change only; without this test a line would be written every frame.
    if (shown != shown_ || counts != counts_)
    {
        SessionLogPrintf("union: panel %d, window %d (%zu members on page %d), setup %d, information %d (%d members)",
                         shown & 1, (shown >> 1) & 1, members, state_.page, (shown >> 2) & 1, (shown >> 3) & 1,
                         info.memberCount);
    }
    shown_ = shown;
    counts_ = counts;
}

// The ids are stored first because restoring places and the information press look windows up by
// them. The callbacks capture this object, so it has to outlive their use by the window manager.
void UnionWindowsFeature::registerWindows(UnionWindowIds ids)
{
    ids_ = ids;
    WindowManager& windows = context_.windows();
    // Runs a question on the roster under the mutex and answers false outside the world. The mutex
    // is not recursive, so these callbacks must not be called by code that already holds it. They
    // keep a copy of this lambda, because the local one is gone once registration returns.
    const auto withRoster = [this](auto read)
    {
        WorldState* state = world();
        if (state == nullptr)
            return false;
        UnionLock lock(state->mutex);
        return static_cast<bool>(read(state->raidRoster));
    };

    // The setup closes with Escape as its Cancel does.
    ManagedWindow setup;
    setup.id = ids.setup;
    setup.name = "union setup window";
    setup.isOpen = [this] { return world() != nullptr && state_.setupOpen; };
    setup.close = [this] { closeSetup(false); };
    setup.box = [this]
    { return std::optional<WindowBox>(WindowBox{state_.setupX, state_.setupY, kUnionSetupWidth, kUnionSetupHeight}); };
    setup.grips = [this, withRoster](std::int32_t x, std::int32_t y)
    { return withRoster([&](const RaidRoster& roster) { return UnionSetupGripsAt(state_, roster, x, y); }); };
    setup.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        state_.setupX = x;
        state_.setupY = y;
    };
    setup.place = WindowPlaceKeys{u"UNIONSETUP_POS_X", u"UNIONSETUP_POS_Y"};
    // Drops a press that is under way on one of the setup's elements.
    setup.leave = [this] { state_.pressedElement = 0; };
    windows.add(std::move(setup));

    // The slot window shows while the union's setting shows it.
    ManagedWindow slots;
    slots.id = ids.window;
    slots.name = "union window";
    slots.isOpen = [withRoster]
    { return withRoster([](const RaidRoster& roster) { return roster.windowVisible != 0; }); };
    slots.box = [this]
    {
        return std::optional<WindowBox>(
            WindowBox{state_.windowX, state_.windowY, kUnionWindowWidth, kUnionWindowHeight});
    };
    slots.grips = [this](std::int32_t x, std::int32_t y) { return UnionWindowGripsAt(state_, x, y); };
    slots.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        state_.windowX = x;
        state_.windowY = y;
    };
    slots.place = WindowPlaceKeys{u"UNIONWINDOW_POS_X", u"UNIONWINDOW_POS_Y"};
    // No close action is given here: visibility follows the roster's setting, so Escape has
    // nothing of its own to switch off.
    slots.escapeCloses = false;
    windows.add(std::move(slots));

    // The panel (a group's rows under the group tabs) shows while the union's setting shows it.
    ManagedWindow panel;
    panel.id = ids.panel;
    panel.name = "union panel";
    panel.isOpen = [withRoster]
    { return withRoster([](const RaidRoster& roster) { return roster.windowOpen != 0; }); };
    panel.box = [this]
    { return std::optional<WindowBox>(WindowBox{state_.panelX, state_.panelY, kUnionPanelWidth, kUnionPanelHeight}); };
    panel.grips = [this](std::int32_t x, std::int32_t y) { return UnionPanelGripsAt(state_, x, y); };
    panel.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        state_.panelX = x;
        state_.panelY = y;
    };
    panel.place = WindowPlaceKeys{u"UNIONPANEL_POS_X", u"UNIONPANEL_POS_Y"};
    panel.escapeCloses = false;
    panel.leave = [this] { state_.pressedTab = -1; };
    windows.add(std::move(panel));

    // The information panel shows in a union; its place is also written with the other dock
    // entries at the shutdown.
    ManagedWindow information;
    information.id = ids.information;
    information.name = "union information panel";
    information.isOpen = [withRoster]
    { return withRoster([](const RaidRoster& roster) { return roster.active != 0; }); };
    // The height is the one the last frame computed, so the box follows the panel as its content
    // grows or shrinks.
    information.box = [this]
    { return std::optional<WindowBox>(WindowBox{state_.infoX, state_.infoY, kUnionInfoWidth, state_.infoHeight}); };
    information.grips = [](std::int32_t, std::int32_t) { return true; };
    information.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        state_.infoX = x;
        state_.infoY = y;
        // The frame fill takes the panel's place from this dock entry and overwrites infoX and
        // infoY with it. Without this line a moved panel would jump back on the next frame.
        link_.hudPositions().docks[kUnionInfoDock] = {x, y, true};
    };
    information.place = WindowPlaceKeys{u"RAIDTYPE_POS_X", u"RAIDTYPE_POS_Y"};
    information.escapeCloses = false;
    windows.add(std::move(information));
}

// Collects the entries and the name under the lock and opens the menu after it. False means that
// no menu came up, either outside the world or because no entry applies.
bool UnionWindowsFeature::openMenu(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t targetId)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    std::vector<std::int32_t> codes;
    std::u16string name;
    std::uint32_t ownId = 0;
    {
        UnionLock lock(state->mutex);
        UnionMemberInfo info;
        info.memberId = targetId;
        info.ownId = state->ownCharacterId;
        ownId = state->ownCharacterId;
        codes = UnionMenuActions(kind, state->raidRoster, info);
        // The name stays empty when the roster has no such member.
        if (const PartyMember* member = state->raidRoster.findMember(targetId))
            name = UnionMemberText(member->name);
    }
    if (codes.empty())
        return false;
    // The menu needs a subject: the union commands without one name the player.
    playerCard_.openUnionMenu(x, y, targetId, targetId != 0 ? targetId : ownId, std::move(name), codes);
    SessionLogPrintf("union: menu %d opened with %zu entries", kind, codes.size());
    return true;
}

// Builds the request and applies the choice under one lock, then does the whisper, chat and log
// work from copies once it is released.
void UnionWindowsFeature::runMenuAction(std::int32_t code)
{
    WorldState* state = world();
    if (state == nullptr)
        return;
    UnionMenuResult result;
    bool openSetup = false;
    std::string invited;
    {
        UnionLock lock(state->mutex);
        RaidRoster& roster = state->raidRoster;
        // The selection is signed with a negative value for none, but the slot argument is
        // unsigned, so kRaidSlots stands for no slot.
        const std::uint32_t slot =
            state_.selectedSlot >= 0 ? static_cast<std::uint32_t>(state_.selectedSlot) : kRaidSlots;
        const std::uint32_t target = playerCard_.unionMenuTarget();
        const auto nearby = state->nearbyCharacters.characters.find(target);
        // Being listed among the nearby characters is what sets this; it is passed on as 1 or 0.
        const bool nearbySameSide = nearby != state->nearbyCharacters.characters.end();
        result = RunUnionMenuAction(code, roster, slot, target, nearbySameSide ? 1u : 0u);
        if (result.packet)
            state->outgoingPackets.push_back(*result.packet);
        openSetup = ApplyUnionMenuChoice(state_, roster, state->party.members, code);
        // The name is copied here because the iterator points into a map that may change as soon
        // as the lock is released.
        if (code == 6513 && nearbySameSide)
            invited = nearby->second.name;
    }
    SessionLogPrintf("union: menu entry %d chosen%s", code, result.packet ? " (request sent)" : "");
    if (openSetup)
        SessionLogPrintf("union: setup window opened");
    // Names may carry NUL padding, so they are cut at the first NUL; with none, find gives npos
    // and the whole name is kept.
    if (result.whisperName)
        link_.whisperTo(result.whisperName->substr(0, result.whisperName->find('\0')));
    if (!invited.empty())
        link_.chatNamedLine(22, 203, invited.substr(0, invited.find('\0')));
}

// Closes the setup as OK or Cancel. Requests are queued in the order given, and the settings file
// is touched only after the lock is released and only when the result is marked as saved.
void UnionWindowsFeature::closeSetup(bool ok)
{
    WorldState* state = world();
    if (state == nullptr)
        return;
    UnionSetupClose close;
    {
        UnionLock lock(state->mutex);
        close = CloseUnionSetup(state_, state->raidRoster, ok);
        for (const WorldPacket& request : close.requests)
            state->outgoingPackets.push_back(request);
        // Keeps the world's text copy of the setting in step with the value written to the file
        // below.
        if (close.windowVisible)
            state->raidWindowVisibleText = *close.windowVisible ? "TRUE" : "FALSE";
    }
    // A missing loot mode ends here with a message to the player, before anything is saved.
    if (close.noLootMode)
    {
        context_.frontEnd().showClientMessage(context_.message(kUnionNoLootMessage));
        SessionLogPrintf("union: setup needs a loot mode");
        return;
    }
    std::string opcodes;
    for (const WorldPacket& request : close.requests)
    {
        char text[16];
        std::snprintf(text, sizeof text, " 0x%04X", request.opcode);
        opcodes += text;
    }
    SessionLogPrintf("union: setup closed with %s%s", ok ? "OK" : "Cancel", opcodes.c_str());
    const std::filesystem::path& config = context_.configPath();
    if (!close.saved || config.empty())
        return;
    // The opacity is part of each save; the visibility entry joins it only when the close decided
    // one, so otherwise the file keeps its old value.
    std::vector<OriginalConfigEdit> edits{OriginalConfigEdit{std::u16string(kUnionPartySection),
                                                             std::u16string(kUnionAlphaKey),
                                                             platform::Utf8ToUtf16(std::to_string(close.alphaPercent))}};
    if (close.windowVisible)
        edits.push_back(OriginalConfigEdit{std::u16string(kUnionPartySection), std::u16string(kUnionWindowVisibleKey),
                                           *close.windowVisible ? u"TRUE" : u"FALSE"});
    // A failed write costs only the saved copy: the state and the queued requests above are
    // already in effect.
    try
    {
        WriteOriginalConfigValues(config, edits);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("union: settings not written (%s)", failure.what());
    }
}

// Lets the shared state decide what was hit while the roster is locked, then carries out the
// result without the lock.
bool UnionWindowsFeature::press(std::int32_t x, std::int32_t y, bool right)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    UnionPressResult result;
    {
        UnionLock lock(state->mutex);
        result = PressUnionWindows(state_, state->raidRoster, x, y, right);
        if (result.request)
            state->outgoingPackets.push_back(*result.request);
    }
    // Only a left press that hit a window counts as held; the frame fill passes this flag on with
    // a group key.
    if (result.handled && !right)
        leftHeld_ = true;
    if (result.request)
        SessionLogPrintf("union: slot move asked (0x%04X)", result.request->opcode);
    if (result.select)
        link_.selectPlayer(*result.select);
    // If the prompt cannot be asked, no answer will ever come, so it is settled as no at once.
    if (result.askInvitePrompt &&
        !link_.askConfirm(kConfirmUnionInvite, context_.message(kUnionInvitePromptMessage)))
        AnswerUnionOptionPrompt(state_, false);
    // Has to stay outside the block above: openMenu locks the same mutex, and locking it twice on
    // one thread is undefined. Whether a menu opens does not change the press's result.
    if (result.menu)
        openMenu(result.menu->kind, x, y, result.menu->targetId);
    return result.handled;
}

bool UnionWindowsFeature::release(std::int32_t x, std::int32_t y)
{
    if (world() == nullptr)
        return false;
    leftHeld_ = false;
    // Works on the window state alone and needs no lock. An empty closeSetup means the setup
    // stays; otherwise its value tells OK from Cancel.
    const UnionReleaseResult result = ReleaseUnionWindows(state_, x, y);
    if (result.closeSetup)
        closeSetup(*result.closeSetup);
    return result.handled;
}

bool UnionWindowsFeature::drag(std::int32_t x, std::int32_t y, bool held)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    leftHeld_ = held;
    // Read before the update, so the move that ends a slider drag is still reported as taken,
    // while a move with no drag before it is not.
    const bool before = state_.slider.dragging;
    {
        UnionLock lock(state->mutex);
        UpdateUnionPartyDrag(state_, state->raidRoster, x, y, held, std::nullopt);
    }
    return before;
}

// Claims the press without acting on it. The box uses the place and height stored by the last
// frame fill.
bool UnionWindowsFeature::informationPress(std::int32_t x, std::int32_t y)
{
    // The window manager carries the information panel; a press on it stays with it.
    if (world() == nullptr || !context_.windows().isOpen(ids_.information))
        return false;
    return WindowBox{state_.infoX, state_.infoY, kUnionInfoWidth, state_.infoHeight}.contains(x, y);
}

bool UnionWindowsFeature::statusRightPress(std::int32_t x, std::int32_t y)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    const auto [left, top] = link_.statusWindowCorner();
    if (x < left || x > left + kUnionStatusMenuWidth || y < top || y > top + kUnionStatusMenuHeight)
        return false;
    bool allowed = false;
    {
        UnionLock lock(state->mutex);
        // Copied out so that the lock is gone before openMenu takes it again.
        allowed = state->raidRoster.active != 0 || (state->party.inParty && state->party.leaderId == state->ownCharacterId);
    }
    // Target 0 means no particular member, and openMenu then names the player as the subject. With
    // no entries to offer the result is false and the press is not claimed.
    return allowed && openMenu(1, x, y, 0);
}

} // namespace native
