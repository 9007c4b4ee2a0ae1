#pragma once
// The front end's network steps, each run once on a pool thread with the session handle
// moved into it: login, reconnect, server choice (with the character service's admission,
// the roster and the character-select background), faction choice, delete or restore, and
// rename. A body keeps its failures as data in its result and hands the session back as
// each step's rule says.

#include "client/net/character_roster.h"
#include "client/net/login_session.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace native
{

struct WorldScene;

inline constexpr std::uint32_t kFrontEndStepBudgetMs = 30000;

// Where the login and character services are reached.
struct FrontEndEndpoints
{
    std::string address;
    std::uint16_t loginPort = kLoginServicePort;
    std::uint16_t characterPort = kCharacterServicePort;
    bool originalClientAdmission = false;
    PinnedDigestList pins;
};

// The character-select world and scene, made by the application's loader.
struct CharacterSelectBackground
{
    virtual ~CharacterSelectBackground() = default;
    // The world the character screen draws, when the loader built one.
    virtual const WorldScene* scene() const { return nullptr; }
    std::u16string worldPath;
};
// Loads the background for a roster (its faction chooses the world); runs on the step's
// thread and throws std::exception on failure.
using CharacterSelectLoader = std::function<std::shared_ptr<CharacterSelectBackground>(
    std::u16string_view worldPath, const CharacterRoster&, const LoginSession&)>;

// "world\select_B.wld" for faction 1, "world\select_A.wld" otherwise.
std::u16string CharacterSelectWorldPath(std::uint8_t faction);

struct LoginStepResult
{
    LoginReply reply;
    LoginSession session;
    std::exception_ptr failure;
};

struct ServerStepResult
{
    std::uint8_t selectionStatus = 0;
    std::array<std::uint8_t, 4> address{};
    LoginSession session;
    std::uint16_t admissionStatus = 0;
    bool admissionReceived = false;
    bool rosterReceived = false;
    std::uint64_t slotCount = 0;
    std::uint64_t occupiedCount = 0;
    std::string error;
    std::exception_ptr failure;
    std::int32_t stage = 0;
    std::shared_ptr<CharacterSelectBackground> background;
    std::string backgroundError;
    std::exception_ptr selectionFailure;
    CharacterRoster roster;
};

struct FactionStepResult
{
    LoginSession session;
    std::shared_ptr<CharacterSelectBackground> background;
    CharacterRoster roster;
    std::string error;
    std::exception_ptr failure;
};

struct CharacterStepResult
{
    LoginSession session;
    std::uint8_t status = 0;
    std::string error;
    std::exception_ptr failure;
};

// Opens a login connection when none is given (a failure there ends the task with the
// exception), then logs in.
LoginStepResult RunLoginStep(LoginSession session, const FrontEndEndpoints& endpoints,
                             LoginCredentials credentials);
LoginSession RunReconnectStep(const FrontEndEndpoints& endpoints);
ServerStepResult RunServerStep(LoginSession session, std::uint8_t serverId,
                               const FrontEndEndpoints& endpoints, const CharacterSelectLoader& loader);
FactionStepResult RunFactionStep(LoginSession session, std::uint8_t faction,
                                 const CharacterSelectLoader& loader);
// kind 1 deletes, anything else restores.
CharacterStepResult RunCharacterActionStep(LoginSession session, std::size_t slot, std::int32_t kind);
CharacterStepResult RunRenameStep(LoginSession session, std::size_t slot, std::string nameBytes);

} // namespace native
