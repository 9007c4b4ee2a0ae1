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
#include "platform/window.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/layout_helpers.h"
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

std::int64_t ApplicationFeatureContext::nowNanoseconds() const { return MonotonicNanoseconds(); }

std::u16string ApplicationFeatureContext::message(std::uint32_t id) const { return MessageMapText(&app_.messages_, id); }

const LaunchOptions& ApplicationFeatureContext::options() const { return app_.options_; }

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

ApplicationFeatures::ApplicationFeatures(ClientApplication& app)
    : context(app), dyeModel(app), shop(context), dye(context, dyeModel)
{
    // The mall's replies (which may fill the bags) come before the atelier's answers.
    list.add(shop);
    list.add(dye);
}

} // namespace native
