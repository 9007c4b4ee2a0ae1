#pragma once
// A throw-away ECDSA P-256 signing key (BCryptGenerateKeyPair and BCryptSignHash), for the
// launcher's self-test, which signs its own test lists. Never stored.

#include <memory>
#include <span>
#include <string>

namespace platform
{

class EcdsaP256SigningKey
{
  public:
    // A fresh key; nullptr when the system cannot make one.
    static std::unique_ptr<EcdsaP256SigningKey> Generate();
    ~EcdsaP256SigningKey();
    EcdsaP256SigningKey(const EcdsaP256SigningKey&) = delete;
    EcdsaP256SigningKey& operator=(const EcdsaP256SigningKey&) = delete;

    // X then Y as 128 lower-case hexadecimal digits; empty on failure.
    std::string publicKeyHex() const;
    // r then s over the SHA-256 of body, as 128 lower-case hexadecimal digits; empty on failure.
    std::string signBodyHex(std::span<const std::uint8_t> body) const;

  private:
    EcdsaP256SigningKey() = default;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
