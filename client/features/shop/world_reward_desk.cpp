/*
 * Runs the welcome-back and ascension windows and puts the warrior reward and opponent choice
 * windows at the head of a chain of NPC service extensions. Server answers wait in the world state
 * until update takes them out under its mutex and hands them to the window models, whose chat
 * lines go to the host. Clicks travel the other way: a handler may return a packet, which is
 * appended to the world's outgoing list. NPC input is offered to the desk's own windows first and
 * to the next extension only if they decline it, while replies and the closing of service windows
 * are passed on regardless. The world may be absent, and enterWorld resets the two claim windows
 * for a new character.
 */
#include "client/features/shop/world_reward_desk.h"

#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
// The hooks parameter is moved into hooks_, and the two NPC windows then take their callbacks from
// the member. hooks_ must therefore be declared before them in the class, since members are
// initialised in declaration order. next may be null, which ends the chain here.
RewardDesk::RewardDesk(NpcTrade& trade, NpcTradeHost& host, NpcServiceExtension* next, RewardDeskHooks hooks)
    : trade_(trade), host_(host), next_(next), hooks_(std::move(hooks)),
      warrior_(trade, host, hooks_.wideStatValues), opponents_(trade, host, hooks_.faction, hooks_.startGamblingHouse)
{
}

// Both window states are replaced whole, so no record or open view of an earlier character carries
// over. Without a hook to read the saved option, it counts as on.
void RewardDesk::enterWorld(const std::u16string& characterName)
{
    const bool option = hooks_.readWelcomeBack ? hooks_.readWelcomeBack() : true;
    welcome_ = WelcomeBackWindow{};
    // The stored option and its editable copy start out equal.
    welcome_.option = welcome_.optionEdit = option;
    welcome_.characterName = characterName;
    ascension_ = AscensionWindow{};
}

// Takes the world's mutex itself. That mutex is not recursive, so a caller must not already hold
// it. Without a world the packet is dropped.
void RewardDesk::queue(const WorldPacket& packet)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    std::lock_guard<std::mutex> lock(world->mutex);
    world->outgoingPackets.push_back(packet);
}

void RewardDesk::chat(const std::vector<std::u16string>& lines)
{
    for (const std::u16string& line : lines)
        host_.chatLine(kClaimChatChannel, line);
}

// Locks the same mutex as queue, under the same rule for callers. With no world the mask is 0, so
// no feature bit is set.
std::uint32_t RewardDesk::serverFeatures()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->serverFeatureMask;
}

// Without a clock hook each click is stamped 0.
std::uint64_t RewardDesk::clickTimeMs() const
{
    return hooks_.nowMs ? hooks_.nowMs() : 0;
}

void RewardDesk::update(std::uint64_t nowMs)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    // Swapping with these empty locals takes the pending data and clears the world's copy in one
    // step, so each answer is handled once. The lock covers the swaps alone; the window updates,
    // hooks and chat lines run after it is released.
    std::optional<WelcomeBackRecord> record;
    std::vector<RewardClaimResult> claims;
    std::optional<AscensionRecord> ascension;
    std::vector<AscensionResult> results;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        record.swap(world->welcomeBack);
        claims.swap(world->claimResults);
        ascension.swap(world->ascensionRecord);
        results.swap(world->ascensionResults);
    }
    if (record && hooks_.loginStreak)
        hooks_.loginStreak(record->streak, record->totalDays);
    // Visibility is remembered before the update so that the log records the opening itself, not
    // each frame the window stays open.
    const bool wasOpen = welcome_.view.visible;
    chat(UpdateWelcomeBackWindow(welcome_, record, claims, nowMs));
    if (!wasOpen && welcome_.view.visible)
        SessionLogPrintf("rewards: welcome-back window opened (reward day %u)",
                         static_cast<unsigned>(welcome_.record ? welcome_.record->rewardDay : 0));
    for (const RewardClaimResult& claim : claims)
        SessionLogPrintf("rewards: claim result %u (next day %u)", static_cast<unsigned>(claim.code),
                         static_cast<unsigned>(claim.nextRewardDay));
    // Unlike the welcome-back window, this one is logged in both directions, on opening and on
    // closing.
    const bool ascensionOpen = ascension_.view.visible;
    chat(UpdateAscensionWindow(ascension_, ascension, results, nowMs));
    if (ascensionOpen != ascension_.view.visible)
        SessionLogPrintf("rewards: ascension window %s", ascension_.view.visible ? "opened" : "closed");
    for (const AscensionResult& result : results)
        SessionLogPrintf("rewards: ascension result %u (level %u)", static_cast<unsigned>(result.code),
                         static_cast<unsigned>(result.level));
    // Runs on each update with a world, whether or not any answer arrived.
    opponents_.update(nowMs);
}

// Only the views are cleared. The records and the welcome-back option stay, and the two NPC
// windows are not touched.
void RewardDesk::closeAll()
{
    welcome_.view = ClearedClaimWindow();
    ascension_.view = ClearedClaimWindow();
}

// The view is placed anew from the given size and scale through the same function that supplies
// the snapshot, so the click is tested against the layout that those values produce.
bool RewardDesk::welcomeBackMouseDown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                      float scale)
{
    const ClaimWindowView placed = welcomeBackSnapshot(width, height, scale, x, y);
    const ClaimClick click = HandleWelcomeBackClick(welcome_, placed, x, y, clickTimeMs());
    if (click.request)
    {
        queue(*click.request);
        SessionLogPrintf("rewards: claim of day %u sent",
                         static_cast<unsigned>(welcome_.record ? welcome_.record->rewardDay : 0));
    }
    // Only switching the option off is written out here. The hook may throw while saving; the
    // failure is logged and goes no further, so the click still reports whether it was consumed.
    if (click.optionTurnedOff && hooks_.writeWelcomeBack)
    {
        try
        {
            hooks_.writeWelcomeBack(false);
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("rewards: WELCOME_BACK not saved: %s", failure.what());
        }
    }
    return click.consumed;
}

// Works like the welcome-back click, except that the handler can also return chat lines, for
// instance without any packet to send.
bool RewardDesk::ascensionMouseDown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                    float scale)
{
    const ClaimWindowView placed = ascensionSnapshot(width, height, scale, x, y);
    const AscensionAction action = HandleAscensionClick(ascension_, placed, x, y, clickTimeMs());
    if (action.request)
    {
        queue(*action.request);
        SessionLogPrintf("rewards: ascend sent from level %u",
                         static_cast<unsigned>(ascension_.record ? ascension_.record->level : 0));
    }
    chat(action.chat);
    return action.consumed;
}

// serverFeatures releases the mutex before queue takes it again, so the two locks never nest.
void RewardDesk::toggleAscensionWindow()
{
    const AscensionAction action = ToggleAscensionWindow(ascension_, serverFeatures());
    if (action.request)
        queue(*action.request);
    chat(action.chat);
}

void RewardDesk::openAscensionWindow()
{
    const AscensionAction action = OpenAscensionWindow(ascension_, serverFeatures());
    if (action.request)
        queue(*action.request);
    chat(action.chat);
}

// Works on a copy, so placement and pointer position never enter the stored state and the method
// can be called repeatedly with different sizes.
ClaimWindowView RewardDesk::welcomeBackSnapshot(std::int32_t width, std::int32_t height, float scale,
                                                std::int32_t mouseX, std::int32_t mouseY) const
{
    ClaimWindowView view = welcome_.view;
    PlaceClaimWindow(view, width, height, scale, mouseX, mouseY);
    return view;
}

// Starts from a view derived from the whole ascension state, where the welcome-back version copies
// its stored view directly.
ClaimWindowView RewardDesk::ascensionSnapshot(std::int32_t width, std::int32_t height, float scale,
                                              std::int32_t mouseX, std::int32_t mouseY) const
{
    ClaimWindowView view = SnapshotAscensionWindow(ascension_);
    PlaceClaimWindow(view, width, height, scale, mouseX, mouseY);
    return view;
}

// Takes no lock, so the caller must hold the state's mutex while the nearby characters are walked.
// The player's own badge comes first, and characters without one are skipped: with an own badge
// and three characters nearby, one of them badged, the list has two entries.
std::vector<ModeBadgeEntry> BuildModeBadgeList(const WorldState* state)
{
    std::vector<ModeBadgeEntry> out;
    if (state == nullptr)
        return out;
    const auto entry = [](std::uint32_t id, bool own, const ModeBadge& badge)
    { return ModeBadgeEntry{id, own, CharacterModeLabel(badge.level), ModeBadgeColour(badge.colour)}; };
    if (state->ownModeBadge.present)
        out.push_back(entry(state->ownCharacterId, true, state->ownModeBadge));
    for (const auto& [id, player] : state->nearbyCharacters.characters)
        if (player.modeBadge.present)
            out.push_back(entry(id, false, player.modeBadge));
    return out;
}

// The list is built entirely under the lock and returned by value, so the caller can use it
// without holding the mutex.
std::vector<ModeBadgeEntry> RewardDesk::modeBadges()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(world->mutex);
    return BuildModeBadgeList(world);
}

std::vector<std::string> RewardDesk::openWindows() const
{
    std::vector<std::string> out;
    if (welcome_.view.visible)
        out.push_back("welcome back");
    if (ascension_.view.visible)
        out.push_back("ascension");
    if (warrior_.open())
        out.push_back("warrior reward");
    if (opponents_.open())
        out.push_back("opponent choice");
    return out;
}

// The two letters are claimed only while the NPC dialog is open. With it closed, even 'l' and 'j'
// go to the next extension.
bool RewardDesk::runNpcAction(char letter)
{
    if (letter == 'l' && trade_.dialogOpen())
    {
        warrior_.openWindow();
        return true;
    }
    if (letter == 'j' && trade_.dialogOpen())
    {
        opponents_.openWindow();
        return true;
    }
    return next_ != nullptr && next_->runNpcAction(letter);
}

// This option and the two quest button calls have no handling of their own here; with no next
// extension they answer false.
bool RewardDesk::runDialogOption(char code) { return next_ != nullptr && next_->runDialogOption(code); }
bool RewardDesk::runQuestButton() { return next_ != nullptr && next_->runQuestButton(); }
bool RewardDesk::questButtonEnabled(const NpcRecord& npc) { return next_ != nullptr && next_->questButtonEnabled(npc); }

// The order decides who gets the press: once the warrior window takes it, neither the opponent
// window nor the next extension is asked. The other mouse methods follow the same order.
bool RewardDesk::mouseDown(std::int32_t x, std::int32_t y)
{
    if (warrior_.press(x, y) || opponents_.press(x, y))
        return true;
    return next_ != nullptr && next_->mouseDown(x, y);
}

// The opponent window also receives the click time, from the same clock as the claim windows.
bool RewardDesk::mouseUp(std::int32_t x, std::int32_t y)
{
    if (warrior_.click(x, y) || opponents_.click(x, y, clickTimeMs()))
        return true;
    return next_ != nullptr && next_->mouseUp(x, y);
}

bool RewardDesk::mouseMove(std::int32_t x, std::int32_t y)
{
    if (warrior_.drag(x, y) || opponents_.drag(x, y))
        return true;
    return next_ != nullptr && next_->mouseMove(x, y);
}

bool RewardDesk::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (warrior_.scroll(x, y, delta) || opponents_.scroll(x, y, delta))
        return true;
    return next_ != nullptr && next_->mouseWheel(x, y, delta);
}

// Nothing here ends the handling early: a reply used by one of the desk's windows still reaches
// the next extension.
void RewardDesk::npcReply(const WorldPacket& packet)
{
    // The range includes both ends, so it covers the three opcodes 0x0218, 0x0219 and 0x021A.
    if (packet.opcode >= 0x0218 && packet.opcode <= 0x021A)
        warrior_.applyReply(packet);
    if (IsGamblingHouseReply(packet.opcode))
    {
        // The parsed reply is discarded; the call is made for the stakes, which it receives by
        // reference from the opponent window. The packet itself goes to that window only if it is
        // a join reply, while the gamblingReply listener, if set, gets each gambling house reply.
        GamblingReply scratch;
        ApplyGamblingHouseReply(scratch, opponents_.stakes, packet);
        if (packet.opcode == kOpcodeGamblingJoin)
            opponents_.applyReply(packet);
        if (gamblingReply)
            gamblingReply(packet);
    }
    if (next_ != nullptr)
        next_->npcReply(packet);
}

// A prompt the warrior window doesn't claim is offered to the next extension, and false means that
// nobody took the answer.
bool RewardDesk::answerPrompt(std::int32_t kind, bool yes)
{
    if (warrior_.answerPrompt(kind, yes))
        return true;
    return next_ != nullptr && next_->answerPrompt(kind, yes);
}

void RewardDesk::serviceWindowsClosed()
{
    warrior_.windowsClosed();
    if (next_ != nullptr)
        next_->serviceWindowsClosed();
}

// The desk's own windows take no part in quantity answers; with no next extension the count is
// reported as unhandled.
bool RewardDesk::quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity)
{
    return next_ != nullptr && next_->quantityConfirmed(purpose, itemAddress, quantity);
}

} // namespace native
