#pragma once
// The chat family of the world protocol: every chat frame the world server sends, decoded into a
// ChatRecord on the receive worker, and the chat and whisper requests the client sends. Most
// channels have two forms: the original 0x11xx frames and the 0xF1xx frames of a GM's speech.

#include "client/net/frames.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

// One decoded chat frame. kind: 0 Normal, 1 Whisper, 2 Trade, 3 Guild, 4 Party, 5 Yell, 6 server
// notice, 7 Area, 8 the 6606 notice, 9 speech of a nearby world entity named by its id.
struct ChatRecord
{
    std::uint32_t kind = 0;
    std::uint32_t senderId = 0;
    std::string senderName;
    bool outgoing = false;  // whispers: the player's own whisper echoed back
    bool gmForm = false;    // the frame was of the 0xF1xx form
    bool highlight = false; // kind 9: shown on the highlighted notice channel
    std::uint16_t messageNumber = 0; // kind 9: a message of the chat message table (0 = none)
    std::string text;
};

// The longest text a chat request carries (the length byte then holds at most 128).
inline constexpr std::size_t kChatSendTextLimit = 127;

bool IsChatOpcode(const WorldPacket& packet);
bool IsChatRefusalOpcode(const WorldPacket& packet);
// Short payloads read as 0 or empty; an opcode outside the chat family throws
// "Unsupported original chat opcode".
ChatRecord ApplyChatPacket(const WorldPacket& packet);
// kind 1 throws "Whispers use the original 1102 builder", kind 6 "Original 1108 messages are sent
// only by the server", any other unsupported kind "Unsupported original chat channel".
WorldPacket BuildChatPacket(std::uint32_t kind, std::string_view text, bool gm);
WorldPacket BuildWhisperPacket(std::string_view addressee, std::string_view text, bool gm);

} // namespace native
