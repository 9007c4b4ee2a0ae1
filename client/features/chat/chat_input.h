#pragma once
// The chat input line: opened on one of six channels with the channel's prefix as its text,
// it takes the keyboard while open (so movement keys and hotkeys do not act), takes typed
// characters as game text up to 259 bytes and hands the finished line to the submit.

#include "client/features/chat/chat_commands.h"
#include "client/features/chat/item_links.h"

#include <cstdint>
#include <string>

namespace native
{

inline constexpr std::size_t kChatInputByteLimit = 259;

// An item link put into the input: its text exactly as inserted ('[' name ']') and its data.
struct PendingChatLink
{
    std::string visibleText;
    ItemLinkData data{};
};

struct ChatInputState
{
    bool open = false;
    std::string text; // prefix included
    std::int32_t menuSelection = 0;
    bool channelMenuOpen = false;
    bool channelButtonHover = false;
    bool channelButtonPressed = false;
    std::vector<PendingChatLink> pendingLinks; // in insertion order
};

// The modifier keys of the key message, left and right apart.
struct ChatKeyModifiers
{
    bool leftControl = false;
    bool leftAlt = false;
    bool leftShift = false;
    bool rightShift = false;
};

enum class ChatKeyKind : std::uint8_t
{
    Down, // WM_KEYDOWN and WM_SYSKEYDOWN
    Up,   // WM_KEYUP and WM_SYSKEYUP
};

struct ChatKeyOutcome
{
    bool handled = false;
    bool submit = false;          // Enter in the open input: the caller submits
    bool resetWorldInput = false; // the input opened from closed: the world's own input is cleared
};

// Replaces the text with the channel's prefix and opens the input; true when it was closed.
bool OpenChatInput(ChatInputState& input, ChatChannelState& channels, ChatChannel channel);
void ResetChatInput(ChatInputState& input);
// popupOpen: a chat box popup is shown, which Escape closes first (closePopup is set).
ChatKeyOutcome ChatBoxKeyDown(ChatInputState& input, ChatChannelState& channels, ChatKeyKind kind,
                              std::uint32_t virtualKey, bool wasDown, const ChatKeyModifiers& modifiers,
                              bool popupOpen = false, bool* closePopup = nullptr);
// The item windows' link action: opens the input on the current channel when it is closed and
// appends the link's text when the line stays below 260 bytes; true when it was appended.
bool InsertChatItemLink(ChatInputState& input, ChatChannelState& channels, PendingChatLink link);
// Puts each link's wire code behind its visible text, in order, from where the previous one
// ended; a link whose text is gone is dropped, and a code that would make the line longer than
// 127 bytes is left out (the name stays plain).
std::string InsertItemLinkCodes(std::string text, const std::vector<PendingChatLink>& links);
// One typed UTF-16 unit; control units are ignored and a character that does not fit is dropped.
void AppendChatChar(ChatInputState& input, char16_t unit);

} // namespace native
