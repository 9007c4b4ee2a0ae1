/*
 * Turns pointer, wheel and key events into changes of the menu block, skill window, basic actions
 * window, quick-slot bars, revolver and potion panel, and copies their state into the frame
 * snapshot for drawing. The input handlers edit the state kept in world()->frame, or pass on a
 * use, a learn request or a toggle, and return whether the event was taken. The fill functions
 * read that same state, together with server data copied under the world state's mutex. Learning a
 * skill runs from a mouse release through an offer, and perhaps a prompt, to one queued packet
 * with a pending mark. Quick-slot input stays inactive until fillHudWindows has given the bars a
 * layout.
 */
#include "client/features/skills_party/skill_bars_wiring.h"

#include "client/audio/game_audio.h"
#include "client/features/character/battlefield_window.h"
#include "client/features/character/companion_controller.h"
#include "client/features/character/stat_window.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_kinds.h"
#include "client/features/options/key_actions.h"
#include "client/features/options/options_window.h"
#include "client/features/shop/reward_wiring.h"
#include "client/features/shop/shop_feature.h"
#include "client/features/skills_party/bag_item_pointer.h"
#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/hud_views.h"
#include "client/features/skills_party/quick_slot_table.h"
#include "client/features/skills_party/skill_state.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/world_skill_bars.h"
#include "client/features/world_feature.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/skill_packets.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/window_manager.h"
#include "client/world/companion_messages.h"
#include "client/world/world_state.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace native
{
namespace
{

// The USER flag of the "Warning messages" option.
constexpr std::size_t kWarningMessagesFlag = 10;

} // namespace

// Handles moves and presses inside the switch; any other event kind falls out of it and is treated
// as a button release. The return value says whether the block took the event.
bool SkillBarsWiring::hudMenuInput(SkillBarsInput which, const SkillBarsEvent& args)
{
    // The menu block is laid out in the render size from the run report, while the other windows
    // here use the viewport from routing(). The hit test and the clamp must share one size, or
    // buttons would react beside where they are placed.
    const std::int32_t width = static_cast<std::int32_t>(links_.context.report().render.width);
    const std::int32_t height = static_cast<std::int32_t>(links_.context.report().render.height);
    // Found with the offset as it stands before this event, so a move that drags the block judges
    // its hover at the block's previous place.
    const int button = HudMenuButtonAt(width, height, hudMenu_.offsetX, hudMenu_.offsetY, args.x, args.y);
    switch (which)
    {
    case SkillBarsInput::mouseMove:
        hudMenu_.dragTo(args.x, args.y);
        // The clamp runs after dragTo has applied the pointer, so the offset left for the next hit
        // test is already the corrected one.
        if (hudMenu_.dragging)
            hudMenu_.keepOnScreen(width, height);
        hudMenu_.mouseMove(button);
        // A move is reported as not taken even while the block is being dragged.
        return false;
    case SkillBarsInput::mouseDown:
        if (hudMenu_.mouseDown(button))
            return true;
        // Elsewhere on the block: the whole menu block follows the pointer.
        return hudMenu_.blockPress(HudMenuBlockAt(width, height, hudMenu_.offsetX, hudMenu_.offsetY, args.x, args.y),
                                   args.x, args.y);
    default:
        break;
    }
    // Ending a block drag uses up the release. Without this early return the same release would
    // also reach mouseUp and could run the button under the pointer.
    if (hudMenu_.endDrag())
    {
        SessionLogPrintf("hud: menu block moved by %d,%d", hudMenu_.offsetX, hudMenu_.offsetY);
        return true;
    }
    // Two separate answers come back: the button to run, if there is one, and whether the release
    // belonged to the menu. A release can therefore be handled without running anything.
    const auto [run, handled] = hudMenu_.mouseUp(button);
    if (run)
    {
        runHudMenuButton(*run);
    }
    return handled;
}

// The case numbers are the button indices found by the hit test, and fillHudWindows uses the same
// indices for openFlags. Button 9, for example, toggles the battlefield window and openFlags[9]
// lights that button, so renumbering one side means renumbering the other.
void SkillBarsWiring::runHudMenuButton(int button)
{
    SessionLogPrintf("hud: menu button %d", button);
    switch (button)
    {
    case 0:
        links_.shop.toggleItemMallFromHud();
        break;
    case 8:
        // Buttons with this check do nothing until a character is in the world and its state
        // exists; the press is still logged above.
        if (world()->inWorld() && world()->worldState())
            links_.context.windows().toggle(links_.menuWindows.identity);
        break;
    case 2:
        // Tested before the toggle, so the count depends on whether the sheet was open at the
        // moment of the press.
        if (world()->items.sheetOpen())
            world()->items.countToggle();
        links_.context.windows().toggle(links_.menuWindows.inventory);
        break;
    case 1:
        // Counts presses of this button for the run report, whether the toggle then opens or
        // closes the window.
        ++links_.context.report().player.player_sheet_toggles;
        links_.context.windows().toggle(links_.menuWindows.stat);
        break;
    case 3:
        links_.context.windows().toggle(links_.menuWindows.skill);
        break;
    case 4:
        links_.context.windows().toggle(links_.menuWindows.basicActions);
        break;
    case 9:
        if (world()->inWorld() && world()->worldState())
        {
            ToggleBattlefieldWindow(world()->frame.battlefieldWindow);
            SessionLogPrintf("character: battlefield window %s",
                             world()->frame.battlefieldWindow.open ? "opened" : "closed");
        }
        break;
    case 5:
        links_.context.windows().toggle(links_.menuWindows.questJournal);
        break;
    case 6:
        links_.context.windows().toggle(links_.menuWindows.social);
        break;
    case 10:
        if (world()->inWorld() && world()->worldState())
            links_.rewards.toggleRewardCenter();
        break;
    case 11:
        links_.toggleTravel();
        break;
    case 12:
        if (world()->inWorld() && world()->worldState())
            links_.toggleAscension();
        break;
    case 13:
        if (world()->inWorld() && world()->worldState())
            links_.rewards.toggleRaraViv();
        break;
    case 14:
        if (links_.marketButton)
            world()->openMarketWithoutNpc();
        break;
    case 7:
        // Only an options window that exists and is open goes to the toggle. A missing window
        // takes the same path as a closed one, through openOptions().
        if (links_.optionsWindow() && links_.optionsWindow()->isOpen())
            links_.toggleOptions();
        else
            links_.openOptions();
        break;
    default:
        // Button 14's market opens only at its NPC here (no market window of its own).
        break;
    }
}

// Flips the skill window and drops whatever pointer action was under way in it. Outside the world
// it does nothing, not even the sound.
void SkillBarsWiring::toggleSkillWindow()
{
    if (!world() || !world()->inWorld() || !world()->worldState())
        return;
    SkillWindowState& window = world()->frame.skillBars.skillWindow;
    window.open = !window.open;
    // A press or drag begun before the toggle must not finish after it, so all three marks are
    // reset; -1 in pressedLearn stands for no pressed row.
    window.closePressed = false;
    window.pressedLearn = -1;
    window.dragging = false;
    // The audio object may be absent. The sound is the same for opening and closing.
    if (links_.context.audio())
        links_.context.audio()->playUiSound(1, 1.0f);
    // A closed window takes its learn prompt or tab notice with it.
    if (!window.open && (links_.context.frontEnd().characterBox == kSkillLearnPromptBox ||
                         links_.context.frontEnd().characterBox == kSkillTabLockedBox))
    {
        // Cleared together with the box, so the window does not go on waiting for an answer to a
        // prompt that has gone. The condition above names the skill window's own two boxes, so a
        // box of another kind stays up.
        window.promptAsked = false;
        links_.context.frontEnd().characterBox = kBoxNone;
        links_.context.frontEnd().boxText.clear();
    }
    SessionLogPrintf("skills: skill window %s", window.open ? "opened" : "closed");
}
// OfferSkillLearn decides from the choice, the option and the box now on screen. Its answer is to
// send the request at once, to ask first, or to do nothing.
void SkillBarsWiring::offerSkillLearn(const SkillLearnChoice& choice)
{
    // The "Warning messages" option asks before a skill point is spent.
    bool confirm = false;
    // While there is no options window, or its settings are not loaded, confirm stays false and
    // the learn is offered without a question.
    if (links_.optionsWindow() && links_.optionsWindow()->loaded())
        confirm = links_.optionsWindow()->model()->applied().user.userFlags[kWarningMessagesFlag];
    SkillWindowState& window = world()->frame.skillBars.skillWindow;
    switch (OfferSkillLearn(window, choice, confirm, links_.context.frontEnd().characterBox))
    {
    case SkillLearnStep::send:
        requestSkillLearn(choice.skillId, choice.level);
        break;
    case SkillLearnStep::ask:
    {
        // The box's words are the message table's prompt of its kind.
        links_.context.frontEnd().ReleaseMouseCapture();
        // Only the kind of box is set here. The skill and level are not kept in the front end;
        // answerSkillLearnPrompt gets them back from the skill window's state.
        links_.context.frontEnd().characterBox = kSkillLearnPromptBox;
        links_.context.frontEnd().boxText.clear();
        SessionLogPrintf("skills: learning skill %u level %u waits for the answer", choice.skillId, choice.level);
        break;
    }
    case SkillLearnStep::none:
        break;
    }
}

// Completes what offerSkillLearn began when it was told to ask. The request goes out only if
// AnswerSkillLearnPrompt hands back a choice.
void SkillBarsWiring::answerSkillLearnPrompt(bool yes)
{
    // The box is closed before the world is looked at, so it disappears on either answer and also
    // when there is no world any more.
    links_.context.frontEnd().ReleaseMouseCapture();
    links_.context.frontEnd().characterBox = kBoxNone;
    links_.context.frontEnd().boxText.clear();
    if (!world())
        return;
    if (const std::optional<SkillLearnChoice> choice =
            AnswerSkillLearnPrompt(world()->frame.skillBars.skillWindow, yes))
        requestSkillLearn(choice->skillId, choice->level);
}

// Works under the same conditions as toggleSkillWindow, but has no prompt to take down on closing.
void SkillBarsWiring::toggleBasicActionsWindow()
{
    if (!world() || !world()->inWorld() || !world()->worldState())
        return;
    QuickSlotPageWindow& window = world()->frame.skillBars.basicActionsWindow;
    ToggleQuickSlotPages(window);
    if (links_.context.audio())
        links_.context.audio()->playUiSound(1, 1.0f);
    SessionLogPrintf("skills: basic actions window %s", window.open ? "opened" : "closed");
}

// Reads the points under the state's mutex and returns 0 without a world state. The mutex is a
// plain std::mutex, which a thread may not lock twice, so this must not be called while
// state->mutex is already held.
std::uint32_t SkillBarsWiring::ownSkillPoints() const
{
    WorldState* state = world() ? world()->worldState() : nullptr;
    if (state == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->ownStatus.freeSkillPoints;
}

// Gives the place of the first icon, not of the bar's left edge. Both the drawing in
// fillSkillWindows and the right click in skillWindowInput use this result, which keeps the icons
// and their click areas together.
std::array<std::int32_t, 2> SkillBarsWiring::effectBarOrigin() const
{
    const std::int32_t width = routing().viewportWidth;
    const std::int32_t height = routing().viewportHeight;
    const std::array<std::int32_t, 2> fallback = EffectBarOrigin(width);
    // This height serves until a character is in the world; after that it comes from the
    // character's own skills. It matters because the clamp needs the bar's full size to keep it
    // inside the viewport.
    std::int32_t barHeight = 42;
    if (world() && world()->inWorld())
        barHeight = EffectBarHeight(world()->frame.ownSkills);
    // The stored position is that of the bar's edge, so the icon inset is taken off the fallback
    // before the clamp and added back in the return. With an inset of 20, a fallback of 300 goes
    // in as 280 and, if nothing moves it, comes out as 300 again.
    const WindowPoint corner = ClampedSheetPosition(
        links_.hudPositions, kEffectBarDock, WindowPoint{fallback[0] - kEffectBarFirstIcon, fallback[1]},
        kEffectBarWidth, barHeight, width, height);
    return {corner.first + kEffectBarFirstIcon, corner.second};
}

// Queues one learn packet and then marks it as pending. While that mark is set further requests
// are dropped without a message, so a second click cannot queue a second packet.
void SkillBarsWiring::requestSkillLearn(std::uint16_t skillId, std::uint8_t level)
{
    WorldState* state = world() ? world()->worldState() : nullptr;
    SkillState& skills = world()->frame.ownSkills;
    if (state == nullptr || skills.pendingLearn.pending)
        return;
    {
        // A full outgoing queue drops the request: nothing is pending then.
        std::lock_guard<std::mutex> lock(state->mutex);
        // With 127 packets waiting this one still goes in and makes 128; with 128 waiting the
        // function leaves before the pending mark is set, so the player can ask again later.
        if (state->outgoingPackets.size() >= 128)
            return;
        state->outgoingPackets.push_back(BuildSkillLearnRequest(skillId, level));
    }
    // Set only after the packet is in the queue. The three values are the skill, its level and the
    // pending flag tested at the top of this function.
    skills.pendingLearn = {skillId, level, true};
    SessionLogPrintf("skills: learning skill %u level %u asked", skillId, level);
}

// Fills the skill window, effect bar and basic actions views. One tooltip slot is shared: the
// skill window has first claim, then the quick-slot and revolver cells, then the effect icons,
// each asked only if the slot is still empty.
void SkillBarsWiring::fillSkillWindows(UiFrameSnapshot& snapshot)
{
    if (!world()->inWorld())
        return;
    WorldState* state = world()->worldState();
    if (state == nullptr)
        return;
    std::uint32_t points = 0;
    {
        // The lock covers just this copy. The view builders below work from the local value and
        // run without the mutex.
        std::lock_guard<std::mutex> lock(state->mutex);
        points = state->ownStatus.freeSkillPoints;
    }
    const SkillBarsFrame& frame = world()->frame;
    // Placed in the pointer's space (the window's client area), where the clicks land.
    const std::int32_t width = routing().viewportWidth;
    const SkillBarsPointer pointer = routing();
    // Lets the view builders look up message texts by id without knowing the context. It captures
    // this and is used only during this call.
    const MessageSource messages = [this](std::uint32_t id)
    { return WideToGameText(links_.context.message(id)); };
    const SkillWindowState& window = frame.skillBars.skillWindow;
    if (window.open)
        snapshot.skillWindow = BuildSkillWindowView(window, frame.ownSkills, points, pointer.pointer[0],
                                                    pointer.pointer[1], width, messages);
    else
    {
        // A closed window draws none of its rows: they are listed only while it is open.
        SkillWindowView closed;
        // Even a closed view carries its origin, tab and points, so those fields are valid in the
        // snapshot whether or not the window is open.
        const auto [x, y] = SkillWindowOrigin(window, width);
        closed.x = x;
        closed.y = y;
        closed.tab = window.tab;
        closed.skillPoints = points;
        snapshot.skillWindow = std::move(closed);
    }
    // Must come after the branches above, since both assign the whole skillWindow view and would
    // wipe a tooltip set earlier.
    snapshot.skillWindow.tooltip = SkillWindowTooltip(frame.skillBars.skillWindow, frame.ownSkills, points, pointer.pointer[0],
                                                      pointer.pointer[1], width, pointer.viewportHeight, messages);
    // Without the skill window's own, a revolver or bar cell's skill under the pointer shows its
    // tooltip (none on the bars while SKILLWNDLOCK locks them).
    if (!snapshot.skillWindow.tooltip.shown && skillBars().quickSlotLayout)
    {
        const QuickBarPlaces places = skillBars().places();
        // The revolver goes in as a null pointer until it has been placed, so its cells are not
        // considered before they have a position.
        const QuickSlotTooltipPanels panels{frame.quickSlots,
                                            frame.skillBars.quickBarsPointer,
                                            places,
                                            links_.inputOptions.skillWindowLock,
                                            frame.skillBars.revolverPlaced ? &frame.skillBars.revolver : nullptr,
                                            frame.skillBars.revolverPointer.pressed};
        snapshot.skillWindow.tooltip = QuickSlotTooltip(panels, frame.ownSkills, pointer.pointer[0],
                                                        pointer.pointer[1], width, pointer.viewportHeight, messages);
        const SkillTooltipView& tip = snapshot.skillWindow.tooltip;
        // Packs skill and level into one number so that a change of either is noticed: skill 300
        // at level 5 gives 300 * 256 + 5 = 76805. Zero stands for no revolver tooltip.
        const std::uint32_t revolverTip =
            tip.shown && frame.skillBars.revolverPlaced && InRevolver(frame.skillBars.revolver, pointer.pointer[0], pointer.pointer[1])
                ? std::uint32_t{tip.skillId} << 8 | tip.level
                : 0;
        // Logged once when the tooltip appears or changes, not on each frame it stays up.
        if (revolverTip != 0 && revolverTip != skillBars().revolverTooltipLogged)
            SessionLogPrintf("skills: revolver cell shows the tooltip of skill %u level %u", tip.skillId, tip.level);
        // Storing the zero as well means that leaving the cell and coming back to it is logged
        // again.
        skillBars().revolverTooltipLogged = revolverTip;
    }
    // Whole milliseconds, so 2,500,000,000 ns become 2500. The 32-bit form handed to some calls
    // below wraps after about 49.7 days, while the effect bar also gets the full 64-bit value.
    const std::uint64_t nowMs = static_cast<std::uint64_t>(links_.context.nowNanoseconds() / 1'000'000);
    const std::array<std::int32_t, 2> barOrigin = effectBarOrigin();
    // The callback may be unset, which counts the same as no item being used.
    const std::optional<ItemCastTimes> itemCast = frame.itemCastTimes ? frame.itemCastTimes() : std::nullopt;
    snapshot.effectBar =
        BuildEffectBarView(frame.ownSkills, static_cast<std::uint32_t>(nowMs), nowMs, barOrigin, itemCast);
    // The cast bar is put down to an item only if it is shown, no skill is being cast and item
    // times exist. The last condition also makes it valid to read itemCast in the log line.
    const bool itemCastShown = snapshot.effectBar.castShown && !frame.ownSkills.casting && itemCast;
    if (itemCastShown && !itemCastShown_)
        SessionLogPrintf("skills: the cast bar shows an item's use of %u ms", itemCast->duration);
    // Remembers this frame's answer, so the log line above appears at the start of an item's use
    // and not again until the bar has stopped showing one.
    itemCastShown_ = itemCastShown;
    // Else an effect icon under the pointer shows its skill's tooltip with the time left.
    if (!snapshot.skillWindow.tooltip.shown)
        snapshot.skillWindow.tooltip =
            EffectBarTooltip(frame.ownSkills, static_cast<std::uint32_t>(nowMs), pointer.pointer[0],
                             pointer.pointer[1], barOrigin, width, pointer.viewportHeight, messages);
    // The left button is down while a press of the window's cell lasts.
    snapshot.basicActions =
        QuickSlotPagesFrame(frame.skillBars.basicActionsWindow, pointer.pointer[0], pointer.pointer[1],
                            frame.skillBars.basicActionsWindow.draggedCell != kNoBasicActionCell, width);
}

// Fills the menu bar, the companion panel and the quick-slot views. The order matters in the
// second half: places first, then cell contents, then the marks for presses, and last the removal
// of key labels.
void SkillBarsWiring::fillHudWindows(UiFrameSnapshot& snapshot)
{
    if (!world()->inWorld())
        return;
    WorldState* state = world()->worldState();
    if (state == nullptr)
        return;
    const SkillBarsFrame& frame = world()->frame;
    MainMenuBarView& menu = snapshot.mainMenuBar;
    menu.shown = true;
    menu.offset = {hudMenu_.offsetX, hudMenu_.offsetY};
    menu.hoveredButton = hudMenu_.hoverButton;
    menu.pressedButton = hudMenu_.pressedButton;
    // The inventory is copied whole under the lock, so all cells below are drawn from one
    // consistent state and the mutex is free again while the views are built.
    AuthoritativeInventory inventory;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        menu.experience = state->ownStatus.experience;
        menu.levelStart = state->ownStatus.experienceFloor;
        menu.levelEnd = state->ownStatus.experienceCeiling;
        inventory = state->inventory;
    }
    // The buttons of windows of their own light while those are open; the item mall, actions,
    // quests, travel and market buttons never do.
    menu.openFlags[1] = frame.statWindow.open ? 1 : 0;
    menu.openFlags[2] = world()->items.sheetOpen() ? 1 : 0;
    menu.openFlags[3] = frame.skillBars.skillWindow.open ? 1 : 0;
    menu.openFlags[7] = links_.optionsWindow() && links_.optionsWindow()->isOpen() ? 1 : 0;
    menu.openFlags[9] = frame.battlefieldWindow.open ? 1 : 0;
    menu.openFlags[10] = links_.rewards.rewards().rewardCenter.open ? 1 : 0;
    menu.openFlags[12] = world()->ascensionShown() ? 1 : 0;
    menu.openFlags[13] = links_.rewards.hub().state.open ? 1 : 0;

    // The own shoulder companion's panel, with its kind's code on the badge.
    const CompanionStatusView companion = world()->companionStatus();
    CompanionPanelView& panel = snapshot.companionPanel;
    panel.visible = companion.visible != 0;
    panel.ready = companion.ready != 0;
    panel.pending = companion.pending != 0;
    // A companion of no known kind gives a null pointer here, and the badge code is then empty.
    const CompanionKind* kind = FindCompanionKind(world()->companion.status().companion);
    panel.code = kind != nullptr ? kind->code : std::u16string();
    panel.name = companion.name;
    panel.ability = companion.ability;
    panel.description = companion.description;
    panel.status = companion.status;
    panel.restRemaining = companion.restRemaining;
    panel.restTotal = companion.restTotal;

    const SkillBarsPointer pointer = routing();
    // The bars, the potion cells and the revolver take their places once the client area has a size.
    skillBars().place({pointer.viewportWidth, pointer.viewportHeight, links_.context.configPath()},
                      frame.quickSlots);
    // An item cell shows the cooldown of the bag cell it stands for.
    const ItemCooldownView itemCooling = world()->items.itemCooldowns();
    // Builds the view of one cell for the bars, the revolver and the potions alike, so an item
    // looks the same wherever it is placed. It captures locals by reference and must not outlive
    // this function.
    const auto cellContents = [&](const QuickSlotCell& cell)
    {
        QuickSlotCellView view = QuickSlotCellContents(cell, frame.ownSkills, inventory);
        if (view.content == QuickSlotContent::Item)
        {
            // For an item cell, kind is the bag group and id the slot within it. If a group had 24
            // slots, kind 2 and id 5 would give index 2 * 24 + 5 = 53. Other cells use id for a
            // skill or an action, so this lookup must stay behind the Item check.
            const ItemCooldownCell& cooling = itemCooling[cell.kind * AuthoritativeInventory::kSlotsPerGroup + cell.id];
            view.cooldownTotal = cooling.total;
            view.cooldownRemaining = cooling.remaining;
        }
        return view;
    };
    if (skillBars().quickSlotLayout)
    {
        // Replaces the whole quickSlotFrames view, so it has to run before the revolver and potion
        // parts are filled in below; later it would erase them.
        snapshot.quickSlotFrames = BuildQuickSlotFramesView(frame.quickSlots, frame.ownSkills, inventory, *skillBars().quickSlotLayout);
        // The bar cells are written again through cellContents to add the item cooldowns.
        // barPage(b) gives the page a bar currently shows, so the cells follow a page change.
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t i = 0; i < kQuickBarCells; ++i)
                snapshot.quickSlotFrames.bars[b].cells[i] = cellContents(frame.quickSlots.cell(frame.quickSlots.barPage(b), i));
        FillQuickBarKeyLabels(snapshot.quickSlotFrames, links_.hotkeys());
        // Bar 0's plus button: a minus once all three bars show.
        snapshot.quickSlotFrames.bars[0].lockButton = true;
        // One extra bar alone is not enough: with only the first shown this stays false and the
        // button remains a plus.
        snapshot.quickSlotFrames.bars[0].locked = skillBars().quickSlotLayout->firstExtraShown && skillBars().quickSlotLayout->secondExtraShown;
    }
    // The revolver has its own placed flag and is filled independently of the bar layout.
    if (frame.skillBars.revolverPlaced)
    {
        const RevolverPanel& panel = frame.skillBars.revolver;
        RevolverView& view = snapshot.quickSlotFrames.revolver;
        view.shown = true;
        view.x = panel.x;
        view.y = panel.y;
        view.width = panel.width;
        view.height = panel.height;
        view.vertical = panel.vertical;
        view.expanded = panel.expanded;
        view.page = panel.page;
        view.current = panel.current;
        // The current cell lights while R is held or the left button that fired it stays down
        // on it (not while typing or with left Alt, which turns pages).
        const auto held = [this](std::uint32_t key)
        { return links_.windows && links_.windows->keyState(key) < 0; };
        const RevolverRect use = RevolverUseArea(panel);
        // Turns the pointer into coordinates inside the use area. With the panel at 100, the area
        // 5 further in and the pointer at 130, px is 25.
        const std::int32_t px = pointer.pointer[0] - panel.x - use.x, py = pointer.pointer[1] - panel.y - use.y;
        // Both edges count, so an area 40 wide accepts px from 0 to 40.
        const bool onUse = px >= 0 && px <= use.w && py >= 0 && py <= use.h;
        // The fired mark is set by a press and cleared in quickSlotInput's release branch, which
        // ends the light for the mouse. While the button stays down, moving off the area also puts
        // the light out.
        view.currentLit = !world()->chatInputOpen() && !held(platform::VK_LMENU) &&
                          (held('R') || (frame.skillBars.revolverPointer.fired && onUse));
        // Gives three indices into the revolver's page, not the cells themselves; RevolverCell
        // resolves each of them to its quick-slot cell.
        const std::array<std::size_t, 3> shown = RevolverShownCells(panel, frame.quickSlots);
        for (std::size_t k = 0; k < shown.size(); ++k)
            view.shownCells[k] = cellContents(RevolverCell(frame.quickSlots, panel, shown[k]));
        // The number of cells comes from the page itself, and only that many entries of pageCells
        // are filled here. It must not exceed the size of that array.
        view.pageCellCount = static_cast<std::size_t>(RevolverPageSize(panel, frame.quickSlots));
        for (std::size_t i = 0; i < view.pageCellCount; ++i)
            view.pageCells[i] = cellContents(RevolverCell(frame.quickSlots, panel, i));
    }
    if (skillBars().potionPanel)
    {
        PotionCellsView& potions = snapshot.quickSlotFrames.potions;
        potions.shown = true;
        potions.x = (*skillBars().potionPanel)[0];
        potions.y = (*skillBars().potionPanel)[1];
        // These labels are fixed and must match the keys read into potionKeys further down.
        potions.keyLabels = {u"Z", u"X"};
        for (std::size_t i = 0; i < potions.cells.size(); ++i)
            potions.cells[i] = cellContents(frame.quickSlots.potions[i]);
    }
    if (skillBars().quickSlotLayout)
    {
        // The cells light by their presses and keys; a press turned drag follows the pointer.
        const auto held = [this](std::uint32_t key)
        { return key != 0 && links_.windows && links_.windows->keyState(key) < 0; };
        QuickSlotKeysHeld keys;
        std::array<std::uint8_t, 10> barOneKeys{};
        // Takes ten consecutive entries of the hotkey table, so the table must reach at least ten
        // places past kFirstAddKeySlot. The pageKey branch of quickSlotInput reads the same range,
        // which keeps the lit cells in step with the keys that use them.
        std::copy_n(links_.hotkeys().begin() + kFirstAddKeySlot, barOneKeys.size(), barOneKeys.begin());
        for (std::size_t i = 0; i < kQuickBarCells; ++i)
        {
            // In the standard scan codes the digit row starts at 2: cell 0 gives code 2, the key
            // 1, and cell 9 gives code 11, the key 0. Going by scan code ties the cells to the
            // keys' positions and not to a layout's characters.
            keys.digits[i] = held(platform::VirtualKeyForScanCode(static_cast<std::uint8_t>(2 + i)));
            // An entry of 0 means that no key is bound, and it is skipped before any translation.
            // The array has ten places, so kQuickBarCells must not be larger than that.
            keys.barOneKeys[i] = barOneKeys[i] != 0 && held(platform::VirtualKeyForScanCode(barOneKeys[i]));
        }
        keys.potionKeys = {held('Z'), held('X')};
        keys.leftCtrl = held(platform::VK_LCONTROL);
        keys.leftAlt = held(platform::VK_LMENU);
        keys.chatActive = world()->chatInputOpen();
        // Stays empty when there is no potion panel, just as when the pointer is beside its cells.
        const std::optional<std::size_t> potionUnder =
            skillBars().potionPanel ? PotionCellAt(*skillBars().potionPanel, pointer.pointer[0], pointer.pointer[1]) : std::nullopt;
        // Works on the finished views, so it must follow all the code above that writes cell
        // contents.
        MarkQuickSlotPresses(snapshot.quickSlotFrames, frame.quickSlots, frame.ownSkills, inventory,
                             {frame.skillBars.quickBarsPointer, frame.skillBars.potionPointer, frame.skillBars.revolverPointer, frame.skillBars.revolver}, keys,
                             potionUnder, pointer.pointer[0], pointer.pointer[1]);
    }
    // "Show keybind text" off: the cells carry no key labels.
    if (links_.optionsWindow() && !links_.optionsWindow()->appliedGame().singles.showKeyBindText)
    {
        // Done last because the labels are set further up. Without an options window the condition
        // above fails and the labels stay.
        for (QuickBarView& bar : snapshot.quickSlotFrames.bars)
            bar.keyLabels = {};
        snapshot.quickSlotFrames.potions.keyLabels = {};
    }
    // A bag item's cell shows the item's tooltip, drawn just over the bars.
    if (skillBars().quickSlotLayout)
        snapshot.itemTooltips[0] = QuickSlotItemTooltip(
            world()->items, frame.quickSlots, skillBars().places(),
            skillBars().potionPanel ? &*skillBars().potionPanel : nullptr, pointer.pointer[0], pointer.pointer[1]);
}

// Handles the skill window and, on a right click, the effect bar. The world must exist, as its
// frame is used directly.
bool SkillBarsWiring::skillWindowInput(SkillBarsInput which, const SkillBarsEvent& args)
{
    SkillBarsFrame& frame = world()->frame;
    // The pointer's space: the window's client area.
    const std::int32_t width = routing().viewportWidth;
    switch (which)
    {
    case SkillBarsInput::mouseDown:
    {
        // Kept so that a tab switch made inside the mouse handler can be noticed afterwards; it
        // serves the log only.
        const std::uint8_t tabBefore = frame.skillBars.skillWindow.tab;
        const bool taken =
            SkillWindowMouseDown(frame.skillBars.skillWindow, frame.ownSkills, ownSkillPoints(), args.x, args.y, width);
        if (frame.skillBars.skillWindow.tab != tabBefore)
        {
            std::size_t shown = 0, learnable = 0;
            for (const SkillRowView& row : SkillWindowEntries(frame.ownSkills, ownSkillPoints(), frame.skillBars.skillWindow))
            {
                // Rows marked hidden are left out of the first count, so 12 rows with 2 hidden are
                // logged as 10. The second count goes by canLearn alone.
                shown += row.hidden ? 0 : 1;
                learnable += row.canLearn ? 1 : 0;
            }
            SessionLogPrintf("skills: skill window tab %u: %zu skills, %zu to learn with %u points",
                             frame.skillBars.skillWindow.tab + 1u, shown, learnable, ownSkillPoints());
        }
        if (frame.skillBars.skillWindow.lockedTabPressed)
        {
            // The flag is a one-time signal and is cleared even when another box is up. In that
            // case the notice is dropped, not shown later.
            frame.skillBars.skillWindow.lockedTabPressed = false;
            if (links_.context.frontEnd().characterBox == kBoxNone)
            {
                links_.context.frontEnd().ReleaseMouseCapture();
                links_.context.frontEnd().characterBox = kSkillTabLockedBox;
                links_.context.frontEnd().boxText.clear(); // the message table's notice of its kind
                SessionLogPrintf("skills: the fourth tab is locked");
            }
        }
        return taken;
    }
    case SkillBarsInput::mouseUp:
    {
        const bool wasOpen = frame.skillBars.skillWindow.open;
        std::optional<SkillLearnChoice> learn;
        std::optional<SkillDragEnd> dragEnd;
        // Besides the return value, the release can fill two results: learn for a completed press
        // of a learn button, and dragEnd for a skill let go after being picked up.
        const bool taken = SkillWindowMouseUp(frame.skillBars.skillWindow, frame.ownSkills, ownSkillPoints(), args.x, args.y,
                                              width, learn, dragEnd);
        if (wasOpen && !frame.skillBars.skillWindow.open)
            SessionLogPrintf("skills: skill window closed");
        if (learn)
            offerSkillLearn(*learn);
        // A release marked use fires the skill at once. Otherwise the release point decides where
        // the skill is put, provided the bars have a layout.
        if (dragEnd && dragEnd->use)
        {
            if (WorldState* state = world()->worldState())
                frame.useSkill(*state, dragEnd->skillId,
                               static_cast<std::uint32_t>(links_.context.nowNanoseconds() / 1'000'000));
        }
        else if (dragEnd && skillBars().quickSlotLayout)
        {
            QuickBarPlaces places = skillBars().places();
            // The bars are tried first and the revolver gets the drop only if they refuse it, so
            // one drop never fills a cell on both.
            if (AssignQuickSlot(frame.quickSlots, places, dragEnd->x, dragEnd->y, kQuickSlotSkill, dragEnd->skillId))
            {
                // Looked up for the log alone; bar and cell are counted from 0 in the code and
                // from 1 in the text.
                const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, dragEnd->x, dragEnd->y);
                if (spot && spot->cell)
                    SessionLogPrintf("skills: skill %u put on quick-slot bar %zu cell %zu", dragEnd->skillId,
                                     spot->bar + 1, *spot->cell + 1);
            }
            else
                skillBars().dropOnRevolver(frame.quickSlots, dragEnd->x, dragEnd->y, kQuickSlotSkill, dragEnd->skillId);
        }
        return taken;
    }
    case SkillBarsInput::wheel:
        // The number of rows is worked out anew for each wheel event from the current tab and
        // points, since the list being scrolled can change with either.
        return SkillWindowWheel(frame.skillBars.skillWindow, SkillWindowEntries(frame.ownSkills, ownSkillPoints(), frame.skillBars.skillWindow).size(), args.delta, args.x,
                                args.y, width);
    case SkillBarsInput::rightDown:
    {
        // A right click on an own effect that may be ended early.
        WorldState* state = world()->worldState();
        const std::uint32_t nowMs = static_cast<std::uint32_t>(links_.context.nowNanoseconds() / 1'000'000);
        if (state == nullptr)
            return false;
        // Uses the same origin as the drawn effect bar. No key means that the point is not on an
        // effect that can be ended, and the click is left untaken.
        if (const std::optional<std::uint32_t> key =
                EffectBarCancelKey(frame.ownSkills, nowMs, args.x, args.y, effectBarOrigin()))
            return frame.cancelOwnEffect(*state, *key, nowMs);
        return false;
    }
    default:
        return false;
    }
}

// Uses the world and its state directly, so it may be called only while both exist. A press marks
// a cell, moves drag it, and the release either assigns it or reports an action to run.
bool SkillBarsWiring::basicActionsInput(SkillBarsInput which, const SkillBarsEvent& args)
{
    SkillBarsFrame& frame = world()->frame;
    WorldState& state = *world()->worldState();
    QuickSlotPageWindow& window = frame.skillBars.basicActionsWindow;
    const SkillBarsPointer pointer = routing();
    switch (which)
    {
    case SkillBarsInput::mouseDown:
    {
        // Held, asleep or pushed alike: the cell is refused while the character is not its own.
        const QuickSlotPagesPress press = PressQuickSlotPages(
            window, args.x, args.y, pointer.viewportWidth, ControlEffectActive(frame.ownSkills.movementLock));
        // The refusal is put among the character's chat lines; whether the press counts as taken
        // is still the window's own answer.
        if (press.refused)
            frame.ownSkills.chatLines.push_back({kControlEffectRefusalMessage, 31, {}});
        return press.taken;
    }
    case SkillBarsInput::mouseMove:
        DragQuickSlotPages(window, args.x, args.y);
        return false;
    case SkillBarsInput::mouseUp:
    {
        const bool wasOpen = window.open;
        // Called back by ReleaseQuickSlotPages with the drop point, so that the window need not
        // know about bars or the revolver. It returns true when one of them accepted the action.
        const AssignActionCell assign = [&](std::int32_t x, std::int32_t y, std::uint8_t cell)
        {
            if (!skillBars().quickSlotLayout)
                return false;
            const QuickBarPlaces places = skillBars().places();
            const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
            // When the bars refuse the drop, the revolver's answer becomes the result of the
            // callback.
            if (!AssignQuickSlot(frame.quickSlots, places, x, y, kQuickSlotAction, cell))
                return skillBars().dropOnRevolver(frame.quickSlots, x, y, kQuickSlotAction, cell);
            if (spot && spot->cell)
                SessionLogPrintf("skills: basic action %u put on quick-slot bar %zu cell %zu", cell + 1u,
                                 spot->bar + 1, *spot->cell + 1);
            return true;
        };
        std::optional<std::uint16_t> action;
        // Depending on how the press ended, this calls assign for a drop or fills action for a
        // click; the code below acts only on action.
        const bool taken = ReleaseQuickSlotPages(window, args.x, args.y, pointer.viewportWidth, assign, action);
        if (wasOpen && !window.open)
            SessionLogPrintf("skills: basic actions window closed");
        // Sitting and the walk/run toggle wait while the chat line has the keyboard.
        if (action && (*action == 1 || *action == 2) && world()->chatInputOpen())
            SessionLogPrintf("skills: basic action %u ignored while typing", static_cast<unsigned>(*action));
        else if (action && frame.ownSkills.movementLock.held == 0)
        {
            // Reached only while movementLock.held is 0. A click during a hold runs nothing and
            // writes no log line, though the release is still reported as the window decided.
            SessionLogPrintf("skills: basic action %u clicked", static_cast<unsigned>(*action));
            frame.RunBasicAction(state, *action);
        }
        return taken;
    }
    default:
        return false;
    }
}

// Gathers the viewport size and the pointer, both in client area coordinates, afresh on each call.
// Callers that need matching values should keep one result.
SkillBarsPointer SkillBarsWiring::routing() const
{
    const auto [width, height] = links_.context.viewport();
    return SkillBarsPointer{width, height, links_.context.pointer()};
}

// Needs a world. It hands out a changeable reference although the method is const, because the
// bars belong to the world's frame and not to this object.
WorldSkillBars& SkillBarsWiring::skillBars() const
{
    return world()->frame.skillBars;
}

// Serves the bars, the revolver and the potion panel, which can lie close together, so the order
// of the tests in each branch decides who gets an event. Nothing is taken before the bars have a
// layout.
bool SkillBarsWiring::quickSlotInput(SkillBarsInput which, const SkillBarsEvent& args)
{
    if (!world() || !skillBars().quickSlotLayout)
        return false;
    SkillBarsFrame& frame = world()->frame;
    WorldState& state = *world()->worldState();
    // A working copy. Changes made to it by the helpers below are lost unless they are written
    // back, as the pageKey and mouseMove branches do.
    QuickBarPlaces places = skillBars().places();
    const std::uint32_t nowMs = static_cast<std::uint32_t>(links_.context.nowNanoseconds() / 1'000'000);
    // Keys, left clicks and right clicks on a bar cell all go through here, so the rule about
    // typing holds for each of them.
    const auto use = [&](const QuickBarUse& cell)
    {
        // Sitting and the walk/run toggle wait while the chat line is being typed in.
        const QuickSlotCell& slot = frame.quickSlots.cell(cell.page, cell.cell);
        // Slot ids count from 0 and action numbers from 1, so ids 0 and 1 are the actions 1 and 2
        // that basicActionsInput holds back in the same way.
        if (slot.used && slot.kind == kQuickSlotAction && slot.id < 2 && world()->chatInputOpen())
        {
            SessionLogPrintf("skills: basic action %u ignored while typing", slot.id + 1u);
            return;
        }
        frame.useQuickSlot(state, cell.page, cell.cell, nowMs);
    };
    switch (which)
    {
    case SkillBarsInput::pageKey:
    {
        // The bars' keys: digits, page keys, the extra bars' keys and Shift/Ctrl forms.
        const auto held = [this](std::uint32_t key)
        { return links_.windows && links_.windows->keyState(key) < 0; };
        // Either Shift key counts, but only the left Ctrl and the left Alt.
        const QuickSlotKeyModifiers modifiers{held(platform::VK_SHIFT), held(platform::VK_LCONTROL),
                                              held(platform::VK_LMENU)};
        std::array<std::uint8_t, 10> barOneKeys{};
        std::copy_n(links_.hotkeys().begin() + kFirstAddKeySlot, barOneKeys.size(), barOneKeys.begin());
        // The revolver is asked before the bars, so a key that fires it is not also read as a bar
        // key. With left Alt down it is passed over here, as those combinations belong to the
        // altKey branch.
        if (frame.skillBars.revolverPlaced && !modifiers.leftAlt &&
            HandleRevolverKey(frame.skillBars.revolver, frame.quickSlots, args.keyCode, false) == RevolverKey::fire)
        {
            // R fires the revolver's current cell; under a control effect the use tells 487.
            frame.useRevolverSkill(state, nowMs);
            return true;
        }
        const QuickSlotKeyResult key = HandleQuickSlotKey(frame.quickSlots, places, args.keyCode, modifiers, barOneKeys);
        if (key.shownChanged)
        {
            // The helper changed only the local copy of the places; this line carries the new
            // state of the second bar into the lasting layout.
            skillBars().quickSlotLayout->firstExtraShown = places[1].shown;
            SessionLogPrintf("skills: quick-slot bar 2 %s", places[1].shown ? "shown" : "hidden");
        }
        if (key.use)
        {
            SessionLogPrintf("skills: quick-slot key uses page %zu cell %zu", key.use->page, key.use->cell + 1);
            use(*key.use);
        }
        // A key can be taken without using a cell, for instance when it only shows or hides a bar.
        return key.taken;
    }
    case SkillBarsInput::altKey:
    {
        // Left Alt with R or 1..4: the revolver from its first cell, on that page.
        if (!frame.skillBars.revolverPlaced || !(links_.windows && links_.windows->keyState(platform::VK_LMENU) < 0) ||
            frame.ownSkills.movementLock.held != 0)
            return false;
        // The last argument tells the helper that Alt is down. Any answer but a change leaves the
        // key untaken.
        if (HandleRevolverKey(frame.skillBars.revolver, frame.quickSlots, args.keyCode, true) != RevolverKey::changed)
            return false;
        SessionLogPrintf("skills: revolver shows page %u from its first cell", frame.skillBars.revolver.page + 1u);
        return true;
    }
    case SkillBarsInput::mouseDown:
        // The bars have first claim on a press, then the revolver, then the potion panel; a press
        // that one of them takes is not offered to the next.
        if (PressQuickSlotBars(frame.skillBars.quickBarsPointer, frame.quickSlots, places, args.x, args.y))
            return true;
        if (frame.skillBars.revolverPlaced)
        {
            // One press may report a shot, a button action and whether it was taken. All three are
            // looked at before the branch can return.
            const RevolverPress press = PressRevolver(frame.skillBars.revolverPointer, frame.quickSlots, frame.skillBars.revolver, args.x,
                                                      args.y, frame.ownSkills.movementLock.held != 0);
            if (press.fire)
                frame.useRevolverSkill(state, nowMs);
            if (press.action)
            {
                RunRevolverAction(frame.skillBars.revolver, frame.quickSlots, *press.action);
                SessionLogPrintf("skills: revolver button %zu: page %u cell %d, %s, %dx%d", *press.action,
                                 frame.skillBars.revolver.page + 1u, frame.skillBars.revolver.current + 1,
                                 frame.skillBars.revolver.expanded ? "expanded" : "collapsed", frame.skillBars.revolver.width,
                                 frame.skillBars.revolver.height);
            }
            if (press.taken)
                return true;
        }
        // Without a potion panel the press is left untaken, and the panel is not touched.
        return skillBars().potionPanel && PressPotionPanel(frame.skillBars.potionPointer, frame.quickSlots, *skillBars().potionPanel, args.x, args.y,
                                                frame.ownSkills.movementLock.held != 0);
    case SkillBarsInput::mouseMove:
    {
        if (frame.skillBars.revolverPlaced)
            DragRevolver(frame.skillBars.revolverPointer, frame.skillBars.revolver, frame.quickSlots, args.x, args.y,
                         routing().viewportWidth, routing().viewportHeight);
        if (skillBars().potionPanel)
            DragPotionPanel(frame.skillBars.potionPointer, *skillBars().potionPanel, args.x, args.y,
                            routing().viewportWidth, routing().viewportHeight);
        // Read before the drag call, which is given the pointer state and may change it.
        const bool grabbed = frame.skillBars.quickBarsPointer.grabbed;
        DragQuickSlotBars(frame.skillBars.quickBarsPointer, places, args.x, args.y, routing().viewportWidth,
                          routing().viewportHeight);
        // Writes the moved places back from the local copy. Without this a dragged bar would
        // return to its old place at the next event.
        if (grabbed)
            skillBars().keepBarPlaces(places);
        return false;
    }
    case SkillBarsInput::mouseUp:
    {
        // An item carried out of the bag window goes onto the bar under the point; off the bars
        // the bag window's release decides where it goes.
        if (world()->items.holding())
            return AssignCarriedItemToQuickSlots(world()->items, state, frame.quickSlots,
                                                 frame.skillBars.potionPointer, places,
                                                 skillBars().potionPanel ? &*skillBars().potionPanel : nullptr, args.x, args.y);
        // The press that fired has ended, so the light on the current cell stops depending on it.
        // This comes after the carried item's early return above.
        frame.skillBars.revolverPointer.fired = false;
        // A press begun on a bar's own button ends here in every case, even if the pointer has
        // left the button and nothing is done.
        if (frame.skillBars.quickBarsPointer.orientationPressed || frame.skillBars.quickBarsPointer.plusPressed)
        {
            std::size_t bar = 0;
            // The helper fills bar with the bar whose button was completed. That value is used
            // only for turning; the plus button acts on the layout as a whole.
            const QuickBarButton button = ReleaseQuickBarButtons(frame.skillBars.quickBarsPointer, places, args.x, args.y, bar);
            if (button == QuickBarButton::orientation)
                skillBars().turnBar(bar, routing().viewportWidth, routing().viewportHeight);
            else if (button == QuickBarButton::plus)
                skillBars().showNextExtraBars();
            if (button != QuickBarButton::none && links_.context.audio())
                links_.context.audio()->playUiSound(0, 1.0f);
            return true;
        }
        if (frame.skillBars.revolverPointer.pressed || frame.skillBars.revolverPointer.grabbed)
        {
            // Saved before the release call, which receives the pointer state and may reset it;
            // the log line after it still needs the answer.
            const bool grabbed = frame.skillBars.revolverPointer.grabbed;
            const bool taken = ReleaseRevolver(frame.skillBars.revolverPointer, frame.quickSlots, places, frame.skillBars.revolver,
                                               args.x, args.y);
            if (grabbed)
                SessionLogPrintf("skills: revolver placed at %d,%d", frame.skillBars.revolver.x, frame.skillBars.revolver.y);
            return taken;
        }
        if (skillBars().potionPanel && (frame.skillBars.potionPointer.pressed || frame.skillBars.potionPointer.grabbed))
        {
            // Filled by the release call when it amounts to using a cell. A release that only ends
            // a drag leaves it empty and nothing is drunk.
            std::optional<std::size_t> potion;
            const bool taken = ReleasePotionPanel(frame.skillBars.potionPointer, frame.quickSlots, places, *skillBars().potionPanel, args.x,
                                                  args.y, potion);
            if (potion)
                frame.usePotionCell(state, *potion);
            return taken;
        }
        // Both values are saved before ReleaseQuickSlotBars gets the pointer state, for the
        // placement log further down.
        const bool grabbed = frame.skillBars.quickBarsPointer.grabbed;
        const std::size_t grabbedBar = frame.skillBars.quickBarsPointer.grabbedBar;
        std::optional<QuickBarUse> clicked;
        // A bar cell dropped on the potion panel stays; a potion's bag cell moves into the potion
        // cell under the point.
        const QuickBarPanelDrop onPanels = [&](std::size_t page, std::size_t cell, std::int32_t x, std::int32_t y)
        {
            // The revolver is tried before the potion panel. Returning true tells the bar's
            // release that the cell has found its place.
            if (frame.skillBars.revolverPlaced && DropBarCellOnRevolver(frame.quickSlots, frame.skillBars.revolver, page, cell, x, y))
            {
                SessionLogPrintf("skills: quick-slot cell dropped on the revolver");
                return true;
            }
            if (!skillBars().potionPanel)
                return false;
            // Copied inside its own short scope, so the drop below runs without holding the
            // state's mutex.
            InventorySnapshot inventory{};
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                inventory = state.inventory.groups;
            }
            // The predicate passed in limits what the potion cells accept to item types of a
            // potion category.
            const bool onPanel = DropBarCellOnPotionPanel(
                frame.skillBars.potionPointer, frame.quickSlots, *skillBars().potionPanel, page, cell, x, y, inventory,
                [](std::uint8_t type) { return IsPotionCellCategory(ItemKindOfType(type)); });
            if (onPanel)
                SessionLogPrintf("skills: quick-slot cell dropped on the potion panel");
            return onPanel;
        };
        // The callback above runs inside this call, so by the time it returns a dropped cell has
        // been dealt with and clicked is set only for a use.
        const bool taken =
            ReleaseQuickSlotBars(frame.skillBars.quickBarsPointer, frame.quickSlots, places, args.x, args.y, clicked, onPanels);
        if (grabbed)
            SessionLogPrintf("skills: quick-slot bar %zu placed at %d,%d", grabbedBar + 1, places[grabbedBar].x,
                             places[grabbedBar].y);
        // The use comes after the release has been worked through, so it starts with the pointer
        // state already settled.
        if (clicked)
            use(*clicked);
        return taken;
    }
    case SkillBarsInput::rightDown:
        // A bar cell under the point is used first. The potion test below also requires that the
        // point is on no bar, so a bar lying over the panel keeps its clicks even where nothing
        // was used.
        if (const std::optional<QuickBarUse> cell = QuickSlotRightClick(frame.quickSlots, places, args.x, args.y))
        {
            use(*cell);
            return true;
        }
        // A potion cell drinks on a right click, paced like its key.
        if (skillBars().potionPanel && !QuickSlotBarAt(places, args.x, args.y) && frame.ownSkills.movementLock.held == 0)
            if (const std::optional<std::size_t> potion = PotionCellAt(*skillBars().potionPanel, args.x, args.y))
                return frame.usePotionKey(state, *potion, nowMs);
        return false;
    default:
        return false;
    }
}

} // namespace native
