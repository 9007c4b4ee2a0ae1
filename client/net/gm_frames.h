#pragma once
// The world server's answers to GM requests and its GM events: the result frame (one code per
// request), the twenty GM server message frames the chat turns into lines, and the authority
// update. Read on the receive worker.

#include "client/net/frames.h"

#include <cstdint>
#include <string>

namespace native
{

struct GmServerMessage
{
    std::uint32_t messageNumber = 0; // 0: show rawText
    std::uint8_t channel = 0;
    std::string bText; // replaces "<b>"
    std::string vText; // replaces "<v>"
    std::string rawText;
    bool sound = false; // the notice sound goes with the line
};

bool IsGmServerMessageOpcode(const WorldPacket& packet);
// Each throws for a frame of another opcode: "Not a GM server message frame", "Not a GM result
// frame", "Not an authority update frame". Short payloads read as 0 or empty.
GmServerMessage ReadGmServerMessage(const WorldPacket& packet);
std::uint16_t ReadGmResultCode(const WorldPacket& packet);
std::uint8_t ReadAuthorityUpdate(const WorldPacket& packet);

} // namespace native
