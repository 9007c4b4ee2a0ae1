/*
 * Carries the world's state to the screen frame by frame: the figures of monsters, NPCs and other
 * players, then mounts, hit reactions, companions, the label under the pointer and the mouse
 * cursor. The steps read the world state under its mutex and hand their results to the scene host,
 * its renderer or the UI snapshot. Before the world is entered, the figure step passes on an empty
 * list and the mount, reaction and companion steps stop early. From frame to frame the object
 * keeps the figures' last places, the hovered monster and label, the cursor and the flags that
 * stop log lines from repeating.
 */
#include "client/app/world_figure_steps.h"

#include "client/app/options_wiring.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/app/world_figure_steps.h"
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

WorldFigureSteps::WorldFigureSteps(WorldFigureLinks links) : links_(std::move(links)) {}

// Defaulted here rather than inline because mounts_ is a std::unique_ptr, which needs the complete
// WorldMounts type to delete it.
WorldFigureSteps::~WorldFigureSteps() = default;

// Safe to call outside the world too, where it clears things away: the empty figure list lets the
// stored places go and the mounts are dropped.
void WorldFigureSteps::step(UiFrameSnapshot& snapshot)
{
    showWorldFigures();
    updateWorldMounts(snapshot);
    handHitReactions();
    pruneHandTransforms();
    showWorldCompanions();
    showHoveredWorldLabel(snapshot);
    updateWorldCursor();
}

// Forgets what the pointer was over. With the label cleared, a label of the same text is logged
// again after the new entry.
void WorldFigureSteps::enterWorld()
{
    hoveredMonster_.reset();
    hoveredWorldLabel_.clear();
}

void WorldFigureSteps::updateWorldCursor()
{
    const WindowRouting& state = links_.routing();
    // Stays empty during a right-button drag or without a scene renderer. WorldCursorAt then gets
    // a null camera.
    std::optional<PickCamera> camera;
    if (links_.scenes && links_.scenes->sceneRenderer && !state.rightDragActive)
        camera = PickCameraOf(*links_.scenes->sceneRenderer);
    const std::uint16_t cursor = WorldCursorAt(
        *links_.world, state.pointer[0], state.pointer[1], static_cast<int>(links_.report.render.width),
        static_cast<int>(links_.report.render.height), camera ? &*camera : nullptr, hoveredMonster_);
    // The monster's name shows over it while the pointer stays on it.
    links_.world->frame().hoveredMonster = hoveredMonster_;
    // The hovered monster is published before this return, because moving from one monster to
    // another can change the monster while the cursor stays the same.
    if (cursor == worldCursor_)
        return;
    // Stored before the window is looked at, so a change is logged and applied once, not on each
    // frame, even when the pointer is outside the client area or the cursor does not load.
    worldCursor_ = cursor;
    SessionLogPrintf("world: cursor %u%s", unsigned(cursor),
                     hoveredMonster_ ? (" over monster " + std::to_string(*hoveredMonster_)).c_str() : "");
    // Shown at once while the pointer is over the client area (the window applies it on moves).
    if (links_.windows && state.pointer[0] >= 0)
        if (const platform::CursorHandle handle = links_.windows->loadCursor(cursor))
            links_.windows->setCursor(handle);
}

// Looks for a label only in the world, with the pointer over the client area, no right-button drag
// and no dialog box open. In other cases the text stays empty and the snapshot keeps the map name
// and mouse position it came with.
void WorldFigureSteps::showHoveredWorldLabel(UiFrameSnapshot& snapshot)
{
    std::u16string text;
    const WindowRouting& state = links_.routing();
    if (links_.world && links_.world->inWorld() && state.pointer[0] >= 0 && !state.rightDragActive &&
        links_.frontEnd->characterBox == 0)
    {
        const WorldFrame& frame = links_.world->frame();
        const std::optional<WorldRay> ray = PointerRay(
            frame.camera.drawnEye, frame.camera.drawnFocus, state.pointer[0], state.pointer[1],
            static_cast<int>(links_.report.render.width), static_cast<int>(links_.report.render.height));
        if (ray)
        {
            text = links_.world->HoveredWorldLabelText(
                std::array<std::array<float, 3>, 2>{ray->origin, ray->direction});
        }
    }
    // Logged when the label changes to a text, not while it stays. Pointing at one label, away
    // from it and back again logs it twice.
    if (text != hoveredWorldLabel_ && !text.empty())
    {
        SessionLogPrintf("world: label under the pointer: %s", WideToUtf8(text).c_str());
    }
    // This copy must come before the move into the snapshot below, which leaves text without a
    // reliable value. Empty text is stored as well, so that leaving a label is noticed.
    hoveredWorldLabel_ = text;
    if (!text.empty())
    {
        snapshot.mapName = std::move(text);
        snapshot.mousePosition = state.pointer;
    }
}

// The monsters and NPCs where the actor step put them and the other players where their last
// movement put them, drawn with the stand-in figure; the report counts what moved and what
// the figure passes drew.
void WorldFigureSteps::showWorldFigures()
{
    // The list is a member that is cleared rather than built anew, so its storage serves again on
    // the next frame.
    std::vector<WorldFigure>& figures = worldFigures_;
    figures.clear();
    // Null before the world is entered. The figure list then stays empty and the walk further down
    // counts each stored player as gone.
    WorldState* state = links_.world && links_.worldEntered ? links_.world->worldState() : nullptr;
    if (state && links_.world->actors())
    {
        // Held over both loops, since the entities and players are read in place. It is released
        // before the places are compared and the scene is called.
        std::lock_guard<std::mutex> lock(state->mutex);
        // The actors, the entities and the model records are all kept by the entity's key: the
        // entities and the records are walked once, in step with the actors.
        const NearbyEntityEntries& entities = state->nearbyEntities.entities;
        const EntityModelRecords& records = links_.world->frame().models.records;
        auto entityAt = entities.begin();
        auto recordAt = records.begin();
        // Each figure is filled where the list keeps it.
        for (const auto& [key, actor] : links_.world->actors()->actors())
        {
            WorldFigure& figure = figures.emplace_back();
            // The kinds are 0 for a monster, 1 for the other actors and 2 for a player. They also
            // lead the sort key below, so players come last.
            figure.kind = actor.kind == kEntityMonster ? 0 : 1;
            figure.id = actor.id;
            figure.position = actor.position();
            figure.facing = actor.facingAngle();
            figure.moving = actor.moving;
            figure.motion = static_cast<std::uint32_t>(actor.motion.motion);
            figure.clipTime = actor.motion.clipTime;
            // The iterator only moves forward, which works because both maps are in key order.
            // With actors 3 and 7 and entities 3, 5 and 7, it stops at 3, then steps over 5 to
            // reach 7.
            while (entityAt != entities.end() && entityAt->first < key)
                ++entityAt;
            // An actor without a matching entity counts as alive.
            figure.dead = entityAt != entities.end() && entityAt->first == key && entityAt->second.dead;
            if (actor.kind == kEntityMonster)
            {
                // Moved on for monsters only. Records passed by at other actors do no harm, as the
                // loop catches up at the next monster.
                while (recordAt != records.end() && recordAt->first < key)
                    ++recordAt;
                figure.nameHeight = WorldFrame::monsterNameHeight(
                    recordAt != records.end() && recordAt->first == key ? &recordAt->second : nullptr);
            }
        }
        for (const auto& [id, player] : state->nearbyCharacters.characters)
        {
            WorldFigure& figure = figures.emplace_back();
            figure.kind = 2;
            figure.id = id;
            figure.position = {player.x, player.y, player.z};
            // The facing turns toward the heading the server gave, as the player's step turns it.
            figure.facing = std::atan2(-player.facing.x, player.facing.z);
            figure.dead = player.dead;
            figure.moving = !player.arrived;
            figure.climbing = player.onLadder;
            figure.climbDirection = player.climbDirection();
            figure.walking = player.walking;
            figure.way = player.way;
            figure.jumping = player.airborne;
            figure.jumps = player.jumpRevision;
            figure.attacks = player.attackRevision;
            // A negative action is raised to 0 before the cast, as -1 would otherwise turn into
            // 4294967295.
            figure.action = static_cast<std::uint32_t>(std::max(player.actionId, 0));
            figure.actionRevision = player.actionRevision;
            figure.strikes = player.strikes;
            const AppearanceSlot& hand = player.slots[kWeaponSlot];
            // The movement mode is passed on only once it is known; until then the rate is worked
            // out from the weapon slot's item and an empty mode.
            figure.attackRate = links_.world->attackRate(
                player.movementModeKnown ? std::optional(player.movementMode) : std::nullopt, hand.itemType,
                hand.itemTypeId);
            figure.dye = player.equipmentLooks;
            // The looks keep their default until the player's appearance has arrived.
            if (player.appearanceKnown)
                figure.looks = NearbyPlayerSlotRecord(player);
        }
    }
    NearbySection& nearby = links_.report.nearby;
    // The places are walked in key order with the figures (monsters and NPCs by kind and id, then
    // the players by id) into the next frame's list: a figure of this frame takes over its entry,
    // and those passed over are the ones gone. Figures out of that order are put in it.
    const auto keyOf = [](const WorldFigure& figure)
    { return std::pair<std::uint8_t, std::uint32_t>{figure.kind, figure.id}; };
    // Checking first spares the sort when the order is right already. The sort is stable, so
    // figures with the same key keep their order and the last one's position is the one that
    // stays.
    if (!std::is_sorted(figures.begin(), figures.end(),
                        [&](const WorldFigure& a, const WorldFigure& b) { return keyOf(a) < keyOf(b); }))
        std::stable_sort(figures.begin(), figures.end(),
                         [&](const WorldFigure& a, const WorldFigure& b) { return keyOf(a) < keyOf(b); });
    // This frame's places are built here while the last frame's are read, and the two lists change
    // roles at the end.
    std::vector<FigurePlace>& next = nextFigurePlaces_;
    next.clear();
    // Only players (kind 2) are counted when they go; a monster or NPC that is gone just drops out
    // of the list.
    const auto leave = [&](const FigurePlace& place)
    { nearby.nearby_player_despawns += place.key.first == 2 ? 1 : 0; };
    auto place = figurePlaces_.begin();
    for (const WorldFigure& figure : figures)
    {
        const std::pair<std::uint8_t, std::uint32_t> key = keyOf(figure);
        // A repeated key must stop here. Its stored place was used up by the first figure, so
        // going on would count a second spawn.
        if (!next.empty() && next.back().key == key)
        {
            next.back().position = figure.position; // the same figure again this frame
            continue;
        }
        // Stored places with smaller keys have no figure any more. With (0,4), (2,10) and (2,12)
        // stored and figures (0,4) and (2,12), the walk passes (2,10) and counts one despawn.
        while (place != figurePlaces_.end() && place->key < key)
            leave(*place++);
        if (place == figurePlaces_.end() || place->key != key)
        {
            nearby.nearby_player_spawns += figure.kind == 2 ? 1 : 0;
        }
        else
        {
            // Only the ground plane counts, so a pure change of height is no movement. Offsets of
            // 3 and 4 make a step of 5.
            const float dx = figure.position[0] - place->position[0];
            const float dz = figure.position[2] - place->position[2];
            const double step = std::sqrt(static_cast<double>(dx * dx + dz * dz));
            // Steps of up to 0.0001 count as standing still. Monsters and NPCs add to a step count
            // and a distance, while players add to an update count alone.
            if (step > 1e-4 && figure.kind != 2)
            {
                ++(figure.kind == 0 ? nearby.nearby_monster_movement_steps : nearby.nearby_npc_movement_steps);
                (figure.kind == 0 ? nearby.nearby_monster_movement_distance : nearby.nearby_npc_movement_distance) +=
                    step;
            }
            else if (step > 1e-4)
            {
                ++nearby.nearby_player_movement_updates;
            }
            // A matched place is used up, or the loops that look for departed figures would count
            // it as gone.
            ++place;
        }
        next.push_back({key, figure.position});
    }
    // What is left sorts after the last figure, so nothing in this frame can match it.
    while (place != figurePlaces_.end())
        leave(*place++);
    // Swapping keeps the storage of both lists, and the old places are cleared at the start of the
    // next walk.
    figurePlaces_.swap(next);
    links_.scenes->showWorldFigures(figures);

    // What the figure passes drew since the last frame; each world renderer counts from 0.
    const WorldFigureDraws draws = links_.scenes->worldFigureDraws();
    // These five are set, not added to, unlike the spawn and movement counters above.
    nearby.nearby_entity_resident_bytes = draws.entityResidentBytes;
    nearby.nearby_player_resident_bytes = draws.playerResidentBytes;
    nearby.nearby_player_model_uploads = draws.playerModelUploads;
    nearby.nearby_player_model_removals = draws.playerModelRemovals;
    nearby.nearby_player_stale_model_loads = draws.playerStaleModelLoads;
    // The character screens draw cloaks too: only a draw after the world's entry counts.
    if (!links_.worldEntered || !cloakDrawsSeen_)
    {
        // Follows the count until the world is entered and then holds still as the mark to beat:
        // with 12 cloaks drawn on the character screens, the log line waits for a count above 12.
        cloakDrawsSeen_ = draws.cloaksDrawn;
    }
    else if (!worldCloakLogged_ && draws.cloaksDrawn > *cloakDrawsSeen_)
    {
        worldCloakLogged_ = true;
        SessionLogPrintf("world: cloth cloak drawn");
    }
    if (!worldCompanionLogged_ && links_.worldEntered && draws.companionsDrawn != 0)
    {
        worldCompanionLogged_ = true;
        SessionLogPrintf("world: shoulder companion drawn");
    }
    // Each report's found-monster markers once, and the first point a flight marks.
    if (links_.worldEntered && draws.companionMarkersDrawn != 0 &&
        draws.lastMarkerReport != companionMarkerLogged_)
    {
        // Remembering the report's number lets its marker be logged once while it goes on being
        // drawn, and a report with another number gets a line of its own.
        companionMarkerLogged_ = draws.lastMarkerReport;
        SessionLogPrintf("companion: found-monster marker of report %d drawn over monster %u", draws.lastMarkerReport,
                         draws.lastMarkedMonster);
    }
    if (!companionPointLogged_ && links_.worldEntered && draws.companionPointsDrawn != 0)
    {
        companionPointLogged_ = true;
        SessionLogPrintf("companion: a flight's point marker drawn");
    }
    // The figures' GPU visibility is the renderer's occlusion queries (CollectRendererStatistics).
}

// Hands the scene the ground functions, copies the own mount's facts into the world frame, updates
// the mounts and plays the cues for ended item states. The third quick-slot bar's saved page is
// also restored here, once the character is in the world.
void WorldFigureSteps::updateWorldMounts(UiFrameSnapshot& snapshot)
{
    WorldState* state = links_.world && links_.worldEntered ? links_.world->worldState() : nullptr;
    if (state == nullptr || !links_.scenes || !links_.scenes->sceneRenderer)
    {
        // Dropped whenever there is no world or renderer, so the next entry starts with a new
        // WorldMounts and nothing of the old one.
        mounts_.reset();
        return;
    }
    if (!mounts_)
        mounts_ = std::make_unique<WorldMounts>(links_.gameData);
    mounts_->useItemDefinitions(links_.world->sharedItemDefinitions());
    const Navigation* navigation = links_.world->navigation();
    // Mounts tilt with the ground of the world form only; on a bridge they stay upright.
    std::function<std::optional<float>(float, float)> ground;
    std::function<std::optional<float>(const std::array<float, 3>&)> surfaceBelow;
    // In a dungeon or without navigation both functions stay empty. They are handed over on each
    // pass, so empty ones replace those of an earlier map.
    if (navigation != nullptr && navigation->isDungeon == 0)
    {
        ground = [navigation](float x, float z) -> std::optional<float> { return navigation->groundHeight(x, z); };
        surfaceBelow = [navigation](const std::array<float, 3>& from) -> std::optional<float>
        {
            // Looks straight down from the given point and returns the height of what it hits, or
            // nothing when the ray meets no surface.
            Vec3 down{0.0f, -1.0f, 0.0f};
            const ObstructionResult hit = navigation->castRay({from[0], from[1], from[2]}, down);
            return hit.hit != 0 ? std::optional<float>(hit.point[1]) : std::nullopt;
        };
    }
    links_.scenes->useMountGround(std::move(ground), std::move(surfaceBelow));
    if (links_.world->inWorld() && !links_.world->frame().barTwoPageRead)
    {
        // The third bar's page this character last showed replaces the server's.
        links_.world->frame().barTwoPageRead = true;
        // The saved page is looked up by the own character's id, which is copied under a short
        // lock so that the settings file is read without holding it.
        std::uint32_t own = 0;
        if (WorldState* state = links_.world->worldState())
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            own = state->ownCharacterId;
        }
        if (const std::optional<std::uint8_t> page = ReadQuickSlotPlus2Page(links_.configPath, own))
        {
            // Without a saved page the bar keeps the one it has. Pages count from 0 but are logged
            // from 1, so page 0 shows as 1.
            links_.world->frame().quickSlots.barPages[2] = *page;
            SessionLogPrintf("skills: third quick-slot bar shows its page %u", static_cast<unsigned>(*page) + 1);
        }
        // Set even when no page was saved, so that the first change can be written. It captures
        // this object, which must still exist whenever the frame calls it.
        links_.world->frame().saveBarTwoPage = [this](std::uint32_t character, std::uint8_t page)
        { WriteQuickSlotPlus2Page(links_.configPath, character, page); };
    }
    // Taken before update runs below, so whatever update changes in the roster reaches the world
    // frame on the next step.
    links_.world->frame().ownMountReach = mounts_->roster().ownReach();
    // No frame carries the mount's speed grade: a mount moves at grade 0's speed, as the stat
    // window's speed text counts it.
    links_.world->frame().ownMount = MountState{mounts_->roster().ownMounted(), 0};
    // The mounts report their transformation cues through this callback, so a mount's cue and an
    // ended item state share one path.
    mounts_->update(*state, *links_.scenes, navigation, links_.world->inWorld(), snapshot,
                    [this, state](const TransformationCue& cue) { playTransformationCue(*state, cue); });
    if (!mountEffectsLogged_ && links_.scenes->sceneRenderer->actorPass().mounts.effectFrames > 0)
    {
        mountEffectsLogged_ = true;
        SessionLogPrintf("world: a mount's own effects move with its bones");
    }
    // The end of the own changed state plays the same cue at the character.
    if (std::uint32_t ends = links_.world->items().takeStateEndCues(); ends > 0)
    {
        // The id is copied and the lock released before the cues play.
        std::uint32_t ownId = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ownId = state->ownCharacterId;
        }
        // The cues come as a count, so two states that ended since the last step give two cues.
        // Each is marked as the own character's and therefore starts the item cooldown too.
        for (; ends > 0; --ends)
        {
            SessionLogPrintf("items: the changed state ended");
            playTransformationCue(*state, TransformationCue{ownId, true});
        }
    }
}

void WorldFigureSteps::handHitReactions()
{
    if (!links_.world || !links_.worldEntered || !links_.scenes || !links_.scenes->sceneRenderer)
        return;
    // Taking the marks empties the list, so each one is handed on once. The check above returns
    // first when there is no world or renderer, which leaves waiting marks in place.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks =
        std::exchange(links_.world->frame().combat.feedback.hitMarks, {});
    std::vector<MotionEvent>& events =
        links_.scenes->sceneRenderer->localCharacterPass().localMotion.motionEvents;
    for (const auto& [character, mark] : marks)
    {
        // Event kind 0 ends a reaction: a hit reaction (mark 0) and a skill's flinch (mark 1)
        // both start one.
        events.push_back(MotionEvent{character, mark + 1});
        // Only the log stops after eight lines; the events go on being queued.
        if (hitReactionsLogged_ < 8)
        {
            ++hitReactionsLogged_;
            SessionLogPrintf("world: hit reaction of %u (mark %u)", character, mark);
        }
    }
}

// Removes the hand transforms of characters that are neither the own one nor nearby any more;
// otherwise the renderer's map would keep entries for players who have left.
void WorldFigureSteps::pruneHandTransforms()
{
    WorldState* state = links_.world && links_.worldEntered ? links_.world->worldState() : nullptr;
    if (state == nullptr || !links_.scenes || !links_.scenes->sceneRenderer)
        return;
    std::map<std::uint32_t, EntityAnchors>& hands = links_.scenes->sceneRenderer->actorPass().handTransforms;
    // Held for the whole removal, because the test reads the own id and the nearby characters for
    // each entry.
    std::lock_guard<std::mutex> lock(state->mutex);
    std::erase_if(hands, [state](const auto& entry)
                  { return entry.first != state->ownCharacterId && !state->nearbyCharacters.characters.contains(entry.first); });
}

// Plays one cue in up to three parts: the cooldown for an own cue, the sound and the visual
// effect. It uses links_.world unchecked, which holds because updateWorldMounts, where the calls
// start, has made sure of it.
void WorldFigureSteps::playTransformationCue(WorldState& worldState, const TransformationCue& cue)
{
    EffectAnchorSources sources;
    sources.state = &worldState;
    sources.actors = links_.world->actors();
    sources.ownPosition = links_.world->position();
    sources.ownHeading = links_.world->heading();
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, cue.characterId);
    SkillEffects& skills = links_.world->frame().skillEffects;
    // The own cue starts the worn character-state item's cooldown.
    if (cue.own)
        links_.world->items().startStateCooldown(
            static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000));
    // Without an anchor there is no position to play the sound from, so it is left out. The effect
    // below is still handed on, together with the sources needed to place it.
    if (anchor && PlayTransformationCueSound(skills.sounds, skills.audio, anchor->position,
                                             links_.world->frame().camera.position))
    {
        SessionLogPrintf("world: transformation cue sound for %u", cue.characterId);
    }
    if (links_.effects)
    {
        EntityEffectEvent event;
        event.owner = cue.characterId;
        event.effect = kTransformationCueEffect;
        links_.effects->applyEvent(event, sources);
    }
}

// Works in two halves: first it tells the scene who has which companion, then it loads the models
// still lacking for those kinds. The state is copied out under the lock, so neither scene calls
// nor loading hold it.
void WorldFigureSteps::showWorldCompanions()
{
    WorldState* state = links_.world && links_.worldEntered ? links_.world->worldState() : nullptr;
    if (state == nullptr || !links_.scenes || !links_.scenes->sceneRenderer || !links_.companionTemplates)
        return;
    std::uint32_t ownId = 0;
    std::int16_t kind = 0;
    std::int32_t mapId = 0;
    // The other players carry the companion cosmetic their appearance names, hidden while the
    // player hides other players' pets.
    const OptionsWindow* options = links_.optionsWindow();
    // Without an options window nothing is hidden. The flag concerns other players' companions
    // only and is not applied to the own one.
    const bool hidePets = options != nullptr && (options->appliedGame().singles.crowdHide & kHidePets) != 0;
    std::map<std::uint32_t, CompanionOwnerFacts> others;
    std::set<std::uint16_t> kinds;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ownId = state->ownCharacterId;
        kind = state->ownCompanionKind;
        mapId = state->serverMapId;
        for (const auto& [id, player] : state->nearbyCharacters.characters)
            if (player.companionCosmetic != 0)
            {
                CompanionOwnerFacts facts;
                facts.companion = static_cast<std::int16_t>(player.companionCosmetic);
                facts.hide = hidePets;
                others.emplace(id, facts);
                // Added even when pets are hidden, so the model is loaded already when the player
                // shows them again. The set keeps one entry for a kind that several players carry.
                kinds.insert(player.companionCosmetic);
            }
    }
    // Kind 0 means that the own character has no companion, so it asks for no model.
    if (kind != 0)
        kinds.insert(static_cast<std::uint16_t>(kind));
    // The ground items the client knows, sorted (a fetching companion turns back once its item
    // is gone).
    std::vector<std::uint32_t> groundItems;
    for (const auto& [id, drop] : links_.world->frame().drops.drops())
        groundItems.push_back(id);
    const CompanionController& controller = links_.world->companion();
    links_.scenes->showCompanions(links_.companionTemplates, ownId, kind, mapId, controller.flights(),
                                  controller.marks(), std::move(groundItems));
    links_.scenes->showOtherCompanions(std::move(others));
    // The scene already knows the owners by now; without game data only the loading of models is
    // left out.
    if (!links_.gameData)
        return;
    // Each companion's models, loaded once when it is first named: the model of every template
    // row of its kind (the rows differ by the owner's race and sex).
    for (const CompanionTemplate& row : links_.companionTemplates->rows())
    {
        // Passes over kinds nobody here carries, models the scene already holds and those that
        // failed before. As the scene itself is asked, a model it no longer has is loaded again.
        if (!kinds.contains(row.companion) || links_.scenes->hasCompanionModel(row.templateId) ||
            failedCompanionModels_.contains(row.templateId))
            continue;
        // Each row has its own try, so one broken model does not keep the rest from loading or end
        // the frame's step.
        try
        {
            const EntityModelBuild build = LoadMonsterModel(*links_.gameData, row.templateId, true);
            // A build without a model is turned into an exception, so that both kinds of failure
            // are remembered and reported in the one handler below.
            if (!build.model)
                throw std::runtime_error(build.failure);
            links_.scenes->uploadCompanionModel(row.templateId, *build.model);
            const std::string nameplate =
                build.model->nameplate ? WideToUtf8(build.model->nameplate->name) : std::string();
            SessionLogPrintf("world: companion model %u shown, nameplate \"%s\"",
                             static_cast<unsigned>(row.templateId), nameplate.c_str());
        }
        catch (const std::exception& failure)
        {
            // Without this entry the failed load would be tried, and reported, again on each
            // frame. Nothing here clears the set, so it lasts as long as this object.
            failedCompanionModels_.insert(row.templateId);
            // Told once: a model that failed is not tried again.
            links_.report.world.world_diagnostics.push_back(
                "Companion model " + std::to_string(row.templateId) + " not loaded: " + failure.what());
            SessionLogPrintf("world: companion model %u not shown: %s", static_cast<unsigned>(row.templateId),
                             failure.what());
        }
    }
}

} // namespace native
