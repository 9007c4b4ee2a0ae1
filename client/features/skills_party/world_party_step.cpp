/*
 * Takes party notices and social requests out of the world state, plays and prints the notices,
 * and asks about the invitations one by one. A request moves from the world's queue to requests,
 * then to pending once its prompt is up, and leaves through takePending when answered. The world
 * mutex covers only the taking and the name lookup, so hooks run without it.
 */
#include "client/features/skills_party/world_party_step.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/world/taken_queue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace native
{
namespace
{

using PartyStepLock = std::lock_guard<std::mutex>;

constexpr int kPartyChatChannel = 22;
constexpr std::int32_t kPartyInvitationSound = 11;

// The number is used twice: as the index into kInvitationMessages and as socialKind in the
// answer's context. Party gives 1 and so message 204; anything but a duel or a party counts as a
// trade, so the table's order must match.
std::uint8_t SocialKindNumber(SocialRequestKind kind)
{
    switch (kind)
    {
    case SocialRequestKind::Duel: return 0;
    case SocialRequestKind::Party: return 1;
    default: return 2;
    }
}

// The invitation texts by kind: duel, party, trade.
constexpr std::uint32_t kInvitationMessages[3] = {223, 204, 210};

// The caller must hold state.mutex. Gives an empty name when the character is not in view.
std::u16string NearbyWideName(const WorldState& state, std::uint32_t id)
{
    const auto found = state.nearbyCharacters.characters.find(id);
    if (found == state.nearbyCharacters.characters.end())
        return {};
    const std::string& name = found->second.name;
    // The name ends at its first zero byte or after 21 bytes, whichever comes first. Without a
    // zero byte find returns npos, and the minimum makes that 21.
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

} // namespace

std::string PartyRosterSummary(const Party& party)
{
    if (!party.inParty)
        return "no party";
    std::string out = std::to_string(party.members.size()) + " members, leader " + std::to_string(party.leaderId) + ":";
    for (const PartyMember& m : party.members)
    {
        out.append(" ").append(m.name);
        // A member with both HP values at 0 is listed by name only.
        if (m.maxHp != 0 || m.hp != 0)
            out.append(" ").append(std::to_string(m.hp)).append("/").append(std::to_string(m.maxHp));
    }
    return out;
}

void PartyStep::process(WorldState& state, const PartyStepHooks& hooks)
{
    std::optional<TakenQueue<std::deque<PartyNotice>>> takenNotices;
    std::optional<TakenQueue<std::deque<WorldSocialRequest>>> takenRequests;
    std::string summary;
    {
        // One lock covers all three, so the roster summary belongs to the same moment as the
        // notices.
        PartyStepLock lock(state.mutex);
        takenNotices.emplace(noticeRoom_, state.partyNotices);
        takenRequests.emplace(requestRoom_, state.socialRequests);
        summary = PartyRosterSummary(state.party);
    }
    // Sounds and chat lines only once the world state is released.
    for (const PartyNotice& notice : *takenNotices)
    {
        // Slot 0 means the notice has no sound.
        if (const std::int32_t slot = PartyNoticeSoundSlot(notice.sound))
            hooks.uiSound(slot);
        ++noticesShown;
        SessionLogPrintf("party: notice %u%s%s", static_cast<unsigned>(notice.messageId), notice.name ? " " : "",
                         notice.name.value_or("").c_str());
        // A notice with message 0 is sound only and prints no line.
        if (notice.messageId != 0)
            hooks.chat(notice.messageId, kPartyChatChannel, notice.name);
    }
    // The summary is built every frame but logged only when it differs, which includes a change of
    // HP. rosterSummary starts empty, so the first frame logs even "no party".
    if (summary != rosterSummary)
    {
        rosterSummary = summary;
        SessionLogPrintf("party: %s", summary.c_str());
    }
    for (WorldSocialRequest& request : *takenRequests)
    {
        // The sound plays when the invitation arrives, even if its question has to wait.
        if (request.request.kind == SocialRequestKind::Party)
            hooks.uiSound(kPartyInvitationSound);
        requests.push_back(std::move(request));
    }
    // Runs every frame, also without new requests, so a waiting invitation is asked once the box
    // before it has closed.
    promptNext(state, hooks);
}

void PartyStep::promptNext(WorldState& state, const PartyStepHooks& hooks)
{
    // An unanswered invitation blocks the next one even if no box is up, until takePending or
    // promptClosed clears it.
    if (pending || requests.empty() || hooks.modalOpen())
        return;
    WorldSocialRequest request = std::move(requests.front());
    requests.pop_front();
    std::u16string nearby;
    {
        PartyStepLock lock(state.mutex);
        nearby = NearbyWideName(state, request.request.requesterId);
    }
    // The request's own name first; else the nearby one. A request with neither shows no name:
    // an earlier requester's name would put the wrong player in the question.
    std::u16string shown;
    if (request.request.name)
        shown = GameTextToWide(*request.request.name);
    else
        shown = nearby;
    const std::uint8_t kind = SocialKindNumber(request.request.kind);
    std::u16string text = FillNamePlaceholder(GameTextToWide(hooks.messageText(kInvitationMessages[kind])), shown);
    if (hooks.closePlayerMenu)
        hooks.closePlayerMenu();
    if (!hooks.showPrompt(text))
    {
        // Back to the front, so the oldest invitation is still asked first on a later frame.
        requests.push_front(std::move(request));
        return;
    }
    SessionLogPrintf("party: invitation %u from %u (%s) prompted", static_cast<unsigned>(kind),
                     static_cast<unsigned>(request.request.requesterId), WideToUtf8(shown).c_str());
    // Moved only after the log line, which still reads the request.
    pending = std::move(request);
}

bool PartyStep::takePending(ConfirmPromptContext& context, std::uint32_t ownId)
{
    if (!pending)
        return false;
    // Copied before the reset destroys the request. When nothing is pending, the context is left
    // untouched.
    context.socialKind = SocialKindNumber(pending->request.kind);
    context.socialOtherForm = pending->otherForm;
    context.ownId = ownId;
    pending.reset();
    return true;
}

} // namespace native
