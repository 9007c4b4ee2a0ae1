#pragma once
// The state behind a LoginSession handle. One thread at a time uses it.

#include "client/net/login_session.h"
#include "client/net/player_status.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace native
{

struct LoginSessionState
{
    explicit LoginSessionState(AdmissionSetting setting) : admissionSetting(setting) {}
    ~LoginSessionState();
    LoginSessionState(const LoginSessionState&) = delete;
    LoginSessionState& operator=(const LoginSessionState&) = delete;

    // Marks the session failed and wipes the frames it kept for later: nothing reads them
    // once the session has failed, and a peer that made the session fail must not also
    // keep the memory it filled.
    void fail();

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
    bool admissionDone = false;
    bool characterScreen = false;

    std::optional<std::map<std::uint32_t, std::uint16_t>> characterExtras;
    std::map<std::uint32_t, std::vector<std::uint8_t>> characterRecords;

    bool enteredWorld = false;
    CharacterRoster publishedRoster;
    std::array<std::uint32_t, kRosterSlots> slotCharacterIds{};
    std::array<CharacterSummary, kRosterSlots> slotSummaries{};
    CharacterSummary selectedSummary;
    std::array<std::uint16_t, kRosterSlots> slotMapIds{};
    std::uint16_t selectedMapId = 0;
    std::uint32_t ownCharacterId = 0;

    bool worldInitialized = false;
    bool worldReady = false;

    // The partial-frame watchdog of the world receive path.
    std::uint64_t partialFrameStart = 0;
    bool partialFrameRunning = false;

    std::uint8_t admissionMode = 0;

    std::array<std::uint8_t, 16> sessionTicket{};
    std::array<std::uint8_t, 16> worldMaskSeed{};
    std::array<std::uint8_t, 32> admissionKey{};
    bool admissionKeyPresent = false;
    AdmissionSetting admissionSetting = AdmissionSetting::SessionTicket;

    CharacterRoster workingRoster;
    bool factionReopened = false;

    // Frames kept between the acceptance of world entry and the first player state, and the
    // frames of the first burst left for the world's receive worker. Each is bounded by
    // kMaxKeptWorldFrames and kMaxKeptWorldBytes.
    std::deque<WorldPacket> entryQueue;
    std::deque<WorldPacket> leftoverQueue;
};

} // namespace native
