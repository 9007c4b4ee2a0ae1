#pragma once
// Modular arithmetic on unsigned little-endian numbers over OpenSSL BN, for the legacy
// public-key exchange of the login protocol and for local test peers that answer it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform
{

enum class BigNumberStatus
{
    Ok,
    ImportFailed,    // a number could not be read
    OperationFailed, // the library failed (context, number or exponentiation)
};

// Number of significant bits of an unsigned little-endian number (0 for zero).
std::size_t LittleEndianBitLength(std::span<const std::uint8_t> number);

// out = base ^ exponent mod modulus, written as out.size() little-endian bytes, with the
// constant-time Montgomery exponentiation. The modulus must be odd. OperationFailed also
// when the result does not fit into out.
BigNumberStatus ModExpLittleEndian(std::span<const std::uint8_t> base, std::span<const std::uint8_t> exponent,
                                   std::span<const std::uint8_t> modulus, std::span<std::uint8_t> out);

// A fresh RSA-style key pair of two random primes (modulusBits exactly, odd modulus), with
// the given public exponent; numbers little-endian, sized to whole bytes of the modulus.
struct ModExpKeyPair
{
    std::vector<std::uint8_t> modulus;
    std::vector<std::uint8_t> publicExponent;
    std::vector<std::uint8_t> privateExponent;
};
std::optional<ModExpKeyPair> GenerateModExpKeyPair(int modulusBits, std::uint32_t publicExponent);

} // namespace platform
