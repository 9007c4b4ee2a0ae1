#pragma once
// The game's whole sign-in over its network layer, as one scripted run: the greeting checked
// against pinned key digests, the login, the server list, the server selection, the hand-off
// to the character service, the admission and the roster. The demo runs it against the test
// realm with the build's own pins, and so do the tests.

#include "client/net/login_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace realm
{

struct SignInRequest
{
    std::string address;                      // numeric IPv4 of the login service
    std::uint16_t loginPort = 30800;
    std::uint16_t characterPort = 30810;      // at the selected server's address
    std::optional<std::uint8_t> serverId;     // none: the first available server
    native::AdmissionSetting admission = native::AdmissionSetting::SessionTicket;
    native::PinnedDigestList pins;            // empty: every login service is refused
    std::uint32_t budgetMs = 30000;           // for each step
};

// Runs the sign-in and returns one line per step. Throws what the session throws
// (native::LoginNetworkError and std::runtime_error), or std::runtime_error for a refused
// login, no available server or a refused admission.
std::vector<std::string> SignIn(const SignInRequest& request, native::LoginCredentials credentials);

} // namespace realm
