#pragma once
// The confirm prompt: the one yes/no question the world screen asks for several features (a
// friend request, removing a friend or a blocked name, a timed guild request, expelling a
// guild member, an area transfer the server offered, a nearby character's request, another
// player's duel, party or trade invitation). It opens
// the application's modal message box with its text, remembers which question it asked, and
// on the answer gives the world packets and chat lines that belong to that question.

#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// The modal dialog code of the confirm prompt.
inline constexpr std::int32_t kModalConfirmPrompt = 17;
// The modal dialog code of the NPC services' yes/no prompt: its prompt kinds (1-21) are the
// services' own, and the service that asked runs the answer.
inline constexpr std::int32_t kModalServicePrompt = 13;

enum ConfirmPromptKind : std::int32_t
{
    kConfirmNone = 0,
    kConfirmFriendRequest = 1,
    kConfirmRemoveFriend = 2,
    kConfirmRemoveBlocked = 3,
    kConfirmTimedGuildRequest = 4,
    kConfirmExpelGuildMember = 5,
    kConfirmAreaTransfer = 6,
    kConfirmNearbyRequest = 7,
    kConfirmSocialRequest = 8,
    kConfirmUnionInvite = 9, // the union setup's automatic invitation: the answer goes back to the window
};

// The application's modal dialog: which one is up (0 none) and its text.
struct ModalDialog
{
    std::int32_t state = 0;
    std::u16string text;
};

// What an answer reads of the application and the world at the time of the answer.
struct ConfirmPromptContext
{
    std::uint8_t timedRequestSubKind = 0;
    bool guildApplicantsPage = false;
    std::uint32_t selectedFriendId = 0;
    std::uint32_t selectedBlockedId = 0;
    std::uint32_t selectedGuildMemberId = 0;
    std::uint32_t selectedGuildApplicantId = 0;
    // The world state's second own-character block flag; none without a world.
    std::optional<bool> secondBlockFlag;
    // The invitation a kind-8 prompt asks about: 0 duel, 1 party, 2 trade; whether a party
    // invitation came in the union form; the own character's id for the party answer.
    std::uint8_t socialKind = 0;
    bool socialOtherForm = false;
    std::uint32_t ownId = 0;
};

// What an answer does.
struct ConfirmPromptAnswer
{
    bool closed = false;                  // the prompt went (a kind-4 prompt of sub-kind 9 stays)
    std::int32_t kind = 0;                // the question answered
    std::vector<WorldPacket> packets;     // to queue, in order
    std::vector<std::uint32_t> chatLines; // message ids for chat channel 22
    bool confirmAreaTransfer = false;
    bool clearTimedRequest = false;       // the timed request's sub-kind goes back to 0
};

class ConfirmPrompt
{
  public:
    // Opens the prompt unless another modal dialog is up (then nothing changes and false is
    // returned: the caller keeps its request and asks again later).
    bool show(ModalDialog& modal, std::int32_t kind, std::u16string text);
    // Closes the prompt and says what the answer sends.
    ConfirmPromptAnswer answer(ModalDialog& modal, bool yes, const ConfirmPromptContext& context);
    // The server ended a timed request: the prompt closes without an answer.
    void dismiss(ModalDialog& modal);

    std::int32_t kind() const { return kind_; }
    bool open(const ModalDialog& modal) const { return modal.state == kModalConfirmPrompt && kind_ != 0; }

    // The services' prompt, asked and answered like the confirm prompt: opens only while no
    // modal dialog is up (a second request is dropped, and false says so); the answer closes
    // it and gives back the prompt kind asked (0 when none is open).
    bool showService(ModalDialog& modal, std::int32_t kind, std::u16string text);
    std::int32_t answerService(ModalDialog& modal);
    // Closes the services' prompt when it asks one of these kinds (their windows are gone).
    void dismissService(ModalDialog& modal, const std::vector<std::int32_t>& kinds);
    bool serviceOpen(const ModalDialog& modal) const { return modal.state == kModalServicePrompt && serviceKind_ != 0; }
    std::int32_t serviceKind() const { return serviceKind_; }

  private:
    std::int32_t kind_ = 0;
    std::int32_t serviceKind_ = 0;
};

// The text with its first "<p>" replaced by the name; unchanged without one.
std::u16string FillNamePlaceholder(std::u16string text, std::u16string_view name);

} // namespace native
