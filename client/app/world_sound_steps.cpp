// The game's sound as the world plays it: the engine made on first use, the map's music and
// ambient sounds with each map, the duels' marker, music and sounds, the zone and battle music
// after each world tick, and the engine's figures in the run report.

#include "client/app/world_sound_steps.h"

#include "client/settings/window_layout.h"

#include "client/app/options_wiring.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/world_effect_steps.h"
#include "client/app/world_figure_steps.h"
#include "client/app/world_keys.h"
#include "client/app/world_window_calls.h"
#include "client/app/world_windows_wiring.h"
#include "client/app/front_end_link.h"
#include "client/app/application_pacing.h"
#include "client/app/character_background.h"
#include "client/app/feature_context.h"
#include "client/render/renderer_statistics.h"
#include "client/features/shop/claim_windows.h"
#include "client/features/items/pointer_tooltip.h"
#include "client/app/world_windows.h"
#include "client/features/items/item_kinds.h"
#include "client/render/shop_model_previews.h"
#include "client/features/trade/world_item_services.h"
#include "client/features/trade/world_market_desk.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/features/skills_party/hud_views.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/app/item_window_input.h"

#include "client/render/world_effects.h"
#include "client/features/quests/quest_services.h"
#include "client/features/shop/ascension_window.h"
#include "client/world/nearby_entities.h"
#include "client/render/actor_passes.h"
#include "client/render/mount_models.h"
#include "client/render/entity_models.h"
#include "client/render/lighting_choice.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_renderer.h"
#include "client/render/static_scene_passes.h"
#include "client/render/scene_resources.h"
#include "client/settings/render_option_rules.h"
#include "client/render/view_culling.h"
#include "client/world/effect_files.h"
#include "client/world/entity_effect_events.h"
#include "client/world/navigation.h"
#include "client/world/skill_effects.h"
#include "client/world/world_actors.h"
#include "client/world/name_heights.h"
#include "client/world/world_state.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/render/gm_live_facts.h"
#include "client/app/display_modes.h"
#include "client/app/frame_presenter.h"
#include "client/app/roster_scene_salvage.h"
#include "client/app/keyboard_routing.h"
#include "client/app/main_window.h"
#include "client/app/player_settings_start.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/scripted_capture.h"
#include "client/app/startup_facts.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_trade_host.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/app/world_frame.h"
#include "client/data/game_data.h"
#include "client/features/character/world_mounts.h"
#include "client/features/options/options_window.h"
#include "client/data/tables/character_name_words.h"
#include "client/world/battle_music_facts.h"
#include "client/audio/game_audio.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/features/skills_party/skill_use.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/data/tables/skill_tables.h"
#include "client/net/world_packets.h"
#include "client/ui/character_appearance.h"
#include "client/ui/front_end_notices.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/session_log.h"
#include "client/net/login_session.h"
#include "client/settings/d3d12_settings.h"
#include "client/features/shop/reward_wiring.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings_folder.h"
#include "client/ui/character_names.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_draw_host.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/status_minibar.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/net/character_slot_record.h"
#include "client/world/character_part_loading.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/back_weapons.h"
#include "client/world/roster_assembly.h"
#include "client/world/entity_model_loading.h"
#include "client/world/item_models.h"
#include "client/settings/hotkeys.h"
#include "client/world/message_table.h"
#include "client/world/texture_operations.h"
#include "client/render/lighting_choice.h"
#include "client/render/local_character_pass.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"
#include "client/world/world_actors.h"
#include "platform/folders.h"
#include "platform/close_request.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <tuple>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

// KORVAN_AUDIO_OUTPUT=null: the player's setting for a run without sound output.
bool AudioOutputAskedNull()
{
    // Eight units hold the longest word tested here, "null" with 4 letters, and its terminator
    // with room to spare. A returned length of 8 or more is turned away before the view is built,
    // so the view never reaches past the array. A length of 0 gives an empty view, which matches
    // nothing.
    char16_t value[8] = {};
    const std::uint32_t length = platform::GetEnvironmentVariableW("KORVAN_AUDIO_OUTPUT", value, 8);
    return length < 8 && std::u16string_view(value, length) == u"null";
}

// KORVAN_AUDIO_OUTPUT=record: the null sink, and every sound the game starts written to the
// session log, so that a scripted run can tell what each event played.
bool AudioOutputAskedRecord()
{
    // The same bounds as for "null": "record" takes 6 units, and the length test has to come first
    // because it guards the view made from the array.
    char16_t value[8] = {};
    const std::uint32_t length = platform::GetEnvironmentVariableW("KORVAN_AUDIO_OUTPUT", value, 8);
    return length < 8 && std::u16string_view(value, length) == u"record";
}

} // namespace

// The members bind to the owners' smart pointers themselves, not to the objects behind them. A
// world, effects or sound object that is made or replaced later is therefore seen at the next
// call, and the pointers have to outlive this object. Each may be empty at the time of
// construction.
WorldSoundSteps::WorldSoundSteps(WorldSoundLinks links)
    : audio_(links.audio), windows_(links.windows), world_(links.world), effects_(links.effects),
      gameData_(links.gameData), soundLevels_(links.soundLevels), report_(links.report)
{
}

// The sink is chosen once, when the pointer is empty; later calls return the same object for as
// long as the application keeps it. Only the map start, the transfer cues and the sound loaders
// come through here. The per-tick methods test audio_ directly, so they never create the sound by
// themselves.
GameAudio& WorldSoundSteps::audio()
{
    if (!audio_)
    {
        // A run without a display, and a player who asks for it (KORVAN_AUDIO_OUTPUT=null),
        // mix into the null sink; everything else plays on the sound device through SDL.
        const bool headless = !windows_ || windows_->isHeadless();
        const bool recording = AudioOutputAskedRecord();
        // Recording counts as a request for the null sink too, so a recorded run stays silent even
        // on a machine with a window and a sound device.
        const bool asked = AudioOutputAskedNull() || recording;
        audio_ = std::make_unique<GameAudio>(headless || asked ? platform::AudioSink::Null
                                                               : platform::AudioSink::Device,
                                             report_.world.world_diagnostics);
        // Recording is switched on before the reference is handed out, so the first sound a caller
        // starts is already covered.
        if (recording)
            audio_->recordPlays();
    }
    return *audio_;
}

// Runs the sound through a change of map in two stages: the early cues let the old music fade, the
// later ones end what is left and may start the loading music. The new map's own sound comes from
// startWorldAudio.
void WorldSoundSteps::playTransferAudio(TransferAudioCue cue)
{
    GameAudio& sound = audio();
    AudioEngine* engine = sound.engine();
    // The sound object can exist without an engine, and then there is nothing to fade or stop.
    if (engine == nullptr)
        return;
    switch (cue)
    {
    // Both early cues share one path and only begin the fade. It runs on over later updates, which
    // is why the later cues have to ask whether any of it remains.
    case TransferAudioCue::TravelHold:
    case TransferAudioCue::CoverClosing:
        engine->fadeOutMusic();
        engine->promoteAmbient();
        break;
    case TransferAudioCue::LoadingScreen:
    case TransferAudioCue::Covered:
        // A fade still running is cut short: the loading music, or the new map's, starts clean.
        if (engine->musicFadeRemaining() != 0)
            engine->stopMusic();
        // Ambient sounds end at both late cues, whether or not a fade was running. Music is cut
        // only in mid-fade: with 0 remaining, this step leaves it as it is.
        engine->stopAmbient();
        // Only the loading screen brings music of its own; the Covered cue starts nothing here.
        if (cue == TransferAudioCue::LoadingScreen)
        {
            constexpr const char* kLoadingMusic = "BGM_load0001.wav";
            // A file that can't be loaded, or music the engine won't start, only means no log
            // line; the change of map goes on without it.
            if (const DecodedSound* music = sound.loadSound(gameData_.get(), kLoadingMusic))
                if (engine->playMusic(*music))
                    SessionLogPrintf("world: loading music %s started", kLoadingMusic);
        }
        break;
    }
}

// Copies the map's sound records into the audio side's own form, hands them over, and then
// connects the world's hit and skill sounds to the engine. The world part is skipped while there
// is no world session or no engine.
void WorldSoundSteps::startWorldAudio(std::uint16_t map, const WorldEnvironment* environment)
{
    WorldAudioMap sound;
    sound.mapId = map;
    // Without an environment the map id is still passed on with empty lists, so the audio side
    // learns of the new map even when it has no sounds.
    if (environment != nullptr)
    {
        sound.musicAssets = environment->musicAssets;
        for (const WorldMusicZone& zone : environment->musicZones)
        {
            // The values are given by position, so their order has to match the fields of the
            // audio side's zone: minimum corner, maximum corner, rotation, music. The sound points
            // and areas below depend on field order in the same way.
            sound.musicZones.push_back({{zone.minimum.x, zone.minimum.y, zone.minimum.z},
                                        {zone.maximum.x, zone.maximum.y, zone.maximum.z},
                                        zone.rotation,
                                        zone.music});
        }
        sound.soundAssets = environment->soundAssets;
        for (const WorldAmbientSound& point : environment->ambientSounds)
        {
            sound.soundPoints.push_back(
                {point.sound, {point.position.x, point.position.y, point.position.z}, point.scalar});
        }
        for (const WorldSoundZone& area : environment->soundZones)
        {
            sound.soundAreas.push_back({{area.first.x, area.first.y, area.first.z},
                                        {area.second.x, area.second.y, area.second.z},
                                        area.sounds});
        }
    }
    GameAudio& audioState = audio();
    // The filled record is moved into the call and must not be read after it. The report changes
    // only when a name comes back, so a map that returns an empty one leaves the earlier entry
    // standing.
    if (const std::string ambient = audioState.startWorldAudio(gameData_.get(), std::move(sound));
        !ambient.empty())
    {
        report_.audio.audio_ambient = ambient;
    }
    if (world_ && audioState.engine() != nullptr)
    {
        // Hit feedback and skill effects keep a plain pointer to the engine, which they don't own.
        // It is set again at each map start, so a replaced engine reaches them only then.
        HitFeedback& feedback = world_->frame().combat.feedback;
        feedback.setAudio(audioState.engine());
        // The loader captures this object, so it must not be called once the steps are gone. It
        // asks for the sound and the game data at the time of the call instead of holding on to
        // either.
        feedback.loadSound = [this](const std::string& name)
        { return audio().loadSound(gameData_.get(), name); };
        SkillEffects& skills = world_->frame().skillEffects;
        skills.audio = audioState.engine();
        // Skills take a copy of the loader assigned just above, so the feedback has to be set up
        // first.
        skills.sounds.loadSound = feedback.loadSound;
    }
    updateAudioReport();
}

// The map's sound after the world tick: battle music, world sounds and zone music. The world
// session does not keep the other characters' factions, so the battle decision has no facts.
void WorldSoundSteps::presentPvp()
{
    // Swapping with a fresh value takes the tick's requests and leaves none behind, so each is
    // carried out once. This happens before the world check, so requests made outside the world
    // are dropped, not saved for later. The world session has to exist when this is called.
    WorldFrame::PvpPresentation asked;
    std::swap(asked, world_->frame().pvp);
    if (!world_->inWorld())
        return;
    for (const std::int32_t slot : asked.uiSounds)
        if (audio_)
            audio_->playUiSound(slot, 1.0f);
    EffectSystem* effects = effects_ ? effects_->system() : nullptr;
    // The old marker goes before a new one is placed. When one tick asks for both, the new marker
    // is the one left standing; the other way round it would be wiped at once.
    if (asked.clearMarker && effects)
    {
        effects->clearDuelEffects();
        SessionLogPrintf("duel: marker cleared");
    }
    if (asked.marker && effects)
    {
        // On the ground under the point when the map's ground is known, else at the player's
        // height; a floor (a bridge, a deck) under the point within reach of the player's
        // height takes it when it lies above the ground. Facing the player's heading.
        const auto [x, z] = *asked.marker;
        const std::array<float, 3> player = world_->position();
        float height = player[1];
        if (const Navigation* navigation = world_->navigation();
            navigation && std::isfinite(x) && std::isfinite(z))
        {
            Vec3 down{0.0f, -1.0f, 0.0f};
            // The ray starts 2 units above the player's height and points straight down. With the
            // player at height 10 it starts at 12, so it can meet a deck at 11 but not a roof at
            // 15.
            const ObstructionResult probe = navigation->castRay({x, player[1] + 2.0f, z}, down);
            const float chosen = ChooseEffectGroundHeight(navigation->groundHeight(x, z),
                                                          probe.hit != 0 ? probe.point[1] : 0.0f, player[1]);
            // A result that is not a finite number leaves the player's height in place, so the
            // marker still gets a usable position.
            if (std::isfinite(chosen))
                height = chosen;
        }
        // The heading becomes a flat direction: 0 gives (0, 0, 1), along z, and a quarter turn
        // gives (1, 0, 0), along x.
        const float heading = world_->heading();
        const std::size_t placed = effects->playDuelEffect(asked.guildMarker, {x, height, z},
                                                           {std::sin(heading), 0.0f, std::cos(heading)});
        SessionLogPrintf("duel: %s marker at %.1f,%.1f (%zu parts)",
                         asked.guildMarker ? "Guild.EFT" : "Duel.EFT", static_cast<double>(x),
                         static_cast<double>(z), placed);
    }
    // Tested only here because the marker above needs no sound; just the music requests are given
    // up.
    if (!audio_)
        return;
    // The fade is asked for before the new music, so a tick that holds both requests ends with the
    // start as the last word.
    if (asked.fadeMusic)
        audio_->fadeOutPvpMusic();
    if (asked.playMusic && audio_->playPvpMusic(gameData_.get()))
        SessionLogPrintf("duel: music bgm_vs.wav started");
}

// Gathers one frame of facts about place, levels and nearby characters, and leaves the choice of
// music to the audio side. It does nothing until some other step has made the sound.
void WorldSoundSteps::updateWorldMusic()
{
    // The gambling house plays its own music; the map's zones wait for the way back.
    if (!audio_ || !world_ || world_->gamblingHouseRunning())
    {
        return;
    }
    WorldAudioFrame frame;
    // The characters' list keeps its room from frame to frame.
    frame.characters = std::move(battleCandidates_);
    // The moved list still holds the last frame's characters; clearing drops them but keeps the
    // storage.
    frame.characters.clear();
    frame.inWorld = world_->inWorld();
    frame.transferLoading = world_->transferLoading();
    // Outside the world the camera and player positions keep their default values, and the list of
    // characters stays empty.
    if (frame.inWorld)
    {
        const Vec3& eye = world_->frame().camera.position;
        frame.camera = {eye[0], eye[1], eye[2]};
        frame.player = world_->position();
    }
    // The map id is read from the run report, so the report's world_map has to be current before
    // this runs.
    frame.mapId = report_.world.world_map;
    frame.musicLevel = soundLevels_.bgmVolume;
    frame.effectLevel = soundLevels_.effectVolume;
    frame.worldLevel = soundLevels_.worldVolume;
    frame.dangerDetect = soundLevels_.dangerDetect;
    if (frame.inWorld)
        if (WorldState* state = world_->worldState())
            CopyBattleMusicFacts(*state, world_->ownFaction(), frame);
    audio_->updateWorldMusic(gameData_.get(), frame);
    // The list goes back to the member once the call is done with it; without this the next frame
    // would start with no storage to reuse.
    battleCandidates_ = std::move(frame.characters);
}

// Copies the engine's running figures into the report. Without a sound object or engine it writes
// nothing, so the last figures stay.
void WorldSoundSteps::updateAudioReport()
{
    if (AudioEngine* engine = audio_ ? audio_->engine() : nullptr)
    {
        report_.audio.audio_device = engine->deviceName().empty() ? "none" : engine->deviceName();
        report_.audio.audio_voices_started = engine->voicesStarted();
        report_.audio.audio_start_attempts = engine->startAttempts();
    }
}

// The engine is updated first, so the report shows the figures as they stand after this update.
void WorldSoundSteps::updateAudio()
{
    if (audio_)
    {
        audio_->update();
        updateAudioReport();
    }
}

} // namespace native
