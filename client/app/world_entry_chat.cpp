// The chat input line of the world: its keys and characters, and the submit that turns the
// finished line into world requests and chat lines. The only place typed chat leaves.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"

#include "client/app/world_trade_host.h"
#include "client/features/chat/chat_commands.h"
#include "client/features/chat/world_gm_console.h"
#include "client/features/skills_party/social_window.h"
#include "client/features/items/item_kinds.h"
#include "client/ui/front_end_flow.h"
#include "platform/clock.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/modern/interface_fonts.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

constexpr std::uint32_t kChatBannedWordMessage = 250;
constexpr int kChatBannedWordChannel = 34;
constexpr std::int32_t kChatFontPixels = 13;
constexpr std::size_t kChatInterfaceFont = 10;

} // namespace

// Returns whether the chat used the key. The open state is noted before the key is handled,
// because the handler changes it in place and the log needs both sides. A submit writes its own
// log line, so "closed" is logged only when the input shuts without sending.
bool WorldEntryFlow::chatKey(ChatKeyKind kind, std::uint32_t virtualKey, bool wasDown,
                             const ChatKeyModifiers& modifiers)
{
    if (!inWorld_ || !worldState_)
        return false;
    const bool wasOpen = chatInput_.open;
    const ChatKeyOutcome outcome = ChatBoxKeyDown(chatInput_, chatChannels_, kind, virtualKey, wasDown, modifiers);
    if (outcome.resetWorldInput)
        frame_->resetInput(); // keys held for walking must not stay down under the input
    if (!wasOpen && chatInput_.open)
        SessionLogPrintf("chat: input opened");
    if (outcome.submit)
        submitChatInput();
    else if (wasOpen && !chatInput_.open)
        SessionLogPrintf("chat: input closed");
    return outcome.handled;
}

// The target is set before the input opens on the whisper channel. An empty name changes nothing,
// so the earlier target stays.
void WorldEntryFlow::openWhisperTo(const std::string& name)
{
    if (!inWorld_ || name.empty())
        return;
    chatChannels_.whisperTarget = name;
    OpenChatInput(chatInput_, chatChannels_, ChatChannel::Whisper);
}

void WorldEntryFlow::closeChatInput()
{
    ResetChatInput(chatInput_);
}

// Characters that arrive while the input is closed are dropped, not kept for the next opening.
void WorldEntryFlow::chatCharacter(char16_t unit)
{
    if (chatInputOpen())
        AppendChatChar(chatInput_, unit);
}

// Takes the line through the filter, the item link codes, the player commands and, for a GM, the
// GM commands, then carries out the collected actions, packets and messages. The state's mutex is
// held only for two short copies and not across the commands, since the GM actions may lock it
// themselves.
void WorldEntryFlow::submitChatInput()
{
    // Text and links are moved out before the reset, and the reset comes before every early
    // return, so the input is cleared even when the line is empty or the filter rejects it.
    std::string text = std::move(chatInput_.text);
    const std::vector<PendingChatLink> links = std::move(chatInput_.pendingLinks);
    ResetChatInput(chatInput_);
    SessionLogPrintf("chat: input submitted");
    if (text.empty() || !inWorld_ || !worldState_)
        return;
    const ChatContext chat = chatContext();
    // A GM's line is said as typed; a player's passes the banned-word filter first.
    if (!chat.gmPlayer && chat.filter)
    {
        // No result from the filter lets the text go on unchanged. The notice and the verdict are
        // separate: a line can raise the notice and still be sent, in the wording the check
        // returned.
        if (const std::optional<ChatFilterResult> filtered = chat.filter(text))
        {
            const ChatInputCheck check = ChatFilterDecision(text, *filtered, true);
            if (check.notice)
                AddChatMessageWithSubstitutions(chat_, chat, kChatBannedWordMessage, kChatBannedWordChannel,
                                                {{"<b>", *check.notice}});
            if (!check.proceed)
                return;
            text = check.text;
        }
    }
    // The codes go in after the filter, so it judges the words of the line and does not see link
    // data.
    text = InsertItemLinkCodes(std::move(text), links);
    ChatCommandContext context;
    context.gmPlayer = chat.gmPlayer;
    context.now = nowMs();
    context.ownName = chat.ownName;
    context.messages = chat.messages;
    // Only a target of kind 0 is passed on as the selected player; with another kind, or no
    // target, the field keeps its default.
    if (const std::optional<WorldTarget> target = frame_->selectedTarget(); target && target->kind == 0)
        context.selectedPlayer = target->id;
    {
        // What the commands need from the shared state is copied in one go, so they see values
        // from a single moment and run without the lock. A negative union role is raised to 0
        // before the cast to unsigned, where -1 would become 4294967295.
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        context.authority = worldState_->authorityLevel;
        // The flag that keeps the character from jumping also keeps it from going home or
        // playing an emote.
        context.busy = context.busy2 = worldState_->ownStatus.dead;
        context.inParty = worldState_->party.inParty;
        context.inUnionParty = worldState_->raidRoster.active != 0;
        // Outside a union party the roster keeps no role: the field reads 0 then.
        context.unionRole = static_cast<std::uint32_t>(std::max(worldState_->raidRoster.ownRole, 0));
        context.unionCount = static_cast<std::uint32_t>(worldState_->raidRoster.roster.size());
    }
    SlashCommandResult result = RunChatSlashCommand(text, chatChannels_, context);
    if (result.gmCandidate)
    {
        // A GM's slash text no player command took: the fast mode, then the GM commands.
        if (runFastMoveCommand(text))
            return;
        // The console writes into the same result, and the fallback is appended to it and does not
        // replace it, so packets and messages gathered earlier still go out, ahead of the
        // fallback's.
        if (!runGmConsole(text, chat, static_cast<std::int32_t>(context.unionRole), result))
        {
            // No GM command takes the text: the last-chance commands, else message 253.
            SlashCommandResult fallback = RunChatFallbackCommand(text, chatChannels_, context);
            result.packets.insert(result.packets.end(), fallback.packets.begin(), fallback.packets.end());
            result.messages.insert(result.messages.end(), fallback.messages.begin(), fallback.messages.end());
        }
    }
    // Kind 0 sets the game clock from the value. Kind 1 turns wireframe off for the value 3 and on
    // for any other. Further kinds are ignored here.
    for (const ChatClientAction& action : result.actions)
    {
        if (action.kind == 0)
            gameClock_ = SplitGameTime(action.value);
        else if (action.kind == 1)
            wireframe_ = action.value != 3;
    }
    // The lock is taken only when there is something to queue, and the packets keep the order in
    // which the commands produced them.
    if (!result.packets.empty())
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        for (WorldPacket& packet : result.packets)
            worldState_->outgoingPackets.push_back(std::move(packet));
    }
    for (const ChatQueuedMessage& message : result.messages)
        AddChatMessageRecord(chat_, chat, message);
}

// Rebuilds an item record from the link alone, for the information window; nothing enters the
// inventory. It mirrors linkBagItem, which stores the durability as the link's quality, so the
// quality goes back into the durability here. The count is set to 1.
void WorldEntryFlow::showItemLinkInfo(const ItemLinkData& data)
{
    SessionLogPrintf("chat: item link pressed (item %u.%u)", unsigned(data[0]), unsigned(data[1]));
    const ItemLinkItem link = ItemLinkItemFromData(data);
    InventoryItem item;
    item.type = link.type;
    item.typeId = link.typeId;
    item.count = 1;
    item.durability = link.quality;
    item.gems = link.gems;
    std::copy(link.craft.begin(), link.craft.end(), item.craftCode.begin());
    item.occupied = true;
    // An item the item table does not know opens nothing.
    items_->openItemInfoForRecord(item);
}

// Puts a link to the item under the pointer into the chat input. False means that no linkable item
// was there and leaves the press to the caller; true means an item was found, even if its link did
// not fit into the line. Nothing is linked while an item is being held.
bool WorldEntryFlow::linkBagItem(std::int32_t x, std::int32_t y)
{
    if (!inWorld_ || !worldState_ || items_->holding())
        return false;
    const std::optional<InventoryAddress> address = items_->hitTestSlots(x, y);
    if (!address)
        return false;
    InventoryItem item;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        // The item is copied under the lock, so the rest works on a stable record even if the slot
        // changes meanwhile.
        item = worldState_->inventory.at(InventoryAddressGroup(*address), InventoryAddressSlot(*address));
    }
    if (!item.occupied || item.type == 0 || !itemDefinitions_)
        return false;
    // The link's text is the display name from the item table, so an item without an entry there
    // cannot be linked.
    const auto found = itemDefinitions_->find(item.key());
    if (found == itemDefinitions_->end())
        return false;
    ItemLinkItem link;
    link.type = item.type;
    link.typeId = item.typeId;
    link.quality = item.durability;
    link.gems = item.gems;
    // The length is that of the link's craft array, so the item's array must be at least as long.
    std::copy_n(item.craftCode.begin(), link.craft.size(), link.craft.begin());
    // Inserting a link can open the input. Noting the state first lets the walking keys be
    // released only on that change and not for each further link.
    const bool wasOpen = chatInput_.open;
    const bool inserted = InsertChatItemLink(chatInput_, chatChannels_,
                                             {"[" + WideToGameText(found->second.displayName) + "]", ItemLinkDataOf(link)});
    if (!wasOpen && chatInput_.open)
        frame_->resetInput(); // the input takes the keyboard from here
    SessionLogPrintf(inserted ? "chat: item link %u.%u put into the input" : "chat: item link %u.%u does not fit",
                     unsigned(item.type), unsigned(item.typeId));
    return true;
}

// Gives the width of the text in the wider of the two chat fonts, so a line broken by this measure
// fits whichever font draws it. If one font measures 80 and the other 92, the result is 92.
// Missing fonts and empty text give 0.
int WorldEntryFlow::measureChatText(std::string_view text)
{
    if (!chatFontsTried_)
    {
        // Set before the attempt, so a failed load is logged once and not tried again for each
        // measured message.
        chatFontsTried_ = true;
        try
        {
            chatFont_ = std::make_unique<ActorNameFont>(kChatFontPixels);
            chatInterfaceFonts_ = std::make_unique<InterfaceFontSet>(1.0f);
        }
        catch (const std::exception& failure)
        {
            // Without the fonts every message stays one line, as before the world's entry.
            SessionLogPrintf("chat: the chat fonts are missing: %s", failure.what());
            // The first font may already exist when the second one throws; both are dropped so
            // that the pair is either complete or absent.
            chatFont_.reset();
            chatInterfaceFonts_.reset();
        }
    }
    if (!chatFont_ || !chatInterfaceFonts_ || text.empty())
        return 0;
    const std::u16string wide = GameTextToWide(text);
    return std::max(chatFont_->measureWidth(wide), chatInterfaceFonts_->measureWidth(kChatInterfaceFont, wide));
}

// Both values are replaced as given, so passing an empty one clears an earlier choice and does not
// keep it.
void WorldEntryFlow::setChatOptions(std::optional<bool> useFilter, std::optional<bool> wordBalloons)
{
    chatUseFilter_ = useFilter;
    chatWordBalloons_ = wordBalloons;
}

std::vector<ActorBubble> WorldEntryFlow::speechBubbles()
{
    return BuildSpeechBubbleList(chat_, chatContext(), inWorld_ && worldState_);
}

const std::vector<ActorLabel>& WorldEntryFlow::titleLabels()
{
    return actorLabels_.titles(chatContext());
}

// Returns a reference to a list that is rebuilt in place, so its elements must not be kept across
// calls. Outside the world it refers to a shared empty list. The rows are refilled only when the
// refresh reports a change, which keeps a call per frame cheap.
const std::vector<ActorLabel>& WorldEntryFlow::guildNameLabels()
{
    static const std::vector<ActorLabel> kNone;
    if (!inWorld_ || !worldState_)
        return kNone;
    bool rebuilt = false;
    {
        std::lock_guard lock(worldState_->mutex);
        // The refresh reads the nearby characters and needs the lock; the rows below are filled
        // from its own labels after the lock is released.
        rebuilt = guildLabels_.refresh(guild_.model, worldState_->ownCharacterId, worldState_->ownName,
                                       worldState_->nearbyCharacters);
    }
    if (!rebuilt)
        return guildLabelRows_;
    guildLabelRows_.clear();
    for (const GuildNameLabel& label : guildLabels_.labels())
        guildLabelRows_.push_back({label.id, label.own, label.guildName, label.colour});
    // Logged only when the number of names changes, since rebuilds that merely alter a name or
    // colour would fill the log.
    if (guildLabelRows_.size() != guildLabelsShown_)
    {
        guildLabelsShown_ = guildLabelRows_.size();
        SessionLogPrintf("world: guild names over %zu characters", guildLabelRows_.size());
    }
    return guildLabelRows_;
}

const std::vector<ActorLabel>& WorldEntryFlow::gmTagLabels()
{
    return actorLabels_.gmTags(chatContext());
}

std::optional<std::string> WorldEntryFlow::actorNameById(std::uint32_t id)
{
    return ActorNameById(chatContext(), id);
}

// Gathers what the GM commands may look at and runs the line. The sources hold plain pointers into
// this object's tables and are meant for this one call. Returns whether a command took the line;
// packets and messages go into the submitted result.
bool WorldEntryFlow::runGmConsole(std::string_view line, const ChatContext& chat, std::int32_t unionRole,
                                  SlashCommandResult& submitted)
{
    GmConsoleSources sources;
    sources.world = worldState_.get();
    // A selected character or NPC does not count here: the commands get a target only when it is a
    // monster.
    if (const std::optional<TargetCandidate>& current = frame_->targets.current;
        current && current->kind == kTargetMonster)
        sources.targetMonster = current->id;
    sources.items = itemDefinitions_.get();
    sources.monsters = frame_->monsters.get();
    sources.npcQuestData = [this] { return tradeHost_->npcQuestData(); };
    sources.actors = actors_.get();
    std::optional<GmClientAction> action;
    const bool handled = RunGmConsoleLine(line, sources, chat_, chat, unionRole, submitted, action);
    // The action is handed back and applied after the console has returned, whether or not the
    // line counts as handled.
    if (action)
        applyGmClientAction(*action);
    return handled;
}

void WorldEntryFlow::applyGmClientAction(const GmClientAction& action)
{
    // The camera limit goes to the world camera, the fog distances to the world renderer through
    // the frame's snapshot, and the kept item level shows while the same weapon stays equipped;
    // the cooldown actions and the area kill act on the chat and the world state.
    GmClientEffects effects;
    // Keeps a copy of the weapon worn at this moment beside the level; gmShownItemLevel compares
    // against it to tell when the weapon has been changed. The lock covers the copy only.
    effects.keepItemLevelPose = [this](std::uint8_t level)
    {
        if (!worldState_)
            return;
        {
            std::lock_guard lock(worldState_->mutex);
            gmClient_.itemLevelPose = worldState_->inventory.at(0, kWeaponSlot);
        }
        gmClient_.itemLevel = level;
        SessionLogPrintf("gm: item level %u shown for the weapon held", unsigned(level));
    };
    effects.cameraLimit = [this](bool on)
    {
        if (frame_)
            frame_->camera.farCamera = on;
        SessionLogPrintf("gm: camera limit %s, the camera reaches %.0f", on ? "on" : "off",
                         CameraZoomLimit(std::nullopt, on));
    };
    effects.fogStart = [this](float distance)
    {
        gmClient_.fogStart = distance;
        SessionLogPrintf("gm: fog start %.1f", distance);
    };
    effects.fogEnd = [this](float distance)
    {
        gmClient_.fogEnd = distance;
        SessionLogPrintf("gm: fog end %.1f", distance);
    };
    ApplyGmClientAction(chat_, chatContext(), effects, action);
}

// Gives the level to show in place of the weapon's own, or nothing once the equipped weapon
// differs from the one kept with the command. Putting the same weapon back makes it show again,
// since the kept level is not erased here.
std::optional<std::uint8_t> WorldEntryFlow::gmShownItemLevel() const
{
    if (!gmClient_.itemLevel || !worldState_)
        return std::nullopt;
    InventoryItem weapon;
    {
        std::lock_guard lock(worldState_->mutex);
        weapon = worldState_->inventory.at(0, kWeaponSlot);
    }
    const InventoryItem& kept = gmClient_.itemLevelPose;
    // Durability and count are left out of the comparison, so wear on the weapon does not end the
    // display.
    const bool same = weapon.occupied == kept.occupied && weapon.type == kept.type && weapon.typeId == kept.typeId &&
                      weapon.gems == kept.gems && weapon.craftCode == kept.craftCode;
    if (!same)
        return std::nullopt;
    // Levels of 50 and more show as 0.
    return *gmClient_.itemLevel < 50 ? *gmClient_.itemLevel : std::uint8_t{0};
}

// Hands the pointer event to the chat box and returns whether the box took it. The handlers change
// the layout in place, so what they did is learned by comparing copies from before and after; that
// comparison drives both the log lines and the saving.
bool WorldEntryFlow::chatMouse(ChatMouse kind, std::int32_t x, std::int32_t y, std::int32_t delta,
                               std::int32_t interfaceWidth, std::int32_t interfaceHeight)
{
    if (!inWorld_ || !worldState_)
        return false;
    // The callbacks capture this object and the session refers to its members, so both are built
    // anew for each event and not stored.
    ChatBoxPointerEnv env;
    env.log = &chat_.log;
    env.links = &chat_.links;
    env.interfaceWidth = interfaceWidth;
    env.interfaceHeight = interfaceHeight;
    env.measure = [this](std::u16string_view text) { return measureChatText(WideToGameText(text)); };
    env.playClick = [this] { host_.playUiSound(0, 1.0f); };
    env.showItemLink = [this](const std::array<std::uint8_t, 48>& item) { showItemLinkInfo(item); };
    env.resetWorldInput = [this] { frame_->resetInput(); };
    ChatBoxSession session{chatBox_, chatInput_, chatChannels_, env};
    const ChatBoxLayout before = chatBox_.layout;
    const std::int32_t popupBefore = chatBox_.pointer.popup;
    bool taken = false;
    switch (kind)
    {
    case ChatMouse::Down:
        taken = ChatBoxMouseDown(session, x, y);
        break;
    case ChatMouse::TabDown:
        taken = ChatTabStripMouseDown(session, x, y);
        break;
    case ChatMouse::Up:
        taken = ChatBoxMouseUp(session, x, y);
        break;
    case ChatMouse::Move:
        // The place is remembered because chatBoxView is called without coordinates and reads it
        // from here. A move updates the box but is not reported as taken.
        chatPointer_ = {x, y};
        ChatBoxMouseMove(session, x, y);
        break;
    case ChatMouse::Wheel:
        taken = ChatBoxMouseWheel(session, x, y, delta);
        break;
    }
    const ChatBoxLayout& after = chatBox_.layout;
    // The index counts from 0 and the log from 1: with three tabs, index 0 reads "tab 1 of 3".
    if (after.tabs.size() != before.tabs.size() || after.currentTab != before.currentTab)
        SessionLogPrintf("chat: tab %zu of %zu chosen", after.currentTab + 1, after.tabs.size());
    if (after.activeFilter != before.activeFilter)
        SessionLogPrintf("chat: filter changed");
    if (chatBox_.pointer.popup != popupBefore)
        SessionLogPrintf("chat: popup %d shown", chatBox_.pointer.popup);
    // True only in the event that ends a drag, so the place is logged and saved once at the
    // release and not at each move.
    if (before.dragging && !after.dragging)
        SessionLogPrintf("chat: box placed at %d,%d with %d and %d rows", after.storedX, after.storedY,
                         after.storedUpperRows, after.storedLowerRows);
    // Tabs, filters and the box's place are kept as soon as a press or release changed them.
    const bool changed = after.tabs.size() != before.tabs.size() || after.currentTab != before.currentTab ||
                         after.activeFilter != before.activeFilter ||
                         after.alwaysShowBackground != before.alwaysShowBackground ||
                         (before.dragging && !after.dragging);
    if (changed && config_.writeOriginalSetting)
    {
        // A failed save is logged and goes no further: the new layout stays in use for this
        // session and the event's result is still returned.
        try
        {
            SaveChatBoxLayout(chatBox_.layout, [this](const std::vector<OriginalConfigEdit>& edits)
                              {
                                  // An edit without a value is written as an empty string.
                                  for (const OriginalConfigEdit& edit : edits)
                                      config_.writeOriginalSetting(edit.section, edit.key, edit.value.value_or(u""));
                              });
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("chat: the chat box settings were not saved: %s", failure.what());
        }
    }
    return taken;
}

// Collects the frame's inputs and builds the view from them. It does so outside the world too,
// with active set to false, so the caller gets a view in either case.
ChatBoxView WorldEntryFlow::chatBoxView(std::int32_t interfaceWidth, std::int32_t interfaceHeight, bool foreground)
{
    ChatBoxViewInput in;
    in.active = inWorld_ && worldState_ != nullptr;
    in.interfaceWidth = interfaceWidth;
    in.interfaceHeight = interfaceHeight;
    in.mouseX = chatPointer_[0];
    in.mouseY = chatPointer_[1];
    // Only the low 32 bits of the clock are kept, so the tick starts again from 0 after
    // 4294967295.
    in.tick = static_cast<std::uint32_t>(platform::TickCount64());
    in.foreground = foreground;
    in.messages = frontEnd_.messages();
    // The callback holds its own copy of the pointer to the item table and does not reach through
    // this object. A missing table or an unknown key gives no colour index.
    in.itemColourIndex = [definitions = itemDefinitions_](std::uint16_t key) -> std::optional<std::uint8_t>
    {
        if (!definitions)
            return std::nullopt;
        const auto found = definitions->find(key);
        if (found == definitions->end())
            return std::nullopt;
        return ReadItemRecordFields(found->second).nameColourIndex;
    };
    return BuildChatBoxView(chatBox_, chat_, chatInput_, chatChannels_, in);
}

} // namespace native
