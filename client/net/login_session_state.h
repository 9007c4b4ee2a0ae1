#pragma once
// The state behind a LoginSession handle. One thread at a time uses it.

#include "client/net/login_session.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

struct LoginSessionState
{
    explicit LoginSessionState(AdmissionSetting setting) : admissionSetting(setting) {}
    ~LoginSessionState();
    LoginSessionState(const LoginSessionState&) = delete;
    LoginSessionState& operator=(const LoginSessionState&) = delete;

    WinsockUse winsock; // released last
    platform::Socket socket;
    LoginCipherHandle sendStream;
    LoginCipherHandle receiveStream;
    LoginCipherHandle characterSendStream;
    LoginCipherHandle characterReceiveStream;
    std::unique_ptr<FrameReassembler> reassembler;
    bool failed = false;

    bool loggedIn = false;
    bool serverListReceived = false;
    bool serverSelected = false;
    std::vector<ServerListEntry> serverList;
    std::uint32_t accountId = 0;
    platform::Ipv4Address selectedAddress{};

    bool characterService = false;
    bool admitted = false;

    std::array<std::uint8_t, 16> sessionTicket{};
    std::array<std::uint8_t, 16> worldMaskSeed{};
    std::array<std::uint8_t, 32> admissionKey{};
    bool admissionKeyPresent = false;
    AdmissionSetting admissionSetting = AdmissionSetting::SessionTicket;
};

} // namespace native
