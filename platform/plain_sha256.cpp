/*
 * Computes SHA-256 over data handed over in pieces of any size. update compresses full 64-byte
 * blocks and keeps the remainder in block_, leaving used_ below 64 between calls. finish sends the
 * padding through update, writes out the digest and resets the object for a new message.
 */
#include "platform/crypto.h"
#include "platform/sha256_constants.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{

// n must be from 1 to 31: a shift by 32 is undefined for this type. The callers use 2 to 25.
std::uint32_t Rotate(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

} // namespace

void PlainSha256::update(std::span<const std::uint8_t> data)
{
    const std::uint8_t* at = data.data();
    std::size_t size = data.size();
    length_ += size;
    if (used_ > 0)
    {
        const std::size_t take = std::min(size, sizeof block_ - used_);
        std::memcpy(block_ + used_, at, take);
        used_ += take;
        at += take;
        size -= take;
        if (used_ < sizeof block_)
            return;
        compress(block_);
        used_ = 0;
    }
    for (; size >= sizeof block_; at += sizeof block_, size -= sizeof block_)
        compress(at);
    if (size > 0)
        std::memcpy(block_, at, size);
    used_ = size;
}

Sha256Digest PlainSha256::finish()
{
    // Taken before the padding is added, because update also counts those bytes in length_.
    const std::uint64_t bits = length_ * 8;
    // The one bit, zeros up to eight bytes before a block's end, then the length in bits.
    std::uint8_t padding[72] = {0x80};
    // Makes the total a multiple of 64. With 3 bytes held, 52 zeros give 3 + 1 + 52 + 8 = 64; with
    // 56 held, the length no longer fits, so 63 zeros fill a second block and use all 72 padding
    // bytes.
    const std::size_t zeros = used_ < 56 ? 55 - used_ : 119 - used_;
    for (int i = 0; i < 8; ++i)
        padding[1 + zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(std::span<const std::uint8_t>(padding, 1 + zeros + 8));
    Sha256Digest digest;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t b = 0; b < 4; ++b)
            digest[4 * i + b] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * b));
    *this = PlainSha256{};
    return digest;
}

void PlainSha256::compress(const std::uint8_t* block)
{
    std::uint32_t w[64];
    // Words are assembled big-endian byte by byte, so the block needs no alignment.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | block[4 * i + 3];
    for (int i = 16; i < 64; ++i)
    {
        const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                                 kSha256RoundConstants[i] + w[i];
        const std::uint32_t t2 =
            (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds' result is added to the old state, not stored over it, which chains the blocks
    // together.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

} // namespace platform
