/*
 * Answers what quest and NPC-service code asks about the running game by forwarding each call to
 * the part of WorldEntryFlow that holds the answer. The adapter keeps nothing but a reference to
 * the flow, so the flow must outlive it. Where a world or a settings callback is absent, the
 * answer is a neutral one: 0, null or no value.
 */
#include "client/app/world_quest_host.h"

#include "client/features/chat/chat_input.h"
#include "client/features/chat/chat_state.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{

std::uint8_t WorldEntryFlow::QuestHost::playerClassIndex()
{
    WorldState* world = flow_.world();
    if (!world)
        return 0;
    // The class id is copied out under the world's mutex, so the caller holds no lock afterwards.
    // The 0 returned without a world looks the same as a class id of 0.
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->ownStatus.classId;
}

std::uint8_t WorldEntryFlow::QuestHost::playerSex()
{
    return flow_.characterRaceAndSex().second;
}

std::optional<std::u16string> WorldEntryFlow::QuestHost::readSetting(std::u16string_view section, std::u16string_view key)
{
    if (!flow_.config_.readOriginalSetting)
        return std::nullopt;
    try
    {
        return flow_.config_.readOriginalSetting(section, key);
    }
    catch (const std::exception& failure)
    {
        // An unreadable settings file counts as the key's absence.
        SessionLogPrintf("quests: setting not read: %s", failure.what());
        return std::nullopt;
    }
}

void WorldEntryFlow::QuestHost::writeSetting(std::u16string_view section, std::u16string_view key,
                                             const std::u16string& value)
{
    // Unlike in readSetting, an exception from the callback reaches the caller; without a callback
    // the value is dropped silently.
    if (flow_.config_.writeOriginalSetting)
        flow_.config_.writeOriginalSetting(section, key, value);
}

std::uint8_t WorldEntryFlow::QuestHost::sheetCurrentBag()
{
    return flow_.items_->currentBag();
}

bool WorldEntryFlow::QuestHost::openBlacksmithService(std::uint8_t service)
{
    return flow_.itemServices_->openFromNpc(service);
}

GuildModel* WorldEntryFlow::QuestHost::guildModel()
{
    // Points into the flow, which keeps ownership; null outside the world, so ask again instead of
    // storing it.
    return flow_.inWorld() ? &flow_.guild_.model : nullptr;
}

std::pair<int, std::string> WorldEntryFlow::QuestHost::filterWord(std::string_view text)
{
    // Built from the game data on first use, then kept in the flow for later calls.
    if (!flow_.chatFilter_)
        flow_.chatFilter_ = std::make_unique<ChatWordFilter>(flow_.config_.gameData);
    const WordFilterResult result = ApplyWordFilter(flow_.chatFilter_->filter(), text, true, false);
    return {result.kind, result.text};
}

std::uint32_t WorldEntryFlow::QuestHost::textCodePage()
{
    return GameCodePage();
}

void WorldEntryFlow::QuestHost::clearChatInput()
{
    flow_.chatLine_->closeChatInput();
}

} // namespace native
