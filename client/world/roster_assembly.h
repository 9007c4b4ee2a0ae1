#pragma once
// Player characters put together from their slot records: the action graph of clips a
// character may play (its action table read once), its body parts or costume, hair and helmet,
// the items in its hands (an appearance item drawn in place of the real one), under one budget;
// the selection scene of the whole roster (the standing spot's ground, the screens' artwork,
// every occupied slot's character); and one character outside the selection screen for the
// world. Everything runs on the calling thread and touches only the scene it fills and the
// caches kept on the game data.

#include "client/net/character_slot_record.h"
#include "client/world/character_assembly.h"
#include "client/world/character_part_loading.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace native
{

class GameData;
class ItemDefinitionHandle;
class ParsedActionTable;
struct NearbyPlayer;

inline constexpr std::size_t kCharacterMotionLimit = 128;
inline constexpr std::uint64_t kCharacterAnimationByteBudget = 16777216;

// The action numbers a character always loads, in work-list order.
const std::vector<std::uint32_t>& CharacterRequiredActions();
// The optional actions for a main-hand item of `mainHandType` (0: none), in list order.
std::vector<std::uint32_t> CharacterOptionalActions(std::uint8_t mainHandType);

// Walks the action graph from the required actions and the optional ones the table can select,
// following continuations, and reads each distinct action's clip through `readClip` (which is
// given the clip's file name and returns its bytes). Throws "Character action graph exceeds 128
// motions", "Character action graph exceeds animation budget" (the file that passes 16 MiB is
// not parsed), the table's selection texts and the clip reader's. `animationBytes` receives the
// clip files' total.
std::map<std::uint32_t, CharacterMotion>
LoadCharacterActionGraph(const ParsedActionTable& table, std::uint8_t mainHandType,
                         const std::function<std::vector<std::uint8_t>(const std::string&)>& readClip,
                         std::uint64_t& animationBytes);

// One character of the scene from its slot record, standing on the selection spot at the
// ground height. Throws "Unsupported roster difficulty mode", "Unterminated roster display
// name", "Cannot decode original character display name", the action graph's texts, "Item
// attachment joint outside source character action", the budget's text and the readers'.
CharacterAssembly AssembleRosterCharacter(const GameData& data, CharacterScene& scene, ItemDefinitionHandle& items,
                                          const CharacterSlotRecord& record, float groundHeight);

// The scene of the roster; with the screen, the standing spot's ground and the screens' artwork
// too (without it the ground is 0). Throws "Character roster slot mismatch", "Invalid character
// ground sample", the world readers', the artwork loader's and the assembly's texts.
CharacterScene BuildCharacterScene(const GameData& data, const CharacterSlotRoster& roster, bool withScreen);
CharacterScene LoadCharacterSelectScene(const GameData& data, const CharacterSlotRoster& roster);

// The slot record of another player in view, from its appearance frame: its id, race, mode,
// hair, face, body size, class and sex (appearance bytes 7 to 13, in the order of the character
// record), the item type and id of each equipment place, its name (at most 19 bytes) and its
// cloak bytes.
CharacterSlotRecord NearbyPlayerSlotRecord(const NearbyPlayer& player);

// A scene holding the one character (slot 0) outside the selection screen. Throws "World
// character requires a real identity" for a record without a character id, and the scene's.
CharacterScene BuildWorldCharacter(const GameData& data, const CharacterSlotRecord& record);

} // namespace native
