// A peer that keeps sending: the polls that never wait stop after their budget and leave the
// rest for the next call, and what the session keeps of the peer's frames stays bounded.

#include "client/net/login_session.h"
#include "client/net/login_session_state.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace native
{
namespace
{

// A clock that moves one millisecond each time it is read, so a budget runs out after a
// known amount of work rather than after real time.
std::uint64_t g_steppingTick = 1000;
// Steps before it returns, so two reads never give the same tick. The counter is not reset between
// tests; only differences between reads matter.
std::uint64_t SteppingTick()
{
    return ++g_steppingTick;
}

// Installs the stepping clock for one scope. The destructor puts the normal source back even when
// an ASSERT leaves the test early, so later tests do not run on the fake time.
struct SteppingClock
{
    SteppingClock() { platform::SetTickSourceForTesting(&SteppingTick); }
    ~SteppingClock() { platform::SetTickSourceForTesting(nullptr); }
};

// Both ends of one loopback connection; the session's end does not block.
struct LoopbackPeer
{
    platform::Socket own;
    platform::Socket peer;

    // Port 0 lets the system choose a free port, which LocalPort then reads back for the connect.
    // One thread can do both ends because the listener's backlog takes the connection before
    // AcceptConnection is called. The session's end turns non-blocking only once the link is up.
    LoopbackPeer()
    {
        std::uint32_t code = 0;
        platform::Socket listener = platform::ListenTcp({127, 0, 0, 1}, 0, 1, code);
        EXPECT_TRUE(listener.valid()) << code;
        own = platform::CreateTcpSocket(code);
        EXPECT_EQ(platform::StartConnect(own, {127, 0, 0, 1}, platform::LocalPort(listener).value_or(0)), 0u);
        platform::SocketReadiness readiness;
        EXPECT_EQ(platform::WaitSocket(listener, false, 5000, readiness, code), 1);
        peer = platform::AcceptConnection(listener, code);
        EXPECT_TRUE(peer.valid()) << code;
        EXPECT_EQ(platform::SetNonBlocking(own), 0u);
    }

    // Sends all the bytes, in as many pieces as the socket takes. The ASSERT macros return from
    // this function only, so a failed send marks the test as failed but does not stop the caller.
    void send(const std::vector<std::uint8_t>& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            ASSERT_EQ(platform::WaitSocket(peer, true, 5000, readiness, code), 1);
            std::ptrdiff_t sent = platform::SendSome(peer, bytes.data() + done, bytes.size() - done, code);
            ASSERT_TRUE(sent > 0 || code == platform::kWsaEwouldblock) << code;
            // A send that would block counts as zero bytes, and the loop waits for room again.
            done += sent > 0 ? static_cast<std::size_t>(sent) : 0;
        }
    }

};

// Whether bytes wait on a socket, after waiting up to waitMs for them.
bool Waiting(const platform::Socket& socket, int waitMs = 0)
{
    // This only asks for readiness and reads nothing, so a test can call it between polls without
    // taking bytes from the session.
    platform::SocketReadiness readiness;
    std::uint32_t code = 0;
    return platform::WaitSocket(socket, false, waitMs, readiness, code) == 1 && readiness.ready;
}

std::vector<std::uint8_t> Frames(std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                                 std::size_t count)
{
    // The null argument matches the one PlainState gives its reassembler, so both ends treat the
    // stream alike. The frame is built once and its bytes are repeated.
    std::vector<std::uint8_t> one = SendFrame(WorldPacket{opcode, payload}, nullptr);
    std::vector<std::uint8_t> all;
    for (std::size_t i = 0; i < count; ++i)
    {
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Takes the session's end out of the link, so from here on a test must look at the state's socket
// and not at link.own. The link keeps the peer's end and must outlive the exchange. Callers set
// the phase flags on the state before they hand it to a LoginSession.
std::unique_ptr<LoginSessionState> PlainState(LoopbackPeer& link)
{
    auto state = std::make_unique<LoginSessionState>(AdmissionSetting::OriginalClient);
    state->socket = std::move(link.own);
    state->reassembler = std::make_unique<FrameReassembler>(nullptr);
    return state;
}

TEST(ServerListPoll, StopsAfterItsBudgetWhileFramesKeepArriving)
{
    LoopbackPeer link;
    std::vector<std::uint8_t> stream;
    for (std::uint8_t id = 1; id <= 200; ++id)
    {
        // One entry per frame: byte 0 is the count and byte 1, the first byte of the entry, is its
        // id. Distinct ids 1 to 200 let the end of the test check that none was lost or reordered.
        std::vector<std::uint8_t> payload(1 + kServerListEntrySize, 0);
        payload[0] = 1;
        payload[1] = id;
        std::vector<std::uint8_t> frame = SendFrame(WorldPacket{kOpcodeServerList, payload}, nullptr);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    link.send(stream);
    ASSERT_TRUE(Waiting(link.own, 5000));
    auto state = PlainState(link);
    state->loggedIn = true;
    LoginSession session(std::move(state));

    // Installed only after the frames have arrived, so the ticks are spent by the poll under test
    // and not by the setup.
    SteppingClock clock;
    std::optional<std::vector<ServerListEntry>> first = session.pollServerList();
    ASSERT_TRUE(first.has_value());
    EXPECT_LT(first->size(), 200u);
    EXPECT_TRUE(Waiting(session.state()->socket)) << "the first poll drained everything";

    // The cap on calls turns a session that stops making progress into a failed test instead of an
    // endless loop.
    for (int call = 0; call < 1000 && session.serverList().size() < 200; ++call)
        session.pollServerList();
    // An ASSERT, because the loop below indexes 200 entries.
    ASSERT_EQ(session.serverList().size(), 200u);
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_EQ(session.serverList()[i].id, i + 1);
    EXPECT_FALSE(session.failed());
}

TEST(ServerListPoll, AnnouncedEntriesStopAtOnePerServerId)
{
    // Frames announcing 255 entries each and carrying none: every missing entry reads as
    // zeros, but the list stops growing at the bound.
    LoopbackPeer link;
    // 40 frames of 255 announced entries make 10200, though each payload is a single byte.
    link.send(Frames(kOpcodeServerList, {255}, 40));
    ASSERT_TRUE(Waiting(link.own, 5000));
    auto state = PlainState(link);
    state->loggedIn = true;
    LoginSession session(std::move(state));
    std::optional<std::vector<ServerListEntry>> last;
    // Runs on the normal clock until no bytes wait. A poll may return no list, so the latest one
    // that came back is kept for the checks.
    for (int call = 0; call < 1000 && Waiting(session.state()->socket); ++call)
    {
        if (std::optional<std::vector<ServerListEntry>> list = session.pollServerList())
            last = std::move(list);
    }
    EXPECT_FALSE(session.failed());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->size(), kMaxServerListEntries);
    EXPECT_EQ(session.serverList().size(), kMaxServerListEntries);
    EXPECT_EQ(session.serverList().back().id, 0);
    EXPECT_TRUE(session.serverList().back().name.empty());
}

TEST(CharacterScreenPoll, StopsAfterItsBudgetWhileFramesKeepArriving)
{
    LoopbackPeer link;
    // The same record 200 times: the polls must read every frame, yet one record is left at the
    // end.
    link.send(Frames(kOpcodeCharacterRecord, {7, 0, 0, 0, 1}, 200));
    ASSERT_TRUE(Waiting(link.own, 5000));
    auto state = PlainState(link);
    state->characterService = true;
    state->admitted = true;
    state->characterScreen = true;
    LoginSession session(std::move(state));

    SteppingClock clock;
    EXPECT_TRUE(session.pollCharacterScreen());
    EXPECT_TRUE(Waiting(session.state()->socket)) << "the first poll drained everything";
    int calls = 1;
    // A false result means that nothing more was taken. More than one call shows that the budget
    // cut the work into parts, and fewer than 1000 shows that the loop ended by itself.
    while (calls < 1000 && session.pollCharacterScreen())
        ++calls;
    EXPECT_GT(calls, 1);
    EXPECT_LT(calls, 1000);
    EXPECT_FALSE(Waiting(session.state()->socket));
    EXPECT_EQ(session.characterRecords().size(), 1u);
    EXPECT_FALSE(session.failed());
}

TEST(WorldEntry, FramesWithoutAPlayerStateFailTheSessionAtTheBound)
{
    // After the acceptance every frame up to the player state is kept: a peer that never
    // sends the player state meets the bound long before the entry's budget ends.
    const std::pair<std::size_t, std::size_t> floods[] = {
        {kMaxKeptWorldFrames + 1, 0},                    // many small frames
        {kMaxKeptWorldBytes / 16000 + 1, 16000},         // fewer, large ones
    };
    // Each size goes one frame past a different bound. The division by 16000 rounds down, so the
    // added frame is what takes the total over the byte limit.
    for (auto [count, size] : floods)
    {
        LoopbackPeer link;
        // The acceptance carries id 5 after its first byte, the same id that slot 0 of the roster
        // gets below.
        std::vector<std::uint8_t> stream = SendFrame(WorldPacket{kOpcodeEnterWorld, {0, 5, 0, 0, 0}}, nullptr);
        std::vector<std::uint8_t> flood = Frames(0x0E20, std::vector<std::uint8_t>(size, 3), count);
        stream.insert(stream.end(), flood.begin(), flood.end());
        auto state = PlainState(link);
        state->characterService = true;
        state->admitted = true;
        state->characterScreen = true;
        state->publishedRoster.slots[0].characterId = 5;
        state->publishedRoster.slots[0].level = 1;
        LoginSession session(std::move(state));

        // The flood may be larger than the socket buffers hold, so it is sent from a second thread
        // while enterWorld reads. Sending it first on this thread could wait for a reader that has
        // not started.
        std::thread sender([&] { link.send(stream); });
        std::string failure;
        try
        {
            session.enterWorld(0, 20000);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        // The catch above lets control reach this join; destroying a thread that is still joinable
        // would end the program.
        sender.join();
        EXPECT_EQ(failure, "World entry sent more frames than the session keeps") << count;
        EXPECT_TRUE(session.failed());
        // A failed entry must also let go of the frames it had kept, or the bound would not limit
        // what stays in memory.
        EXPECT_TRUE(session.state()->entryQueue.empty());
        EXPECT_FALSE(session.enteredWorld());
    }
}

std::vector<std::uint8_t> FloodPlayerState()
{
    // 87 zero bytes with a name at 62; the zero after its three letters ends it.
    std::vector<std::uint8_t> p(87, 0);
    std::memcpy(p.data() + 62, "Ona", 3);
    return p;
}

TEST(FirstBurst, KeptFramesAndListEntriesFailTheSessionAtTheirBound)
{
    struct Flood
    {
        std::uint16_t opcode;
        std::size_t payloadSize;
        std::size_t count;
        const char* failure;
    };
    // A list frame here is a count byte and 255 entries of 11 bytes, 2806 bytes in all. The first
    // two rows meet the limits on frames and on bytes, the last one the limit on entries.
    const Flood floods[] = {
        {0x0E20, 1, kMaxKeptWorldFrames + 1, "World entry sent more frames than the session keeps"},
        {0x0E20, 16000, kMaxKeptWorldBytes / 16000 + 1, "World entry sent more frames than the session keeps"},
        {kOpcodeBurstList010A, 1 + 255 * 11, kMaxBurstListEntries / 255 + 1,
         "World entry sent more list entries than the session keeps"},
    };
    for (const Flood& flood : floods)
    {
        // No socket is needed: the frames go straight into the entry queue, as if enterWorld had
        // already kept them, with the player state in front.
        auto state = std::make_unique<LoginSessionState>(AdmissionSetting::OriginalClient);
        state->characterService = true;
        state->reassembler = std::make_unique<FrameReassembler>(nullptr);
        state->enteredWorld = true;
        state->ownCharacterId = 77;
        state->entryQueue.push_back({kOpcodePlayerState, FloodPlayerState()});
        for (std::size_t i = 0; i < flood.count; ++i)
        {
            std::vector<std::uint8_t> payload(flood.payloadSize, 1);
            if (flood.opcode == kOpcodeBurstList010A)
                payload[0] = 255; // the count byte: 255 entries of 11 bytes
            state->entryQueue.push_back({flood.opcode, std::move(payload)});
        }
        // The list that would end the burst: it is never reached.
        state->entryQueue.push_back({kOpcodeBurstList010B, std::vector<std::uint8_t>(6, 2)});
        LoginSession session(std::move(state));
        std::string failure;
        try
        {
            // If no bound were met, the closing list could end the burst, failure would stay empty
            // and the comparison below would report it.
            session.initializeWorld(1000);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        EXPECT_EQ(failure, flood.failure) << flood.opcode << " " << flood.payloadSize;
        EXPECT_TRUE(session.failed());
        EXPECT_TRUE(session.state()->leftoverQueue.empty());
        EXPECT_TRUE(session.state()->entryQueue.empty());
    }
    SetExtendedProtocolFlag(1);
}

} // namespace
} // namespace native
