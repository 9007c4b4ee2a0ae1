/*
 * Keeps message texts converted to game text and maps game numbers to message ids. A refill
 * converts a whole table at once, so a lookup just copies a stored string. The id functions return
 * numbers, which a caller can then look up as text.
 */
#include "client/ui/message_texts.h"

#include "client/foundation/game_text.h"

#include <array>

namespace native
{

std::string ClientMessageMap::messageText(std::uint32_t id) const
{
    // lower_bound gives the first id not below the wanted one, so the key must be compared too:
    // with 5 and 7 stored, asking for 6 lands on 7.
    const auto it = texts_.lower_bound(id);
    if (it != texts_.end() && it->first == id)
        return it->second;
    return "GetMsg Error " + std::to_string(id);
}

void ClientMessageMap::refill(const MessageTable& table)
{
    // Without the clear, ids the new table lacks would keep their old texts.
    texts_.clear();
    for (const auto& [id, text] : table)
        texts_[id] = WideToGameText(text);
}

namespace
{

// Indexed by map number; neighbouring maps that share a region share its name.
constexpr std::array<std::uint32_t, 86> kMapNameIds = {
    5068, 5069, 5070, 5071, 5071, 5072, 5072, 5073, 5073, 5096, // 0-9
    5096, 5096, 5097, 5097, 5097, 5098, 5098, 5098, 5074, 5099, // 10-19
    5100, 5101, 5101, 5102, 5102, 5103, 5104, 5104, 5105, 5106, // 20-29
    5107, 5108, 5109, 5110, 5111, 5112, 5113, 5428, 5429, 5430, // 30-39
    5430, 5431, 5419, 5375, 5376, 5378, 5379, 5380, 5405, 5405, // 40-49
    5406, 5407, 5407, 5408, 5408, 5409, 5409, 5410, 5411, 5412, // 50-59
    5413, 5414, 5415, 5416, 5432, 5433, 5433, 5434, 5425, 5426, // 60-69
    5427, 5435, 5436, 5548, 5549, 5540, 5541, 5542, 5543, 5544, // 70-79
    0,    5545, 5072, 5072, 5073, 5073,                         // 80-85
};

} // namespace

std::uint32_t MapNameMessageId(std::uint32_t mapNumber)
{
    // The bound check comes first, so any number from 86 up gives 0, as does the zero entry at 80.
    return mapNumber < kMapNameIds.size() ? kMapNameIds[mapNumber] : 0;
}

std::uint32_t ClassNameMessageId(bool secondSet, std::uint32_t classId)
{
    constexpr std::array<std::uint32_t, 6> kFirstSet = {5047, 5048, 5053, 5049, 5054, 5055};
    constexpr std::array<std::uint32_t, 6> kSecondSet = {5050, 5051, 5056, 5057, 5058, 5052};
    // Both sets have six entries, so one check covers both. Class 3, for example, gives 5049 from
    // the first set and 5057 from the second.
    if (classId >= kFirstSet.size())
        return 0;
    return secondSet ? kSecondSet[classId] : kFirstSet[classId];
}

std::uint32_t RequirementNameMessageId(std::uint8_t code)
{
    // There is no range check: codes run from 0 to 255, so the result lies between 470 and 725.
    return 470u + code;
}

} // namespace native
