/*
 * Runs an account login over one socket, from key exchange to server choice. CreateLoginSession
 * connects, reads the greeting, derives the cipher streams and answers; then login, pollServerList
 * and selectServer follow in that order, as the later ones test flags set by the earlier. Requests
 * go out through sendBefore and replies come in through receiveExpected, which passes unrelated
 * frames to handleOutOfBandFrame. A LoginSession is a movable handle to the LoginSessionState that
 * owns socket, streams and keys. Once its failed flag is set, further requests are refused.
 */
#include "client/net/login_session.h"
#include "client/net/padded_reads.h"

#include "client/net/login_key_digests.h"
#include "client/net/login_session_state.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

const char* const kLoginSessionUnusableText = "Login session is no longer usable after a network/protocol failure";

constexpr std::size_t kNameBytes = 32;
constexpr std::size_t kPasswordBytes = 16;
constexpr std::size_t kCredentialSourceLimit = 256;
constexpr std::size_t kLoginReplyWithKey = 54;
constexpr std::uint32_t kServerSelectMarker = 0x11122200;

// Offsets past the end read as 0, so callers can decode short payloads without checking the length
// first.
std::uint8_t ReadU8(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

// Writes no padding itself: out must already be zeroed. Text of size bytes or more fills the field
// without a terminator.
void CopyPadded(const std::string& text, std::uint8_t* out, std::size_t size)
{
    std::memcpy(out, text.data(), std::min(text.size(), size));
}

// Entries past the payload's end read as zeros; entries past kMaxServerListEntries are dropped,
// whatever the frames announce.
void AppendServerEntries(const std::vector<std::uint8_t>& payload, std::vector<ServerListEntry>& list)
{
    // The inner minimum keeps the subtraction from wrapping below zero should the list ever exceed
    // the limit.
    std::size_t room = kMaxServerListEntries - std::min(list.size(), kMaxServerListEntries);
    std::size_t count = std::min<std::size_t>(ReadU8(payload, 0), room);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::size_t at = 1 + i * kServerListEntrySize;
        ServerListEntry entry;
        entry.id = ReadU8(payload, at);
        entry.availability = ReadU8(payload, at + 1);
        entry.population =
            static_cast<std::uint16_t>(ReadU8(payload, at + 2) | (ReadU8(payload, at + 3) << 8));
        entry.capacity = static_cast<std::uint16_t>(ReadU8(payload, at + 4) | (ReadU8(payload, at + 5) << 8));
        for (std::size_t c = 0; c < 32; ++c)
        {
            std::uint8_t byte = ReadU8(payload, at + 6 + c);
            if (byte == 0)
            {
                break;
            }
            entry.name.push_back(static_cast<char>(byte));
        }
        list.push_back(std::move(entry));
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// Wipes the queued payloads, then swaps in an empty deque, which also gives up the storage.
// Calling it again does no harm, and nothing here clears the flag afterwards.
void LoginSessionState::fail()
{
    failed = true;
    for (std::deque<WorldPacket>* queue : {&entryQueue, &leftoverQueue})
    {
        for (WorldPacket& packet : *queue)
        {
            WipeBytes(packet.payload);
        }
        std::deque<WorldPacket>().swap(*queue);
    }
}

LoginSessionState::~LoginSessionState()
{
    WipeBytes(sessionTicket);
    WipeBytes(admissionKey);
    WipeBytes(worldMaskSeed);
    fail();
    characterRecords.clear();
    characterExtras.reset();
    serverList.clear();
    // The reassembler holds a raw pointer to receiveStream, so it goes before the streams. It is
    // null when CreateLoginSession failed before building it.
    if (reassembler)
    {
        reassembler->wipe();
        reassembler.reset();
    }
    characterReceiveStream.reset();
    characterSendStream.reset();
    receiveStream.reset();
    sendStream.reset();
    socket.close();
}

LoginCredentials::~LoginCredentials()
{
    WipeBytes(bytes_);
}

// Moving a std::array of bytes copies it, so the source has to be wiped for only one copy to
// remain.
LoginCredentials::LoginCredentials(LoginCredentials&& other) noexcept : bytes_(other.bytes_)
{
    WipeBytes(other.bytes_);
}

LoginCredentials& LoginCredentials::operator=(LoginCredentials&& other) noexcept
{
    // Without this test, assigning an object to itself would wipe its own bytes.
    if (this != &other)
    {
        bytes_ = other.bytes_;
        WipeBytes(other.bytes_);
    }
    return *this;
}

LoginCredentials MakeLoginCredentials(std::u16string_view accountName, std::u16string_view password)
{
    if (accountName.empty() || password.empty())
    {
        throw std::runtime_error("Login credentials are empty");
    }
    // Cut to 256 UTF-16 units before conversion; the 32 and 16 limits below count converted bytes,
    // so a multibyte character can be split at a field's end.
    std::string name =
        platform::WideCharToMultiByte(platform::kCpAcp, 0, accountName.substr(0, kCredentialSourceLimit));
    std::string secret =
        platform::WideCharToMultiByte(platform::kCpAcp, 0, password.substr(0, kCredentialSourceLimit));
    LoginCredentials credentials;
    CopyPadded(name, credentials.bytes().data(), kNameBytes);
    CopyPadded(secret, credentials.bytes().data() + kNameBytes, kPasswordBytes);
    // Done before the check below, whose throw would otherwise leave the converted text in freed
    // memory.
    WipeBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(name.data()), name.size()));
    WipeBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()));
    // Catches text that is not empty but converts to a leading zero byte. login() uses the same
    // two bytes to tell a filled block from a wiped one.
    if (credentials.bytes()[0] == 0 || credentials.bytes()[kNameBytes] == 0)
    {
        throw std::runtime_error("Login credentials are empty");
    }
    return credentials;
}

// Collects characters up to a comma and converts them as one digest. White space is dropped
// wherever it stands, even inside a digest, and empty items are skipped, so an empty text gives an
// empty list. Anything else that is not exactly 64 hex digits throws.
PinnedDigestList ParseLoginKeyDigests(std::string_view text)
{
    PinnedDigestList list;
    std::string digits;
    auto finish = [&]()
    {
        if (digits.empty())
        {
            return;
        }
        if (digits.size() != 64)
        {
            throw std::runtime_error("Invalid pinned login key digest setting");
        }
        platform::Sha256Digest digest{};
        for (std::size_t i = 0; i < 32; ++i)
        {
            int hi = HexDigit(digits[2 * i]);
            int lo = HexDigit(digits[2 * i + 1]);
            if (hi < 0 || lo < 0)
            {
                throw std::runtime_error("Invalid pinned login key digest setting");
            }
            digest[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        list.push_back(digest);
        digits.clear();
    };
    for (char c : text)
    {
        if (c == ',')
        {
            finish();
        }
        else if (!std::isspace(static_cast<unsigned char>(c)))
        {
            digits.push_back(c);
        }
    }
    finish();
    return list;
}

PinnedDigestList PinnedLoginKeyDigests()
{
    return ParseLoginKeyDigests(kLoginKeyDigestsSetting);
}

LoginSession::LoginSession() = default;
LoginSession::LoginSession(std::unique_ptr<LoginSessionState> state) : state_(std::move(state)) {}
LoginSession::~LoginSession() = default;
LoginSession::LoginSession(LoginSession&& other) noexcept = default;
LoginSession& LoginSession::operator=(LoginSession&& other) noexcept = default;

// Guards against a moved-from or empty handle only; the failed flag is not looked at here.
LoginSessionState& LoginSession::live() const
{
    if (!state_)
    {
        throw std::runtime_error(kLoginSessionUnusableText);
    }
    return *state_;
}

bool LoginSession::failed() const
{
    return !state_ || state_->failed;
}
bool LoginSession::loggedIn() const
{
    return state_ && state_->loggedIn;
}
bool LoginSession::serverListReceived() const
{
    return state_ && state_->serverListReceived;
}
bool LoginSession::serverSelected() const
{
    return state_ && state_->serverSelected;
}
std::uint32_t LoginSession::accountId() const
{
    return state_ ? state_->accountId : 0;
}
const std::vector<ServerListEntry>& LoginSession::serverList() const
{
    // The reference points into the state: login() empties the vector and pollServerList() may
    // reallocate it, so do not hold it across those calls.
    return live().serverList;
}
platform::Ipv4Address LoginSession::selectedAddress() const
{
    return state_ ? state_->selectedAddress : platform::Ipv4Address{};
}
bool LoginSession::admissionKeyPresent() const
{
    return state_ && state_->admissionKeyPresent;
}

// A timeout while receiving leaves a partial frame kept in the reassembler, so the session stays
// usable. A timeout while sending still fails it, because sendBefore calls fail() itself before
// rethrowing.
void MarkSessionFailedUnlessTimeout(LoginSession& session, const std::exception& failure)
{
    auto* network = dynamic_cast<const LoginNetworkError*>(&failure);
    if (session.state() != nullptr && (network == nullptr || network->kind() != LoginNetworkError::kTimedOut))
    {
        session.state()->fail();
    }
}

void LoginSession::sendLoginRequest(WorldPacket& packet, std::uint32_t budgetMs)
{
    // The deadline is checked after the session's own refusals.
    sendBefore(packet, 0, budgetMs);
}

void LoginSession::sendBefore(WorldPacket& packet, std::uint64_t deadline, std::uint32_t budgetMs)
{
    LoginSessionState& state = live();
    // These two refusals stand outside the try block, so they leave the session as it is.
    if (state.failed)
    {
        throw std::runtime_error(kLoginSessionUnusableText);
    }
    if (state.characterService && state.admitted)
    {
        throw std::runtime_error(
            "Character-stage requests are not enabled until downstream message handling is reconstructed");
    }
    try
    {
        // 0 stands for no deadline yet. An invalid budget throws inside the try block and
        // therefore fails the session.
        if (deadline == 0)
        {
            deadline = MakeLoginDeadline(budgetMs);
        }
        std::vector<std::uint8_t> frame = SendFrame(packet, state.sendStream.get());
        try
        {
            SendAllOnLoginSocket(state.socket, frame.data(), frame.size(), deadline);
        }
        catch (...)
        {
            WipeBytes(frame);
            throw;
        }
        WipeBytes(frame);
    }
    catch (...)
    {
        // Timeouts included: after a frame was encrypted but not fully sent, the two ends would no
        // longer agree on the position in the cipher stream.
        state.fail();
        throw;
    }
}

// Waits for one of the given opcodes. Frames with other opcodes are handled and wiped on the way
// without extending the deadline.
WorldPacket LoginSession::receiveExpected(std::uint64_t deadline,
                                          std::initializer_list<std::uint16_t> opcodes)
{
    LoginSessionState& state = live();
    for (;;)
    {
        WorldPacket packet = ReceiveLoginFrame(state.socket, *state.reassembler, deadline);
        if (std::find(opcodes.begin(), opcodes.end(), packet.opcode) != opcodes.end())
        {
            return packet;
        }
        handleOutOfBandFrame(packet);
        WipeBytes(packet.payload);
    }
}

LoginReply LoginSession::login(LoginCredentials credentials, std::uint32_t budgetMs)
{
    LoginSessionState& state = live();
    if (state.failed)
    {
        throw std::runtime_error(kLoginSessionUnusableText);
    }
    if (state.characterService)
    {
        throw std::runtime_error("Account login cannot be sent to the character service");
    }
    if (credentials.bytes()[0] == 0 || credentials.bytes()[kNameBytes] == 0)
    {
        throw std::runtime_error("Login credentials are empty or have already been moved");
    }
    try
    {
        // Results of an earlier login go first, so a failure or timeout below leaves the session
        // logged out rather than with old data.
        state.loggedIn = false;
        state.serverListReceived = false;
        state.serverSelected = false;
        state.serverList.clear();
        state.accountId = 0;
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        WipeBytes(state.sessionTicket);
        WipeBytes(state.admissionKey);
        state.admissionKeyPresent = false;

        WorldPacket request;
        request.opcode = kOpcodeLogin;
        request.payload.assign(credentials.bytes().begin(), credentials.bytes().end());
        WipeBytes(credentials.bytes());
        try
        {
            sendBefore(request, deadline, budgetMs);
        }
        catch (...)
        {
            WipeBytes(request.payload);
            throw;
        }
        WipeBytes(request.payload);

        WorldPacket reply;
        for (;;)
        {
            reply = receiveExpected(deadline, {kOpcodeLogin});
            // Statuses of 16 and above are interim: replies 16, 20, 3 end the loop at 3. All of
            // them share the one deadline.
            if (ReadU8(reply.payload, 0) < 16)
            {
                break;
            }
            // An interim status: the service is still working on it.
            WipeBytes(reply.payload);
        }
        LoginReply result;
        // Layout: status at 0, account id at 1 to 4, detail at 5, ticket from 6, admission key
        // from 22.
        result.status = ReadU8(reply.payload, 0);
        result.accountId = PaddedU32(reply.payload, 1);
        result.detail = ReadU8(reply.payload, 5);
        // 0 is the one status that logs in; 1 to 15 are final answers too, returned to the caller
        // without failing the session.
        state.loggedIn = result.status == 0;
        if (state.loggedIn)
        {
            for (std::size_t i = 0; i < state.sessionTicket.size(); ++i)
            {
                state.sessionTicket[i] = ReadU8(reply.payload, 6 + i);
            }
            // A shorter reply, or another admission setting, leaves the key wiped and its flag
            // false.
            if (state.admissionSetting == AdmissionSetting::SessionTicket &&
                reply.payload.size() >= kLoginReplyWithKey)
            {
                std::copy_n(reply.payload.begin() + 22, state.admissionKey.size(),
                            state.admissionKey.begin());
                state.admissionKeyPresent = true;
            }
        }
        state.accountId = state.loggedIn ? result.accountId : 0;
        WipeBytes(reply.payload);
        return result;
    }
    catch (const std::exception& failure)
    {
        MarkSessionFailedUnlessTimeout(*this, failure);
        throw;
    }
}

std::optional<std::vector<ServerListEntry>> LoginSession::pollServerList()
{
    if (!state_ || state_->failed || !state_->loggedIn || state_->serverSelected || state_->characterService)
    {
        return std::nullopt;
    }
    LoginSessionState& state = *state_;
    bool listArrived = false;
    try
    {
        std::uint64_t deadline = platform::TickCount64() + kPollBudgetMs;
        while (std::optional<WorldPacket> packet = PollLoginFrame(state.socket, *state.reassembler))
        {
            handleOutOfBandFrame(*packet);
            if (packet->opcode == kOpcodeServerList)
            {
                // Entries add up over frames and calls; a new login() empties the list.
                AppendServerEntries(packet->payload, state.serverList);
                state.serverListReceived = true;
                listArrived = true;
            }
            WipeBytes(packet->payload);
            // Tested after a frame is handled, so a call can take at least one waiting frame, yet
            // a steady flow cannot hold the caller.
            if (platform::TickCount64() >= deadline)
            {
                break;
            }
        }
    }
    catch (...)
    {
        // Polling raises no timeout of its own, so any failure ends the session.
        state.fail();
        throw;
    }
    if (!listArrived)
    {
        return std::nullopt;
    }
    return state.serverList;
}

ServerSelection LoginSession::selectServer(std::uint8_t serverId, std::uint32_t budgetMs)
{
    LoginSessionState& state = live();
    if (!state.loggedIn || !state.serverListReceived || state.serverSelected)
    {
        throw std::runtime_error("Server selection requires an authenticated live server list");
    }
    try
    {
        auto entry = std::find_if(state.serverList.begin(), state.serverList.end(),
                                  [&](const ServerListEntry& e) { return e.id == serverId; });
        // Thrown inside the try block, so choosing an absent server or one with nonzero
        // availability also marks the session failed. With duplicate ids the first entry decides.
        if (entry == state.serverList.end() || entry->availability != 0)
        {
            throw std::runtime_error("The selected server is absent or unavailable");
        }
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        WorldPacket request;
        request.opcode = kOpcodeServerSelect;
        // The marker goes low byte first: for server 3 the payload is 03 00 22 12 11.
        request.payload = {serverId, static_cast<std::uint8_t>(kServerSelectMarker & 0xFF),
                           static_cast<std::uint8_t>((kServerSelectMarker >> 8) & 0xFF),
                           static_cast<std::uint8_t>((kServerSelectMarker >> 16) & 0xFF),
                           static_cast<std::uint8_t>(kServerSelectMarker >> 24)};
        sendBefore(request, deadline, budgetMs);
        WorldPacket reply = receiveExpected(deadline, {kOpcodeServerSelect});
        ServerSelection selection;
        selection.status = ReadU8(reply.payload, 0);
        for (std::size_t i = 0; i < 4; ++i)
        {
            selection.address[i] = ReadU8(reply.payload, 1 + i);
        }
        // 252 to 255 are refusals; they leave serverSelected false, so another choice can follow
        // on the same session.
        state.serverSelected = selection.status < 252;
        if (state.serverSelected)
        {
            state.selectedAddress = selection.address;
        }
        WipeBytes(reply.payload);
        return selection;
    }
    catch (const std::exception& failure)
    {
        MarkSessionFailedUnlessTimeout(*this, failure);
        throw;
    }
}

std::optional<std::uint32_t> LoginSession::roundTripMicroseconds() const
{
    if (!state_ || state_->failed || !state_->socket.valid())
    {
        return std::nullopt;
    }
    return platform::TcpRoundTripMicroseconds(state_->socket);
}

LoginSession CreateLoginSession(std::string_view endpoint, std::uint16_t port, std::uint32_t budgetMs,
                                AdmissionSetting admission, const PinnedDigestList& pins)
{
    // A failure anywhere releases everything built so far through the state's destructor.
    auto state = std::make_unique<LoginSessionState>(admission);
    state->socket = CreateLoginSocket();
    // Connecting has its own deadline; the greeting and the reply share a second one, so the whole
    // call may take up to about twice the budget.
    ConnectLoginSocket(state->socket, endpoint, port, MakeLoginDeadline(budgetMs));
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);

    FrameReassembler greetingReader(nullptr);
    WorldPacket greetingPacket = ReceiveLoginFrame(state->socket, greetingReader, deadline);
    if (greetingPacket.opcode != kOpcodeLoginGreeting)
    {
        WipeBytes(greetingPacket.payload);
        throw std::runtime_error("Expected original A101 login greeting");
    }
    LoginGreeting greeting{};
    std::copy_n(greetingPacket.payload.begin(), std::min(greetingPacket.payload.size(), greeting.size()),
                greeting.begin());
    WipeBytes(greetingPacket.payload);

    // Checks the pins and throws on a mismatch, before any byte is sent.
    std::unique_ptr<LoginHandshake> handshake = RunLoginKeyExchange(greeting, pins);
    auto makeStream = [&](SessionStream stream)
    {
        std::array<std::uint8_t, 32> secret = DeriveStreamSecret(handshake.get(), stream);
        LoginCipherHandle cipher = MakeLoginCipher(secret);
        WipeBytes(secret);
        return cipher;
    };
    state->sendStream = makeStream(SessionStream::LoginSend);
    state->receiveStream = makeStream(SessionStream::LoginReceive);
    // Made now, since the handshake that these streams derive from is destroyed at the end of this
    // function.
    state->characterSendStream = makeStream(SessionStream::CharacterSend);
    state->characterReceiveStream = makeStream(SessionStream::CharacterReceive);
    // Takes a raw pointer, so receiveStream must exist first and must not be replaced while the
    // reassembler lives.
    state->reassembler = std::make_unique<FrameReassembler>(state->receiveStream.get());

    std::vector<std::uint8_t> reply = BuildGreetingReply(*handshake);
    try
    {
        // Sent directly, not through sendBefore, which would encrypt the reply and advance the
        // send stream.
        SendAllOnLoginSocket(state->socket, reply.data(), reply.size(), deadline);
    }
    catch (...)
    {
        WipeBytes(reply);
        throw;
    }
    WipeBytes(reply);
    handshake.reset();
    greetingReader.wipe();
    return LoginSession(std::move(state));
}

void ReleaseLoginSession(LoginSession& session)
{
    // The local takes over the state and destroys it on return; session is left empty, so a second
    // call does nothing.
    LoginSession released = std::move(session);
}

} // namespace native
