// The chat input line of the world: its keys and characters, and the submit that turns the
// finished line into world requests and chat lines. The only place typed chat leaves.

#include "client/features/chat/world_chat.h"

#include "client/features/chat/chat_commands.h"
#include "client/features/chat/world_gm_console.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_sources.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/notice_frames.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/modern/interface_fonts.h"
#include "client/world/world_camera.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

// Text and channel of the notice submitChatInput shows when the banned-word filter returns one;
// the notice fills the message's "<b>" place.
constexpr std::uint32_t kChatBannedWordMessage = 250;
constexpr int kChatBannedWordChannel = 34;
constexpr std::int32_t kChatFontPixels = 13;
constexpr std::size_t kChatInterfaceFont = 10;

// What an item link in the chat carries of the item.
ItemLinkItem LinkedItemOf(const InventoryItem& item)
{
    ItemLinkItem link;
    link.type = item.type;
    link.typeId = item.typeId;
    // The link's quality is the item's durability; showItemLinkInfo copies it back the same way.
    link.quality = item.durability;
    link.gems = item.gems;
    // The link's craft array sets the length, so the item's code must be at least that long; any
    // bytes beyond it are not carried.
    std::copy_n(item.craftCode.begin(), link.craft.size(), link.craft.begin());
    return link;
}

} // namespace

WorldChat::WorldChat(ChatWorld world) : world_(std::move(world)) {}

WorldChat::~WorldChat() = default;

void WorldChat::enterWorld()
{
    // The reset runs before the settings are read, so it cannot undo the layout loaded below.
    ResetChatForWorld(chatBox_, world_.log, chatInput_, chatChannels_);
    // The kept item level and a GM's fog belong to the world that was left.
    gmClient_ = {};
    // A throw while reading the settings is logged and goes no further, so the player still enters
    // the world.
    try
    {
        if (world_.readSetting)
        {
            LoadChatBoxLayout(chatBox_.layout, world_.readSetting);
            const ChatBoxLayout& layout = chatBox_.layout;
            std::size_t filtered = 0;
            // A tab counts once if at least one of its filter entries is off: {true, false, false}
            // adds 1, an all-true filter adds 0.
            for (const ChatTab& tab : layout.tabs)
                filtered += std::count(tab.filter.begin(), tab.filter.end(), false) != 0 ? 1 : 0;
            SessionLogPrintf(
                "chat: box settings loaded: %zu tabs (%zu filtered), %s at %d,%d with %d and %d rows",
                layout.tabs.size(), filtered, layout.customPosition ? "placed" : "in its corner",
                layout.storedX, layout.storedY, layout.storedUpperRows, layout.storedLowerRows);
        }
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("chat: the chat box settings are unreadable: %s", failure.what());
    }
}

// Both conditions matter: whisperTo can open the input without a world, and the line then reads as
// closed here, so chatCharacter drops what is typed.
bool WorldChat::chatInputOpen() const
{
    return world_.world() && chatInput_.open;
}

// ChatBoxKeyDown changes the input and channel state and reports what is left to do; this method
// carries that out, in the order world input reset, then submit. Without a world the key is
// refused and the input stays untouched.
bool WorldChat::chatKey(ChatKeyKind kind, std::uint32_t virtualKey, bool wasDown,
                        const ChatKeyModifiers& modifiers)
{
    if (!world_.world())
        return false;
    // Taken before the key is handled, because comparing it with the state afterwards is how an
    // opening or a closing is noticed.
    const bool wasOpen = chatInput_.open;
    const ChatKeyOutcome outcome =
        ChatBoxKeyDown(chatInput_, chatChannels_, kind, virtualKey, wasDown, modifiers);
    if (outcome.resetWorldInput)
        world_.resetWorldInput(); // keys held for walking must not stay down under the input
    if (!wasOpen && chatInput_.open)
        SessionLogPrintf("chat: input opened");
    // A submit resets the input and logs its own line, so the "closed" line stands for an input
    // that closed without being submitted.
    if (outcome.submit)
        submitChatInput();
    else if (wasOpen && !chatInput_.open)
        SessionLogPrintf("chat: input closed");
    return outcome.handled;
}

// The guarded form of whisperTo: it does nothing outside the world or for an empty name, so an
// earlier whisper target is kept in those cases.
void WorldChat::openWhisperTo(const std::string& name)
{
    if (!world_.world() || name.empty())
        return;
    chatChannels_.whisperTarget = name;
    OpenChatInput(chatInput_, chatChannels_, ChatChannel::Whisper);
}

void WorldChat::closeChatInput()
{
    ResetChatInput(chatInput_);
}

void WorldChat::chatCharacter(char16_t unit)
{
    if (chatInputOpen())
        AppendChatChar(chatInput_, unit);
}

// Runs a finished line through its stages: banned-word filter, item link codes, slash commands,
// then for a GM candidate the fast mode, the GM console and the fallback commands. The stages
// collect actions, packets and messages in one result, which is applied at the end. A line the
// filter refuses or the fast mode consumes returns before that.
void WorldChat::submitChatInput()
{
    // Text and links are moved out before the reset clears the input. An empty line, or one
    // submitted without a world, therefore still resets the input and ends just below.
    std::string text = std::move(chatInput_.text);
    const std::vector<PendingChatLink> links = std::move(chatInput_.pendingLinks);
    ResetChatInput(chatInput_);
    SessionLogPrintf("chat: input submitted");
    WorldState* const worldState = world_.world();
    if (text.empty() || !worldState)
        return;
    const ChatContext chat = world_.chatContext();
    // A GM's line is said as typed; a player's passes the banned-word filter first.
    if (!chat.gmPlayer && chat.filter)
    {
        // When the filter gives no result the text goes on unchanged.
        if (const std::optional<ChatFilterResult> filtered = chat.filter(text))
        {
            const ChatInputCheck check = ChatFilterDecision(text, *filtered, true);
            // The notice and the refusal are separate answers: a line can raise a notice and still
            // proceed with check.text. A refused line is lost, since the input has already been
            // reset.
            if (check.notice)
                AddChatMessageWithSubstitutions(world_.log, chat, kChatBannedWordMessage,
                                                kChatBannedWordChannel, {{"<b>", *check.notice}});
            if (!check.proceed)
                return;
            text = check.text;
        }
    }
    // The codes go in after the filter, so it reads the line as typed and its replacement text
    // cannot damage a code.
    text = InsertItemLinkCodes(std::move(text), links);
    ChatCommandContext context;
    context.gmPlayer = chat.gmPlayer;
    context.now = world_.nowMs();
    context.ownName = chat.ownName;
    context.messages = chat.messages;
    if (const std::optional<std::uint32_t> player = world_.selectedPlayer())
        context.selectedPlayer = *player;
    {
        // The lock covers just the copying of these fields. The mutex is not recursive, so holding
        // it through the command calls would deadlock any of them that takes it, as the packet
        // queueing further down does.
        std::lock_guard<std::mutex> lock(worldState->mutex);
        context.authority = worldState->authorityLevel;
        // The flag that keeps the character from jumping also keeps it from going home or
        // playing an emote.
        context.busy = context.busy2 = worldState->ownStatus.dead;
        context.inParty = worldState->party.inParty;
        context.inUnionParty = worldState->raidRoster.active != 0;
        // Outside a union party the roster keeps no role: the field reads 0 then.
        context.unionRole = static_cast<std::uint32_t>(std::max(worldState->raidRoster.ownRole, 0));
        context.unionCount = static_cast<std::uint32_t>(worldState->raidRoster.roster.size());
    }
    SlashCommandResult result = RunChatSlashCommand(text, chatChannels_, context);
    if (result.gmCandidate)
    {
        // A GM's slash text no player command took: the fast mode, then the GM commands.
        if (world_.runFastMoveCommand(text))
            return;
        if (!runGmConsole(text, chat, static_cast<std::int32_t>(context.unionRole), result))
        {
            // No GM command takes the text: the last-chance commands, else message 253.
            SlashCommandResult fallback = RunChatFallbackCommand(text, chatChannels_, context);
            // Appended rather than assigned, so whatever result already holds is kept and goes out
            // ahead of the fallback's packets and messages.
            result.packets.insert(result.packets.end(), fallback.packets.begin(), fallback.packets.end());
            result.messages.insert(result.messages.end(), fallback.messages.begin(), fallback.messages.end());
        }
    }
    // The actions run with no lock held, since the callback leads into code that may need the
    // world's mutex.
    for (const ChatClientAction& action : result.actions)
        world_.clientAction(action);
    if (!result.packets.empty())
    {
        // One lock covers the whole batch, so the packets of a line enter the queue together and
        // in order, with no other thread's packets between them.
        std::lock_guard<std::mutex> lock(worldState->mutex);
        for (WorldPacket& packet : result.packets)
            worldState->outgoingPackets.push_back(std::move(packet));
    }
    for (const ChatQueuedMessage& message : result.messages)
        AddChatMessageRecord(world_.log, chat, message);
}

// Goes the opposite way to LinkedItemOf: the link's bytes become an item record again, which the
// information window can show as if it lay in a bag.
void WorldChat::showItemLinkInfo(const ItemLinkData& data)
{
    SessionLogPrintf("chat: item link pressed (item %u.%u)", unsigned(data[0]), unsigned(data[1]));
    const ItemLinkItem link = ItemLinkItemFromData(data);
    InventoryItem item;
    item.type = link.type;
    item.typeId = link.typeId;
    // LinkedItemOf passes on neither a count nor the occupied flag, so both are set by hand: one
    // piece, in a slot that counts as filled.
    item.count = 1;
    item.durability = link.quality;
    item.gems = link.gems;
    // Copies as many bytes as the link has; any rest of the item's craft code keeps its default
    // value.
    std::copy(link.craft.begin(), link.craft.end(), item.craftCode.begin());
    item.occupied = true;
    // An item the item table does not know opens nothing.
    world_.items.openItemInfoForRecord(item);
}

// Finds the slot under the pointer, copies its item and puts its link into the input. False means
// the press was not used here: no world, an item being held, no slot there, an empty slot, or an
// item without a definition.
bool WorldChat::linkBagItem(std::int32_t x, std::int32_t y)
{
    WorldState* const worldState = world_.world();
    if (!worldState || world_.items.holding())
        return false;
    const std::optional<InventoryAddress> address = world_.items.hitTestSlots(x, y);
    if (!address)
        return false;
    InventoryItem item;
    {
        // The item is copied under the lock, so the lookup and the link insertion below work on a
        // stable value without holding it.
        std::lock_guard<std::mutex> lock(worldState->mutex);
        item = worldState->inventory.at(InventoryAddressGroup(*address), InventoryAddressSlot(*address));
    }
    // The shared pointer is held for the rest of the method, so the table and the iterator into it
    // stay valid even if the session switches to another table.
    const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions = world_.itemDefinitions();
    if (!item.occupied || item.type == 0 || !definitions)
        return false;
    const auto found = definitions->find(item.key());
    if (found == definitions->end())
        return false;
    const bool inserted = insertItemLink("[" + WideToGameText(found->second.displayName) + "]",
                                         ItemLinkDataOf(LinkedItemOf(item)));
    SessionLogPrintf(inserted ? "chat: item link %u.%u put into the input"
                              : "chat: item link %u.%u does not fit",
                     unsigned(item.type), unsigned(item.typeId));
    // Reports the press on an item, not the success of the link: a link that does not fit is
    // logged and still gives true.
    return true;
}

bool WorldChat::insertItemLink(const std::string& text, const ItemLinkData& data)
{
    const bool wasOpen = chatInput_.open;
    // This can open a closed input, which is why the open flag is read before it and compared
    // after it.
    const bool inserted = InsertChatItemLink(chatInput_, chatChannels_, {text, data});
    // Depends on the input having opened, not on the link having been inserted, so the walking
    // keys are released in either case.
    if (!wasOpen && chatInput_.open)
        world_.resetWorldInput(); // the input takes the keyboard from here
    return inserted;
}

// Unlike linkBagItem, this gets the item from its caller, so it reads no world state and needs no
// lock. The link text comes from ItemChatLinkText instead of the bracketed display name; an item
// without a definition is ignored.
void WorldChat::linkItemInChat(const InventoryItem& item)
{
    const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions = world_.itemDefinitions();
    if (!definitions)
        return;
    const auto found = definitions->find(item.key());
    if (found == definitions->end())
        return;
    const bool inserted =
        insertItemLink(ItemChatLinkText(item, found->second), ItemLinkDataOf(LinkedItemOf(item)));
    SessionLogPrintf(inserted ? "chat: item link %u.%u put into the input"
                              : "chat: item link %u.%u does not fit",
                     unsigned(item.type), unsigned(item.typeId));
}

// Loads both fonts on the first call and measures with them from then on. A result of 0 means
// empty text or missing fonts, so a caller cannot tell these two apart.
int WorldChat::measureChatText(std::string_view text)
{
    if (!chatFontsTried_)
    {
        // Set before the attempt, so a failed load is not repeated, and logged again, for each
        // text measured later.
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
            // Both are dropped together: if the first font loaded and the second threw, the first
            // would otherwise remain without its partner.
            chatFont_.reset();
            chatInterfaceFonts_.reset();
        }
    }
    if (!chatFont_ || !chatInterfaceFonts_ || text.empty())
        return 0;
    const std::u16string wide = GameTextToWide(text);
    // Taking the larger width means a line fitted to this number fits whichever of the two fonts
    // draws it.
    return std::max(chatFont_->measureWidth(wide),
                    chatInterfaceFonts_->measureWidth(kChatInterfaceFont, wide));
}

void WorldChat::setChatOptions(std::optional<bool> useFilter, std::optional<bool> wordBalloons)
{
    chatUseFilter_ = useFilter;
    chatWordBalloons_ = wordBalloons;
}

std::vector<ActorBubble> WorldChat::speechBubbles()
{
    // The last argument tells the builder whether the player stands in the world.
    return BuildSpeechBubbleList(world_.log, world_.chatContext(), world_.world() != nullptr);
}

const std::vector<ActorLabel>& WorldChat::titleLabels()
{
    return actorLabels_.titles(world_.chatContext());
}

const std::vector<ActorLabel>& WorldChat::gmTagLabels()
{
    return actorLabels_.gmTags(world_.chatContext());
}

std::optional<std::string> WorldChat::actorNameById(std::uint32_t id)
{
    return ActorNameById(world_.chatContext(), id);
}

// Lets the GM console try the line, with its packets and messages going into the caller's result.
// A client action comes back separately and is applied here, before the caller sends anything; it
// is applied whatever the return value says.
bool WorldChat::runGmConsole(std::string_view line, const ChatContext& chat, std::int32_t unionRole,
                             SlashCommandResult& submitted)
{
    const GmConsoleSources sources = world_.gmSources();
    std::optional<GmClientAction> action;
    const bool handled = RunGmConsoleLine(line, sources, world_.log, chat, unionRole, submitted, action);
    if (action)
        applyGmClientAction(*action);
    return handled;
}

void WorldChat::applyGmClientAction(const GmClientAction& action)
{
    // The camera limit goes to the world camera, the fog distances to the world renderer through
    // the frame's snapshot, and the kept item level shows while the same weapon stays equipped;
    // the cooldown actions and the area kill act on the chat and the world state.
    GmClientEffects effects;
    effects.keepItemLevelPose = [this](std::uint8_t level)
    {
        WorldState* const worldState = world_.world();
        if (!worldState)
            return;
        {
            // The weapon is copied as it is at this moment; gmShownItemLevel compares the slot
            // with this copy later. Without a world the method returns earlier and the previous
            // level and weapon both stay.
            std::lock_guard lock(worldState->mutex);
            gmClient_.itemLevelPose = worldState->inventory.at(0, kWeaponSlot);
        }
        gmClient_.itemLevel = level;
        SessionLogPrintf("gm: item level %u shown for the weapon held", unsigned(level));
    };
    effects.cameraLimit = [this](bool on)
    {
        world_.cameraLimit(on);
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
    ApplyGmClientAction(world_.log, world_.chatContext(), effects, action);
}

// Gives the kept level as long as the weapon slot matches the kept weapon. A mismatch hides the
// level without clearing it, so equipping the same weapon again brings it back, until enterWorld
// resets the GM settings.
std::optional<std::uint8_t> WorldChat::gmShownItemLevel() const
{
    WorldState* const worldState = world_.world();
    if (!gmClient_.itemLevel || !worldState)
        return std::nullopt;
    InventoryItem weapon;
    {
        std::lock_guard lock(worldState->mutex);
        weapon = worldState->inventory.at(0, kWeaponSlot);
    }
    const InventoryItem& kept = gmClient_.itemLevelPose;
    // Durability and count are left out of the comparison, so wear on the weapon does not end the
    // display; a changed gem or craft code does.
    const bool same = weapon.occupied == kept.occupied && weapon.type == kept.type &&
                      weapon.typeId == kept.typeId && weapon.gems == kept.gems &&
                      weapon.craftCode == kept.craftCode;
    if (!same)
        return std::nullopt;
    // Levels of 50 and more show as 0.
    return *gmClient_.itemLevel < 50 ? *gmClient_.itemLevel : std::uint8_t{0};
}

// Builds a session over the chat's own state, passes the event to the matching box handler, then
// compares the layout before and after to decide what to log and whether to save.
bool WorldChat::chatMouse(ChatMouse kind, std::int32_t x, std::int32_t y, std::int32_t delta,
                          std::int32_t interfaceWidth, std::int32_t interfaceHeight)
{
    if (!world_.world())
        return false;
    ChatBoxPointerEnv env;
    env.log = &world_.log.log;
    env.links = &world_.log.links;
    env.interfaceWidth = interfaceWidth;
    env.interfaceHeight = interfaceHeight;
    // The box measures wide text while measureChatText takes game text, hence the conversion; both
    // thus share the same lazily loaded fonts.
    env.measure = [this](std::u16string_view text) { return measureChatText(WideToGameText(text)); };
    env.playClick = [this] { world_.playClick(); };
    env.showItemLink = [this](const std::array<std::uint8_t, 48>& item) { showItemLinkInfo(item); };
    env.resetWorldInput = [this] { world_.resetWorldInput(); };
    ChatBoxSession session{chatBox_, chatInput_, chatChannels_, env};
    // This must be a copy: the handlers change chatBox_ in place, and a reference would make each
    // comparison below find no difference.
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
        // Remembered for chatBoxView, which gets no pointer position of its own. A move leaves
        // taken false, so it is not reported as used by the box.
        chatPointer_ = {x, y};
        ChatBoxMouseMove(session, x, y);
        break;
    case ChatMouse::Wheel:
        taken = ChatBoxMouseWheel(session, x, y, delta);
        break;
    }
    const ChatBoxLayout& after = chatBox_.layout;
    // The index counts from 0 and the log from 1: currentTab 0 among 3 tabs prints "tab 1 of 3".
    if (after.tabs.size() != before.tabs.size() || after.currentTab != before.currentTab)
        SessionLogPrintf("chat: tab %zu of %zu chosen", after.currentTab + 1, after.tabs.size());
    if (after.activeFilter != before.activeFilter)
        SessionLogPrintf("chat: filter changed");
    if (chatBox_.pointer.popup != popupBefore)
        SessionLogPrintf("chat: popup %d shown", chatBox_.pointer.popup);
    // True just for the event that ends a drag, so the moves during it neither log a place nor
    // write the settings.
    if (before.dragging && !after.dragging)
        SessionLogPrintf("chat: box placed at %d,%d with %d and %d rows", after.storedX, after.storedY,
                         after.storedUpperRows, after.storedLowerRows);
    // Tabs, filters and the box's place are kept as soon as a press or release changed them.
    const bool changed = after.tabs.size() != before.tabs.size() || after.currentTab != before.currentTab ||
                         after.activeFilter != before.activeFilter ||
                         after.alwaysShowBackground != before.alwaysShowBackground ||
                         (before.dragging && !after.dragging);
    // Without this test each pointer move would write the settings again.
    if (changed && world_.writeSetting)
    {
        try
        {
            SaveChatBoxLayout(chatBox_.layout,
                              [this](const std::vector<OriginalConfigEdit>& edits)
                              {
                                  // An edit without a value is written as an empty text, since
                                  // writeSetting has no way to remove a key.
                                  for (const OriginalConfigEdit& edit : edits)
                                      world_.writeSetting(edit.section, edit.key, edit.value.value_or(u""));
                              });
        }
        catch (const std::exception& failure)
        {
            // A failed save is logged and the event still returns its result; the changed layout
            // stays in use in memory.
            SessionLogPrintf("chat: the chat box settings were not saved: %s", failure.what());
        }
    }
    return taken;
}

// Gathers what the view needs for one frame and builds it from the same box, input and channel
// state that chatKey and chatMouse change. Outside the world it still returns a view, with active
// false.
ChatBoxView WorldChat::chatBoxView(std::int32_t interfaceWidth, std::int32_t interfaceHeight, bool foreground)
{
    ChatBoxViewInput in;
    in.active = world_.world() != nullptr;
    in.interfaceWidth = interfaceWidth;
    in.interfaceHeight = interfaceHeight;
    in.mouseX = chatPointer_[0];
    in.mouseY = chatPointer_[1];
    // Keeps the low 32 bits of the tick count, so the value starts again at 0 after 4294967295.
    in.tick = static_cast<std::uint32_t>(platform::TickCount64());
    in.foreground = foreground;
    in.messages = world_.messages();
    // The table is fetched once, when the lambda is made, and the captured pointer keeps it alive
    // for each lookup during the build. A missing table or an unknown key gives no colour index
    // rather than a default one.
    in.itemColourIndex = [definitions =
                              world_.itemDefinitions()](std::uint16_t key) -> std::optional<std::uint8_t>
    {
        if (!definitions)
            return std::nullopt;
        const auto found = definitions->find(key);
        if (found == definitions->end())
            return std::nullopt;
        return ReadItemRecordFields(found->second).nameColourIndex;
    };
    return BuildChatBoxView(chatBox_, world_.log, chatInput_, chatChannels_, in);
}

} // namespace native
