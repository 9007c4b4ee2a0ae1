// The world tick's guild step as the world entry flow runs it: the hooks that connect the
// guild step to the chat, the UI sounds, the item names and the world's outgoing frames.

#include "client/app/world_entry_flow.h"

#include "client/data/cooked/definition_records.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

GuildStepHooks WorldEntryFlow::guildHooks()
{
    GuildStepHooks hooks;
    hooks.chat = [this](std::uint32_t id, int channel, const std::vector<std::pair<std::string, std::string>>& pairs)
    { AddChatMessageWithSubstitutions(chat_, chatContext(), id, channel, pairs); };
    hooks.messageText = [this](std::uint32_t id) { return FindMessageText(frontEnd_.messages(), id); };
    hooks.itemName = [this](std::uint16_t item) -> std::optional<std::string>
    {
        if (!itemDefinitions_)
            return std::nullopt;
        auto found = itemDefinitions_->find(item);
        if (found == itemDefinitions_->end())
            return std::nullopt;
        return WideToGameText(found->second.displayName);
    };
    hooks.uiSound = [this](std::int32_t slot) { host_.playUiSound(slot, 1.0f); };
    hooks.send = [this](const WorldPacket& packet) { queuePackets({packet}); };
    return hooks;
}

void WorldEntryFlow::processGuildUpdates(float step)
{
    if (!worldState_)
        return;
    const std::uint64_t before = guild_.framesApplied + guild_.framesFailed;
    // The portal's own prompt counts as a modal prompt that the guild's waits for.
    ConfirmPrompt portalOpen{0, {}, kConfirmModalState};
    const bool portalModal = portalPromptOpen_ && confirmPrompt_.modalState == 0;
    guild_.process(*worldState_, portalModal ? portalOpen : confirmPrompt_, step, guildHooks());
    const std::uint64_t done = guild_.framesApplied + guild_.framesFailed;
    if (done != before)
    {
        SessionLogPrintf("guild: %llu frames applied, %zu members, guild \"%s\"",
                         static_cast<unsigned long long>(guild_.framesApplied), guild_.model.members.size(),
                         guild_.model.ownGuildName.value_or("").c_str());
    }
}

void WorldEntryFlow::answerConfirmPrompt(bool yes)
{
    if (confirmPrompt_.kind == kGuildPromptKind)
        guild_.answer(confirmPrompt_, yes ? 1 : 0, guildHooks());
}

} // namespace native
