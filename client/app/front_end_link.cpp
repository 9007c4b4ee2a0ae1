// The front end's and the scripted sign-in's view of the application and its window.

#include "client/app/front_end_link.h"

#include "client/world/battle_music_facts.h"
#include "client/app/character_background.h"
#include "client/app/client_window.h"
#include "client/app/display_modes.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/render/gm_live_facts.h"
#include "client/app/item_window_input.h"
#include "client/app/keyboard_routing.h"
#include "client/app/main_window.h"
#include "client/app/mouse_routing.h"
#include "client/app/options_wiring.h"
#include "client/app/player_settings_start.h"
#include "client/render/renderer_statistics.h"
#include "client/features/shop/claim_windows.h"
#include "client/app/roster_scene_salvage.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/scripted_capture.h"
#include "client/render/shop_model_previews.h"
#include "client/app/startup_facts.h"
#include "client/render/world_effects.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/trade/world_item_services.h"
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
#include "client/settings/launch_options.h"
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
#include "client/features/skills_party/hud_views.h"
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

// The front end's and the scripted sign-in's view of the application and its window.
class ApplicationFrontEndLinkImpl final : public ApplicationFrontEndLink
{
  public:
    // The parts are mostly references, so moving them in does not freeze their values: each method
    // sees what the application holds at the moment of the call. That is why the methods test the
    // pointers again each time instead of once here.
    explicit ApplicationFrontEndLinkImpl(FrontEndLinkParts parts) : parts_(std::move(parts)) {}

    // FrontEndHost. The window layer keeps the title the window was made with, "Korvan",
    // which is the title of every front-end screen.
    bool setWindowTitle(std::u16string_view title) override
    {
        // Nothing is set here. The answer tells whether the wanted title is the one the window
        // already bears, and it is false while there is no window.
        return parts_.window != nullptr && title == kClientWindowTitle;
    }
    void focusMainWindow() override
    {
        if (parts_.mainWindow)
        {
            // The window system is taken from the main window itself, so one pointer to check is
            // enough here; the capture calls below use the application's own and must check both.
            parts_.mainWindow->windows().setFocus(parts_.mainWindow->handle());
        }
    }
    void releaseWindowCapture() override
    {
        // Capture is released when the main window is its holder and left alone otherwise, so a
        // capture held by another window is not dropped.
        if (parts_.windows && parts_.mainWindow && parts_.windows->capture() == parts_.mainWindow->handle())
        {
            parts_.windows->releaseCapture();
        }
    }
    void takeWindowCapture() override
    {
        // Does nothing when the main window already holds the capture, so repeated calls do not
        // set it again.
        if (parts_.windows && parts_.mainWindow && parts_.windows->capture() != parts_.mainWindow->handle())
        {
            parts_.windows->setCapture(parts_.mainWindow->handle());
        }
    }
    void requestQuit(const char* reason) override { parts_.requestQuit(reason); }
    void verifyScreenChange() override { parts_.verifyScreenChange(); }
    void setCreationPreviewModel(const CreationPreviewCharacter& character) override
    {
        // The front end passes the preview by its base type, and a character of another kind is
        // passed over without a word, leaving the scene's present preview as it was. An assembled
        // one must hold a scene, since the pointer is dereferenced here.
        if (const auto* assembled = dynamic_cast<const AssembledPreviewCharacter*>(&character))
        {
            parts_.scenes->setCreationPreviewCharacter(*assembled->scene, assembled->identity);
        }
    }
    void clearCreationPreviewModel() override { parts_.scenes->clearCreationPreviewModel(); }
    void uploadSlotEquipment(std::int32_t slot, const CharacterAppearance& record) override
    {
        // The check must come before the cast: slot -1 would turn into the largest std::size_t and
        // be taken for an index.
        if (slot >= 0)
        {
            // Of the whole appearance record, the dye colours and the model byte are what reaches
            // the scene.
            parts_.scenes->setSelectionSlotDye(static_cast<std::size_t>(slot), EquipmentDyeColours(record),
                                               record.modelByte());
        }
    }
    void startSelectionAudio(std::uint8_t faction) override { parts_.startSelectionAudio(faction); }
    void fadeOutMusic() override { parts_.audio().fadeOutMusic(); }
    void resetInputForMessage() override
    {
        // Goes through the application's call routing, as real input does, with empty arguments
        // and its answer ignored. The options window keeps a drag of its own, which has to be
        // ended separately.
        parts_.call(InputCall::ResetWorldInput, InputArgs{});
        if (parts_.optionsWindow())
            parts_.optionsWindow()->endOptionsDrag();
    }
    void promoteAmbient() override
    {
        // The audio object can exist without an engine behind it; the request is then dropped.
        if (AudioEngine* engine = parts_.audio().engine())
            engine->promoteAmbient();
    }
    // The options window draws with the modern interface's toolkit, which the character screen
    // holds in the modern look only, and through the character-selection world's renderer: a
    // character screen without that world draws no window, so it offers none.
    bool characterOptionsReady() const override
    {
        // Each pointer is tested before it is used, so the order of the terms matters. A missing
        // world flow counts as not being in the world, while a running entry or an entered world
        // rules the options window out.
        return parts_.options.modernLook && parts_.optionsWindow() && parts_.optionsWindow()->loaded() &&
               parts_.scenes && parts_.scenes->sceneRenderer &&
               !(parts_.world && (parts_.world->loading() || parts_.world->inWorld()));
    }
    bool characterOptionsOpen() const override
    {
        return parts_.optionsWindow() && parts_.optionsWindow()->isOpen();
    }
    bool worldEntryRunning() const override { return parts_.world && parts_.world->loading(); }
    bool worldShown() const override
    {
        // Differs from worldEntryRunning: this asks whether the loading screen or the world itself
        // is on show, not whether an entry is under way.
        return parts_.world && (parts_.world->loadingShown() || parts_.world->inWorld());
    }
    void openCharacterOptions() override { parts_.openOptions(); }
    bool closeCharacterOptions() override
    {
        // A window that is missing or already closed counts as closed, so the caller can go on
        // without asking first.
        if (!parts_.optionsWindow() || !parts_.optionsWindow()->isOpen())
            return true;
        // The window may answer false, and that answer is passed on. The log line is written for a
        // real closing, not for the early return above.
        const bool closed = parts_.optionsWindow()->closeCharacterOptions();
        if (closed)
            SessionLogPrintf("options: window closed");
        return closed;
    }
    void playUiSound(std::int32_t slot, float volume) override { parts_.audio().playUiSound(slot, volume); }
    bool queueAmbient(std::string_view soundName) override
    {
        return parts_.audio().queueAmbient(parts_.gameData.get(), std::string(soundName));
    }
    bool playNpcSound(std::uint32_t key, std::string_view soundName, float distance) override
    {
        return parts_.audio().playGroupCue(parts_.gameData.get(), key, std::string(soundName), distance,
                                           platform::PhysicalMemoryBytes());
    }
    void rampQueuedAmbient(float seconds) override { parts_.audio().rampQueuedAmbient(seconds); }
    bool quitRequested() const override { return parts_.quitRequested; }
    bool windowMinimised() const override { return parts_.window && parts_.window->minimised(); }
    bool sessionDisconnected() const override { return parts_.routing().sessionDisconnected; }
    bool holdsLoadingScreen() const override
    {
        // True just for a scripted sign-in whose driver was told to stop at loading. An ordinary
        // run has no such session or driver and gets false.
        return parts_.autoLogin && parts_.autoLogin->driver() &&
               parts_.autoLogin->driver()->options.stopAtLoading;
    }
    void showNoticeBox(std::u16string_view text, std::u16string_view caption, std::uint32_t style) override
    {
        // A string view need not end in a null character, which c_str() needs, so both texts are
        // copied first. The copies live until the call returns.
        const std::u16string boxText(text);
        const std::u16string boxCaption(caption);
        ShowNoticeBox(nullptr, boxText.c_str(), boxCaption.c_str(), style, nullptr);
    }
    std::filesystem::path playerSettingsFolder() override
    {
        // The path is kept in the application's own variable through the reference, so the player
        // settings are started at the first call and the stored path is returned afterwards. If
        // the start yields an empty path, the next call tries again.
        if (parts_.configPath.empty())
        {
            parts_.configPath = StartPlayerSettings().configPath;
        }
        return parts_.configPath;
    }
    void setAuthorityLevel(std::uint8_t level) override { parts_.setAuthorityLevel(level); }
    // Monotonic nanoseconds are good for measuring spans between two calls; they are not a time of
    // day.
    std::int64_t now() override { return MonotonicNanoseconds(); }
    bool splashRunning() const override { return parts_.splashPending; }
    std::int32_t viewportWidth() const override { return parts_.routing().viewportWidth; }
    std::int32_t viewportHeight() const override { return parts_.routing().viewportHeight; }

    // AutoLoginFrontEnd.
    AutoLoginScreenState screenState() override
    {
        // The front end must exist by now, as it is dereferenced unchecked here and in the methods
        // below. The window and the world may still be missing and are tested.
        const FrontEnd& f = *parts_.frontEnd;
        AutoLoginScreenState s;
        // Tells that the run has started and the splash is over, not that the login screen is the
        // one in front: it stays true once the server list or character screen is up, so it has to
        // be read together with the flags that follow.
        s.loginScreenShown = parts_.runStarted && !parts_.splashPending;
        s.serverListShown = f.serverSelectionActive;
        s.characterScreenShown = f.characterScreenActive;
        // The roster needs a live character session and no faction choice in the way. It can
        // therefore not be true together with factionChoiceShown, which needs the same screen with
        // the faction choice open.
        s.rosterReady =
            f.characterScreenActive && static_cast<bool>(f.characterSession) && !f.factionScreenOpen;
        s.worldUp = parts_.world && parts_.world->inWorld();
        // Covers both the entry's work and its picture, so the flag holds from whichever begins
        // first to whichever ends last.
        s.worldLoadingShown = parts_.world && (parts_.world->loading() || parts_.world->loadingShown());
        s.mainWindowExists = parts_.window != nullptr;
        s.mainWindowEnabled = true;
        // Tasks are judged by valid() alone, here and in the next lines; whether the work behind
        // one has finished is not asked. A reconnect counts from its request on, before its task
        // exists.
        s.loginBlockedForRun = f.reconnectRequested || f.reconnectTask.valid();
        s.signInTaskRunning = f.loginTask.valid();
        s.serverSelectionBoxOpen = f.serverTask.valid();
        // Four kinds of character work share one flag, so the script can see that something is
        // pending but not which.
        s.characterRequestRunning = f.factionTask.valid() || f.characterActionTask.valid() ||
                                    f.renameTask.valid() || f.creationTask.valid();
        for (const ServerListEntry& row : f.serverList)
        {
            // Rows are copied in the front end's order with none left out, so a position in this
            // list is the same position in serverList.
            s.servers.push_back({row.id, row.availability});
        }
        s.occupied = f.slotOccupied;
        s.deleted = f.slotPendingDeletion;
        s.mustRename = f.slotRenameRequired;
        s.characterBoxOpen = f.characterBox != kBoxNone;
        s.factionChoiceShown = f.characterScreenActive && f.factionScreenOpen;
        s.loginConnectionOpen = static_cast<bool>(f.loginSession);
        return s;
    }
    bool isLoginActionAvailable(int action) override
    {
        return parts_.frontEnd->IsLoginActionAvailable(action);
    }
    // The same entry point that RouteFrontEndCall uses for the faction's confirmation, so a
    // scripted answer and a player's take one path.
    void applyDialogResult(int code) override { parts_.frontEnd->ApplyDialogResult(code); }
    bool setAccountText(const char16_t* text) override
    {
        // Puts the text straight into the field without passing through loginKeyDown or
        // loginCharacter, and answers true in every case.
        parts_.frontEnd->inputs.id.setText(text);
        return true;
    }
    bool setPasswordText(const char16_t* text) override
    {
        parts_.frontEnd->inputs.password.setText(text);
        return true;
    }
    // Just records the wish in the application's flag; nothing is shown or hidden at this point.
    void showLoginEditControls(bool shown) override { parts_.loginControlsShown = shown; }
    int firstVisibleServerRow() override
    {
        // The row is held in 64 bits, so it is capped before narrowing: 0x80000000 comes back as
        // 2147483647 instead of a negative row.
        return static_cast<int>(std::min<std::uint64_t>(parts_.frontEnd->firstVisibleServerRow, 0x7FFFFFFF));
    }
    void selectServer(int index, int firstVisibleRow) override
    {
        parts_.frontEnd->highlightedServerRow = index;
        // A negative first row becomes 0: without the max, -3 would turn into a huge unsigned row.
        // The highlighted index above is stored as given.
        parts_.frontEnd->firstVisibleServerRow = static_cast<std::uint64_t>(std::max(firstVisibleRow, 0));
    }
    void releaseMouseCapture() override { parts_.frontEnd->ReleaseMouseCapture(); }
    void selectCharacterSlot(int slot) override { parts_.frontEnd->selectCharacterSlot(slot); }
    int selectedCharacterSlot() override { return parts_.frontEnd->selectedSlot; }
    void postKeyMessage(std::uint32_t message, std::uint32_t virtualKey, std::uint32_t lParam) override
    {
        if (parts_.windows && parts_.mainWindow)
        {
            // The message is posted, not sent, so it is handled when the window's queue is next
            // worked through; the caller must not expect its effect on return. Without a window it
            // is dropped silently.
            parts_.windows->postMessage(parts_.mainWindow->handle(), message, virtualKey, lParam);
        }
    }

  private:
    FrontEndLinkParts parts_;
};

// Callers get the abstract link, which serves as both the front end's host and the scripted
// sign-in's view, so one object answers both from the same parts. The caller owns it.
std::unique_ptr<ApplicationFrontEndLink> ApplicationFrontEndLink::create(FrontEndLinkParts parts)
{
    return std::make_unique<ApplicationFrontEndLinkImpl>(std::move(parts));
}

} // namespace native
