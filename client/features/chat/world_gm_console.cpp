// The GM console's place in the chat submit: the context it reads, and carrying out what a
// command leaves (requests queued, lines shown, echo lines kept until the server confirms).

#include "client/features/chat/world_gm_console.h"

#include "client/data/cooked/table_records.h"
#include "client/features/chat/actor_labels.h"
#include "client/features/chat/chat_commands.h"
#include "client/features/chat/command_helpers.h"
#include "client/features/chat/gm_console.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
namespace
{

constexpr std::uint32_t kGmBuildVersion = 0x11122200;
constexpr std::size_t kGmOwnNameBytes = 21;

std::string GmPayloadHex(const WorldPacket& packet)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(packet.payload.size() * 2);
    for (const std::uint8_t byte : packet.payload)
    {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

} // namespace

bool RunGmConsoleLine(std::string_view line, const GmConsoleSources& sources, ChatState& chatState,
                      const ChatContext& chat, std::int32_t unionRole, SlashCommandResult& submitted,
                      std::optional<GmClientAction>& clientAction)
{
    if (line.empty() || !sources.world)
        return false;
    GmCommandContext context;
    const std::optional<std::uint32_t> targetMonster = sources.targetMonster;
    {
        std::lock_guard<std::mutex> lock(sources.world->mutex);
        context.authority = sources.world->authorityLevel;
        context.worldMap = sources.world->serverMapId;
    }
    context.ownName = chat.ownName.substr(0, std::min(chat.ownName.size(), kGmOwnNameBytes));
    if (!context.ownName.empty())
        context.ownNameIfKnown = context.ownName;
    context.messages = chat.messages;
    context.rememberedText = chatState.gmWatchedName;
    context.unionRole = unionRole;
    context.buildVersion = kGmBuildVersion;
    context.endsWithFinalConsonant = [](std::string_view text) { return EndsWithFinalConsonant(text); };
    std::map<std::uint16_t, std::string> itemNames;
    std::vector<std::string> monsterNames;
    std::vector<GmMonsterKind> monsterTable;
    std::map<std::uint16_t, std::string> questNames;
    std::map<std::uint32_t, std::string> npcNames;
    // Only slash lines need the names: the message-text aliases of the table take none.
    if (line.front() == '/')
    {
        if (sources.items)
        {
            for (const auto& [key, record] : *sources.items)
                itemNames.emplace(key, WideToGameText(record.displayName));
            context.itemTable = sources.items;
        }
        if (sources.monsters)
        {
            for (const auto& monster : *sources.monsters)
            {
                monsterNames.push_back(WideToGameText(monster.name));
                monsterTable.push_back(GmMonsterKind{monster.value1, monster.value2});
            }
        }
        if (const NpcQuestData* npcQuests = sources.npcQuestData ? sources.npcQuestData() : nullptr)
        {
            for (const auto& [key, npc] : npcQuests->npcs)
                npcNames.emplace(key, WideToGameText(npc.name));
            for (const QuestRecord& quest : npcQuests->quests)
                questNames.emplace(quest.questId, WideToGameText(quest.title));
            context.questNames = &questNames;
        }
        context.npcNames = &npcNames;
    }
    context.itemNames = &itemNames;
    context.monsterNames = &monsterNames;
    context.monsterTable = &monsterTable;
    context.nearbyMonster = [&sources, &chat](std::uint32_t id)
    {
        GmMonsterRecord record = FindGmMonsterRecord(chat, id);
        // Where its drawn figure faces and turns to, while the world draws it.
        if (record.found && sources.actors)
        {
            std::lock_guard<std::mutex> lock(sources.world->mutex);
            if (const std::optional<EntityModelPose> pose = sources.actors->monsterModelPose(id))
            {
                record.direction = pose->facing;
                record.turnDirection = sources.actors->monsterTurnDirection(id);
            }
        }
        return record;
    };
    if (targetMonster)
    {
        const GmMonsterRecord monster = FindGmMonsterRecord(chat, *targetMonster);
        if (monster.found)
        {
            context.targetMonsterId = monster.id;
            context.targetMonsterIndex = monster.type;
        }
    }

    // A command that hands its line on (a listing, a refusal that is also said) has its own
    // output carried out all the same; the caller then treats the line as no command's.
    GmCommandResult result = DispatchGmCommand(line, context);
    if (result.watchedName)
        chatState.gmWatchedName = *result.watchedName;
    for (std::string& echo : result.echoLines)
        chatState.gmPendingTexts.push_back(std::move(echo));
    // Requests and message lines join the submit's own, which sends and shows them in order.
    for (WorldPacket& packet : result.packets)
    {
        SessionLogPrintf("gm: request 0x%04X %s", packet.opcode, GmPayloadHex(packet).c_str());
        submitted.packets.push_back(std::move(packet));
    }
    for (const GmMessageLine& message : result.messageLines)
    {
        SessionLogPrintf("gm: message %u on channel %u", message.messageId, message.channel);
        submitted.messages.push_back(ChatQueuedMessage{message.messageId, message.channel, message.first, message.second});
    }
    for (const GmChatLine& shown : result.lines)
        AddChatLine(chatState, chat, shown.channel, shown.text);
    clientAction = std::move(result.clientAction);
    return result.handled;
}

} // namespace native
