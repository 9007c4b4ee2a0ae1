/*
 * Connects the feature windows to the running game through small link objects, which look at the
 * shared application parts at the time of a call and forward to them. Effects get their anchors
 * from callbacks that read the live world, and the own character's effects resolve their place
 * through the same callbacks. Some methods return a neutral value without a world; others
 * dereference it and rely on the caller. The constructor stores the parts first, builds links and
 * features on them, and then lists the features in an order that matters. The world state's mutex
 * is held briefly, because several callbacks lock it themselves.
 */
#include "client/app/feature_context.h"
#include "client/app/mouse_routing.h"

#include "client/render/world_effects.h"
#include "client/features/trade/world_market_desk.h"
#include "client/app/world_entry_flow.h"
#include "client/audio/game_audio.h"
#include "client/foundation/run_report.h"
#include "client/settings/launch_options.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/map_titles.h"
#include "client/ui/window_manager.h"
#include "client/world/message_table.h"
#include "platform/window.h"
#include "client/app/frame_clock.h"
#include "client/app/scene_renderers.h"
#include "client/render/world_effects.h"
#include "client/features/trade/world_market_desk.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/items/item_kinds.h"
#include "client/render/actor_passes.h"
#include "client/render/effects/effect_system.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_renderer.h"
#include "client/render/world_picking.h"
#include "client/world/world_actors.h"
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

namespace
{

// A shooter's weapon: the own equipped one, or a visible nearby character's main hand. The
// caller holds the state's mutex.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ShooterWeapon(const WorldState& state, std::uint32_t id)
{
    // The own weapon comes from the inventory, not from the nearby characters. An unoccupied slot
    // means no weapon, whatever type bytes it still carries.
    if (id == state.ownCharacterId)
    {
        const InventoryItem& weapon = state.inventory.groups[0][kWeaponSlot];
        if (!weapon.occupied)
            return std::nullopt;
        return std::pair{weapon.type, weapon.typeId};
    }
    const auto found = state.nearbyCharacters.characters.find(id);
    // Until the appearance is known the slots say nothing about the weapon, so the answer is empty
    // rather than a pair of unset values.
    if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
        return std::nullopt;
    // An empty hand is not singled out here; the callers look the pair up in the item table and
    // handle a miss there.
    const AppearanceSlot& hand = found->second.slots[kWeaponSlot];
    return std::pair{hand.itemType, hand.itemTypeId};
}

} // namespace

// Collects where effects take their positions and facts from. The result holds bare pointers and
// references to the state, the world, its navigation and the renderer's pass, so it must not
// outlive them; the callers here build it afresh for a single use.
EffectAnchorSources WorldEffectAnchors(WorldEntryFlow& world, const ApplicationScenes* scenes, WorldState& state)
{
    EffectAnchorSources sources;
    sources.state = &state;
    sources.actors = world.actors();
    sources.ownPosition = world.position();
    sources.ownHeading = world.heading();
    sources.ownFaction = world.ownFaction();
    // An unknown class leaves the default of ownClass in place instead of overwriting it with a
    // made-up value.
    if (const std::optional<std::uint8_t> ownClass = world.ownClassIndex())
        sources.ownClass = *ownClass;
    // Without navigation the callback stays unset, so users must test it before calling.
    if (const Navigation* navigation = world.navigation())
        sources.groundHeight = [navigation](float x, float z) { return navigation->groundHeight(x, z); };
    if (scenes && scenes->sceneRenderer)
    {
        sources.hands = &scenes->sceneRenderer->actorPass().handTransforms;
        const NearbyEntityMap* drawn = &scenes->sceneRenderer->actorPass().nearbyEntities;
        // Gives three answers: no value when the NPC is not in the drawn list, true when it is
        // visible, and false when it is listed but faded out or hidden.
        sources.npcDrawn = [drawn](std::uint32_t npc) -> std::optional<bool>
        {
            const auto found = drawn->find({std::uint8_t{1}, npc});
            if (found == drawn->end())
                return std::nullopt;
            return found->second.fade.visible && !found->second.hidden;
        };
    }
    // The lambdas hold two references (kept without allocating); the item table is the one the
    // world holds when they are asked.
    sources.missileSpeedClass = [&state, &world](std::uint32_t attacker) -> std::int32_t
    {
        // The shared pointer is taken before the lock and held to the end, so the definition found
        // below stays valid even if the world switches to another table.
        const std::shared_ptr<const ItemDefinitionMap> items = world.sharedItemDefinitions();
        // Locks the mutex here, so whoever calls this callback must not hold it already.
        std::lock_guard<std::mutex> lock(state.mutex);
        // Stays empty for an attacker who is not nearby or whose movement mode is not known yet,
        // so that MissileSpeedClass can tell unknown from zero.
        std::optional<std::uint8_t> attackSpeed;
        if (attacker == state.ownCharacterId)
            attackSpeed = state.ownStatus.actionSpeed;
        else if (const auto found = state.nearbyCharacters.characters.find(attacker);
                 found != state.nearbyCharacters.characters.end() && found->second.movementModeKnown)
            attackSpeed = found->second.movementMode;
        // Also stays empty if there is no weapon, no item table or no matching definition. Either
        // speed can be missing without the other.
        std::optional<std::uint8_t> weaponSpeed;
        if (const auto weapon = ShooterWeapon(state, attacker); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                weaponSpeed = ReadItemRecordFields(*definition).speedCode;
        return MissileSpeedClass(attackSpeed, weaponSpeed);
    };
    sources.weaponMissileModel = [&state, &world](std::uint32_t caster) -> std::optional<std::int32_t>
    {
        const std::shared_ptr<const ItemDefinitionMap> items = world.sharedItemDefinitions();
        // Same locking rule as in missileSpeedClass: ShooterWeapon needs the mutex, and the caller
        // must not already own it.
        std::lock_guard<std::mutex> lock(state.mutex);
        // The weapon's own model number becomes the answer; a missing weapon, table or definition
        // ends in the empty result below.
        if (const auto weapon = ShooterWeapon(state, caster); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                return static_cast<std::int32_t>(definition->modelNumber);
        return std::nullopt;
    };
    return sources;
}

// Folds the point shop's, the modern windows' and the social calls into one set of kinds, so a
// feature need not know which route the input took. The position is filled for every kind,
// including characters.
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
        // Both forms are kept: whole rows for lists that scroll by row, and the raw delta for code
        // that needs the unrounded amount.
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
    // Any call not named above also becomes a mouse move, so a new press or key call must get its
    // own case before it is passed through here.
    default: input.kind = FeatureInput::Kind::mouseMove; break;
    }
    return input;
}

// Null without a world. The pointer is borrowed, and reading the state behind it still needs its
// mutex.
WorldState* ApplicationFeatureContext::worldState()
{
    return parts_.world ? parts_.world->worldState() : nullptr;
}

bool ApplicationFeatureContext::inWorld() const
{
    return parts_.world && parts_.world->inWorld();
}

// Without a world the answer is true, the opposite of inWorld, so it does not by itself mean that
// a world is running.
bool ApplicationFeatureContext::screenShown() const
{
    return !parts_.world || parts_.world->screenShown();
}

std::uint8_t ApplicationFeatureContext::ownRace() const
{
    return parts_.world ? parts_.world->frame().ownRace : 0;
}

// The answer without a world is 2, while ownRace gives 0, so zero cannot serve as a common test
// for a missing world.
std::uint8_t ApplicationFeatureContext::ownFaction() const
{
    return parts_.world ? parts_.world->ownFaction() : 2;
}

// Returns shared ownership, so a caller can keep using the table even if the world replaces its
// own.
std::shared_ptr<const ItemDefinitionMap> ApplicationFeatureContext::itemDefinitions() const
{
    return parts_.world ? parts_.world->sharedItemDefinitions() : nullptr;
}

ItemWindows* ApplicationFeatureContext::itemWindows()
{
    return parts_.world ? &parts_.world->items() : nullptr;
}

void ApplicationFeatureContext::addChatText(int channel, std::string_view text)
{
    if (parts_.world)
        parts_.world->addChatText(channel, text);
}

std::pair<std::int32_t, std::int32_t> ApplicationFeatureContext::interfaceExtent()
{
    return parts_.interfaceExtent();
}

std::array<std::int32_t, 2> ApplicationFeatureContext::pointer() const
{
    const WindowRouting& routing = parts_.routing();
    return {routing.pointer[0], routing.pointer[1]};
}

std::pair<std::int32_t, std::int32_t> ApplicationFeatureContext::viewport() const
{
    const WindowRouting& routing = parts_.routing();
    return {routing.viewportWidth, routing.viewportHeight};
}

std::int64_t ApplicationFeatureContext::nowNanoseconds() const { return MonotonicNanoseconds(); }

// Zero until useServerClock has supplied a clock, which the ApplicationFeatures constructor does
// once both objects exist.
std::int64_t ApplicationFeatureContext::serverClockOffset() const
{
    return clock_ ? clock_->offset() : 0;
}

std::u16string ApplicationFeatureContext::message(std::uint32_t id) const
{
    return MessageMapText(&parts_.messages, id);
}

const LaunchOptions& ApplicationFeatureContext::options() const
{
    return parts_.options;
}

const std::filesystem::path& ApplicationFeatureContext::configPath() const
{
    return parts_.configPath;
}

RunReport& ApplicationFeatureContext::report()
{
    return parts_.report;
}

const GameData* ApplicationFeatureContext::gameData() const
{
    return parts_.gameData.get();
}

GameAudio* ApplicationFeatureContext::audio()
{
    return parts_.audio.get();
}

// Dereferenced without a test, so the front end must exist before a feature asks for it; audio()
// and gameData() may return null instead.
FrontEnd& ApplicationFeatureContext::frontEnd()
{
    return *parts_.frontEnd;
}

WindowManager& ApplicationFeatureContext::windows()
{
    return parts_.windowManager;
}

// Binds an effect to the own character. It returns false if the world state, the effect system or
// an anchor is missing, or if attachEffect gives back 0.
bool ApplicationFeatureContext::attachOwnEffect(std::int32_t effect, std::int32_t group)
{
    WorldState* state = worldState();
    if (state == nullptr || !parts_.effects || parts_.effects->system() == nullptr)
        return false;
    // The id is copied in a short lock that ends before the anchors are built, because their
    // missile callbacks lock the same mutex.
    std::uint32_t own = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    const std::optional<EffectAnchor> anchor =
        ResolveEffectAnchor(WorldEffectAnchors(*parts_.world, parts_.scenes.get(), *state), own);
    return anchor && parts_.effects->system()->attachEffect(own, effect, group, 0.0f, *anchor) != 0;
}

// Places an effect at the own character's anchor as it is now: position, direction and up vector
// are read once and handed over, whereas attachOwnEffect passes the character's id with the whole
// anchor.
std::optional<std::size_t> ApplicationFeatureContext::spawnOwnEffect(std::int32_t effect, std::int32_t sequence)
{
    WorldState* state = worldState();
    if (state == nullptr || !parts_.effects || parts_.effects->system() == nullptr)
        return std::nullopt;
    // Copied under a short lock for the same reason as in attachOwnEffect.
    std::uint32_t own = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    const std::optional<EffectAnchor> anchor =
        ResolveEffectAnchor(WorldEffectAnchors(*parts_.world, parts_.scenes.get(), *state), own);
    // Kept apart from the spawn so that the anchor is dereferenced only when it was found.
    if (!anchor)
        return std::nullopt;
    return parts_.effects->system()->spawnById(effect, sequence, anchor->position, anchor->direction,
                                               anchor->up, 0);
}

bool ApplicationFeatureContext::previewSkillSkin(std::uint16_t skin)
{
    WorldState* state = worldState();
    // The order of the tests matters: a state that is not null proves that the world exists, so
    // the dereference in the last operand is reached only then.
    return state != nullptr && parts_.effects &&
           parts_.effects->previewSkillSkin(skin,
                                            WorldEffectAnchors(*parts_.world, parts_.scenes.get(), *state));
}

// Hands the renderer out as an untyped pointer, so a caller can compare or test it but not call
// it. Null while there is no scene.
const void* ApplicationDyeModel::renderer()
{
    return parts_.scenes ? parts_.scenes->sceneRenderer.get() : nullptr;
}

// Returns false and leaves the colours as they were if the renderer or the own model is missing.
bool ApplicationDyeModel::modelColours(DyeColourTable& colours)
{
    SceneRenderer* renderer = parts_.scenes ? parts_.scenes->sceneRenderer.get() : nullptr;
    if (renderer == nullptr)
        return false;
    const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0];
    if (!local)
        return false;
    // Copies as many slots as both sides have. With 8 colours and 5 model dyes, slots 0 to 4 are
    // written and 5 to 7 keep what the caller put there.
    for (std::size_t slot = 0; slot < colours.size() && slot < local->model.dyes.size(); ++slot)
        colours[slot] = local->model.dyes[slot].words;
    return true;
}

// Zero also stands for a missing renderer, so it does not prove that the item has no dyeable
// region.
std::uint8_t ApplicationDyeModel::regionMask(std::uint32_t characterId, std::uint8_t slot)
{
    SceneRenderer* renderer = parts_.scenes ? parts_.scenes->sceneRenderer.get() : nullptr;
    return renderer ? DyeChannelMask(*renderer, characterId, slot) : 0;
}

// Reverse of modelColours: writes straight into the uploaded model's dye words, again only for
// slots both sides have. Without a renderer or model the colours are dropped, so the caller has to
// hand them over again later.
void ApplicationDyeModel::wearColours(const DyeColourTable& colours)
{
    SceneRenderer* renderer = parts_.scenes ? parts_.scenes->sceneRenderer.get() : nullptr;
    if (renderer == nullptr)
        return;
    if (const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0])
        for (std::size_t slot = 0; slot < local->model.dyes.size() && slot < colours.size(); ++slot)
            local->model.dyes[slot].words = colours[slot];
}

std::optional<std::u16string> ApplicationDyeModel::clipboardText()
{
    return parts_.windows ? parts_.windows->clipboardText() : std::nullopt;
}

bool ApplicationDyeModel::setClipboardText(std::u16string_view text)
{
    return parts_.windows && parts_.windows->setClipboardText(text);
}

// Among this link's calls that go to the world, this one tolerates its absence; the others
// dereference it directly.
std::optional<TargetCandidate> ApplicationPlayerCardLink::currentTarget()
{
    return parts_.world ? parts_.world->frame().targets.current : std::nullopt;
}

std::array<float, 3> ApplicationPlayerCardLink::ownPosition()
{
    return parts_.world->position();
}

bool ApplicationPlayerCardLink::sceneDrawn()
{
    return parts_.scenes && parts_.scenes->sceneRenderer;
}

bool ApplicationPlayerCardLink::cameraPlaced()
{
    // sceneDrawn must come first, since the camera is read from the renderer it tests for.
    return sceneDrawn() && PickCameraOf(*parts_.scenes->sceneRenderer).world;
}

// Tells whether the point x, y falls on one given character, using the same picking code as the
// world.
bool ApplicationPlayerCardLink::picksCharacter(std::uint32_t id, const std::array<float, 3>& place,
                                               std::uint8_t faction, std::int32_t x, std::int32_t y)
{
    if (!sceneDrawn())
        return false;
    const PickCamera camera = PickCameraOf(*parts_.scenes->sceneRenderer);
    // The list holds just this figure, so other characters standing in front of it are not
    // candidates and cannot take the hit.
    const std::vector<PickFigure> figures{PlayerPickFigure(id, 0, place, faction)};
    const std::optional<PickHit> hit =
        PickNearbyEntityDetailed(camera, figures, x, y, static_cast<int>(parts_.report.render.width),
                                 static_cast<int>(parts_.report.render.height), {}, 0, false, false, 0);
    // Kind and id are both compared, because an id alone does not say what sort of entity was hit.
    return hit && hit->kind == kPickPlayer && hit->id == id;
}

// Turns a world position into render pixels, or gives nothing if it cannot be shown.
std::optional<std::array<float, 2>> ApplicationPlayerCardLink::screenPlace(const std::array<float, 3>& place)
{
    if (!sceneDrawn())
        return std::nullopt;
    const PickCamera camera = PickCameraOf(*parts_.scenes->sceneRenderer);
    if (!camera.world)
        return std::nullopt;
    const float width = static_cast<float>(parts_.report.render.width);
    const float height = static_cast<float>(parts_.report.render.height);
    const std::optional<NameplateAnchor> anchor =
        ProjectToScreen(place, FlattenMatrix4(camera.view), FlattenMatrix4(camera.projection), width, height);
    // The left and top edges count as inside, the right and bottom ones do not: at a width of
    // 1920, x 0 and x 1919.5 pass while x 1920 is refused.
    if (!anchor || anchor->x < 0.0f || anchor->y < 0.0f || anchor->x >= width || anchor->y >= height)
        return std::nullopt;
    return std::array<float, 2>{anchor->x, anchor->y};
}

void ApplicationPlayerCardLink::chatNamedLine(int channel, std::uint32_t number, const std::string& name)
{
    parts_.world->chatNamedLine(channel, number, name);
}

void ApplicationPlayerCardLink::whisperTo(const std::string& name)
{
    parts_.world->whisperTo(name);
}

void ApplicationPlayerCardLink::playInterfaceSound(std::int32_t slot)
{
    parts_.world->playInterfaceSound(slot);
}

// No entry for the character gives an empty result, which is different from an entry with an empty
// name.
std::optional<std::string> ApplicationPlayerCardLink::guildName(std::uint32_t characterId)
{
    const GuildModel& guild = parts_.world->guildModel();
    if (const auto named = guild.guildNames.find(characterId); named != guild.guildNames.end())
        return named->second;
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::string>>
ApplicationPlayerCardLink::guildMaster(std::uint32_t characterId)
{
    GuildModel& guild = parts_.world->guildModel();
    const auto id = guild.guildIds.find(characterId);
    const GuildProfile* profile = FindGuildProfile(guild, characterId);
    // The guild id and the profile come from separate lookups, and one may be known before the
    // other; the pair is returned only when both are there.
    if (id == guild.guildIds.end() || profile == nullptr)
        return std::nullopt;
    return std::pair{id->second, profile->masterName};
}

std::uint8_t ApplicationPlayerCardLink::ownGuildRank()
{
    return parts_.world->guildModel().ownRank;
}

// Looked up with find so that asking about an unknown character does not add an entry to the map.
std::optional<std::uint32_t> ApplicationPlayerCardLink::guildOf(std::uint32_t characterId)
{
    const GuildModel& guild = parts_.world->guildModel();
    if (const auto id = guild.guildIds.find(characterId); id != guild.guildIds.end())
        return id->second;
    return std::nullopt;
}

bool ApplicationPlayerCardLink::marketCanOpen()
{
    return parts_.world->market().stall().canOpen();
}

// Null without a world, so callers can use it as their test: the other methods of this link
// dereference the world unchecked. The pointer leads into the world's frame and is borrowed.
SocialWindowState* ApplicationCommunityLink::window()
{
    return parts_.world ? &parts_.world->frame().socialWindow : nullptr;
}

std::uint16_t ApplicationCommunityLink::installedMap()
{
    return parts_.world->installedMap();
}

GuildModel& ApplicationCommunityLink::guild()
{
    return parts_.world->guildModel();
}

CommunityLists& ApplicationCommunityLink::community()
{
    return parts_.world->communityLists();
}

void ApplicationCommunityLink::chatNamedMessage(int channel, std::uint32_t number, const std::string& name)
{
    parts_.world->chatNamedMessage(channel, number, name);
}

void ApplicationCommunityLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    parts_.world->addChatLine(channel, messageId);
}

void ApplicationCommunityLink::openWhisperTo(const std::string& name)
{
    parts_.world->chatLine().openWhisperTo(name);
}

bool ApplicationCommunityLink::chatInputOpen()
{
    return parts_.world->chatInputOpen();
}

void ApplicationCommunityLink::closeChatInput()
{
    parts_.world->chatLine().closeChatInput();
}

// The kind and id travel with the question; the result is whatever the world reports about asking
// it, not the player's answer.
bool ApplicationCommunityLink::askConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text)
{
    return parts_.world->askCommunityConfirm(kind, id, text);
}

const SkillState& ApplicationPartyWindowsLink::ownSkills()
{
    return parts_.world->frame().ownSkills;
}

bool ApplicationPartyWindowsLink::incomingHealShown()
{
    return parts_.world->combatTextSettings().incomingHeal;
}

// Changes the same target record that the player card's currentTarget reads, so both windows agree
// on the selection at once.
void ApplicationPartyWindowsLink::selectTarget(const TargetKey& key)
{
    parts_.world->frame().targets.select(key);
}

// Gives write access to the live actors, and null without a world.
WorldActors* ApplicationPartyWindowsLink::actors()
{
    return parts_.world ? parts_.world->mutableActors() : nullptr;
}

const GuildModel& ApplicationPartyWindowsLink::guild()
{
    return parts_.world->guild().model;
}

void ApplicationPartyWindowsLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    if (parts_.world)
        parts_.world->addChatLine(channel, messageId);
}

QuestTrackerView ApplicationQuestTrackerLink::trackerView(bool folded)
{
    return parts_.world->questTrackerView(folded);
}

HudSearchView ApplicationQuestTrackerLink::searchView()
{
    return parts_.world->itemMenu().hudSearchView();
}

HudWindowPositions& ApplicationQuestTrackerLink::hudPositions()
{
    return parts_.hudPositions;
}

const Navigation* ApplicationMapMarkerLink::navigation()
{
    return parts_.world ? parts_.world->navigation() : nullptr;
}

std::array<float, 3> ApplicationMapMarkerLink::ownPosition()
{
    return parts_.world->position();
}

// Reduces the target to kind and id; both are needed to find the entity again, since ids are
// compared within a kind.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ApplicationMapMarkerLink::selectedTarget()
{
    const std::optional<WorldTarget> target = parts_.world->frame().selectedTarget();
    if (!target)
        return std::nullopt;
    return std::pair{target->kind, target->id};
}

bool ApplicationMapMarkerLink::sceneDrawn()
{
    return parts_.scenes && parts_.scenes->sceneRenderer;
}

// Builds a ray from the camera through the pointer, for finding the place in the world that it
// points at.
std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> ApplicationMapMarkerLink::pointerRay()
{
    if (!sceneDrawn())
        return std::nullopt;
    const WindowRouting& pointer = parts_.routing();
    // A negative x is taken as no usable pointer, so no ray is made.
    if (pointer.pointer[0] < 0)
        return std::nullopt;
    // The pointer is in interface units and the ray needs render pixels: 333 at a scale of 1.5 is
    // 499.5, which the cast cuts to 499. A scale of zero or less counts as 1, so the position is
    // not collapsed to the corner.
    const double scale = pointer.uiScale > 0 ? pointer.uiScale : 1.0;
    const PickCamera camera = PickCameraOf(*parts_.scenes->sceneRenderer);
    const std::optional<WorldRay> ray = ScreenRayAt(
        camera, static_cast<int>(pointer.pointer[0] * scale), static_cast<int>(pointer.pointer[1] * scale),
        static_cast<int>(parts_.report.render.width), static_cast<int>(parts_.report.render.height));
    if (!ray)
        return std::nullopt;
    return std::pair{ray->origin, ray->direction};
}

bool ApplicationMapMarkerLink::shiftHeld()
{
    constexpr std::uint32_t kVirtualShift = 0x10;
    // A negative key state has its top bit set, which marks the key as held down. Without a window
    // the key counts as released.
    return parts_.windows && parts_.windows->asyncKeyState(kVirtualShift) < 0;
}

bool ApplicationMapMarkerLink::gamblingHouseRunning()
{
    return parts_.world && parts_.world->gamblingHouseRunning();
}

// Packs the monster's position and its name height into one array: x, y, z, then the height. A
// monster that is not among the actors gives no value.
std::optional<std::array<float, 4>> ApplicationMapMarkerLink::drawnMonster(std::uint32_t id)
{
    const WorldActors* actors = parts_.world ? parts_.world->actors() : nullptr;
    if (actors == nullptr)
        return std::nullopt;
    const auto found = actors->actors().find(EntityKey{kEntityMonster, id});
    if (found == actors->actors().end())
        return std::nullopt;
    const std::array<float, 3> at = found->second.position();
    return std::array<float, 4>{at[0], at[1], at[2], parts_.world->frame().monsterNameHeight(id)};
}

// Routes one input call to the reward window it belongs to and returns whether that window took
// it. Calls not listed are left untaken.
bool RewardWindowInput(RewardWindowsLink& link, InputCall which, const InputArgs& args)
{
    // Tested before any window sees the input. The world callback built by rewardServices also
    // gives null outside the world, so drags are neither moved nor ended there.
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

// Points into the world's frame, so it must not be kept after the world is gone.
StatWindowState* ApplicationCharacterWindowsLink::statWindow()
{
    return parts_.world ? &parts_.world->frame().statWindow : nullptr;
}

BattlefieldWindowState* ApplicationCharacterWindowsLink::battlefieldWindow()
{
    return parts_.world ? &parts_.world->frame().battlefieldWindow : nullptr;
}

// Reads the character list's faction from the front end, not the world's, so it can answer before
// a world exists. Zero stands in for a missing front end.
std::uint8_t ApplicationCharacterWindowsLink::rosterFaction()
{
    return parts_.frontEnd ? parts_.frontEnd->roster.faction : 0;
}

bool ApplicationCharacterWindowsLink::shiftHeld()
{
    // Same sign test as in the map marker link, but on keyState instead of asyncKeyState.
    return parts_.windows && parts_.windows->keyState(platform::VK_SHIFT) < 0;
}

void ApplicationCharacterWindowsLink::requestStatBreakdown(std::array<std::int32_t, 2> at)
{
    if (parts_.world)
        parts_.world->itemMenu().requestStatBreakdown(at);
}

void ApplicationCharacterWindowsLink::showClientMessage(std::u16string_view text)
{
    // An empty text is ignored, so a message id without a text does not bring up a blank box.
    if (parts_.frontEnd && !text.empty())
        parts_.frontEnd->showClientMessage(text);
}

std::uint16_t ApplicationMapsLink::installedMap()
{
    return parts_.world->installedMap();
}

MapBoardRecord ApplicationMapsLink::mapBoardRecord()
{
    // The dungeon list is copied from the record, so the caller still gets it complete. A record
    // without board data leaves the earlier list in place.
    MapBoardRecord record = parts_.world->mapBoardRecord();
    // The board's new map brings the dungeon list the next map-name banner reads.
    if (record.boardData)
        parts_.mapTitles.dungeonMaps.assign(record.dungeonMaps.begin(), record.dungeonMaps.end());
    return record;
}

std::array<float, 3> ApplicationMapsLink::ownPosition()
{
    return parts_.world->position();
}

float ApplicationMapsLink::heading()
{
    return parts_.world->heading();
}

bool ApplicationMapsLink::gameMaster()
{
    return parts_.world->gmPlayer();
}

void ApplicationMapsLink::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    parts_.world->addChatLine(channel, messageId);
}

const std::vector<ServerMapArea>* ApplicationMapsLink::serverMapAreas()
{
    return parts_.world->serverMapAreas();
}

QuestServices& ApplicationMapsLink::quests()
{
    return parts_.world->quests();
}

// Shared ownership lets the map window go on reading the records even if the frame takes a new
// list meanwhile.
std::shared_ptr<const std::vector<MonsterRecord>> ApplicationMapsLink::monsters()
{
    return parts_.world->frame().monsters;
}

HudWindowPositions& ApplicationMapsLink::hudPositions()
{
    return parts_.hudPositions;
}

std::optional<bool> ApplicationUnionWindowsLink::takeUnionPromptAnswer()
{
    return parts_.world->takeUnionPromptAnswer();
}

std::int32_t ApplicationUnionWindowsLink::confirmPromptKind()
{
    return parts_.world->confirmPromptKind();
}

// Uses the same prompt as the community link but with id 0, so the kind alone has to tell a union
// question from others.
bool ApplicationUnionWindowsLink::askConfirm(std::int32_t kind, const std::u16string& text)
{
    return parts_.world->askCommunityConfirm(kind, 0, text);
}

void ApplicationUnionWindowsLink::selectPlayer(std::uint32_t id)
{
    // Goes through the shared target selection, just as the party windows do, with the kind fixed
    // to player.
    parts_.world->frame().targets.select(TargetKey{kTargetPlayer, id, 0});
}

void ApplicationUnionWindowsLink::whisperTo(const std::string& name)
{
    parts_.world->whisperTo(name);
}

void ApplicationUnionWindowsLink::chatNamedLine(int channel, std::uint32_t message, const std::string& name)
{
    parts_.world->chatNamedLine(channel, message, name);
}

// Read from the routing on each call, so windows placed next to the status bar follow it when it
// moves.
std::array<std::int32_t, 2> ApplicationUnionWindowsLink::statusWindowCorner()
{
    const StatusBar& bar = parts_.routing().miniBar;
    return {bar.x, bar.y};
}

// Finds which of the digit keys 1 to 5 is held together with the left Control key. It reports the
// held state, so a key kept down gives the same digit on repeated calls.
std::optional<std::int32_t> ApplicationUnionWindowsLink::controlDigit()
{
    // Key states are ignored while the routing is not active, and the right Control key does not
    // count.
    if (!parts_.windows || !parts_.routing().active || parts_.windows->keyState(platform::VK_LCONTROL) >= 0)
        return std::nullopt;
    // The virtual key code of a digit key equals its character, so 3 tests the code of '3'. The
    // search runs upwards: with 2 and 4 held together the answer is 2.
    for (std::int32_t digit = 1; digit <= 5; ++digit)
        if (parts_.windows->keyState(static_cast<std::uint32_t>('0' + digit)) < 0)
            return digit;
    return std::nullopt;
}

HudWindowPositions& ApplicationUnionWindowsLink::hudPositions()
{
    return parts_.hudPositions;
}

// Gathers what the shop's preview figures draw from. Apart from the renderer and the point shop,
// the sources are null, false or empty outside the world.
ShopPreviewSources ApplicationFeatures::shopPreviews()
{
    const ApplicationScenes* scenes = parts.scenes.get();
    WorldEntryFlow* world = parts.world.get();
    ShopPreviewSources sources;
    sources.renderer = scenes && scenes->sceneRenderer ? scenes->sceneRenderer.get() : nullptr;
    sources.inWorld = world && world->inWorld();
    // Relies on inWorld from the line above: a true value proves that the world pointer is not
    // null, so it is dereferenced only then.
    sources.screenShown = sources.inWorld && world->screenShown();
    sources.own = sources.inWorld ? world->ownSlotRecord() : std::nullopt;
    sources.pointShop = &shop.pointShop();
    sources.cape = sources.inWorld ? &world->market().cape() : nullptr;
    return sources;
}

// The callbacks capture the parts by reference and look at them on each call, so they notice a
// world that appears or goes later. The referenced parts must therefore outlive the services,
// which is why the constructor passes its own member.
RewardLinkServices ApplicationFeatures::rewardServices(const FeatureLinkParts& parts)
{
    RewardLinkServices services;
    services.world = [&parts]() -> WorldState*
    { return parts.world && parts.world->inWorld() ? parts.world->worldState() : nullptr; };
    services.extent = [&parts] { return parts.interfaceExtent(); };
    services.cursor = [&parts]
    {
        const WindowRouting& pointer = parts.routing();
        return std::pair<std::int32_t, std::int32_t>{pointer.pointer[0], pointer.pointer[1]};
    };
    services.items = [&parts]() -> const ItemDefinitionMap*
    { return parts.world ? parts.world->sharedItemDefinitions().get() : nullptr; };
    // Asks for being in the world as well as for the world object, so an item left on the cursor
    // does not count elsewhere.
    services.cursorHoldsItem = [&parts]
    { return parts.world && parts.world->inWorld() && parts.world->items().holding(); };
    services.bankStore = [&parts]() -> const BankStoredItems*
    { return parts.world ? &parts.world->trade().bankStore() : nullptr; };
    services.uiSound = [&parts](std::int32_t sound)
    {
        if (parts.audio)
            parts.audio->playUiSound(sound, 1.0f);
    };
    services.messageText = [&parts](std::uint32_t id)
    {
        // The front end's own table goes first, and the application's table is used when the front
        // end has none.
        const MessageTable* messages =
            parts.frontEnd->messages() ? parts.frontEnd->messages() : &parts.messages;
        // Returned as a copy, so the text stays valid whatever happens to the table.
        return std::string(FindMessageText(messages, id));
    };
    services.chatLine = [&parts](const std::string& text)
    {
        if (parts.world)
            parts.world->postChatLine(18, text);
    };
    services.openNotice = [&parts](const std::u16string& text)
    {
        FrontEnd& front = *parts.frontEnd;
        // One box is shown at a time: an open one is not replaced, and false tells the caller that
        // the notice was not shown.
        if (front.characterBox != kBoxNone)
            return false;
        // The notice takes the keys and the pointer: a held movement key stops with it.
        parts.resetWorldInput();
        // Releases the mouse before the box opens, so a drag begun underneath does not keep the
        // pointer.
        front.ReleaseMouseCapture();
        front.characterBox = kBoxClientMessage;
        front.boxText = text;
        return true;
    };
    services.closeNotice = [&parts](const std::u16string& text)
    {
        FrontEnd& front = *parts.frontEnd;
        // The text is compared as well as the kind, because other code can show the same kind of
        // box. A different message stays open, and a notice the player already closed changes
        // nothing.
        if (front.characterBox == kBoxClientMessage && front.boxText == text)
        {
            front.characterBox = kBoxNone;
            front.boxText.clear();
        }
    };
    services.reducedMotion = [&parts] { return parts.reducedMotion(); };
    services.readSetting = [&parts](std::u16string_view section, std::u16string_view key) {
        // Without a config path there is no stored value, and the caller has to use its default.
        return parts.configPath.empty() ? std::nullopt
                                        : ReadOriginalConfigValue(parts.configPath, section, key);
    };
    services.writeSetting =
        [&parts](std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        // Without a config path the change is dropped silently, so it lasts no longer than the
        // caller's own copy. Section and key are copied into the edit, since they arrive as views.
        if (!parts.configPath.empty())
            WriteOriginalConfigValues(
                parts.configPath, {OriginalConfigEdit{std::u16string(section), std::u16string(key), value}});
    };
    return services;
}

// Members are initialised in their declared order, not in the order written here, so the
// declaration must keep parts first, links before the features that use them, and playerCard
// before the party and union windows. After the move, links is used up and everything reads parts.
ApplicationFeatures::ApplicationFeatures(FeatureLinkParts links)
    : parts(std::move(links)), context(parts), serverClock(context), dyeModel(parts), playerCardLink(parts),
      communityLink(parts), partyWindowsLink(parts), questTrackerLink(parts), mapMarkerLink(parts),
      mapsLink(parts), unionWindowsLink(parts), characterWindowsLink(parts), shop(context),
      dye(context, dyeModel), playerCard(context, playerCardLink), community(context, communityLink),
      partyWindows(context, partyWindowsLink, playerCard),
      unionWindows(context, unionWindowsLink, playerCard), questTracker(context, questTrackerLink),
      mapMarkers(context, mapMarkerLink), maps(context, mapsLink), rewards(rewardServices(parts))
{
    // Set afterwards because the two need each other: the clock is built on the context, and the
    // context answers serverClockOffset from the clock.
    context.useServerClock(serverClock);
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
