#pragma once
// What the NPC dealings use of the running world: the world state, the game data's NPC and
// item tables, the message table and the chat, the own character, the bag window and the
// front end's modal box.

#include "client/app/world_entry_flow.h"
#include "client/world/game_text_lines.h"

namespace native
{

class WorldEntryFlow::TradeHost final : public NpcTradeHost
{
  public:
    explicit TradeHost(WorldEntryFlow& flow) : flow_(flow) {}

    WorldState* world() override;
    const NpcQuestData* npcQuestData() override;
    const ItemDefinitionMap* itemDefinitions() override;
    std::u16string messageText(std::uint32_t number) override;
    void chatLine(std::int32_t channel, const std::u16string& text) override;
    void playUiSound(std::int32_t slot) override;
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t width) override;
    NpcDescription wrapDescription(const std::u16string& text, std::int32_t width) override;
    std::array<float, 3> playerPosition() override;
    std::uint16_t currentMap() override;
    std::uint8_t playerSide() override;
    std::uint8_t playerFamily() override;
    std::uint8_t playerSex() override;
    std::array<std::int32_t, 2> viewportSize() override;
    bool sheetOpen() override;
    void openSheet() override;
    std::array<std::int32_t, 2> sheetOrigin() override;
    void moveSheet(std::int32_t x, std::int32_t y) override;
    bool sheetItemArea(std::int32_t x, std::int32_t y) override;
    std::optional<InventoryAddress> sheetCarriedItem() override;
    void endSheetCarry() override;
    bool showMessageBox(std::int32_t kind, const std::u16string& text) override;
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>& kinds) override;
    bool messageBoxUp() override;
    bool showNoticeBox(const std::u16string& text, bool replace) override;
    bool noticeBoxUp() override;
    void closeNoticeBox() override;
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t worldId) override;
    bool drawnNpcBusy(std::uint32_t worldId) override;
    bool ownActionHeld() override;
    bool wideValues() override;
    void markBagCellBusy(std::uint8_t bag, std::uint8_t cell, bool busy) override;
    void resetChatInput() override;
    bool portableStoreInUse() override;
    void storeOpened() override;
    void skillsReset() override;
    GuildModel* guildModel() override;
    void notifyBankWithdrawal(bool success) override;

    // The interface font's measure, made on first use: the font stays for the world's life.
    const GameTextMeasure& measure();

  private:
    WorldEntryFlow& flow_;
    GameTextMeasure measure_;
};

// The drawn width of game text in the font the interface draws its dialog texts with (the
// overlay's 13-pixel text font). Where that font cannot be set up nothing can be drawn in it
// either, and texts are measured at its average of 6 pixels a character.
GameTextMeasure MakeInterfaceTextMeasure();
// A text broken into lines of at most `width` in the measure's units: at any character, each
// line break of the text starting a new line.
std::vector<std::u16string> WrapWideGameText(const std::u16string& text, std::int32_t width,
                                             const GameTextMeasure& measure);
// A message-table text read with its markup (tags dropped, figure markers kept with their line
// and offset), measured with the given measure.
NpcDescription WrapWideDescription(const std::u16string& text, std::int32_t width,
                                   const GameTextMeasure& measure);

} // namespace native
