// The chat input line's keys and typed characters.

#include "client/features/chat/chat_input.h"

#include "client/foundation/game_text.h"

namespace native
{
namespace
{

constexpr std::uint32_t kChatKeyEnter = 0x0D;
constexpr std::uint32_t kChatKeyEscape = 0x1B;
constexpr std::uint32_t kChatKeyBackspace = 0x08;
constexpr std::uint32_t kChatKeyZ = 0x5A;

} // namespace

bool OpenChatInput(ChatInputState& input, ChatChannelState& channels, ChatChannel channel)
{
    const bool wasClosed = !input.open;
    // Must come before ChatChannelPrefix, which reads the channel from this state. Pending links
    // are kept although their text is replaced; InsertItemLinkCodes later skips those it cannot
    // find.
    channels.channel = channel;
    input.text = ChatChannelPrefix(channels);
    input.open = true;
    return wasClosed;
}

void ResetChatInput(ChatInputState& input)
{
    // menuSelection survives a reset, so the next Escape can still find a channel selected and
    // reopen the input on Normal.
    input.open = false;
    input.text.clear();
    input.channelMenuOpen = false;
    input.channelButtonPressed = false;
    input.pendingLinks.clear();
}

bool InsertChatItemLink(ChatInputState& input, ChatChannelState& channels, PendingChatLink link)
{
    if (!input.open)
        OpenChatInput(input, channels, channels.channel);
    // 252 + 7 = 259 bytes still fits, 255 + 7 = 262 does not. The input has already been opened by
    // then, so it stays open after a refusal.
    if (input.text.size() + link.visibleText.size() >= 260)
        return false;
    input.text += link.visibleText;
    input.pendingLinks.push_back(std::move(link));
    return true;
}

std::string InsertItemLinkCodes(std::string text, const std::vector<PendingChatLink>& links)
{
    std::size_t pos = 0;
    for (const PendingChatLink& link : links)
    {
        // Searching from pos keeps two links with the same name apart: the second cannot match the
        // first one's text again.
        const std::size_t found = link.visibleText.empty() ? pos : text.find(link.visibleText, pos);
        if (found == std::string::npos)
            continue;
        pos = found + link.visibleText.size();
        const std::string code = EncodeItemLink(ItemLinkItemFromData(link.data));
        // pos already stands behind the name, so when a code is left out the next link is still
        // searched from the right place, and a shorter code may still fit.
        if (text.size() + code.size() <= 127)
        {
            text.insert(pos, code);
            pos += code.size();
        }
    }
    return text;
}

ChatKeyOutcome ChatBoxKeyDown(ChatInputState& input, ChatChannelState& channels, ChatKeyKind kind,
                              std::uint32_t virtualKey, bool wasDown, const ChatKeyModifiers& modifiers,
                              bool popupOpen, bool* closePopup)
{
    ChatKeyOutcome outcome;
    if (kind == ChatKeyKind::Up)
    {
        outcome.handled = input.open;
        return outcome;
    }
    const auto open = [&](std::int32_t selection, ChatChannel channel)
    {
        // -1 leaves the menu selection alone, for a plain Enter that reopens the current channel.
        if (selection >= 0)
            input.menuSelection = selection;
        outcome.resetWorldInput = OpenChatInput(input, channels, channel);
        outcome.handled = true;
    };
    switch (virtualKey)
    {
    case kChatKeyEnter:
        // Holding Enter must not submit and reopen over and over.
        if (wasDown)
        {
            outcome.handled = true;
            return outcome;
        }
        // With several modifiers held the first match wins. These shortcuts also act on an open
        // input and replace what was typed with the new prefix.
        if (modifiers.leftControl)
            open(2, ChatChannel::Party);
        else if (modifiers.leftAlt)
            open(3, ChatChannel::Guild);
        else if (modifiers.leftShift)
            open(4, ChatChannel::Trade);
        else if (modifiers.rightShift)
            open(5, ChatChannel::Area);
        else if (input.open)
        {
            outcome.submit = true;
            outcome.handled = true;
        }
        else
            open(-1, channels.channel);
        return outcome;
    case kChatKeyZ:
        // In an open input Z is only swallowed here; its letter arrives through AppendChatChar.
        if (!input.open && modifiers.leftShift)
        {
            open(1, ChatChannel::Whisper);
            return outcome;
        }
        break;
    case kChatKeyEscape:
        // Escape works in steps: it first returns to Normal, even from a closed input, and only a
        // later press closes the popup or the input.
        if (input.menuSelection != 0)
        {
            open(0, ChatChannel::Normal);
            return outcome;
        }
        if (input.open || popupOpen)
        {
            if (popupOpen && closePopup)
                *closePopup = true;
            else
                ResetChatInput(input);
            outcome.handled = true;
            return outcome;
        }
        break;
    case kChatKeyBackspace:
        if (input.open && !input.text.empty())
            input.text.resize(GameTextLastCharStart(input.text));
        break;
    default: break;
    }
    outcome.handled = input.open;
    return outcome;
}

void AppendChatChar(ChatInputState& input, char16_t unit)
{
    // Windows also delivers Enter and Backspace as characters (0x0D, 0x08), which would otherwise
    // end up in the text.
    if (unit < 0x20 || unit == 0x7F)
        return;
    const std::string piece = WideToGameText(std::u16string_view(&unit, 1));
    if (!piece.empty() && input.text.size() + piece.size() <= kChatInputByteLimit)
        input.text += piece;
}

} // namespace native
