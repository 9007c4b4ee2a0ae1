// The community window inside the application: opened by the HUD menu's "Social" button, its
// rows made once a frame from the guild and community lists, its mouse and typing, and the
// guild and community requests its controls ask for.

#include "client/app/client_application.h"

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_windows.h"
#include "client/audio/game_audio.h"
#include "client/features/chat/chat_commands.h"
#include "client/features/skills_party/social_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/community_lists.h"
#include "client/world/guild_model.h"
#include "client/world/world_state.h"
#include "platform/window.h"

#include <mutex>

namespace native
{
namespace
{

// Message-table lines of the friend and blocked lists.
constexpr std::uint32_t kExpelQuestion = 450;
// Shown in chat when the friend request is built, not when an answer arrives.
constexpr std::uint32_t kFriendAddedMessage = 451;
constexpr std::uint32_t kRemoveFriendQuestion = 452;
constexpr std::uint32_t kUnblockQuestion = 453;
// The refusal: the window does not open on maps 100 to 120.
constexpr std::uint32_t kSocialRefusedMessage = 5501;

} // namespace

// Needs a world that has been entered. ToggleSocialWindow decides between opening, closing and
// refusing from the installed map; this method adds the sound, the chat line and the log.
void ClientApplication::toggleSocialWindow()
{
    if (!world_ || !world_->inWorld() || world_->worldState() == nullptr)
        return;
    SocialWindowState& window = world_->frame().socialWindow;
    const auto [width, height] = interfaceExtent();
    // Played before the toggle is decided, so a refused opening is heard as well.
    if (audio_)
        audio_->playUiSound(1, 1.0f);
    switch (ToggleSocialWindow(window, world_->installedMap(), width, height))
    {
    case SocialToggle::Refused:
        world_->chatNamedMessage(22, kSocialRefusedMessage, {});
        SessionLogPrintf("community: window refused on map %u", world_->installedMap());
        return;
    case SocialToggle::Closed:
        // Ends a memo edit still under way and queues its text, so closing the window saves it.
        submitSocialEdit();
        SessionLogPrintf("community: window closed");
        return;
    case SocialToggle::Opened:
        break;
    }
    const GuildModel& guild = world_->guildModel();
    SessionLogPrintf("community: window opened (%zu guild members, %zu friends)", guild.members.size(),
                     world_->community().friends.size());
}

// Runs while the frame's snapshot is being filled: rebuilds the rows from the guild and community
// lists, then hands the finished window state to the snapshot.
void ClientApplication::fillCommunityWindow(UiFrameSnapshot& snapshot)
{
    if (!world_ || !world_->inWorld())
        return;
    WorldState* state = world_->worldState();
    if (state == nullptr)
        return;
    SocialWindowState& window = world_->frame().socialWindow;
    // Written before the early return below, so the menu bar also gets the 0 of a closed window.
    snapshot.mainMenuBar.openFlags[6] = window.open ? 1 : 0;
    if (!window.open)
        return;
    SocialWindowSources sources;
    sources.guild = &world_->guildModel();
    sources.community = &world_->community();
    {
        // The lock covers only the copying of the name and level. RefreshSocialWindow then works
        // from those copies with the mutex released.
        std::lock_guard<std::mutex> lock(state->mutex);
        sources.ownName = GameTextToWide(state->ownName);
        sources.ownLevel = state->ownStatus.level;
    }
    sources.className = [this](std::uint8_t characterClass)
    { return messageWide(ClassNameMessageId(false, characterClass)); };
    RefreshSocialWindow(window, sources);
    // The mouse position has to be stored before the assignment to the snapshot, or the snapshot
    // would carry the previous frame's position.
    window.mouseX = snapshot.mousePosition[0];
    window.mouseY = snapshot.mousePosition[1];
    snapshot.communityWindow = window;
}

// Ends the memo edit and queues its text for the selected row. It does nothing more when
// EndSocialEdit returns no memo, so callers need not check whether an edit is open.
void ClientApplication::submitSocialEdit()
{
    if (!world_ || !world_->inWorld())
        return;
    SocialWindowState& window = world_->frame().socialWindow;
    // Read before EndSocialEdit, which is handed the whole window, so the memo goes to the row
    // selected on entry.
    const std::int32_t row = window.selectedRow;
    const std::optional<std::u16string> memo = EndSocialEdit(window);
    WorldState* state = world_->worldState();
    // The edit has already ended here, so a memo without a valid row is dropped. With 3 rows, 0 to
    // 2 pass, while -1 and 3 do not.
    if (!memo || state == nullptr || row < 0 || static_cast<std::size_t>(row) >= window.rows.size())
        return;
    const std::uint32_t id = window.rows[static_cast<std::size_t>(row)].id;
    const std::string text = WideToGameText(*memo);
    // Tab 2 is the friend page; any other tab gets the blocked-list request.
    const std::optional<WorldPacket> packet =
        window.tab == 2 ? BuildFriendMemoRequest(id, text) : BuildBlockedMemoRequest(id, text);
    if (!packet)
        return;
    // outgoingPackets is shared state guarded by this mutex, so the packet is built first and the
    // lock held only to queue it.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outgoingPackets.push_back(*packet);
    SessionLogPrintf("community: memo saved for %u", id);
}

// Carries out what a press, release or key asked for. The sound and focus come first, then the
// command, which leaves at most one packet to be queued at the end. Commands that only change
// local state or open a prompt leave the packet empty.
void ClientApplication::runSocialOutcome(const SocialOutcome& outcome)
{
    // A non-null state also proves that world_ is set, which the uses of world_ below rely on.
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    SocialWindowState& window = world_->frame().socialWindow;
    if (outcome.sound && audio_)
        audio_->playUiSound(0, 1.0f);
    // Chat has to give up the keyboard, because communityWindowInput passes characters and keys on
    // while the chat input is open.
    if (outcome.focusName)
        world_->closeChatInput();
    const bool rowValid = outcome.row >= 0 && static_cast<std::size_t>(outcome.row) < window.rows.size();
    // Points into window.rows and is null when the outcome names no valid row, so each command
    // that needs a row tests it first.
    const SocialWindowRow* row = rowValid ? &window.rows[static_cast<std::size_t>(outcome.row)] : nullptr;
    std::optional<WorldPacket> packet;
    switch (outcome.command)
    {
    case SocialCommand::None: break;
    case SocialCommand::Closed:
        submitSocialEdit();
        SessionLogPrintf("community: window closed");
        break;
    case SocialCommand::SubmitEdit: submitSocialEdit(); break;
    case SocialCommand::SortPage:
    {
        // Sort keys start at 1 while the argument starts at 0: argument 2 sorts by key 3.
        const std::int32_t key = outcome.argument + 1;
        // The sort is applied to the lists behind the page, not to window.rows; the rows are
        // remade from those lists by the next fillCommunityWindow.
        switch (window.tab)
        {
        case 0: world_->guildModel().sortMembers(key); break;
        case 1: world_->guildModel().sortApplicants(key); break;
        case 2: world_->communityLists().sortFriends(key); break;
        case 3: world_->communityLists().sortSeekers(key); break;
        case 4: world_->communityLists().sortBlocked(key); break;
        default: break;
        }
        break;
    }
    case SocialCommand::AddName:
    {
        const std::string name = WideToGameText(window.typedName);
        // Leaves before the field is cleared and before anything is logged or sent.
        if (name.empty())
            break;
        if (window.tab == 2)
        {
            world_->chatNamedMessage(22, kFriendAddedMessage, name);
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
        // The request carries 0 to promote and 1 to demote.
        if (row != nullptr)
            packet = BuildMemberRankRequest(outcome.command == SocialCommand::Promote ? 0 : 1, row->id);
        break;
    case SocialCommand::Expel:
        // Expelling is asked first; the request goes only on the prompt's yes.
        if (row != nullptr &&
            world_->askCommunityConfirm(kConfirmExpelGuildMember, row->id,
                                        FillNamePlaceholder(messageWide(kExpelQuestion), row->name)))
            SessionLogPrintf("community: expel of %s asked", WideToGameText(row->name).c_str());
        break;
    case SocialCommand::Accept:
    case SocialCommand::Refuse:
        if (row != nullptr)
            packet = BuildApplicantAnswer(outcome.command == SocialCommand::Accept, row->id);
        break;
    case SocialCommand::Whisper:
        if (row != nullptr)
        {
            // Opens a whisper locally, so no packet is made. On the party finder page, tab 3, the
            // selection is dropped as well.
            world_->openWhisperTo(WideToGameText(row->name));
            if (window.tab == 3)
                window.selectedRow = -1;
        }
        break;
    case SocialCommand::InviteToParty:
        if (row != nullptr)
        {
            // This request identifies the player by name, where the rank, applicant and memo
            // requests use the row's id.
            packet = BuildNamedRequest(0x0B09, WideToGameText(row->name));
            window.selectedRow = -1;
        }
        break;
    case SocialCommand::RemoveFriend:
    case SocialCommand::Unblock:
        if (row != nullptr)
        {
            // Both removals only open a prompt here and queue nothing. The prompt kind and the
            // row's id are handed over so that the answer can be matched to the right list and
            // entry.
            const bool friendRow = outcome.command == SocialCommand::RemoveFriend;
            const std::u16string text = FillNamePlaceholder(
                messageWide(friendRow ? kRemoveFriendQuestion : kUnblockQuestion), row->name);
            world_->askCommunityConfirm(friendRow ? kConfirmRemoveFriend : kConfirmRemoveBlocked, row->id, text);
        }
        break;
    case SocialCommand::RefreshFinder:
        packet = BuildPartyFinderRefresh();
        // The selection is an index, and after a refresh the same index could stand for a
        // different player.
        window.selectedRow = -1;
        break;
    case SocialCommand::SaveNotice:
        // Quotes would break the server's guild record: each one is refused and nothing is sent.
        if (const std::size_t quotes = GuildNoticeQuoteCount(window.noticeEditText); quotes != 0)
        {
            // One chat line per quote: a notice with 3 quotes gives 3 lines.
            for (std::size_t i = 0; i < quotes; ++i)
                world_->addChatLine(31, kGuildNoticeQuoteMessage);
            SessionLogPrintf("community: guild notice refused (%zu quotes)", quotes);
            // Returns with noticeEditText untouched, so the text can still be corrected.
            return;
        }
        packet = BuildGuildNoticeRequest(WideToGameText(window.noticeEditText));
        break;
    }
    if (!packet)
        return;
    // Taken only now, so none of the world_ calls above run with the mutex held by this method.
    std::lock_guard<std::mutex> lock(state->mutex);
    // Limits the backlog: with 127 packets waiting this one becomes the 128th, and with 128 it is
    // dropped without a log line.
    if (state->outgoingPackets.size() >= 128)
        return;
    state->outgoingPackets.push_back(*packet);
    SessionLogPrintf("community: request 0x%04X queued", packet->opcode);
}

// Returns true when the window has used the input and false when it is left for others. Movement
// and the wheel are answered directly; presses, releases and typing produce an outcome that is run
// at the end.
bool ClientApplication::communityWindowInput(InputCall which, const InputArgs& args)
{
    if (!world_ || !world_->inWorld() || world_->worldState() == nullptr)
        return false;
    SocialWindowState& window = world_->frame().socialWindow;
    if (!window.open)
        return false;
    const auto [width, height] = interfaceExtent();
    SocialOutcome outcome;
    switch (which)
    {
    case InputCall::modernWindowsMouseMove:
        return SocialWindowMouseMove(window, args.x, args.y, width, height);
    case InputCall::modernWindowsWheel:
        return SocialWindowWheel(window, args.x, args.y, args.delta);
    // The cap is tested relative to the window's corner: with the window at 200, 100, a press at
    // 210, 130 is tested as 10, 30.
    case InputCall::modernWindowsMouseDown:
    {
        // The footer's Esc key cap closes the window as the key does.
        if (kCommunityEscCap.contains(args.x - window.x, args.y - window.y))
        {
            // Returns at once, so the press does not also reach SocialWindowMouseDown.
            windowManager_.close(Id(WorldWindow::Social));
            return true;
        }
        // The page and selection are kept from before the press so that only real changes are
        // logged.
        const std::uint8_t page = window.tab;
        const std::int32_t chosen = window.selectedRow;
        outcome = SocialWindowMouseDown(window, args.x, args.y);
        // The memo must go out before runSocialOutcome, since some commands set selectedRow to -1
        // and submitSocialEdit would then find no row to save it for.
        if (outcome.submitFirst)
            submitSocialEdit();
        if (window.tab != page)
            SessionLogPrintf("community: page %u shown", static_cast<unsigned>(window.tab));
        if (window.selectedRow != chosen && window.selectedRow >= 0 &&
            static_cast<std::size_t>(window.selectedRow) < window.rows.size())
        {
            const SocialWindowRow& row = window.rows[static_cast<std::size_t>(window.selectedRow)];
            SessionLogPrintf("community: %s chosen (level %d, rank %d)", WideToGameText(row.name).c_str(), row.level,
                             row.guildRank);
        }
        break;
    }
    case InputCall::modernWindowsMouseUp:
        outcome = SocialWindowMouseUp(window, args.x, args.y);
        break;
    case InputCall::socialCharInput:
        // An open chat input has first claim on typed characters; the same test guards the key
        // messages below.
        if (world_->chatInputOpen())
            return false;
        outcome = SocialWindowCharacter(window, args.character);
        break;
    case InputCall::socialKeyMessage:
        if (world_->chatInputOpen())
            return false;
        // With no field being edited, keys are passed on so they keep their other uses.
        if (!SocialWindowTyping(window))
            return false;
        // The key's release is the window's too; only the press edits.
        if (args.message == nullptr || args.message->message != platform::WM_KEYDOWN)
            return true;
        outcome = SocialWindowKey(window, args.virtualKey);
        break;
    default: return false;
    }
    // Runs whether or not the input was taken; taken only decides what the caller is told.
    runSocialOutcome(outcome);
    return outcome.taken;
}

} // namespace native
