// The world's effects in the running game: made with the game data at the first world entry and
// reset with each map, the drop and missile models, the missiles in flight as the scene draws
// them, the frame's effect steps (motion, skill, hand and monster cues, the basic attacks' missiles,
// the weather, the quest markers) and the effect renderer's tables handed to the scene.

#include "client/app/world_effect_steps.h"

#include "client/settings/window_layout.h"

#include "client/app/options_wiring.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/features/character/character_windows_wiring.h"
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

WorldEffectSteps::WorldEffectSteps(WorldEffectLinks links)
    : effects_(links.effects), world_(links.world), scenes_(links.scenes), gameData_(links.gameData),
      audio_(links.audio), worldEntered_(links.worldEntered), optionsWiring_(links.options),
      frontEnd_(links.frontEnd)
{
}

WorldEffectSteps::~WorldEffectSteps() = default;

OptionsWindow* WorldEffectSteps::optionsWindow() const
{
    return &optionsWiring_.window();
}

const GameOptionValues& WorldEffectSteps::appliedGame() const
{
    return optionsWindow()->appliedGame();
}

void WorldEffectSteps::makeEffects()
{
    if (effects_ || !gameData_)
        return;
    // Effect files in their original forms (EFT with its 3DE meshes) or as cooked twins.
    effects_ = std::make_unique<WorldEffects>(
        gameData_,
        [data = gameData_](const AssetSource&, std::u16string_view path)
        { return LoadEftEffect(*data, path); },
        [data = gameData_](std::u16string_view name) { return LoadEffectFile(*data, name); });
    // The first reset loads the item effect files and the scene's effect sets.
    effects_->reset();
}

void WorldEffectSteps::resetWorldEffects(const WorldEnvironment* environment)
{
    if (!gameData_)
        return;
    if (effects_)
        effects_->reset();
    else
        makeEffects();
    effects_->spawnMapEffects(environment);
    // A dead monster stays until the arrows and skill missiles flying at it have landed.
    if (world_)
        world_->frame().combat.missileOnWayTo = [&effects = effects_](std::uint32_t monster)
        {
            constexpr std::uint8_t kMonsterTarget = 0;
            return effects && effects->missiles() != nullptr &&
                   effects->missiles()->containsActive(kMonsterTarget, monster, std::nullopt);
        };
}

// The four drop models from the game data; a model that cannot be read or uploaded leaves its
// slot empty (its drops are still picked up by click, key and automatic pick-up).
void WorldEffectSteps::loadDropModels()
{
    if (!gameData_ || !scenes_ || !scenes_->sceneRenderer)
        return;
    static constexpr std::array<const char*, 4> kDropModelNames{"drop_item001", "drop_item002",
                                                                "drop_item003", "gold"};
    std::array<std::optional<EntityModelData>, 4> models;
    for (std::size_t slot = 0; slot < models.size(); ++slot)
    {
        try
        {
            models[slot] = EntityModelDataOf(LoadItemDropModel(*gameData_, kDropModelNames[slot]));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("world: drop model %s not loaded: %s", kDropModelNames[slot], error.what());
        }
    }
    const std::array<std::string, 4> refused = StoreDropModels(*scenes_->sceneRenderer, std::move(models));
    std::size_t loaded = 0;
    for (std::size_t slot = 0; slot < refused.size(); ++slot)
    {
        if (!refused[slot].empty())
            SessionLogPrintf("world: drop model %s refused: %s", kDropModelNames[slot],
                             refused[slot].c_str());
        else if (scenes_->sceneRenderer->resources().worldModels[slot])
            ++loaded;
    }
    SessionLogPrintf("world: %zu of 4 drop models loaded", loaded);
    ensureMissileModel(kNockedArrowEntityId);
}

void WorldEffectSteps::ensureMissileModel(std::uint32_t id)
{
    if (!gameData_ || !scenes_ || !scenes_->sceneRenderer || failedMissileModels_.contains(id) ||
        FindEntityModel(scenes_->sceneRenderer->actorPass(), id) != nullptr)
        return;
    try
    {
        // Model 0 is the arrow; model n the entry n - 1 of the thrown weapons' item table.
        constexpr std::uint8_t kThrownWeaponModelType = 11;
        if (id == kNockedArrowEntityId)
            StoreNockedArrowModel(*scenes_->sceneRenderer,
                                  EntityModelDataOf(LoadItemDropModel(*gameData_, "arrow")));
        else if (id > 256)
            throw std::runtime_error("no thrown weapon model has this number");
        else if (const std::optional<EntityModel> thrown =
                     LoadItemModel(*gameData_, kThrownWeaponModelType, static_cast<std::uint8_t>(id - 1)))
            StoreEntityModel(*scenes_->sceneRenderer, id,
                             UploadDynamicWorldModel(*scenes_->sceneRenderer, EntityModelDataOf(*thrown)));
        else
            throw std::runtime_error("the thrown weapons' item table has no such model");
        SessionLogPrintf("world: missile model %u loaded", id);
    }
    catch (const std::exception& error)
    {
        failedMissileModels_.insert(id);
        SessionLogPrintf("world: missile model %u not loaded: %s", id, error.what());
    }
}

// What the shooter's basic attack flies as, by its main-hand weapon: the own character's from
// its entry, another player's from its appearance (none when it is not in view).
std::optional<BasicMissileLook> WorldEffectSteps::basicMissileLook(WorldState& state,
                                                                   std::uint32_t attacker) const
{
    const std::shared_ptr<const ItemDefinitionMap> items = world_->sharedItemDefinitions();
    std::lock_guard lock(state.mutex);
    if (attacker == state.ownCharacterId)
        return BasicMissileLookOf(ItemKindOfType(world_->frame().weaponItemType),
                                  world_->frame().weaponItemType, world_->frame().weaponItemIndex,
                                  world_->frame().ownRace, items.get());
    const auto found = state.nearbyCharacters.characters.find(attacker);
    if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
        return std::nullopt;
    const AppearanceSlot& weapon = found->second.slots[kMainHandEquipmentIndex];
    return BasicMissileLookOf(ItemKindOfType(weapon.itemType), weapon.itemType, weapon.itemTypeId,
                              found->second.appearance[3], items.get());
}

// The missiles in flight as the scene draws them: arrows with model 0, thrown weapons with their
// item model n as n + 1.
std::vector<MissileDrawRecord> WorldEffectSteps::BuildMissileDrawList() const
{
    std::vector<MissileDrawRecord> list;
    if (!effects_ || effects_->missiles() == nullptr)
        return list;
    std::vector<MissileModel> models;
    effects_->missiles()->appendModels(models);
    for (const MissileModel& model : models)
    {
        if (model.kind == 1 && model.model < 0)
            continue;
        MissileDrawRecord record;
        record.modelId = model.kind == 1 ? static_cast<std::uint32_t>(model.model) + 1 : 0;
        for (std::size_t i = 0; i < 16; ++i)
            record.world[i / 4][i % 4] = model.world[i];
        list.push_back(record);
    }
    return list;
}

void WorldEffectSteps::playBlowEffects()
{
    const std::vector<BlowEffect> blows = std::exchange(world_->frame().combat.presentation.blowEffects, {});
    if (!effects_ || !effects_->system())
        return;
    for (const BlowEffect& blow : blows)
    {
        const std::size_t added = SpawnEffectById(*effects_->system(), kBlowEffect, blow.kind, blow.origin,
                                                  blow.direction, {0.0f, 1.0f, 0.0f}, 5);
        // The first few of each kind of attacker, and then every hundredth, so a long fight
        // does not fill the log.
        static constexpr const char* kStrikers[] = {"player", "monster", "npc"};
        const std::size_t striker = std::min<std::size_t>(blow.attackerKind, 2);
        const std::uint64_t shown = ++blowEffectsShown_[striker];
        if (shown <= 4 || shown % 100 == 0)
            SessionLogPrintf("effects: blow effect %llu kind %u from %s %u at %.2f %.2f %.2f: %zu shown",
                             static_cast<unsigned long long>(shown), static_cast<unsigned>(blow.kind),
                             kStrikers[striker], blow.attacker, blow.origin[0], blow.origin[1],
                             blow.origin[2], added);
    }
}

void WorldEffectSteps::updateWorldEffects(float dt, WorldState& state)
{
    if (!world_)
        return;
    // The own character's sit or stand as the last drawn frame took it.
    if (scenes_ && scenes_->sceneRenderer)
    {
        const OwnMotionValues& posture = scenes_->sceneRenderer->ownMotionValues();
        if (loggedPostureRenderer_ != scenes_->sceneRenderer.get())
        {
            loggedPostureRenderer_ = scenes_->sceneRenderer.get();
            loggedPostureStamp_ = 0;
        }
        if (posture.stamp != loggedPostureStamp_)
        {
            loggedPostureStamp_ = posture.stamp;
            SessionLogPrintf("world: own character %s (clip %u)",
                             posture.motionId == 5 ? "sits down" : "stands up",
                             static_cast<unsigned>(posture.argument));
        }
    }
    // Shooters' attacks: each flies its missile, or lands at once where none can fly.
    std::vector<MissileShot> shots = std::exchange(world_->frame().combat.presentation.missileShots, {});
    playBlowEffects();
    if (!effects_)
    {
        std::vector<std::uint32_t> shooters;
        for (const MissileShot& shot : shots)
            shooters.push_back(shot.attacker);
        world_->frame().landMissileShots(state, world_->navigation(), shooters);
        return;
    }
    // Map effects are advanced only inside the last frame's view; before the first frame every
    // one of them counts as seen.
    FrustumPlanes planes;
    std::function<bool(const EffectVec3&, float)> visible;
    if (scenes_ && scenes_->sceneRenderer)
    {
        const std::array<float, 16>& viewProjection = scenes_->sceneRenderer->frameState().viewProjection;
        if (viewProjection != std::array<float, 16>{})
        {
            ExtractFrustumPlanes(planes, viewProjection);
            visible = [&planes](const EffectVec3& p, float radius)
            { return planes.classifySphere(p[0], p[1], p[2], radius) < 0; };
        }
    }
    const EffectAnchorSources sources = WorldEffectAnchors(*world_, scenes_.get(), state);
    drainAnimationCues(sources);
    const std::uint64_t motionBefore = effects_->motionCueEffects();
    effects_->playMotionCues(world_->frame().raisedMotionCues, sources);
    if (motionBefore == 0 && effects_->motionCueEffects() != 0)
        SessionLogPrintf("effects: first motion cue effects %llu",
                         static_cast<unsigned long long>(effects_->motionCueEffects()));
    if (optionsWindow())
        world_->market().auction().showMarketPrices = optionsWindow()->appliedGame().singles.marketPrices;
    if (optionsWindow())
        effects_->setSkillSkinOptions(optionsWindow()->appliedGame().singles.skillSkins,
                                      optionsWindow()->appliedGame().singles.otherSkillSkins);
    if (optionsWindow())
        effects_->setCrowdHide(optionsWindow()->appliedGame().singles.crowdHide);
    // A hit shakes the camera only while the Character Options' screen shake is on.
    if (optionsWindow() && optionsWindow()->loaded())
        world_->frame().screenShake =
            optionsWindow()->model()->applied().user.userFlags[kScreenShakeUserFlag];
    // The move marker's ground decals show while a clicked walk runs, the character is not
    // seated (sitting is drawn as motion 5) and the map is outdoors.
    if (effects_->system())
    {
        const Navigation* navigation = world_->navigation();
        const bool seated =
            scenes_ && scenes_->sceneRenderer && scenes_->sceneRenderer->ownMotionValues().motionId == 5;
        effects_->system()->setMarkerDecals(world_->frame().clickMoving && !seated && navigation != nullptr &&
                                            navigation->isDungeon == 0);
    }
    const std::uint64_t skillBefore = effects_->skillEffectsPlayed();
    effects_->playSkillEffects(world_->frame().skillEffects.startedEffects, sources);
    for (const std::uint32_t model : effects_->takeWantedMissileModels())
        ensureMissileModel(model);
    effects_->startHandEffects(world_->frame().skillEffects.startedHandEffects, sources);
    if (effects_->skillEffectsPlayed() != skillBefore)
        SessionLogPrintf("effects: skill effects shown %llu",
                         static_cast<unsigned long long>(effects_->skillEffectsPlayed()));
    if (visible)
        effects_->updateRevengeMarkRange([&visible](const EffectVec3& at) { return visible(at, 1.0f); },
                                         sources);
    effects_->updateArmorEnchantGlow(sources, world_->ownFaction() != 0);
    effects_->updateRunicGroundAura(sources);
    {
        // UpdateNpcQuestMarkerEffects: the NPCs in view by id, then their markers.
        std::vector<QuestServices::MarkedNpc> npcs;
        {
            std::lock_guard lock(state.mutex);
            for (const auto& [key, entity] : state.nearbyEntities.entities)
                if (entity.kind == kEntityNpc)
                    npcs.push_back({entity.id, NpcTypeOfEntity(entity), NpcNumberOfEntity(entity)});
        }
        effects_->updateNpcQuestMarkers(world_->quests().npcQuestMarkers(npcs), world_->ownFaction() != 0,
                                        world_->frame().mapId, world_->inWorld(), sources);
    }
    std::vector<std::uint32_t> unlaunched;
    for (const MissileShot& shot : shots)
    {
        const std::optional<BasicMissileLook> look = basicMissileLook(state, shot.attacker);
        if (look)
            ensureMissileModel(look->modelId);
        if (!look || !effects_->launchBasicMissile(shot, *look, sources))
            unlaunched.push_back(shot.attacker);
    }
    world_->frame().landMissileShots(state, world_->navigation(), unlaunched);
    if (effects_->update(dt, sources, visible))
    {
        // A ground effect's part landed: the camera shakes for at least half a second.
        float& shake = world_->frame().combat.presentation.shakeTimer;
        shake = std::max(shake, 0.5f);
    }
    world_->frame().landMissileShots(state, world_->navigation(), effects_->takeLandedShots());
    // The weather falls in front of the eye.
    if (const WorldActors* actors = world_->actors())
        effects_->showWeather(actors->weather());
    {
        const WorldCamera& camera = world_->frame().camera;
        effects_->stepWeather(dt, camera.position,
                              {camera.focus[0] - camera.position[0], camera.focus[1] - camera.position[1],
                               camera.focus[2] - camera.position[2]});
    }
    // A hand-effect entry stays active while its owner's hand effects run.
    for (auto& [owner, hands] : world_->frame().skillEffects.handEffectStates)
        hands.active = effects_->system() != nullptr && effects_->system()->handEffectCount(owner) > 0;
    SkillEffects& skillEffects = world_->frame().skillEffects;
    for (const WorldEffects::ArrowHitSound& hit : effects_->takeArrowHitSounds())
        skillEffects.sounds.play(skillEffects.audio, 0, std::string_view(hit.name), hit.distance);
}

// DrainAnimationCues: the sounds and effect files the monsters' actions queued this frame.
void WorldEffectSteps::drainAnimationCues(const EffectAnchorSources& sources)
{
    WorldActors* actors = world_ ? world_->mutableActors() : nullptr;
    if (actors == nullptr)
        return;
    const ActorCues cues = actors->takeAnimationCues();
    if (audio_ && !cues.sounds.empty())
    {
        const Vec3& eye = world_->frame().camera.position;
        for (const ActorSoundCue& cue : cues.sounds)
        {
            const float dx = cue.position[0] - eye[0], dy = cue.position[1] - eye[1],
                        dz = cue.position[2] - eye[2];
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            const bool played = audio_->playGroupCue(gameData_.get(), cue.key, cue.name, distance,
                                                     platform::PhysicalMemoryBytes());
            SessionLogPrintf("world: monster sound cue %08X %s at %.1f units%s", cue.key, cue.name.c_str(),
                             static_cast<double>(distance), played ? "" : " (not played)");
        }
    }
    if (effects_)
        effects_->playMonsterEffectCues(cues.effects, sources);
}

void WorldEffectSteps::attachWorldEffects(SceneFrameTargets& targets)
{
    if (scenes_ && scenes_->sceneRenderer)
    {
        // The model parts resolve their effects from the world's effect tables, which this
        // frame hands over again (none without the world's effects).
        PartEffectLists& parts = scenes_->sceneRenderer->actorPass().partEffects;
        parts.itemEffectTable = nullptr;
        parts.partEffectLibraries = nullptr;
        parts.boneEffectLibrary = nullptr;
    }
    // The character screen draws with the scene effects as the world does.
    const bool characterScreen = !worldEntered_ && frontEnd_ && frontEnd_->characterScreenActive;
    if (characterScreen && scenes_ && scenes_->sceneRenderer)
        makeEffects();
    if (!effects_ || !(worldEntered_ || characterScreen) || !scenes_ || !scenes_->sceneRenderer)
        return;
    try
    {
        targets.eftRenderer = effects_->renderer(scenes_->sceneRenderer->gpu().device);
    }
    catch (const std::exception& error)
    {
        // The world goes on without effects rather than without a picture.
        SessionLogPrintf("effects: renderer not created: %s", error.what());
        effects_.reset();
        return;
    }
    WorldEffects* effects = effects_.get();
    // The frame's view-projection is the scene's, set by its passes before the effects are drawn.
    targets.effectListProducer =
        [effects, &scenes = scenes_](const EftBillboardFrames& frames, const EntityEffectMap& owners)
    {
        const std::array<float, 16>* viewProjection =
            scenes && scenes->sceneRenderer ? &scenes->sceneRenderer->frameState().viewProjection : nullptr;
        return effects->buildDrawList(frames, owners, viewProjection);
    };
    PartEffectLists& parts = scenes_->sceneRenderer->actorPass().partEffects;
    parts.itemEffectTable = effects->weaponGroups().empty() ? nullptr : &effects->weaponGroups();
    parts.partEffectLibraries = &effects->itemEffects();
    parts.random = effects->randomSource();
    // The monsters' bone effects name emitters of the monster effect file.
    constexpr std::int32_t kMonsterEffectFile = 8;
    parts.boneEffectLibrary = effects->cache()->get(kMonsterEffectFile);
    if (parts.boneEffectSetsBuilt != boneEffectSetsLogged_)
    {
        boneEffectSetsLogged_ = parts.boneEffectSetsBuilt;
        SessionLogPrintf("effects: bone effects on %llu models",
                         static_cast<unsigned long long>(boneEffectSetsLogged_));
    }
}

} // namespace native
