/*
 * Carries one character through its stay in the world: loading, the frame-by-frame run, changes of
 * map and the way back to the character or login screen. Slow work runs in std::async tasks, and
 * update() polls their futures each frame. The frame thread and the receive worker share
 * WorldState under its mutex: queues are taken out under a short lock, handled after it, and
 * answers leave through outgoingPackets. EnterWorld starts a load, takeOverWorld installs its
 * result and starts the worker, worldTick runs one frame, and endWorld joins the worker before the
 * shared state is freed.
 */
#include "client/app/world_entry_flow.h"
#include "client/features/chat/world_gm_console.h"
#include "client/features/shop/claim_windows.h"
#include "client/features/shop/world_item_windows_view.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/world/entity_queries.h"
#include "client/world/key_ordered_table.h"
#include "client/world/taken_queue.h"

#include "client/app/frame_clock.h"
#include "client/app/scene_host.h"
#include "client/render/world_actor_snapshot.h"
#include "client/app/world_frame.h"
#include "client/features/trade/world_item_services.h"
#include "client/app/world_quest_host.h"
#include "client/app/world_trade_host.h"
#include "client/features/chat/relic_notices.h"
#include "client/features/quests/world_quest_tracker.h"
#include "client/features/trade/npc_dialog.h"
#include "client/features/trade/world_market_desk.h"
#include "client/world/scene_loader_support.h"
#include "client/data/game_data.h"
#include "client/data/tables/item_sets_clothes.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/items/item_expiry.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/items/item_use.h"
#include "client/features/trade/npc_dialog.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/foundation/status_lines.h"
#include "client/net/character_slot_record.h"
#include "client/net/login_network.h"
#include "client/net/world_packets.h"
#include "client/settings/character_option_state.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/message_texts.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/world/basic_attack.h"
#include "client/world/character_attachments.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_actors.h"
#include "client/world/world_entry_own_model.h"
#include "client/world/world_receive_worker.h"
#include "platform/clock.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <future>
#include <set>
#include <stdexcept>

namespace native
{

namespace
{

// The character action the own character plays where a teleport puts it down.
constexpr std::uint32_t kArrivalMotionId = 91;

// The own character's name, level and resources as the status HUD shows them.
void FillOwnStatusSnapshot(WorldState& state, UiFrameSnapshot& snapshot)
{
    // One lock covers the whole copy, so level, values and maxima belong to the same moment even
    // while the receive worker is updating them.
    std::lock_guard<std::mutex> lock(state.mutex);
    snapshot.ownName = GameTextToWide(state.ownName);
    const PlayerStatus& status = state.ownStatus;
    // Before the first status arrives only the name is filled in. The known flags are left
    // untouched, which lets the HUD tell values not yet received from values that are zero.
    if (!status.initialised)
        return;
    snapshot.statusLevel = status.level;
    snapshot.statusLevelKnown = true;
    snapshot.statusValuesKnown = true;
    snapshot.statusValues = {status.hp, status.mp, status.sp};
    snapshot.statusMaxima = {status.maxHp, status.maxMp, status.maxSp};
    snapshot.ownHpKnown = true;
    snapshot.ownHp = status.hp;
    snapshot.ownMaxHp = status.maxHp;
    // What the server announced will reach the character, as much as its health still lacks.
    snapshot.ownPendingHp = CapToMissing(status.hp, status.maxHp, state.pendingAmounts.sumFor(state.ownCharacterId));
}

// The character models the world renderer is built with. Until the character screen assembles
// real models (with their interface artwork) the slots only say which hold a character; such a
// stand-in carries no artwork for the renderer, which is then built without it.
const CharacterModelSet* RosterForRenderer(const CharacterModelSet& models)
{
    return models.textures.empty() ? nullptr : &models;
}

using Lock = std::lock_guard<std::mutex>;

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The flow's times come from host_.now() in nanoseconds, so the limits are kept in the same unit:
// 3000 * 1,000,000 is 3,000,000,000 ns, three seconds of waiting before the hold starts.
constexpr std::int64_t kTravelWaitNs = 3000 * kNsPerMs;
constexpr std::int64_t kTravelHoldNs = kNsPerSecond;
// Measured from worldLeftAt_. Neither the quit nor the return to the character screen happens
// sooner, even when the background load has finished earlier.
constexpr std::int64_t kLeaveQuitDelayNs = kNsPerSecond;
// One box number serves both the sit-down wait and the running countdown. The leave code writes
// only over an empty box or this one, so another dialog that is up is not replaced.
constexpr std::int32_t kBoxLeaveCountdown = 12;
constexpr std::uint32_t kMessageMapMissing = 10034;
constexpr std::uint32_t kMessagePortalPrompt = 8043;
constexpr std::uint32_t kMessageFriendRequest = 10009;
// Labels are picked within 200 units of the eye; the map is looked at as far.
constexpr float kWorldLabelSightRange = 200.0f;

// A wait of zero seconds only asks for the state and returns at once. A future without a task
// (never started, or already emptied by get()) counts as not ready, which keeps wait_for away from
// a future that has no shared state. A deferred task would never report ready here, so the tasks
// are started with std::launch::async.
template <typename T> bool Ready(const std::future<T>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Turns a yaw in radians into whole degrees from 0 to 359 for the movement packets. A yaw of -pi/2
// gives -90, then 270; a yaw of pi gives 180.
std::uint16_t HeadingDegrees(float yaw)
{
    // fmod keeps the sign of its input, so a negative yaw stays negative here and needs the 360
    // added on the next line.
    const double degrees = std::fmod(yaw * 180.0 / 3.14159265358979323846, 360.0);
    const long whole = std::lround(degrees < 0.0 ? degrees + 360.0 : degrees);
    // Rounding can reach 360 itself: 359.7 rounds to 360, and the remainder brings it back to 0.
    return static_cast<std::uint16_t>(whole % 360);
}

// Cuts a fixed-size name field at its first zero byte, and at 21 bytes at the latest. Without a
// zero byte find() returns npos, the largest size_t, so the minimum picks 21; the second minimum
// keeps a name shorter than that at its own length.
std::string OwnNameOf(const std::string& name)
{
    const std::size_t end = std::min(name.find('\0'), std::size_t{21});
    return name.substr(0, std::min(end, name.size()));
}

// The debuffs the character carries into the world (0x010A), one log line each; the first
// `applied` entries were applied, the rest are marked as not applied.
void LogLoginDebuffs(const std::vector<LoginDebuffRecord>& entries, std::size_t applied)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const LoginDebuffRecord& e = entries[i];
        SessionLogPrintf("debuff login 010A key 0x%X skill %u level %u remaining %u s%s", e.key,
                         static_cast<unsigned>(e.skillId), static_cast<unsigned>(e.level), e.remainingSeconds,
                         i < applied ? "" : " (not applied)");
    }
}

// The quick slots go back to the server and the second bar's page into the settings, so the
// next entry finds them: with a leave, and at the end of a run in the world.
void FlushQuickSlots(WorldFrame& frame, WorldState& state)
{
    QueueWorldPacket(&state, BuildQuickSlotSave(frame.quickSlots.toEntries()));
    // The page is written only after it was read in this world. takeOverWorld clears
    // barTwoPageRead, so a leave before the read cannot replace the stored page with the one the
    // fresh table starts with.
    if (frame.saveBarTwoPage && frame.barTwoPageRead)
    {
        // The id is copied out under the lock and the callback runs after it, so the mutex is not
        // held while the settings are written.
        std::uint32_t own = 0;
        {
            Lock lock(state.mutex);
            own = state.ownCharacterId;
        }
        frame.saveBarTwoPage(own, frame.quickSlots.barPages[2]);
    }
}

} // namespace

// Runs on its own task and owns the session while it does. A std::exception does not escape: its
// text and its exception_ptr go into the result, and the session in the result is then an empty
// one. The session is moved into the result only after the roster, the background and the
// keep-alive have all succeeded, so a filled session means that the whole way back worked.
CharacterScreenReturnResult RunCharacterScreenReturn(LoginSession session,
                                                     const CharacterSelectLoader& loader)
{
    CharacterScreenReturnResult result;
    try
    {
        result.roster = session.returnToCharacterScreen(kWorldEntryBudgetMs);
        if (loader)
        {
            result.background = LoadCharacterSelectBackground(loader, result.roster, session);
        }
        // Sent after the background has loaded, so the connection carries traffic again straight
        // after a load that may have taken long.
        session.sendKeepAlive(kWorldKeepAliveBudgetMs);
        result.session = std::move(session);
    }
    catch (const std::exception& failure)
    {
        result.errorText = failure.what();
        result.error = std::current_exception();
        result.session = LoginSession();
    }
    return result;
}

// Builds the hosts first and then the desks from the tail of the service chain to its head,
// because each desk takes a raw pointer to the next one: quests, item services, market, rewards.
// Only the head is registered with the NPC trade, so a service meets the rewards first and the
// quests last. The callbacks capture this, which means the flow must stay at its address while
// they exist.
WorldEntryFlow::WorldEntryFlow(FrontEnd& frontEnd, FrontEndHost& host, SceneHost& scenes, RunReport& report,
                               WorldEntryFlowConfig config)
    : frontEnd_(frontEnd), host_(host), scenes_(scenes), report_(report), config_(std::move(config)),
      frame_(std::make_unique<WorldFrame>(position_, yaw_, report)), items_(std::make_unique<ItemWindows>(static_cast<ItemWindowHost&>(*this))),
      tradeHost_(std::make_unique<TradeHost>(*this)), trade_(std::make_unique<NpcTrade>(*tradeHost_)),
      questHost_(std::make_unique<QuestHost>(*this)),
      quests_(std::make_unique<QuestServices>(*trade_, *tradeHost_, *questHost_))
{
    // Both world bundles dereference items_, which the initialiser list has filled by now. The
    // market and item services do not exist yet; the callbacks in the bundles look them up only
    // when they are called.
    chatLine_ = std::make_unique<WorldChat>(chatWorld());
    itemMenu_ = std::make_unique<WorldItemMenu>(itemMenuWorld());
    // The item services come first in the NPC service chain; what they do not take goes on to
    // the quest services.
    itemServices_ = std::make_unique<ItemServiceDesk>(
        ItemServiceLinks{
            *trade_, *tradeHost_, *items_, market_, worldState_, remoteItemServices_,
            [this](std::uint32_t number) { return messageText(number); },
            [this](int channel, const std::string& text) { chatText(channel, text); },
            [this] { return nowMs(); },
            [this](std::int32_t kind, const std::u16string& text) { return showServiceBox(kind, text); },
            [this](std::u16string_view section, std::u16string_view key)
            { return readSetting(section, key); },
            [this](std::u16string_view section, std::u16string_view key, const std::u16string& value)
            { return writeSetting(section, key, value); }},
        quests_.get());
    // The market services take the auction NPC's action ahead of them.
    market_ = std::make_unique<MarketDesk>(*trade_, *tradeHost_, itemServices_.get());
    // The reward windows (Warrior Reward, the gambling house's opponents) come first of all.
    RewardDeskHooks rewardHooks;
    rewardHooks.readWelcomeBack = config_.readWelcomeBack;
    rewardHooks.writeWelcomeBack = config_.writeWelcomeBack;
    rewardHooks.loginStreak = config_.loginStreak;
    rewardHooks.faction = [this] { return ownFaction_; };
    rewardHooks.startGamblingHouse = [this](std::int32_t table, std::uint32_t stake)
    {
        // A configured starter takes the place of the flow's own gambling house. Without one the
        // flow runs the visit itself, and worldTick then steps it through visit_.
        if (config_.startGamblingHouse)
            config_.startGamblingHouse(table, stake);
        else
            startGamblingHouse(table, stake);
    };
    rewardHooks.wideStatValues = [] { return ExtendedProtocolFlag() != 0; };
    rewardHooks.nowMs = [] { return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000); };
    rewards_ = std::make_unique<RewardDesk>(*trade_, *tradeHost_, market_.get(), std::move(rewardHooks));
    trade_->setServiceExtension(rewards_.get());
    // A chosen NPC is walked up to by the frame's own automatic movement; a movement key
    // ends the walk.
    frame_->beginNpcApproach = [this](const WorldTarget& target)
    { trade_->beginNpcApproach({target.kind, target.id, target.modelKey}); };
    frame_->endNpcApproach = [this] { trade_->endNpcApproach(); };
    frame_->startOwnStall = [this] { return market_->stall().openOwnStall(); };
    frame_->itemCastRunning = [this] { return items_->itemCastActive(); };
    frame_->cancelItemCast = [this] { items_->cancelItemCast(); };
    // Empty while no cast runs, so the caller can tell "no cast" from a cast whose remaining time
    // has reached zero.
    frame_->itemCastTimes = [this]() -> std::optional<ItemCastTimes>
    {
        const ItemUseSession& use = items_->itemUse();
        if (!use.state.castActive)
            return std::nullopt;
        return ItemCastTimes{use.castTotal, use.state.castRemaining};
    };
    // Gives the frame one movement step toward a chosen NPC, or nothing when no approach is under
    // way or the trade has no step to give. The target is translated field by field because the
    // two sides use different types. A lost selection goes on as an empty target, leaving it to
    // the trade to decide what that means for the walk.
    frame_->npcApproachStep = [this](const std::optional<WorldTarget>& current, float speed,
                                     float dtc) -> std::optional<std::pair<Vec3, float>>
    {
        if (!trade_->approaching())
            return std::nullopt;
        std::optional<NpcApproachTarget> target;
        if (current)
            target = NpcApproachTarget{current->kind, current->id, current->modelKey};
        const std::optional<NpcApproachMove> step = trade_->npcApproachStep(target, speed, dtc);
        if (!step)
            return std::nullopt;
        return std::pair<Vec3, float>{step->move, step->heading};
    };
}

// Keeps the sanitised settings as well as applying them. Actors exist only inside a world, so a
// change made outside one waits in combatText_ until takeOverWorld hands it to the new actors.
// Emptying the logged targets lets the first text over each target be logged again under the new
// settings.
void WorldEntryFlow::setCombatTextSettings(const CombatTextSettings& settings)
{
    combatText_ = SanitizeCombatTextSettings(settings);
    if (actors_)
        actors_->setCombatTextSettings(combatText_);
    combatTextTargetsLogged_.clear();
}

// Ends whatever the character had going with an NPC: the walk to it, the dialog and an unanswered
// service prompt. beginMapTransfer and endWorld both call it, because none of these may outlast
// the place they began in.
void WorldEntryFlow::endNpcDealings()
{
    trade_->endNpcApproach();
    trade_->closeNpcDialog();
    if (servicePromptOpen())
    {
        // The prompt's question went with the interaction: it closes unanswered.
        ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
        // The returned kind is dropped on purpose. Without it none of the branches in
        // answerServicePrompt run, so no sale, drop or automation follows from closing the box.
        confirm_.answerService(modal);
        frontEnd_.characterBox = modal.state;
        frontEnd_.boxText = std::move(modal.text);
    }
}

bool WorldEntryFlow::servicePromptOpen() const
{
    return confirm_.serviceOpen(ModalDialog{frontEnd_.characterBox, {}});
}

// Closes the prompt and then acts on its kind. The front end's box is written back before any
// branch runs, so a follow-up that raises a box of its own finds the old one gone. Kind 0 ends it
// there. Kinds that belong to the flow are handled here, and a kind not claimed by a branch goes
// on to the NPC trade.
void WorldEntryFlow::answerServicePrompt(bool yes)
{
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    const std::int32_t kind = confirm_.answerService(modal);
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    if (kind == 0)
        return;
    frontEnd_.ReleaseMouseCapture();
    if (kind == 14)
    {
        // The gambling house's delay prompt.
        answerGamblingDelayPrompt(yes);
        return;
    }
    if (kind == kPromptItemDrop)
    {
        items_->confirmItemDrop(yes);
        return;
    }
    if (kind == kPromptItemAutomationStart)
    {
        SessionLogPrintf("items: item automation start answered %s", yes ? "yes" : "no");
        if (yes)
            itemServices_->itemAutomation().start();
        return;
    }
    if (kind == kPromptSellJunk)
    {
        SessionLogPrintf("items: sell junk answered %s", yes ? "yes" : "no");
        // An argument of 0 asks for the sale itself. The preview that led to this question was
        // asked for with 1.
        if (yes)
            items_->requestSellJunk(0);
        return;
    }
    trade_->answerYesNoPrompt(kind, yes);
}

// Loads the set table at the first call and keeps it. A failed load stores an empty table, so the
// optional is filled either way and the load is not tried again for each tooltip. The returned
// pointer is never null and points into the member.
const SetItemTable* WorldEntryFlow::setItems()
{
    if (!setItems_)
    {
        // A set table that does not load leaves the tooltips without set panels for the run.
        try
        {
            setItems_ = config_.gameData ? LoadSetItemTable(*config_.gameData) : SetItemTable{};
        }
        catch (const std::exception&)
        {
            setItems_ = SetItemTable{};
        }
    }
    return &*setItems_;
}

std::pair<std::uint8_t, std::uint8_t> WorldEntryFlow::characterRaceAndSex()
{
    // The character in the world is the roster slot that entered it (its family is its race).
    if (slot_ < frontEnd_.roster.slots.size() && frontEnd_.roster.slots[slot_].occupied())
    {
        const CharacterSlot& character = frontEnd_.roster.slots[slot_];
        // The mask keeps the two lowest bits, so the race is always 0 to 3; a family of 6, for
        // example, gives 2.
        return {static_cast<std::uint8_t>(character.family() & 3), character.sex()};
    }
    return {0, 0};
}

std::string WorldEntryFlow::messageText(std::uint32_t number)
{
    return FindMessageText(frontEnd_.messages(), number);
}

std::int32_t WorldEntryFlow::textWidth(const std::string& text)
{
    // Measured in the interface font the item windows draw their texts with.
    return tradeHost_->measure()(text);
}

void WorldEntryFlow::chatMessage(int channel, std::uint32_t number)
{
    addChatLine(static_cast<std::uint32_t>(channel), number);
}

void WorldEntryFlow::chatSubstituted(int channel, std::uint32_t number,
                                     const std::vector<std::pair<std::string, std::string>>& substitutions)
{
    AddChatMessageWithSubstitutions(chat_, chatContext(), number, channel, substitutions);
}

void WorldEntryFlow::uiSound(std::int32_t slot)
{
    SessionLogPrintf("items: interface sound %d", static_cast<int>(slot));
    host_.playUiSound(slot, 1.0f);
}

bool WorldEntryFlow::npcBusy()
{
    return trade_ && trade_->dialogOpen();
}

bool WorldEntryFlow::skillCastRunning()
{
    return frame_ && frame_->ownSkills.casting;
}

bool WorldEntryFlow::openItemService(std::uint8_t service, bool shift)
{
    return itemServices_->openWithoutNpc(service, shift);
}

bool WorldEntryFlow::openCraftPanel()
{
    return itemServices_->openCraftPanel();
}

// Runs every world frame. It gathers the definition of each active effect and hands over the whole
// list, so the item windows can see when the effect that opened the portable store has gone. The
// store closes only when no NPC dialog is open: a warehouse reached through an NPC does not depend
// on the effect.
void WorldEntryFlow::followStoreSkillEffects()
{
    if (frame_->skillTables == nullptr)
        return;
    std::vector<const SkillLevel*> skills;
    for (const auto& [key, effect] : frame_->ownSkills.activeEffects)
        skills.push_back(FindSkillDefinition(*frame_->skillTables, effect.skillId, effect.level));
    // The store open through the ended effect closes with the interaction it stood for.
    if (items_->followStoreSkillEffects(skills) && trade_->serviceKind() == kServiceStore && !trade_->dialogOpen())
    {
        trade_->closeNpcDialog();
        SessionLogPrintf("quests: portable store closed");
    }
}

// Empties the learned skills and everything that leans on them. The store cues must be consumed
// first, because the loop finds the skills in the very list that is cleared afterwards.
void WorldEntryFlow::resetLearnedSkills()
{
    SkillState& skills = frame_->ownSkills;
    // The loop below calls consumeStoreSkillCue on the left of the ||, so it runs for every
    // learned skill. With the operands swapped, the first true would short-circuit the rest and
    // their cues would stay unconsumed.
    bool storeWasOpen = false;
    if (frame_->skillTables != nullptr)
        for (const LearnedSkill& learned : skills.learned)
            if (const SkillLevel* skill = FindSkillDefinition(*frame_->skillTables, learned.skillId, learned.level))
                storeWasOpen = items_->consumeStoreSkillCue(*skill, true) || storeWasOpen;
    if (storeWasOpen && trade_->serviceKind() == kServiceStore && !trade_->dialogOpen())
    {
        trade_->closeNpcDialog();
        SessionLogPrintf("quests: portable store closed");
    }
    SessionLogPrintf("skills: %zu learned skills cleared by the skill reset", skills.learned.size());
    skills.learned.clear();
    // The bars and the revolver let go of the skills that are no longer learned.
    frame_->quickSlots.clearSkills();
}

// Tells whether the own character is still tied to its last action. Serial 0 means no action yet,
// and the first two flags must both be set. An action marked hold lasts until another replaces it;
// others last for their duration, counted from ownActionStartMs_, which fillSnapshot sets when it
// first sees a new serial.
bool WorldEntryFlow::ownActionHeld() const
{
    const UiSeatedAction& action = ownAction_.action;
    if (action.serial == 0 || !action.flags[0] || !action.flags[1])
        return false;
    if (action.hold)
        return true;
    // The duration is in seconds and the clock in milliseconds. An action of 1.5 s that began at
    // 10,000 ms is held through 11,499 ms and free at 11,500.
    return action.duration > 0.0f &&
           static_cast<double>(static_cast<std::int64_t>(nowMs()) - ownActionStartMs_) < action.duration * 1000.0;
}

// Ends the own effects the purge kind covers and closes the portable store if one of them had
// opened it. worldTick calls it after a fight and after a duel, and applyPositionSets calls it
// whenever the server places the own character.
void WorldEntryFlow::purgeActiveEffects(EffectPurge purge)
{
    const std::vector<const SkillLevel*> erased = frame_->ownSkills.endEffects(purge);
    if (erased.empty())
        return;
    bool storeWasOpen = false;
    // The call stands left of the || here too, so every ended effect gives up its cue even after
    // one of them has already answered true.
    for (const SkillLevel* skill : erased)
        storeWasOpen = items_->consumeStoreSkillCue(*skill, false) || storeWasOpen;
    SessionLogPrintf("skills: %zu effects ended by %s", erased.size(),
                     purge == EffectPurge::duelBound ? "the duel's end" : "the character's reset");
    if (storeWasOpen && trade_->serviceKind() == kServiceStore && !trade_->dialogOpen())
    {
        trade_->closeNpcDialog();
        SessionLogPrintf("quests: portable store closed");
    }
}

// Looks up where a character stands: the own one from the flow's own position, since the nearby
// table holds the others, and nothing for an id that is not known. It locks the world's mutex,
// which is not recursive, so a caller must not hold it. The callers also check worldState_ first,
// because it is dereferenced here without a test.
std::optional<std::array<float, 3>> WorldEntryFlow::characterPosition(std::uint32_t character)
{
    std::lock_guard lock(worldState_->mutex);
    if (character == worldState_->ownCharacterId)
        return position_;
    if (const auto found = worldState_->nearbyCharacters.characters.find(character);
        found != worldState_->nearbyCharacters.characters.end())
        return Vec3{found->second.x, found->second.y, found->second.z};
    return std::nullopt;
}

void WorldEntryFlow::itemCastStarted(std::uint32_t character)
{
    if (!worldState_ || !frame_)
        return;
    const std::optional<Vec3> at = characterPosition(character);
    if (!at)
        return;
    frame_->skillEffects.PlayAttributeEffectCue(character, frame_->camera.position, *at);
    SessionLogPrintf("items: attribute cue on %u", character);
}

void WorldEntryFlow::characterStateSound(std::uint32_t character, std::int32_t cue,
                                         std::optional<std::string_view> name)
{
    if (!worldState_ || !frame_)
        return;
    const std::optional<Vec3> at = characterPosition(character);
    if (!at)
        return;
    SkillEffects& effects = frame_->skillEffects;
    const Vec3 camera = frame_->camera.position;
    // Straight-line distance from the camera, not from the own character, so the loudness follows
    // what the player sees. An offset of (3, 4, 0) gives 5.
    const float distance = std::sqrt(((*at)[0] - camera[0]) * ((*at)[0] - camera[0]) +
                                     ((*at)[1] - camera[1]) * ((*at)[1] - camera[1]) +
                                     ((*at)[2] - camera[2]) * ((*at)[2] - camera[2]));
    const bool played = effects.sounds.play(effects.audio, cue, name, distance);
    // The temporary strings live until the end of the whole call expression, so the pointers from
    // c_str() are still valid while the line is being printed.
    SessionLogPrintf("items: state sound %s on %u%s", name ? std::string(*name).c_str() : std::to_string(cue).c_str(),
                     character, played ? "" : " (not heard)");
}

void WorldEntryFlow::openNpcMessageWindow()
{
    quests_->openNpcStoreWindow();
}

void WorldEntryFlow::useDyeItem(InventoryAddress address)
{
    if (config_.useDyeItem)
        config_.useDyeItem(address);
}

void WorldEntryFlow::openSynthesisWindow(InventoryAddress address)
{
    itemServices_->openChaoticSquare(address);
}

std::string WorldEntryFlow::placeName(std::uint16_t map)
{
    // A map without a name message is named by its number.
    const std::string name = FindMessageText(frontEnd_.messages(), MapNameMessageId(map));
    // rfind with start position 0 can match only at the very beginning, which makes it a "starts
    // with" test. It catches the text the message lookup gives for an unknown number.
    return name.empty() || name.rfind("GetMsg Error", 0) == 0 ? std::to_string(map) : name;
}

void WorldEntryFlow::checkItemTimers()
{
    // Once a minute the items about to expire; the server's own expiry notices at once.
    std::optional<TakenQueue<std::deque<WorldPacket>>> expiryNotices;
    std::vector<ItemExpiryWarning> warnings;
    const bool scan = ExpiryScanDue(expiryScan_, static_cast<std::uint32_t>(nowMs()));
    {
        Lock lock(worldState_->mutex);
        // The queue is taken inside the lock but read after it. The optional allows that: it is
        // declared outside the block and filled within it.
        expiryNotices.emplace(takenQueues_.expiryNotices, worldState_->itemExpiryNotices);
        if (scan)
        {
            warnings = CollectItemExpiryWarnings(worldState_->inventory, worldState_->warehouse, platform::UtcSecondsNow());
        }
    }
    // Messages are shown only after the lock is gone. showItemExpiryMessage builds a chat context,
    // which locks the same mutex, so calling it inside the block above would deadlock.
    for (const WorldPacket& packet : *expiryNotices)
    {
        warnings.push_back(ParseItemExpiryNotice(packet));
    }
    for (const ItemExpiryWarning& warning : warnings)
    {
        showItemExpiryMessage(warning);
    }
}

// Tells the player what came back for item requests: lock and mark notices, junk sales and
// requests that went unanswered. Both lists are swapped out under the lock, and the chat lines are
// written after it because the chat context takes that lock itself.
void WorldEntryFlow::postItemNotices()
{
    std::vector<std::string> notices;
    std::vector<StatusReply> sales;
    {
        Lock lock(worldState_->mutex);
        notices.swap(worldState_->itemMarkNotices);
        sales.swap(worldState_->sellJunkResults);
    }
    if (const std::optional<std::string> timeout = items_->pollPendingRequest(static_cast<std::uint32_t>(nowMs())))
    {
        // Nothing comes back to refill the Enhance window.
        itemServices_->requestTimedOut();
        notices.push_back(*timeout);
    }
    if (!notices.empty())
    {
        // Every lock answer and every refused mark comes with a notice.
        items_->markAnswersArrived();
    }
    for (const std::string& notice : notices)
    {
        chatText(31, notice);
    }
    for (const StatusReply& sale : sales)
    {
        // A preview that found junk asks before selling; anything else is told in the chat.
        const std::optional<std::uint8_t> pending = items_->takePendingSellJunk();
        // The pending request is taken once for each reply, whichever way the reply turned out. An
        // empty optional does not equal 1, so a reply without a pending preview goes straight to
        // the chat line.
        if (pending == 1 && sale.kind == 0)
        {
            const std::string question = SellJunkPromptText(sale.first, sale.second);
            // When another box is already up the question cannot be shown. The reply then falls
            // through to the chat line, so the player still learns the result and nothing is sold.
            if (showServiceBox(kPromptSellJunk, std::u16string(question.begin(), question.end())))
            {
                SessionLogPrintf("items: sell junk asks: %s", question.c_str());
                continue;
            }
        }
        chatText(31, SellJunkResultText(sale.kind, sale.first, sale.second));
    }
}

// Raises a yes/no box for a service. The dialog is worked on as a copy and written back only when
// it was accepted, so a refusal leaves the box on the screen untouched. The false return lets the
// caller fall back to something else, as postItemNotices does.
bool WorldEntryFlow::showServiceBox(std::int32_t kind, const std::u16string& text)
{
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    if (!confirm_.showService(modal, kind, text))
        return false;
    // The box takes the world's input while it is up.
    frame_->resetInput();
    frontEnd_.ReleaseMouseCapture();
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    return true;
}

std::optional<std::u16string> WorldEntryFlow::readSetting(std::u16string_view section, std::u16string_view key)
{
    if (!config_.readOriginalSetting)
        return std::nullopt;
    try
    {
        return config_.readOriginalSetting(section, key);
    }
    catch (const std::exception& failure)
    {
        // An unreadable settings file counts as the key's absence.
        SessionLogPrintf("items: setting not read: %s", failure.what());
        return std::nullopt;
    }
}

// True means the writer ran through without an exception. A missing writer and a failed one both
// give false, and a failed write does not disturb the world.
bool WorldEntryFlow::writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value)
{
    if (!config_.writeOriginalSetting)
        return false;
    try
    {
        config_.writeOriginalSetting(section, key, value);
        return true;
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("items: setting not written: %s", failure.what());
        return false;
    }
}

void WorldEntryFlow::showItemExpiryMessage(const ItemExpiryWarning& warning)
{
    const TooltipItemInfo* info = items_->itemInfoFor(warning.type, warning.typeId);
    const ExpiryMessageClass kind = ClassifyExpiryMessage(warning.messageId);
    // An item without a definition or a message number that is not an expiry message is passed
    // over without a line.
    if (info == nullptr || !kind.accepted)
    {
        return;
    }
    // The name in chat colour 5: "<<", its length in three digits, "c05", the name.
    char length[8];
    // The length must fill exactly three digits, so it is capped at 999. A name of five letters
    // such as "Sword" becomes "<<005c05Sword". Three digits and the closing zero fit the eight
    // bytes.
    std::snprintf(length, sizeof length, "%03u", static_cast<unsigned>(std::min<std::size_t>(info->name.size(), 999)));
    std::vector<std::pair<std::string, std::string>> pairs{{"<i>", "<<" + std::string(length) + "c05" + info->name}};
    if (kind.showsNumber)
    {
        pairs.emplace_back("<v>", std::to_string(warning.number));
    }
    AddChatMessageWithSubstitutions(chat_, chatContext(), warning.messageId, 11, pairs);
}

void WorldEntryFlow::chatText(int channel, const std::string& text)
{
    AddChatLine(chat_, chatContext(), channel, text);
}

// Asks every task it can to stop and only then waits for them, because the other order would wait
// for work nobody has told to end. The waits come before any member is destroyed. Results and
// exceptions of the tasks are dropped, since wait() does not fetch them. The return to the
// character screen has no stop signal and is waited out in full.
WorldEntryFlow::~WorldEntryFlow()
{
    if (worldState_)
    {
        worldState_->leaving = true;
    }
    // A map still loading is not waited out: the load stops at its next step.
    if (progress_)
    {
        progress_->cancel();
    }
    if (workerTask_.valid())
    {
        workerTask_.wait();
    }
    if (loadTask_.valid())
    {
        loadTask_.wait();
    }
    if (transferTask_.valid())
    {
        transferTask_.wait();
    }
    if (returnTask_.valid())
    {
        returnTask_.wait();
    }
}

// The host's clock in whole milliseconds, rounded down: 1,999,999 ns is 1 ms. Callers that cast
// the value to 32 bits get a number that wraps after about 49.7 days.
std::uint64_t WorldEntryFlow::nowMs() const
{
    return static_cast<std::uint64_t>(host_.now() / kNsPerMs);
}

QuestTrackerView WorldEntryFlow::questTrackerView(bool folded)
{
    // The quest data is read at its first use: not before the log lists a quest under way.
    const QuestLog& log = quests().questLog();
    if (!inWorld_ || !worldState_ || !tradeHost_ || !log.loaded || log.active.empty())
        return {};
    return BuildWorldQuestTrackerView(tradeHost_->npcQuestData(), log, *worldState_, itemDefinitions_,
                                      frame_ ? frame_->monsters : nullptr, folded);
}

// Takes the world's mutex, so it must not be called while that lock is held. Without a world the
// map last noted in the report answers instead.
std::uint16_t WorldEntryFlow::installedMap() const
{
    if (!worldState_)
    {
        return report_.world.world_map;
    }
    Lock lock(worldState_->mutex);
    return worldState_->installedMapId;
}

// Appends the packets under one lock, which keeps a batch together and in order. The caller must
// not hold the mutex. Without a world, or with nothing to send, it does nothing.
void WorldEntryFlow::queuePackets(const std::vector<WorldPacket>& packets)
{
    if (!worldState_ || packets.empty())
    {
        return;
    }
    Lock lock(worldState_->mutex);
    worldState_->outgoingPackets.insert(worldState_->outgoingPackets.end(), packets.begin(), packets.end());
}

// Checks the selection, gathers what the loader needs and starts the load. The checks come before
// anything is moved or changed, so a refused call leaves the character screen as it was, apart
// from the box that says nothing is selected.
void WorldEntryFlow::EnterWorld()
{
    FrontEnd& f = frontEnd_;
    if (inWorld_ || loadTask_.valid() || config_.selectionLoginScene)
    {
        return;
    }
    const std::int32_t slot = f.selectedSlot;
    if (slot < 0 || slot >= static_cast<std::int32_t>(kRosterSlots) ||
        !f.slotOccupied[static_cast<std::size_t>(slot)])
    {
        f.ReleaseMouseCapture();
        f.characterBox = kBoxNoSelection;
        return;
    }
    std::optional<CharacterModelSet> models =
        config_.characterModels ? config_.characterModels() : std::nullopt;
    // A missing session, missing models or a character waiting for deletion ends the call
    // silently. These tests must stand before the move below, which takes the session away from
    // the front end.
    if (!f.characterSession || !models || f.slotPendingDeletion[static_cast<std::size_t>(slot)])
    {
        return;
    }
    report_.world.world_error.clear();
    SessionLogPrintf("screen: enter world, slot %u", static_cast<unsigned>(slot));
    ownFaction_ = f.roster.faction;
    // Shared with the loader: the task writes its stage and its picture into this object while
    // pollWorldLoad reads them, and its cancel() is how the destructor and endWorld stop a running
    // load.
    progress_ = std::make_shared<WorldLoadProgress>();
    f.ReleaseMouseCapture();
    slot_ = static_cast<std::uint8_t>(slot);
    if (config_.showMapTitles)
    {
        config_.showMapTitles(f.roster.slots[slot_].mapId);
    }
    WorldEntryLoadInput input;
    // From here the loader owns the session and the character screen has none. If the entry times
    // out, takeOverWorld hands it back so the player can try again.
    input.session = std::move(f.characterSession);
    input.characters = std::move(models);
    input.slot = slot_;
    input.gameData = config_.gameData;
    input.progress = progress_;
    input.originalArtwork = config_.originalArtwork;
    input.budgetMs = config_.entryBudgetMs;
    input.content = config_.worldContent;
    // The future has to stay in a member. The destructor of a future from std::async blocks until
    // the task ends, so a local one would freeze the screen for the whole load.
    loadTask_ = std::async(std::launch::async, WorldEntryLoad, std::move(input));
}

// One step of the flow. Finished tasks are collected first, because each of them may end the world
// or start it. Then the own model's changes are gathered under the lock, and worldTick runs last.
// An exception from worldTick ends the world but not the program.
void WorldEntryFlow::update()
{
    pollWorldLoad();
    pollWorker();
    collectCharacterScreenReturn();
    // inWorld_ without worldState_ is a regular state: the worker has ended after a leave and the
    // flow waits for the character screen to come back. Nothing of the world runs in that time.
    if (!inWorld_ || !worldState_)
    {
        return;
    }
    UpdateChatBox(chat_, chatContext());
    std::optional<CharacterSlotRecord> ownRebuild;
    {
        Lock lock(worldState_->mutex);
        EmptyUnreadPeerQueues(*worldState_, report_.world.world_unread_queue_entries, shopQueuesRead);
        // The inventory counts its equipment changes. Comparing the count with the last one seen
        // folds several changes between two frames into one new revision.
        if (worldState_->inventory.equipmentChanges != ownEquipmentChangesSeen_)
        {
            ownEquipmentChangesSeen_ = worldState_->inventory.equipmentChanges;
            ++ownModelRevision_;
            SessionLogPrintf("world: own model due again (equipment changed), revision %llu",
                             static_cast<unsigned long long>(ownModelRevision_));
        }
        // Changed equipment and a new map both raise ownModelRevision_, and this is the one place
        // that answers them. The request is marked before the record is built, so at most one
        // rebuild is asked for per revision, with what the character wears now.
        if (ownModelRevision_ != ownModelRequested_)
        {
            ownModelRequested_ = ownModelRevision_;
            if (const std::optional<CharacterSlotRecord> entered = ownSlotRecord())
                ownRebuild =
                    WornCharacterRecord(*entered, worldState_->inventory,
                                        itemMenu_->appearanceOverride().active
                                            ? std::optional(itemMenu_->appearanceOverride().overridePair)
                                            : std::nullopt);
        }
        if (worldState_->displayEntriesDropped != 0)
        {
            // Logged as the count passes each power of two, so a long flood writes a few lines.
            const std::uint64_t before = displayEntriesDropped_;
            const std::uint64_t after = before + worldState_->displayEntriesDropped;
            worldState_->displayEntriesDropped = 0;
            displayEntriesDropped_ = after;
            // bit_width changes when the total passes a power of two: from 3 to 4 it goes from 2
            // to 3 and a line is written, from 4 to 5 it stays 3 and none is.
            if (std::bit_width(after) != std::bit_width(before))
                SessionLogPrintf("world: %llu chat lines and notices dropped from full queues",
                                 static_cast<unsigned long long>(after));
        }
    }
    if (ownRebuild)
    {
        // The record was copied under the lock, so the rebuild is asked for without holding it and
        // the receive worker is not kept waiting.
        SessionLogPrintf("world: own model asked again for revision %llu, wearing %s",
                         static_cast<unsigned long long>(ownModelRequested_),
                         WornPlacesText(*ownRebuild).c_str());
        scenes_.rebuildOwnCharacter(*ownRebuild, ownModelRequested_);
    }
    const SceneHost::OwnCharacterOutcome ownOutcome = scenes_.takeOwnCharacterOutcome();
    report_.inventory.equipment_refreshes += ownOutcome.rebuilt;
    // A failure of the world's own step ends the world on the login screen with its text.
    try
    {
        // Thrown inside the try so that a failed model rebuild ends the same way as a failed world
        // step: text in the report, login screen, message.
        if (!ownOutcome.failure.empty())
            throw std::runtime_error("Equipment refresh failed: " + ownOutcome.failure);
        worldTick();
    }
    catch (const std::exception& failure)
    {
        const std::string text = failure.what();
        report_.world.world_error = text;
        // The return must come before the message, because it empties the front end's box and its
        // text.
        returnToLoginScreen();
        frontEnd_.showClientMessage(WidenBytes(text));
    }
}

// Follows a running load: switches to the loading screen, passes on the picture and, once the task
// is done, takes the world over. A minimised window, a lost connection or a host that holds the
// loading screen only postpones the take-over, and the finished result waits in the future.
void WorldEntryFlow::pollWorldLoad()
{
    const bool finished = loadTask_.valid() && !host_.windowMinimised() && !host_.sessionDisconnected() &&
                          !host_.holdsLoadingScreen() && Ready(loadTask_);
    if (loadTask_.valid() && progress_ && !worldLoadingShown_ && !inWorld_)
    {
        std::uint32_t stage = 0;
        {
            Lock lock(progress_->mutex);
            stage = progress_->stage;
        }
        // While the stage is still 0 the character screen stays up. The first stage above 0
        // switches to the loading screen once and starts its clock, and worldLoadingShown_ keeps
        // this from happening twice.
        if (stage != 0)
        {
            loadingStart_ = host_.now();
            if (config_.restartLoadingNotice)
                config_.restartLoadingNotice();
            worldLoadingShown_ = true;
            // The character screen's music gives way to the loading screen.
            host_.fadeOutMusic();
            if (!host_.setWindowTitle(u"Korvan"))
            {
                throw std::runtime_error("Cannot display world-loading title");
            }
        }
    }
    // This part depends only on progress_, not on loadTask_, so pictures for a change of map and
    // for the loading preview also pass through here.
    if (progress_)
    {
        std::optional<TextureImage> image;
        std::u16string name;
        {
            Lock lock(progress_->mutex);
            image = std::move(progress_->loadingImage);
            // Moving out of an optional leaves it holding a moved-from value. Without the reset
            // the next poll would see a picture again and hand an empty one to the renderer.
            progress_->loadingImage.reset();
            name = std::move(progress_->loadingImageName);
            progress_->loadingImageName.clear();
        }
        if (image)
        {
            report_.world.world_loading_image = WideToUtf8(name);
            // The queue is drained before the picture is replaced, so no frame still in flight
            // draws from the old one.
            scenes_.drainGpuQueue();
            try
            {
                scenes_.loadLoadingImage(*image);
                // Kept only after the renderer has accepted it. A refusal jumps past this line,
                // and the earlier picture stays.
                loadingImage_ = std::move(image);
                SessionLogPrintf("screen: map loading picture %s shown", report_.world.world_loading_image.c_str());
            }
            catch (const std::exception& refusal)
            {
                // The loading screen keeps the picture it had; the world still loads.
                SessionLogPrintf("screen: map loading picture not shown: %s", refusal.what());
            }
        }
    }
    if (!finished)
    {
        return;
    }
    // get() leaves loadTask_ without a task, and that is what lets EnterWorld start another load
    // later.
    WorldEntryResult result = loadTask_.get();
    try
    {
        takeOverWorld(std::move(result));
    }
    catch (const MapLoadError& failure)
    {
        // This handler stands before the one for std::exception, because the first matching
        // handler wins and the general one would catch a missing map too. The flag selects the
        // message that closes the program.
        failWorldEntry(failure, true);
    }
    catch (const std::exception& failure)
    {
        failWorldEntry(failure, false);
    }
}

void WorldEntryFlow::failWorldEntry(const std::exception& failure, bool mapLoadError)
{
    // Must run inside a catch handler, since outside of one this pointer would be null. It is
    // fetched first because the network notice further down chooses its text from it.
    const std::exception_ptr current = std::current_exception();
    worldLoadingShown_ = false;
    progress_.reset();
    report_.world.world_error = failure.what();
    if (mapLoadError)
    {
        // A missing map is not answered with the login screen: the message is shown and the
        // program ends after it. Every other failure goes back to the login screen, with the
        // network notice if one fits and the bare text otherwise.
        frontEnd_.showClientMessage(MessageMapText(frontEnd_.messages(), kMessageMapMissing));
        frontEnd_.exitAfterMessage = true;
        return;
    }
    // A take-over that failed late may have started the world: it ends with the return.
    returnToLoginScreen();
    if (!frontEnd_.ShowNetworkFailureNotice(current, kStageKeepAlive))
    {
        frontEnd_.showClientMessage(WidenBytes(failure.what()));
    }
}

// Turns a finished load into the running world. The order carries weight: the renderer gets the
// scene first, then the frame and the windows are reset, then actors and shared state are made,
// and the receive worker starts only once everything it reads is filled in. An exception at any
// point reaches failWorldEntry, whose return to the login screen also undoes a half-started world.
void WorldEntryFlow::takeOverWorld(WorldEntryResult result)
{
    FrontEnd& f = frontEnd_;
    // A timed-out entry with its session intact is no failure of the world. The session goes back
    // to the front end and the character screen stays usable, with a notice over it.
    if (result.entryTimedOut && result.session && result.characters)
    {
        progress_.reset();
        worldLoadingShown_ = false;
        f.characterSession = std::move(result.session);
        f.ShowNetworkFailureNotice(result.error, kStageWorldEntry);
        return;
    }
    if (result.error)
    {
        // The loader caught its exception on its own thread. Rethrowing it here brings it to the
        // handlers in pollWorldLoad with its type intact, so a missing map is still told from
        // other failures.
        std::rethrow_exception(result.error);
    }
    if (!result.scene || !result.characters || !result.session || !result.navigation)
    {
        throw std::runtime_error("World loader returned incomplete authoritative state");
    }
    scenes_.drainGpuQueue();
    if (config_.verifyScreenChange)
    {
        config_.verifyScreenChange();
    }
    // A quit asked for by now stops the take-over before anything is installed. What was loaded
    // goes away with the result.
    if (host_.quitRequested())
    {
        return;
    }
    const std::int64_t takeOverStart = host_.now();
    report_.world.world_cpu_load_seconds = result.loadSeconds;
    if (progress_)
    {
        // The last stage is set and one frame is drawn before the blocking installation, so the
        // loading screen shows that stage while nothing else can be drawn. The drain after it lets
        // the frame finish before the renderer's scene is exchanged.
        progress_->set(5, 0, 0);
    }
    if (config_.renderFrame)
    {
        config_.renderFrame();
    }
    scenes_.drainGpuQueue();

    // The renderer may keep the records it was built from: they live on at fixed addresses.
    auto scene = std::make_unique<WorldScene>(std::move(*result.scene));
    auto characters = std::make_unique<CharacterModelSet>(std::move(*result.characters));
    if (result.itemDefinitions)
        scenes_.useItemIconTable(std::make_shared<const ItemIconTable>(BuildItemIconTable(*result.itemDefinitions)));
    scenes_.installScene(*scene, RosterForRenderer(*characters), slot_);
    scene_.emplace(std::move(*scene));
    characters_.emplace(std::move(*characters));

    const InitialWorldState& initial = result.initial;
    WorldSection& world = report_.world;
    world.world_map = initial.mapId;
    world.world_spawn = {initial.x, initial.y, initial.z};
    world.world_deferred_initial_packets = initial.otherFrameCount;
    world.world_deferred_initial_bytes = initial.otherFrameBytes;
    world.world_source = scene_->sourcePath;
    world.world_source_parts = scene_->sourceParts;
    world.world_source_textures = scene_->sourceTextures;
    // Kept as the character came in. CaptureWorldReport compares the final inventory with it.
    entryInventory_ = initial.inventory;
    itemDefinitions_ = std::move(result.itemDefinitions);
    // The drops' items are asked for every frame: each key's facts are read once from the
    // definitions (which never change) and kept, their names read in place.
    frame_->dropItems = [definitions = itemDefinitions_,
                         kept = KeyOrderedTable<std::uint16_t, std::optional<DropItemFacts>>{}](
                            std::uint16_t key) mutable -> std::optional<DropItemFacts>
    {
        if (!definitions)
            return std::nullopt;
        // lower_bound answers two questions at once: whether the key is known, and where it has to
        // be inserted if it is not. That position is used again below, so the table stays ordered
        // without a second search.
        const auto known = kept.lower_bound(key);
        if (known != kept.end() && known->first == key)
            return known->second;
        std::optional<DropItemFacts> facts;
        if (const auto found = definitions->find(key); found != definitions->end())
        {
            const ItemRecordFields fields = ReadItemRecordFields(found->second);
            facts = DropItemFacts{fields.grade, found->second.displayName, fields.stackSize};
        }
        // An item without a definition is stored too, as an empty entry, so the definitions are
        // searched only once for each key.
        kept.insert(known, key, facts);
        return facts;
    };
    frame_->pickupBusy = [this]
    {
        const bool stallOpen =
            market_ && (market_->stall().state().stallWindowOpen || market_->stall().state().browsing);
        return confirmPromptOpen() || servicePromptOpen() || (trade_ && trade_->npcWindowsOpen()) ||
               stallOpen;
    };
    frame_->questWantedItems = [this]() -> std::vector<std::uint16_t>
    {
        const QuestLog& log = quests().questLog();
        if (!log.loaded || log.active.empty() || !tradeHost_)
            return {};
        return QuestWantedItemTypes(log, tradeHost_->npcQuestData());
    };
    frame_->npcName = [this](std::uint8_t type, std::uint16_t number) -> std::string
    {
        const NpcQuestData* data = tradeHost_->npcQuestData();
        const NpcRecord* npc = data ? data->npc(type, number) : nullptr;
        return npc ? WideToUtf8(npc->name) : std::string();
    };
    frame_->npcTitle = [this](std::uint8_t table, std::uint16_t ordinal) -> std::u16string
    {
        const NpcQuestData* data = tradeHost_->npcQuestData();
        const NpcRecord* npc = data ? data->npc(table, ordinal) : nullptr;
        if (npc == nullptr)
            return {};
        return NpcServiceTitleText([this](std::uint32_t number) { return tradeHost_->messageText(number); },
                                   npc->type, npc->kind, tradeHost_->currentMap());
    };
    frame_->monsters = std::move(result.monsterDefinitions);
    // The name a monster without one in the table goes by (in the target bar, over it and in the
    // kill lines), rather than an empty name.
    frame_->unknownMonsterName = WideToUtf8(GameTextToWide(messageText(kUnknownMonsterMessage)));
    frame_->skillTables = std::move(result.skillTables);
    npcQuestData_ = std::move(result.npcQuestData);
    npcQuestDataRead_ = npcQuestData_.has_value();
    // The own skills and quick slots as the character data left them.
    frame_->ownSkills = SkillState{};
    // Points at the tables that were just moved into the frame, so it can be set only after that
    // move and after ownSkills was replaced by a fresh one.
    frame_->ownSkills.tables = frame_->skillTables.get();
    frame_->skillZones = std::move(result.tacticsZones);
    frame_->mapId = initial.mapId;
    frame_->ownFaction = ownFaction_;
    {
        // The weapon comes from the roster slot here, because the shared world state with its
        // inventory is made only further down.
        const CharacterSlotRecord own = BuildCharacterSlotRecord(f.roster.slots[slot_]);
        frame_->weaponItemType = own.itemType(kMainHandEquipmentIndex);
        frame_->weaponItemIndex = own.itemId(kMainHandEquipmentIndex);
        frame_->ownRace = own.race();
    }
    // Without a 0x0108 list the character starts with no learned skills. The returned count is the
    // number of leading debuffs that were applied, and the log uses it to mark the rest.
    const std::size_t debuffsApplied = frame_->ownSkills.enterWorld(
        initial.list0108 ? ReadLearnedSkills({0x0108, *initial.list0108}) : std::vector<LearnedSkillRecord>{},
        initial.list010A, static_cast<std::uint32_t>(nowMs()));
    {
        InventorySnapshot inventory{};
        for (std::size_t bag = 0; bag < inventory.size(); ++bag)
            inventory[bag] = initial.inventory.groups[bag];
        frame_->quickSlots = QuickSlotTable::fromEntries(initial.list010B, &inventory);
    }
    frame_->quickSlotPresses.clear();
    frame_->quickSlotInventoryRevision = ~std::uint64_t{0};
    frame_->barTwoPageRead = false;
    frame_->quickSlotItemUses.clear();
    frame_->skillBars.enter();
    // A broken cooked preset file fails the entry; a missing one leaves every preset empty.
    frame_->statWindow = StatWindowState{};
    frame_->statWindow.presets = ParseStatPresets(
        std::string_view(reinterpret_cast<const char*>(scene_->autoStatPresets.data()), scene_->autoStatPresets.size()));
    frame_->battlefieldWindow.open = false;
    frame_->battlefieldWindow.message.clear();
    // What the last world left open (an item's information, the bag, a service window, the
    // item menu) belonged to that world: each entry starts with them closed and nothing held,
    // pressed or hovered in them.
    items_->closeWindows();
    itemServices_->closeAll();
    market_->closeAll();
    rewards_->closeAll();
    itemMenu_->resetPopupMenu();
    // The community window keeps its place and its lists, but stands closed, nothing in it
    // typed into, pressed or dragged.
    SocialWindowState& community = frame_->socialWindow;
    community.open = false;
    community.editingNotice = false;
    community.editingMemo = false;
    community.nameInputFocused = false;
    community.pressedAction = 0;
    community.draggingWindow = false;
    community.draggingThumb = false;
    community.mouseX = community.mouseY = -1;
    SessionLogPrintf("skills: %zu learned, %zu debuffs, %zu quick-slot entries", frame_->ownSkills.learned.size(),
                     debuffsApplied, frame_->quickSlots.toEntries().size() - 1);
    // An entry applies only within the leading run of entries whose skill is defined.
    LogLoginDebuffs(initial.list010A, debuffsApplied);

    navigation_ = std::move(result.navigation);
    world.world_collision_triangles = navigation_->collisionTriangles();
    position_ = navigation_->placeAuthoritativeSpawn({initial.x, initial.y, initial.z});
    world.world_final_position = position_;
    // Every entry starts with the character facing the same way; HeadingDegrees sends this yaw as
    // 180.
    yaw_ = 3.14159265f;
    // The frame clock starts here, after the load and the installation, so the first world frame
    // does not count the time spent on them.
    lastWorldTick_ = host_.now();
    frame_->enter(lastWorldTick_);
    frame_->loadLadders(scene_->worldEnvironment ? scene_->worldEnvironment->objects
                                                 : std::vector<WorldObjectRecord>{});
    // The actors are new for each world, so the remembered combat text settings, the monster
    // definitions and the models have to be given to them again.
    actors_ = std::make_unique<WorldActors>();
    actors_->setCombatTextSettings(combatText_);
    // Monsters walk at their definitions' gaits; a shown model adds its clips and NPC rates.
    actors_->setMonsterDefinitions(frame_->monsters);
    actors_->useModels(&frame_->models.records);
    // An own effect of ability type 46 keeps the death dialog from offering resurrection items.
    actors_->setResurrectionBlock(
        [this]
        {
            const SkillState& skills = frame_->ownSkills;
            if (skills.tables == nullptr)
                return false;
            for (const auto& [key, effect] : skills.activeEffects)
                if (const SkillLevel* definition = FindSkillDefinition(*skills.tables, effect.skillId, effect.level);
                    definition != nullptr && definition->abilityTypes[0] == 46)
                    return true;
            return false;
        });
    // Items of use kind 37 or 113 bring the character back; which 16-bit field marks the second
    // form is not known, so every one counts as of the first.
    actors_->setResurrectionItems(
        [definitions = itemDefinitions_](std::uint8_t type, std::uint8_t id) -> std::pair<char, bool>
        {
            if (!definitions)
                return {0, false};
            // Definitions are keyed by type in the high byte and id in the low one: type 2 with id
            // 5 gives 0x0205, which is 517.
            const auto found = definitions->find(static_cast<std::uint16_t>(type << 8 | id));
            if (found == definitions->end())
                return {0, false};
            return {static_cast<char>(ReadItemUseFields(found->second).useKind), false};
        });

    // Set before worldState_ exists. Code that can run in between, such as the snapshot for the
    // frame drawn below, therefore has to test both.
    inWorld_ = true;
    ownAction_.seenRevision = 0; // the new world counts its motions afresh
    // Each world starts with an empty chat, the input closed on Normal; tabs and place stay.
    // The kept item level and a GM's fog belong to the world that was left, the warning figures too.
    chatLine_->enterWorld();
    guild_.model.panelFigures = {};
    worldLoadingShown_ = false;
    progress_.reset();
    f.ReleaseMouseCapture();
    if (config_.renderFrame)
    {
        config_.renderFrame();
    }
    scenes_.drainGpuQueue();
    world.world_gpu_load_seconds = static_cast<double>(host_.now() - takeOverStart) / 1e9;
    SessionLogPrintf("world: taken over in %.0f ms", world.world_gpu_load_seconds * 1000.0);

    // Sent while this function still owns the session. The identity is read now as well, because
    // the session moves into the worker's context later on.
    result.session.sendWorldReady(kWorldKeepAliveBudgetMs);
    const std::uint32_t ownId = result.session.worldIdentity();
    worldState_ = MakeWorldState(ownId, initial.status, initial.inventory);
    frame_->combatDrawn = std::make_shared<ActorDrawnModels>(*actors_, config_.ownMotionEnds, ownId);
    ownEquipmentChangesSeen_ = worldState_->inventory.equipmentChanges;
    // The entry's model is the entered record's: nothing is due until the first change.
    ownModelRequested_ = ownModelRevision_;
    SessionLogPrintf("screen: world entered, map %u", static_cast<unsigned>(initial.mapId));
    // Another character's quests never carry over; the announcement opens when allowed.
    quests_->enterWorld();
    itemServices_->enterWorld(config_.gameData.get());
    market_->enterWorld();
    if (scene_ && scene_->interfaceArtwork)
    {
        // The cape window's pattern lists follow the loaded emblem set.
        const std::array<std::uint32_t, 2> counts = scene_->interfaceArtwork->emblemValues;
        market_->cape().setPatternCounts({static_cast<std::int32_t>(std::min<std::uint32_t>(counts[0], 255)),
                                          static_cast<std::int32_t>(std::min<std::uint32_t>(counts[1], 255))});
    }
    rewards_->enterWorld(GameTextToWide(OwnNameOf(initial.name)));
    {
        // The guild house services: the defaults, then the guild house table over them.
        std::vector<std::uint8_t> block;
        if (config_.gameData)
        {
            try
            {
                block = LoadGuildHouseBytes(*config_.gameData);
            }
            catch (const std::exception& failure)
            {
                SessionLogPrintf("guild: guild house table not read: %s", failure.what());
            }
        }
        trade_->enterWorldGuildServices(block);
    }
    {
        Lock lock(worldState_->mutex);
        // The two ids start out equal, which stands for no change of map under way. They differ
        // while the server is already on another map than the one installed here.
        worldState_->serverMapId = initial.mapId;
        worldState_->installedMapId = initial.mapId;
        if (initial.ownSpeed)
        {
            worldState_->ownSpeed.level = *initial.ownSpeed;
            worldState_->ownSpeed.known = true;
        }
        worldState_->ownName = OwnNameOf(initial.name);
        worldState_->ownCombat.weaponCategory =
            EquippedWeaponCategory(BuildCharacterSlotRecord(f.roster.slots[slot_]).itemType(kMainHandEquipmentIndex));
        if (config_.authorityLevel)
        {
            worldState_->authorityLevel = config_.authorityLevel();
        }
        // The GM flag is the authority at entry; a later authority update leaves it as it is.
        gmPlayer_ = worldState_->authorityLevel <= 10;
    }
    if (scene_->worldEnvironment)
    {
        installPortalZonesAndLabels(*scene_, initial.mapId);
    }
    WorldWorkerContext context;
    // From here only the worker uses the connection. The frame thread sends by queueing into
    // outgoingPackets, and after a leave the session comes back through returnedSession.
    context.session = std::make_unique<LoginSession>(std::move(result.session));
    context.worldState = worldState_;
    if (config_.socialSettings)
    {
        try
        {
            context.socialSettings = config_.socialSettings();
        }
        catch (const std::exception& failure)
        {
            // Unreadable options refuse nothing; the world goes on.
            SessionLogPrintf("party: social options not read: %s", failure.what());
        }
    }
    if (config_.readOriginalSetting)
    {
        try
        {
            if (const std::optional<std::u16string> visible =
                    config_.readOriginalSetting(kUnionPartySection, kUnionWindowVisibleKey))
            {
                Lock lock(worldState_->mutex);
                worldState_->raidWindowVisibleText = WideToGameText(*visible);
            }
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("party: union window setting not read: %s", failure.what());
        }
    }
    // Started last, when the shared state is complete, since the worker reads and changes it from
    // its first moment. Its string result is the failure text, and an empty one means it ended
    // without an error.
    workerTask_ = std::async(std::launch::async, RunWorldReceiveWorker, std::move(context));
    world.world_entered = true;
    if (config_.startWorldAudio)
    {
        config_.startWorldAudio(initial.mapId, scene_->worldEnvironment ? &*scene_->worldEnvironment : nullptr);
    }
    if (config_.resetWorldEffects)
    {
        config_.resetWorldEffects(scene_->worldEnvironment ? &*scene_->worldEnvironment : nullptr);
    }
    if (config_.loadDropModels)
    {
        config_.loadDropModels();
    }
    if (!host_.setWindowTitle(u"Korvan"))
    {
        throw std::runtime_error("Cannot display live world title");
    }
}

// Handles a worker that has ended by itself. An empty text with a leave reply is a planned end:
// one kind only starts the timer toward the quit, the other also hands the session to the
// character screen's return. Everything else is a failure and ends on the login screen.
void WorldEntryFlow::pollWorker()
{
    if (!Ready(workerTask_))
    {
        return;
    }
    std::string text = workerTask_.get();
    // Traffic and report are read from worldState_, so both calls must come before it is released
    // below.
    addWorldTraffic();
    CaptureWorldReport();
    report_.world.world_connected_at_exit = false;
    std::uint16_t opcode = 0;
    std::unique_ptr<LoginSession> session;
    std::exception_ptr failure;
    {
        Lock lock(worldState_->mutex);
        opcode = worldState_->leaveReplyOpcode;
        session = std::move(worldState_->returnedSession);
        failure = worldState_->workerFailure;
    }
    // The lock's block has to be closed by now. The mutex lives inside the state, and releasing
    // the state while the lock is held would destroy a locked mutex.
    worldState_.reset();
    const int kind = LeaveReplyKind(opcode);
    // inWorld_ stays true although the state is gone. update() then stops early, and
    // collectCharacterScreenReturn carries on once the delay is over.
    if (text.empty() && kind == 2)
    {
        worldLeftAt_ = host_.now();
        worldLeaveOpcode_ = opcode;
        return;
    }
    if (text.empty() && kind == 1 && session)
    {
        logWorldLeft(true);
        worldLeftAt_ = host_.now();
        worldLeaveOpcode_ = opcode;
        startCharacterScreenReturn(std::move(*session));
        return;
    }
    // A worker that stopped with no text and no usable leave reply still needs a message, or the
    // player would be shown an empty box.
    if (text.empty())
    {
        text = "World receive worker stopped unexpectedly";
    }
    report_.world.world_error = text;
    logWorldLeft(false);
    returnToLoginScreen();
    if (!frontEnd_.ShowNetworkFailureNotice(failure, kStageKeepAlive))
    {
        frontEnd_.showClientMessage(WidenBytes(text));
    }
}

void WorldEntryFlow::startCharacterScreenReturn(LoginSession session)
{
    // A finished result that was not collected may be replaced. A running one may not: assigning
    // over its future would block here until the task ended.
    if (returnTask_.valid() && !Ready(returnTask_))
    {
        throw std::runtime_error("Character screen return is already in progress");
    }
    returnTask_ =
        std::async(std::launch::async, RunCharacterScreenReturn, std::move(session), config_.loadBackground);
}

// Ends a leave once its delay is over. The reply opcode kept by pollWorker decides between
// quitting and the character screen. For the latter the finished task is collected, the front end
// returns to its screens, the world is taken down, and only then does the character screen resume
// with the returned session.
void WorldEntryFlow::collectCharacterScreenReturn()
{
    FrontEnd& f = frontEnd_;
    // A leave at 5.0 s goes no further before 6.0 s, however early the roster and the background
    // were ready.
    if (!worldLeftAt_ || host_.now() - *worldLeftAt_ < kLeaveQuitDelayNs)
    {
        return;
    }
    if (f.characterBox == kBoxLeaveCountdown)
    {
        f.characterBox = kBoxNone;
    }
    if (worldLeaveOpcode_ == 0x010D)
    {
        host_.requestQuit("fade after reply 0x010D (leave game)");
        return;
    }
    // A result that arrives while the window is minimised or the connection is reported lost stays
    // in the future and is collected on a later call.
    if (!returnTask_.valid() || host_.windowMinimised() || host_.sessionDisconnected() || !Ready(returnTask_))
    {
        return;
    }
    CharacterScreenReturnResult result = returnTask_.get();
    worldLeftAt_.reset();
    worldLeaveOpcode_ = 0;
    f.characterBox = kBoxNone;
    f.boxText.clear();
    // A missing background counts as a failure as well. RunCharacterScreenReturn leaves it empty
    // when no loader was configured, and its error text is then empty too, hence the standard
    // text.
    if (!result.errorText.empty() || !result.session || !result.background)
    {
        const std::string text =
            result.errorText.empty() ? "Character screen return failed" : result.errorText;
        report_.world.world_error = text;
        returnToLoginScreen();
        if (!f.ShowNetworkFailureNotice(result.error, kStageAfterAdmission))
        {
            f.showClientMessage(WidenBytes(text));
        }
        return;
    }
    // The flag may be up only during this one call. The handler lowers it before passing the
    // exception on, so a later return to the login screen does not find it still set.
    f.stayOnCharacterScreen = true;
    try
    {
        f.ReturnToLoginScreen();
    }
    catch (...)
    {
        f.stayOnCharacterScreen = false;
        throw;
    }
    f.stayOnCharacterScreen = false;
    // worldState_ was already released by pollWorker, so the part of endWorld that joins the
    // worker is skipped and only the scene, the windows and the flags are cleared.
    endWorld();
    scenes_.drainGpuQueue();
    f.ResumeCharacterScreen(std::move(result.background), std::move(result.session), result.roster);
}

// The traffic of every world session of the run adds up in the report.
void WorldEntryFlow::addWorldTraffic()
{
    WorldSection& world = report_.world;
    // CaptureWorldTraffic writes this session's counts into the same fields, so the earlier totals
    // are saved first and added back after it. With 100 packets from before and 40 now, the report
    // ends at 140.
    const std::array<std::uint64_t, 4> before{world.world_received_packets, world.world_movement_packets_sent,
                                              world.world_keepalives_sent, world.world_stop_packets_sent};
    CaptureWorldTraffic(*worldState_, report_);
    world.world_received_packets += before[0];
    world.world_movement_packets_sent += before[1];
    world.world_keepalives_sent += before[2];
    world.world_stop_packets_sent += before[3];
}

// The screen change names the world's error and the last opcodes each way, for the log reader
// who wonders why the world ended.
void WorldEntryFlow::logWorldLeft(bool toCharacterList)
{
    StatusLinesInput input;
    input.report = &report_;
    input.inWorld = true;
    input.returningToCharacterList = toCharacterList;
    LogScreenLeft(input);
}

// The world's own failures end on the login screen whatever box the world had open.
void WorldEntryFlow::returnToLoginScreen()
{
    // Box and text are emptied first, so a countdown or question from the world does not stay on
    // the login screen. Callers show their own message after this function.
    frontEnd_.characterBox = kBoxNone;
    frontEnd_.boxText.clear();
    frontEnd_.ReturnToLoginScreen();
    endWorld();
    itemServices_->closeAll();
    // The Item Automation's run ends unreported.
    itemServices_->itemAutomation().dropRun();
    market_->closeAll();
    rewards_->closeAll();
    items_->busyCells().clear();
    itemMenu_->resetAppearanceOverride();
    // endWorld may just have noted the connection as alive because the worker was still running. A
    // world that ended through this path does not count as connected.
    report_.world.world_connected_at_exit = false;
}

// Takes the world down from whatever point it reached. Each part is tested before it is used, so
// the call also fits a take-over that failed half way. With a running worker the order is fixed:
// queue the quick slots, set leaving, join the worker, read the report, release the state.
void WorldEntryFlow::endWorld()
{
    if (worldState_)
    {
        // Still connected when the worker is still running as the world is stopped; a
        // failure it reports on its way out says otherwise.
        bool connected = workerTask_.valid() && !Ready(workerTask_);
        // The worker's leaving pass sends what is queued before it ends.
        if (inWorld_ && frame_)
            FlushQuickSlots(*frame_, *worldState_);
        worldState_->leaving = true;
        if (workerTask_.valid())
        {
            // get() blocks until the worker has made its leaving pass. From then on no other
            // thread touches the state, and it can be reported and freed.
            const std::string text = workerTask_.get();
            if (!text.empty())
            {
                report_.world.world_error = text;
                connected = false;
            }
        }
        report_.world.world_connected_at_exit = connected;
        addWorldTraffic();
        CaptureWorldReport();
        worldState_.reset();
    }
    if (transferTask_.valid())
    {
        transferTask_.wait();
        transferTask_ = {};
    }
    // Remembered because inWorld_ is cleared at once, while the decision to bring back the login
    // scene comes only at the end.
    const bool wasInWorld = inWorld_;
    inWorld_ = false;
    // The drawn-models object was built on *actors_, so it has to go before the actors do.
    if (frame_)
        frame_->combatDrawn.reset();
    actors_.reset();
    worldLoadingShown_ = false;
    loadingScreenOn_ = false;
    travelPending_ = false;
    transferFade_ = {};
    arrivalFade_ = {};
    leave_ = {};
    companion_ = {};
    // The options window closes with the world it was opened in.
    optionsShown_ = false;
    dismissConfirmPrompt();
    endNpcDealings();
    portalPromptRaised_ = false;
    friendPromptPending_ = false;
    memberPromptPending_ = false;
    // A load still running is not waited for by anyone now: it stops, and a wait of its on
    // the world service ends at once.
    if (progress_)
        progress_->cancel();
    progress_.reset();
    navigation_.reset();
    portalZones_.install({}, 0);
    labels_.clear();
    if (wasInWorld)
    {
        // The renderer changes to the login scene before the world's records are released, so it
        // is not left drawing from a scene that no longer exists.
        scenes_.showLoginScene();
        scene_.reset();
        characters_.reset();
    }
}

// Sorts every occupied slot into named or unknown. Without definitions, or with an empty display
// name, an item counts as unknown, so the two counts add up to the number of occupied slots.
InventoryItemNames CountInventoryItemNames(const AuthoritativeInventory& inventory,
                                           const ItemDefinitionMap* definitions)
{
    InventoryItemNames names;
    for (const auto& group : inventory.groups)
    {
        for (const InventoryItem& item : group)
        {
            if (!item.occupied)
            {
                continue;
            }
            bool named = false;
            if (definitions != nullptr)
            {
                const auto found = definitions->find(item.key());
                named = found != definitions->end() && !found->second.displayName.empty();
            }
            // The conditional picks the counter itself and not a copy of its value, so the
            // increment lands in the chosen field.
            ++(named ? names.named : names.unknown);
        }
    }
    return names;
}

// Copies the world's counters and state into the run report. pollWorker and endWorld call it just
// before they release the state, and without a state it does nothing.
void WorldEntryFlow::CaptureWorldReport()
{
    if (!worldState_)
    {
        return;
    }
    {
        // The NPC windows are not drawn yet: the report says which were open and what they did.
        const NpcTradeCounters& npc = trade_->counters();
        std::string open;
        for (const std::string& window : trade_->openWindows())
            open += (open.empty() ? "" : ", ") + window;
        for (const std::string& window : quests_->openWindows())
            open += (open.empty() ? "" : ", ") + window;
        for (const std::string& window : rewards_->openWindows())
            open += (open.empty() ? "" : ", ") + window;
        for (const std::string& window : market_->openWindows())
            open += (open.empty() ? "" : ", ") + window;
        report_.world.world_diagnostics.push_back(
            "npc: windows open: " + (open.empty() ? std::string("none") : open) + "; dialogs opened " +
            std::to_string(npc.dialogsOpened) + ", talk requests " + std::to_string(npc.talkRequests) +
            ", shop requests " + std::to_string(npc.shopRequests) + ", replies " + std::to_string(npc.repliesHandled) +
            " (" + std::to_string(npc.repliesFailed) + " skipped)");
    }
    WorldState& s = *worldState_;
    // Held to the end of the function, so all sections of the report describe the same moment.
    Lock lock(s.mutex);
    PlayerSection& player = report_.player;
    const PlayerStatus& status = s.ownStatus;
    player.player_level = status.level;
    player.npc_conversation_opens = trade_->counters().dialogsOpened;
    player.npc_conversation_distance_closes = trade_->counters().distanceCloses;
    // The report lists HP, SP, MP, while the HUD values in FillOwnStatusSnapshot go HP, MP, SP.
    // The two orders must not be mixed when either is changed.
    player.player_vitals_hp_sp_mp = {status.hp, status.sp, status.mp};
    player.player_maxima_hp_sp_mp = {status.maxHp, status.maxSp, status.maxMp};
    player.player_status_initialized = status.initialised;
    player.player_vitals_known = s.ownVitalsKnown;
    const LocalCombatState& combat = s.ownCombat;
    player.combat_player_dead = combat.dead;
    player.combat_attack_results = combat.ownAttacks;
    player.combat_rejected_results = combat.ownOutcomesAbove4;
    player.combat_hits_received = combat.attacksOnSelf;
    player.combat_player_deaths = combat.deaths;
    player.player_status_updates = s.ownStatusUpdates;
    player.player_vital_snapshots = s.ownVitalSnapshots;
    player.player_unsupported_vital_updates = s.ownUnsupportedVitalUpdates;

    SessionLogPrintf("warehouse: %llu items", static_cast<unsigned long long>(s.warehouse.occupiedCount()));
    WorldSection& world = report_.world;
    world.world_guild_name = guild_.model.ownGuildName.value_or("");
    world.world_friends = community_.friends.size();
    world.world_game_clock_seconds = gameClock_.seconds;
    world.world_warehouse_items = s.warehouse.occupiedCount();
    InventorySection& inventory = report_.inventory;
    const AuthoritativeInventory& mirror = s.inventory;
    inventory.inventory_initialized = mirror.initialized;
    inventory.inventory_known = mirror.known;
    inventory.inventory_items = CountInventoryItems(mirror);
    inventory.inventory_equipped_items = CountInventoryGroupItems(mirror, 0);
    inventory.inventory_snapshots = mirror.snapshots;
    inventory.inventory_updates = mirror.updates;
    inventory.inventory_moves_confirmed = mirror.movesConfirmed;
    inventory.inventory_moves_rejected = mirror.movesRejected;
    inventory.inventory_unsupported_updates = mirror.unsupportedUpdates;
    inventory.inventory_toggles = items_->counters().toggles;
    inventory.inventory_page_changes = items_->counters().pageChanges;
    inventory.inventory_selections = items_->counters().selections;
    // An inventory never sent still matches the empty one of the entry; one that stopped being
    // authoritative does not.
    bool matches = !mirror.initialized || mirror.known;
    // The flag stands in both loop conditions, so the comparison stops at the first slot that
    // differs. It does not start at all when the inventory was initialised but is no longer known.
    for (std::size_t g = 0; matches && g < AuthoritativeInventory::kGroupCount; ++g)
    {
        for (std::size_t i = 0; matches && i < AuthoritativeInventory::kSlotsPerGroup; ++i)
        {
            const InventoryItem& now = mirror.groups[g][i];
            const InventoryItem& then = entryInventory_.groups[g][i];
            matches = InventoryItemEquals(now, then);
        }
    }
    inventory.inventory_matches_entry = matches;
    const InventoryItemNames names = CountInventoryItemNames(s.inventory, itemDefinitions_.get());
    inventory.inventory_named_items = names.named;
    inventory.inventory_unknown_items = names.unknown;

    NearbySection& nearby = report_.nearby;
    const NearbyPlayerTable& players = s.nearbyCharacters;
    nearby.nearby_player_spawns = players.added;
    nearby.nearby_player_despawns = players.removed;
    nearby.nearby_player_appearances = players.appearanceUpdates;
    nearby.nearby_player_movement_updates = players.movementUpdates;
    nearby.nearby_player_ignored_late_updates = players.ignored;
    const NearbyEntityTable& entities = s.nearbyEntities;
    nearby.nearby_entity_spawns = entities.spawns;
    nearby.nearby_entity_despawns = entities.removals;
    nearby.nearby_entity_movement_destinations = entities.movements;
    nearby.nearby_entity_ignored_late_or_duplicate_updates = entities.ignored;
    player.monster_health_snapshots = entities.hitPointReports;
    player.monster_health_invalidations = entities.hitPointsForgotten;
    player.monster_selection_requests = s.monsterSelectionsSent.load();
    nearby.nearby_entity_known_at_exit = entities.entities.size();

    // Each entity as its model stands at the exit: loaded and shown, or left with its
    // stand-in by a failed model job (the failure's text is the reason, the asset it names
    // the detail).
    nearby.nearby_npcs_known_at_exit = 0;
    // These counters are raised one entity at a time in the loop below, not assigned, so they have
    // to start from zero at each capture.
    nearby.nearby_monsters_known_at_exit = 0;
    nearby.nearby_entity_loaded_at_exit = 0;
    nearby.nearby_npcs_loaded_at_exit = 0;
    nearby.nearby_monsters_loaded_at_exit = 0;
    nearby.nearby_entity_unsupported_at_exit = 0;
    nearby.nearby_entity_model_free_at_exit = 0;
    nearby.nearby_entity_asset_errors_at_exit = 0;
    nearby.nearby_entity_unsupported_reasons.clear();
    nearby.nearby_entity_asset_error_details.clear();
    std::set<std::string> reasons, details;
    const auto addOnce = [](std::set<std::string>& seen, std::string& list, const std::string& text)
    {
        if (!text.empty() && seen.insert(text).second)
        {
            list += text + "; ";
        }
    };
    for (const auto& [key, entity] : entities.entities)
    {
        const bool npc = key.first == kEntityNpc;
        ++(npc ? nearby.nearby_npcs_known_at_exit : nearby.nearby_monsters_known_at_exit);
        const auto found = frame_->models.records.find(key);
        // A record whose model key differs from the entity's serial belongs to an earlier entity
        // under the same key. The present one has no model yet and counts only as known.
        if (found == frame_->models.records.end() || found->second.modelKey != entity.serial)
        {
            continue;
        }
        const EntityModelRecord& record = found->second;
        if (!record.error.empty())
        {
            ++nearby.nearby_entity_unsupported_at_exit;
            addOnce(reasons, nearby.nearby_entity_unsupported_reasons, record.error);
            // Only a failure that names an asset counts as an asset error; the others appear just
            // as unsupported with their reason. An entity whose model is still loading falls into
            // neither group.
            if (!record.asset.empty())
            {
                ++nearby.nearby_entity_asset_errors_at_exit;
                addOnce(details, nearby.nearby_entity_asset_error_details, record.asset);
            }
        }
        else if (record.shown)
        {
            ++nearby.nearby_entity_loaded_at_exit;
            ++(npc ? nearby.nearby_npcs_loaded_at_exit : nearby.nearby_monsters_loaded_at_exit);
        }
    }
}

// Runs one frame of whichever state the world is in. The gambling house, a change of map and the
// wait before a journey each return early, so the world's queues and simulation stand still
// meanwhile. Otherwise position sets are applied first, then movement and combat, the services,
// the actors, and the notices and community updates at the end. An exception thrown here is caught
// by update(), which ends the world.
void WorldEntryFlow::worldTick()
{
    const std::int64_t now = host_.now();
    if (visit_)
    {
        // The gambling house runs instead of the world's own step.
        updateGamblingHouse();
        // The clock keeps running during the visit, so the first world frame after it is measured
        // from the last visit frame and not from its beginning.
        lastWorldTick_ = now;
        return;
    }
    if (transferTask_.valid() || arrivalFade_.active)
    {
        finishMapTransfer();
        return;
    }
    if (travelPending_)
    {
        stepMapTravel();
        return;
    }
    // A stalled frame is limited, never refused: the steps check the same f32 limit.
    const WorldFrameTimes times = MeasureWorldFrame(lastWorldTick_, now);
    lastWorldTick_ = now;
    // Comes before the frame's own step, so the character moves on from where the server has put
    // it. It can also start a journey, which is why the travel flag is tested again right after.
    applyPositionSets();
    relicNoticesTaken_ += TakeRelicNotices(*worldState_, frame_ ? frame_->monsters.get() : nullptr,
                                           ownFaction_, chat_, chatContext());
    if (transferTask_.valid() || travelPending_)
    {
        // The travel replies that came before the change of map belong to this map's world, in
        // their order, as a frame of their own would have taken them: a flight that leads to the
        // change starts (the loading screen is titled for it) and glides toward its point.
        if (travelPending_ && itemMenu_->takeTravelReplies(travelRequest_.travelRepliesBefore) > 0 &&
            itemMenu_->travel().flying)
            itemMenu_->stepFlightGlide(times.dt);
        return;
    }
    updateReturnToCharacterScreen(times.dt);
    frame_->step(*worldState_, navigation_.get(), now, times.dtc, [this] { portalZoneStep(); });
    // With combat text on, the attack presentation's numbers become combat text; off, the
    // older floating numbers stay the only ones.
    if (actors_)
    {
        actors_->ageNumbers(times.dt);
        actors_->addCombatHits(frame_->combat.presentation.hitNumbers);
    }
    {
        // The other players walk toward where the server last put them, then land on the
        // ground of the map.
        Lock lock(worldState_->mutex);
        NearbyPlayerTable& players = worldState_->nearbyCharacters;
        for (auto& [id, player] : players.characters)
        {
            try
            {
                players.stepPlayer(id, times.dtc);
            }
            catch (const std::runtime_error& error)
            {
                SessionLogPrintf("world: player %u not stepped: %s", id, error.what());
                // A player whose step fails is put at the end of its walk and marked as arrived.
                // Caught here, the failure costs one player its animation; uncaught, it would end
                // the whole world through update().
                player.x = player.target.x;
                player.y = player.target.y;
                player.z = player.target.z;
                player.arrived = true;
            }
        }
        // Done after all players have walked, so each one is set on the ground at its new place.
        if (navigation_)
            StepNearbyPlayersPhysics(players, *navigation_, times.dtc, nearbyPhysics_);
    }
    postCombatChatLines();
    if (frame_->fightEnded)
    {
        // Cleared before the purge, so one end of a fight ends the effects once and not again on
        // every following frame.
        frame_->fightEnded = false;
        purgeActiveEffects();
    }
    if (frame_->duelEffectsEnded)
    {
        frame_->duelEffectsEnded = false;
        purgeActiveEffects(EffectPurge::duelBound);
    }
    // The drawing hands over the events of its companions' flights.
    const std::vector<CompanionEventRecord> companionEvents =
        config_.takeCompanionEvents ? config_.takeCompanionEvents() : std::vector<CompanionEventRecord>{};
    companion_.tick(*worldState_, nowMs(), config_.companionTemplatesLoaded && config_.companionTemplatesLoaded(),
                    companionEvents, companionSinks());
    postItemNotices();
    // Quick slots that hold an item: the charm worn in slot 13 is used only when it is of the
    // character-state type; other items go through the bag window's use.
    std::vector<std::uint16_t> quickItems;
    // Swapped out before the loop: the frame's list is empty again, and a use added while the loop
    // runs waits for the next frame.
    quickItems.swap(frame_->quickSlotItemUses);
    for (const std::uint16_t address : quickItems)
    {
        if (InventoryAddressGroup(address) == 0 && InventoryAddressSlot(address) == kCharacterStateSlot)
            items_->useCharacterStateItem(false);
        else
            items_->useItem(address);
    }
    items_->updateItemUse(static_cast<std::uint32_t>(nowMs()));
    items_->loadReservedSlots();
    followStoreSkillEffects();
    trade_->updateNpcDialogDistance();
    trade_->updateNpcServices();
    itemServices_->update();
    market_->update(times.dt);
    rewards_->update(nowMs());
    // Clearing first matters, because the swap hands this vector back to the combat presentation
    // and last frame's facings would go with it. Swapping also lets both vectors keep their memory
    // from frame to frame.
    facingsTaken_.clear();
    facingsTaken_.swap(frame_->combat.presentation.facings);
    const std::vector<ActorFacing>& facings = facingsTaken_;
    if (actors_)
    {
        const Navigation* ground = navigation_.get();
        TerrainHeight height;
        GroundBelow surface;
        // Without a map both functions stay empty, and that is how the actors' step learns that
        // there is no ground to ask for.
        if (ground != nullptr)
            height = [ground](float x, float z) { return ground->groundHeight(x, z); };
        // Only outside dungeons is a ray cast straight down to find the surface below a point. A
        // ray that meets nothing gives no height, which differs from a height of zero.
        if (ground != nullptr && ground->isDungeon == 0)
            surface = [ground](float x, float y, float z) -> std::optional<float>
            {
                Vec3 down{0.0f, -1.0f, 0.0f};
                const ObstructionResult hit = ground->castRay(Vec3{x, y, z}, down);
                return hit.hit != 0 ? std::optional<float>(hit.point[1]) : std::nullopt;
            };
        actors_->tick(*worldState_, times.dt, static_cast<std::uint32_t>(nowMs()), height, position_, surface,
                      ground != nullptr ? ground->serial() : 0);
        // The first combat text of each target since world entry is noted in the session log.
        const CombatTextStore& texts = actors_->combatTexts();
        // At most 64 targets are logged, which keeps both the set and the session log small in a
        // long fight. insert() reports true only for a target not seen before.
        for (std::size_t i = 0; i < texts.used && combatTextTargetsLogged_.size() < 64; ++i)
        {
            const std::uint32_t target = texts.entries[i].event.targetId;
            if (combatTextTargetsLogged_.insert(target).second)
                SessionLogPrintf("world: combat text shown over %u", static_cast<unsigned>(target));
        }
        // A monster or NPC that attacks faces its target, unless it is on its way somewhere
        // (the first blow of each is logged).
        for (const ActorFacing& facing : facings)
        {
            const bool monster = facing.kind == kEntityMonster;
            const bool turned = monster ? actors_->turnMonsterToward(facing.id, facing.point)
                                        : actors_->turnNpcToward(facing.id, facing.point);
            if (attackFacingsLogged_.size() < 64 &&
                attackFacingsLogged_.insert({facing.kind, facing.id}).second)
                SessionLogPrintf("world: %s %u %s", monster ? "monster" : "NPC",
                                 static_cast<unsigned>(facing.id),
                                 turned ? "turns to face the target of its blow" : "strikes without turning");
        }
        // A chosen NPC turns toward the own character once it stands.
        const std::optional<WorldTarget> chosen = frame_->selectedTarget();
        if (chosen && chosen->kind == 2)
        {
            const std::pair<std::uint32_t, std::uint64_t> npc{chosen->id, chosen->modelKey};
            // The NPC is asked to turn on each frame until it does, so one that is still walking
            // turns once it stands. Id and model key together tell a new NPC from an old one with
            // the same id, and dropping the target lets the same NPC turn again later.
            if (facedNpc_ != npc && actors_->turnNpcToward(chosen->id, position_))
            {
                facedNpc_ = npc;
                SessionLogPrintf("world: NPC %u turns toward the own character", static_cast<unsigned>(chosen->id));
            }
        }
        else
        {
            facedNpc_.reset();
        }
    }
    // The world simulation update, in its order around the effects step.
    applyLevelChanges();
    processWorldNotices();
    applyWeatherChanges(times.dt);
    if (config_.updateWorldEffects)
    {
        config_.updateWorldEffects(times.dt, *worldState_);
    }
    itemMenu_->updateItemPanels();
    // Tested again because the calls since the start of the frame stand between this line and the
    // first check of the state.
    if (worldState_)
        TrackAppearanceOverride(itemMenu_->mutableAppearanceOverride(), *worldState_);
    if (itemMenu_->travel().flying)
    {
        itemMenu_->stepFlightGlide(times.dt);
    }
    processCommunityUpdates();
    processGuildUpdates(times.dtc);
    processPartyUpdates();
}

// The time between the server's change of map and the start of the load: three seconds of waiting,
// then a hold of one second. With travelStart_ at 10.0 s the wait lasts through 13.0 s. If the
// first frame after that falls at 13.02 s, the hold begins there and the load starts on the first
// frame at or after 14.02 s.
void WorldEntryFlow::stepMapTravel()
{
    const std::int64_t now = host_.now();
    const WorldFrameTimes times = MeasureWorldFrame(lastWorldTick_, now);
    lastWorldTick_ = now;
    if (now - travelStart_ <= kTravelWaitNs)
    {
        // The waiting character still falls and slides where it stands, the camera goes with it
        // and the effects play on (the portal's glow among them).
        if (navigation_ && frame_)
        {
            // The intended move is zero, so followSlope adds only what the ground and gravity do
            // to a character that stands still.
            Vec3 still{0.0f, 0.0f, 0.0f};
            position_ = navigation_->followSlope(position_, still, times.dtc, frame_->physics).position;
            report_.world.world_final_position = position_;
        }
        if (worldState_ && frame_)
        {
            // The figures around it still get their models.
            frame_->models.update(*worldState_, frame_->modelSink, report_.nearby);
            if (config_.updateWorldEffects)
                config_.updateWorldEffects(times.dtc, *worldState_);
            frame_->followWithCamera(*worldState_, navigation_.get(), times.dtc);
        }
        return;
    }
    if (!holdStart_)
    {
        holdStart_ = now;
        if (config_.transferAudio)
            config_.transferAudio(TransferAudioCue::TravelHold);
    }
    if (now - *holdStart_ >= kTravelHoldNs)
    {
        // Emptied before the transfer begins, so that the next journey starts a hold of its own.
        holdStart_.reset();
        beginMapTransfer(travelRequest_);
    }
}

// Closes everything that belongs to the old map and starts loading the new one in a task. The old
// scene stays installed and drawn until finishMapTransfer has covered it, so the renderer's data
// is copied here and not taken away.
void WorldEntryFlow::beginMapTransfer(const PositionSet& request)
{
    quests_->mapTransferStarts();
    if (transferTask_.valid())
    {
        throw std::runtime_error("A map transfer is already loading");
    }
    SessionLogPrintf("screen: map %u loading (from map %u)", static_cast<unsigned>(request.targetMap),
                     static_cast<unsigned>(installedMap()));
    travelPending_ = false;
    {
        Lock lock(worldState_->mutex);
        // Moves still waiting to be sent hold coordinates of the old map and must not reach the
        // server once it has the character on the new one.
        worldState_->movementQueue.clear();
    }
    // The player's model goes to the new map in slot 0, with the artwork the world entry had:
    // without it the new renderer is built with no roster, and the own character and every
    // nearby figure (NPCs, monsters, players) would go undrawn or plain.
    std::optional<CharacterModelSet> characters;
    if (characters_)
    {
        // A copy, because the present renderer still works with characters_. Only the own
        // character is kept: it is moved out before the fill empties every slot and then put into
        // slot 0. installTransfer moves it back to slot_.
        characters.emplace(*characters_);
        RosterSlot own = std::move(characters->slots[slot_]);
        characters->slots.fill(RosterSlot{});
        characters->slots[0] = std::move(own);
    }
    dismissConfirmPrompt();
    endNpcDealings();
    // What the character was doing belongs to the map it leaves: the held keys and mouse look,
    // the walk or approach under way, the target and the player menu.
    frame_->resetInput();
    dropPendingMoves();
    frame_->targets.clearCurrent();
    if (config_.closePlayerMenu)
        config_.closePlayerMenu();
    // The bag closes for the way to the new map, with nothing carried and no drop asked.
    if (items_->sheetOpen())
    {
        items_->closeSheet();
        SessionLogPrintf("items: bag window closed for the change of map");
    }
    if (config_.transferAudio)
        config_.transferAudio(TransferAudioCue::LoadingScreen);
    transferFade_.state = 1;
    transferFade_.fade.start(false);
    arrivalFade_ = {};
    // The fade measures its steps from here. An older value would make the first step jump by the
    // time that has passed since the last fade.
    lastFadeStep_ = host_.now();
    // A fresh object for every load, so neither the stage nor the cancelled state of an earlier
    // one carries over.
    progress_ = std::make_shared<WorldLoadProgress>();
    loadingStart_ = host_.now();
    if (config_.restartLoadingNotice)
        config_.restartLoadingNotice();
    loadingScreenOn_ = true;
    if (config_.showMapTitles)
    {
        config_.showMapTitles(request.targetMap);
    }
    if (itemMenu_->travel().flying && config_.showFlightTitle)
    {
        config_.showFlightTitle();
    }
    MapTransferInput input;
    input.gameData = config_.gameData;
    input.progress = progress_;
    input.request = request;
    input.characters = std::move(characters);
    input.originalArtwork = config_.originalArtwork;
    input.content = config_.worldContent;
    transferTask_ = std::async(std::launch::async, MapTransferLoad, std::move(input));
}

// Runs in place of the world step while a map loads and while the new map fades in. The cover
// closes over the old map, the result is checked, and only behind the closed cover is the new map
// installed. The fade-in that follows has no task any more and is carried by arrivalFade_ alone.
void WorldEntryFlow::finishMapTransfer()
{
    const std::int64_t now = host_.now();
    const float dt = static_cast<float>(now - lastFadeStep_) / 1e9f;
    lastFadeStep_ = now;
    if (arrivalFade_.active)
    {
        if (arrivalFade_.step(dt))
        {
            arrivalFade_.active = false;
            // The world's clock restarts as the fade ends, so the first frame on the new map does
            // not count the length of the fade.
            lastWorldTick_ = now;
        }
        return;
    }
    if (!transferTask_.valid() || host_.windowMinimised() || host_.sessionDisconnected())
    {
        return;
    }
    const bool loadReady = Ready(transferTask_);
    // The result is looked at as soon as the fade waits in state 2, before the cover closes. A map
    // that could not be loaded is thus found while the old one can still stay.
    if (loadReady && transferFade_.state == 2)
    {
        MapTransferResult result = transferTask_.get();
        if (result.assetMissing)
        {
            // The old map stays: its scene, its zones and its id. The world session must not
            // keep waiting for a map that will never load, so the server's map is taken back
            // to the installed one, and the loading screen and the cover go.
            report_.world.world_error = result.errorText;
            loadingScreenOn_ = false;
            progress_.reset();
            transferFade_ = {};
            {
                Lock lock(worldState_->mutex);
                worldState_->serverMapId = worldState_->installedMapId;
            }
            SessionLogPrintf("screen: map %u not loaded, staying on map %u: %s",
                             static_cast<unsigned>(result.request.targetMap),
                             static_cast<unsigned>(installedMap()), result.errorText.c_str());
            frontEnd_.showClientMessage(MessageMapText(frontEnd_.messages(), kMessageMapMissing));
            frontEnd_.exitAfterMessage = true;
            return;
        }
        if (!result.errorText.empty())
        {
            throw std::runtime_error("Map transfer failed: " + result.errorText);
        }
        // Reading the result has emptied the future, yet transferTask_.valid() is what marks the
        // transfer as running and the result is needed again in state 4. A promise that is
        // fulfilled at once puts it back as a future that is already ready.
        std::promise<MapTransferResult> stored;
        stored.set_value(std::move(result));
        transferTask_ = stored.get_future();
        if (progress_)
        {
            progress_->set(5, 1, 1);
        }
    }
    // loadReady was taken before the result was put back and still holds. The step returns 1 as
    // the cover begins to close and 3 when it is closed, and each sets off its sound.
    const std::uint32_t outcome = transferFade_.step(dt, loadReady);
    if (config_.transferAudio && (outcome == 1 || outcome == 3))
        config_.transferAudio(outcome == 1 ? TransferAudioCue::CoverClosing : TransferAudioCue::Covered);
    if (transferFade_.state != 4)
    {
        return;
    }
    // get() ends the transfer for worldTick's test. installTransfer starts the arrival fade first
    // of all, so the next frame still comes here and not to the world step.
    installTransfer(transferTask_.get());
}

// Exchanges the old map for the loaded one behind the closed cover: renderer, scene, models,
// ground, portals, position and camera. The server hears that the world is ready only after all of
// that. A result without one of its parts throws, and update() then ends the world.
void WorldEntryFlow::installTransfer(MapTransferResult result)
{
    arrivalFade_.start(false);
    transferFade_ = {};
    if (!result.scene || !result.characters || !result.navigation)
    {
        throw std::runtime_error("Map transfer returned incomplete authoritative state");
    }
    scenes_.drainGpuQueue();
    if (progress_)
    {
        progress_->set(5, 0, 0);
    }
    if (config_.renderFrame)
    {
        config_.renderFrame();
    }
    scenes_.drainGpuQueue();
    CharacterModelSet& characters = *result.characters;
    // Undoes the packing from beginMapTransfer: with slot_ 2 the model goes from slot 0 to slot 2
    // and slot 0 is emptied. For slot_ 0 it already stands in the right place.
    if (slot_ > 0 && slot_ < characters.slots.size())
    {
        characters.slots[slot_] = std::move(characters.slots[0]);
        characters.slots[0] = RosterSlot{};
    }
    if (slot_ >= characters.slots.size() || !characters.slots[slot_].holdsCharacter)
    {
        throw std::runtime_error("Map transfer has no assembled player model");
    }
    auto scene = std::make_unique<WorldScene>(std::move(*result.scene));
    auto models = std::make_unique<CharacterModelSet>(std::move(characters));
    const CharacterModelSet* roster = RosterForRenderer(*models);
    // The entities' models lived in the old renderer: each is loaded again into the new one.
    frame_->models.records.clear();
    scenes_.installScene(*scene, roster, slot_);
    scene_.emplace(std::move(*scene));
    characters_.emplace(std::move(*models));
    navigation_ = std::move(result.navigation);
    SessionLogPrintf("world: own character %s after the change of map",
                     roster != nullptr ? "assembled, nearby figures drawn" : "as the plain figure (no artwork)");
    // The model that travelled is a copy of the one the world entry installed. The new revision
    // makes update() ask for one that wears the present equipment.
    ++ownModelRevision_;
    SessionLogPrintf("world: own model due again (map changed), revision %llu",
                     static_cast<unsigned long long>(ownModelRevision_));

    const PositionSet& request = result.request;
    {
        Lock lock(worldState_->mutex);
        worldState_->installedMapId = request.targetMap;
        frame_->mapId = request.targetMap;
    }
    WorldSection& world = report_.world;
    world.world_map = request.targetMap;
    SessionLogPrintf("screen: map %u loaded", static_cast<unsigned>(request.targetMap));
    world.world_source = scene_->sourcePath;
    world.world_source_parts = scene_->sourceParts;
    world.world_source_textures = scene_->sourceTextures;
    world.world_collision_triangles = navigation_->collisionTriangles();
    if (scene_->worldEnvironment)
    {
        installPortalZonesAndLabels(*scene_, request.targetMap);
    }
    else
    {
        // A map without an environment must not keep the zones of the last one, or the character
        // would set off portals that are not there.
        portalZones_.install({}, 0);
        labels_.clear();
    }
    // Uses the new map's ground, so it can stand only after navigation_ has been replaced.
    position_ = navigation_->placeAuthoritativeSpawn({request.x, request.y, request.z});
    world.world_final_position = position_;
    lastWorldTick_ = host_.now();
    // The camera comes behind the character as it faces on the new map, already there.
    ResetWorldCamera(frame_->camera, position_, {std::sin(yaw_), 0.0f, std::cos(yaw_)}, true);
    // Falling and sliding start afresh with the support at the new height. The values of the old
    // map would let the character drop or jump on its first step.
    frame_->physics = CharacterPhysicsState{};
    frame_->physics.supportHeight = position_[1];
    frame_->leaveMap();
    frame_->loadLadders(scene_->worldEnvironment ? scene_->worldEnvironment->objects
                                                 : std::vector<WorldObjectRecord>{});
    // One camera step without time: a wall of the new map between the character and the eye
    // holds the eye from the first frame.
    frame_->followWithCamera(*worldState_, navigation_.get(), 0.0f);
    loadingScreenOn_ = false;
    progress_.reset();
    frontEnd_.ReleaseMouseCapture();
    {
        // The last map's relics and its portal state stay behind; the status display starts
        // again from the values the server last gave.
        Lock lock(worldState_->mutex);
        worldState_->ownStatus.restoreAfterTransfer();
        worldState_->relics.clear();
        worldState_->portalOpenType = 0;
        // Queued after the new map is in place, since this packet tells the server that the
        // character is ready there. The worker sends it with its next pass.
        worldState_->outgoingPackets.push_back(BuildWorldReadyPacket());
    }
    // Restarted here so the first step of the arrival fade does not count the time the
    // installation took.
    lastFadeStep_ = host_.now();
    if (config_.startWorldAudio)
    {
        config_.startWorldAudio(request.targetMap, scene_->worldEnvironment ? &*scene_->worldEnvironment : nullptr);
    }
    if (config_.resetWorldEffects)
    {
        config_.resetWorldEffects(scene_->worldEnvironment ? &*scene_->worldEnvironment : nullptr);
    }
    if (config_.loadDropModels)
    {
        config_.loadDropModels();
    }
}

// The scene must have an environment, since it is dereferenced without a test; both callers check
// for it first. Zones and labels are replaced as a whole, so nothing of the former map remains.
void WorldEntryFlow::installPortalZonesAndLabels(const WorldScene& scene, std::uint16_t map)
{
    const WorldEnvironment& environment = *scene.worldEnvironment;
    portalZones_.install(PortalZonesOf(environment), map);
    labels_.clear();
    for (const WorldNamedBox& box : environment.namedBoxes)
    {
        labels_.push_back(ConvertWorldLabel(box));
    }
}

void WorldEntryFlow::addChatText(int channel, std::string_view text)
{
    AddChatLine(chat_, chatContext(), channel, text);
}

void WorldEntryFlow::addChatLine(std::uint32_t channel, std::uint32_t messageId)
{
    AddChatMessageText(chat_, chatContext(), messageId, static_cast<int>(channel), {}, {});
}

// Collects what the chat functions need, anew for every call, so it always reflects the present
// world and message table. It locks the world's mutex near its end, so no caller may hold that
// lock; many steps in this flow are split into a locked part and a chat part for this reason.
// Outside the world the world pointer is null.
ChatContext WorldEntryFlow::chatContext()
{
    ChatContext context;
    context.world = inWorld_ ? worldState_.get() : nullptr;
    context.messages = frontEnd_.messages();
    context.ownFaction = ownFaction_;
    context.playNoticeSound = [this] { host_.playUiSound(9, 1.0f); };
    // The chat filter answers nothing until the player options exist with the banned-word
    // option on.
    context.filter = [this](std::string_view text)
    {
        if (!chatFilter_)
        {
            // Built at the first text that needs filtering and then kept, so the banned words are
            // not prepared again for each new context.
            chatFilter_ = std::make_unique<ChatWordFilter>(config_.gameData);
        }
        const std::optional<bool>& useFilter = chatLine_->useFilter();
        return ApplyChatWordFilter(*chatFilter_, useFilter ? &*useFilter : nullptr, text);
    };
    context.measure = [this](std::string_view text) { return chatLine_->measureChatText(text); };
    context.wordBalloons = chatLine_->wordBalloons();
    context.ownPosition = [this] { return std::optional<std::array<float, 3>>(position_); };
    context.checkItemTimers = [this]
    {
        if (worldState_)
            checkItemTimers();
    };
    context.resetSkillCooldowns = [this]
    {
        for (LearnedSkill& skill : frame_->ownSkills.learned)
            skill.remaining = 0;
    };
    context.monsterName = [this](std::uint16_t type) -> std::optional<std::string>
    {
        // The type is an index into the monster list, so it is checked against the size before it
        // is used.
        if (!frame_->monsters || type >= frame_->monsters->size())
            return std::nullopt;
        return WideToGameText((*frame_->monsters)[type].name);
    };
    // Asked through the flow (a pointer-sized capture is held without allocating): the table
    // the flow holds when the report is asked.
    context.gmReportItem = [this](std::uint8_t type, std::uint8_t number) -> std::optional<GmReportItem>
    {
        const std::shared_ptr<const ItemDefinitionMap> definitions = itemDefinitions_;
        if (!definitions)
            return std::nullopt;
        const auto found = definitions->find(static_cast<std::uint16_t>(type << 8 | number));
        if (found == definitions->end())
            return std::nullopt;
        const ItemRecordFields fields = ReadItemRecordFields(found->second);
        return GmReportItem{WideToGameText(found->second.displayName), fields.maxDurability, fields.grade};
    };
    if (worldState_)
    {
        Lock lock(worldState_->mutex);
        context.ownName = worldState_->ownName;
        context.ownLoaded = !context.ownName.empty();
        context.gmPlayer = gmPlayer_;
    }
    return context;
}

// The combat step's messages of this frame, with their "<p>", "<t>" and "<v>" texts.
void WorldEntryFlow::postCombatChatLines()
{
    // Built once for all lines of the frame, because every context takes the world's lock.
    const ChatContext context = chatContext();
    for (const CombatChatLine& line : frame_->combat.presentation.chatLines)
    {
        AddChatMessageWithSubstitutions(chat_, context, line.messageId, static_cast<int>(line.channel),
                                        {{"<p>", line.p}, {"<t>", line.t}, {"<v>", std::to_string(line.v)}});
    }
    // The own skills' messages and refusal sounds.
    for (const SkillChatLine& line : frame_->ownSkills.chatLines)
    {
        // Some skill messages name the value they speak of through a second message. Its text is
        // looked up and joins the other substitutions under "<hp>"; 0 means there is no such name.
        if (line.valueNameMessage == 0)
        {
            AddChatMessageWithSubstitutions(chat_, context, line.messageId, line.kind, line.substitutions);
            continue;
        }
        std::vector<std::pair<std::string, std::string>> substitutions = line.substitutions;
        substitutions.emplace_back("<hp>", messageText(line.valueNameMessage));
        AddChatMessageWithSubstitutions(chat_, context, line.messageId, line.kind, substitutions);
    }
    // Emptied here because ownSkills lives on from frame to frame, and its lines would otherwise
    // appear again with the next one.
    frame_->ownSkills.chatLines.clear();
    // One sound for each refused use, counted down to zero, so nothing is left over for the next
    // frame.
    for (; frame_->ownSkills.failureSounds != 0; --frame_->ownSkills.failureSounds)
        host_.playUiSound(6, 1.0f);
    // The pick-up answers and gains of this frame.
    for (const LootChatLine& line : frame_->lootChatLines)
    {
        AddChatMessageWithSubstitutions(chat_, context, static_cast<std::uint32_t>(line.messageId), line.kind,
                                        line.substitutions);
    }
}

CompanionSinks WorldEntryFlow::companionSinks()
{
    CompanionSinks sinks;
    sinks.chat = [this](int channel, const std::string& text) { AddChatLine(chat_, chatContext(), channel, text); };
    sinks.announce = [this] { host_.playUiSound(9, 1.0f); };
    sinks.itemName = [this](std::uint16_t key) -> std::optional<std::string>
    {
        if (!itemDefinitions_)
            return std::nullopt;
        const auto found = itemDefinitions_->find(key);
        if (found == itemDefinitions_->end() || found->second.displayName.empty())
            return std::nullopt;
        return CompanionAsciiText(found->second.displayName);
    };
    // The argument 1 asks for a preview only. postItemNotices puts the question to the player when
    // the answer comes back.
    sinks.sellJunkPreview = [this] { items_->requestSellJunk(1); };
    sinks.itemGrade = [this](std::uint16_t key) -> std::optional<std::uint16_t>
    {
        if (!itemDefinitions_)
            return std::nullopt;
        const auto found = itemDefinitions_->find(key);
        if (found == itemDefinitions_->end())
            return std::nullopt;
        return ReadItemRecordFields(found->second).grade;
    };
    return sinks;
}

void WorldEntryFlow::askCompanion()
{
    if (!inWorld_ || !worldState_)
        return;
    // The Baby Wyvern fetches the nearest landed drop within its reach of the character.
    companion_.ask(worldState_.get(), nowMs(), NearestDrop(frame_->drops, position_[0], position_[2]),
                   companionSinks());
}

// Applies what the server said about places since the last frame: answers of portals, answers of
// teleports, then position sets in the order they came. All three queues and the installed map are
// taken under one lock and handled outside it, because chat lines and other steps lock again. A
// set that leads to another map starts the journey and ends the loop.
void WorldEntryFlow::applyPositionSets()
{
    WorldState& s = *worldState_;
    std::optional<TakenQueue<std::deque<std::array<std::uint8_t, 2>>>> taken;
    std::optional<TakenQueue<std::deque<TeleportResult>>> takenTeleports;
    std::optional<TakenQueue<std::deque<PositionSet>>> takenSets;
    std::uint16_t currentMap = 0;
    {
        Lock lock(s.mutex);
        taken.emplace(takenQueues_.portalAnswers, s.portalResults);
        takenTeleports.emplace(takenQueues_.teleportAnswers, s.teleportResults);
        takenSets.emplace(takenQueues_.positionSets, s.positionSets);
        currentMap = s.installedMapId;
    }
    const std::deque<std::array<std::uint8_t, 2>>& portalAnswers = taken->entries();
    const std::deque<TeleportResult>& teleportAnswers = takenTeleports->entries();
    std::deque<PositionSet>& positionSets = takenSets->entries();
    for (const auto& answer : portalAnswers)
    {
        // The second byte decides: some answers raise the area transfer prompt, others have a chat
        // message, and an answer with neither passes silently.
        if (PortalAnswerPrompts(answer[1]))
        {
            portalPromptRaised_ = true;
        }
        else if (const std::optional<std::uint32_t> id = PortalAnswerMessage(answer[1]))
        {
            addChatLine(22, *id);
        }
    }
    // The front end's box is the application's modal dialog: the prompt waits while another
    // box is up and asks again on a later frame.
    if (portalPromptRaised_)
    {
        ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
        if (confirm_.show(modal, kConfirmAreaTransfer, MessageMapText(frontEnd_.messages(), kMessagePortalPrompt)))
        {
            portalPromptRaised_ = false;
            frontEnd_.ReleaseMouseCapture();
            frontEnd_.characterBox = modal.state;
            frontEnd_.boxText = std::move(modal.text);
            SessionLogPrintf("world: confirm prompt %d shown", static_cast<int>(kConfirmAreaTransfer));
        }
    }
    for (const TeleportResult& answer : teleportAnswers)
    {
        if (const std::optional<std::uint32_t> id = TeleportAnswerMessage(answer.code))
        {
            addChatLine(31, *id);
        }
    }
    while (!positionSets.empty())
    {
        // A copy, because the height in it is corrected below and it may be kept as the travel
        // request after its queue entry is gone.
        PositionSet record = positionSets.front();
        positionSets.pop_front();
        const bool own = record.characterId == s.ownCharacterId;
        // Without a map there is no ground to ask, and the character's own height stands in for
        // it.
        const float ground =
            navigation_ ? navigation_->groundHeight(record.x, record.z) : position_[1];
        // Gives two heights: one to place the character with, and one to send back in the
        // confirmation.
        const PositionSetHeightPair heights = PositionSetHeights(record, ground, position_[1]);
        record.y = heights.stored;
        if (own && PositionSetArrives(record))
        {
            // Written before the lock further down, since a chat line locks the same mutex while
            // its context is built.
            addChatLine(46, 336);
            // Placed anew: a jump under way ends where the character now stands.
            if (frame_->clearJump())
                SessionLogPrintf("world: jump cleared by a position set");
            // And the character plays its arrival.
            Lock lock(s.mutex);
            CombatMotionRequest& motion = s.ownCombat.motion;
            motion.motionId = kArrivalMotionId;
            motion.options = {};
            // The raised revision marks a new request. Without it a second arrival in a row would
            // look the same as the first, and the motion would not play again.
            ++motion.revision;
        }
        if (own)
            purgeActiveEffects();
        if (own && actors_ && (actors_->deathDialog().open || actors_->deathDialog().state != 0))
        {
            // Placed anew (a revival among them): the death dialog closes and its wait restarts.
            actors_->resetDeathDialog();
            SessionLogPrintf("world: death dialog closed by a position set");
        }
        if (PositionSetConfirms(record))
        {
            MovementSnapshot confirm;
            confirm.heading = HeadingDegrees(yaw_);
            confirm.x = record.x;
            confirm.y = heights.confirm;
            confirm.z = record.z;
            confirm.modeBits = 0x40;
            const WorldPacket packet = BuildMovementPacket(confirm);
            Lock lock(s.mutex);
            s.outgoingPackets.push_back(packet);
        }
        // For other characters only the entry in the nearby table changes. Everything below moves
        // the own character.
        if (!own)
        {
            Lock lock(s.mutex);
            s.nearbyCharacters.place(record.characterId, record.x, record.y, record.z);
            continue;
        }
        if (PositionSetIsOtherMap(currentMap, record))
        {
            travelRequest_ = record;
            travelPending_ = true;
            travelStart_ = host_.now();
            // What came after the change of map runs on the new map, in its order.
            Lock lock(s.mutex);
            // Put back at the front of the queue: if A, B and C were taken and B leads to another
            // map, C comes to stand before a D that has arrived meanwhile.
            s.positionSets.insert(s.positionSets.begin(), positionSets.begin(), positionSets.end());
            // The portal's glow stands on the character while it travels.
            QueueFromPeer(s.effectEvents, MakePortalEffectEvent(s.ownCharacterId), kPeerRecordQueueBound,
                          "effectEvents");
            return;
        }
        SessionLogPrintf("world: placed on this map at %.1f %.1f %.1f", static_cast<double>(record.x),
                         static_cast<double>(record.y), static_cast<double>(record.z));
        applyPositionOnMap(record);
    }
}

// Moves the own character within the installed map. Physics, camera and planned moves are all tied
// to the old place, so each is reset or shifted along with it.
void WorldEntryFlow::applyPositionOnMap(const PositionSet& record)
{
    const std::array<float, 3> before = position_;
    position_ = {record.x, record.y, record.z};
    // The slope following starts again from where the character now stands.
    frame_->physics = CharacterPhysicsState{};
    frame_->physics.supportHeight = position_[1];
    // The camera goes along with the character instead of gliding across the map after it.
    WorldCamera& camera = frame_->camera;
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        // The same shift goes to the camera's position, focus and both drawn points, so distance
        // and angle stay as they were. From (10, 0, 10) to (50, 0, 10) all of them move by (40, 0,
        // 0).
        const float delta = position_[axis] - before[axis];
        camera.position[axis] += delta;
        camera.focus[axis] += delta;
        camera.drawnEye[axis] += delta;
        camera.drawnFocus[axis] += delta;
    }
    camera.followed = position_;
    // What the character was walking to or about to do belongs to the place it left.
    dropPendingMoves();
    trade_->closeNpcDialog();
    if (config_.closePlayerCard)
        config_.closePlayerCard();
    report_.world.world_final_position = position_;
    Lock lock(worldState_->mutex);
    // Moves recorded at the old place must not be sent after the new one, or the server would see
    // the character jump back.
    worldState_->movementQueue.clear();
}

void WorldEntryFlow::dropPendingMoves()
{
    frame_->clickMoving = false;
    frame_->approachingDrop = false;
    frame_->endPendingAction();
    frame_->pendingTarget.clear();
}

// Asks whether the character has just come into a portal zone and, if so, stops it and sends the
// request. It is handed to frame_->step as a callback and takes the world's lock itself, so it
// must be called without it.
void WorldEntryFlow::portalZoneStep()
{
    const std::optional<PortalZone> zone = portalZones_.enter(position_, nowMs());
    if (!zone)
    {
        return;
    }
    // The character stops in the portal: no walk or approach carries it out again.
    dropPendingMoves();
    trade_->endNpcApproach();
    MovementSnapshot stop;
    stop.stopped = 1;
    stop.gait = frame_->walkMode ? 1 : 0;
    stop.modeBits = frame_->airborneBits();
    stop.heading = HeadingDegrees(yaw_);
    stop.x = position_[0];
    stop.y = position_[1];
    stop.z = position_[2];
    const WorldPacket movement = BuildMovementPacket(stop);
    // Both packets are queued under one lock with the stop first. The server learns where the
    // character stands before it is asked to open the portal, and nothing can slip in between.
    Lock lock(worldState_->mutex);
    worldState_->outgoingPackets.push_back(movement);
    worldState_->outgoingPackets.push_back(BuildPortalRequestPacket(zone->index));
}

void WorldEntryFlow::askFriendRequest()
{
    // The latest request waits while another modal box is up.
    if (!friendPromptPending_)
    {
        return;
    }
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    const std::u16string text =
        GameTextToWide(community_.requesterName) + MessageMapText(frontEnd_.messages(), kMessageFriendRequest);
    if (!confirm_.show(modal, kConfirmFriendRequest, text))
    {
        return;
    }
    // Cleared only once the box is really up. As long as another dialog holds the place, the
    // request stays pending and is tried again.
    friendPromptPending_ = false;
    frontEnd_.ReleaseMouseCapture();
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    SessionLogPrintf("world: confirm prompt %d shown", static_cast<int>(kConfirmFriendRequest));
}

// Null outside the world or for an empty slot. The pointer leads into the front end's roster, so
// it should not be kept beyond the call that needs it.
const CharacterSlot* WorldEntryFlow::ownSlot() const
{
    if (!inWorld_ || slot_ >= frontEnd_.roster.slots.size() || !frontEnd_.roster.slots[slot_].occupied())
        return nullptr;
    return &frontEnd_.roster.slots[slot_];
}

std::optional<CharacterSlotRecord> WorldEntryFlow::ownSlotRecord() const
{
    if (const CharacterSlot* slot = ownSlot())
        return BuildCharacterSlotRecord(*slot);
    return std::nullopt;
}

std::optional<std::uint8_t> WorldEntryFlow::ownClassIndex() const
{
    if (const CharacterSlot* slot = ownSlot())
        return slot->classId();
    return std::nullopt;
}

bool WorldEntryFlow::screenShown() const
{
    return !host_.windowMinimised() && !host_.sessionDisconnected();
}

bool WorldEntryFlow::confirmPromptOpen() const
{
    return confirm_.open(ModalDialog{frontEnd_.characterBox, {}});
}

const std::u16string& WorldEntryFlow::portalPromptText() const
{
    // The function returns a reference, so the empty text has to outlive the call; one static
    // string serves every time no portal prompt is open.
    static const std::u16string none;
    return portalPromptOpen() ? frontEnd_.boxText : none;
}

// Closes a confirm prompt without an answer, so no packet leaves for it. Guild and party are told
// first, while confirm_ still knows which kind of prompt was open.
void WorldEntryFlow::dismissConfirmPrompt()
{
    if (!confirmPromptOpen())
    {
        return;
    }
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    if (confirm_.kind() == kConfirmTimedGuildRequest)
    {
        guild_.promptClosed();
    }
    if (confirm_.kind() == kConfirmSocialRequest)
    {
        party_.promptClosed();
    }
    confirm_.dismiss(modal);
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
}

// Raises one of the four community questions and remembers whom it is about. Any other kind is
// refused, as is any call outside the world or while another box is up.
bool WorldEntryFlow::askCommunityConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text)
{
    if (!inWorld_ || (kind != kConfirmRemoveFriend && kind != kConfirmRemoveBlocked &&
                      kind != kConfirmUnionInvite && kind != kConfirmExpelGuildMember))
        return false;
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    if (!confirm_.show(modal, kind, text))
        return false;
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    // The id is stored only after the box was accepted, so a refused question does not change whom
    // an open one is about. For an expulsion the open tab tells applicants from members. A union
    // invitation keeps no id here; its answer goes through unionPromptAnswer_.
    if (kind == kConfirmExpelGuildMember)
        (frame().socialWindow.tab == 1 ? confirmGuildApplicantId_ : confirmGuildMemberId_) = id;
    else if (kind != kConfirmUnionInvite)
        (kind == kConfirmRemoveFriend ? confirmFriendId_ : confirmBlockedId_) = id;
    return true;
}

// Gathers what the possible answers need, lets confirm_ work out the outcome, and then carries it
// out: box first, chat lines next, packets last. A prompt that confirm_ leaves open sends nothing
// and stays.
void WorldEntryFlow::answerConfirmPrompt(bool yes)
{
    if (!confirmPromptOpen())
    {
        return;
    }
    frontEnd_.ReleaseMouseCapture();
    ConfirmPromptContext context;
    context.timedRequestSubKind = guild_.shownSubKind;
    context.selectedFriendId = confirmFriendId_;
    context.selectedBlockedId = confirmBlockedId_;
    context.guildApplicantsPage = frame_ && frame_->socialWindow.tab == 1;
    context.selectedGuildMemberId = confirmGuildMemberId_;
    context.selectedGuildApplicantId = confirmGuildApplicantId_;
    if (worldState_)
    {
        // The lock covers just this one read. It has to be free again before the chat lines below,
        // which take it themselves.
        Lock lock(worldState_->mutex);
        context.secondBlockFlag = worldState_->ownBlockFlags[1] != 0;
    }
    if (confirm_.kind() == kConfirmSocialRequest)
    {
        party_.takePending(context, worldState_ ? worldState_->ownCharacterId : 0);
    }
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    const ConfirmPromptAnswer answer = confirm_.answer(modal, yes, context);
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    if (!answer.closed)
    {
        return;
    }
    if (answer.clearTimedRequest)
    {
        guild_.promptClosed();
    }
    SessionLogPrintf("world: confirm prompt %d answered %s", static_cast<int>(answer.kind), yes ? "yes" : "no");
    if (answer.kind == kConfirmUnionInvite)
        unionPromptAnswer_ = yes;
    // These lines come before the lock that guards the packets, because addChatLine builds a chat
    // context and would wait for the same mutex forever.
    for (const std::uint32_t id : answer.chatLines)
    {
        addChatLine(22, id);
    }
    if (!worldState_)
    {
        return;
    }
    Lock lock(worldState_->mutex);
    for (const WorldPacket& packet : answer.packets)
    {
        worldState_->outgoingPackets.push_back(packet);
    }
    // The area transfer the server offered: confirmed for the portal the character stands in.
    if (answer.confirmAreaTransfer)
    {
        // The zone is looked up again at the moment of the answer. A character that no longer
        // stands in a portal sends no confirmation.
        if (const std::optional<PortalZone> zone = portalZones_.find(position_))
        {
            worldState_->outgoingPackets.push_back(BuildPortalConfirmPacket(zone->index));
        }
    }
}

void WorldEntryFlow::answerPortalPrompt(bool yes)
{
    if (portalPromptOpen())
    {
        answerConfirmPrompt(yes);
    }
}

std::uint8_t WorldEntryFlow::motionState() const
{
    Lock lock(worldState_->mutex);
    return worldState_->ownSitState == 1 ? kMotionSitting : 1;
}

void WorldEntryFlow::requestLeave(std::int32_t action)
{
    if (!inWorld_ || !worldState_)
    {
        return;
    }
    // The slots are queued ahead of the leave packets, so the server has them before the character
    // goes. endWorld cannot make up for it after a regular leave, because the shared state is
    // already gone by then.
    FlushQuickSlots(*frame_, *worldState_);
    queuePackets(leave_.beginLeave(action, motionState()));
}

// Steps a running leave and keeps its box in line with it: a waiting text until the character
// sits, then the countdown, and no box once the leave is over. The packets the step produces go
// out at once.
void WorldEntryFlow::updateReturnToCharacterScreen(float dt)
{
    FrontEnd& f = frontEnd_;
    if (!optionsShown_ || !f.characterScreenActive)
    {
        return;
    }
    LeaveStepInputs in;
    in.motion = motionState();
    {
        Lock lock(worldState_->mutex);
        lastDead_ = worldState_->ownStatus.dead;
    }
    in.dead = lastDead_;
    in.dt = dt;
    bool started = false;
    // Remembered from before the step, so the log line below is written only on the frame in which
    // the wait crosses the limit.
    const float waitedBefore = leave_.waitingForSit;
    queuePackets(leave_.updateLeave(in, started));
    if (!leave_.active)
    {
        // The countdown starts only once the character sits: until the realm answers the sit
        // request the box says so, with its Cancel to stay, rather than showing nothing at all.
        if (leave_.waitingToSit() && (f.characterBox == kBoxNone || f.characterBox == kBoxLeaveCountdown))
        {
            if (f.characterBox == kBoxNone)
                SessionLogPrintf("world: leave waits for the character to sit");
            if (waitedBefore < kLeaveSitAnswerSeconds && leave_.waitingForSit >= kLeaveSitAnswerSeconds)
                SessionLogPrintf("world: no answer to the sit request after %.0f s; the leave waits for it",
                                 static_cast<double>(kLeaveSitAnswerSeconds));
            f.characterBox = kBoxLeaveCountdown;
            f.boxText = LeaveWaitingText(leave_);
            leaveWaitingShown_ = true;
        }
        else if (f.characterBox == kBoxLeaveCountdown)
        {
            f.characterBox = kBoxNone;
        }
        return;
    }
    // Another dialog is left where it is. The countdown goes on behind it and shows itself again
    // as soon as the box is free.
    if (f.characterBox == kBoxNone || f.characterBox == kBoxLeaveCountdown)
    {
        if (f.characterBox == kBoxNone || leaveWaitingShown_)
        {
            SessionLogPrintf("world: leave countdown shown (request %d)", static_cast<int>(leave_.requestKind));
            leaveWaitingShown_ = false;
        }
        f.characterBox = kBoxLeaveCountdown;
        if (leave_.shown)
        {
            const std::u16string text =
                MessageMapText(f.messages(), LeaveCountdownMessageId(leave_.requestKind));
            // The token is replaced in the game's own text encoding, so the wide message is
            // converted there and the result back again.
            f.boxText = GameTextToWide(ReplaceValueToken(WideToGameText(text), leave_.seconds));
        }
        else
        {
            f.boxText.clear();
        }
    }
}

// The countdown box closes in any case, even when no world is there to send to. A leave that could
// not be cancelled sends nothing.
void WorldEntryFlow::cancelLeave()
{
    if (frontEnd_.characterBox == kBoxLeaveCountdown)
    {
        frontEnd_.characterBox = kBoxNone;
    }
    frontEnd_.ReleaseMouseCapture();
    if (!inWorld_ || !worldState_)
    {
        return;
    }
    std::vector<WorldPacket> packets;
    bool resync = false;
    if (!leave_.cancelLeave(motionState(), packets, resync))
    {
        return;
    }
    queuePackets(packets);
    // When asked for, the server is told once more where the character stands and that it has
    // stopped, from the flow's own position and heading.
    if (resync)
    {
        MovementRecord stop;
        stop.stopped = 1;
        stop.heading = HeadingDegrees(yaw_);
        stop.x = position_[0];
        stop.height = position_[1];
        stop.z = position_[2];
        stop.airborneBits = frame_->airborneBits();
        Lock lock(worldState_->mutex);
        stop.walking = worldState_->ownStatus.extraFlag ? 0 : 1;
        // The queue has a fixed bound, and the stop is left out when it is already full.
        if (worldState_->movementQueue.size() < kMovementQueueBound)
        {
            worldState_->movementQueue.push_back(stop);
        }
    }
}

std::u16string
WorldEntryFlow::HoveredWorldLabelText(const std::optional<std::array<std::array<float, 3>, 2>>& ray) const
{
    // Finds the label under the mouse ray in two passes. The first looks at the labels alone and
    // ends the call cheaply when there is none, since a ray against the whole map costs more. The
    // second repeats the pick with the distance at which the map is hit.
    if (!navigation_ || !inWorld_ || labels_.empty() || !ray)
    {
        return {};
    }
    const auto& [origin, direction] = *ray;
    if (!PickWorldLabel(labels_, origin, direction, std::nullopt))
    {
        return {};
    }
    // Only a ray that meets a label is cast against the map: a label behind the map (a wall, a
    // hill) shows nothing.
    Vec3 along = direction;
    const ObstructionResult cast = navigation_->castRay(origin, along);
    std::optional<float> mapHit;
    if (cast.hit != 0)
    {
        const float distance = std::hypot(cast.point[0] - origin[0], cast.point[1] - origin[1], cast.point[2] - origin[2]);
        // A hit farther away than labels are picked does not count. A wall at 50 hides a label at
        // 80, while a hill at 250 changes nothing.
        if (distance <= kWorldLabelSightRange)
        {
            mapHit = distance;
        }
    }
    const std::optional<std::size_t> picked = PickWorldLabel(labels_, origin, direction, mapHit);
    return picked ? WorldLabelText(labels_[*picked]) : std::u16string();
}

// How dark the screen is during a change of map, from 0 to 1. While the cover closes its own level
// counts, in state 4 it is fully closed, and after the installation the arrival fade takes over.
// The full value for state 4 bridges the moment when the first fade has stopped and the new map is
// not in yet.
float WorldEntryFlow::TransferFadeLevel() const
{
    if (transferTask_.valid() && transferFade_.fade.active)
    {
        return transferFade_.fade.level;
    }
    if (transferTask_.valid() && transferFade_.state == 4)
    {
        return 1.0f;
    }
    return arrivalFade_.active ? arrivalFade_.level : 0.0f;
}

// Shows the loading screen without any load behind it: a progress object at the wanted stage, with
// a map's picture if one is given. A picture that cannot be read leaves the screen without it.
void WorldEntryFlow::startLoadingPreview(std::uint32_t stage, std::optional<std::uint16_t> map)
{
    progress_ = std::make_shared<WorldLoadProgress>();
    progress_->set(stage, 0, 0);
    // The picture goes the way a world entry's goes: the next frame's poll hands it to the
    // renderer, which refuses it in the older look.
    if (map && config_.gameData)
    {
        try
        {
            PostLoadingImage(*config_.gameData, *map, *progress_);
        }
        catch (const std::exception& missing)
        {
            SessionLogPrintf("screen: map loading picture not shown: %s", missing.what());
        }
    }
    loadingStart_ = host_.now();
    loadingScreenOn_ = true;
}

WorldEntryFlow::LoadingStatus WorldEntryFlow::loadingStatus() const
{
    LoadingStatus status;
    status.seconds = static_cast<double>(host_.now() - loadingStart_) / 1e9;
    if (progress_)
    {
        Lock lock(progress_->mutex);
        status.stage = progress_->stage;
    }
    return status;
}

// Describes the present state for the next drawn frame. Although const, it moves some mutable
// members on: the own action, the time it started and the name switches last logged. Later parts
// overwrite earlier ones, so their order matters; the gambling house camera replaces the world's,
// and the front end's screens are switched off last.
void WorldEntryFlow::fillSnapshot(UiFrameSnapshot& snapshot) const
{
    const bool loadingScreen = worldLoadingShown_ || loadingScreenOn_;
    snapshot.worldFrame = inWorld_;
    snapshot.gamblingPanel.overlay = gamblingHouseFade();
    snapshot.worldLoadingFrame = loadingScreen;
    // The original-layout HUD shows over a world whose interface artwork was loaded.
    snapshot.originalHudShown = inWorld_ && !loadingScreen && scene_ && scene_->interfaceArtwork != nullptr;
    if (inWorld_ && frame_)
    {
        // The world is drawn from where the camera has glided to.
        snapshot.cameraEye = frame_->camera.drawnEye;
        snapshot.cameraTarget = frame_->camera.drawnFocus;
    }
    if (inWorld_ && gamblingHouseEntered())
        fillGamblingHouseCamera(snapshot);
    snapshot.gamblingHouseShown = gamblingHouseEntered();
    if (inWorld_)
    {
        snapshot.gmFogStart = chatLine_->gmFogStart();
        snapshot.gmFogEnd = chatLine_->gmFogEnd();
        snapshot.shownItemLevel = chatLine_->gmShownItemLevel();
    }
    if (inWorld_ && actors_)
    {
        FillActorSnapshot(*actors_, snapshot);
    }
    // The names over the characters and monsters, and the numbers of hits, as the Character
    // Options show them.
    if (inWorld_ && frame_ && frame_->characterOptions)
        if (const CharacterOptionState* options = frame_->characterOptions())
        {
            const auto& flags = options->applied().user.userFlags;
            // The last option says "hide", so it is inverted here and all four values read as
            // "shown". The call below turns it back, because there the switch hides the numbers.
            const std::array<bool, 4> shown{flags[kMyNameUserFlag], flags[kUserNameUserFlag],
                                            flags[kMonsterNameUserFlag], !flags[kHideDamageUserFlag]};
            ApplyNameplateSwitches({shown[0], shown[1], shown[2], !shown[3]}, snapshot);
            if (nameplateSwitches_ != shown)
            {
                nameplateSwitches_ = shown;
                const auto onOff = [](bool on) { return on ? "on" : "off"; };
                SessionLogPrintf(
                    "interface: names over heads: own %s, players %s, monsters %s; damage numbers %s",
                    onOff(shown[0]), onOff(shown[1]), onOff(shown[2]), onOff(shown[3]));
            }
        }
    if (inWorld_ && slot_ < frontEnd_.roster.slots.size() && frontEnd_.roster.slots[slot_].occupied())
    {
        // The roster slot that entered: its family is its race.
        const CharacterSlot& character = frontEnd_.roster.slots[slot_];
        snapshot.ownAppearance = {static_cast<std::uint8_t>(character.family() & 3), character.classId(),
                                  character.sex()};
    }
    if (inWorld_ && frame_)
    {
        // The own character stands where the world frame moved it, facing its way.
        UiLocalPlayer& own = snapshot.localPlayer;
        own.characterId = worldState_ ? worldState_->ownCharacterId : own.characterId;
        own.position = position_;
        own.facing = yaw_;
        own.moving = frame_->lastMoving;
        own.walking = frame_->lastWalking;
        own.stepKind = frame_->lastMoveFlag;
        // On a ladder the climbing motion plays the way the climb goes.
        own.climbing = frame_->climbActive;
        // Clamped before the cast, so a larger value cannot change its sign on the way into eight
        // bits.
        own.climbDirection = static_cast<std::int8_t>(std::clamp(frame_->climbDirection, -1, 1));
        if (worldState_)
        {
            Lock lock(worldState_->mutex);
            // A reference into the shared inventory, valid only while the lock above is held.
            // Everything taken from the weapon is therefore copied before the block ends.
            const InventoryItem& weapon = worldState_->inventory.groups[0][kWeaponSlot];
            // Blows play at the rate the own speed class and the weapon's speed give.
            ownAction_.follow(worldState_->ownCombat.motion,
                              attackRate(worldState_->ownStatus.actionSpeed, weapon.occupied ? weapon.type : 0,
                                         weapon.typeId));
            // The server's sit/stand answers: each one plays the sit or stand clip once.
            own.sitStandCounter = worldState_->ownSitRevision;
            own.sitStandTarget = worldState_->ownSitState;
            // Its emote answers (motions 116 to 125): each one plays the emote once.
            own.emoteCounter = worldState_->ownMotionRevision;
            own.emoteId = worldState_->ownMotion;
            // The glow of the own weapon follows its enhancement step.
            own.enchantLevel = weapon.occupied ? EnchantLevelFromCraftCode(weapon.craftCode) : 0;
            // Its kind picks the run motion and the combat stance.
            const std::uint8_t weaponKind = weapon.occupied ? ItemAttachmentCategory(weapon.type) : 0;
            own.weaponKind = weaponKind <= 15 ? weaponKind : 0;
        }
        // A GM's "/itemlv" level stands in for the step while the weapon it was kept for stays.
        if (snapshot.shownItemLevel)
            own.enchantLevel = *snapshot.shownItemLevel;
        // A new serial marks a new action. Its start is the time of this snapshot, and
        // ownActionHeld measures the duration from there.
        if (ownAction_.action.serial != ownActionSerialSeen_)
        {
            ownActionSerialSeen_ = ownAction_.action.serial;
            ownActionStartMs_ = static_cast<std::int64_t>(nowMs());
            if (!ownAction_.action.flags[2])
                SessionLogPrintf("world: own attack motion %u at %.0f frames a second",
                                 static_cast<unsigned>(ownAction_.action.actionId), ownAction_.action.speed);
        }
        own.action = ownAction_.action;
        // Set after the copy above, which would otherwise overwrite it.
        own.action.targetSerial = frame_->targetChanges;
    }
    // Locks the mutex itself and so has to stay outside the locked block above.
    if (inWorld_ && worldState_)
        FillOwnStatusSnapshot(*worldState_, snapshot);
    snapshot.loadingScreenShown = loadingScreen;
    // The stronger fade wins, so one already set in the snapshot is not weakened by a transfer
    // that has none.
    snapshot.fade = std::max(snapshot.fade, TransferFadeLevel());
    if (loadingScreen)
    {
        snapshot.loadingMapArt = loadingImage_.has_value();
        snapshot.loadingSeconds = static_cast<double>(host_.now() - loadingStart_) / 1e9;
        if (progress_)
        {
            Lock lock(progress_->mutex);
            snapshot.loadingDone = progress_->done;
            snapshot.loadingTotal = progress_->total;
        }
    }
    if (inWorld_ || loadingScreen)
    {
        snapshot.characterSelectionShown = false;
        snapshot.loginScreenShown = false;
    }
}

// Works out the rate of the own blows from the character's speed and the weapon's. Weapon speeds
// are remembered per item, since this is asked with every snapshot. It takes no lock of its own,
// because fillSnapshot calls it with the world's mutex held.
std::uint32_t WorldEntryFlow::attackRate(std::optional<std::uint8_t> attackSpeed, std::uint8_t weaponType,
                                         std::uint8_t weaponId) const
{
    std::optional<std::uint8_t> weaponSpeed;
    if (weaponType != 0 && itemDefinitions_)
    {
        // The remembered speeds belong to one definition table. Holding the table itself for the
        // comparison keeps it alive, so a new one cannot turn up at the same address and pass for
        // the old one.
        if (weaponSpeedsOf_ != itemDefinitions_)
        {
            weaponSpeeds_.clear();
            weaponSpeedsOf_ = itemDefinitions_;
        }
        const auto key = static_cast<std::uint16_t>(weaponType << 8 | weaponId);
        const auto known = weaponSpeeds_.lower_bound(key);
        if (known != weaponSpeeds_.end() && known->first == key)
            weaponSpeed = known->second;
        else
        {
            if (const ItemDefinition* definition =
                    FindItemDefinition(*itemDefinitions_, weaponType, weaponId))
                weaponSpeed = ReadItemRecordFields(*definition).speedCode;
            // A weapon without a definition is remembered as well, with an empty speed, and is not
            // searched for again.
            weaponSpeeds_.insert(known, key, weaponSpeed);
        }
    }
    return CharacterAttackRate(attackSpeed, weaponSpeed);
}

SkillBarsWorld& WorldEntryFlow::skillBarsWorld()
{
    // Built at the first request and kept from then on. What changes from world to world is passed
    // as functions that ask the flow anew, so the object stays valid across entries.
    if (!skillBarsWorld_)
        skillBarsWorld_ = std::make_unique<SkillBarsWorld>(SkillBarsWorld{
            frame_->skillBarsFrame(), *items_, companion_, [this] { return inWorld(); },
            [this] { return worldState(); }, [this] { return rewards_->ascension().view.visible; },
            [this] { return companionStatus(); }, [this] { return chatInputOpen(); },
            [this] { return itemMenu_->openMarketWithoutNpc(); }});
    return *skillBarsWorld_;
}

ClaimWindowsWorld& WorldEntryFlow::claimWindows()
{
    if (!claimWindows_)
        claimWindows_ = std::make_unique<ClaimWindowsWorld>(
            ClaimWindowsWorld{*rewards_, [this] { return inWorld(); },
                              [this](std::int32_t x, std::int32_t y) { return gamblingHousePanel(x, y); },
                              [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
                              { return gamblingHouseKey(message, wParam, lParam); },
                              [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
                              { return gamblingHouseMouse(message, wParam, lParam); }});
    return *claimWindows_;
}

ItemWindowsWorld& WorldEntryFlow::itemWindowsWorld()
{
    if (!itemWindowsWorld_)
        itemWindowsWorld_ = std::make_unique<ItemWindowsWorld>(ItemWindowsWorld{
            *items_, *itemServices_, *trade_, *market_, *quests_, [this] { return inWorld(); },
            [this](std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
            { return itemMenu_->popupMenuView(x, y, width, height); }});
    return *itemWindowsWorld_;
}

// Bundles the flow's parts for the chat. The constructor calls it before all members exist, so
// most entries are functions that look things up only when used. They are matched by position, so
// their order must stay that of ChatWorld's members.
ChatWorld WorldEntryFlow::chatWorld()
{
    return ChatWorld{chat_,
                     *items_,
                     [this]() -> WorldState* { return inWorld_ ? worldState_.get() : nullptr; },
                     [this] { return chatContext(); },
                     [this] { return itemDefinitions_; },
                     [this] { return frontEnd_.messages(); },
                     [this] { return nowMs(); },
                     [this] { frame_->resetInput(); },
                     [this]() -> std::optional<std::uint32_t>
                     {
                         // Only a target of kind 0 gives an id here; with any other selection the
                         // chat gets none.
                         if (const std::optional<WorldTarget> target = frame_->selectedTarget();
                             target && target->kind == 0)
                             return target->id;
                         return std::nullopt;
                     },
                     [this](std::string_view line) { return runFastMoveCommand(line); },
                     [this]
                     {
                         GmConsoleSources sources;
                         // Gathered afresh for every command. The pointers belong to the present
                         // world and must not be kept past it.
                         sources.world = worldState_.get();
                         if (const std::optional<TargetCandidate>& current = frame_->targets.current;
                             current && current->kind == kTargetMonster)
                             sources.targetMonster = current->id;
                         sources.items = itemDefinitions_.get();
                         sources.monsters = frame_->monsters.get();
                         sources.npcQuestData = [this] { return tradeHost_->npcQuestData(); };
                         sources.actors = actors_.get();
                         return sources;
                     },
                     [this](const ChatClientAction& action)
                     {
                         if (action.kind == 0)
                             gameClock_ = SplitGameTime(action.value);
                         else if (action.kind == 1)
                             wireframe_ = action.value != 3;
                     },
                     [this](bool on)
                     {
                         if (frame_)
                             frame_->camera.farCamera = on;
                     },
                     [this] { host_.playUiSound(0, 1.0f); },
                     config_.readOriginalSetting,
                     config_.writeOriginalSetting};
}

bool WorldEntryFlow::openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    return itemMenu_->openItemActionMenu(address, x, y);
}

// Returns 0 when no dialog is open, so the caller needs no separate test for that.
std::uint32_t WorldEntryFlow::openNpcId()
{
    return trade_->dialogOpen() ? trade_->identity().worldId : 0;
}

bool WorldEntryFlow::tradingOrShopping()
{
    return trade_->tradeWindow().isOpen() || (trade_->dialogOpen() && trade_->serviceKind() == kServiceShop);
}

bool WorldEntryFlow::quantityPopupOpen()
{
    return trade_->quantityPopup().isOpen();
}

void WorldEntryFlow::openDropQuantity(InventoryAddress address, std::uint8_t bound)
{
    trade_->openQuantityPopup(kQuantityItemDrop, address, 0, bound);
}

void WorldEntryFlow::cancelDropQuantity()
{
    if (!trade_)
        return;
    const QuantityPopup& popup = trade_->quantityPopup();
    // The popup is shared with other uses, so it is closed only when it was opened for dropping an
    // item.
    if (popup.isOpen() && popup.purpose() == kQuantityItemDrop)
        trade_->closeQuantityPopup();
}

bool WorldEntryFlow::showDropConfirmation(const std::u16string& text)
{
    return showServiceBox(kPromptItemDrop, text);
}

// Bundles the flow's parts for the item menu. It runs in the constructor before the item services
// and the market are made, so the functions must reach them through their members at call time;
// dereferencing them here would meet empty pointers. The list at the end is matched by position.
ItemMenuWorld WorldEntryFlow::itemMenuWorld()
{
    ItemMenuServices services;
    services.blockReason = [this] { return itemServices_->blockReason(); };
    services.automationActive = [this]
    { return itemServices_->itemAutomation().running() || itemServices_->recreate().autoRerollActive(); };
    services.openWithoutNpc = [this](int window) { return itemServices_->openWithoutNpc(window, false); };
    services.placeFromBag = [this](InventoryAddress address) { itemServices_->placeFromBag(address); };
    services.openAutomation = [this](std::uint8_t kind, InventoryAddress address)
    { itemServices_->openItemAutomation(kind, address); };
    services.available = [this] { return itemServices_->itemServicesAvailable(); };
    services.stepAutomation = [this] { itemServices_->itemAutomation().step(); };
    services.warehouseShown = [this] { return trade_->serviceKind() == kServiceStore; };
    services.moveToWarehouse = [this](InventoryAddress address, std::uint8_t cell)
    {
        // Asks for a move from the given bag and slot to a cell of the store group. It is only a
        // request, and nothing is moved on this side.
        trade_->sendNpcInteractionRequest(
            {InventoryAddressGroup(address), InventoryAddressSlot(address), kStoreGroup, cell});
    };
    services.marketBoardShown = [this] { return market_->auction().state().open; };
    services.listOnMarket = [this](InventoryAddress address) { market_->listItem(address); };
    services.openMarketBoard = [this] { return market_->openBoardWithoutNpc(); };
    services.askRepair = [this](std::uint8_t group, std::uint8_t slot)
    { return quests_->askItemRepair(group, slot); };
    services.spiritFoxShown = [this]
    {
        const CompanionStatusView companion = companion_.view(nowMs());
        const CompanionKind* kind = FindCompanionKind(companion_.status().companion);
        // All three must hold: the companion is visible, its kind is known, and that kind has
        // ability number 3. The null test stands before the access it protects.
        return companion.visible != 0 && kind != nullptr && kind->abilityNumber == 3;
    };
    services.askCompanion = [this](std::uint32_t cell)
    { companion_.askAboutItem(*worldState_, nowMs(), cell, companionSinks()); };
    services.companionAppraisals = [this] { return companion_.appraisals(); };
    services.openDyeWindow = [this](std::uint8_t slot)
    {
        if (config_.openDyeWindow)
            config_.openDyeWindow(slot);
    };
    services.linkInChat = [this](const InventoryItem& item) { chatLine_->linkItemInChat(item); };
    return ItemMenuWorld{
        *items_,
        position_,
        yaw_,
        [this] { return inWorld_; },
        [this] { return worldState_.get(); },
        [this] { return itemDefinitions_; },
        [this] { return frame_->monsters; },
        [this]() -> const NpcQuestData* { return npcQuestData_ ? &*npcQuestData_ : nullptr; },
        [this] { return remoteItemServices_; },
        [this] { return leftControlHeld(); },
        [this] { return nowMs(); },
        [this](const std::vector<WorldPacket>& packets) { queuePackets(packets); },
        [this](std::u16string_view section, std::u16string_view key) { return readSetting(section, key); },
        [this](std::u16string_view section, std::u16string_view key, const std::u16string& value)
        { return writeSetting(section, key, value); },
        [this](int channel, const std::string& text) { chatText(channel, text); },
        [this](std::uint16_t map) -> std::u16string
        {
            // Map names are game text: converted with the game's code page.
            const std::uint32_t id = MapNameMessageId(map);
            // A map without a name gives an empty text here, both for id 0 and for a failed
            // lookup, where placeName would fall back to the map's number.
            if (id == 0)
                return {};
            const std::string name = FindMessageText(frontEnd_.messages(), id);
            if (name.empty() || name.rfind("GetMsg Error", 0) == 0)
                return {};
            return GameTextToWide(name);
        },
        [this] { return transferTask_.valid() || travelPending_; },
        [this]
        {
            // The same fresh start as after a position set: no fall left over, the support at the
            // present height and no jump in progress, so the next step begins from where the
            // character now stands.
            frame_->physics = CharacterPhysicsState{};
            frame_->physics.supportHeight = position_[1];
            frame_->jumping = false;
            report_.world.world_final_position = position_;
        },
        std::move(services)};
}

} // namespace native
