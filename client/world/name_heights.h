#pragma once
// How high above a model's feet its name is drawn: the model's height scaled by its size class
// for monsters, a few fixed cases for NPCs.

#include <cstdint>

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

} // namespace native
