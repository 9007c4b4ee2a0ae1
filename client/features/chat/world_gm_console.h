#pragma once
// The GM console's place in the chat submit: what it reads of the world for a line, and carrying
// out what a command leaves (requests queued, lines shown, echo lines kept until the server
// confirms).

#include "client/data/cooked/definition_records.h"
#include "client/features/chat/gm_console.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace native
{

class ChatState;
struct ChatContext;
struct NpcQuestData;
struct SlashCommandResult;
struct WorldState;
class WorldActors;

// What the console reads of the world beyond the chat for one line.
struct GmConsoleSources
{
    WorldState* world = nullptr;                // without it the console takes no line
    std::optional<std::uint32_t> targetMonster; // the chosen monster's id, when a monster is chosen
    const ItemDefinitionMap* items = nullptr;
    const std::vector<MonsterRecord>* monsters = nullptr;
    const WorldActors* actors = nullptr; // where a queried monster's figure faces, read under the world's lock
    // The NPC and quest table, asked only for a slash line (null when it could not be read).
    std::function<const NpcQuestData*()> npcQuestData;
};

// The console's turn at a submitted line; false when the line goes on as ordinary input (a command
// that hands its line on still has its output carried out). The command's requests and message
// lines join `submitted`, which sends and shows them in order; its own lines are shown at once,
// its watched name and echo lines kept in `chatState`; what it leaves the client to do is put in
// `clientAction`.
bool RunGmConsoleLine(std::string_view line, const GmConsoleSources& sources, ChatState& chatState,
                      const ChatContext& chat, std::int32_t unionRole, SlashCommandResult& submitted,
                      std::optional<GmClientAction>& clientAction);

} // namespace native
