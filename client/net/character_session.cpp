// The character-service side of a session: the hand-off from the login service, the
// admission, the roster and the character-screen requests.

#include "client/net/login_session.h"
#include "client/net/padded_reads.h"
#include "client/net/login_session_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

const char* const kUnusableText = "Login session is no longer usable after a network/protocol failure";

// Sends the frame and wipes its buffer whether or not the send succeeds, since a frame may carry
// the session ticket or the admission key. The caller's vector must not be used as a frame
// afterwards.
void SendWiped(const platform::Socket& socket, std::vector<std::uint8_t>& frame, std::uint64_t deadline)
{
    try
    {
        SendAllOnLoginSocket(socket, frame.data(), frame.size(), deadline);
    }
    catch (...)
    {
        WipeBytes(frame);
        throw;
    }
    WipeBytes(frame);
}

// The session that the hand-off builds around the two character-channel streams.
std::unique_ptr<LoginSessionState> ConnectCharacterService(LoginSessionState& login,
                                                           const std::string& endpoint, std::uint16_t port,
                                                           std::uint32_t budgetMs)
{
    auto state = std::make_unique<LoginSessionState>(login.admissionSetting);
    state->socket = CreateLoginSocket();
    state->characterService = true;
    // The streams are moved out of the login state, so the character connection becomes their only
    // owner and a second hand-off from the same login state would find none.
    state->sendStream = std::move(login.characterSendStream);
    state->receiveStream = std::move(login.characterReceiveStream);
    // Tested before connecting, so a missing stream costs no network traffic.
    if (!state->sendStream || !state->receiveStream)
    {
        throw std::runtime_error("Missing original character-channel cipher state");
    }
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    ConnectLoginSocket(state->socket, endpoint, port, deadline);

    // The payload holds the account id in 4 bytes, low byte first, and leaves 16 bytes for the
    // session ticket.
    WorldPacket admission{kOpcodeAdmission, std::vector<std::uint8_t>(20)};
    for (std::size_t i = 0; i < 4; ++i)
    {
        admission.payload[i] = static_cast<std::uint8_t>(login.accountId >> (8 * i));
    }
    std::copy(login.sessionTicket.begin(), login.sessionTicket.end(), admission.payload.begin() + 4);
    // No stream is passed, so the admission goes out without using sendStream. That stream is
    // first used by sendCharacterFrame.
    std::vector<std::uint8_t> frame = SendFrame(admission, nullptr);
    WipeBytes(admission.payload);
    if (state->admissionSetting == AdmissionSetting::SessionTicket)
    {
        // 24 is a 4-byte frame header plus the 20 payload bytes, with the opcode in header bytes 2
        // and 3, low byte first. The rebuild below cuts the frame at byte 4, so this layout must
        // hold.
        if (frame.size() != 24 || frame[2] != (kOpcodeAdmission & 0xFF) ||
            frame[3] != (kOpcodeAdmission >> 8))
        {
            WipeBytes(frame);
            throw std::runtime_error("Cannot construct the shared session-admission handoff");
        }
        // Keeps the 20 payload bytes and drops the header, because SendFrame writes a new one for
        // the longer payload.
        WorldPacket ticket{kOpcodeAdmission, std::vector<std::uint8_t>(frame.begin() + 4, frame.end())};
        WipeBytes(frame);
        const char tag[] = "KORVAN";
        // Copies six characters and leaves out the literal's terminating zero. With the two bytes
        // that follow, the admission key starts at payload offset 20 + 6 + 2 = 28.
        ticket.payload.insert(ticket.payload.end(), tag, tag + 6);
        ticket.payload.push_back(2);
        ticket.payload.push_back(0);
        ticket.payload.insert(ticket.payload.end(), login.admissionKey.begin(), login.admissionKey.end());
        frame = SendFrame(ticket, nullptr);
        WipeBytes(ticket.payload);
    }
    SendWiped(state->socket, frame, deadline);
    // The reassembler gets a plain pointer to a stream the state owns. Handing the state on by
    // unique_ptr does not move the stream, so the pointer stays valid as long as the state keeps
    // that stream.
    state->reassembler = std::make_unique<FrameReassembler>(state->receiveStream.get());
    return state;
}

} // namespace

// This and the three accessors after it answer false for a session without state, so they can be
// asked at any time without throwing.
bool LoginSession::characterService() const
{
    return state_ && state_->characterService;
}
bool LoginSession::admitted() const
{
    return state_ && state_->admitted;
}
bool LoginSession::onCharacterScreen() const
{
    return state_ && state_->characterScreen;
}
bool LoginSession::enteredWorld() const
{
    return state_ && state_->enteredWorld;
}

// Closes the login connection and returns a new session for the character service, which still has
// to go through awaitAdmission and then readRoster. This session is marked failed in the process,
// even when the hand-off succeeds.
LoginSession LoginSession::handOffToCharacterService(std::uint16_t port, std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->serverSelected || state_->characterService)
    {
        throw std::runtime_error("Character handoff requires an accepted server selection");
    }
    LoginSessionState& login = *state_;
    const platform::Ipv4Address& a = login.selectedAddress;
    std::string endpoint = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
                           "." + std::to_string(a[3]);
    // Checked while the login connection is still untouched: a throw from here or above leaves
    // this session as it was, whereas a later one finds it already failed.
    if (login.admissionSetting == AdmissionSetting::SessionTicket && !login.admissionKeyPresent)
    {
        throw std::runtime_error("Character handoff requires the server-issued session-admission ticket; no "
                                 "legacy fallback is enabled");
    }
    // The login connection is never used again, whatever happens next.
    login.fail();
    login.socket.close();
    // The connection step still reads the key and the ticket, so they can be wiped only after it
    // has returned or thrown. Both paths below call this.
    auto wipeSecrets = [&]
    {
        WipeBytes(login.admissionKey);
        WipeBytes(login.sessionTicket);
        login.admissionKeyPresent = false;
    };
    try
    {
        LoginSession session(ConnectCharacterService(login, endpoint, port, budgetMs));
        wipeSecrets();
        return session;
    }
    catch (...)
    {
        wipeSecrets();
        throw;
    }
}

// Waits for the service to accept the admission sent during the hand-off. It can succeed once per
// session, and any failure while waiting, a time-out included, marks the session failed.
AdmissionResult LoginSession::awaitAdmission(std::uint32_t budgetMs)
{
    // Tested first so that a failed session reports its failure and not a wrong call order.
    if (state_ && state_->failed)
    {
        throw std::runtime_error(kUnusableText);
    }
    if (!state_ || !state_->characterService || state_->admitted)
    {
        throw std::runtime_error("Expected a new character-service handoff");
    }
    LoginSessionState& state = *state_;
    try
    {
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        WorldPacket reply;
        for (;;)
        {
            reply = receiveExpected(deadline, {kOpcodeAdmission});
            // Status 0 is acceptance. Any other status is wiped and the wait goes on under the
            // same deadline, so repeated refusals end in the deadline and cannot extend it.
            if (PaddedU8(reply.payload, 0) == 0)
            {
                break;
            }
            WipeBytes(reply.payload);
        }
        state.admitted = true;
        state.admissionDone = true;
        state.admissionMode = PaddedU8(reply.payload, 1);
        // The seed follows the status and mode bytes, so it starts at offset 2. It is copied out
        // before the payload is wiped.
        for (std::size_t i = 0; i < state.worldMaskSeed.size(); ++i)
        {
            state.worldMaskSeed[i] = PaddedU8(reply.payload, 2 + i);
        }
        WipeBytes(reply.payload);
        // This has to happen before another frame is read, since it changes how the reassembler
        // treats incoming bytes. With any other mode the reassembler is left as it is.
        if (state.admissionMode == 0)
        {
            // From here on the character service speaks in plain.
            state.reassembler->setReceiveMode(0, state.worldMaskSeed);
        }
        // Added and not assigned, so a faction frame counted earlier is kept. The admission and
        // one faction frame make the 2 that readRoster waits for.
        state.workingRoster.completionCount += 1;
        return AdmissionResult{0, state.admissionMode};
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// Copies the working roster into the published one and rebuilds the ids, map ids and summaries
// derived from it. Requests check the published copy, so each change to the working roster needs
// this call before it shows. It does not test state_; callers must have done so.
void LoginSession::publishRoster()
{
    LoginSessionState& state = *state_;
    state.publishedRoster = state.workingRoster;
    for (std::size_t i = 0; i < kRosterSlots; ++i)
    {
        const CharacterSlot& slot = state.publishedRoster.slots[i];
        state.slotCharacterIds[i] = slot.characterId;
        state.slotMapIds[i] = slot.mapId;
        // BuildSlotSummary throws for an empty slot, a level of zero or a class above 5. Testing
        // the same conditions here gives such slots a placeholder summary, so one odd record does
        // not fail the session.
        bool valid = slot.characterId != 0 && slot.level != 0 && slot.classId() <= 5;
        state.slotSummaries[i] = valid ? BuildSlotSummary(slot) : CharacterSummary{};
    }
}

// Takes in frames that the service may send at any moment, whatever request is being waited on.
// True means the frame was used up; false leaves it to the caller, and enterWorld relies on this
// to decide which frames it must look at itself.
bool LoginSession::handleOutOfBandFrame(const WorldPacket& packet)
{
    if (!state_ || !state_->characterService)
    {
        return false;
    }
    LoginSessionState& state = *state_;
    const std::vector<std::uint8_t>& p = packet.payload;
    switch (packet.opcode)
    {
    case kOpcodeCharacterSlot:
    case kOpcodeFaction:
        // A slot index past the roster or an empty record gives false, and then nothing is
        // published.
        if (state.workingRoster.apply(packet))
        {
            publishRoster();
            return true;
        }
        return false;
    case kOpcodeCharacterExtras:
    {
        std::size_t count = PaddedU8(p, 0);
        // One count byte is followed by 6 bytes per entry, at most one entry per roster slot.
        // Three entries must make exactly 1 + 18 = 19 bytes, and a frame of any other size is
        // refused whole.
        if (count > 5 || p.size() != 1 + 6 * count)
        {
            return false;
        }
        // Filled apart from the state and then swapped in, so a new frame replaces the earlier set
        // and does not merge with it. If an id occurs twice, the later value stays.
        std::map<std::uint32_t, std::uint16_t> extras;
        for (std::size_t i = 0; i < count; ++i)
        {
            std::size_t at = 1 + 6 * i;
            // The exact size test above keeps these direct reads within the payload. The value is
            // low byte first: 34 12 gives 0x1234.
            extras[PaddedU32(p, at)] = static_cast<std::uint16_t>(p[at + 4] | (p[at + 5] << 8));
        }
        state.characterExtras = std::move(extras);
        return true;
    }
    case kOpcodeCharacterRecord:
    {
        // At least 4 bytes are needed, since the record is filed under the id at its start.
        if (p.size() < 4 || p.size() > 247)
        {
            return false;
        }
        std::uint32_t id = PaddedU32(p, 0);
        // Bounded: a 17th character empties the map first.
        if (state.characterRecords.size() > 15 && !state.characterRecords.contains(id))
        {
            state.characterRecords.clear();
        }
        // The record is kept whole, id bytes included. A second record for the same id replaces
        // the first and does not trigger the clearing above.
        state.characterRecords[id] = p;
        return true;
    }
    default:
        return false;
    }
}

// Reads frames until the roster is complete and then opens the character screen, which the
// requests below require. It works once per session, because the characterScreen flag it sets also
// bars a second call.
CharacterRoster LoginSession::readRoster(std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->admissionDone || state_->characterScreen)
    {
        throw std::runtime_error("Character roster requires a new accepted character-service handoff");
    }
    LoginSessionState& state = *state_;
    try
    {
        // One deadline covers the whole wait, however many frames arrive.
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        // At least two: a faction frame repeated before the read must not make it wait forever.
        while (state.workingRoster.completionCount < 2)
        {
            WorldPacket packet = ReceiveLoginFrame(state.socket, *state.reassembler, deadline);
            // The result is ignored on purpose of the loop: unknown frames are dropped, and only
            // completionCount decides when to stop. The slots actually received are not tested.
            handleOutOfBandFrame(packet);
            WipeBytes(packet.payload);
        }
        state.characterScreen = true;
        // Needed even if each frame has already published, because an empty slot record changes
        // the received marks without publishing, and the loop may not have run at all.
        publishRoster();
        return state.publishedRoster;
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// Handles frames that have already arrived while the character screen is idle, and reports whether
// one of them was used. Outside that screen it returns false and does not throw, so it can be
// called regularly.
bool LoginSession::pollCharacterScreen()
{
    if (!state_ || state_->failed || !state_->characterScreen || state_->enteredWorld)
    {
        return false;
    }
    LoginSessionState& state = *state_;
    try
    {
        bool consumed = false;
        // Limits the time spent here when frames keep coming. The clock is read after a frame is
        // handled, so each call makes progress if a frame is ready.
        std::uint64_t deadline = platform::TickCount64() + kPollBudgetMs;
        while (std::optional<WorldPacket> packet = PollLoginFrame(state.socket, *state.reassembler))
        {
            // The call stands on the left of the or: the other way round, the first consumed frame
            // would stop later ones from being handled.
            consumed = handleOutOfBandFrame(*packet) || consumed;
            WipeBytes(packet->payload);
            if (platform::TickCount64() >= deadline)
            {
                break;
            }
        }
        return consumed;
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// Feeds in a roster frame that was received elsewhere. Frames with another opcode are ignored, and
// a runtime_error is swallowed here without marking the session failed, unlike in the other
// receiving methods.
void LoginSession::applyRosterFrame(const WorldPacket& packet)
{
    if (!state_ || (packet.opcode != kOpcodeCharacterSlot && packet.opcode != kOpcodeFaction))
    {
        return;
    }
    try
    {
        if (state_->workingRoster.apply(packet))
        {
            publishRoster();
        }
    }
    catch (const std::runtime_error&)
    {
        // A roster frame the world cannot use leaves the world running.
    }
}

// Returns a reference to the published roster, whose contents change with the next publishRoster.
// A caller that needs a fixed picture must copy it. It stays readable after world entry.
const CharacterRoster& LoginSession::roster() const
{
    if (!state_ || state_->failed || !state_->characterScreen)
    {
        throw std::runtime_error(
            "Character roster is unavailable before admission or after a channel failure");
    }
    return state_->publishedRoster;
}

const std::map<std::uint32_t, std::vector<std::uint8_t>>& LoginSession::characterRecords() const
{
    return live().characterRecords;
}

// The optional separates no list yet from an empty one: a frame with count 0 stores an empty map.
const std::optional<std::map<std::uint32_t, std::uint16_t>>& LoginSession::characterExtras() const
{
    return live().characterExtras;
}

// Each failure here marks the session failed, time-outs included. Part of a frame may be out, or
// the send stream may have moved on, and the service could then no longer follow what comes next.
void LoginSession::sendCharacterFrame(const WorldPacket& packet, std::uint64_t deadline)
{
    LoginSessionState& state = live();
    try
    {
        std::vector<std::uint8_t> frame = SendFrame(packet, state.sendStream.get());
        SendWiped(state.socket, frame, deadline);
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// The shared gate of the character-screen requests: the roster has been read, the session has not
// failed and the world has not been entered. The text comes from the caller, so the error names
// the refused action.
LoginSessionState& LoginSession::characterScreen(const char* preconditionText) const
{
    if (!state_ || state_->failed || !state_->characterScreen || state_->enteredWorld)
    {
        throw std::runtime_error(preconditionText);
    }
    return *state_;
}

namespace
{

// The failure rule of the character-screen requests once their frame is on its way.
template <typename F> auto RunCharacterRequest(LoginSession& session, F&& request)
{
    try
    {
        return request();
    }
    catch (const std::exception& failure)
    {
        // A failed send has already marked the session inside sendCharacterFrame, so this decides
        // the outcome for errors raised while waiting for the reply or reading it.
        MarkSessionFailedUnlessTimeout(session, failure);
        throw;
    }
}

} // namespace

bool LoginSession::checkName(std::string_view name, std::uint32_t budgetMs)
{
    characterScreen("Character name checks require an admitted character screen");
    // Built before RunCharacterRequest is entered, so an invalid name throws to the caller and
    // leaves the session usable.
    WorldPacket request = MakeNameCheckRequest(name);
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    return RunCharacterRequest(*this,
                               [&]
                               {
                                   sendCharacterFrame(request, deadline);
                                   WorldPacket reply = receiveExpected(deadline, {kOpcodeNameCheck});
                                   return ParseNameAvailability(reply);
                               });
}

std::uint8_t LoginSession::createCharacter(const CharacterCreation& creation, std::uint32_t budgetMs)
{
    LoginSessionState& state = characterScreen("Character creation requires an admitted character screen");
    // This must come before the roster is read: it rejects slots above 4, and the next lines use
    // creation.slot as an index.
    WorldPacket request = MakeCreateCharacterRequest(creation);
    const CharacterRoster& roster = state.publishedRoster;
    const CharacterSlot& slot = roster.slots[creation.slot];
    if (slot.characterId != 0 || slot.pendingDeletion())
    {
        throw std::runtime_error("Character creation cannot overwrite an occupied or deletion-pending slot");
    }
    // Families 0 and 1 belong to faction 0, families 2 and 3 to faction 1, hence the division: 3 /
    // 2 = 1. The first test refuses value 2, which means no faction is chosen yet.
    if (roster.faction > 1 || roster.faction != creation.family / 2)
    {
        throw std::runtime_error("Character creation family does not belong to the admitted faction");
    }
    if (creation.mode > roster.maxCreationMode)
    {
        throw std::runtime_error("Character creation mode exceeds the server-issued maximum");
    }
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    return RunCharacterRequest(*this,
                               [&]
                               {
                                   sendCharacterFrame(request, deadline);
                                   for (;;)
                                   {
                                       WorldPacket reply =
                                           receiveExpected(deadline, {kOpcodeCreateCharacter});
                                       std::uint8_t status = ParseCreateStatus(reply);
                                       // Statuses 0 to 2 end the wait and go to the caller
                                       // uninterpreted; a higher one is skipped and the next reply
                                       // awaited. The roster is not touched here, so a new
                                       // character shows up only once its slot frame is applied.
                                       if (status <= 2)
                                       {
                                           return status;
                                       }
                                   }
                               });
}

MutationReply LoginSession::deleteCharacter(std::size_t slot, std::uint32_t budgetMs)
{
    return mutateCharacter(slot, budgetMs, true);
}

MutationReply LoginSession::restoreCharacter(std::size_t slot, std::uint32_t budgetMs)
{
    return mutateCharacter(slot, budgetMs, false);
}

// Deletion and restoration share one exchange and differ in opcode, texts and the flag value they
// require and leave behind. The local flag changes only after the service has accepted.
MutationReply LoginSession::mutateCharacter(std::size_t slot, std::uint32_t budgetMs, bool deletion)
{
    const char* text =
        deletion ? "Character deletion requires a live, nondeleted slot from this admitted roster"
                 : "Character restoration requires a pending-deletion slot from this admitted roster";
    LoginSessionState& state = characterScreen(text);
    // The last test covers both directions: deletion (true) is refused if the slot is already
    // pending, and restoration (false) is refused if it is not.
    if (slot >= kRosterSlots || state.publishedRoster.slots[slot].characterId == 0 ||
        state.publishedRoster.slots[slot].pendingDeletion() == deletion)
    {
        throw std::runtime_error(text);
    }
    std::uint32_t id = state.publishedRoster.slots[slot].characterId;
    std::uint16_t opcode = deletion ? kOpcodeDeleteCharacter : kOpcodeRestoreCharacter;
    WorldPacket request = MakeMutationRequest(opcode, id);
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    const MutationReply reply =
        RunCharacterRequest(*this,
                            [&]
                            {
                                sendCharacterFrame(request, deadline);
                                MutationReply answer;
                                do
                                {
                                    // A reply naming another character is skipped, so that only an
                                    // answer about this id ends the wait. The shared deadline
                                    // still applies.
                                    answer = ParseMutationReply(receiveExpected(deadline, {opcode}));
                                } while (answer.characterId != id);
                                return answer;
                            });
    // A refusal is a complete answer on a stream that is still in step, so the session stays
    // usable; waiting on for an acceptance that never comes would only end in a time-out.
    if (reply.status != 0)
    {
        throw std::runtime_error(deletion ? "Character deletion was refused by the character service"
                                          : "Character restoration was refused by the character service");
    }
    // Written straight into the working roster because apply keeps a raised flag raised; after a
    // restoration, a re-sent slot record could not lower it.
    state.workingRoster.setPendingDeletion(slot, deletion ? 1 : 0);
    publishRoster();
    return reply;
}

// Asks for a new name for a slot whose rename flag is raised, and returns the service's result
// byte as it came, so the caller must look at it.
std::uint8_t LoginSession::renameCharacter(std::size_t slot, std::string_view name, std::uint32_t budgetMs)
{
    const char* text = "Character rename requires a rename-flagged slot from this admitted roster";
    LoginSessionState& state = characterScreen(text);
    if (slot >= kRosterSlots || state.publishedRoster.slots[slot].characterId == 0 ||
        !state.publishedRoster.slots[slot].renameAllowed())
    {
        throw std::runtime_error(text);
    }
    WorldPacket request = MakeRenameRequest(state.publishedRoster.slots[slot].characterId, name);
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    return RunCharacterRequest(*this,
                               [&]
                               {
                                   sendCharacterFrame(request, deadline);
                                   WorldPacket reply = receiveExpected(deadline, {kOpcodeRenameCharacter});
                                   std::uint8_t result = PaddedU8(reply.payload, 0);
                                   // Only result 1 changes the roster. setName also lowers the
                                   // rename flag, so once this is published a second rename of the
                                   // slot is refused above.
                                   if (result == 1)
                                   {
                                       state.workingRoster.setName(slot, name);
                                       publishRoster();
                                   }
                                   return result;
                               });
}

CharacterRoster LoginSession::selectFaction(std::uint8_t faction, std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->admitted || !state_->characterScreen || state_->enteredWorld)
    {
        throw std::runtime_error("Faction selection requires the original admitted character roster");
    }
    LoginSessionState& state = *state_;
    // A chosen faction locks this call until reopenFactionSelection lifts the lock. The flag is
    // needed because reopening leaves the old faction value in the roster.
    if (state.workingRoster.faction != kNoFaction && !state.factionReopened)
    {
        throw std::runtime_error(
            "Faction selection is unavailable after an admitted faction was already selected");
    }
    if (faction > 1)
    {
        throw std::runtime_error("Faction selection expects 0 (Revav) or 1 (Ozur)");
    }
    try
    {
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        // No reply is awaited: once the frame is sent, the choice is written to the roster here. A
        // later faction frame from the service would overwrite it through apply.
        sendCharacterFrame(WorldPacket{kOpcodeChooseFaction, {faction}}, deadline);
        state.factionReopened = false;
        state.workingRoster.faction = faction;
        publishRoster();
        return state.publishedRoster;
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// Empties the slots and lets selectFaction run again, without sending anything. Until new slot
// records arrive, requests that need an occupied slot are refused, as the published ids are now
// zero.
void LoginSession::reopenFactionSelection()
{
    LoginSessionState& state = characterScreen("Faction selection requires an admitted character screen");
    state.workingRoster.resetSlots();
    publishRoster();
    state.factionReopened = true;
}

// Asks to enter the world with a character and reads on until the player-state frame arrives.
// Frames that follow the acceptance are kept in order and handed over in entryQueue, because they
// have already left the socket and could not be read again.
void LoginSession::enterWorld(std::size_t slot, std::uint32_t budgetMs)
{
    const char* text = "World entry requires an occupied slot from this admitted roster";
    LoginSessionState& state = characterScreen(text);
    if (slot >= kRosterSlots || state.publishedRoster.slots[slot].characterId == 0 ||
        state.publishedRoster.slots[slot].pendingDeletion())
    {
        throw std::runtime_error(text);
    }
    std::uint32_t id = state.publishedRoster.slots[slot].characterId;
    WorldPacket request = MakeMutationRequest(kOpcodeEnterWorld, id);
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    // Declared outside the request so that the handler at the end can wipe whatever was collected
    // before a failure.
    std::deque<WorldPacket> kept;
    std::size_t keptBytes = 0;
    try
    {
        RunCharacterRequest(
            *this,
            [&]
            {
                sendCharacterFrame(request, deadline);
                // Starts from the published summary. Status packets that arrive before the
                // acceptance are applied to it, and the result becomes selectedSummary.
                PlayerStatus status = BuildPlayerStatus(id, state.slotSummaries[slot]);
                bool accepted = false;
                for (;;)
                {
                    WorldPacket packet = ReceiveLoginFrame(state.socket, *state.reassembler, deadline);
                    // Roster, extras and record frames are taken out first, before and after the
                    // acceptance, so those that are consumed do not appear in entryQueue or count
                    // towards its limits.
                    if (handleOutOfBandFrame(packet))
                    {
                        WipeBytes(packet.payload);
                        continue;
                    }
                    if (!accepted)
                    {
                        if (packet.opcode == kOpcodeEnterWorld)
                        {
                            MutationReply reply = ParseMutationReply(packet);
                            // Both the status and the id must match. Otherwise accepted stays
                            // false and reading continues under the same deadline.
                            accepted = reply.status == 0 && reply.characterId == id;
                        }
                        else
                        {
                            try
                            {
                                // Packets before the acceptance may be of other kinds or unusable
                                // for the status. A runtime_error from one of them drops that
                                // packet and does not stop the entry.
                                ApplyPlayerStatusPacket(status, packet, ExtendedProtocolFlag());
                            }
                            catch (const std::runtime_error&)
                            {
                            }
                        }
                        WipeBytes(packet.payload);
                        continue;
                    }
                    // Accepted: the world's first burst begins; nothing of it is lost, up to
                    // the bound of what the session keeps.
                    bool playerState = packet.opcode == kOpcodePlayerState;
                    // Counted before the move on the next line, which would leave the payload
                    // empty.
                    keptBytes += packet.payload.size();
                    kept.push_back(std::move(packet));
                    // Tested after the frame is stored, so reaching a limit exactly is allowed and
                    // the first frame beyond it throws. The player-state frame counts as well.
                    if (kept.size() > kMaxKeptWorldFrames || keptBytes > kMaxKeptWorldBytes)
                    {
                        throw std::runtime_error("World entry sent more frames than the session keeps");
                    }
                    if (playerState)
                    {
                        // The player-state frame is the last one in the queue. The entry results
                        // are set together only here, so a failed attempt leaves enteredWorld
                        // unset.
                        state.entryQueue = std::move(kept);
                        state.enteredWorld = true;
                        state.selectedMapId = state.slotMapIds[slot];
                        state.ownCharacterId = id;
                        state.selectedSummary = status.summary;
                        return 0;
                    }
                }
            });
    }
    catch (...)
    {
        // On success the frames have been moved into the session and this handler does not run.
        // After a failure nobody else will read them, so their payloads are wiped.
        for (WorldPacket& packet : kept)
        {
            WipeBytes(packet.payload);
        }
        throw;
    }
}

} // namespace native
