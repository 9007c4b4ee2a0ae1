#pragma once
// Reader of the cooked message table.

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace native
{

using MessageTable = std::map<std::uint32_t, std::u16string>;

// NLOC "SMSG": message texts by message id.
MessageTable ReadCookedMessages(std::span<const std::uint8_t> bytes);

} // namespace native
