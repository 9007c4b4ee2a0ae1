#include "client/app/feature_context.h"
#include "client/app/mouse_routing.h"

#include "client/app/client_application.h"
#include "client/app/frame_clock.h"
#include "client/app/scene_renderers.h"
#include "client/app/world_effects.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/items/item_kinds.h"
#include "client/render/actor_passes.h"
#include "client/render/effects/effect_system.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_renderer.h"
#include "client/render/world_picking.h"
#include "client/foundation/matrix_math.h"
#include "client/world/guild_model.h"
#include "platform/window.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/ui_overlay_renderer.h"
#include "client/audio/game_audio.h"
#include "client/features/chat/chat_log.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/world/navigation.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

EffectAnchorSources WorldEffectAnchors(WorldEntryFlow& world, const ApplicationScenes* scenes, WorldState& state)
{
    EffectAnchorSources sources;
    sources.state = &state;
    sources.actors = world.actors();
    sources.ownPosition = world.position();
    sources.ownHeading = world.heading();
    sources.ownFaction = world.ownFaction();
    if (const std::optional<CharacterSlotRecord> own = world.ownSlotRecord())
        sources.ownClass = own->classIndex();
    if (const Navigation* navigation = world.navigation())
        sources.groundHeight = [navigation](float x, float z) { return navigation->groundHeight(x, z); };
    if (scenes && scenes->sceneRenderer)
        sources.hands = &scenes->sceneRenderer->actorPass().handTransforms;
    const std::shared_ptr<const ItemDefinitionMap> items = world.sharedItemDefinitions();
    // A shooter's weapon: the own equipped one, or a visible nearby character's main hand.
    const auto weaponOf = [&state](std::uint32_t id) -> std::optional<std::pair<std::uint8_t, std::uint8_t>>
    {
        if (id == state.ownCharacterId)
        {
            const InventoryItem& weapon = state.inventory.groups[0][kWeaponSlot];
            if (!weapon.occupied)
                return std::nullopt;
            return std::pair{weapon.type, weapon.typeId};
        }
        const auto found = state.nearbyCharacters.characters.find(id);
        if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
            return std::nullopt;
        const AppearanceSlot& hand = found->second.slots[kWeaponSlot];
        return std::pair{hand.itemType, hand.itemTypeId};
    };
    sources.missileSpeedClass = [&state, items, weaponOf](std::uint32_t attacker) -> std::int32_t
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        std::optional<std::uint8_t> attackSpeed;
        if (attacker == state.ownCharacterId)
            attackSpeed = state.ownStatus.actionSpeed;
        else if (const auto found = state.nearbyCharacters.characters.find(attacker);
                 found != state.nearbyCharacters.characters.end() && found->second.movementModeKnown)
            attackSpeed = found->second.movementMode;
        std::optional<std::uint8_t> weaponSpeed;
        if (const auto weapon = weaponOf(attacker); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                weaponSpeed = ReadItemRecordFields(*definition).speedCode;
        return MissileSpeedClass(attackSpeed, weaponSpeed);
    };
    sources.weaponMissileModel = [&state, items,
                                  weaponOf](std::uint32_t caster) -> std::optional<std::int32_t>
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (const auto weapon = weaponOf(caster); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                return static_cast<std::int32_t>(definition->modelNumber);
        return std::nullopt;
    };
    return sources;
}

FeatureInput ToFeatureInput(InputCall which, const InputArgs& args)
{
    FeatureInput input;
    input.x = args.x;
    input.y = args.y;
    switch (which)
    {
    case InputCall::pointShopMouseDown:
    case InputCall::modernWindowsMouseDown: input.kind = FeatureInput::Kind::mouseDown; break;
    case InputCall::pointShopMouseUp:
    case InputCall::modernWindowsMouseUp: input.kind = FeatureInput::Kind::mouseUp; break;
    case InputCall::pointShopWheel:
    case InputCall::modernWindowsWheel:
        input.kind = FeatureInput::Kind::wheel;
        input.wheelRows = WheelDeltaToRows(args.delta);
        input.delta = args.delta;
        break;
    case InputCall::pointShopCharInput:
    case InputCall::socialCharInput:
        input.kind = FeatureInput::Kind::character;
        input.character = args.character;
        break;
    case InputCall::pointShopMouseMove:
    case InputCall::modernWindowsMouseMove:
    default: input.kind = FeatureInput::Kind::mouseMove; break;
    }
    return input;
}

WorldState* ApplicationFeatureContext::worldState() { return app_.world_ ? app_.world_->worldState() : nullptr; }

bool ApplicationFeatureContext::inWorld() const { return app_.world_ && app_.world_->inWorld(); }

std::uint8_t ApplicationFeatureContext::ownRace() const { return app_.world_ ? app_.world_->frame().ownRace : 0; }

std::uint8_t ApplicationFeatureContext::ownFaction() const { return app_.world_ ? app_.world_->ownFaction() : 2; }

std::shared_ptr<const ItemDefinitionMap> ApplicationFeatureContext::itemDefinitions() const
{
    return app_.world_ ? app_.world_->sharedItemDefinitions() : nullptr;
}

ItemWindows* ApplicationFeatureContext::itemWindows() { return app_.world_ ? &app_.world_->items() : nullptr; }

void ApplicationFeatureContext::addChatText(int channel, std::string_view text)
{
    if (app_.world_)
        app_.world_->addChatText(channel, text);
}

std::pair<std::int32_t, std::int32_t> ApplicationFeatureContext::interfaceExtent() { return app_.interfaceExtent(); }

std::array<std::int32_t, 2> ApplicationFeatureContext::pointer() const
{
    const WindowRouting& routing = app_.routing();
    return {routing.pointer[0], routing.pointer[1]};
}

std::pair<std::int32_t, std::int32_t> ApplicationFeatureContext::viewport() const
{
    const WindowRouting& routing = app_.routing();
    return {routing.viewportWidth, routing.viewportHeight};
}

std::int64_t ApplicationFeatureContext::nowNanoseconds() const { return MonotonicNanoseconds(); }

std::int64_t ApplicationFeatureContext::serverClockOffset() const { return app_.features_->serverClock.offset(); }

std::u16string ApplicationFeatureContext::message(std::uint32_t id) const { return MessageMapText(&app_.messages_, id); }

const LaunchOptions& ApplicationFeatureContext::options() const { return app_.options_; }

const std::filesystem::path& ApplicationFeatureContext::configPath() const { return app_.configPath_; }

RunReport& ApplicationFeatureContext::report() { return app_.report_; }

const GameData* ApplicationFeatureContext::gameData() const { return app_.gameData_.get(); }

GameAudio* ApplicationFeatureContext::audio() { return app_.audio_.get(); }

FrontEnd& ApplicationFeatureContext::frontEnd() { return *app_.frontEnd_; }

WindowManager& ApplicationFeatureContext::windows() { return app_.windowManager_; }

bool ApplicationFeatureContext::attachOwnEffect(std::int32_t effect, std::int32_t group)
{
    WorldState* state = worldState();
    if (state == nullptr || !app_.effects_ || app_.effects_->system() == nullptr)
        return false;
    std::uint32_t own = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    const std::optional<EffectAnchor> anchor =
        ResolveEffectAnchor(WorldEffectAnchors(*app_.world_, app_.scenes_.get(), *state), own);
    return anchor && app_.effects_->system()->attachEffect(own, effect, group, 0.0f, *anchor) != 0;
}

std::optional<std::size_t> ApplicationFeatureContext::spawnOwnEffect(std::int32_t effect, std::int32_t sequence)
{
    WorldState* state = worldState();
    if (state == nullptr || !app_.effects_ || app_.effects_->system() == nullptr)
        return std::nullopt;
    std::uint32_t own = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    const std::optional<EffectAnchor> anchor =
        ResolveEffectAnchor(WorldEffectAnchors(*app_.world_, app_.scenes_.get(), *state), own);
    if (!anchor)
        return std::nullopt;
    return app_.effects_->system()->spawnById(effect, sequence, anchor->position, anchor->direction, anchor->up, 0);
}

bool ApplicationFeatureContext::previewSkillSkin(std::uint16_t skin)
{
    WorldState* state = worldState();
    return state != nullptr && app_.effects_ &&
           app_.effects_->previewSkillSkin(skin, WorldEffectAnchors(*app_.world_, app_.scenes_.get(), *state));
}

const void* ApplicationDyeModel::renderer() { return app_.scenes_ ? app_.scenes_->sceneRenderer.get() : nullptr; }

bool ApplicationDyeModel::modelColours(DyeColourTable& colours)
{
    SceneRenderer* renderer = app_.scenes_ ? app_.scenes_->sceneRenderer.get() : nullptr;
    if (renderer == nullptr)
        return false;
    const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0];
    if (!local)
        return false;
    for (std::size_t slot = 0; slot < colours.size() && slot < local->model.dyes.size(); ++slot)
        colours[slot] = local->model.dyes[slot].words;
    return true;
}

std::uint8_t ApplicationDyeModel::regionMask(std::uint32_t characterId, std::uint8_t slot)
{
    SceneRenderer* renderer = app_.scenes_ ? app_.scenes_->sceneRenderer.get() : nullptr;
    return renderer ? DyeChannelMask(*renderer, characterId, slot) : 0;
}

void ApplicationDyeModel::wearColours(const DyeColourTable& colours)
{
    SceneRenderer* renderer = app_.scenes_ ? app_.scenes_->sceneRenderer.get() : nullptr;
    if (renderer == nullptr)
        return;
    if (const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0])
        for (std::size_t slot = 0; slot < local->model.dyes.size() && slot < colours.size(); ++slot)
            local->model.dyes[slot].words = colours[slot];
}

std::optional<std::u16string> ApplicationDyeModel::clipboardText()
{
    return app_.windows_ ? app_.windows_->clipboardText() : std::nullopt;
}

bool ApplicationDyeModel::setClipboardText(std::u16string_view text)
{
    return app_.windows_ && app_.windows_->setClipboardText(text);
}

std::optional<TargetCandidate> ApplicationPlayerCardLink::currentTarget()
{
    return app_.world_ ? app_.world_->frame().targets.current : std::nullopt;
}

std::array<float, 3> ApplicationPlayerCardLink::ownPosition() { return app_.world_->position(); }

bool ApplicationPlayerCardLink::sceneDrawn() { return app_.scenes_ && app_.scenes_->sceneRenderer; }

bool ApplicationPlayerCardLink::cameraPlaced()
{
    return sceneDrawn() && PickCameraOf(*app_.scenes_->sceneRenderer).world;
}

bool ApplicationPlayerCardLink::picksCharacter(std::uint32_t id, const std::array<float, 3>& place,
                                               std::uint8_t faction, std::int32_t x, std::int32_t y)
{
    if (!sceneDrawn())
        return false;
    const PickCamera camera = PickCameraOf(*app_.scenes_->sceneRenderer);
    const std::vector<PickFigure> figures{PlayerPickFigure(id, 0, place, faction)};
    const std::optional<PickHit> hit =
        PickNearbyEntityDetailed(camera, figures, x, y, static_cast<int>(app_.report_.render.width),
                                 static_cast<int>(app_.report_.render.height), {}, 0, false, false, 0);
    return hit && hit->kind == kPickPlayer && hit->id == id;
}

std::optional<std::array<float, 2>> ApplicationPlayerCardLink::screenPlace(const std::array<float, 3>& place)
{
    if (!sceneDrawn())
        return std::nullopt;
    const PickCamera camera = PickCameraOf(*app_.scenes_->sceneRenderer);
    if (!camera.world)
        return std::nullopt;
    const float width = static_cast<float>(app_.report_.render.width);
    const float height = static_cast<float>(app_.report_.render.height);
    const std::optional<NameplateAnchor> anchor =
        ProjectToScreen(place, FlattenMatrix4(camera.view), FlattenMatrix4(camera.projection), width, height);
    if (!anchor || anchor->x < 0.0f || anchor->y < 0.0f || anchor->x >= width || anchor->y >= height)
        return std::nullopt;
    return std::array<float, 2>{anchor->x, anchor->y};
}

void ApplicationPlayerCardLink::chatNamedLine(int channel, std::uint32_t number, const std::string& name)
{
    app_.world_->chatNamedLine(channel, number, name);
}

void ApplicationPlayerCardLink::whisperTo(const std::string& name) { app_.world_->whisperTo(name); }

void ApplicationPlayerCardLink::playInterfaceSound(std::int32_t slot) { app_.world_->playInterfaceSound(slot); }

std::optional<std::string> ApplicationPlayerCardLink::guildName(std::uint32_t characterId)
{
    const GuildModel& guild = app_.world_->guildModel();
    if (const auto named = guild.guildNames.find(characterId); named != guild.guildNames.end())
        return named->second;
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::string>>
ApplicationPlayerCardLink::guildMaster(std::uint32_t characterId)
{
    GuildModel& guild = app_.world_->guildModel();
    const auto id = guild.guildIds.find(characterId);
    const GuildProfile* profile = FindGuildProfile(guild, characterId);
    if (id == guild.guildIds.end() || profile == nullptr)
        return std::nullopt;
    return std::pair{id->second, profile->masterName};
}

bool ApplicationPlayerCardLink::marketCanOpen() { return app_.world_->market().stall().canOpen(); }

SocialWindowState* ApplicationCommunityLink::window()
{
    return app_.world_ ? &app_.world_->frame().socialWindow : nullptr;
}

std::uint16_t ApplicationCommunityLink::installedMap() { return app_.world_->installedMap(); }

GuildModel& ApplicationCommunityLink::guild() { return app_.world_->guildModel(); }

CommunityLists& ApplicationCommunityLink::community() { return app_.world_->communityLists(); }

void ApplicationCommunityLink::chatNamedMessage(int channel, std::uint32_t number, const std::string& name)
{
    app_.world_->chatNamedMessage(channel, number, name);
}

void ApplicationCommunityLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    app_.world_->addChatLine(channel, messageId);
}

void ApplicationCommunityLink::openWhisperTo(const std::string& name) { app_.world_->openWhisperTo(name); }

bool ApplicationCommunityLink::chatInputOpen() { return app_.world_->chatInputOpen(); }

void ApplicationCommunityLink::closeChatInput() { app_.world_->closeChatInput(); }

bool ApplicationCommunityLink::askConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text)
{
    return app_.world_->askCommunityConfirm(kind, id, text);
}

const SkillState& ApplicationPartyWindowsLink::ownSkills() { return app_.world_->frame().ownSkills; }

bool ApplicationPartyWindowsLink::incomingHealShown() { return app_.world_->combatTextSettings().incomingHeal; }

void ApplicationPartyWindowsLink::selectTarget(const TargetKey& key) { app_.world_->frame().targets.select(key); }

WorldActors* ApplicationPartyWindowsLink::actors() { return app_.world_ ? app_.world_->mutableActors() : nullptr; }

const GuildModel& ApplicationPartyWindowsLink::guild() { return app_.world_->guild().model; }

void ApplicationPartyWindowsLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    if (app_.world_)
        app_.world_->addChatLine(channel, messageId);
}

QuestTrackerView ApplicationQuestTrackerLink::trackerView(bool folded) { return app_.world_->questTrackerView(folded); }

HudSearchView ApplicationQuestTrackerLink::searchView() { return app_.world_->hudSearchView(); }

HudWindowPositions& ApplicationQuestTrackerLink::hudPositions() { return app_.hudPositions_; }

const Navigation* ApplicationMapMarkerLink::navigation() { return app_.world_ ? app_.world_->navigation() : nullptr; }

std::array<float, 3> ApplicationMapMarkerLink::ownPosition() { return app_.world_->position(); }

std::optional<std::pair<std::uint32_t, std::uint32_t>> ApplicationMapMarkerLink::selectedTarget()
{
    const std::optional<WorldTarget> target = app_.world_->frame().selectedTarget();
    if (!target)
        return std::nullopt;
    return std::pair{target->kind, target->id};
}

bool ApplicationMapMarkerLink::sceneDrawn() { return app_.scenes_ && app_.scenes_->sceneRenderer; }

std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> ApplicationMapMarkerLink::pointerRay()
{
    if (!sceneDrawn())
        return std::nullopt;
    const WindowRouting& pointer = app_.routing();
    if (pointer.pointer[0] < 0)
        return std::nullopt;
    const double scale = pointer.uiScale > 0 ? pointer.uiScale : 1.0;
    const PickCamera camera = PickCameraOf(*app_.scenes_->sceneRenderer);
    const std::optional<WorldRay> ray =
        ScreenRayAt(camera, static_cast<int>(pointer.pointer[0] * scale), static_cast<int>(pointer.pointer[1] * scale),
                    static_cast<int>(app_.report_.render.width), static_cast<int>(app_.report_.render.height));
    if (!ray)
        return std::nullopt;
    return std::pair{ray->origin, ray->direction};
}

bool ApplicationMapMarkerLink::shiftHeld()
{
    constexpr std::uint32_t kVirtualShift = 0x10;
    return app_.windows_ && app_.windows_->asyncKeyState(kVirtualShift) < 0;
}

bool RewardWindowInput(RewardWindowsLink& link, InputCall which, const InputArgs& args)
{
    if (link.world() == nullptr)
        return false;
    switch (which)
    {
    case InputCall::rewardCenterMouseDown: return link.rewardWindowsMouseDown(args.x, args.y);
    case InputCall::lootWheelMouseDown: return link.lootWheelMouseDown(args.x, args.y);
    case InputCall::raraVivMouseDown: return link.raraVivMouseDown(args.x, args.y);
    case InputCall::raraVivMouseUp: return link.raraVivMouseUp(args.x, args.y);
    case InputCall::raraVivMouseMove: return link.raraVivMouseMove(args.x, args.y);
    case InputCall::raraVivWheel: return link.raraVivWheel(args.x, args.y, args.delta);
    case InputCall::rotationGiveMouseDown: return link.rotationGiveMouseDown(args.x, args.y);
    case InputCall::dragMovableWindow: return link.dragWindows(args.x, args.y);
    case InputCall::endMovableWindowDrag: return link.endDrags();
    default: return false;
    }
}

std::uint16_t ApplicationMapsLink::installedMap() { return app_.world_->installedMap(); }

MapBoardRecord ApplicationMapsLink::mapBoardRecord()
{
    MapBoardRecord record = app_.world_->mapBoardRecord();
    // The board's new map brings the dungeon list the next map-name banner reads.
    if (record.boardData)
        app_.mapTitles_.dungeonMaps.assign(record.dungeonMaps.begin(), record.dungeonMaps.end());
    return record;
}

std::array<float, 3> ApplicationMapsLink::ownPosition() { return app_.world_->position(); }

float ApplicationMapsLink::heading() { return app_.world_->heading(); }

bool ApplicationMapsLink::gameMaster() { return app_.world_->gmPlayer(); }

void ApplicationMapsLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    app_.world_->addChatLine(channel, messageId);
}

const std::vector<ServerMapArea>* ApplicationMapsLink::serverMapAreas() { return app_.world_->serverMapAreas(); }

QuestServices& ApplicationMapsLink::quests() { return app_.world_->quests(); }

std::shared_ptr<const std::vector<MonsterRecord>> ApplicationMapsLink::monsters() { return app_.world_->frame().monsters; }

HudWindowPositions& ApplicationMapsLink::hudPositions() { return app_.hudPositions_; }

std::optional<bool> ApplicationUnionWindowsLink::takeUnionPromptAnswer() { return app_.world_->takeUnionPromptAnswer(); }

std::int32_t ApplicationUnionWindowsLink::confirmPromptKind() { return app_.world_->confirmPromptKind(); }

bool ApplicationUnionWindowsLink::askConfirm(std::int32_t kind, const std::u16string& text)
{
    return app_.world_->askCommunityConfirm(kind, 0, text);
}

void ApplicationUnionWindowsLink::selectPlayer(std::uint32_t id)
{
    app_.world_->frame().targets.select(TargetKey{kTargetPlayer, id, 0});
}

void ApplicationUnionWindowsLink::whisperTo(const std::string& name) { app_.world_->whisperTo(name); }

void ApplicationUnionWindowsLink::chatNamedLine(int channel, std::uint32_t message, const std::string& name)
{
    app_.world_->chatNamedLine(channel, message, name);
}

std::array<std::int32_t, 2> ApplicationUnionWindowsLink::statusWindowCorner()
{
    const StatusBar& bar = app_.routing().miniBar;
    return {bar.x, bar.y};
}

std::optional<std::int32_t> ApplicationUnionWindowsLink::controlDigit()
{
    if (!app_.windows_ || !app_.routing().active || app_.windows_->keyState(platform::VK_LCONTROL) >= 0)
        return std::nullopt;
    for (std::int32_t digit = 1; digit <= 5; ++digit)
        if (app_.windows_->keyState(static_cast<std::uint32_t>('0' + digit)) < 0)
            return digit;
    return std::nullopt;
}

HudWindowPositions& ApplicationUnionWindowsLink::hudPositions() { return app_.hudPositions_; }

RewardLinkServices ApplicationFeatures::rewardServices(ClientApplication& app)
{
    RewardLinkServices services;
    services.world = [&app]() -> WorldState*
    { return app.world_ && app.world_->inWorld() ? app.world_->worldState() : nullptr; };
    services.extent = [&app] { return app.interfaceExtent(); };
    services.cursor = [&app]
    {
        const WindowRouting& pointer = app.routing();
        return std::pair<std::int32_t, std::int32_t>{pointer.pointer[0], pointer.pointer[1]};
    };
    services.items = [&app]() -> const ItemDefinitionMap*
    { return app.world_ ? app.world_->sharedItemDefinitions().get() : nullptr; };
    services.cursorHoldsItem = [&app] { return app.world_ && app.world_->inWorld() && app.world_->items().holding(); };
    services.bankStore = [&app]() -> const BankStoredItems*
    { return app.world_ ? &app.world_->trade().bankStore() : nullptr; };
    services.uiSound = [&app](std::int32_t sound)
    {
        if (app.audio_)
            app.audio_->playUiSound(sound, 1.0f);
    };
    services.messageText = [&app](std::uint32_t id)
    {
        const MessageTable* messages = app.frontEnd_->messages() ? app.frontEnd_->messages() : &app.messages_;
        return std::string(FindMessageText(messages, id));
    };
    services.chatLine = [&app](const std::string& text)
    {
        if (app.world_)
            app.world_->postChatLine(18, text);
    };
    services.openNotice = [&app](const std::u16string& text)
    {
        FrontEnd& front = *app.frontEnd_;
        if (front.characterBox != kBoxNone)
            return false;
        // The notice takes the keys and the pointer: a held movement key stops with it.
        app.call(InputCall::ResetWorldInput, InputArgs{});
        front.ReleaseMouseCapture();
        front.characterBox = kBoxClientMessage;
        front.boxText = text;
        return true;
    };
    services.closeNotice = [&app](const std::u16string& text)
    {
        FrontEnd& front = *app.frontEnd_;
        if (front.characterBox == kBoxClientMessage && front.boxText == text)
        {
            front.characterBox = kBoxNone;
            front.boxText.clear();
        }
    };
    services.reducedMotion = [&app] { return app.renderer_.reducedMotion; };
    services.readSetting = [&app](std::u16string_view section, std::u16string_view key)
    { return app.configPath_.empty() ? std::nullopt : ReadOriginalConfigValue(app.configPath_, section, key); };
    services.writeSetting = [&app](std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        if (!app.configPath_.empty())
            WriteOriginalConfigValues(app.configPath_,
                                      {OriginalConfigEdit{std::u16string(section), std::u16string(key), value}});
    };
    return services;
}

ApplicationFeatures::ApplicationFeatures(ClientApplication& app)
    : context(app), serverClock(context), dyeModel(app), playerCardLink(app), communityLink(app), partyWindowsLink(app),
      questTrackerLink(app), mapMarkerLink(app), mapsLink(app), unionWindowsLink(app), shop(context),
      dye(context, dyeModel), playerCard(context, playerCardLink), community(context, communityLink),
      partyWindows(context, partyWindowsLink, playerCard), unionWindows(context, unionWindowsLink, playerCard),
      questTracker(context, questTrackerLink),
      mapMarkers(context, mapMarkerLink), maps(context, mapsLink), rewards(rewardServices(app))
{
    // The server clock is read before any feature shows it; the mall's replies (which may fill the
    // bags) come before the atelier's answers. The party windows fill the party bar before the
    // union panel's rows may take its place.
    list.add(serverClock);
    list.add(shop);
    list.add(dye);
    list.add(partyWindows);
    list.add(maps);
    list.add(mapMarkers);
    list.add(playerCard);
    list.add(unionWindows);
    list.add(questTracker);
    list.add(community);
}

} // namespace native
