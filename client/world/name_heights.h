#pragma once
// How high above a model's feet its name is drawn: the model's height scaled by its size class
// for monsters, a few fixed cases for NPCs.

#include <cstdint>
#include <string_view>

namespace native
{

// The scale of a model's size class: 0.6, 1.0, 1.3, 1.6, 2.0, 5.0, 0.4, 2.5, 3.0, 3.5, 4.0 and
// 4.5 for classes 0..11, 1.0 for 12..100, (class - 100) x 0.01 above.
float ModelSizeScale(std::uint8_t sizeClass);
// scale(class) x height + 0.2. Throws "Original monster model name-height parameter is invalid"
// for a height that is not finite, negative or above 10000.
float MonsterNameHeight(float modelHeight, std::uint8_t sizeClass);
// 3.5 for NPC 55 (the model-free one); otherwise the height + 0.3, scaled by 0.2 for type 7
// with model 541, 542 or 543 and by 0.5 for type 12. Throws "Original NPC model name-height
// parameter is invalid" for a height that is not finite, negative or above 10000.
float NpcNameHeight(std::uint32_t npcId, std::uint32_t npcType, std::uint32_t modelId, float modelHeight);

// The colour of a player's level text by its gap to the own level: dark red 6 and more above,
// orange 4-5, yellow 2-3, white within 1, greys below. Throws "Original player level is outside
// its signed comparison range" for an own level above 2^31 - 1.
std::uint32_t PlayerLevelColour(std::uint32_t level, std::uint32_t ownLevel);

// What a player's nameplate colour depends on.
struct NameplateRelation
{
    std::uint8_t special = 0;
    std::uint8_t listed = 0; // a member of the own party
    std::uint8_t sameSide = 0;
    std::uint8_t friendly = 0;
    std::uint8_t state = 0;
    std::uint8_t engagedOpponent = 0;
    std::uint8_t hostile = 0;
};
// Yellow for states 4-6; red for an opponent or a hostile player; else blue (special), green
// (listed) or white, white turning red when neither friendly nor of the own side.
std::uint32_t NameplateColor(const NameplateRelation& relation);

// Small display values of the world screen.
// 0 for 0, 1 for 1, 2 for any other byte.
std::uint8_t ClassOfFlagByte(std::uint8_t value);
// In a group (either flag): 1 for a member who is not the leader and has the flag, else 2;
// alone, the class of the solo value.
std::uint8_t GroupRole(bool inGroup, bool inSecondGroup, std::uint32_t leaderId, bool flag, std::uint32_t ownId,
                       std::uint8_t soloValue);
// The value of the last two characters of a 20-character text when both are digits and the
// value is below 50; 0 for every other text.
std::uint8_t TrailingTwoDigitValue(std::u16string_view text);
// phase + 2 x step, back to 0 once above 1.
float PulseStep(float phase, float step);

} // namespace native
