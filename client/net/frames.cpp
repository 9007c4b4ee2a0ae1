#include "client/net/frames.h"

#include "client/foundation/frame_events.h"
#include "platform/aes_ctr.h"
#include "platform/crypto.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string.h>
#include <string>

namespace native
{
namespace
{

// The status Windows reports for an unsuccessful call, as our failure texts print it.
constexpr std::int32_t kStatusUnsuccessful = static_cast<std::int32_t>(0xC0000001u);

// Keystream made ahead by the processor's loop: one pass of its eight lanes and then some, so
// that a run of small frames costs one pass per 256 bytes.
constexpr std::size_t kFusedKeystreamBlocks = 16;

// Thirty-two bytes at a time through two 16-byte lanes, each read before it is written; returns
// how many it did. Out of line: the short runs of small frames keep their plain loop.
[[gnu::noinline]] std::size_t XorLanes(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* stream,
                                       std::size_t count)
{
    using Lane = std::uint64_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        Lane data[2];
        Lane key[2];
        std::memcpy(data, in + i, 32);
        std::memcpy(key, stream + i, 32);
        data[0] ^= key[0];
        data[1] ^= key[1];
        std::memcpy(out + i, data, 32);
    }
    return i;
}

// out = in ^ stream; `out` may be `in`. Long runs (a frame's first bytes take keystream made
// ahead, up to 254 of them) through the lanes, then eight bytes at a time through words, each
// read before it is written (the optimized build does not widen a byte loop whose ends may
// overlap), then the last bytes one by one.
void XorFrom(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* stream, std::size_t count)
{
    std::size_t i = count >= 64 ? XorLanes(out, in, stream, count) : 0;
    for (; i + 8 <= count; i += 8)
    {
        std::uint64_t data = 0;
        std::uint64_t key = 0;
        std::memcpy(&data, in + i, 8);
        std::memcpy(&key, stream + i, 8);
        data ^= key;
        std::memcpy(out + i, &data, 8);
    }
    for (; i < count; ++i)
    {
        out[i] = static_cast<std::uint8_t>(in[i] ^ stream[i]);
    }
}

void XorInto(std::uint8_t* bytes, const std::uint8_t* stream, std::size_t count)
{
    XorFrom(bytes, bytes, stream, count);
}

} // namespace

void WipeBytes(std::span<std::uint8_t> bytes)
{
    // explicit_bzero: a wipe of a buffer about to be freed is not optimised away.
    if (!bytes.empty())
    {
        explicit_bzero(bytes.data(), bytes.size());
    }
}

void WipeBytes(std::vector<std::uint8_t>& bytes)
{
    WipeBytes(std::span<std::uint8_t>(bytes));
}

LoginCipher::LoginCipher(std::span<const std::uint8_t> secret)
{
    if (secret.size() != 32)
    {
        throw std::runtime_error("Invalid login cipher input extent");
    }
    try
    {
        stream_ = std::make_unique<platform::LittleEndianAesCtr>(secret.first(16));
        fused_ = stream_->fused();
    }
    catch (const std::exception&)
    {
        ThrowUnsuccessfulStatus("Login AES key setup");
    }
    std::copy(secret.begin() + 16, secret.end(), counter_.begin());
}

LoginCipher::~LoginCipher()
{
    WipeBytes(counter_);
    WipeBytes(keystream_);
}

void LoginCipher::refill(std::size_t blocks)
{
    // The keystream is the stream applied to zeros.
    std::fill_n(keystream_.begin(), 16 * blocks, std::uint8_t{0});
    try
    {
        stream_->applyBlocks(keystream_.data(), keystream_.data(), blocks, counter_);
    }
    catch (const std::exception&)
    {
        WipeBytes(keystream_);
        position_ = available_ = 0;
        ThrowUnsuccessfulStatus("Login AES counter block");
    }
    position_ = 0;
    available_ = 16 * blocks;
}

void LoginCipher::apply(std::uint8_t* bytes, std::size_t count)
{
    applyTo(bytes, bytes, count);
}

void LoginCipher::applyTo(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    if (count > kMaxStreamChunk || ((out == nullptr || in == nullptr) && count != 0))
    {
        throw std::runtime_error("Invalid login cipher input extent");
    }
    // With the processor's loop, whole blocks go straight from in to out and only the ends
    // of a run use keystream made ahead (a few blocks: a frame's opcode and short payloads
    // share them). The library's blocks pay only in bulk, so its keystream is made a whole
    // buffer at a time.
    while (count > 0)
    {
        if (position_ == available_)
        {
            if (fused_ && count >= 16)
            {
                const std::size_t blocks = count / 16;
                stream_->applyBlocks(out, in, blocks, counter_);
                out += 16 * blocks;
                in += 16 * blocks;
                count -= 16 * blocks;
                continue;
            }
            refill(fused_ ? kFusedKeystreamBlocks : keystream_.size() / 16);
        }
        std::size_t take = std::min(count, available_ - position_);
        XorFrom(out, in, keystream_.data() + position_, take);
        position_ += take;
        out += take;
        in += take;
        count -= take;
    }
}

LoginCipherHandle MakeLoginCipher(std::span<const std::uint8_t> secret)
{
    return std::make_unique<LoginCipher>(secret);
}

void DestroyLoginCipher(LoginCipherHandle& handle)
{
    handle.reset();
}

std::vector<std::uint8_t> SendFrame(const WorldPacket& packet, LoginCipher* cipher)
{
    if (packet.payload.size() > kMaxFramePayload)
    {
        throw std::runtime_error("Login send frame exceeds 16384 bytes");
    }
    NotifyFrameEvent(true, packet.opcode, packet.payload.size());
    std::size_t total = packet.payload.size() + 4;
    std::vector<std::uint8_t> frame(total);
    frame[0] = static_cast<std::uint8_t>(total & 0xFF);
    frame[1] = static_cast<std::uint8_t>(total >> 8);
    frame[2] = static_cast<std::uint8_t>(packet.opcode & 0xFF);
    frame[3] = static_cast<std::uint8_t>(packet.opcode >> 8);
    if (cipher != nullptr)
    {
        // The opcode, then the payload enciphered on its way into the frame: one stream.
        cipher->apply(frame.data() + 2, 2);
        cipher->applyTo(frame.data() + 4, packet.payload.data(), packet.payload.size());
    }
    else if (!packet.payload.empty())
    {
        std::memcpy(frame.data() + 4, packet.payload.data(), packet.payload.size());
    }
    return frame;
}

FrameReassembler::FrameReassembler(LoginCipher* receiveCipher) : cipher_(receiveCipher)
{
    collected_.reserve(kMaxFrameLength);
}

FrameReassembler::~FrameReassembler()
{
    wipe();
}

std::size_t FrameReassembler::bytesWanted() const
{
    std::size_t step = expected_ == 0 ? 2 : expected_;
    return step > collected_.size() ? step - collected_.size() : 0;
}

void FrameReassembler::assertFrameBoundary() const
{
    if (!collected_.empty())
    {
        throw std::runtime_error("Truncated login stream frame");
    }
}

std::vector<WorldPacket> FrameReassembler::feed(const std::uint8_t* bytes, std::size_t count)
{
    if (count > kMaxStreamChunk || (bytes == nullptr && count != 0))
    {
        throw std::runtime_error("Invalid login stream input extent");
    }
    std::vector<WorldPacket> out;
    while (count > 0)
    {
        // A whole frame inside the chunk is decoded straight from it into its packet: no copy
        // through the collection buffer and nothing plain left there to wipe. A refused length
        // takes the collecting path below, which keeps it unread.
        if (collected_.empty() && count >= 2)
        {
            const std::size_t length = static_cast<std::size_t>(bytes[0]) | (static_cast<std::size_t>(bytes[1]) << 8);
            if (length >= kMinFrameLength && length <= kMaxFrameLength && length <= count)
            {
                decodeFrame(bytes + 2, length - 2, out);
                bytes += length;
                count -= length;
                continue;
            }
        }
        std::size_t take = std::min(count, bytesWanted());
        collected_.insert(collected_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (expected_ == 0)
        {
            if (collected_.size() < 2)
            {
                continue;
            }
            std::size_t length =
                static_cast<std::size_t>(collected_[0]) | (static_cast<std::size_t>(collected_[1]) << 8);
            // Checked before it becomes the frame's extent: a refused length stays unread, so a
            // reassembler fed again refuses it again instead of cutting a frame by it.
            if (length < kMinFrameLength || length > kMaxFrameLength)
            {
                throw std::runtime_error("Login frame length is outside 4..16384");
            }
            expected_ = length;
        }
        if (collected_.size() == expected_)
        {
            completeFrame(out);
        }
    }
    return out;
}

void FrameReassembler::completeFrame(std::vector<WorldPacket>& out)
{
    decodeFrame(collected_.data() + 2, expected_ - 2, out);
    WipeBytes(collected_);
    collected_.clear();
    expected_ = 0;
}

void FrameReassembler::decodeFrame(const std::uint8_t* body, std::size_t n, std::vector<WorldPacket>& out)
{
    // The body's first two bytes are the opcode, the rest the payload; both go through the
    // stream (or the mask) in order, as one run of n bytes.
    std::array<std::uint8_t, 2> opcode{body[0], body[1]};
    WorldPacket packet;
    packet.payload.resize(n - 2);
    bool useCipher = !modeActive_ || mode_ == 3;
    if (useCipher)
    {
        if (cipher_ != nullptr)
        {
            cipher_->apply(opcode.data(), 2);
            cipher_->applyTo(packet.payload.data(), body + 2, n - 2);
        }
        else if (n > 2) // an empty payload has no buffer to copy into
        {
            std::memcpy(packet.payload.data(), body + 2, n - 2);
        }
    }
    else if (mode_ == 2)
    {
        if (n > kWorldMaskFrameExtent)
        {
            throw std::runtime_error("World XOR frame exceeds verified mask extent");
        }
        // The mask window starts at the frame's own length minus two.
        XorInto(opcode.data(), mask_.data() + n, 2);
        XorFrom(packet.payload.data(), body + 2, mask_.data() + n + 2, n - 2);
    }
    else if (n > 2)
    {
        std::memcpy(packet.payload.data(), body + 2, n - 2);
    }
    packet.opcode = static_cast<std::uint16_t>(opcode[0] | (opcode[1] << 8));
    NotifyFrameEvent(false, packet.opcode, packet.payload.size());
    out.push_back(std::move(packet));
}

void FrameReassembler::setReceiveMode(std::uint8_t mode, std::span<const std::uint8_t> seed)
{
    if (!collected_.empty() || mode > 3 || seed.size() != 16)
    {
        throw std::runtime_error("Unsupported world receive mode or non-boundary transition");
    }
    std::array<std::uint8_t, kWorldMaskSize> mask{};
    try
    {
        platform::Sha256Digest digest = platform::Sha256(seed);
        std::copy(digest.begin(), digest.end(), mask.begin());
        for (std::size_t k = 1; k < kWorldMaskSize / 32; ++k)
        {
            digest = platform::Sha256(std::span<const std::uint8_t>(mask.data() + 32 * k - 16, 16));
            std::copy(digest.begin(), digest.end(), mask.begin() + 32 * k);
        }
        WipeBytes(digest);
    }
    catch (const std::exception&)
    {
        WipeBytes(mask);
        throw std::runtime_error("Cannot derive original world receive mask");
    }
    mask_ = mask;
    WipeBytes(mask);
    mode_ = mode;
    modeActive_ = true;
}

void FrameReassembler::leaveReceiveMode()
{
    if (!collected_.empty())
    {
        throw std::runtime_error("World receive mode left at a non-boundary transition");
    }
    if (modeActive_ && mode_ != 0)
    {
        modeActive_ = false;
    }
}

void FrameReassembler::wipe()
{
    WipeBytes(collected_);
    collected_.clear();
    collected_.shrink_to_fit();
    WipeBytes(mask_);
    expected_ = 0;
}

void ThrowUnsuccessfulStatus(const char* step)
{
    throw std::runtime_error(std::string(step) + " failed; NTSTATUS=" + std::to_string(kStatusUnsuccessful));
}

void WorldPacket::appendU32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        payload.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void WorldPacket::appendFixedText(std::string_view text, std::size_t width)
{
    const std::size_t kept = std::min(text.size(), width);
    payload.insert(payload.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
    payload.insert(payload.end(), width - kept, std::uint8_t{0});
}

void WorldPacket::appendShortText(std::string_view text)
{
    // The length byte says how many bytes follow; a wrapped one sends only that many.
    const std::uint8_t length = static_cast<std::uint8_t>((text.size() + 1) % 256);
    payload.push_back(length);
    const std::size_t fromText = std::min<std::size_t>(length, text.size());
    payload.insert(payload.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(fromText));
    payload.insert(payload.end(), length - fromText, std::uint8_t{0});
}

} // namespace native
