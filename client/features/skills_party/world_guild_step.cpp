/*
 * Works through the guild packets queued in the world state and turns each result into chat lines,
 * sounds, money and item changes, or a question. Each packet goes through the model and then
 * applyResult, which may leave a question in pendingSubKind. Once the queue is done, process moves
 * that question to shownSubKind if no box is up and runs its countdown on later frames. The world
 * mutex is held for short copies and writes and is released before any hook is called.
 */
#include "client/features/skills_party/world_guild_step.h"

#include "client/foundation/game_text.h"
#include "client/world/nearby_players.h"
#include "client/world/taken_queue.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace native
{
namespace
{

using GuildStepLock = std::lock_guard<std::mutex>;

// The caller must hold state.mutex, as this reads the nearby characters without locking. It copies
// ids and names, so the packets can be applied after the lock is gone.
GuildUpdateContext BuildGuildContext(const WorldState& s)
{
    GuildUpdateContext context;
    context.ownId = s.ownCharacterId;
    // The party handler does not exist yet: the player is a party of one.
    context.partyIds = {s.ownCharacterId};
    context.names[s.ownCharacterId] = s.ownName;
    for (const auto& [id, character] : s.nearbyCharacters.characters)
    {
        // A character whose name is not found still counts as visible; it just gets no entry in
        // names.
        context.visibleIds.push_back(id);
        if (std::optional<std::string> name = NearbyCharacterName(s.nearbyCharacters, id))
            context.names[id] = *name;
    }
    return context;
}

} // namespace

void GuildStep::process(WorldState& state, float step, const GuildStepHooks& hooks)
{
    // Optional so that the queue can be built inside the locked block and still be read after it.
    std::optional<TakenQueue<std::deque<WorldPacket>>> taken;
    GuildUpdateContext context;
    {
        GuildStepLock lock(state.mutex);
        TakenQueue<std::deque<WorldPacket>>& packets = taken.emplace(packetRoom_, state.hudHubPackets);
        // With no packets the loop below does not run, so the copying is skipped on idle frames.
        if (!packets.empty())
            context = BuildGuildContext(state);
    }
    for (const WorldPacket& packet : *taken)
    {
        // Set again for each packet, because applying the one before may have changed the pending
        // or shown question. While the guild's own question is shown it is not counted as another
        // box.
        if (shownSubKind != 0)
        {
            context.activePromptSubKind = shownSubKind;
            context.otherPromptOpen = 0;
        }
        else
        {
            context.activePromptSubKind = pendingSubKind;
            context.otherPromptOpen = hooks.modalOpen() ? 1 : 0;
        }
        GuildUpdateResult result;
        try
        {
            if (IsGuildStorageMove(packet))
            {
                GuildStepLock lock(state.mutex);
                result = ApplyGuildStorageMove(model, state.inventory, packet);
            }
            else
            {
                result = ApplyGuildPacket(model, packet, context);
                if (!result.visibleGuildIds.empty())
                {
                    GuildStepLock lock(state.mutex);
                    for (const auto& [id, number] : result.visibleGuildIds)
                    {
                        // The character may have left since the context was copied. Using find
                        // keeps a late guild number from creating an empty character.
                        auto found = state.nearbyCharacters.characters.find(id);
                        if (found != state.nearbyCharacters.characters.end())
                            found->second.guildNumber = number;
                    }
                }
            }
        }
        catch (const std::exception&)
        {
            // One bad frame costs only its own result.
            ++framesFailed;
            // A failed packet skips both applyResult and the frameApplied hook.
            continue;
        }
        ++framesApplied;
        applyResult(state, result, hooks);
        if (hooks.frameApplied)
            hooks.frameApplied(packet.opcode);
    }

    // This comes after all packets, so when several of them ask something, the last sub-kind is
    // the one prompted. If showPrompt returns false, the question stays pending and is tried again
    // next frame.
    if (pendingSubKind != 0 && !hooks.modalOpen())
    {
        const float seconds = pendingSubKind == 8 || pendingSubKind == 9 ? 11.0f : 15.0f;
        if (hooks.showPrompt(promptTextFor(pendingSubKind, seconds, hooks)))
        {
            shownSubKind = std::exchange(pendingSubKind, 0);
            countdown = seconds;
        }
    }
    else if (shownSubKind != 0 && hooks.guildPromptShown() && (shownSubKind == 2 || shownSubKind == 8 || shownSubKind == 9))
    {
        // Clamping makes the test against 0.0f exact: 0.05 left minus a step of 0.1 gives 0, not
        // -0.05. As this is the else branch, counting starts the frame after the prompt opened.
        countdown = std::max(countdown - step, 0.0f);
        hooks.setPromptText(promptText(hooks));
        // Sub-kind 9 stays on screen at 0 seconds, since it is not refused here.
        if (countdown == 0.0f && shownSubKind != 9)
            hooks.refusePrompt();
    }
}

// Takes the mutex itself, so the caller must not hold it. The banner is built first because the
// text of sub-kinds 8 and 9 reads it.
void GuildStep::applyResult(WorldState& state, const GuildUpdateResult& result, const GuildStepHooks& hooks)
{
    if (result.proposalNames)
    {
        std::string banner = hooks.messageText(5340);
        // With "<p> asks <t>" and the names Brin and Aria the banner reads "Brin asks Aria". A
        // message without a mark is left as it is.
        if (auto at = banner.find("<p>"); at != std::string::npos)
            banner.replace(at, 3, result.proposalNames->first);
        if (auto at = banner.find("<t>"); at != std::string::npos)
            banner.replace(at, 3, result.proposalNames->second);
        model.bannerText = banner;
    }
    if (result.money)
    {
        GuildStepLock lock(state.mutex);
        state.ownStatus.money = *result.money;
        ++state.ownStatus.revision;
    }
    if (result.playSound9)
        hooks.uiSound(9);
    if (result.playSound10)
        hooks.uiSound(10);
    if (result.celebrate)
    {
        hooks.uiSound(12);
        if (hooks.celebrate)
            hooks.celebrate();
    }
    for (const GuildChatMessage& line : result.messages)
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        if (line.b)
            pairs.emplace_back("<b>", *line.b);
        if (line.p)
            pairs.emplace_back("<p>", *line.p);
        if (line.v)
            pairs.emplace_back("<v>", std::to_string(*line.v));
        if (line.item)
        {
            // Without an itemName hook every item counts as unknown.
            std::optional<std::string> name = hooks.itemName ? hooks.itemName(*line.item) : std::nullopt;
            if (!name)
                continue; // an unknown item drops the whole line
            pairs.emplace_back("<i>", *name);
        }
        hooks.chat(line.id, line.channel, pairs);
    }
    if (!result.consumedCells.empty())
    {
        std::uint32_t total = 0;
        {
            GuildStepLock lock(state.mutex);
            total = ConsumeCurrencyItems(state.inventory, result.consumedCells);
        }
        hooks.chat(8052, 22, {{"<v>", std::to_string(total)}});
    }
    if (result.playSound6)
        hooks.uiSound(6);
    if (result.playSound11)
        hooks.uiSound(11);
    if (result.closeProposalPrompt)
    {
        // The proposal may still be waiting or already be on screen, so both places are cleared.
        // The prompt is closed only while it still shows the guild's question, so another box is
        // left alone.
        if (pendingSubKind == 8 || pendingSubKind == 9)
            pendingSubKind = 0;
        if (shownSubKind == 8 || shownSubKind == 9)
        {
            shownSubKind = 0;
            if (hooks.guildPromptShown())
                hooks.closePrompt();
        }
    }
    // Done after the closing above, so a result that ends one proposal and asks something new
    // keeps the new question.
    if (result.promptSubKind != 0)
        pendingSubKind = result.promptSubKind;
}

std::u16string GuildStep::promptText(const GuildStepHooks& hooks) const
{
    return promptTextFor(shownSubKind, countdown, hooks);
}

std::u16string GuildStep::promptTextFor(std::uint8_t subKind, float secondsLeft, const GuildStepHooks& hooks) const
{
    // The cast drops the fraction: 10.9 seconds left shows as 10, and the last second shows as 0.
    const std::string seconds = std::to_string(static_cast<std::int32_t>(secondsLeft));
    std::string text;
    switch (subKind)
    {
    case 1: text = model.invitingGuildName + " " + hooks.messageText(8034); break;
    case 2: text = hooks.messageText(10106) + "\n" + seconds + hooks.messageText(10003); break;
    case 3: text = hooks.messageText(8034); break;
    case 8:
    case 9: text = model.bannerText + "\n" + seconds + hooks.messageText(10003); break;
    default: break;
    }
    return GameTextToWide(text);
}

} // namespace native
