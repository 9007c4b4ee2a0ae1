#pragma once
// The chat box of the world screen: a 350-pixel-wide box at the lower left with a tab strip, a
// system pane, a conversation pane, the input line and three small buttons. This file keeps its
// geometry and persistent view settings (place, pane sizes, tabs and their filters), the pointer
// state of its scrollbars, buttons and popups, the mouse handlers that hit-test its fixed regions,
// and the per-frame view the drawing reads. Main thread only.

#include "client/features/chat/chat_input.h"
#include "client/features/chat/chat_log.h"
#include "client/features/chat/chat_state.h"
#include "client/features/chat/item_links.h"
#include "client/foundation/game_text.h"
#include "client/settings/original_config.h"
#include "client/ui/snapshot/chat_box_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kChatBoxWidth = 350;
inline constexpr std::int32_t kChatRowHeight = 16;
inline constexpr std::size_t kChatTabLimit = 5;
inline constexpr std::size_t kChatFilterCategoryCount = 8;
inline constexpr std::uint32_t kChatAnnouncementFadeLifeMs = 10000;

using ChatFilterFlags = std::array<bool, kChatFilterCategoryCount>;
inline constexpr ChatFilterFlags kChatAllCategories{true, true, true, true, true, true, true, true};

// --- Geometry helpers -------------------------------------------------------------------------

// The message category of a channel code (0..7); nothing for a code in no category.
std::optional<std::size_t> ChatTabOfChannel(int channel);
// The message-table number of a channel's label (5086, 5377, 5087, 5088, 5089, 5388); 0 otherwise.
std::uint32_t ChatTabTitleMessage(std::int32_t index);

struct ChatBoxFrame
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t lines = 10; // upper rows + lower rows
};

// The box's hover area (from 32 below its top to its input line); always true when always is set.
bool ChatBoxContains(bool always, std::int32_t x, std::int32_t y, const ChatBoxFrame& frame);
// The popup panel right of the box: kind 0 none, 2 filter (296 high), other kinds 252 high.
bool ChatFilterPanelContains(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x, std::int32_t y);
// The check boxes of a popup under the point (box-relative), in table order.
std::vector<std::int32_t> ChatFilterCheckboxHits(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x,
                                                 std::int32_t y);
// The 22-pixel squares of button 0 (filter), 1 (chat mode) and 2 (close).
bool ChatTabButtonContains(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x, std::int32_t y);
std::optional<std::int32_t> ChannelMenuRow(std::int32_t x, std::int32_t y, std::int32_t bottom);
bool ChannelButtonContains(std::int32_t x, std::int32_t y, std::int32_t top);
bool ChatInputContains(std::int32_t x, std::int32_t y, std::int32_t top);
// 0 outside, 1 up arrow, 2 down arrow, 3 thumb, 4 track above the thumb, 5 track below it.
std::int32_t ChatScrollbarPart(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t totalLines,
                               std::int32_t visibleLines, std::int32_t trackPixels, float scrollFromBottom);
float ChatScrollFromThumb(std::int32_t thumbPosition, std::int32_t totalLines, std::int32_t visibleLines,
                          std::int32_t trackPixels);
float ChatScrollClamp(float delta, float current, std::int32_t totalLines, std::int32_t visibleLines);
std::int32_t ChatWheelSteps(std::int32_t amount);
// False only for a present text that is exactly "FALSE".
bool ChatSettingEnabled(const std::optional<std::u16string>& text);

// --- Layout, tabs and settings ----------------------------------------------------------------

struct ChatTab
{
    std::u16string name;
    ChatFilterFlags filter = kChatAllCategories;
};

struct ChatBoxRectangle
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t upperRows = 5;
    std::int32_t lowerRows = 5;
    bool operator==(const ChatBoxRectangle&) const = default;
};

struct ChatBoxLayout
{
    std::int32_t storedX = 0, storedY = 0, storedUpperRows = 5, storedLowerRows = 5;
    bool customPosition = false;
    bool alwaysShowBackground = true;
    std::vector<ChatTab> tabs{ChatTab{u"Chat", kChatAllCategories}};
    std::size_t currentTab = 0;
    ChatFilterFlags activeFilter = kChatAllCategories;
    std::int32_t dragMode = 0; // 1 move, 2 resize from the top, 3 splitter
    std::int32_t dragStartPointerX = 0, dragStartPointerY = 0;
    ChatBoxRectangle dragStart;
    bool dragging = false;
};

// The pointer state of the scrollbars, buttons and popups.
struct ChatBoxPointer
{
    std::int32_t popup = 0; // 0 none, 1 chat mode, 2 filter
    std::int32_t pressedButton = 0;
    bool buttonPressed = false;
    bool popupCloseHover = false;
    std::array<float, 2> scroll{}; // upper, lower; lines back from the newest
    bool scrollbarPressed = false;
    std::size_t scrollbarPane = 0;
    std::int32_t scrollbarPart = 0;
    std::int32_t grabOffset = 0;
};

// The rows of the two panes (system, conversation) as the frame's view last built them, with what
// they were built from: a pane is built again only when its lines, its rows, place or scroll, the
// filter, the colour codes or (the conversation's) item links change. Likewise the panes' counts
// of shown lines.
struct ChatPaneRows
{
    struct Pane
    {
        std::uint64_t revision = 0;
        std::size_t maxRows = 0;
        std::int32_t baseY = 0;
        bool colourCodesOn = false;
        std::uint32_t scroll = 0;
        ChatFilterFlags filter{};
        std::vector<LinkToken> links;
        ChatRows rows; // none: not built yet
    };
    std::array<Pane, 2> panes;
    struct Count
    {
        std::optional<std::uint64_t> revision; // none: not counted yet
        ChatFilterFlags filter{};
        std::uint32_t lines = 0;
    };
    std::array<Count, 2> counts;
    // The item links' and the announcements' texts in the order the view last took them.
    std::vector<KeptWideText> linkTexts;
    std::vector<KeptWideText> announcementTexts;
};

struct ChatBox
{
    ChatBoxLayout layout;
    ChatBoxPointer pointer;
    // Kept by the view (BuildChatBoxView) between frames.
    mutable ChatPaneRows rows;
};

ChatBoxRectangle ChatBoxRect(const ChatBoxLayout& layout, std::int32_t interfaceWidth, std::int32_t interfaceHeight);
std::u16string SanitizeChatTabName(std::u16string_view name, std::size_t index);

using ChatSettingReader = std::function<std::optional<std::u16string>(std::u16string_view section,
                                                                      std::u16string_view key)>;
using ChatSettingWriter = std::function<void(const std::vector<OriginalConfigEdit>&)>;
void LoadChatBoxLayout(ChatBoxLayout& layout, const ChatSettingReader& read);
void SaveChatBoxLayout(ChatBoxLayout& layout, const ChatSettingWriter& write);

// --- The frame's view -------------------------------------------------------------------------

std::uint32_t ChatChannelColour(int channel);
// Lines of the list that the filter shows (a line in no category is always shown).
std::uint32_t CountFilteredLines(const ChatLog::Lines& lines, const ChatFilterFlags& filter);

struct NumberRun
{
    std::u16string text;
    bool isNumber = false;
};
std::vector<NumberRun> SplitNumberRuns(std::u16string_view text);

struct AnnouncementFade
{
    float opacity = 0.0f;
    float offset = 0.0f;
};
std::vector<AnnouncementFade> AnnouncementFades(const std::vector<std::uint32_t>& ages, std::uint32_t lifeMs);

// The rows of one pane, newest first. The scroll skips shown lines, so a filter never hides
// lines the scroll range can reach.
std::vector<ChatRow> BuildChatRows(const ChatLog::Lines& lines, std::size_t maxRows, std::int32_t baseY,
                                   bool colourCodesOn, std::uint32_t scrollOffset, const ChatFilterFlags& filter,
                                   const std::vector<LinkToken>& links);

// What the view needs beside the chat state.
struct ChatBoxViewInput
{
    bool active = false; // the world screen with a world session
    std::int32_t interfaceWidth = 0;
    std::int32_t interfaceHeight = 0;
    std::int32_t mouseX = -1, mouseY = -1; // interface pixels
    std::uint32_t tick = 0;                // milliseconds
    bool foreground = true;
    const MessageTable* messages = nullptr;
    // The item name colour index of an item key (type × 256 + id); nothing for an unknown item.
    std::function<std::optional<std::uint8_t>(std::uint16_t)> itemColourIndex;
};

ChatBoxView BuildChatBoxView(const ChatBox& box, const ChatState& chat, const ChatInputState& input,
                             const ChatChannelState& channels, const ChatBoxViewInput& in);

// --- Pointer handling -------------------------------------------------------------------------

// What the mouse handlers use beside the chat state; coordinates are interface pixels.
struct ChatBoxPointerEnv
{
    const ChatLog* log = nullptr;
    const std::deque<ChatLinkRecord>* links = nullptr;
    std::int32_t interfaceWidth = 0;
    std::int32_t interfaceHeight = 0;
    std::function<std::int32_t(std::u16string_view)> measure; // the chat font's width
    std::function<void()> playClick;                          // UI sound 0 at full volume
    std::function<void(const std::array<std::uint8_t, 48>&)> showItemLink;
    std::function<void()> resetWorldInput; // the input line opened from closed
};

struct ChatBoxSession
{
    ChatBox& box;
    ChatInputState& input;
    ChatChannelState& channels;
    const ChatBoxPointerEnv& env;
};

bool ChatBoxMouseDown(ChatBoxSession& s, std::int32_t x, std::int32_t y);
bool ChatTabStripMouseDown(ChatBoxSession& s, std::int32_t x, std::int32_t y);
bool ChatBoxMouseUp(ChatBoxSession& s, std::int32_t x, std::int32_t y);
void ChatBoxMouseMove(ChatBoxSession& s, std::int32_t x, std::int32_t y);
bool ChatBoxMouseWheel(ChatBoxSession& s, std::int32_t x, std::int32_t y, std::int32_t delta);
std::optional<std::array<std::uint8_t, 48>> FindChatLinkAt(const ChatBoxSession& s, std::int32_t x, std::int32_t y);

// World entry: the log, input, popups, links and per-world modes are reset; the tabs, place and
// background switch stay.
void ResetChatForWorld(ChatBox& box, ChatState& chat, ChatInputState& input, ChatChannelState& channels);

} // namespace native
