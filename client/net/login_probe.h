#pragma once
// The --probe-login check: receive and validate the login service's greeting on the login
// port without sending anything, and report what it said.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

inline constexpr const char* kLoginProbeNoticeText =
    "The login service returned a valid A101 greeting (199 bytes).\nNo application data or credentials were "
    "sent. Authentication is still unimplemented.";
inline constexpr const char* kLoginProbeNoticeCaption = "Login greeting verified";

struct LoginProbeReport
{
    bool greetingReceived = false;
    // Cipher mode, exponent length and modulus length from the greeting.
    std::array<std::uint8_t, 3> greetingMetadata{};
    std::string status; // "success" or "error"
    std::string error;  // the failure text when status is "error"
};

// Probes port 30800 of a numeric IPv4 address with a 5000 ms budget; never throws.
LoginProbeReport RunLoginProbe(std::string_view host);
// The same against another port (local test peers).
LoginProbeReport RunLoginProbe(std::string_view host, std::uint16_t port);

} // namespace native
