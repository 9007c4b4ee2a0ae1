// Fuzz target for the routing of world frames: every frame the receive worker takes from the
// session goes through the payload readers into the world state's queues, the way a running
// world session hands them over, and the frame's consumers (chat, skill frames, combat, NPC
// services, auction house, reward windows) take what was queued.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"
#include "tools/fuzz/fuzz_world_hosts.h"

#include "client/features/chat/chat_state.h"
#include "client/features/chat/item_links.h"
#include "client/features/trade/auction_house.h"
#include "client/foundation/game_text.h"
#include "client/net/chat_frames.h"
#include "client/net/gm_frames.h"
#include "client/net/notice_frames.h"
#include "client/ui/character_appearance.h"
#include "client/world/combat_events.h"
#include "client/world/entity_queries.h"
#include "client/world/nearby_players.h"
#include "client/world/skill_effects.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <algorithm>
#include <cstdlib>

namespace fuzz
{

namespace
{
constexpr std::uint32_t kFuzzWorldRoutingTargetsOwnId = 77;

void AppendFuzzWorldFrame(Bytes& seed, const native::WorldPacket& packet)
{
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}
} // namespace

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input), all
// little-endian. A frame routing rejects ends the session, as it does in the worker. After every
// frame the consumers run once, as the world frame runs them; their own refusals are expected.
void FuzzWorldRouting(std::span<const std::uint8_t> input)
{
    native::testing::ScriptedWorldSession session;
    session.ownId = kFuzzWorldRoutingTargetsOwnId;
    FuzzNpcTradeHost host(kFuzzWorldRoutingTargetsOwnId);
    native::WorldState& state = *host.world();
    const native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, state, social, kFuzzWorldRoutingTargetsOwnId, 0};

    native::NpcTrade trade(host);
    trade.startNpcInteraction(8100);
    native::AuctionHouse auctions(host);
    auctions.open(1024, 768);
    FuzzRewardHost rewardHost(&state);
    native::ShopRewards rewards(rewardHost);
    rewards.toggleRewardCenter();
    rewards.toggleLootWheel();
    native::RaraVivWindow raraViv(rewardHost);
    raraViv.toggleRaraViv();
    native::RotationGiveWindow rotation(rewardHost);
    native::ChatState chat;
    native::ChatContext chatContext;
    chatContext.world = &state;
    chatContext.ownName = "Own";
    chatContext.ownLoaded = true;
    chatContext.tick = [&rewardHost] { return static_cast<std::uint32_t>(rewardHost.now); };
    chatContext.nanos = [&rewardHost] { return rewardHost.now * 1000000; };
    native::SkillEffects skillEffects;
    native::WorldCombat combat;
    native::WorldView view(state);

    const auto consume = [&]
    {
        TryReader([&] { trade.updateNpcServices(); });
        TryReader([&] { auctions.drainReplies(); });
        TryReader([&] { auctions.updatePriceHistory(); });
        TryReader([&] { rewards.update(); });
        TryReader([&] { raraViv.updateRaraViv(); });
        TryReader([&] { rotation.updateRotationGiveWindow(); });
        TryReader([&] { native::PostFastModeNotices(chat, chatContext); });
        TryReader([&] { native::UpdateChatBox(chat, chatContext); });
        TryReader([&] { skillEffects.DrainSkillFrames(view, nullptr); });
        TryReader([&] { combat.StepWorldCombat(view, rewardHost.now); });
        std::lock_guard lock(state.mutex);
        state.outgoingPackets.clear();
        rewardHost.now += 700;
    };
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::RouteWorldPacket(std::move(packet), context) == native::RouteOutcome::EndWorker)
        {
            return;
        }
        consume();
    }
}

std::vector<Bytes> WorldRoutingSeeds()
{
    std::vector<Bytes> seeds;
    for (std::uint32_t count : {8u, 40u, 200u})
    {
        Bytes seed;
        for (const native::WorldPacket& packet : realm::MixedWorldBurst(kFuzzWorldRoutingTargetsOwnId, count))
        {
            AppendFuzzWorldFrame(seed, packet);
        }
        seeds.push_back(std::move(seed));
    }
    // The feature announcement and a companion answer naming the own companion, as the test
    // realm sends them.
    Bytes companions;
    AppendFuzzWorldFrame(companions, {0xFE12, {255, 0x40, 0x00, 0, 0, 0, 0}});
    AppendFuzzWorldFrame(companions, {0xFE41, {0, 0xA2, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x93, 0x04, 0}});
    seeds.push_back(std::move(companions));
    // A player in view and the tag it wears, and the own tag.
    Bytes tags;
    for (const native::WorldPacket& packet : realm::ActorWorldScene(kFuzzWorldRoutingTargetsOwnId, 2, false, 0, 0, 0))
        AppendFuzzWorldFrame(tags, packet);
    AppendFuzzWorldFrame(tags, realm::PlayerTagFrame(9001, "Warden", 0x0040C0FF));
    AppendFuzzWorldFrame(tags, realm::PlayerTagFrame(kFuzzWorldRoutingTargetsOwnId, "Keeper", 0));
    AppendFuzzWorldFrame(tags, realm::AppearanceShortsFrame(9001, 2, 1001));
    AppendFuzzWorldFrame(tags, realm::AppearanceShortsFrame(kFuzzWorldRoutingTargetsOwnId, 1));
    AppendFuzzWorldFrame(tags, realm::PlayerLooksFrame(9001, {{1, {0x01283CB4u, 0, 0}}, {14, {0x01FF0000u, 0x0100FF00u, 0}}}));
    seeds.push_back(std::move(tags));
    Bytes inventory;
    realm::RealmInventory items;
    AppendFuzzWorldFrame(inventory, items.frame());
    for (const native::WorldPacket& packet : items.periodFrames())
        AppendFuzzWorldFrame(inventory, packet);
    for (const std::vector<std::uint8_t>& request : {std::vector<std::uint8_t>{1, 0, 1, 5}, {0, 5, 1, 6}})
        AppendFuzzWorldFrame(inventory, *items.move(request));
    AppendFuzzWorldFrame(inventory, *items.drop({1, 5, 2}));
    for (const native::WorldPacket& packet : items.markFrames())
        AppendFuzzWorldFrame(inventory, packet);
    for (const native::WorldPacket& request :
         {native::WorldPacket{0xFE07, {1, 5, 1}}, {0xFE0C, {1, 5, 2}}, {0xFE0F, {}}, {0xFE11, {1}}})
        AppendFuzzWorldFrame(inventory, *items.answer(request));
    seeds.push_back(std::move(inventory));
    // The frames of the newer families as their own targets' writers give them (a leading
    // flag byte taken off), so routing hands them on to their consumers.
    for (const std::string_view family : {"reward_frames", "raraviv_frames", "rotation_give_frames", "auction_replies",
                                          "item_mall_frames", "world_duel_frames", "world_guild_frames", "claim_frames",
                                          "gambling_replies", "chat_frames", "gm_frames", "notice_frames"})
        for (Bytes& seed : SeedsFor(family))
            seeds.push_back(std::move(seed));
    for (const std::string_view family : {"world_skill_frames", "world_event_frames", "ground_drop_frames", "npc_replies"})
        for (const Bytes& seed : SeedsFor(family))
            if (!seed.empty())
                seeds.emplace_back(seed.begin() + 1, seed.end());
    return seeds;
}

// Input: the payload of an equipment looks frame (0xFE18), applied to a player in view the way
// routing applies it. Every colour kept must be empty or marked, on a worn place.
void FuzzEquipmentLooks(std::span<const std::uint8_t> input)
{
    const std::vector<std::uint8_t> payload(input.begin(), input.end());
    const std::optional<native::EquipmentLooksFrame> looks = native::ParseEquipmentLooks(payload);
    if (!looks)
        return;
    if (payload.size() != 5 + native::kEquipmentLookEntryBytes * payload[4])
        std::abort();
    native::NearbyPlayerTable table;
    table.characters[looks->id].id = looks->id;
    table.setEquipmentLooks(*looks);
    const native::NearbyPlayer& player = table.characters.at(looks->id);
    for (std::size_t place = 0; place < player.equipmentLooks.size(); ++place)
        for (const std::uint32_t word : player.equipmentLooks[place])
            if (word != 0 && ((word >> 24) != 1 || (place > 6 && (place < 13 || place > 15))))
                std::abort();
}

// Input: a character record (0xFE57) as the character screens read it. A record that reads
// fills its equipment list exactly, and it keeps the dyes of worn places only, as 0xFE18 does.
void FuzzCharacterRecord(std::span<const std::uint8_t> input)
{
    std::string error;
    const std::optional<native::CharacterAppearance> record = native::ParseCharacterAppearance(input, &error);
    if (!record)
    {
        if (error.empty())
            std::abort();
        return;
    }
    // The list starts at byte 30, its count at byte 29.
    if (input.size() != 30 + native::kEquipmentEntryBytes * input[29])
        std::abort();
    (void)record->modelByte();
    const auto colours = native::EquipmentDyeColours(*record);
    for (std::size_t place = 0; place < colours.size(); ++place)
        for (const std::uint32_t word : colours[place])
            if (word != 0 && ((word >> 24) != 1 || (place > 6 && (place < 13 || place > 15))))
                std::abort();
}

std::vector<Bytes> CharacterRecordSeeds()
{
    realm::RealmCharacter plain;
    plain.id = 9001;
    realm::RealmCharacter dyed = plain;
    dyed.id = 9002;
    dyed.classId = 3;
    dyed.dyes[0] = {0x01FF0000u, 0x0100FF00u, 0x010000FFu};
    dyed.dyes[7] = {0x01FFFFFFu, 0, 0};
    dyed.dyes[15] = {0x01283CB4u, 0, 0};
    return {realm::CharacterRecord(plain), realm::CharacterRecord(dyed)};
}

std::vector<Bytes> EquipmentLooksSeeds()
{
    std::vector<Bytes> seeds;
    for (const native::WorldPacket& packet :
         {realm::PlayerLooksFrame(9001, {{1, {0x01283CB4u, 0, 0}}}),
          realm::PlayerLooksFrame(9002, {{0, {0x01FF0000u, 0x0100FF00u, 0x010000FFu}}, {7, {0x01FFFFFFu, 0, 0}},
                                         {15, {0x02000000u, 0, 0}}}),
          realm::PlayerLooksFrame(9003, {})})
        seeds.push_back(packet.payload);
    return seeds;
}

// Input: frames as for world_routing. Each chat frame is decoded the way the receive worker
// decodes it; what the record holds must go out again through the chat builders.
void FuzzChatFrames(std::span<const std::uint8_t> input)
{
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (!native::IsChatOpcode(packet))
        {
            continue;
        }
        const native::ChatRecord record = native::ApplyChatPacket(packet);
        if (record.kind == 1)
        {
            (void)native::BuildWhisperPacket(record.senderName, record.text, record.gmForm);
        }
        else if (record.kind != 6 && record.kind != 9)
        {
            (void)native::BuildChatPacket(record.kind, record.text, record.gmForm);
        }
    }
}

std::vector<Bytes> ChatFrameSeeds()
{
    Bytes scene;
    for (const native::WorldPacket& packet : realm::ChatWorldScene(4))
    {
        AppendFuzzWorldFrame(scene, packet);
    }
    Bytes built;
    for (std::uint32_t kind : {0u, 2u, 3u, 4u, 5u, 7u, 8u})
    {
        AppendFuzzWorldFrame(built, native::BuildChatPacket(kind, "a line of chat", kind % 2 == 0));
    }
    AppendFuzzWorldFrame(built, native::BuildWhisperPacket("Somebody", "psst", false));
    AppendFuzzWorldFrame(built, {0x110A, {1, 0, 0, 0, 12, 0}});
    AppendFuzzWorldFrame(built, {0x1109, {1, 1, 0, 0, 0, 200, 'x'}});
    return {scene, built};
}

// Input: a received chat text. Its links are cut out the way the chat cuts them; the rest is
// split into rows of a few characters and each row into plain and link pieces, which must give
// the row back whole.
void FuzzItemLinks(std::span<const std::uint8_t> input)
{
    std::string text(input.begin(), input.end());
    const std::vector<native::ItemLink> links = native::ParseItemLinks(text);
    std::vector<native::LinkToken> tokens;
    for (const native::ItemLink& link : links)
        tokens.push_back({native::GameTextToWide(link.displayText), link.type});
    const std::u16string wide = native::GameTextToWide(text);
    for (std::size_t at = 0; at < wide.size(); at += 9)
    {
        const std::u16string_view row = std::u16string_view(wide).substr(at, 9);
        std::u16string joined;
        for (const native::LinkSegment& segment : native::SplitLinkSegments(row, tokens))
            joined += segment.text;
        if (joined != row)
            std::abort();
    }
}

std::vector<Bytes> ItemLinkSeeds()
{
    native::ItemLinkItem item;
    item.type = 3;
    item.typeId = 12;
    item.quality = 500;
    item.gems = {1, 0, 0, 0, 0, 9};
    std::copy_n("20261214", 8, item.craft.begin());
    auto bytesOf = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    return {bytesOf("buy my [Sword]" + native::EncodeItemLink(item) + " now"),
            bytesOf("[A]{1.1.1.1.1.1.1.1.1.} and [B]{0.1} [C]" + native::EncodeItemLink(item)),
            bytesOf("]{}[]{1.2.3.4.5.6.7.8.9.10}")};
}

// Input: frames as for world_routing; each notice frame goes through the reader the world
// update uses for it.
void FuzzNoticeFrames(std::span<const std::uint8_t> input)
{
    std::vector<native::NamedValueEntry> entries = {{"Gold", "", 0}, {"", "", 0}};
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (!native::IsWorldNoticeOpcode(packet))
        {
            continue;
        }
        switch (packet.opcode)
        {
        case 0x0224: (void)native::ReadPromptAnswer(packet); break;
        case 0x0404: (void)native::SplitGameTime(native::ReadPromptAnswer(packet).characterId); break;
        case 0x110B: (void)native::ReadEntityNameNotice(packet); break;
        case 0xB105: (void)native::FormatMinutesSeconds(native::ReadPromptAnswer(packet).characterId); break;
        case 0xB106: (void)native::ApplyNamedValueList(entries, packet); break;
        case 0xF106: (void)native::ReadEventNotice(packet); break;
        default: break;
        }
    }
}

// Input: frames as for world_routing; each GM frame goes through its reader.
void FuzzGmFrames(std::span<const std::uint8_t> input)
{
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::IsGmServerMessageOpcode(packet))
            (void)native::ReadGmServerMessage(packet);
        else if (packet.opcode == 0xF501)
            (void)native::ReadGmResultCode(packet);
        else if (packet.opcode == 0xF601)
            (void)native::ReadAuthorityUpdate(packet);
        else if (native::IsGmCommandTextFrame(packet))
            (void)native::GmCommandTextOf(packet);
        else if (native::IsGmStatFieldFrame(packet))
        {
            native::PlayerStatus status;
            for (const bool wide : {false, true})
                (void)native::ApplyGmStatField(status, native::ReadGmStatField(packet), wide);
        }
        else if (packet.opcode == 0xF901)
        {
            // Every item and socket is known, so every record is formatted.
            const native::GmReportItemLookup items = [](std::uint8_t type, std::uint8_t number)
            { return std::optional<native::GmReportItem>(native::GmReportItem{std::string(type % 40, 'n'), number, type}); };
            const native::GmReportMessageLookup labels = [](std::uint32_t id) { return std::to_string(id); };
            for (const bool wide : {false, true})
                (void)native::FormatGmCharacterReport(packet, labels, items, wide);
        }
    }
}

std::vector<Bytes> GmFrameSeeds()
{
    Bytes scene;
    for (const native::WorldPacket& packet : realm::ChatWorldScene(4))
    {
        if (native::IsGmServerMessageOpcode(packet) || packet.opcode == 0xF501)
        {
            AppendFuzzWorldFrame(scene, packet);
        }
    }
    Bytes built;
    for (std::uint16_t op : {0xF204, 0xF602, 0xF70A, 0xF805, 0xF802, 0xFA07, 0xFA0D, 0xFA10})
    {
        AppendFuzzWorldFrame(built, {op, {30, 0, 'x', 0}});
    }
    AppendFuzzWorldFrame(built, {0xF601, {0x32}});
    AppendFuzzWorldFrame(built, {0xF603, {7, 'r', 'e', 'l', 'o', 'a', 'd', 0}});
    for (const bool wide : {false, true})
        for (const std::uint16_t request : {0xF901, 0xF802})
            for (const native::WorldPacket& answer : realm::RealmGmAnswers({request, {'B', 'o', 'b'}}, wide))
                AppendFuzzWorldFrame(built, answer);
    for (const std::uint8_t field : {1, 2, 5, 12, 18})
    {
        native::WorldPacket set{0xF701, {field, 0x78, 0x56, 0x34, 0x12, 'A', 'r', 'i', 'a', 0}};
        for (const native::WorldPacket& answer : realm::RealmGmAnswers(set, false))
            AppendFuzzWorldFrame(built, answer);
    }
    AppendFuzzWorldFrame(built, {0xF501, {0x05, 0xFA}});
    return {scene, built};
}

std::vector<Bytes> NoticeFrameSeeds()
{
    Bytes scene;
    for (const native::WorldPacket& packet : realm::ChatWorldScene(4))
    {
        if (native::IsWorldNoticeOpcode(packet))
        {
            AppendFuzzWorldFrame(scene, packet);
        }
    }
    Bytes built;
    AppendFuzzWorldFrame(built, native::BuildPromptAnswer(false));
    std::vector<std::uint8_t> values{2};
    values.resize(1 + 2 * 76, 0);
    values[1] = 'G', values[2] = 'o', values[3] = 'l', values[4] = 'd';
    AppendFuzzWorldFrame(built, {0xB106, values});
    std::vector<std::uint8_t> name{1, 0, 0, 0, 'N', 'a', 'm', 'e'};
    AppendFuzzWorldFrame(built, {0x110B, name});
    return {scene, built};
}

} // namespace fuzz
