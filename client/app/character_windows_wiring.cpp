/*
 * Joins the stat window and the battlefield window to the running world. Each frame, fill advances
 * both windows' state and writes their views into the UI snapshot; between frames, input turns
 * mouse presses and releases into window changes and packets queued for sending. The windows' own
 * state lives in the world's frame, which the methods here edit in place. Status, name,
 * battlefield entries and outgoing packets live in WorldState and are touched only under its
 * mutex, in short scopes that take local values out before views are built or lines logged.
 * ownStatRecord locks that mutex itself, and a std::mutex is not recursive, so it must be called
 * with the lock released.
 */
#include "client/app/character_windows_wiring.h"

#include "client/app/application_pacing.h"
#include "client/app/battle_music_facts.h"
#include "client/app/character_background.h"
#include "client/app/character_windows_wiring.h"
#include "client/app/client_window.h"
#include "client/app/display_modes.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/front_end_link.h"
#include "client/app/gm_live_facts.h"
#include "client/app/item_window_input.h"
#include "client/app/keyboard_routing.h"
#include "client/app/main_window.h"
#include "client/app/mouse_routing.h"
#include "client/app/options_wiring.h"
#include "client/app/player_settings_start.h"
#include "client/app/renderer_statistics.h"
#include "client/app/reward_windows_app.h"
#include "client/app/roster_scene_salvage.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/scripted_capture.h"
#include "client/app/shop_model_previews.h"
#include "client/app/shop_previews_app.h"
#include "client/app/skill_bars_wiring.h"
#include "client/app/startup_facts.h"
#include "client/app/world_effects.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_figure_steps.h"
#include "client/app/world_frame.h"
#include "client/app/world_item_services.h"
#include "client/features/trade/world_market_desk.h"
#include "client/features/character/world_mounts.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/app/world_trade_host.h"
#include "client/app/world_windows.h"
#include "client/audio/game_audio.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/data/game_data.h"
#include "client/data/tables/character_name_words.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/pointer_tooltip.h"
#include "client/features/options/options_window.h"
#include "client/features/quests/quest_services.h"
#include "client/features/shop/ascension_window.h"
#include "client/features/shop/reward_wiring.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_use.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/session_log.h"
#include "client/net/character_slot_record.h"
#include "client/net/login_session.h"
#include "client/net/world_packets.h"
#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/lighting_choice.h"
#include "client/render/local_character_pass.h"
#include "client/render/mount_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/render/view_culling.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings_folder.h"
#include "client/settings/render_option_rules.h"
#include "client/ui/character_appearance.h"
#include "client/ui/character_names.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_draw_host.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/ui/modern/windows/hud_views.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/status_minibar.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/back_weapons.h"
#include "client/world/character_part_loading.h"
#include "client/world/effect_files.h"
#include "client/world/entity_effect_events.h"
#include "client/world/entity_model_loading.h"
#include "client/world/item_models.h"
#include "client/world/message_table.h"
#include "client/world/name_heights.h"
#include "client/world/navigation.h"
#include "client/world/nearby_entities.h"
#include "client/world/roster_assembly.h"
#include "client/world/skill_effects.h"
#include "client/world/texture_operations.h"
#include "client/world/world_actors.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"
#include "platform/close_request.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/machine.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace native
{

void CharacterWindowsWiring::toggleStatWindow()
{
    // The world pointer is tested first because the other two tests go through it. Outside a world
    // the toggle does nothing, so the window cannot open without a status to show.
    if (!links_.world || !links_.world->inWorld() || !links_.world->worldState())
        return;
    StatWindowState& window = links_.world->frame().statWindow;
    ToggleStatWindow(window);
    // Read after the toggle, so the log names the new state.
    SessionLogPrintf("character: stat window %s", window.open ? "opened" : "closed");
}

void CharacterWindowsWiring::closeStatWindow()
{
    // Closing asks only for the world object, not for being in a world, so it still works where
    // the toggle would refuse.
    if (links_.world)
        CloseStatWindow(links_.world->frame().statWindow);
}

// Builds the record afresh on each call from the current status, so a press is judged by present
// values and not by those last drawn. Empty when there is no world or no world state.
std::optional<StatCharacterRecord> CharacterWindowsWiring::ownStatRecord() const
{
    WorldState* state = links_.world ? links_.world->worldState() : nullptr;
    if (state == nullptr)
        return std::nullopt;
    StatCharacterRecord record;
    {
        // Status and name are taken under one lock so that both belong to the same moment; the
        // text conversion stays inside because it reads the shared name.
        std::lock_guard<std::mutex> lock(state->mutex);
        record = StatRecordOf(state->ownStatus);
        record.name = GameTextToWide(state->ownName);
    }
    // The faction comes from the front end's roster, not from the world state, hence outside the
    // lock; it is 0 when there is no front end.
    record.faction = links_.frontEnd ? links_.frontEnd->roster.faction : 0;
    return record;
}

// Runs once per snapshot. The world link must be set: unlike the toggle, this goes through it
// without a test.
void CharacterWindowsWiring::fill(UiFrameSnapshot& snapshot)
{
    if (!links_.world->inWorld())
        return;
    WorldState* state = links_.world->worldState();
    if (state == nullptr)
        return;
    WorldFrame& frame = links_.world->frame();
    const WindowRouting& pointer = links_.routing();
    // Nanoseconds to whole milliseconds, fraction dropped: 2,500,900,000 ns gives 2500. A press in
    // input is stamped from the same clock in the same unit, and the two must stay alike for the
    // held button's timing.
    const std::uint64_t nowMs = static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000);
    // The held plus or minus of the stat window, then the battlefield's drag.
    UpdateStatWindow(frame.statWindow, pointer.pointer[0], pointer.pointer[1], pointer.viewportWidth, nowMs);
    // The drag is applied before the view is built below, so the picture of this frame already has
    // the window at its new place.
    DragBattlefieldWindow(frame.battlefieldWindow, pointer.pointer[0], pointer.pointer[1]);
    std::vector<std::uint8_t> results;
    std::vector<BattlefieldBracket> brackets;
    std::uint16_t level = 0, map = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Swapping with the empty local list drains the shared one, so each move result is applied
        // and logged once, and results arriving later wait for the next frame.
        results.swap(state->battlefieldFlags);
        brackets = BattlefieldBracketsOf(state->battlefieldEntries);
        level = state->ownStatus.level;
        map = state->serverMapId;
    }
    // Remembered before the results are applied, so the closing is logged only in the frame where
    // a result causes it.
    const bool wasOpen = frame.battlefieldWindow.open;
    ApplyBattlefieldMoveResults(frame.battlefieldWindow, results);
    for (std::uint8_t result : results)
        SessionLogPrintf("character: battlefield move result %u", static_cast<unsigned>(result));
    if (wasOpen && !frame.battlefieldWindow.open)
        SessionLogPrintf("character: battlefield window closed");
    // Built before the stat window's early return below, so the battlefield view is refreshed
    // whether or not the stat window is open.
    snapshot.battlefieldWindow = BuildBattlefieldWindowView(
        frame.battlefieldWindow, true, level, map, brackets, pointer.pointer[0], pointer.pointer[1],
        pointer.viewportWidth, pointer.viewportHeight,
        [this](std::uint16_t id) -> std::u16string
        {
            // Message id 0 stands for no title: the name stays empty and no message is looked up.
            const std::uint32_t message = MapTitleMessageId(id);
            return message == 0 ? std::u16string() : links_.message(message);
        });
    // With the stat window closed, or without a record, the snapshot's stat view is left
    // untouched.
    if (!frame.statWindow.open)
        return;
    if (const std::optional<StatCharacterRecord> record = ownStatRecord())
        snapshot.statWindow = FillStatWindowFrame(
            frame.statWindow, *record, pointer.pointer[0], pointer.pointer[1], pointer.viewportWidth,
            [this](std::uint32_t id) { return links_.message(id); }, {});
}

// Returns whether one of the two windows took the input. The battlefield press and the end of its
// drag are handled before the stat window is asked to be open, so they work while it is closed.
bool CharacterWindowsWiring::input(InputCall which, const InputArgs& args)
{
    WorldFrame& frame = links_.world->frame();
    WorldState* state = links_.world->worldState();
    if (state == nullptr)
        return false;
    const WindowRouting& pointer = links_.routing();
    const bool wide = ExtendedProtocolFlag() != 0;
    if (which == InputCall::battlefieldMouseDown)
    {
        std::vector<BattlefieldBracket> brackets;
        std::uint16_t level = 0, map = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            brackets = BattlefieldBracketsOf(state->battlefieldEntries);
            level = state->ownStatus.level;
            map = state->serverMapId;
        }
        // The view is rebuilt at the click's own position from current entries, not taken from the
        // last snapshot. It serves only to judge the press and is never drawn, so the map title
        // lookup is left empty.
        const BattlefieldWindowView view =
            BuildBattlefieldWindowView(frame.battlefieldWindow, true, level, map, brackets, args.x, args.y,
                                       pointer.viewportWidth, pointer.viewportHeight, {});
        const BattlefieldPress press = BattlefieldWindowMouseDown(frame.battlefieldWindow, view);
        if (press.enter)
        {
            // The entry request is an opcode with an empty payload, added to the shared queue of
            // outgoing packets.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->outgoingPackets.push_back(WorldPacket{kOpcodeBattlefieldEnter, {}});
        }
        // The same condition is tested again so that the log line is written after the lock is
        // released.
        if (press.enter)
            SessionLogPrintf("character: battlefield entry asked");
        return press.taken;
    }
    // The battlefield window's drag ends with any release.
    if (which == InputCall::statWindowMouseUp && frame.battlefieldWindow.dragging)
    {
        // The release arrives under the stat window's name but is used up here, so the stat window
        // does not see it.
        frame.battlefieldWindow.dragging = false;
        return true;
    }
    if (!frame.statWindow.open)
        return false;
    const std::optional<StatCharacterRecord> record = ownStatRecord();
    if (!record)
        return false;
    const std::uint64_t nowMs = static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000);
    StatWindowOutcome outcome;
    if (which == InputCall::statWindowMouseDown)
    {
        // A key that is down has its top bit set, which makes the signed state negative. Without a
        // window link, shift counts as not held.
        const bool shift = links_.windows && links_.windows->keyState(platform::VK_SHIFT) < 0;
        outcome = PressStatWindow(frame.statWindow, *record, args.x, args.y, shift, pointer.viewportWidth, nowMs, wide);
    }
    else
    {
        // Any call other than the two mouse-down kinds ends up here and is treated as a release.
        outcome = ReleaseStatWindow(frame.statWindow, *record, args.x, args.y, pointer.viewportWidth, wide);
    }
    // The outcome's parts are tested one by one, not as alternatives, so a single click may have
    // several effects.
    if (outcome.askPointReport)
    {
        // The breakdown opens in the popup menu at the click when the server answers.
        links_.world->requestStatBreakdown({args.x, args.y});
    }
    if (outcome.request)
    {
        {
            // The packet is copied into the queue, so the outcome's own copy can still give its
            // size to the log once the lock is gone.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->outgoingPackets.push_back(*outcome.request);
        }
        SessionLogPrintf("character: stat points sent (%zu bytes)", outcome.request->payload.size());
    }
    // An empty message text shows nothing rather than a blank notice.
    if (outcome.presetTooSmall)
        if (const std::u16string text = links_.message(902); !text.empty())
            links_.showClientMessage(text);
    if (outcome.closed)
        SessionLogPrintf("character: stat window closed");
    return outcome.taken;
}

} // namespace native
