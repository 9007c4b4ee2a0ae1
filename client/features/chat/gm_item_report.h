#pragma once
// The GM item query's report of one item definition: the facts its definition bytes hold, with
// labels from the message table (empty when missing). Game text.

#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/definition_records.h"

#include <cstdint>
#include <string>

namespace native
{

// type is the item's type code (the high byte of its key).
std::string FormatItemReport(std::uint8_t type, const ItemRecord& record, const MessageTable* messages);

// Whether the definition carries the random-item mark ('*' leading its stored name).
bool IsRandomItemDefinition(const ItemRecord& record);

} // namespace native
