#pragma once
// What the quests and the NPC services above the trade state use of the running world beyond
// the trade host: the own character's class and sex, the original-section settings and the
// bag shown in the inventory sheet.

#include "client/app/world_entry_flow.h"

namespace native
{

class WorldEntryFlow::QuestHost final : public QuestServicesHost
{
  public:
    explicit QuestHost(WorldEntryFlow& flow) : flow_(flow) {}

    std::uint8_t playerClassIndex() override;
    std::uint8_t playerSex() override;
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override;
    void writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override;
    std::uint8_t sheetCurrentBag() override;
    bool openBlacksmithService(std::uint8_t service) override;
    GuildModel* guildModel() override;
    std::pair<int, std::string> filterWord(std::string_view text) override;
    std::uint32_t textCodePage() override;
    void clearChatInput() override;

  private:
    WorldEntryFlow& flow_;
};

} // namespace native
