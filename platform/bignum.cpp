/*
 * Wraps OpenSSL's BIGNUM code for little-endian byte spans, with smart pointers freeing every
 * handle on each return path. Import turns bytes into numbers, the arithmetic runs in a scratch
 * context, and the result goes back out as zero-padded bytes of a fixed size. Key generation
 * yields exponents and a modulus in the form ModExpLittleEndian takes. No state is kept between
 * calls.
 */
#include "platform/bignum.h"

#include <memory>
#include <openssl/bn.h>

namespace platform
{
namespace
{

// Wipes the number's memory before freeing it, since exponents and primes pass through these
// handles.
struct BnFree
{
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct CtxFree
{
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct MontFree
{
    void operator()(BN_MONT_CTX* m) const { BN_MONT_CTX_free(m); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// An empty span gives zero; a null handle means OpenSSL could not build the number, so callers
// test it.
Bn Import(std::span<const std::uint8_t> bytes)
{
    return Bn(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Pads with zero bytes at the high end up to size. A number too large for size gives an empty
// vector, which callers take as failure.
std::vector<std::uint8_t> Export(const BIGNUM* n, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    if (BN_bn2lebinpad(n, out.data(), static_cast<int>(size)) != static_cast<int>(size))
    {
        return {};
    }
    return out;
}

} // namespace

// Skips zero bytes from the high end, then counts the bits of the first non-zero one: {0x12, 0x03,
// 0x00} stops at 0x03, giving 8 + 2 = 10.
std::size_t LittleEndianBitLength(std::span<const std::uint8_t> number)
{
    for (std::size_t i = number.size(); i > 0; --i)
    {
        std::uint8_t byte = number[i - 1];
        if (byte != 0)
        {
            std::size_t bits = 0;
            while (byte != 0)
            {
                ++bits;
                byte >>= 1;
            }
            return (i - 1) * 8 + bits;
        }
    }
    return 0;
}

BigNumberStatus ModExpLittleEndian(std::span<const std::uint8_t> base, std::span<const std::uint8_t> exponent,
                                   std::span<const std::uint8_t> modulus, std::span<std::uint8_t> out)
{
    Bn b = Import(base);
    Bn e = Import(exponent);
    Bn m = Import(modulus);
    if (!b || !e || !m)
    {
        return BigNumberStatus::ImportFailed;
    }
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    std::unique_ptr<BN_MONT_CTX, MontFree> mont(BN_MONT_CTX_new());
    Bn r(BN_new());
    // Montgomery arithmetic needs an odd modulus, so an even or zero one stops here.
    if (!ctx || !mont || !r || !BN_is_odd(m.get()) || !BN_MONT_CTX_set(mont.get(), m.get(), ctx.get()))
    {
        return BigNumberStatus::OperationFailed;
    }
    BN_set_flags(b.get(), BN_FLG_CONSTTIME);
    BN_set_flags(e.get(), BN_FLG_CONSTTIME);
    // The constant-time exponentiation wants a base already reduced below the modulus.
    if (!BN_nnmod(b.get(), b.get(), m.get(), ctx.get()) ||
        !BN_mod_exp_mont_consttime(r.get(), b.get(), e.get(), m.get(), ctx.get(), mont.get()))
    {
        return BigNumberStatus::OperationFailed;
    }
    if (BN_bn2lebinpad(r.get(), out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size()))
    {
        return BigNumberStatus::OperationFailed;
    }
    return BigNumberStatus::Ok;
}

std::optional<ModExpKeyPair> GenerateModExpKeyPair(int modulusBits, std::uint32_t publicExponent)
{
    // An even exponent shares the factor 2 with phi and has no inverse. Multiples of 16 give both
    // primes a whole number of bytes.
    if (modulusBits < 64 || modulusBits % 16 != 0 || publicExponent < 3 || publicExponent % 2 == 0)
    {
        return std::nullopt;
    }
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn e(BN_new()), p(BN_new()), q(BN_new()), n(BN_new()), d(BN_new()), p1(BN_new()), q1(BN_new()),
        phi(BN_new()), gcd(BN_new());
    if (!ctx || !e || !p || !q || !n || !d || !p1 || !q1 || !phi || !gcd ||
        !BN_set_word(e.get(), publicExponent))
    {
        return std::nullopt;
    }
    std::size_t bytes = static_cast<std::size_t>(modulusBits) / 8;
    // Only an unlucky pair of primes is retried; a library error in the steps before the inverse
    // ends the call.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        if (!BN_generate_prime_ex(p.get(), modulusBits / 2, 0, nullptr, nullptr, nullptr) ||
            !BN_generate_prime_ex(q.get(), modulusBits / 2, 0, nullptr, nullptr, nullptr) ||
            !BN_mul(n.get(), p.get(), q.get(), ctx.get()))
        {
            return std::nullopt;
        }
        // The product of two 256-bit numbers may have only 511 bits. Equal primes are dropped
        // because (p-1)(q-1) is not phi of a square.
        if (BN_num_bits(n.get()) != modulusBits || BN_cmp(p.get(), q.get()) == 0)
        {
            continue;
        }
        if (!BN_sub(p1.get(), p.get(), BN_value_one()) || !BN_sub(q1.get(), q.get(), BN_value_one()) ||
            !BN_mul(phi.get(), p1.get(), q1.get(), ctx.get()) ||
            !BN_gcd(gcd.get(), e.get(), phi.get(), ctx.get()))
        {
            return std::nullopt;
        }
        if (!BN_is_one(gcd.get()) || !BN_mod_inverse(d.get(), e.get(), phi.get(), ctx.get()))
        {
            continue;
        }
        ModExpKeyPair pair;
        // All three numbers get the modulus's length, so 512 bits give 64 bytes each, even for a
        // small public exponent.
        pair.modulus = Export(n.get(), bytes);
        pair.publicExponent = Export(e.get(), bytes);
        pair.privateExponent = Export(d.get(), bytes);
        if (pair.modulus.empty() || pair.publicExponent.empty() || pair.privateExponent.empty())
        {
            return std::nullopt;
        }
        return pair;
    }
    return std::nullopt;
}

} // namespace platform
