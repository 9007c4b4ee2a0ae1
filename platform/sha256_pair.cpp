#include "platform/crypto.h"
#include "platform/sha256_constants.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace platform
{
namespace
{

#if defined(__x86_64__)

bool ProcessorHasShaExtensions()
{
    static const bool has = []
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSE4_1) == 0 || (c & bit_SSSE3) == 0)
            return false;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
            return false;
        return (b & (1u << 29)) != 0; // SHA
    }();
    return has;
}

// The state as the SHA instructions hold it: ABEF and CDGH.
struct ShaLaneState
{
    __m128i abef;
    __m128i cdgh;
};

__attribute__((target("sha,sse4.1,ssse3"))) ShaLaneState LoadShaState(const std::uint32_t* words)
{
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4)), 0x1B);
    return {_mm_alignr_epi8(dcba, hgfe, 8), _mm_blend_epi16(hgfe, dcba, 0xF0)};
}

__attribute__((target("sha,sse4.1,ssse3"))) Sha256Digest StoreShaDigest(const ShaLaneState& state)
{
    const __m128i feba = _mm_shuffle_epi32(state.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(state.cdgh, 0xB1);
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    Sha256Digest digest{};
    // The words are stored big-endian, as the digest's bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.data()),
                     _mm_shuffle_epi8(_mm_blend_epi16(feba, dchg, 0xF0), mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.data() + 16),
                     _mm_shuffle_epi8(_mm_alignr_epi8(dchg, feba, 8), mask));
    return digest;
}

// One 64-byte block for each of Lanes states. The lanes' rounds are independent, so with two
// they interleave and hide each other's latency: the round instructions are latency-bound.
template <int Lanes>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
ShaCompressBlocks(ShaLaneState* states, const std::uint8_t* const* blocks)
{
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i w[Lanes][4];
    ShaLaneState saved[Lanes];
    for (int l = 0; l < Lanes; ++l)
        saved[l] = states[l];
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group)
    {
        const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * group));
        for (int l = 0; l < Lanes; ++l)
        {
            __m128i* words = w[l];
            if (group < 4)
                words[group] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[l] + 16 * group)), mask);
            const __m128i message = _mm_add_epi32(words[group % 4], k);
            states[l].cdgh = _mm_sha256rnds2_epu32(states[l].cdgh, states[l].abef, message);
            states[l].abef =
                _mm_sha256rnds2_epu32(states[l].abef, states[l].cdgh, _mm_shuffle_epi32(message, 0x0E));
            // The next group's words, from the half-made ones in their place and the two
            // before; then this group's older neighbour turns into the half of a later group.
            if (group >= 3 && group <= 14)
            {
                const __m128i current = words[group % 4];
                __m128i& next = words[(group + 1) % 4];
                next = _mm_sha256msg2_epu32(
                    _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4)), current);
            }
            if (group >= 1 && group <= 12)
            {
                __m128i& older = words[(group + 3) % 4];
                older = _mm_sha256msg1_epu32(older, words[group % 4]);
            }
        }
    }
    for (int l = 0; l < Lanes; ++l)
    {
        states[l].abef = _mm_add_epi32(states[l].abef, saved[l].abef);
        states[l].cdgh = _mm_add_epi32(states[l].cdgh, saved[l].cdgh);
    }
}

__attribute__((target("sha,sse4.1,ssse3"))) void ShaCompressPair(ShaLaneState* states,
                                                                 const std::uint8_t* first,
                                                                 const std::uint8_t* second,
                                                                 std::size_t blocks)
{
    for (std::size_t i = 0; i < blocks; ++i)
    {
        const std::uint8_t* both[2] = {first + 64 * i, second + 64 * i};
        ShaCompressBlocks<2>(states, both);
    }
}

__attribute__((target("sha,sse4.1,ssse3"))) void ShaCompressOne(ShaLaneState& state, const std::uint8_t* data,
                                                                std::size_t blocks)
{
    for (std::size_t i = 0; i < blocks; ++i)
    {
        const std::uint8_t* block = data + 64 * i;
        ShaCompressBlocks<1>(&state, &block);
    }
}

// The message's last partial block, the 0x80 byte, the zeros and the bit length: one or two
// blocks.
__attribute__((target("sha,sse4.1,ssse3"))) Sha256Digest ShaFinish(ShaLaneState state,
                                                                   std::span<const std::uint8_t> message)
{
    const std::size_t whole = message.size() / 64 * 64;
    std::uint8_t tail[128] = {};
    const std::size_t left = message.size() - whole;
    if (left != 0)
        std::memcpy(tail, message.data() + whole, left);
    tail[left] = 0x80;
    const std::size_t blocks = left < 56 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    ShaCompressOne(state, tail, blocks);
    return StoreShaDigest(state);
}

// The first message's lane as it passes from the calling thread to the helper. The helper asks
// once it runs; the caller answers between two runs of blocks, handing over the lane, or closes
// the exchange when it has hashed the whole first message itself.
enum : int
{
    kHelperAbsent,
    kHelperAsks,
    kLaneHandedOver,
    kExchangeClosed,
};

struct LaneHandover
{
    std::atomic<int> phase{kHelperAbsent};
    ShaLaneState lane{};
    std::size_t nextBlock = 0;
    Sha256Digest digest{};
};

// Blocks the caller compresses between two looks at the helper: about 3 microseconds of the
// pair's work, the longest the helper waits for its answer.
constexpr std::size_t kBlocksBetweenLooks = 64;
// Below this the thread's start costs more than the helper saves.
constexpr std::size_t kHelperWorthBytes = 256 * 1024;

void HelpWithFirstMessage(LaneHandover& handover, std::span<const std::uint8_t> first)
{
    int expected = kHelperAbsent;
    if (!handover.phase.compare_exchange_strong(expected, kHelperAsks, std::memory_order_acq_rel))
        return; // closed: the caller has done it all
    // The answer is due within one run of blocks (a few microseconds): spin for some tens of
    // microseconds, then wait in the kernel, as the caller is held up.
    int phase = kHelperAsks;
    for (int spin = 0; spin < 1024 && phase == kHelperAsks; ++spin)
    {
        _mm_pause();
        phase = handover.phase.load(std::memory_order_acquire);
    }
    while (phase == kHelperAsks)
    {
        handover.phase.wait(kHelperAsks, std::memory_order_acquire);
        phase = handover.phase.load(std::memory_order_acquire);
    }
    if (phase != kLaneHandedOver)
        return;
    ShaLaneState lane = handover.lane;
    const std::size_t blocks = first.size() / 64;
    ShaCompressOne(lane, first.data() + 64 * handover.nextBlock, blocks - handover.nextBlock);
    handover.digest = ShaFinish(lane, first);
}

std::array<Sha256Digest, 2> ShaPairWithHelper(std::span<const std::uint8_t> first,
                                              std::span<const std::uint8_t> second,
                                              const std::function<void(std::size_t)>& secondHashed)
{
    LaneHandover handover;
    // Whatever way this call ends, a call of secondHashed that throws included, the helper
    // is told there is nothing more to take and is waited for before the handover goes.
    struct HelperThread
    {
        LaneHandover& handover;
        std::thread thread;
        ~HelperThread()
        {
            if (!thread.joinable())
                return;
            if (handover.phase.exchange(kExchangeClosed, std::memory_order_acq_rel) == kHelperAsks)
                handover.phase.notify_one();
            thread.join();
        }
    } helper{handover, {}};
    try
    {
        helper.thread = std::thread(HelpWithFirstMessage, std::ref(handover), first);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: this one hashes both, as the pair does.
    }
    ShaLaneState states[2] = {LoadShaState(kSha256InitialState), LoadShaState(kSha256InitialState)};
    const std::size_t firstBlocks = first.size() / 64;
    const std::size_t secondBlocks = second.size() / 64;
    std::size_t firstDone = 0;
    std::size_t secondDone = 0;
    bool handedOver = false;
    while (firstDone < firstBlocks)
    {
        if (handover.phase.load(std::memory_order_acquire) == kHelperAsks)
        {
            handover.lane = states[0];
            handover.nextBlock = firstDone;
            handover.phase.store(kLaneHandedOver, std::memory_order_release);
            handover.phase.notify_one();
            handedOver = true;
            break;
        }
        const std::size_t run = std::min(kBlocksBetweenLooks, firstBlocks - firstDone);
        const std::size_t paired = std::min(run, secondBlocks - secondDone);
        ShaCompressPair(states, first.data() + 64 * firstDone, second.data() + 64 * secondDone, paired);
        ShaCompressOne(states[0], first.data() + 64 * (firstDone + paired), run - paired);
        firstDone += run;
        secondDone += paired;
        if (paired != 0 && secondHashed)
            secondHashed(64 * secondDone);
    }
    std::array<Sha256Digest, 2> digests{};
    if (!handedOver)
    {
        if (handover.phase.exchange(kExchangeClosed, std::memory_order_acq_rel) == kHelperAsks)
            handover.phase.notify_one();
        digests[0] = ShaFinish(states[0], first);
    }
    while (secondDone < secondBlocks)
    {
        const std::size_t run = std::min(kBlocksBetweenLooks, secondBlocks - secondDone);
        ShaCompressOne(states[1], second.data() + 64 * secondDone, run);
        secondDone += run;
        if (secondHashed)
            secondHashed(64 * secondDone);
    }
    digests[1] = ShaFinish(states[1], second);
    if (secondHashed)
        secondHashed(second.size());
    if (helper.thread.joinable())
        helper.thread.join();
    if (handedOver)
        digests[0] = handover.digest;
    return digests;
}

#endif

} // namespace

std::array<Sha256Digest, 2> Sha256PairWithHelper(std::span<const std::uint8_t> first,
                                                 std::span<const std::uint8_t> second,
                                                 const std::function<void(std::size_t)>& secondHashed)
{
#if defined(__x86_64__)
    if (ProcessorHasShaExtensions() && first.size() >= kHelperWorthBytes)
        return ShaPairWithHelper(first, second, secondHashed);
#endif
    const std::array<Sha256Digest, 2> digests = Sha256Pair(first, second);
    if (secondHashed)
        secondHashed(second.size());
    return digests;
}

std::array<Sha256Digest, 2> Sha256Pair(std::span<const std::uint8_t> first,
                                       std::span<const std::uint8_t> second)
{
#if defined(__x86_64__)
    if (ProcessorHasShaExtensions())
    {
        ShaLaneState states[2] = {LoadShaState(kSha256InitialState), LoadShaState(kSha256InitialState)};
        const std::size_t firstBlocks = first.size() / 64;
        const std::size_t secondBlocks = second.size() / 64;
        const std::size_t common = firstBlocks < secondBlocks ? firstBlocks : secondBlocks;
        ShaCompressPair(states, first.data(), second.data(), common);
        ShaCompressOne(states[0], first.data() + 64 * common, firstBlocks - common);
        ShaCompressOne(states[1], second.data() + 64 * common, secondBlocks - common);
        return {ShaFinish(states[0], first), ShaFinish(states[1], second)};
    }
#endif
    return {Sha256(first), Sha256(second)};
}

} // namespace platform
