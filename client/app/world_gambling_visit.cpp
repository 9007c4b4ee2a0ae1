// The gambling house's visit as the world entry runs it: the fade into the loading screen, the
// load of the scene on the pool, the renderer's switch into it, each frame inside it, and the
// two ends (the map transfer back with the final money, or quitting after the delay prompt).

#include "client/app/world_entry_flow.h"

#include "client/app/scene_host.h"
#include "client/app/world_frame.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/features/shop/gambling_visit.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/message_texts.h"
#include "client/world/navigation.h"
#include "client/app/world_trade_host.h"
#include "client/ui/hud/confirm_prompt.h"

#include <array>
#include <mutex>

namespace native
{
namespace
{

using VisitLock = std::lock_guard<std::mutex>;
constexpr std::int32_t kPromptGamblingDelay = 14;
constexpr std::size_t kInvertMouseUpDownFlag = 2;

const CharacterModelSet* VisitRoster(const CharacterModelSet& models)
{
    return models.textures.empty() ? nullptr : &models;
}

} // namespace

bool WorldEntryFlow::gamblingHouseEntered() const
{
    return visit_ && visit_->entered;
}

float WorldEntryFlow::gamblingHouseFade() const
{
    return visit_ ? visit_->overlay : 0.0f;
}

void WorldEntryFlow::startGamblingHouse(std::int32_t table, std::uint32_t stake)
{
    trade_->closeNpcDialog();
    if (visit_ || !worldState_ || !inWorld_ || transferTask_.valid() || travelPending_)
    {
        SessionLogPrintf("gambling: visit not started");
        return;
    }
    // The announcement keeps the player's choice and closes, as at a map transfer.
    quests_->gamblingHouseStarts();
    auto visit = std::make_unique<GamblingHouseVisit>();
    visit->tableIndex = table;
    visit->stake = static_cast<std::int32_t>(stake);
    visit->transition = GamblingTransition{0, true, true, 0};
    visit->lastFrameTime = std::chrono::steady_clock::now();
    visit->random.seed(static_cast<std::uint32_t>(host_.now()));
    frame_->resetInput();
    frontEnd_.ReleaseMouseCapture();
    if (config_.closePlayerMenu)
        config_.closePlayerMenu();
    std::size_t left = 0;
    {
        VisitLock lock(worldState_->mutex);
        // The map is read here under the lock already held (installedMap() would take it again).
        visit->returnPoint = PositionSet{0, worldState_->ownCharacterId, worldState_->installedMapId, position_[0],
                                         position_[1], position_[2]};
        // The house holds only the dealer and the player: what stood on the map is forgotten.
        left = worldState_->nearbyEntities.entities.size() + worldState_->nearbyCharacters.characters.size();
        ClearMapOccupants(*worldState_);
    }
    progress_ = std::make_shared<WorldLoadProgress>();
    loadingStart_ = host_.now();
    // The loading screen shows the current map's picture, as a map transfer's does; the visit
    // goes on without one.
    if (config_.originalArtwork && config_.gameData)
    {
        try
        {
            PostLoadingImage(*config_.gameData, installedMap(), *progress_);
        }
        catch (const std::exception& failure)
        {
            report_.world.world_diagnostics.push_back(std::string("Gambling-house loading image: ") + failure.what());
        }
    }
    visit_ = std::move(visit);
    // The house starts without the world's floating combat texts and its memory of picked drops.
    if (actors_)
        actors_->clearCombatTexts();
    ResetSlotTable64(frame_->autoLoot);
    SessionLogPrintf("gambling: visit started at table %d (stake %u)", table, static_cast<unsigned>(stake));
    SessionLogPrintf("gambling: the map's %zu characters, monsters and NPCs left behind", left);
}

void WorldEntryFlow::launchGamblingHouseLoad()
{
    GamblingLoadInput input;
    input.gameData = config_.gameData;
    input.progress = progress_;
    input.dealer = DealerModelForTable(visit_->tableIndex, ownFaction_);
    visit_->loadTask = std::async(std::launch::async, LoadGamblingHouseScene, std::move(input));
    visit_->loadLaunched = true;
    SessionLogPrintf("gambling: scene load started");
}

void WorldEntryFlow::updateGamblingHouse()
{
    GamblingHouseVisit& v = *visit_;
    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - v.lastFrameTime).count();
    v.lastFrameTime = now;
    if (v.loadFailed)
        return;
    if (v.entered)
    {
        stepGamblingHouse(dt);
        return;
    }
    if (v.loadTask.valid() && v.loadTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        !host_.windowMinimised() && !host_.sessionDisconnected())
    {
        GamblingLoadResult result = v.loadTask.get();
        if (!result.errorText.empty() || !result.scene || !result.navigation)
        {
            report_.world.world_diagnostics.push_back("Gambling-house map load failed: " + result.errorText);
            SessionLogPrintf("gambling: map load failed: %s", result.errorText.c_str());
            v.loadFailed = true;
            v.overlay = 1.0f;
            loadingScreenOn_ = false;
            frontEnd_.showClientMessage(MessageMapText(frontEnd_.messages(), 10034));
            // The player is not left behind a black screen: the way back is the map transfer.
            const PositionSet back = v.returnPoint;
            visit_.reset();
            beginMapTransfer(back);
            return;
        }
        v.loaded = std::move(result);
        if (progress_)
            progress_->set(5, 1, 1);
    }
    const std::int32_t step = StepGamblingTransition(v.transition, dt, v.loaded.has_value());
    if (step == 1)
        gamblingAudio(GamblingAudioCue::FadeToBlack);
    else if (step == 2)
    {
        gamblingAudio(GamblingAudioCue::LoadingScreen);
        loadingScreenOn_ = true;
        loadingStart_ = host_.now();
        if (config_.restartLoadingNotice)
            config_.restartLoadingNotice();
    }
    else if (step == 3)
        gamblingAudio(GamblingAudioCue::LoadingDone);
    if (v.transition.state == 2 && !v.loadLaunched && !v.loaded)
        launchGamblingHouseLoad();
    v.overlay = v.transition.fading ? v.transition.value : 0.0f;
    if (v.transition.state == 4)
        enterGamblingHouse();
}

void WorldEntryFlow::enterGamblingHouse()
{
    GamblingHouseVisit& v = *visit_;
    GamblingLoadResult& loaded = *v.loaded;
    // INV_MOUSE_UPDOWN (the third USER flag of the character options) turns the camera's vertical
    // turn around for the visit.
    if (config_.socialSettings)
        v.invertPitch = config_.socialSettings().userFlags[kInvertMouseUpDownFlag];
    scenes_.drainGpuQueue();
    // The player's model goes into the scene in its slot, as a map transfer carries it.
    auto scene = std::make_unique<WorldScene>(std::move(*loaded.scene));
    CharacterModelSet models = characters_ ? *characters_ : CharacterModelSet{};
    scenes_.installScene(*scene, VisitRoster(models), slot_);
    // The dealers go into the house's renderer as it is made.
    if (loaded.dealerModels)
    {
        scenes_.useDealerModels(*loaded.dealerModels);
        SessionLogPrintf("gambling: %zu dealer models", loaded.dealerModels->size());
    }
    scene_.emplace(std::move(*scene));
    navigation_ = std::move(loaded.navigation);
    if (!loaded.warningText.empty())
        report_.world.world_diagnostics.push_back("Gambling-house dealer: " + loaded.warningText);
    portalZones_.install({}, 0);
    labels_.clear();
    frame_->leaveMap();
    if (config_.resetWorldEffects)
        config_.resetWorldEffects(scene_->worldEnvironment ? &*scene_->worldEnvironment : nullptr);
    std::uint32_t money = 0;
    {
        VisitLock lock(worldState_->mutex);
        money = worldState_->ownStatus.money;
    }
    const DealerModel dealer = DealerModelForTable(v.tableIndex, ownFaction_);
    v.cardGame.dealerMotion.entries = loaded.dealerClips;
    const std::array<std::int32_t, 2> screen = tradeHost_->viewportSize();
    InitGamblingGame(v.cardGame, v.tableIndex, ownFaction_, v.stake, money, screen[0], screen[1]);
    if (!v.cardGame.dealerMotion.entries.empty())
        BuildDealerMotion(v.cardGame.dealerMotion, static_cast<std::uint32_t>(nowMs()),
                          [&v] { return static_cast<std::int32_t>(v.random() & 0x7FFF); });
    v.camera = MakeGamblingCamera(dealer.heightOffset);
    gamblingAudio(GamblingAudioCue::Entered);
    loadingScreenOn_ = false;
    progress_.reset();
    v.entered = true;
    v.overlay = 1.0f;
    position_ = v.camera.lookAt;
    frame_->resetInput();
    frontEnd_.ReleaseMouseCapture();
    report_.world.world_source = scene_->sourcePath;
    SessionLogPrintf("gambling: scene entered (table %d, money %u)", v.tableIndex, static_cast<unsigned>(money));
}

void WorldEntryFlow::stepGamblingHouse(float dt)
{
    GamblingHouseVisit& v = *visit_;
    // The replies of the family leave the NPC queue first; the rest go on to the NPC dealings.
    std::vector<WorldPacket> replies;
    {
        VisitLock lock(worldState_->mutex);
        replies = TakeGamblingHouseReplies(worldState_->npcServicePackets);
    }
    for (const WorldPacket& packet : replies)
        ApplyGamblingHouseReply(v.reply, rewards_->opponents().stakes, packet);
    trade_->updateNpcServices();

    GamblingGameInput in;
    in.dt = dt;
    in.tick = static_cast<std::uint32_t>(nowMs());
    in.nineButton = v.input.releasedNineButton;
    in.doubleButton = v.input.releasedDoubleButton;
    in.togglePanel = v.input.escapePressed;
    in.closeBox = v.input.closeBoxPressed;
    in.promptAnswer = v.input.promptAnswer;
    in.random = [&v] { return static_cast<std::int32_t>(v.random() & 0x7FFF); };
    v.input.releasedNineButton = v.input.releasedDoubleButton = -1;
    v.input.escapePressed = v.input.closeBoxPressed = false;
    v.input.promptAnswer = 0;

    GamblingCameraInput camera;
    camera.dt = dt;
    camera.wheel = v.input.wheel;
    camera.dragX = v.input.dragX;
    camera.dragY = v.input.dragY;
    camera.middleClick = v.input.middleClick;
    camera.rightHeld = v.input.rightHeld;
    camera.up = v.input.keyUp[0] || v.input.keyUp[1];
    camera.down = v.input.keyDown[0] || v.input.keyDown[1];
    camera.left = v.input.keyLeft[0] || v.input.keyLeft[1];
    camera.right = v.input.keyRight[0] || v.input.keyRight[1];
    camera.invertPitch = v.invertPitch;
    UpdateGamblingCamera(v.cardGame, v.camera, kGamblingTablePoint, camera);
    v.input.wheel = v.input.dragX = v.input.dragY = 0;
    v.input.middleClick = false;

    GamblingGameOutput out;
    const std::array<bool, 5> nineButtonsBefore = v.cardGame.nineButtons;
    const std::int32_t result = StepGamblingGame(v.cardGame, v.reply, v.camera, in, out);
    if (v.cardGame.nineButtons != nineButtonsBefore)
    {
        // Which of bet, deal, take, double and leave take a press now, as 1 or 0 each.
        char enabled[6] = {};
        for (std::size_t i = 0; i < 5; ++i)
            enabled[i] = v.cardGame.nineButtons[i] ? '1' : '0';
        SessionLogPrintf("gambling: nine-card buttons %s", enabled);
    }
    for (std::int32_t sound : out.sounds)
        uiSound(65 + sound);
    if (config_.gamblingEffect)
        for (std::int32_t sequence : out.effects)
            config_.gamblingEffect(sequence);
    if (!out.requests.empty())
    {
        VisitLock lock(worldState_->mutex);
        for (WorldPacket& request : out.requests)
            worldState_->outgoingPackets.push_back(std::move(request));
    }
    if (result != 1)
    {
        endGamblingHouse(result);
        return;
    }
    v.overlay = StepGamblingFade(v.cardGame, dt, out);
    if (out.fadeOutWithGameOver)
        gamblingAudio(GamblingAudioCue::GameOverFade);
    if (out.fadeDone)
        gamblingAudio(GamblingAudioCue::FadeDone);
    if (v.cardGame.panelLocked)
        v.cardGame.panelShown = true;
    // Which of the panel's buttons take a press now (the nine-card game's bet, deal, take, double
    // and leave, or the double-up game's four), as 1 or 0 each, logged as it changes: a press
    // while the panel is hidden, locked or awaiting a reply is not taken, nor one while the screen
    // fades (the game's entry, each change of game and the leave pass through a fade, a second
    // long, in which the game reads no buttons).
    const GamblingGame& game = v.cardGame;
    const bool taking = game.panelShown && !game.panelLocked && game.step == 0 && game.fadeRequest == -1;
    std::string buttons = game.mode == 1 ? "nine " : "double ";
    if (game.mode == 1)
        for (const bool on : game.nineButtons)
            buttons += taking && on ? '1' : '0';
    else
        for (const bool on : game.doubleButtons)
            buttons += taking && on ? '1' : '0';
    if (buttons != v.buttonsTaking)
    {
        v.buttonsTaking = buttons;
        SessionLogPrintf("gambling: buttons taking a press: %s", buttons.c_str());
    }
    const bool promptOpen = confirm_.serviceOpen(ModalDialog{frontEnd_.characterBox, {}}) &&
                            confirm_.serviceKind() == kPromptGamblingDelay;
    if (!v.cardGame.delayPending && promptOpen)
        tradeHost_->closeMessageBoxOfKinds({kPromptGamblingDelay});
    else if (v.cardGame.delayPending && !promptOpen && frontEnd_.characterBox == 0)
        showServiceBox(kPromptGamblingDelay, u"Game Delay Error");
    v.dealerPose = DealerRestState(v.cardGame.dealerMotion);
    position_ = v.camera.lookAt;
    if (config_.updateWorldEffects)
        config_.updateWorldEffects(dt, *worldState_);
}

void WorldEntryFlow::gamblingAudio(GamblingAudioCue cue)
{
    if (config_.gamblingAudio)
        config_.gamblingAudio(cue);
}

void WorldEntryFlow::endGamblingHouse(std::int32_t result)
{
    std::unique_ptr<GamblingHouseVisit> visit = std::move(visit_);
    if (config_.removeUnownedEffects)
        SessionLogPrintf("gambling: %zu unowned effects removed", config_.removeUnownedEffects());
    tradeHost_->closeMessageBoxOfKinds({kPromptGamblingDelay});
    if (result == 3)
    {
        SessionLogPrintf("gambling: visit ended through the delay prompt");
        host_.requestQuit("gambling house result 3");
        return;
    }
    {
        VisitLock lock(worldState_->mutex);
        StampRevision(worldState_->ownStatus, visit->cardGame.money);
    }
    SessionLogPrintf("gambling: visit left with %u money", static_cast<unsigned>(visit->cardGame.money));
    beginMapTransfer(visit->returnPoint);
}

bool WorldEntryFlow::gamblingHouseKey(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return visit_ && GamblingHouseKey(visit_->input, message, wParam, lParam, visit_->entered);
}

bool WorldEntryFlow::gamblingHouseMouse(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!visit_)
        return false;
    // Where a left press or release in the house fell and what the panel made of it: a press on
    // a button that sent nothing is told apart from one the window never delivered.
    constexpr std::uint32_t kLeftPress = 0x0201, kLeftRelease = 0x0202;
    if (visit_->entered && (message == kLeftPress || message == kLeftRelease))
    {
        const GamblingGame& game = visit_->cardGame;
        const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
        const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
        SessionLogPrintf("gambling: left %s at %d,%d on button %d (panel %s%s, step %d)",
                         message == kLeftPress ? "press" : "release", x, y,
                         static_cast<int>(HitTestGamblingButton(game, x, y)),
                         game.panelShown ? "shown" : "hidden", game.panelLocked ? ", locked" : "",
                         static_cast<int>(game.step));
    }
    return GamblingHouseMouse(visit_->input, visit_->cardGame, message, wParam, lParam, visit_->entered,
                              [this](bool take)
                              {
                                  // A press on the house holds the pointer for its drag; the
                                  // release gives it back.
                                  if (take)
                                      host_.takeWindowCapture();
                                  else
                                      frontEnd_.ReleaseMouseCapture();
                              });
}

GamblingPanelView WorldEntryFlow::gamblingHousePanel(std::int32_t mouseX, std::int32_t mouseY)
{
    GamblingPanelView view;
    if (!visit_)
        return view;
    view.overlay = visit_->overlay;
    if (!visit_->entered)
        return view;
    view = BuildGamblingPanel(visit_->cardGame, mouseX, mouseY, visit_->input.pressedButton, visit_->panelTexts,
                              [this](std::uint16_t id)
                              { return tradeHost_->wrapText(tradeHost_->messageText(id), 169); });
    view.overlay = visit_->overlay;
    view.dealerPoseValid = visit_->dealerPose.valid;
    view.dealerEntry = visit_->dealerPose.entry;
    view.dealerAction = visit_->dealerPose.action;
    view.dealerFrame = visit_->dealerPose.frame;
    return view;
}

void WorldEntryFlow::answerGamblingDelayPrompt(bool yes)
{
    if (visit_)
        visit_->input.promptAnswer = yes ? 1 : 2;
}

} // namespace native

namespace native
{

void WorldEntryFlow::fillGamblingHouseCamera(UiFrameSnapshot& snapshot) const
{
    snapshot.cameraEye = {visit_->camera.eye[0], visit_->camera.eye[1], visit_->camera.eye[2]};
    snapshot.cameraTarget = {visit_->camera.lookAt[0], visit_->camera.lookAt[1], visit_->camera.lookAt[2]};
}

} // namespace native
