// The community window in the running game: opened by the HUD menu's "Social" button, its rows
// made once a frame from the guild and community lists, its mouse and typing, and the guild and
// community requests its controls ask for.

#include "client/features/skills_party/community_feature.h"

#include "client/audio/game_audio.h"
#include "client/features/chat/chat_commands.h"
#include "client/features/skills_party/social_window_layout.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/community_lists.h"
#include "client/world/guild_model.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
namespace
{

// Message-table lines of the friend and blocked lists.
constexpr std::uint32_t kApplicantAcceptedMessage = 448;
constexpr std::uint32_t kApplicantRefusedMessage = 449;
constexpr std::uint32_t kExpelQuestion = 450;
constexpr std::uint32_t kFriendAddedMessage = 451;
constexpr std::uint32_t kRemoveFriendQuestion = 452;
constexpr std::uint32_t kUnblockQuestion = 453;
// The refusal: the window does not open on maps 100 to 120.
constexpr std::uint32_t kSocialRefusedMessage = 5501;

} // namespace

// Null outside the world or without a world state, which is why fill can use worldState()
// unchecked once this has given a window.
SocialWindowState* CommunityFeature::openWindow()
{
    return context_.inWorld() && context_.worldState() != nullptr ? link_.window() : nullptr;
}

// Serves both opening and closing: ToggleSocialWindow decides from the window's present state and
// the installed map, and the switch only carries out what follows from its answer.
void CommunityFeature::toggle()
{
    SocialWindowState* shown = openWindow();
    if (shown == nullptr)
        return;
    SocialWindowState& window = *shown;
    const auto [width, height] = context_.interfaceExtent();
    if (GameAudio* audio = context_.audio())
        audio->playUiSound(1, 1.0f);
    switch (ToggleSocialWindow(window, link_.installedMap(), width, height))
    {
    case SocialToggle::Refused:
        link_.addChatLine(31, kSocialRefusedMessage);
        SessionLogPrintf("community: window refused on map %u", link_.installedMap());
        return;
    case SocialToggle::Closed:
        // A memo still being typed is sent when the window closes, not thrown away.
        submitEdit();
        SessionLogPrintf("community: window closed");
        return;
    case SocialToggle::Opened:
        break;
    }
    const GuildModel& guild = link_.guild();
    SessionLogPrintf("community: window opened (%zu guild members, %zu friends)", guild.members.size(),
                     link_.community().friends.size());
}

void CommunityFeature::fill(UiFrameSnapshot& snapshot)
{
    SocialWindowState* shown = openWindow();
    if (shown == nullptr)
        return;
    WorldState* state = context_.worldState();
    SocialWindowState& window = *shown;
    // Written before the early return, so the menu bar's flag also goes back to 0 once the window
    // is closed.
    snapshot.mainMenuBar.openFlags[6] = window.open ? 1 : 0;
    if (!window.open)
        return;
    SocialWindowSources sources;
    sources.guild = &link_.guild();
    sources.community = &link_.community();
    {
        // The lock covers only the copying of the character's values; the rows are built after it
        // is released.
        std::lock_guard<std::mutex> lock(state->mutex);
        sources.ownName = GameTextToWide(state->ownName);
        sources.ownLevel = state->ownStatus.level;
        sources.ascensionLevels = state->ascensionLevels;
    }
    // A faction byte other than 0 names the classes by the second set.
    sources.className = [this, secondSet = context_.ownFaction() != 0](std::uint8_t characterClass)
    { return context_.message(ClassNameMessageId(secondSet, characterClass)); };
    // The rows are rebuilt before the window goes into the snapshot, so the frame draws this
    // frame's lists and not the last one's.
    RefreshSocialWindow(window, sources);
    window.mouseX = snapshot.mousePosition[0];
    window.mouseY = snapshot.mousePosition[1];
    snapshot.communityWindow = window;
}

void CommunityFeature::submitEdit()
{
    if (!context_.inWorld() || link_.window() == nullptr)
        return;
    SocialWindowState& window = *link_.window();
    // The row is read before EndSocialEdit gets the window, so the memo goes to the row selected
    // at that moment whatever ending the edit changes.
    const std::int32_t row = window.selectedRow;
    const std::optional<std::u16string> memo = EndSocialEdit(window);
    WorldState* state = context_.worldState();
    // No memo means no edit was there to save. The row is also checked against the present rows,
    // since these are rebuilt while the window is open.
    if (!memo || state == nullptr || row < 0 || static_cast<std::size_t>(row) >= window.rows.size())
        return;
    const std::uint32_t id = window.rows[static_cast<std::size_t>(row)].id;
    const std::string text = WideToGameText(*memo);
    // Tab 2 is the friends page; a memo from any other tab is sent as one of the blocked list.
    const std::optional<WorldPacket> packet =
        window.tab == 2 ? BuildFriendMemoRequest(id, text) : BuildBlockedMemoRequest(id, text);
    if (!packet)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outgoingPackets.push_back(*packet);
    SessionLogPrintf("community: memo saved for %u", id);
}

// Carries out what a press, release, character or key asked for. Cases that need a server request
// fill the packet, and the end of the method queues it; the others act through the link and leave
// the packet empty.
void CommunityFeature::runOutcome(const SocialOutcome& outcome)
{
    WorldState* state = context_.worldState();
    if (state == nullptr || link_.window() == nullptr)
        return;
    SocialWindowState& window = *link_.window();
    if (outcome.sound)
        if (GameAudio* audio = context_.audio())
            audio->playUiSound(0, 1.0f);
    // The name field needs the chat input closed: while that is open, input and key turn typing
    // away from this window.
    if (outcome.focusName)
        link_.closeChatInput();
    const bool rowValid = outcome.row >= 0 && static_cast<std::size_t>(outcome.row) < window.rows.size();
    // The index is checked once here, and the row commands below only test for null. The pointer
    // reaches into window.rows, so it must not be kept beyond this call, as fill rebuilds the
    // rows.
    const SocialWindowRow* row = rowValid ? &window.rows[static_cast<std::size_t>(outcome.row)] : nullptr;
    std::optional<WorldPacket> packet;
    switch (outcome.command)
    {
    case SocialCommand::None: break;
    case SocialCommand::Closed:
        submitEdit();
        SessionLogPrintf("community: window closed");
        break;
    case SocialCommand::SubmitEdit: submitEdit(); break;
    case SocialCommand::SortPage:
    {
        // Sort keys count from 1 while the argument counts from 0, so argument 2 sorts by key 3.
        // The sort works on the list behind the page, and the rows follow at the next refresh.
        const std::int32_t key = outcome.argument + 1;
        switch (window.tab)
        {
        case 0: link_.guild().sortMembers(key); break;
        case 1: link_.guild().sortApplicants(key); break;
        case 2: link_.community().sortFriends(key); break;
        case 3: link_.community().sortSeekers(key); break;
        case 4: link_.community().sortBlocked(key); break;
        default: break;
        }
        break;
    }
    case SocialCommand::AddName:
    {
        // The name is copied out first, because the field is cleared below while the log line
        // still needs it. An empty name sends nothing and leaves the field alone.
        const std::string name = WideToGameText(window.typedName);
        if (name.empty())
            break;
        if (window.tab == 2)
        {
            link_.chatNamedMessage(22, kFriendAddedMessage, name);
            packet = BuildAddFriendRequest(name);
        }
        else if (window.tab == 4)
            packet = BuildBlockRequest(name);
        window.typedName.clear();
        SessionLogPrintf("community: %s asked for %s", window.tab == 2 ? "friend" : "block", name.c_str());
        break;
    }
    case SocialCommand::Promote:
    case SocialCommand::Demote:
        // Both directions use one request: 0 raises the member's rank, 1 lowers it.
        if (row != nullptr)
            packet = BuildMemberRankRequest(outcome.command == SocialCommand::Promote ? 0 : 1, row->id);
        break;
    case SocialCommand::Expel:
        // Expelling is asked first; the request goes only on the prompt's yes.
        if (row != nullptr &&
            link_.askConfirm(kConfirmExpelGuildMember, row->id,
                             FillNamePlaceholder(context_.message(kExpelQuestion), row->name)))
            SessionLogPrintf("community: expel of %s asked", WideToGameText(row->name).c_str());
        break;
    case SocialCommand::Accept:
    case SocialCommand::Refuse:
        if (row != nullptr)
        {
            // The chat says whom the answer is for before it goes.
            const bool accept = outcome.command == SocialCommand::Accept;
            link_.chatNamedMessage(22, accept ? kApplicantAcceptedMessage : kApplicantRefusedMessage,
                                   WideToGameText(row->name));
            packet = BuildApplicantAnswer(accept, row->id);
        }
        break;
    case SocialCommand::Whisper:
        if (row != nullptr)
        {
            // A whisper needs no request from here; the link opens it with the row's name. On tab
            // 3 the selection is dropped as well, while on the other pages it stays.
            link_.openWhisperTo(WideToGameText(row->name));
            if (window.tab == 3)
                window.selectedRow = -1;
        }
        break;
    case SocialCommand::InviteToParty:
        if (row != nullptr)
        {
            // The request carries the row's name, not its id, unlike the rank and applicant
            // requests.
            packet = BuildNamedRequest(0x0B09, WideToGameText(row->name));
            window.selectedRow = -1;
        }
        break;
    case SocialCommand::RemoveFriend:
    case SocialCommand::Unblock:
        if (row != nullptr)
        {
            const bool friendRow = outcome.command == SocialCommand::RemoveFriend;
            const std::u16string text = FillNamePlaceholder(
                context_.message(friendRow ? kRemoveFriendQuestion : kUnblockQuestion), row->name);
            // Only the question is put here and the packet stays empty. The row's id goes along
            // with the prompt, so the answer does not depend on which row is selected by then.
            link_.askConfirm(friendRow ? kConfirmRemoveFriend : kConfirmRemoveBlocked, row->id, text);
        }
        break;
    case SocialCommand::RefreshFinder:
        packet = BuildPartyFinderRefresh();
        // The selection is an index into the rows, so it is dropped before a new list can put
        // someone else at that place.
        window.selectedRow = -1;
        break;
    case SocialCommand::SaveNotice:
        // Quotes would break the server's guild record: each one is refused and nothing is sent.
        if (const std::size_t quotes = GuildNoticeQuoteCount(window.noticeEditText); quotes != 0)
        {
            // One chat line for each quote: a notice with three of them gives three lines. The
            // return leaves the typed text in the window for correction.
            for (std::size_t i = 0; i < quotes; ++i)
                link_.addChatLine(31, kGuildNoticeQuoteMessage);
            SessionLogPrintf("community: guild notice refused (%zu quotes)", quotes);
            return;
        }
        packet = BuildGuildNoticeRequest(WideToGameText(window.noticeEditText));
        break;
    }
    if (!packet)
        return;
    // Locked only now, after the chat lines, prompts and sorting, so none of the link's calls
    // above run while this method holds the world state.
    std::lock_guard<std::mutex> lock(state->mutex);
    // With 128 packets already waiting the new request is dropped, and the log line below is not
    // written for it.
    if (state->outgoingPackets.size() >= 128)
        return;
    state->outgoingPackets.push_back(*packet);
    SessionLogPrintf("community: request 0x%04X queued", packet->opcode);
}

// Moves and the wheel only change the window and return at once; presses, releases and characters
// give an outcome that runOutcome carries out. The result tells the caller whether the window took
// the input.
bool CommunityFeature::input(const FeatureInput& input)
{
    SocialWindowState* shown = openWindow();
    if (shown == nullptr || !shown->open)
        return false;
    SocialWindowState& window = *shown;
    const auto [width, height] = context_.interfaceExtent();
    SocialOutcome outcome;
    switch (input.kind)
    {
    case FeatureInput::Kind::mouseMove:
        return SocialWindowMouseMove(window, input.x, input.y, width, height);
    case FeatureInput::Kind::wheel:
        return SocialWindowWheel(window, input.x, input.y, input.delta);
    case FeatureInput::Kind::mouseDown:
    {
        // The footer's Esc key cap closes the window as the key does.
        if (kCommunityEscCap.contains(input.x - window.x, input.y - window.y))
        {
            // Closing goes through the window manager and not straight to toggle. It relies on
            // id_, which managedWindow sets, so the window must have been registered before input
            // arrives.
            context_.windows().close(id_);
            return true;
        }
        // Page and row are remembered from before the press only to log what it changed.
        const std::uint8_t page = window.tab;
        const std::int32_t chosen = window.selectedRow;
        outcome = SocialWindowMouseDown(window, input.x, input.y);
        // A memo in progress is sent before the press's own command runs below, so its packet is
        // queued ahead of that command's.
        if (outcome.submitFirst)
            submitEdit();
        if (window.tab != page)
            SessionLogPrintf("community: page %u shown", static_cast<unsigned>(window.tab));
        // Logs a newly chosen row only; pressing the same row again or losing the selection writes
        // nothing.
        if (window.selectedRow != chosen && window.selectedRow >= 0 &&
            static_cast<std::size_t>(window.selectedRow) < window.rows.size())
        {
            const SocialWindowRow& row = window.rows[static_cast<std::size_t>(window.selectedRow)];
            SessionLogPrintf("community: %s chosen (level %d, rank %d)", WideToGameText(row.name).c_str(), row.level,
                             row.guildRank);
        }
        break;
    }
    case FeatureInput::Kind::mouseUp:
        outcome = SocialWindowMouseUp(window, input.x, input.y);
        break;
    case FeatureInput::Kind::character:
        // An open chat input has the first claim on typed characters.
        if (link_.chatInputOpen())
            return false;
        outcome = SocialWindowCharacter(window, input.character);
        break;
    }
    runOutcome(outcome);
    return outcome.taken;
}

bool CommunityFeature::key(std::uint32_t virtualKey, bool keyDown)
{
    SocialWindowState* shown = openWindow();
    if (shown == nullptr || !shown->open)
        return false;
    if (link_.chatInputOpen())
        return false;
    // Keys belong to the window only while a name or memo is being typed; otherwise false lets
    // them go on to their usual use.
    if (!SocialWindowTyping(*shown))
        return false;
    // The key's release is the window's too; only the press edits.
    if (!keyDown)
        return true;
    const SocialOutcome outcome = SocialWindowKey(*shown, virtualKey);
    runOutcome(outcome);
    return outcome.taken;
}

ManagedWindow CommunityFeature::managedWindow(WindowId id)
{
    // Kept for the Esc key cap in input, which closes the window by this id. The callbacks below
    // capture this, so the feature must outlive the ManagedWindow it returns.
    id_ = id;
    ManagedWindow social;
    social.id = id;
    social.name = "community window";
    social.isOpen = [this]
    {
        const SocialWindowState* window = openWindow();
        return window != nullptr && window->open;
    };
    // Open and close are the same toggle, so each does what its name says only when the window is
    // in the opposite state; isOpen tells which one applies.
    social.open = [this] { toggle(); };
    social.close = [this] { toggle(); };
    social.box = [this]
    {
        const SocialWindowState& window = *link_.window();
        return std::optional<WindowBox>(WindowBox{window.x, window.y, kSocialWindowWidth, kSocialWindowHeight});
    };
    // Dragged by its header and by its bare body (not by a row, a tab or a button); its place is
    // kept in the interface layout like the sheets' and stands when it next opens.
    // While a name or a memo is being typed the press goes to the window, which ends the
    // typing first.
    social.grips = [this](std::int32_t x, std::int32_t y)
    {
        const SocialWindowState& window = *link_.window();
        // The point comes relative to the window's corner: the key cap is tested with it directly,
        // while hitTest wants interface pixels. With the window at 200,100 a point 30,10 is tested
        // as 230,110.
        if (window.nameInputFocused || window.editingMemo || kCommunityEscCap.contains(x, y))
            return false;
        const std::uint8_t kind = SocialWindow::hitTest(window, window.x + x, window.y + y).kind;
        return kind == kSocialTitleBar || kind == kSocialBody;
    };
    social.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        SocialWindowState& window = *link_.window();
        window.x = x;
        window.y = y;
        window.placed = true;
    };
    social.place = WindowPlaceKeys{u"COMMUNITY_POS_X", u"COMMUNITY_POS_Y"};
    // A control pressed when the window went away would run on the next release elsewhere.
    social.leave = [this]
    {
        SocialWindowState* window = link_.window();
        // Leaving can come when the link has no window, and then there is nothing to reset.
        if (window == nullptr)
            return;
        window->pressedAction = 0;
        // Both drags end too, or the window or the scroll thumb would still count as held after
        // the window is gone.
        window->draggingWindow = window->draggingThumb = false;
    };
    return social;
}

} // namespace native
