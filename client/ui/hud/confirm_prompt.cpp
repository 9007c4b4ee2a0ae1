/*
 * Keeps track of which yes/no question is on the shared modal box and turns the player's answer
 * into data for the caller to act on. Two prompts share one ModalDialog: the confirm prompt with
 * kind_ and the services' prompt with serviceKind_, each under its own dialog code. Either opens
 * only while the dialog state is 0, so one cannot cover the other. Answering closes the box,
 * resets the remembered kind and, for the confirm prompt, gives back packets, chat message ids and
 * flags; nothing is sent from here.
 */
#include "client/ui/hud/confirm_prompt.h"

#include "client/net/notice_frames.h"
#include "client/world/community_lists.h"
#include "client/world/guild_model.h"

#include <utility>

namespace native
{

namespace
{

WorldPacket ConfirmByte(std::uint16_t opcode, std::uint8_t value)
{
    return {opcode, {value}};
}

// Writes the id low byte first whatever the host's byte order: 77 becomes 4D 00 00 00.
WorldPacket ConfirmId(std::uint16_t opcode, std::uint32_t id)
{
    return {opcode,
            {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
             static_cast<std::uint8_t>(id >> 24)}};
}

constexpr std::uint32_t kFriendRefusedMessage = 5175;
constexpr std::uint32_t kGuildRefusedMessage = 5306;
// The notes a declined duel, party and trade invitation leave in the chat.
constexpr std::uint32_t kSocialRefusedMessages[3] = {5176, 208, 300};

} // namespace

bool ConfirmPrompt::show(ModalDialog& modal, std::int32_t kind, std::u16string text)
{
    if (modal.state != 0)
        return false;
    kind_ = kind;
    modal.text = std::move(text);
    modal.state = kModalConfirmPrompt;
    return true;
}

bool ConfirmPrompt::showService(ModalDialog& modal, std::int32_t kind, std::u16string text)
{
    // Kind 0 is refused because it means "none open": serviceOpen would deny such a box, and
    // neither answerService nor dismissService would close it.
    if (modal.state != 0 || kind == 0)
        return false;
    serviceKind_ = kind;
    modal.text = std::move(text);
    modal.state = kModalServicePrompt;
    return true;
}

std::int32_t ConfirmPrompt::answerService(ModalDialog& modal)
{
    if (!serviceOpen(modal))
        return 0;
    modal.state = 0;
    modal.text.clear();
    // Reading and resetting in one step means a second answer to the same question gives 0.
    return std::exchange(serviceKind_, 0);
}

void ConfirmPrompt::dismissService(ModalDialog& modal, const std::vector<std::int32_t>& kinds)
{
    if (!serviceOpen(modal))
        return;
    for (const std::int32_t kind : kinds)
    {
        if (kind == serviceKind_)
        {
            modal.state = 0;
            modal.text.clear();
            serviceKind_ = 0;
            return;
        }
    }
}

void ConfirmPrompt::dismiss(ModalDialog& modal)
{
    // Another dialog's box and text stay as they are, but the remembered question is forgotten
    // either way.
    if (modal.state == kModalConfirmPrompt)
    {
        modal.state = 0;
        modal.text.clear();
    }
    kind_ = 0;
}

ConfirmPromptAnswer ConfirmPrompt::answer(ModalDialog& modal, bool yes, const ConfirmPromptContext& context)
{
    ConfirmPromptAnswer out;
    // A guild request that only its countdown or the server ends cannot be answered.
    if (kind_ == kConfirmTimedGuildRequest && context.timedRequestSubKind == 9)
        return out;
    modal.state = 0;
    modal.text.clear();
    out.closed = true;
    // The kind moves into the result before the switch, so the prompt can already take a new
    // question when the caller handles this one.
    out.kind = std::exchange(kind_, 0);
    const std::uint8_t answer = yes ? 1 : 0;
    switch (out.kind)
    {
    case kConfirmFriendRequest:
        out.packets.push_back(BuildFriendRequestAnswer(answer));
        if (!yes)
            out.chatLines.push_back(kFriendRefusedMessage);
        break;
    case kConfirmRemoveFriend:
        if (yes)
            out.packets.push_back(BuildRemoveFriendRequest(context.selectedFriendId));
        break;
    case kConfirmRemoveBlocked:
        if (yes)
            out.packets.push_back(BuildUnblockRequest(context.selectedBlockedId));
        break;
    case kConfirmTimedGuildRequest:
        // Sub-kind 8 has its own packet and is the only one whose refusal leaves a chat line; the
        // others pass their sub-kind on to the builder.
        if (context.timedRequestSubKind == 8)
        {
            out.packets.push_back(BuildProposalAnswer(answer));
            if (!yes)
                out.chatLines.push_back(kGuildRefusedMessage);
        }
        else
            out.packets.push_back(BuildGuildPromptAnswer(context.timedRequestSubKind, answer));
        out.clearTimedRequest = true;
        break;
    case kConfirmExpelGuildMember:
        if (yes)
            out.packets.push_back(BuildExpelRequest(context.guildApplicantsPage
                                                        ? context.selectedGuildApplicantId
                                                        : context.selectedGuildMemberId));
        break;
    case kConfirmAreaTransfer:
        out.confirmAreaTransfer = yes;
        break;
    case kConfirmNearbyRequest:
        // Without a world the flag is empty and counts as not set. When it is set, the prompt
        // still closes but no packet goes out.
        if (context.secondBlockFlag.value_or(false))
            break;
        out.packets.push_back(BuildPromptAnswer(yes));
        break;
    case kConfirmSocialRequest:
    {
        // Party and trade answers carry a reply code (0 accepts); the duel answer is the byte the other way round.
        const std::uint8_t reply = yes ? 0 : 1;
        if (context.socialKind == 0)
            out.packets.push_back(ConfirmByte(0x2402, answer));
        else if (context.socialKind == 1)
        {
            // The payload is the reply code followed by the four id bytes: accepting with own id
            // 77 gives 00 4D 00 00 00.
            WorldPacket party = ConfirmId(context.socialOtherForm ? 0x0B15 : 0x0B03, context.ownId);
            party.payload.insert(party.payload.begin(), reply);
            out.packets.push_back(std::move(party));
        }
        else
            out.packets.push_back(ConfirmByte(0x0A02, reply));
        // The bound keeps the index inside the three-entry message table.
        if (!yes && context.socialKind < 3)
            out.chatLines.push_back(kSocialRefusedMessages[context.socialKind]);
        break;
    }
    // A kind without a case, such as kConfirmUnionInvite, still closes the prompt; the caller gets
    // its kind with no packets.
    default:
        break;
    }
    return out;
}

std::u16string FillNamePlaceholder(std::u16string text, std::u16string_view name)
{
    // One search only, so a "<p>" inside the inserted name is not replaced in turn.
    const std::size_t at = text.find(u"<p>");
    if (at == std::u16string::npos)
        return text;
    text.replace(at, 3, name);
    return text;
}

} // namespace native
