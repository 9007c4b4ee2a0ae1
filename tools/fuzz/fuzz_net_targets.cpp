// Fuzz targets for what the login service sends: frames in every receive mode, the greeting and
// key exchange, and the login, server list and server selection replies.
#include "tools/fuzz/fuzz_targets.h"

#include "client/net/frames.h"
#include "client/net/login_handshake.h"
#include "client/net/login_network.h"
#include "client/net/login_session.h"
#include "client/net/login_session_state.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/net_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace fuzz
{

// Input: a set-up byte (bits 0-1: plain, login cipher, world mask mode 2, cipher mode 3; bits 2-7:
// the size of each piece the stream arrives in), then the received stream.
void FuzzNetFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::uint8_t setup = input[0];
    input = input.subspan(1);
    std::array<std::uint8_t, 32> secret{};
    std::iota(secret.begin(), secret.end(), 1);
    native::LoginCipherHandle cipher = native::MakeLoginCipher(secret);
    const unsigned mode = setup & 3;
    native::FrameReassembler reassembler(mode == 0 ? nullptr : cipher.get());
    std::array<std::uint8_t, 16> seed{};
    std::iota(seed.begin(), seed.end(), 7);
    if (mode >= 2)
    {
        reassembler.setReceiveMode(static_cast<std::uint8_t>(mode), seed);
    }
    const std::size_t piece = 1 + (setup >> 2) * 7u;
    for (std::size_t at = 0; at < input.size(); at += piece)
    {
        (void)reassembler.bytesWanted();
        const std::size_t count = std::min(piece, input.size() - at);
        (void)reassembler.feed(input.data() + at, count);
    }
    if (reassembler.atFrameBoundary() && reassembler.modeActive())
    {
        reassembler.leaveReceiveMode();
    }
    reassembler.wipe();
}

// Input: a flag byte (bit 0: the greeting's modulus is pinned), then the greeting record.
void FuzzLoginGreeting(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const bool pinned = (input[0] & 1) != 0;
    input = input.subspan(1);
    native::LoginGreeting greeting{};
    std::copy_n(input.begin(), std::min(input.size(), greeting.size()), greeting.begin());
    native::PinnedDigestList pins;
    pins.push_back(platform::Sha256(std::span<const std::uint8_t>(
        greeting.data() + native::kGreetingModulusOffset, native::kGreetingModulusSize)));
    if (!pinned)
    {
        pins.front()[0] ^= 1;
    }
    std::unique_ptr<native::LoginHandshake> handshake = native::RunLoginKeyExchange(greeting, pins);
    (void)native::BuildGreetingReply(*handshake);
    (void)native::DeriveStreamSecret(handshake.get(), native::SessionStream::LoginReceive);
}

namespace
{

// One end of a local stream pair given to the session; the other carries the fuzzed replies.
struct SocketPair
{
    int peer = -1;
    int own = -1;
    SocketPair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        {
            throw std::runtime_error("socketpair failed");
        }
        own = fds[0];
        peer = fds[1];
    }
    ~SocketPair()
    {
        if (peer >= 0)
        {
            ::close(peer);
        }
        if (own >= 0)
        {
            ::close(own);
        }
    }
};

} // namespace

namespace
{

bool SendAll(int fd, std::span<const std::uint8_t> bytes)
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
        {
            return false;
        }
        at += static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

// Input: a flag byte (bit 0: session-ticket admission), a little-endian u16 length, then the
// bytes the login service sends as plain frames: that many before the login and the server list
// poll, the rest before the server selection. The session logs in, polls the server list and
// selects the first open server. The clock stands still and budgets are a millisecond, so a
// missing reply costs one millisecond's wait and a present one is always read.
void FuzzLoginReplies(std::span<const std::uint8_t> input)
{
    if (input.size() < 3)
    {
        return;
    }
    const auto admission = (input[0] & 1) != 0 ? native::AdmissionSetting::SessionTicket
                                               : native::AdmissionSetting::OriginalClient;
    const std::size_t firstLength = std::min<std::size_t>(input[1] | (input[2] << 8), input.size() - 3);
    input = input.subspan(3);
    platform::SetTickSourceForTesting([]() -> std::uint64_t { return 1000000; });
    struct RestoreClock
    {
        ~RestoreClock() { platform::SetTickSourceForTesting(nullptr); }
    } restoreClock;
    SocketPair pair;
    // A local stream holds far more than a fuzz input, so nothing here blocks.
    if (!SendAll(pair.peer, input.first(firstLength)))
    {
        return;
    }

    auto state = std::make_unique<native::LoginSessionState>(admission);
    state->socket = platform::Socket(pair.own);
    pair.own = -1;
    platform::SetNonBlocking(state->socket);
    state->reassembler = std::make_unique<native::FrameReassembler>(nullptr);
    native::LoginSession session(std::move(state));

    (void)session.login(native::MakeLoginCredentials(u"fuzzer", u"secret"), 1);
    if (!session.loggedIn())
    {
        return;
    }
    (void)session.pollServerList();
    if (!SendAll(pair.peer, input.subspan(firstLength)))
    {
        return;
    }
    ::shutdown(pair.peer, SHUT_WR);
    if (!session.serverListReceived())
    {
        (void)session.pollServerList();
        return;
    }
    for (const native::ServerListEntry& entry : session.serverList())
    {
        if (entry.availability == 0)
        {
            (void)session.selectServer(entry.id, 1);
            break;
        }
    }
}

} // namespace fuzz
