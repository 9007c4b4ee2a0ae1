#include "client/app/world_quest_host.h"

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

} // namespace native
