#pragma once
// The one sentence a player reads when a record could not be fetched from the update server.

#include <cstdint>
#include <string>
#include <string_view>

namespace updater
{

// Chooses the sentence from the last request's status (0 when no answer came back) and, for
// status 0, the client's error text with its "(error <code>)" number. Never fails.
std::string DescribeTransferFailure(std::int32_t status, std::string_view error);

} // namespace updater
