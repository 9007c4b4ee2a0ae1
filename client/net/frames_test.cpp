/*
 * Checks the cipher stream, the frame builder, the receive side and the frame listener, partly
 * against AES and SHA-256 computed directly through the platform layer. The receive tests mostly
 * build their input with SendFrame and hand the bytes to a FrameReassembler, so a change of the
 * wire format on one side alone shows up as a mismatch. Two ciphers made from one secret play the
 * two ends of a connection and agree only while both process the same bytes in the same order.
 * Refusals are compared by their exact exception text, so rewording a message in the
 * implementation fails here.
 */
#include "client/net/frames.h"

#include "client/foundation/frame_events.h"
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace native
{
namespace
{

// Fills all 32 bytes with keyByte and then overwrites the upper half, which leaves sixteen equal
// key bytes in front of the counter.
std::vector<std::uint8_t> Secret(std::uint8_t keyByte, std::array<std::uint8_t, 16> counter)
{
    std::vector<std::uint8_t> secret(32, keyByte);
    std::copy(counter.begin(), counter.end(), secret.begin() + 16);
    return secret;
}

// Encrypts a single block with no counter logic involved, so a test can state the keystream it
// expects for a counter value it wrote out itself.
std::vector<std::uint8_t> AesBlock(std::uint8_t keyByte, const std::array<std::uint8_t, 16>& block)
{
    std::vector<std::uint8_t> key(16, keyByte);
    platform::AesKey aes(key);
    std::vector<std::uint8_t> out(16);
    aes.encryptBlocks(block.data(), out.data(), 16);
    return out;
}

// The result is payloadSize + 4 bytes long and carries no encipherment, so tests can mask it
// themselves or feed it to a receiver that has no cipher.
std::vector<std::uint8_t> PlainFrame(std::uint16_t opcode, std::size_t payloadSize, std::uint8_t fill = 0x5A)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(payloadSize, fill)};
    return SendFrame(packet, nullptr);
}

// Only std::runtime_error is turned into text; an exception of another kind leaves the helper and
// fails the test. The text is copied into the returned string before the exception object goes
// away.
template <typename F> std::string FailureText(F&& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no failure";
}

TEST(LoginCipher, KeystreamIsAesOfALittleEndianCounterThatCarriesAcrossAllBytes)
{
    std::array<std::uint8_t, 16> counter{};
    // The largest counter value: adding one has to carry through all sixteen bytes. A counter that
    // stepped only its low 32 or 64 bits would still get the first block right and fail on the
    // second.
    counter.fill(0xFF);
    std::vector<std::uint8_t> secret = Secret(0x11, counter);
    LoginCipherHandle cipher = MakeLoginCipher(secret);
    // Zeros XORed with the keystream leave the keystream itself, and 32 bytes take in exactly two
    // counter values.
    std::vector<std::uint8_t> zeros(32, 0);
    cipher->apply(zeros.data(), zeros.size());

    std::array<std::uint8_t, 16> wrapped{}; // sixteen 0xFF bytes plus one is sixteen zeros
    std::vector<std::uint8_t> expected = AesBlock(0x11, counter);
    std::vector<std::uint8_t> second = AesBlock(0x11, wrapped);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(zeros, expected);
}

TEST(LoginCipher, OneStreamContinuesAcrossCallsOfAnySize)
{
    // The low byte starts at 0xFE, so the third block already carries into the second byte, and
    // the 5000 bytes below run far enough for a second such carry.
    std::array<std::uint8_t, 16> counter{0xFE, 0x00, 0x07};
    std::vector<std::uint8_t> secret = Secret(0x42, counter);
    std::vector<std::uint8_t> data(5000);
    std::iota(data.begin(), data.end(), 0);

    std::vector<std::uint8_t> whole = data;
    MakeLoginCipher(secret)->apply(whole.data(), whole.size());

    std::vector<std::uint8_t> pieces = data;
    LoginCipherHandle cipher = MakeLoginCipher(secret);
    std::size_t offset = 0;
    // The running offsets are 1, 16, 32, 49, 52, 4148 and 4149, so calls start and end both on and
    // inside 16-byte blocks, and one call is as long as the cipher's whole keystream buffer.
    for (std::size_t step : {1u, 15u, 16u, 17u, 3u, 4096u, 1u})
    {
        step = std::min(step, data.size() - offset);
        cipher->apply(pieces.data() + offset, step);
        offset += step;
    }
    cipher->apply(pieces.data() + offset, data.size() - offset);
    EXPECT_EQ(pieces, whole);

    // Into another buffer: the same bytes, with runs of keystream made ahead long and short.
    std::vector<std::uint8_t> copied(data.size());
    // A new cipher is needed because the previous one has moved 5000 bytes along its stream and
    // cannot be set back.
    cipher = MakeLoginCipher(secret);
    offset = 0;
    // These steps add up to 4230 and are not clamped as above, so a longer list must stay within
    // the 5000 bytes or the remainder computed below would wrap.
    for (std::size_t step : {2u, 33u, 31u, 100u, 64u, 4000u})
    {
        cipher->applyTo(copied.data() + offset, data.data() + offset, step);
        offset += step;
    }
    cipher->applyTo(copied.data() + offset, data.data() + offset, data.size() - offset);
    EXPECT_EQ(copied, whole);

    MakeLoginCipher(secret)->apply(whole.data(), whole.size());
    EXPECT_EQ(whole, data); // the same operation deciphers
}

TEST(LoginCipher, RefusesBadExtents)
{
    LoginCipherHandle cipher = MakeLoginCipher(Secret(1, {}));
    // One byte above the limit; the last check of this test passes exactly 65536 of them.
    std::vector<std::uint8_t> big(65537);
    EXPECT_EQ(FailureText([&] { cipher->apply(big.data(), big.size()); }),
              "Invalid login cipher input extent");
    EXPECT_EQ(FailureText([&] { cipher->apply(nullptr, 1); }), "Invalid login cipher input extent");
    // A null pointer is refused only together with a count, so an empty call needs no buffer.
    EXPECT_NO_THROW(cipher->apply(nullptr, 0));
    EXPECT_NO_THROW(cipher->apply(big.data(), 65536));
}

TEST(SendFrame, WritesLengthAndOpcodeAndEnciphersAllButTheLength)
{
    WorldPacket packet{0xA102, {1, 2, 3}};
    // The length counts itself and the opcode: 2 + 2 + 3 is 7. Both fields go low byte first, so
    // 0xA102 appears as 02 A1.
    EXPECT_EQ(SendFrame(packet, nullptr), (std::vector<std::uint8_t>{7, 0, 0x02, 0xA1, 1, 2, 3}));

    std::vector<std::uint8_t> secret = Secret(9, {});
    // The temporary cipher lives until the end of this full expression, so the raw pointer stays
    // valid for the whole call.
    std::vector<std::uint8_t> frame = SendFrame(packet, MakeLoginCipher(secret).get());
    EXPECT_EQ(frame[0], 7);
    EXPECT_EQ(frame[1], 0);
    // Deciphering starts at byte 2 with the first keystream byte, which shows that the length
    // field uses up no keystream.
    MakeLoginCipher(secret)->apply(frame.data() + 2, frame.size() - 2);
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{7, 0, 0x02, 0xA1, 1, 2, 3}));

    WorldPacket largest{1, std::vector<std::uint8_t>(16380)};
    EXPECT_EQ(SendFrame(largest, nullptr).size(), 16384u);
    WorldPacket tooLarge{1, std::vector<std::uint8_t>(16381)};
    EXPECT_EQ(FailureText([&] { SendFrame(tooLarge, nullptr); }), "Login send frame exceeds 16384 bytes");
}

TEST(FrameReassembler, CollectsFramesAcrossChunkBoundaries)
{
    FrameReassembler reassembler;
    std::vector<std::uint8_t> empty = PlainFrame(0x0102, 0);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(reassembler.feed(&empty[i], 1).empty());
        // After one byte the other length byte is wanted; once the length 4 is known, two bytes
        // and then one are missing.
        EXPECT_EQ(reassembler.bytesWanted(), i == 0 ? 1u : 4u - (i + 1));
    }
    std::vector<WorldPacket> done = reassembler.feed(&empty[3], 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].opcode, 0x0102);
    EXPECT_TRUE(done[0].payload.empty());

    // Several frames in one chunk, the last one split inside its length field.
    std::vector<std::uint8_t> stream = PlainFrame(0x0001, 10, 1);
    std::vector<std::uint8_t> largest = PlainFrame(0x0002, 16380, 2);
    std::vector<std::uint8_t> last = PlainFrame(0x0003, 5, 3);
    stream.insert(stream.end(), largest.begin(), largest.end());
    // The chunk is 14 + 16384 + 1 bytes, and its last byte is only the low half of a length.
    stream.push_back(last[0]);
    done = reassembler.feed(stream.data(), stream.size());
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].payload, std::vector<std::uint8_t>(10, 1));
    EXPECT_EQ(done[1].payload.size(), 16380u);
    EXPECT_FALSE(reassembler.atFrameBoundary());
    EXPECT_EQ(FailureText([&] { reassembler.assertFrameBoundary(); }), "Truncated login stream frame");
    done = reassembler.feed(last.data() + 1, last.size() - 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].opcode, 3);
    EXPECT_NO_THROW(reassembler.assertFrameBoundary());
}

TEST(FrameReassembler, RefusesBadLengthsAndExtents)
{
    for (std::uint16_t length : {0, 16385, 65535, 3, 2, 1})
    {
        // Each length gets its own reassembler, because a refused length stays held and makes
        // later input fail too.
        FrameReassembler reassembler;
        std::uint8_t header[2] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
        EXPECT_EQ(FailureText([&] { reassembler.feed(header, 2); }), "Login frame length is outside 4..16384")
            << length;
        // Fed again, the reassembler refuses the same length rather than take it as the
        // frame's extent (a loop for 1, a frame cut short of its opcode for 2 and 3, a frame
        // above the limit for the others).
        std::vector<std::uint8_t> more = PlainFrame(0x0001, 16000);
        for (int again = 0; again < 2; ++again)
        {
            EXPECT_EQ(FailureText([&] { reassembler.feed(more.data(), more.size()); }),
                      "Login frame length is outside 4..16384")
                << length;
        }
        // The two length bytes are still collected after the refusals, so the stream does not
        // count as being between frames.
        EXPECT_FALSE(reassembler.atFrameBoundary()) << length;
    }
    FrameReassembler reassembler;
    std::vector<std::uint8_t> big(65537);
    EXPECT_EQ(FailureText([&] { reassembler.feed(big.data(), big.size()); }),
              "Invalid login stream input extent");
    EXPECT_EQ(FailureText([&] { reassembler.feed(nullptr, 2); }), "Invalid login stream input extent");
    EXPECT_TRUE(reassembler.feed(nullptr, 0).empty());
}

TEST(FrameReassembler, DeciphersEachFrameFromOneContinuingStream)
{
    std::vector<std::uint8_t> secret = Secret(7, {1, 2, 3});
    LoginCipherHandle sendCipher = MakeLoginCipher(secret);
    std::vector<std::uint8_t> stream = SendFrame({0x0010, {1, 2, 3, 4, 5}}, sendCipher.get());
    // The first frame used seven keystream bytes, two for the opcode and five for the payload, so
    // this one begins at the eighth. The receiver has to skip both length fields to stay in step.
    std::vector<std::uint8_t> second = SendFrame({0x0011, {6, 7}}, sendCipher.get());
    stream.insert(stream.end(), second.begin(), second.end());

    // Declared before the reassembler, which only borrows it, so that it is destroyed after it.
    LoginCipherHandle receiveCipher = MakeLoginCipher(secret);
    FrameReassembler reassembler(receiveCipher.get());
    std::vector<WorldPacket> done = reassembler.feed(stream.data(), stream.size());
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].opcode, 0x0010);
    EXPECT_EQ(done[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(done[1].opcode, 0x0011);
    EXPECT_EQ(done[1].payload, (std::vector<std::uint8_t>{6, 7}));
}

TEST(FrameReassembler, WorldMaskIsAChainOfDigestsOfTheSeed)
{
    std::array<std::uint8_t, 16> seed{};
    std::iota(seed.begin(), seed.end(), 100);
    FrameReassembler reassembler;
    reassembler.setReceiveMode(2, seed);
    const auto& mask = reassembler.worldMask();
    platform::Sha256Digest first = platform::Sha256(std::span<const std::uint8_t>(seed));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), mask.begin()));
    // Block k is the digest of the last 16 bytes of block k - 1: block 1 hashes mask bytes 16 to
    // 31. Block 127 is the last, as 128 digests of 32 bytes fill the 4096-byte mask.
    for (std::size_t k : {1u, 64u, 127u})
    {
        platform::Sha256Digest next =
            platform::Sha256(std::span<const std::uint8_t>(mask.data() + 32 * k - 16, 16));
        EXPECT_TRUE(std::equal(next.begin(), next.end(), mask.begin() + 32 * k)) << k;
    }
}

TEST(FrameReassembler, ReceiveModesPickCipherMaskOrPlain)
{
    std::vector<std::uint8_t> secret = Secret(3, {});
    std::array<std::uint8_t, 16> seed{9};
    auto deliver = [](FrameReassembler& r, const std::vector<std::uint8_t>& frame)
    {
        std::vector<WorldPacket> done = r.feed(frame.data(), frame.size());
        if (done.size() != 1)
            throw std::logic_error("expected one packet");
        return done[0];
    };

    // Mode 2: byte i of the n bytes after the length is XORed with mask byte n + i.
    for (std::size_t payload : {2u, 2046u})
    {
        LoginCipherHandle receive = MakeLoginCipher(secret);
        FrameReassembler reassembler(receive.get());
        reassembler.setReceiveMode(2, seed);
        std::vector<std::uint8_t> frame = PlainFrame(0x0105, payload, 0x33);
        std::size_t n = frame.size() - 2;
        // A payload of 2 gives n = 4 and uses mask bytes 4 to 7; a payload of 2046 gives n = 2048
        // and uses bytes 2048 to 4095, the very end of the mask.
        for (std::size_t i = 0; i < n; ++i)
            frame[2 + i] ^= reassembler.worldMask()[n + i];
        WorldPacket packet = deliver(reassembler, frame);
        EXPECT_EQ(packet.opcode, 0x0105);
        EXPECT_EQ(packet.payload, std::vector<std::uint8_t>(payload, 0x33));
    }
    {
        FrameReassembler reassembler;
        reassembler.setReceiveMode(2, seed);
        // One payload byte more makes n = 2049, whose last byte would need mask byte 4097.
        std::vector<std::uint8_t> frame = PlainFrame(1, 2047);
        EXPECT_EQ(FailureText([&] { reassembler.feed(frame.data(), frame.size()); }),
                  "World XOR frame exceeds verified mask extent");
    }

    // Mode 0 is plain and survives leaving; mode 2 left returns to the cipher; mode 3 is the cipher.
    LoginCipherHandle sender = MakeLoginCipher(secret);
    LoginCipherHandle receive = MakeLoginCipher(secret);
    FrameReassembler reassembler(receive.get());
    reassembler.setReceiveMode(0, seed);
    reassembler.leaveReceiveMode();
    EXPECT_EQ(deliver(reassembler, PlainFrame(0x0201, 3, 7)).payload, std::vector<std::uint8_t>(3, 7));
    reassembler.setReceiveMode(3, seed);
    // This is the sender's first enciphered frame, so it decodes only if the plain frame before it
    // left the receive cipher unmoved.
    EXPECT_EQ(deliver(reassembler, SendFrame({0x0202, {8, 8}}, sender.get())).payload,
              (std::vector<std::uint8_t>{8, 8}));
    reassembler.setReceiveMode(2, seed);
    reassembler.leaveReceiveMode();
    EXPECT_FALSE(reassembler.modeActive());
    EXPECT_EQ(deliver(reassembler, SendFrame({0x0203, {5}}, sender.get())).payload,
              (std::vector<std::uint8_t>{5}));
}

TEST(FrameReassembler, ModeChangesOnlyAtFrameBoundaries)
{
    std::array<std::uint8_t, 16> seed{};
    FrameReassembler reassembler;
    EXPECT_EQ(FailureText([&] { reassembler.setReceiveMode(4, seed); }),
              "Unsupported world receive mode or non-boundary transition");
    // A lone low length byte cannot be refused yet, but it puts the stream inside a frame.
    std::uint8_t half = 8;
    reassembler.feed(&half, 1);
    EXPECT_EQ(FailureText([&] { reassembler.setReceiveMode(1, seed); }),
              "Unsupported world receive mode or non-boundary transition");
    EXPECT_EQ(FailureText([&] { reassembler.leaveReceiveMode(); }),
              "World receive mode left at a non-boundary transition");
}

// The length is that of the payload alone: the three-byte packet below is expected as 3, not 7.
// The defaulted comparison lets whole event lists be compared.
struct FrameEvent
{
    bool sent;
    std::uint16_t opcode;
    std::size_t length;
    bool operator==(const FrameEvent&) const = default;
};
std::mutex g_eventsMutex;
std::vector<FrameEvent> g_events;
void RecordEvent(bool sent, std::uint16_t opcode, std::size_t length)
{
    // The lock covers only the recording. The test body clears and reads the list without it and
    // so relies on no other thread reporting frames meanwhile.
    std::lock_guard lock(g_eventsMutex);
    g_events.push_back({sent, opcode, length});
}

TEST(FrameEvents, ListenerSeesEverySentAndDeliveredFrame)
{
    // The list outlives the test, so events of an earlier run in the same process would otherwise
    // be compared as well.
    g_events.clear();
    SetFrameEventListener(&RecordEvent);
    std::vector<std::uint8_t> stream = SendFrame({0x0A01, {1, 2, 3}}, nullptr);
    std::vector<std::uint8_t> second = SendFrame({0x0A02, {}}, nullptr);
    stream.insert(stream.end(), second.begin(), second.end());
    FrameReassembler reassembler;
    // Five bytes do not complete the first frame of seven, so both delivery events come from the
    // second feed, after both sent events.
    reassembler.feed(stream.data(), 5);
    reassembler.feed(stream.data() + 5, stream.size() - 5);
    SetFrameEventListener(nullptr);
    // Sent with the listener removed, this frame must not appear in the list.
    SendFrame({0x0A03, {}}, nullptr);

    EXPECT_EQ(g_events, (std::vector<FrameEvent>{
                            {true, 0x0A01, 3}, {true, 0x0A02, 0}, {false, 0x0A01, 3}, {false, 0x0A02, 0}}));
}

} // namespace
} // namespace native
