/*
 * Builds the world session's flow in one pass and ties it to the rest of the client. create()
 * first picks the scene host, then fills a config with callbacks, hands both to a new
 * WorldEntryFlow, and last pushes the player settings into the flow and its frame. The callbacks
 * hold only the pointer to this object and look up the client's parts through references when they
 * run, so parts made or replaced later are seen. Settings pass through the one shared config path;
 * failed reads in create() are caught, so they leave defaults in place and don't stop the start.
 */
#include "client/app/world_flow_start.h"

#include "client/app/character_background.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/front_end_link.h"
#include "client/app/player_settings_start.h"
#include "client/app/scene_host.h"
#include "client/app/scene_renderers.h"
#include "client/app/world_effect_steps.h"
#include "client/render/world_effects.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_sound_steps.h"
#include "client/app/world_trade_host.h"
#include "client/data/game_data.h"
#include "client/features/options/options_window.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/roster_slots.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/hotkeys.h"
#include "client/settings/launch_options.h"
#include "client/settings/original_config.h"
#include "client/ui/frame_texts.h"
#include "client/ui/front_end_flow.h"
#include "client/world/back_weapons.h"
#include "client/world/companion_templates.h"
#include "client/world/entity_model_loading.h"
#include "client/world/game_text_lines.h"
#include "client/world/world_scene.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace native
{
namespace
{

// A presenter without a device (the headless one) has no scene renderers: scenes are not
// drawn and the GPU queue is the presenter's.
class PresenterSceneHost final : public SceneHost
{
  public:
    // Keeps a reference, not a share of ownership, so the presenter has to outlive this host.
    explicit PresenterSceneHost(FramePresenter& presenter) : presenter_(presenter) {}
    void installScene(WorldScene&, const CharacterSelectScene*, std::size_t) override
    {
        // Nothing is installed here, but the queue is still drained, so a caller gets the same
        // wait on a scene change as from drainGpuQueue().
        presenter_.drainGpuQueue();
    }
    void showLoginScene() override {}
    void drainGpuQueue() override { presenter_.drainGpuQueue(); }
    void loadLoadingImage(const TextureImage&) override {}

  private:
    FramePresenter& presenter_;
};

} // namespace

// The reference members are bound from links_, not from the parameter, which has been moved from
// by then; this relies on links_ being declared first in the class. The links are mostly
// references themselves, so the members alias the application's own pointers and values: a part
// still empty now is found once it is filled.
WorldFlowStart::WorldFlowStart(WorldFlowStartLinks links)
    : links_(std::move(links)), options_(links_.options), report_(links_.report),
      loginScene_(links_.loginScene), platformSceneHost_(links_.platformSceneHost), scenes_(links_.scenes),
      ownSceneHost_(links_.ownSceneHost), world_(links_.world), frontEnd_(links_.frontEnd),
      link_(links_.link), presenter_(links_.presenter), windows_(links_.windows), effects_(links_.effects),
      effectSteps_(links_.effectSteps), soundSteps_(links_.soundSteps), features_(links_.features),
      gameData_(links_.gameData), backWeapons_(links_.backWeapons),
      companionTemplates_(links_.companionTemplates), configPath_(links_.configPath),
      authorityLevel_(links_.authorityLevel), marketButton_(links_.marketButton),
      loadingTexts_(links_.loadingTexts)
{
}

// Needs the front end, the link, the presenter and the features to exist already, since they are
// dereferenced here or by callbacks without a check. The scene host must stay alive as long as the
// flow, which receives it by reference.
void WorldFlowStart::create()
{
    SceneHost* scenes = platformSceneHost_;
    // The platform's host wins even when the application's scenes are attached. Only without one
    // is scenes_ looked at, and then it must not be empty.
    if (!scenes && scenes_->attached())
    {
        scenes = scenes_.get();
    }
    if (!scenes)
    {
        // Stored in the application's pointer, not in a local, because the flow goes on using the
        // host after create() returns.
        ownSceneHost_ = std::make_unique<PresenterSceneHost>(*presenter_);
        scenes = ownSceneHost_.get();
    }
    WorldEntryFlowConfig config;
    config.gameData = gameData_;
    config.originalArtwork = loginScene_.ostrelArtwork;
    config.worldContent.developmentFolder = std::filesystem::path(options_.developmentWorldFolder);
    config.worldContent.maxAssetBytes = options_.maxAssetBytes;
    config.selectionLoginScene = IsCharacterSelectionWorld(options_.assetPath);
    // The path is looked up at each call, so a settings file found only later is used from then
    // on.
    config.readOriginalSetting = [this](std::u16string_view section, std::u16string_view key)
    { return ReadOriginalConfigValue(configPath_, section, key); };
    config.writeOriginalSetting =
        [this](std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        // The views are copied into owned strings for the edit; one call writes one value.
        WriteOriginalConfigValues(configPath_,
                                  {OriginalConfigEdit{std::u16string(section), std::u16string(key), value}});
    };
    config.readWelcomeBack = [this]
    {
        // Without readable player settings the greeting keeps its default (on).
        if (configPath_.empty())
            return true;
        try
        {
            // A failed read is logged and answered with true, the same answer as for an empty
            // path.
            return ReadRendererFlag(configPath_, u"WELCOME_BACK");
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("rewards: WELCOME_BACK not read: %s", failure.what());
            return true;
        }
    };
    // The features are reached when the call comes, with no check for null, unlike the window,
    // effects and scene pointers tested in the callbacks further down.
    config.openDyeWindow = [this](std::uint8_t slot) { features_->dye.openOn(slot); };
    config.useDyeItem = [this](InventoryAddress address) { features_->dye.useDyeItem(address); };
    config.loginStreak = [this](std::uint16_t streak, std::uint16_t totalDays)
    {
        ShopRewards& rewards = features_->rewards.rewards();
        rewards.loginStreak = streak;
        rewards.loginTotal = totalDays;
    };
    config.bankWithdrawal = [this](bool success)
    { features_->rewards.rewards().applyRewardClaimReply(success); };
    config.writeWelcomeBack = [this](bool on)
    {
        // The two steps are independent: without a settings file nothing is saved, yet an existing
        // options window still takes the new value.
        if (!configPath_.empty())
            WriteRendererFlag(configPath_, u"WELCOME_BACK", on);
        if (optionsWindow())
            optionsWindow()->setWelcomeBack(on);
    };
    config.socialSettings = [this]
    {
        // The options model once it is read, else the saved USER flags.
        SocialRequestSettings social;
        // Starts all false; one of the two branches below then replaces the whole array.
        std::array<bool, kUserFlagCount> flags{};
        if (optionsWindow() && optionsWindow()->loaded())
            flags = optionsWindow()->model()->applied().user.userFlags;
        else
        {
            // Assigns through the reference, so the path found here becomes the application's and
            // serves every later read and write made with configPath_.
            if (configPath_.empty())
                configPath_ = StartPlayerSettings().configPath;
            flags = CharacterOptionValuesFromEntries(ReadCharacterOptions(configPath_)).user.userFlags;
        }
        // Copies only as many flags as the shorter array holds, so a difference in size can't run
        // past either end; any flags left over in social keep their initial values.
        std::copy_n(flags.begin(), std::min(flags.size(), social.userFlags.size()), social.userFlags.begin());
        return social;
    };
    // The character screen's models stand for its occupied slots until the roster scene
    // carries them.
    config.characterModels = [this]() -> std::optional<CharacterModelSet>
    {
        // The stand-in figures with their shading texture, so that the world renderer draws
        // the own character (and the other figures) with them.
        CharacterModelSet models = CharacterScreenRoster(frontEnd_->roster, false);
        // The roster arrives with models for its slots, so the empty ones have to be cleared. With
        // slots 0 and 2 occupied, slot 1 gets holdsCharacter false and an empty model, while 0 and
        // 2 keep theirs.
        for (std::size_t slot = 0; slot < kRosterSlots; ++slot)
        {
            models.slots[slot].holdsCharacter = frontEnd_->slotOccupied[slot];
            if (!models.slots[slot].holdsCharacter)
            {
                models.slots[slot].model = {};
            }
        }
        return models;
    };
    config.renderFrame = [this] { presenter_->renderFrame(report_); };
    config.verifyScreenChange = [this] { presenter_->verifyScreenChange(report_); };
    // A negative key state means the key is down. Without a window system the key counts as not
    // held.
    config.leftControlHeld = [this] { return windows_ && windows_->keyState(platform::VK_LCONTROL) < 0; };
    config.shiftHeld = [this] { return windows_ && windows_->keyState(platform::VK_SHIFT) < 0; };
    config.authorityLevel = [this] { return authorityLevel_; };
    config.showMapTitles = [this](std::uint16_t map) { showMapTitles(map); };
    config.showFlightTitle = [this]
    {
        // Turns the captions on whatever LOADING_TIPS gave when the flow was made.
        loadingTexts_.captionsOn = true;
        loadingTexts_.subtitle = u"Flight";
        SessionLogPrintf("screen: the map's loading screen is titled Flight");
    };
    config.startWorldAudio = [this](std::uint16_t map, const WorldEnvironment* environment)
    { soundSteps_->startWorldAudio(map, environment); };
    config.resetWorldEffects = [this](const WorldEnvironment* environment)
    { effectSteps_->resetWorldEffects(environment); };
    config.updateWorldEffects = [this](float dt, WorldState& state)
    { effectSteps_->updateWorldEffects(dt, state); };
    // Hands out the own character's animation loop count, so a motion's end shows as a change
    // between two calls. No value means there is no scene renderer to ask, which differs from a
    // count of 0.
    config.ownMotionEnds = [this]() -> std::optional<std::uint64_t>
    {
        if (!scenes_ || !scenes_->sceneRenderer)
            return std::nullopt;
        return scenes_->sceneRenderer->localCharacterPass().localMotion.animationLoops;
    };
    config.gamblingAudio = [this](GamblingAudioCue cue) { features_->shop.playGamblingAudio(cue); };
    config.transferAudio = [this](TransferAudioCue cue) { soundSteps_->playTransferAudio(cue); };
    config.restartLoadingNotice = [this] { RestartLoadingNotice(links_.loadingNotice); };
    config.gamblingEffect = [this](std::int32_t sequence) { features_->shop.spawnGamblingEffect(sequence); };
    config.storeOpened = [this] { features_->shop.closePointShopForStore(); };
    // Returns how many effects were removed, 0 when no effect system is there.
    config.removeUnownedEffects = [this]() -> std::size_t
    { return effects_ && effects_->system() ? effects_->system()->clearUnownedEffects() : 0; };
    config.loadDropModels = [this] { effectSteps_->loadDropModels(); };
    config.closePlayerCard = [this] { features_->playerCard.close(); };
    config.closePlayerMenu = [this] { features_->playerCard.closeMenu(); };
    // Looks at the pointer at each call, so the answer turns true once the templates are set.
    config.companionTemplatesLoaded = [this] { return companionTemplates_ != nullptr; };
    config.takeCompanionEvents = [this]
    { return scenes_ ? scenes_->takeCompanionEvents() : std::vector<CompanionEventRecord>{}; };
    config.loadBackground = [this](std::u16string_view path, const CharacterRoster& roster,
                                   const LoginSession&) -> std::shared_ptr<CharacterSelectBackground>
    { return LoadCharacterBackground(gameData_.get(), backWeapons_.get(), path, roster); };
    // The config is moved away here, so each callback has to be set above this line. What follows
    // is set on the finished flow instead.
    world_ = std::make_unique<WorldEntryFlow>(*frontEnd_, *link_, *scenes, report_, std::move(config));
    world_->shopQueuesRead = true;
    // Gives null until the options window exists and has loaded its model, so the caller must ask
    // again rather than keep the first answer.
    world_->frame().characterOptions = [this]() -> CharacterOptionState*
    { return optionsWindow() && optionsWindow()->loaded() ? optionsWindow()->model() : nullptr; };
    // The point shop measures its balance and wraps its tooltips in the interface font, set up
    // the first time a text is measured.
    features_->shop.pointShop().textMeasure =
        [made = std::make_shared<GameTextMeasure>()](std::string_view text)
    {
        // The measurer sits behind a shared pointer, so copies of this callback use the same one:
        // the first call on any copy makes it and later calls reuse it.
        if (!*made)
            *made = MakeInterfaceTextMeasure();
        return (*made)(text);
    };
    // The nearby monsters' models are assembled on the model jobs' threads and uploaded by the
    // world renderer; a host without one keeps their stand-ins.
    if (gameData_)
    {
        world_->frame().models.setLoader(MakeNearbyEntityModelLoader(gameData_));
    }
    if (scenes == scenes_.get())
    {
        world_->frame().modelSink = scenes_.get();
    }
    // The loot aids, automatic pick-up and organize settings of the player settings; unreadable
    // settings keep the defaults (aids on, automatic pick-up off, organize settings on).
    try
    {
        // The settings are applied one after another within one try, so a read that throws keeps
        // what came before and skips the rest. If MOUNTBODY threw, the loot, SKILLMOVE and
        // FRIENDLYTARGETING values would stay, while the inventory, market, crafting and caption
        // settings would keep their defaults.
        const LootSettings loot = ReadLootSettings(configPath_);
        // Filled by position, so the order must match the fields of lootAids.
        world_->frame().lootAids = {loot.smartLoot, loot.lootLabels, loot.lootBeams, loot.lootSound};
        world_->frame().autoLootMode = ReadAutoLootMode(configPath_);
        // The read is given the bounds 0 and 1, and the comparison makes it a flag: 0 is off, 1 is
        // on.
        world_->frame().skillMove = ReadRendererSettingClamped(configPath_, u"SKILLMOVE", 0, 1) != 0;
        world_->frame().ignoreAllies =
            ReadRendererSettingClamped(configPath_, u"FRIENDLYTARGETING", 0, 1) != 0;
        world_->frame().mountBody = ReadRendererFlag(configPath_, u"MOUNTBODY");
        world_->items().setInventorySettings(ReadInventorySettings(configPath_));
        world_->items().setSearchEnabled(ReadInventorySearchSetting(configPath_));
        world_->setRemoteItemServices(ReadRemoteItemServicesSetting(configPath_));
        world_->itemMenu().setItemMenuEnabled(ReadRendererFlag(configPath_, u"ITEM_MENU"));
        // Stored through the reference first, so the HUD menu's button and the item menu below
        // follow the same value.
        marketButton_ = ReadRendererFlag(configPath_, u"MARKET_ANYWHERE");
        world_->itemMenu().setMarketAnywhere(marketButton_);
        world_->itemMenu().setUniversalSearchEnabled(ReadRendererFlag(configPath_, u"UNIVERSAL_SEARCH"));
        // Positional again: remote services, crafting browser, sell junk. The first two use the
        // same settings as the service and the craft panel, which keeps each button in step with
        // what it opens.
        world_->items().setSheetButtons({ReadRemoteItemServicesSetting(configPath_),
                                         ReadRendererFlag(configPath_, u"CRAFTING_BROWSER"),
                                         ReadRendererFlag(configPath_, u"SELL_JUNK")});
        world_->itemServices().craftPanel().setEnabled(ReadRendererFlag(configPath_, u"CRAFTING_BROWSER"));
        world_->itemServices().recreate().setAutoRerollEnabled(ReadRendererFlag(configPath_, u"AUTO_REROLL"));
        // The loading screen's stage captions and rotating tips.
        loadingTexts_.captionsOn = ReadRendererFlag(configPath_, u"LOADING_TIPS");
    }
    catch (const std::exception&)
    {
    }
    // Combat text, from the same settings; unreadable settings keep its defaults (on).
    try
    {
        world_->setCombatTextSettings(ReadCombatTextSettings(configPath_));
    }
    catch (const std::exception&)
    {
        // A try of its own, so a failure among the settings above doesn't cost the combat text its
        // values; here the defaults are set outright.
        world_->setCombatTextSettings(CombatTextSettings{});
    }
    // Auto-run follows KEY8's key (W by default, so W pressed twice runs on), the pick-up key
    // PICKUP_KEY; unreadable settings keep the defaults.
    try
    {
        const HotkeyReader reader = [this](std::u16string_view key)
        { return ReadOriginalConfigValue(configPath_, u"OPTION", key); };
        // Index 8 is KEY8. The three keys are assigned in turn, so if the pick-up key's read
        // threw, the auto-run key would already be set and the other two would keep their
        // defaults.
        world_->frame().autoRunKeyCode = LoadHotkeys(reader)[8];
        world_->frame().pickupKeyCode = LoadPickupKey(reader);
        world_->frame().warningKeyCode = LoadWarningWindowKey(reader);
    }
    catch (const std::exception&)
    {
    }
    // Checks for the effect system at each call; without one the move goes on with no marker
    // drawn.
    world_->frame().showMoveMarker = [this](const Vec3& at)
    {
        if (effects_ && effects_->system())
            effects_->system()->spawnMoveMarker({at[0], at[1], at[2]});
    };
}

} // namespace native
