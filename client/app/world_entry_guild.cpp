// The world tick's guild step as the world entry flow runs it: the hooks that connect the
// guild step to the chat, the UI sounds, the item names and the world's outgoing frames.

#include "client/app/world_entry_flow.h"

#include "client/app/world_frame.h"
#include "client/features/skills_party/party_effects.h"

#include "client/data/cooked/definition_records.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_flow.h"
#include "client/world/taken_queue.h"
#include "client/world/world_state.h"

#include <deque>
#include <exception>
#include <mutex>

namespace native
{
namespace
{

// Runs the per-tick guild, party and community steps of the world entry flow and builds the guild
// name rows drawn over characters. The guild and party steps work through hook lambdas that reach
// chat, sounds and the shared confirm box, so the steps themselves need not know the front end.
// Party effects and community packets are taken from the world state under its mutex, and what
// follows, such as chat lines, logging and settings writes, runs after the lock is released. Each
// step does nothing until a world state exists.
constexpr int kCommunityChannel = 22;

} // namespace

// The lambdas capture this, so the returned hooks must not outlive the flow object.
GuildStepHooks WorldEntryFlow::guildHooks()
{
    GuildStepHooks hooks;
    hooks.chat = [this](std::uint32_t id, int channel, const std::vector<std::pair<std::string, std::string>>& pairs)
    { AddChatMessageWithSubstitutions(chat_, chatContext(), id, channel, pairs); };
    hooks.messageText = [this](std::uint32_t id) { return FindMessageText(frontEnd_.messages(), id); };
    hooks.itemName = [this](std::uint16_t item) -> std::optional<std::string>
    {
        // Missing definitions and an unknown item id both give nullopt, which leaves the caller to
        // handle a nameless item.
        if (!itemDefinitions_)
            return std::nullopt;
        auto found = itemDefinitions_->find(item);
        if (found == itemDefinitions_->end())
            return std::nullopt;
        return WideToGameText(found->second.displayName);
    };
    hooks.uiSound = [this](std::int32_t slot) { host_.playUiSound(slot, 1.0f); };
    hooks.modalOpen = [this] { return frontEnd_.characterBox != 0; };
    hooks.guildPromptShown = [this] { return confirmPromptKind() == kGuildPromptKind; };
    hooks.showPrompt = [this](const std::u16string& text)
    {
        // The front end's box state and text go in through a ModalDialog and are written back only
        // once show accepts the prompt. On refusal the hook returns false before mouse capture,
        // box state or text is changed here.
        ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
        if (!confirm_.show(modal, kConfirmTimedGuildRequest, text))
            return false;
        frontEnd_.ReleaseMouseCapture();
        frontEnd_.characterBox = modal.state;
        frontEnd_.boxText = std::move(modal.text);
        SessionLogPrintf("world: confirm prompt %d shown", static_cast<int>(kConfirmTimedGuildRequest));
        return true;
    };
    // Replaces only the text and leaves the box state alone, so a prompt already on screen can be
    // reworded without being shown again.
    hooks.setPromptText = [this](const std::u16string& text) { frontEnd_.boxText = text; };
    hooks.refusePrompt = [this] { answerConfirmPrompt(false); };
    hooks.closePrompt = [this] { dismissConfirmPrompt(); };
    hooks.frameApplied = [this](std::uint16_t opcode) { trade_->guildReply(opcode); };
    return hooks;
}

void WorldEntryFlow::processGuildUpdates(float step)
{
    if (!worldState_)
        return;
    // Failed frames count too, so a tick whose only frame failed still logs. With 5 applied and 1
    // failed before, then 5 and 2 after, the sum goes from 6 to 7 and the line reports 5 applied.
    const std::uint64_t before = guild_.framesApplied + guild_.framesFailed;
    guild_.process(*worldState_, step, guildHooks());
    const std::uint64_t done = guild_.framesApplied + guild_.framesFailed;
    if (done != before)
    {
        SessionLogPrintf("guild: %llu frames applied, %zu members, guild \"%s\"",
                         static_cast<unsigned long long>(guild_.framesApplied), guild_.model.members.size(),
                         guild_.model.ownGuildName.value_or("").c_str());
    }
}

void WorldEntryFlow::processPartyUpdates()
{
    if (!worldState_)
        return;
    PartyStepHooks hooks;
    hooks.chat = [this](std::uint32_t id, int channel, const std::optional<std::string>& name)
    {
        // With a name the message gets one "<p>" substitution; without one the list stays empty.
        std::vector<std::pair<std::string, std::string>> pairs;
        if (name)
            pairs.emplace_back("<p>", *name);
        AddChatMessageWithSubstitutions(chat_, chatContext(), id, channel, pairs);
    };
    hooks.messageText = [this](std::uint32_t id) { return FindMessageText(frontEnd_.messages(), id); };
    hooks.uiSound = [this](std::int32_t slot) { host_.playUiSound(slot, 1.0f); };
    hooks.modalOpen = [this] { return frontEnd_.characterBox != 0; };
    hooks.showPrompt = [this](const std::u16string& text)
    {
        ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
        if (!confirm_.show(modal, kConfirmSocialRequest, text))
            return false;
        frontEnd_.ReleaseMouseCapture();
        frontEnd_.characterBox = modal.state;
        frontEnd_.boxText = std::move(modal.text);
        SessionLogPrintf("world: confirm prompt %d shown", static_cast<int>(kConfirmSocialRequest));
        return true;
    };
    party_.process(*worldState_, hooks);
    applyPartyEffects();
}

// Needs a non-null worldState_, which processPartyUpdates has checked, and a caller that does not
// hold its mutex, because it is locked here.
void WorldEntryFlow::applyPartyEffects()
{
    // The optional lets the queue be taken inside the locked block yet read after it, so the
    // settings writes below do not hold the mutex.
    std::optional<TakenQueue<std::deque<bool>>> taken;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        taken.emplace(takenQueues_.raidWindowVisibility, worldState_->raidWindowVisibility);
        if (frame_ && frame_->skillTables)
        {
            const auto duelPhase = static_cast<std::int32_t>(worldState_->duelChallenge.phase);
            // These frames are consumed while the lock is held because applying them works on the
            // shared party and raid roster.
            TakenQueue frames(takenQueues_.unionPartyFrames, worldState_->unionPartyPackets);
            for (const WorldPacket& frame : frames)
                ApplyPartyEffectPacket(worldState_->party, worldState_->raidRoster, frame, *frame_->skillTables,
                                       duelPhase);
        }
        else
            worldState_->unionPartyPackets.clear(); // no skill records: no effect can be named
    }
    for (const bool shown : taken->entries())
    {
        SessionLogPrintf("party: union window visibility %s stored", shown ? "TRUE" : "FALSE");
        if (!config_.writeOriginalSetting)
            continue;
        // The catch sits inside the loop, so one failed write does not stop later values from
        // being tried.
        try
        {
            config_.writeOriginalSetting(kUnionPartySection, kUnionWindowVisibleKey, shown ? u"TRUE" : u"FALSE");
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("party: union window visibility not stored (%s)", failure.what());
        }
    }
}

void WorldEntryFlow::processCommunityUpdates()
{
    if (!worldState_)
        return;
    std::optional<TakenQueue<std::deque<WorldPacket>>> taken;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        taken.emplace(takenQueues_.noticePrompts, worldState_->noticePromptPackets);
        // Copied under the same lock, so the packets can be applied afterwards without going back
        // to the world state.
        community_.ownLevel = worldState_->ownStatus.level;
    }
    const std::deque<WorldPacket>& packets = taken->entries();
    for (const WorldPacket& packet : packets)
    {
        CommunityOutcome outcome;
        try
        {
            outcome = ApplyCommunityPacket(community_, packet);
        }
        catch (const std::exception&)
        {
            continue; // one bad frame costs only itself
        }
        // Several requests in one batch collapse into this single flag.
        if (outcome.friendRequest != 0)
            friendPromptPending_ = true;
        if (outcome.messageId != 0)
            AddChatMessageText(chat_, chatContext(), static_cast<std::uint32_t>(outcome.messageId), kCommunityChannel, {},
                               {});
    }
    if (!packets.empty())
        SessionLogPrintf("community: %zu friends, %zu blocked", community_.friends.size(), community_.blocked.size());
    // Called even when no packet arrived, so a request left pending from an earlier tick gets
    // another chance.
    askFriendRequest();
}

// Returns a reference to the cached rows, or to a shared empty list outside the world. The cached
// contents change on the next rebuild, so a caller should not keep iterators across calls.
const std::vector<ActorLabel>& WorldEntryFlow::guildNameLabels()
{
    static const std::vector<ActorLabel> kNone;
    if (!inWorld_ || !worldState_)
        return kNone;
    bool rebuilt = false;
    {
        std::lock_guard lock(worldState_->mutex);
        // The refresh reads the nearby characters, hence the lock; the rows are then rebuilt from
        // guildLabels_ without it.
        rebuilt = guildLabels_.refresh(guild_.model, worldState_->ownCharacterId, worldState_->ownName,
                                       worldState_->nearbyCharacters);
    }
    if (!rebuilt)
        return guildLabelRows_;
    guildLabelRows_.clear();
    for (const GuildNameLabel& label : guildLabels_.labels())
        guildLabelRows_.push_back({label.id, label.own, label.guildName, label.colour});
    // Logs only when the count changes: going from 3 labels to 3 different ones stays silent.
    if (guildLabelRows_.size() != guildLabelsShown_)
    {
        guildLabelsShown_ = guildLabelRows_.size();
        SessionLogPrintf("world: guild names over %zu characters", guildLabelRows_.size());
    }
    return guildLabelRows_;
}

} // namespace native
