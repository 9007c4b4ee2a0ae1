/*
 * Draws the HUD's elements from the frame's snapshot, one drawElement call for each element and
 * instance. The switch sends an element to its own method or on to the fallback hooks, and
 * everything goes through one Frame that carries the command list, the snapshot and the screen
 * size. Most methods first need the toolkit and a view that is shown. The members ending in
 * Shown_, Drawn_ and the like remember what the previous call drew; they serve the session log,
 * which is told of changes and not of every frame.
 */
#include "client/ui/modern/windows/modern_hud_windows.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/windows/community_window.h"
#include "client/ui/modern/windows/companion_panel.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/ui/modern/windows/hud_search_drawing.h"
#include "client/ui/modern/windows/online_reward_panel.h"
#include "client/ui/modern/windows/quest_tracker_drawing.h"
#include "client/ui/modern/windows/quick_slot_frames.h"
#include "client/ui/modern/windows/reward_windows_drawing.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/codepage.h"

#include <optional>

namespace native
{

// The fallback may be null; elements that are passed on then draw nothing.
ModernHudWindows::ModernHudWindows(SceneRenderer& renderer, InterfaceWindowHooks* fallback)
    : renderer_(renderer), fallback_(fallback)
{
}

// Looked up on each call and not stored, so it follows the renderer's current interface. The
// result is null when there is none or when it is of another type, and callers must test for that.
ModernToolkit* ModernHudWindows::toolkit() const
{
    return dynamic_cast<ModernToolkit*>(renderer_.gpu().modernInterface);
}

// Gives the fallback the frame's own list, which is the batch when there is one, so its shapes
// keep their place among those of the same element.
void ModernHudWindows::passOn(InterfaceElement element, const Frame& frame)
{
    if (fallback_ != nullptr)
        fallback_->drawElement(element, frame.instance, frame.list, frame.snapshot, frame.width, frame.height);
}

void ModernHudWindows::drawElement(InterfaceElement element, std::uint8_t instance, platform::gpu::CommandList& list,
                                   const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height)
{
    // The element's shapes are gathered into as few draws as their order allows.
    std::optional<UiQuadBatchList> batch;
    // Without a toolkit the optional stays empty and the element draws straight to the given list.
    if (ModernToolkit* modern = toolkit())
        batch.emplace(*modern, list);
    // The frame refers to the list and does not copy it, so the batch has to be declared before it
    // and live until the element is done. The cast gives both branches the same type, so that the
    // choice yields a reference.
    const Frame frame{instance, batch ? static_cast<platform::gpu::CommandList&>(*batch) : list, snapshot, width,
                      height};
    using E = InterfaceElement;
    // An element with a case of its own reaches the fallback only where its method calls passOn,
    // as the game hub and the battlefield automation do. A new element without a case goes to the
    // fallback by default. Instances of ModernHudElement other than 0 draw nothing here.
    switch (element)
    {
    case E::MainMenuBar:
        return drawMainMenuBar(frame);
    case E::QuickSlotBars:
        return drawQuickSlotBars(frame);
    case E::LiveWindow:
        return drawLiveWindow(frame);
    case E::ChatWindow:
        return drawChatWindow(frame);
    case E::Community:
        return drawCommunityWindow(frame);
    case E::GameHub:
        return drawRewardWindows(frame);
    case E::RewardCenter:
        DrawRewardWindow(renderer_, frame.list, snapshot.rewards, RewardWindowPart::RewardCenter, width, height);
        return;
    case E::WeaponSkins:
        DrawRewardWindow(renderer_, frame.list, snapshot.rewards, RewardWindowPart::WeaponSkins, width, height);
        return;
    case E::LootWheel:
        DrawRewardWindow(renderer_, frame.list, snapshot.rewards, RewardWindowPart::LootWheel, width, height);
        return;
    case E::ModernHudSecond:
        return drawRotationGive(frame);
    case E::QuestsWindow:
        return drawQuestTracker(frame);
    case E::OnlineReward:
        return drawOnlineReward(frame);
    case E::BattlefieldAutomation:
        // The feature windows of the original layout, then the search box over them.
        passOn(element, frame);
        return drawSearchBox(frame);
    case E::ModernHudElement:
        // The first of the six is the shoulder companion's panel.
        if (instance == 0)
            drawCompanionPanel(frame);
        return;
    default:
        return passOn(element, frame);
    }
}

// The banner depends on the bar: it is drawn only while the bar's view is shown, and it takes its
// remaining time from that view. On an early return the remembered states stay as they were, so
// hiding the bar and showing it again does not log the bar a second time.
void ModernHudWindows::drawMainMenuBar(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const MainMenuBarView& view = frame.snapshot.mainMenuBar;
    if (modern == nullptr || !view.shown)
        return;
    // The level-reached banner first, the bar over it.
    if (frame.snapshot.blessingBanner.alpha > 0.0f)
    {
        // Drawn on each frame with some alpha but logged on the first of them only; the flag falls
        // back once the alpha is 0, ready for the next banner.
        DrawBlessingBanner(*modern, &renderer_, frame.list, frame.snapshot.blessingBanner, view.blessingTimeLeftMs,
                           frame.width, frame.height);
        if (!blessingBannerShown_)
            SessionLogPrintf("hud: blessing banner drawn (%u ms of blessing)", view.blessingTimeLeftMs);
        blessingBannerShown_ = true;
    }
    else
        blessingBannerShown_ = false;
    const MenuTooltip tip = DrawMainMenuBar(*modern, &renderer_, frame.list, view, frame.snapshot.mousePosition[0],
                                            frame.snapshot.mousePosition[1], frame.width, frame.height, menuTrails_,
                                            messageText_);
    // Each tooltip is logged once as it comes up, and again when its title or its number of
    // lines changes.
    if (tip.title != menuTooltipTitle_ || tip.lines.size() != menuTooltipLines_)
    {
        // Stored even when the tooltip has gone, so that hovering the same piece again counts as
        // new. A text that changes under the same title and number of lines, such as the
        // blessing's time left, adds no entry.
        menuTooltipTitle_ = tip.title;
        menuTooltipLines_ = tip.lines.size();
        if (!tip.title.empty())
        {
            std::u16string lines;
            // The separator goes before each line but the first, which gives "a | b".
            for (const std::u16string& line : tip.lines)
                lines += (lines.empty() ? u"" : u" | ") + line;
            SessionLogPrintf("hud: menu tooltip %s: %s", WideToUtf8(tip.title).c_str(), WideToUtf8(lines).c_str());
        }
    }
    if (!menuShown_)
        SessionLogPrintf("hud: main menu bar drawn (experience %u of %u..%u)", view.experience, view.levelStart,
                         view.levelEnd);
    menuShown_ = true;
}

// The quick-slot HUD is drawn whenever there is a toolkit, whatever the bars show; the rest of the
// method only feeds the log. The bar itself is logged once, on the first frame in which bar 0 is
// shown, as nothing here clears that flag.
void ModernHudWindows::drawQuickSlotBars(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    if (modern == nullptr)
        return;
    const QuickSlotFramesView& view = frame.snapshot.quickSlotFrames;
    DrawQuickSlotHud(*modern, &renderer_, frame.list, view, frame.snapshot.mousePosition[0],
                     frame.snapshot.mousePosition[1], frame.width, frame.height);
    if (!quickSlotsShown_ && view.bars[0].shown)
    {
        std::size_t filled = 0;
        for (const QuickSlotCellView& cell : view.bars[0].cells)
            filled += cell.content != QuickSlotContent::Empty ? 1 : 0;
        SessionLogPrintf("hud: quick-slot bar drawn at %d,%d (%zu filled cells)", view.bars[0].x, view.bars[0].y,
                         filled);
        quickSlotsShown_ = true;
    }
    // Named as a countdown appears over a cell.
    const std::vector<QuickSlotCellText> countdowns = ListQuickSlotCellTexts(view);
    // Only the step from no countdown to at least one is logged, with the first in the list. A
    // second cell that starts while another still counts adds nothing.
    if (!countdowns.empty() && !countdownShown_)
        SessionLogPrintf("hud: quick-slot cell at %d,%d counts down %s", countdowns.front().x,
                         countdowns.front().y, platform::Utf16ToUtf8(countdowns.front().text).c_str());
    countdownShown_ = !countdowns.empty();
    const RevolverView& revolver = view.revolver;
    // These five values decide whether the revolver is logged again: moving it, resizing it or
    // turning its page does so, a change in its cells does not. Hiding it leaves them stored, so
    // it can come back at the same place and page without an entry.
    const std::array<std::int32_t, 5> revolverPlace{revolver.x, revolver.y, revolver.width, revolver.height,
                                                    revolver.page};
    if (revolver.shown && revolverPlace != revolverDrawn_)
    {
        std::size_t filled = 0;
        // Bounded by the count and by the array, so a count larger than the array cannot read past
        // its end.
        for (std::size_t i = 0; i < revolver.pageCellCount && i < revolver.pageCells.size(); ++i)
            filled += revolver.pageCells[i].content != QuickSlotContent::Empty ? 1 : 0;
        // The page counts from 0 in the view and is logged from 1.
        SessionLogPrintf("hud: revolver drawn at %d,%d (%dx%d, page %u, %zu filled cells)", revolver.x, revolver.y,
                         revolver.width, revolver.height, revolver.page + 1u, filled);
        revolverDrawn_ = revolverPlace;
    }
    // The key hints, told again whenever their number, the third bar's or the revolver's "R" changes.
    const std::vector<QuickSlotKeyHint> hints = ListQuickSlotKeyHints(view);
    // Holds the number of all hints, of those that start with "^" and of those that are exactly
    // "R". The hints "1", "^1" and "R" give 3, 1 and 1.
    std::array<std::size_t, 3> hintCounts{hints.size(), 0, 0};
    for (const QuickSlotKeyHint& hint : hints)
    {
        hintCounts[1] += hint.text.starts_with(u"^") ? 1 : 0;
        hintCounts[2] += hint.text == u"R" ? 1 : 0;
    }
    if (hintCounts != keyHintsDrawn_)
    {
        SessionLogPrintf("hud: quick-slot key hints drawn: %zu (%zu of the third bar, revolver %s)",
                         hintCounts[0], hintCounts[1], hintCounts[2] != 0 ? "R" : "none");
        keyHintsDrawn_ = hintCounts;
    }
}

// The panel counts as shown while it has rows, and it is logged when the first rows appear. Values
// that change afterwards are not logged, and the next entry needs a frame without rows in between.
void ModernHudWindows::drawLiveWindow(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    if (modern == nullptr)
        return;
    const GmLivePanelView& view = frame.snapshot.gmLivePanel;
    DrawGmLivePanel(*modern, &renderer_, frame.list, view, frame.width, frame.height);
    const bool shown = !view.liveRows.empty();
    if (shown && !livePanelShown_)
    {
        std::string rows;
        for (const GmLiveRow& row : view.liveRows)
            rows += (rows.empty() ? "" : "; ") + WideToUtf8(row.label) + " " + WideToUtf8(row.value);
        SessionLogPrintf("gm: live panel drawn at %d,%d: %s", view.livePanelX, view.livePanelY, rows.c_str());
    }
    livePanelShown_ = shown;
}

// Works without asking for the toolkit; both calls share chatDrawing_ instead. The announcements
// go first, so the box lies over them where they meet. The box reports whether it was drawn, and
// that answer is what the log follows.
void ModernHudWindows::drawChatWindow(const Frame& frame)
{
    DrawChatAnnouncements(chatDrawing_, frame.list, frame.snapshot.chatBox, frame.width, frame.height);
    const bool drawn = DrawModernChatBox(chatDrawing_, frame.list, frame.snapshot.chatBox, frame.width, frame.height);
    if (drawn && !chatBoxDrawn_)
        SessionLogPrintf("chat: box drawn");
    chatBoxDrawn_ = drawn;
}

void ModernHudWindows::drawRewardWindows(const Frame& frame)
{
    // The hub first; the reveal popup's dimmer lies over it and over the reward windows, which
    // are drawn in their own turns among the player's windows.
    const bool hub = DrawRaraViv(renderer_, frame.list, frame.snapshot.rewards.raraViv, frame.width, frame.height);
    if (hub && !raraVivShown_)
        SessionLogPrintf("shop: RaraViv drawn at %d,%d", frame.snapshot.rewards.raraViv.x,
                         frame.snapshot.rewards.raraViv.y);
    raraVivShown_ = hub;
    // The fallback's part of the hub goes between the two: over the hub, but under the reveal
    // popup.
    passOn(InterfaceElement::GameHub, frame);
    const RewardWindowsView& views = frame.snapshot.rewards;
    DrawRewardWindow(renderer_, frame.list, views, RewardWindowPart::Reveal, frame.width, frame.height);
    // One bit for each window: 1 the reward center, 2 the weapon skins, 4 the loot wheel, 8 the
    // reveal. The state is read from the views, because the first three are drawn by other calls
    // of drawElement.
    const std::uint8_t shown = static_cast<std::uint8_t>((views.rewardCenter.open ? 1 : 0) |
                                                         (views.weaponSkins.open ? 2 : 0) |
                                                         (views.lootWheel.open ? 4 : 0) | (views.reveal.open ? 8 : 0));
    // Keeps only the bits that are new since the last call. From 1 to 5 leaves 4, so the opened
    // wheel is logged together with the state of all four; from 5 back to 1 leaves 0 and a closed
    // window stays silent.
    if ((shown & ~rewardWindowsShown_) != 0)
        SessionLogPrintf("shop: reward windows drawn (center %d, skins %d, wheel %d, reveal %d)", shown & 1,
                         (shown >> 1) & 1, (shown >> 2) & 1, (shown >> 3) & 1);
    rewardWindowsShown_ = shown;
}

// The drawing function itself decides whether there is a window and returns that, so a new entry
// follows each time the gift window comes back.
void ModernHudWindows::drawRotationGive(const Frame& frame)
{
    const bool drawn =
        DrawRotationGiveWindow(renderer_, frame.list, frame.snapshot.rewards.rotationGive, frame.width, frame.height);
    if (drawn && !rotationGiveShown_)
        SessionLogPrintf("shop: rotation gift drawn at %d,%d", frame.snapshot.rewards.rotationGive.x,
                         frame.snapshot.rewards.rotationGive.y);
    rotationGiveShown_ = drawn;
}

} // namespace native

namespace native
{

void ModernHudWindows::drawCommunityWindow(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const SocialWindowState& view = frame.snapshot.communityWindow;
    if (modern == nullptr || !view.open)
    {
        // Cleared when the window is closed or the toolkit is missing, so each opening is logged
        // once. Changing the page while it stays open adds no entry.
        communityDrawn_ = false;
        return;
    }
    DrawCommunityWindow(*modern, &renderer_, frame.list, view, frame.width, frame.height);
    if (!communityDrawn_)
        SessionLogPrintf("community: window drawn on page %u with %zu rows", static_cast<unsigned>(view.tab),
                         view.rows.size());
    communityDrawn_ = true;
}

} // namespace native

namespace native
{

// Follows the community window: hiding the tracker clears the flag and the next showing is logged.
// Folding it while it is shown is not logged.
void ModernHudWindows::drawQuestTracker(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const QuestTrackerView& view = frame.snapshot.questTracker;
    if (modern == nullptr || !view.shown)
    {
        questTrackerDrawn_ = false;
        return;
    }
    DrawQuestTracker(*modern, &renderer_, frame.list, view, frame.width, frame.height);
    if (!questTrackerDrawn_)
        SessionLogPrintf("quests: tracker drawn at %d,%d with %zu quests%s", view.x, view.y, view.entries.size(),
                         view.folded ? " (folded)" : "");
    questTrackerDrawn_ = true;
}

// Keeps no state between frames and writes nothing to the log, so a hidden view needs no reset.
void ModernHudWindows::drawOnlineReward(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const OnlineRewardView& view = frame.snapshot.onlineReward;
    if (modern == nullptr || !view.shown)
        return;
    DrawModernOnlineReward(*modern, renderer_, frame.list, view, frame.snapshot.mousePosition[0],
                           frame.snapshot.mousePosition[1], frame.width, frame.height);
}

void ModernHudWindows::drawCompanionPanel(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const CompanionPanelView& view = frame.snapshot.companionPanel;
    if (modern == nullptr || !view.visible)
    {
        // Lies outside the states 0 to 3, so the panel is logged whenever it comes back, whatever
        // its state.
        companionPanelState_ = -1;
        return;
    }
    DrawCompanionPanel(*modern, renderer_, frame.list, view, frame.snapshot.mousePosition[0],
                       frame.snapshot.mousePosition[1], frame.width, frame.height);
    // Told again when it turns ready, asks, rests or shows an answer.
    const std::int32_t state = view.ready ? 0 : view.pending ? 1 : view.restRemaining != 0 ? 2 : 3;
    // A status text that changes within the same state is not logged.
    if (state != companionPanelState_)
    {
        // Needed for the log entry only; the panel's place follows from the screen's height alone.
        const UiRect place = CompanionPanelRect(frame.height);
        SessionLogPrintf("companion: status panel drawn at %d,%d (%s): %s", place.x, place.y,
                         view.ready ? "ready" : "not ready", WideToUtf8(view.status).c_str());
    }
    companionPanelState_ = state;
}

void ModernHudWindows::drawSearchBox(const Frame& frame)
{
    ModernToolkit* modern = toolkit();
    const HudSearchView& view = frame.snapshot.hudSearch;
    if (modern == nullptr || !view.shown)
    {
        // No number of rows equals -1, so a box that opens with no rows at all is logged as well.
        searchBoxRows_ = -1;
        return;
    }
    DrawHudSearchBox(*modern, &renderer_, frame.list, view, frame.width, frame.height);
    const auto rows = static_cast<std::int32_t>(view.rows.size());
    // Compares the number of rows only: going from 3 to 5 is logged, while other results of the
    // same number are not.
    if (rows != searchBoxRows_)
        SessionLogPrintf("search: box drawn with %d rows", rows);
    searchBoxRows_ = rows;
}

} // namespace native
