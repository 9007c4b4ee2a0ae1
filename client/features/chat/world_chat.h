#pragma once
// The world's chat as the player works it: the input line with its keys, characters and submit
// (the only place typed chat leaves), the chat box under the mouse and its view, the item links
// the input takes and the chat shows, the lists over the characters' heads the chat keeps, and
// what a GM's console commands leave the client to do.

#include "client/features/chat/actor_labels.h"
#include "client/features/chat/chat_box.h"
#include "client/features/chat/chat_input.h"
#include "client/features/chat/chat_state.h"
#include "client/features/chat/item_links.h"
#include "client/net/authoritative_inventory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ActorNameFont;
class InterfaceFontSet;
class ItemWindows;
struct ChatClientAction;
struct GmConsoleSources;
struct SlashCommandResult;
struct ItemRecord;
struct WorldState;

// What the chat reaches of the world session; the world entry flow makes it over its chat log,
// its bag window, its frame and its settings.
struct ChatWorld
{
    ChatState& log;     // received chat and the world's own lines
    ItemWindows& items; // the bag window's sheet and the item information window
    // The world's state while the player stands in the world, null otherwise.
    std::function<WorldState*()> world;
    // The chat's view of the session (names, messages, the filter, the sounds) for this call.
    std::function<ChatContext()> chatContext;
    std::function<std::shared_ptr<const std::map<std::uint16_t, ItemRecord>>()> itemDefinitions;
    std::function<const MessageTable*()> messages;
    std::function<std::uint64_t()> nowMs;
    // Keys held for walking let go, as the input line takes the keyboard.
    std::function<void()> resetWorldInput;
    // The chosen player's id, when the chosen target is a player.
    std::function<std::optional<std::uint32_t>()> selectedPlayer;
    // A line that is a fast-movement command is sent (or answered) and consumed.
    std::function<bool(std::string_view line)> runFastMoveCommand;
    // What the GM console reads of the world beyond the chat (the chosen monster, the tables).
    std::function<GmConsoleSources()> gmSources;
    // A chat command's client action (the game clock, the wireframe), and a GM's camera limit.
    std::function<void(const ChatClientAction& action)> clientAction;
    std::function<void(bool on)> cameraLimit;
    std::function<void()> playClick;
    // The original-section settings the chat box's tabs, filters and place are kept in.
    std::function<std::optional<std::u16string>(std::u16string_view section, std::u16string_view key)>
        readSetting;
    std::function<void(std::u16string_view section, std::u16string_view key, const std::u16string& value)>
        writeSetting;
};

class WorldChat
{
  public:
    explicit WorldChat(ChatWorld world);
    ~WorldChat();
    WorldChat(const WorldChat&) = delete;
    WorldChat& operator=(const WorldChat&) = delete;

    // Each world starts with an empty chat, the input closed on Normal and no GM client state;
    // the box's tabs and place are read again from the settings.
    void enterWorld();

    // The input line: its keys (true when the chat took the key), its typed characters and the
    // submit of the finished line.
    bool chatKey(ChatKeyKind kind, std::uint32_t virtualKey, bool wasDown, const ChatKeyModifiers& modifiers);
    void chatCharacter(char16_t unit);
    void submitChatInput();
    bool chatInputOpen() const;
    const ChatInputState& chatInput() const { return chatInput_; }
    const ChatChannelState& chatChannels() const { return chatChannels_; }
    // Opens the input line as a whisper to the named player; closes the input line (a window's
    // text field takes the typing).
    void openWhisperTo(const std::string& name);
    void closeChatInput();
    // The whisper channel to the name, from the windows the application keeps (in the world or
    // about to be).
    void whisperTo(const std::string& name)
    {
        chatChannels_.whisperTarget = name;
        OpenChatInput(chatInput_, chatChannels_, ChatChannel::Whisper);
    }

    // The information window of an item link pressed in the chat.
    void showItemLinkInfo(const ItemLinkData& data);
    // Shift and a press on a bag item: its link goes into the input; true when the press was on
    // an item.
    bool linkBagItem(std::int32_t x, std::int32_t y);
    // An item's link with its text put into the input (opened when it was closed); false when it
    // does not fit.
    bool insertItemLink(const std::string& text, const ItemLinkData& data);
    // The item menu's "Link in Chat": an item the item table knows, by its name.
    void linkItemInChat(const InventoryItem& item);

    // The chat's text width: the larger of the chat font's and interface font 10's; 0 until the
    // fonts could be read.
    int measureChatText(std::string_view text);
    // The player options the chat reads (nothing while they do not exist): the banned-word
    // filter and the speech bubbles ("Word balloons").
    void setChatOptions(std::optional<bool> useFilter, std::optional<bool> wordBalloons);
    const std::optional<bool>& useFilter() const { return chatUseFilter_; }
    const std::optional<bool>& wordBalloons() const { return chatWordBalloons_; }

    // This frame's lists over the characters' heads: speech bubbles, titles and GM tags. The
    // label lists are kept between frames and hold until the next call.
    std::vector<ActorBubble> speechBubbles();
    const std::vector<ActorLabel>& titleLabels();
    const std::vector<ActorLabel>& gmTagLabels();
    std::optional<std::string> actorNameById(std::uint32_t id);

    // What a GM command asks of the client once it ran; the fog a GM set and the item level
    // "/itemlv" shows for the own weapon, while that weapon stays equipped.
    void applyGmClientAction(const GmClientAction& action);
    std::optional<float> gmFogStart() const { return gmClient_.fogStart; }
    std::optional<float> gmFogEnd() const { return gmClient_.fogEnd; }
    std::optional<std::uint8_t> gmShownItemLevel() const;

    // The chat box: its mouse handlers (interface pixels; true when the box took the message),
    // its place, tabs and filters read from and written to the player settings, and its view.
    enum class ChatMouse : std::uint8_t
    {
        Down,
        TabDown,
        Up,
        Move,
        Wheel
    };
    bool chatMouse(ChatMouse kind, std::int32_t x, std::int32_t y, std::int32_t delta,
                   std::int32_t interfaceWidth, std::int32_t interfaceHeight);
    const ChatBox& chatBox() const { return chatBox_; }
    void loadChatBoxLayout(const ChatSettingReader& read) { LoadChatBoxLayout(chatBox_.layout, read); }
    void saveChatBoxLayout(const ChatSettingWriter& write) { SaveChatBoxLayout(chatBox_.layout, write); }
    ChatBoxView chatBoxView(std::int32_t interfaceWidth, std::int32_t interfaceHeight, bool foreground);

  private:
    // The GM console's turn at a submitted line; false when the line goes on as ordinary input.
    bool runGmConsole(std::string_view line, const ChatContext& chat, std::int32_t unionRole,
                      SlashCommandResult& submitted);

    ChatWorld world_;
    ChatInputState chatInput_;
    ChatBox chatBox_;
    std::array<std::int32_t, 2> chatPointer_{-1, -1}; // the last pointer position the box saw
    ChatChannelState chatChannels_;
    // The lists over the characters' heads, built again only when what they read changed.
    ActorLabelCache actorLabels_;
    std::optional<bool> chatUseFilter_, chatWordBalloons_;
    std::unique_ptr<ActorNameFont> chatFont_;
    std::unique_ptr<InterfaceFontSet> chatInterfaceFonts_;
    bool chatFontsTried_ = false;
    // What the GM's client commands asked of the fog and the shown item level (the camera limit
    // is the world camera's own).
    struct GmClientSettings
    {
        std::optional<float> fogStart, fogEnd;
        std::optional<std::uint8_t> itemLevel; // shown while the weapon is the kept one
        InventoryItem itemLevelPose;
    } gmClient_;
};

} // namespace native
