// Fuzz target for the quest and NPC service replies: the quest lists, acceptances, hand-ins,
// information, repairs and the blacksmith's value go onto the NPC reply queue and are drained
// as a running world does, with the quest services above the trade state and an open
// interaction with a quest keeper.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/features/quests/quest_services.h"
#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

namespace fuzz
{

namespace
{

class FuzzQuestHost final : public native::NpcTradeHost, public native::QuestServicesHost
{
  public:
    FuzzQuestHost()
    {
        native::PlayerStatus status;
        status.characterId = 1;
        status.level = 10;
        status.money = 5000;
        world_ = native::MakeWorldState(1, status, native::AuthoritativeInventory{});
        native::NearbyEntity npc;
        npc.kind = native::kEntityNpc;
        npc.id = 8100;
        npc.spawnFlags = 1;
        npc.type = 1;
        world_->nearbyEntities.entities[{native::kEntityNpc, 8100}] = npc;
        native::NpcRecord keeper;
        keeper.type = 1;
        keeper.number = 1;
        keeper.offeredQuests = {1, 2};
        keeper.finishedQuests = {1, 2};
        data_.npcs[1u << 16 | 1] = keeper;
        for (std::uint16_t q = 1; q <= 2; ++q)
        {
            native::QuestRecord quest;
            quest.maxLevel = 99;
            quest.results[0].nextQuest = static_cast<std::uint16_t>(q + 1);
            quest.results[0].rewardItems[0] = {1, 1, 1};
            quest.results[0].text = u"Done <b>";
            data_.quests.push_back(quest);
        }
        native::ItemDefinition item;
        item.displayName = u"Item";
        item.rawRecord.assign(134, 1);
        items_[0x0101] = item;
    }
    native::WorldState* world() override { return world_.get(); }
    void markBagCellBusy(std::uint8_t, std::uint8_t, bool) override {}
    void resetChatInput() override {}
    const native::NpcQuestData* npcQuestData() override { return &data_; }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items_; }
    std::u16string messageText(std::uint32_t) override { return u"<i> <b> <v>"; }
    void chatLine(std::int32_t, const std::u16string&) override {}
    void playUiSound(std::int32_t) override {}
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t) override { return {text}; }
    std::array<float, 3> playerPosition() override { return {0.0f, 0.0f, 1.0f}; }
    std::uint16_t currentMap() override { return 3; }
    std::uint8_t playerSide() override { return 0; }
    std::uint8_t playerFamily() override { return 0; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    bool sheetOpen() override { return true; }
    void openSheet() override {}
    std::array<std::int32_t, 2> sheetOrigin() override { return {500, 40}; }
    bool sheetItemArea(std::int32_t, std::int32_t) override { return true; }
    std::optional<native::InventoryAddress> sheetCarriedItem() override { return std::nullopt; }
    void endSheetCarry() override {}
    bool showMessageBox(std::int32_t, const std::u16string&) override { return false; }
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>&) override {}
    bool messageBoxUp() override { return false; }
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t) override { return std::nullopt; }
    bool drawnNpcBusy(std::uint32_t) override { return false; }
    bool wideValues() override { return wide; }
    std::uint8_t playerClassIndex() override { return 0; }
    std::uint8_t playerSex() override { return 0; }
    std::optional<std::u16string> readSetting(std::u16string_view, std::u16string_view) override { return std::nullopt; }
    void writeSetting(std::u16string_view, std::u16string_view, const std::u16string&) override {}
    std::uint8_t sheetCurrentBag() override { return 1; }

    bool wide = false;

  private:
    std::shared_ptr<native::WorldState> world_;
    native::NpcQuestData data_;
    native::ItemDefinitionMap items_;
};

void AppendFuzzQuestFrame(Bytes& seed, const native::WorldPacket& packet)
{
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: a first byte (bit 0: four-byte values), then world frames; every frame goes onto the
// NPC reply queue and one drain handles them all; the windows they opened are then viewed.
void FuzzQuestReplies(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    FuzzQuestHost host;
    host.wide = (input[0] & 1) != 0;
    input = input.subspan(1);
    native::NpcTrade trade(host);
    native::QuestServices services(trade, host, host);
    trade.setServiceExtension(&services);
    trade.startNpcInteraction(8100);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
        host.world()->npcServicePackets.push_back(packet);
    trade.updateNpcServices();
    (void)services.view(0, 0);
    services.toggleQuestJournal();
    (void)services.view(0, 0);
}

std::vector<Bytes> QuestSeeds(std::string_view target)
{
    if (target != "quest_replies")
        return {};
    // What the realm answers: a quest list, an acceptance, a hand-in of each demo quest, an
    // information reply, a repair of everything worn and the blacksmith's value.
    Bytes seed{0};
    AppendFuzzQuestFrame(seed, {0x0901, {2, 1, 0, 5, 0, 1, 2, 3, 2, 0, 0, 0, 0, 0, 0}});
    AppendFuzzQuestFrame(seed, {0x0902, {0xA4, 0x1F, 0, 0, 1, 0}});
    AppendFuzzQuestFrame(seed, {0x0905, {1, 0, 2, 9}});
    AppendFuzzQuestFrame(seed, realm::RealmQuestCompletion(8100, 1));
    AppendFuzzQuestFrame(seed, realm::RealmQuestCompletion(8100, 2));
    AppendFuzzQuestFrame(seed, {0x0906, {1, 1, 0, 1}});
    AppendFuzzQuestFrame(seed, {0x0907, {2, 0}});
    AppendFuzzQuestFrame(seed, {0x0909, {1, 0}});
    AppendFuzzQuestFrame(seed, {0x0554, {255, 255, 0x10, 0x27, 0, 0}});
    AppendFuzzQuestFrame(seed, {0x0554, {1, 3, 0x10}});
    AppendFuzzQuestFrame(seed, {0x0555, {0xE8, 0x03}});
    Bytes wide{1};
    AppendFuzzQuestFrame(wide, {0x0555, {0xE8, 0x03, 0, 0}});
    AppendFuzzQuestFrame(wide, {0x0903, {}});
    return {seed, wide};
}

} // namespace fuzz
