#pragma once
// The chat box's part of the frame snapshot: what is visible of the chat state, already split
// into coloured pieces. The chat fills it once per frame; the chat box drawing reads only it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace native
{

struct ChatRowPiece
{
    std::u16string text;
    std::uint32_t colour = 0xFFFFFFFF; // ARGB
    bool gm = false;                   // spoken in the GM form: drawn twice, one pixel apart
    bool operator==(const ChatRowPiece&) const = default;
};

struct ChatRow
{
    std::int32_t y = 0; // relative to the box's top
    std::vector<ChatRowPiece> pieces;
    bool operator==(const ChatRow&) const = default;
};

// A pane's rows, shared with the chat box that keeps them until the pane changes.
using ChatRows = std::shared_ptr<const std::vector<ChatRow>>;

struct ChatAnnouncementView
{
    std::u16string text;
    std::uint32_t colour = 0xFFFFFFFF;
    float opacity = 0.0f;
    float offset = 0.0f; // in announcement slots
};

struct ChatBoxView
{
    bool visible = false;
    std::array<std::int32_t, 4> rect{0, 0, 5, 5}; // x, y, upper rows, lower rows
    bool showBackground = true;
    ChatRows upperRows; // newest first; none: no rows
    ChatRows lowerRows;
    std::uint32_t upperCount = 0;
    std::uint32_t lowerCount = 0;
    float upperScroll = 0.0f;
    float lowerScroll = 0.0f;
    bool inputOpen = false;
    std::u16string channelLabel;
    std::u16string inputText;
    bool caretVisible = false;
    std::int32_t inputState = 0; // 0 idle, 1 over the channel button, 2 channel button pressed
    bool channelMenuOpen = false;
    std::int32_t menuSelection = 0;
    std::array<std::u16string, 6> channelLabels;
    std::vector<ChatAnnouncementView> announcements; // oldest first
    std::int32_t popup = 0;                          // 0 none, 1 chat mode, 2 filter
    std::array<bool, 8> filter{true, true, true, true, true, true, true, true};
    std::int32_t channel = 0;
    bool alwaysShowBackground = true;
    std::int32_t closeState = 0; // 0 idle, 1 hovered, 2 pressed
    std::vector<std::u16string> tabNames;
    std::uint64_t currentTab = 0;
};

} // namespace native
