#pragma once
// The front end's network steps, each run once on a pool thread with the session handle
// moved into it: login, reconnect, server choice (with the character service's admission,
// the roster and the character-select background), faction choice, delete or restore, and
// rename. A body keeps its failures as data in its result and hands the session back as
// each step's rule says.

#include "client/net/character_roster.h"
#include "client/net/login_session.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct WorldScene;
struct CharacterSelectScene;
struct CharacterScene;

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

struct RunReport;
struct WorldScene;

// The character-select world and scene, made by the application's loader.
struct CharacterSelectBackground
{
    virtual ~CharacterSelectBackground() = default;
    // The world the scene stands in (and the character screen draws), when the loader read one.
    virtual const WorldScene* worldScene() const { return nullptr; }
    // The roster scene the character screen's renderer is built with (its models and artwork),
    // when the loader made one.
    virtual const CharacterSelectScene* rosterScene() const { return nullptr; }
    // The roster's characters assembled from the game data, when the loader could build them;
    // shared, so that the world's renderer can take the entering character from it.
    virtual std::shared_ptr<const CharacterScene> characterScene() const { return nullptr; }
    std::u16string worldPath;
    // The slot the scene marks as selected; a loader that leaves -1 gets the first occupied
    // slot of its roster.
    std::int32_t defaultSlot = -1;
};
// Loads the background for a roster (its faction chooses the world); runs on the step's
// thread and throws std::exception on failure.
using CharacterSelectLoader = std::function<std::shared_ptr<CharacterSelectBackground>(
    std::u16string_view worldPath, const CharacterRoster&, const LoginSession&)>;

// "world\select_B.wld" for faction 1, "world\select_A.wld" otherwise.
std::u16string CharacterSelectWorldPath(std::uint8_t faction);

// Loads the background for a roster through the loader (a plain one without a loader), with
// each slot's values A and B taken from the session's character records; throws
// std::exception on failure.
std::shared_ptr<CharacterSelectBackground> LoadCharacterSelectBackground(const CharacterSelectLoader& loader,
                                                                         const CharacterRoster& roster,
                                                                         const LoginSession& session);

// Writes values A and B of each occupied slot's character record into the roster copy; a slot
// without a record, or whose record does not parse, is left alone.
void FillRosterAppearance(CharacterRoster& roster, const LoginSession& session);

// The character-select world's name, part count, terrain layer count and diagnostics.
void PublishCharacterWorldInfo(RunReport& report, const WorldScene& world);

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

// The preview character a creation preview build hands to the renderer.
struct CreationPreviewCharacter
{
    virtual ~CreationPreviewCharacter() = default;
    bool hasModel = false;
};

// What creation reads of the character assets: the faces and hair styles a body offers
// (called on the main thread when creation opens), and the build of a preview character from
// one roster entry (called on a pool thread; throws on failure).
struct CreationChoiceLists
{
    std::vector<std::uint8_t> faces;
    std::vector<std::uint8_t> hair;
};
// race, mode, hair, face, size, class, body
using CreationAppearance = std::array<std::uint8_t, 7>;
struct CreationAssets
{
    std::function<CreationChoiceLists(const CreationAppearance&)> listChoices;
    std::function<std::shared_ptr<const CreationPreviewCharacter>(const CharacterSlot&)> buildPreview;
};

inline constexpr std::int32_t kCreationCheckNameOperation = 0;
inline constexpr std::int32_t kCreationCreateOperation = 1;

struct CreationRequestTask
{
    LoginSession session;
    // slot, then the 7 appearance bytes; all zero for a name check
    std::array<std::uint8_t, 8> request{};
    std::string nameBytes;
    std::int32_t operation = kCreationCheckNameOperation;
    std::u16string typedName;
    CharacterSelectLoader loader;
};

struct CreationResult
{
    LoginSession session;
    std::shared_ptr<CharacterSelectBackground> background;
    std::int32_t operation = kCreationCheckNameOperation;
    bool nameAvailable = false;
    std::uint8_t createStatus = 0;
    std::u16string typedName;
    std::string error;
    std::exception_ptr failure;
};

// Never throws: a failure comes back as the result's error text and exception, with the session.
CreationResult RunCreationRequestTask(CreationRequestTask task);
// Nothing when the build fails.
std::shared_ptr<const CreationPreviewCharacter> RunCreationPreviewTask(
    CharacterSlot entry,
    std::function<std::shared_ptr<const CreationPreviewCharacter>(const CharacterSlot&)> build);

} // namespace native
