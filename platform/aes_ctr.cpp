/*
 * XORs data with AES-128 counter keystream, in two forms. One hands the job to an OpenSSL context
 * that keeps the stream position between calls. The other leaves the counter with the caller: its
 * constructor picks an engine once, and applyBlocks splits the counter into two 64-bit halves,
 * runs the engine, which advances them, and writes them back. With AES instructions on x86-64, a
 * sixteen-block loop where supported, an eight-block loop and a single-block loop each take what
 * the one before left; otherwise batches go through AesKey.
 */
#include "platform/aes_ctr.h"

#include "platform/crypto.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <openssl/evp.h>
#include <stdexcept>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform
{

// Owns the OpenSSL context. Freeing null does nothing, so a constructor that throws before or
// after the allocation still releases correctly through state_.
struct AesCtrStream::State
{
    EVP_CIPHER_CTX* ctx = nullptr;
    ~State() { EVP_CIPHER_CTX_free(ctx); }
};

AesCtrStream::AesCtrStream(std::span<const std::uint8_t> key, std::span<const std::uint8_t> counter)
    : state_(std::make_unique<State>())
{
    // OpenSSL gets bare pointers without lengths, so both sizes are checked before the call.
    if (key.size() != 16 || counter.size() != 16)
    {
        throw std::runtime_error("AES-CTR needs a 16-byte key and a 16-byte counter");
    }
    state_->ctx = EVP_CIPHER_CTX_new();
    if (state_->ctx == nullptr ||
        EVP_EncryptInit_ex(state_->ctx, EVP_aes_128_ctr(), nullptr, key.data(), counter.data()) != 1)
    {
        throw std::runtime_error("AES-CTR setup failed");
    }
}

AesCtrStream::~AesCtrStream() = default;

// Works in place. The context remembers its position even inside a block, so successive calls of
// any length continue one keystream. If a chunk fails, those before it are already changed.
void AesCtrStream::apply(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0)
    {
        // The library counts in int. INT_MAX / 2 is 1073741823, 15 bytes past a block boundary,
        // and the next call resumes at that byte.
        int chunk = count > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(count);
        int written = 0;
        if (EVP_EncryptUpdate(state_->ctx, bytes, &written, bytes, chunk) != 1 || written != chunk)
        {
            throw std::runtime_error("AES-CTR failed");
        }
        bytes += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

namespace
{

static_assert(std::endian::native == std::endian::little,
              "the counter's halves are read as host words, which are little-endian here");

// Keystream bytes on the stack are wiped however the block loop leaves.
struct WipedOnExit
{
    void* bytes;
    std::size_t size;
    ~WipedOnExit() { explicit_bzero(bytes, size); }
};

// Counter blocks in bulk through the library's ECB, then XORed onto the data.
void LibraryCounterBlocks(const AesKey& key, std::uint8_t* out, const std::uint8_t* in, std::size_t blocks,
                          std::uint64_t& low, std::uint64_t& high)
{
    constexpr std::size_t kBatch = 256;
    alignas(16) std::uint8_t stream[16 * kBatch];
    WipedOnExit wipe{stream, sizeof stream};
    while (blocks > 0)
    {
        const std::size_t batch = std::min(blocks, kBatch);
        // The buffer holds the counters first, then their encryption, so 4096 bytes of stack serve
        // any length.
        for (std::size_t i = 0; i < batch; ++i)
        {
            std::memcpy(stream + 16 * i, &low, 8);
            std::memcpy(stream + 16 * i + 8, &high, 8);
            if (++low == 0)
                ++high; // a carry out of the top byte is dropped
        }
        key.encryptBlocks(stream, stream, 16 * batch);
        for (std::size_t i = 0; i < 16 * batch; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] ^ stream[i]);
        out += 16 * batch;
        in += 16 * batch;
        blocks -= batch;
    }
}

#if defined(__x86_64__)

bool ProcessorHasAes()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    }();
    return has;
}

// One step of AES-128's key schedule: the next round key from the last, with the round
// constant Rcon.
template <int Rcon> __attribute__((target("aes,sse4.1"))) inline __m128i NextAesRoundKey(__m128i key)
{
    // Element 3 of the assist result is the key's last word, substituted, rotated and XORed with
    // Rcon; 0xFF copies it to all four words.
    const __m128i word = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, Rcon), 0xFF);
    // Three shift-and-XOR steps, each on the result of the last, turn words a, b, c, d into a,
    // a^b, a^b^c, a^b^c^d.
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, word);
}

// roundKeys needs room for eleven entries, and entry 0 is the key itself. The constants double
// each time; past 0x80 the doubling in AES's field gives 0x1B and 0x36.
__attribute__((target("aes,sse4.1"))) void ExpandAes128Key(const std::uint8_t* key, __m128i* roundKeys)
{
    roundKeys[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    roundKeys[1] = NextAesRoundKey<0x01>(roundKeys[0]);
    roundKeys[2] = NextAesRoundKey<0x02>(roundKeys[1]);
    roundKeys[3] = NextAesRoundKey<0x04>(roundKeys[2]);
    roundKeys[4] = NextAesRoundKey<0x08>(roundKeys[3]);
    roundKeys[5] = NextAesRoundKey<0x10>(roundKeys[4]);
    roundKeys[6] = NextAesRoundKey<0x20>(roundKeys[5]);
    roundKeys[7] = NextAesRoundKey<0x40>(roundKeys[6]);
    roundKeys[8] = NextAesRoundKey<0x80>(roundKeys[7]);
    roundKeys[9] = NextAesRoundKey<0x1B>(roundKeys[8]);
    roundKeys[10] = NextAesRoundKey<0x36>(roundKeys[9]);
}

__attribute__((target("aes,sse4.1"))) inline __m128i CounterBlock(std::uint64_t low, std::uint64_t high)
{
    // The intrinsic takes the high half first, so low lands in the first eight bytes in memory.
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

bool ProcessorHasWideAes()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        // The 128-bit loops finish what the wide one leaves, so their features are required too.
        return ProcessorHasAes() && __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx2");
    }();
    return has;
}

// Sixteen blocks at a time in eight 256-bit registers of two blocks each, for processors whose
// AES instructions take whole 256-bit registers; it stops short of a carry out of the
// counter's low half, and leaves what is not a whole sixteen to the loop below. Moves out, in,
// blocks and low past what it did.
__attribute__((target("vaes,avx2,aes,sse4.1"))) void
WideCounterBlocks(const __m128i* roundKeys, std::uint8_t*& out, const std::uint8_t*& in, std::size_t& blocks,
                  std::uint64_t& low, std::uint64_t high)
{
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kBlocks = 2 * kLanes;
    __m256i keys[11];
    for (int round = 0; round < 11; ++round)
        keys[round] = _mm256_broadcastsi128_si256(roundKeys[round]);
    // The bound keeps low from wrapping, so high never changes here. With low 41 below 2^64, two
    // passes bring it to 9 below, and the loop stops even if blocks remain.
    while (blocks >= kBlocks && low <= UINT64_MAX - kBlocks)
    {
        // The lower half of a register is the earlier block, as it lies in memory.
        const __m256i base = _mm256_set_epi64x(static_cast<long long>(high), static_cast<long long>(low + 1),
                                               static_cast<long long>(high), static_cast<long long>(low));
        __m256i b[kLanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i)
        {
            // Register i holds counters low + 2i and low + 2i + 1: with low 100, register 3 gets
            // 106 and 107.
            const auto step = static_cast<long long>(2 * i);
            b[i] = _mm256_xor_si256(_mm256_add_epi64(base, _mm256_set_epi64x(0, step, 0, step)), keys[0]);
        }
#pragma GCC unroll 9
        for (int round = 1; round < 10; ++round)
        {
            const __m256i key = keys[round];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kLanes; ++i)
                b[i] = _mm256_aesenc_epi128(b[i], key);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i)
        {
            const __m256i stream = _mm256_aesenclast_epi128(b[i], keys[10]);
            // Each 32 bytes of input are read before the same stretch of output is written, so out
            // may equal in.
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in) + i);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + i, _mm256_xor_si256(data, stream));
        }
        in += 16 * kBlocks;
        out += 16 * kBlocks;
        blocks -= kBlocks;
        low += kBlocks;
    }
    // These are copies of the round keys, apart from the ones State wipes.
    explicit_bzero(keys, sizeof keys);
}

// Eight blocks at a time, so that eight AES rounds are in flight while each waits for the
// last; the counter's low half steps by a vector add unless it is about to carry.
__attribute__((target("aes,sse4.1"))) void FusedCounterBlocks(const __m128i* roundKeys, std::uint8_t* out,
                                                              const std::uint8_t* in, std::size_t blocks,
                                                              std::uint64_t& low, std::uint64_t& high,
                                                              bool wide)
{
    constexpr std::size_t kLanes = 8;
    // Runs once, before the loops below. After a carry it is not entered again, and the rest goes
    // eight blocks at a time.
    if (wide)
        WideCounterBlocks(roundKeys, out, in, blocks, low, high);
    while (blocks >= kLanes)
    {
        __m128i b[kLanes];
        // The vector add treats each 64-bit half alone and would lose a carry into high.
        if (low <= UINT64_MAX - kLanes)
        {
            const __m128i base = CounterBlock(low, high);
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kLanes; ++i)
                b[i] = _mm_xor_si128(_mm_add_epi64(base, CounterBlock(i, 0)), roundKeys[0]);
            low += kLanes;
        }
        else
        {
            // With low 5 below 2^64, the fifth step brings it to 0 and raises high, and the last
            // three lanes use 0, 1 and 2.
            for (std::size_t i = 0; i < kLanes; ++i)
            {
                b[i] = _mm_xor_si128(CounterBlock(low, high), roundKeys[0]);
                if (++low == 0)
                    ++high;
            }
        }
#pragma GCC unroll 9
        for (int round = 1; round < 10; ++round)
        {
            const __m128i key = roundKeys[round];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kLanes; ++i)
                b[i] = _mm_aesenc_si128(b[i], key);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i)
        {
            const __m128i stream = _mm_aesenclast_si128(b[i], roundKeys[10]);
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, _mm_xor_si128(data, stream));
        }
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    // At most seven blocks reach this loop, which checks for the carry after each one.
    for (; blocks > 0; --blocks)
    {
        __m128i b = _mm_xor_si128(CounterBlock(low, high), roundKeys[0]);
        if (++low == 0)
            ++high;
#pragma GCC unroll 9
        for (int round = 1; round < 10; ++round)
            b = _mm_aesenc_si128(b, roundKeys[round]);
        b = _mm_aesenclast_si128(b, roundKeys[10]);
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(data, b));
        in += 16;
        out += 16;
    }
}

#endif

} // namespace

// Holds one engine: either the round keys with fused set, or library with fused false. wide is set
// only along with fused.
struct LittleEndianAesCtr::State
{
#if defined(__x86_64__)
    __m128i roundKeys[11];
#endif
    bool fused = false;
    bool wide = false; // the 256-bit loop runs ahead of the fused one
    std::unique_ptr<AesKey> library;

    ~State()
    {
#if defined(__x86_64__)
        explicit_bzero(roundKeys, sizeof roundKeys);
#endif
    }
};

LittleEndianAesCtr::LittleEndianAesCtr(std::span<const std::uint8_t> key, Engine engine)
    : state_(std::make_unique<State>())
{
    if (key.size() != 16)
    {
        throw std::runtime_error("AES-CTR needs a 16-byte key");
    }
#if defined(__x86_64__)
    if (engine == Engine::Fastest && ProcessorHasAes())
    {
        ExpandAes128Key(key.data(), state_->roundKeys);
        state_->fused = true;
        state_->wide = ProcessorHasWideAes();
        // library stays null on this path, so applyBlocks has to test fused before it dereferences
        // the pointer.
        return;
    }
#else
    (void)engine;
#endif
    state_->library = std::make_unique<AesKey>(key);
}

LittleEndianAesCtr::~LittleEndianAesCtr() = default;

bool LittleEndianAesCtr::fused() const
{
    return state_->fused;
}

// The position lives only in the caller's counter, so one object can serve several streams under
// its key. Zero blocks leave the data and the counter as they were.
void LittleEndianAesCtr::applyBlocks(std::uint8_t* out, const std::uint8_t* in, std::size_t blocks,
                                     std::array<std::uint8_t, 16>& counter) const
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, counter.data(), 8);
    std::memcpy(&high, counter.data() + 8, 8);
#if defined(__x86_64__)
    if (state_->fused)
        FusedCounterBlocks(state_->roundKeys, out, in, blocks, low, high, state_->wide);
    else
#endif
        LibraryCounterBlocks(*state_->library, out, in, blocks, low, high);
    // Not reached when the library throws: the counter then keeps its old value, though out may
    // already hold finished batches.
    std::memcpy(counter.data(), &low, 8);
    std::memcpy(counter.data() + 8, &high, 8);
}

} // namespace platform
