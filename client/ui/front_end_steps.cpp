/*
 * Runs the blocking network steps of the front end: login, reconnect, server choice, faction
 * choice, and creating, deleting, restoring or renaming a character. Each step takes the
 * LoginSession by value, so one owner holds the connection at a time, and hands it back in its
 * result where it can still be used. Most failures are stored in the result as text and
 * exception_ptr; errors while opening a connection leave the step as exceptions. Steps that lead
 * to the character screen also load its background through LoadCharacterSelectBackground.
 */
#include "client/ui/front_end_steps.h"

#include "client/foundation/run_report.h"
#include "client/ui/character_appearance.h"
#include "client/world/world_scene.h"
#include "platform/codepage.h"

#include <utility>

namespace native
{
// Without a loader an empty background is used, so a caller can run the steps without a scene. A
// loader that returns null counts as a failure and throws, which the calling step records.
std::shared_ptr<CharacterSelectBackground> LoadCharacterSelectBackground(const CharacterSelectLoader& loader,
                                                                         const CharacterRoster& roster,
                                                                         const LoginSession& session)
{
    const std::u16string path = CharacterSelectWorldPath(roster.faction);
    // The scene shows each character as its record describes it.
    CharacterRoster described = roster;
    FillRosterAppearance(described, session);
    std::shared_ptr<CharacterSelectBackground> background =
        loader ? loader(path, described, session) : std::make_shared<CharacterSelectBackground>();
    if (!background)
    {
        throw std::runtime_error("Character-select background did not load");
    }
    background->worldPath = path;
    // Takes the first occupied slot, unless the loader has already set a slot of 0 or more. With
    // no character at all the value stays negative.
    for (std::size_t slot = 0; slot < kRosterSlots && background->defaultSlot < 0; ++slot)
    {
        if (roster.slots[slot].occupied())
        {
            background->defaultSlot = static_cast<std::int32_t>(slot);
        }
    }
    return background;
}

// Joins slots and records by character id. A slot that is empty, has no record or whose record
// does not parse keeps the values it had.
void FillRosterAppearance(CharacterRoster& roster, const LoginSession& session)
{
    const std::map<std::uint32_t, std::vector<std::uint8_t>>& records = session.characterRecords();
    for (CharacterSlot& slot : roster.slots)
    {
        if (!slot.occupied())
        {
            continue;
        }
        const auto record = records.find(slot.characterId);
        if (record == records.end())
        {
            continue;
        }
        if (const std::optional<CharacterAppearance> parsed = ParseCharacterAppearance(record->second))
        {
            slot.recordValueA = parsed->valueA;
            slot.recordValueB = parsed->valueB;
        }
    }
}

void PublishCharacterWorldInfo(RunReport& report, const WorldScene& world)
{
    CharacterSceneSection& section = report.characterScene;
    section.character_background_world = platform::Utf16ToUtf8(world.path);
    section.character_background_parts = world.parts.size();
    std::uint64_t layers = 0;
    for (const SceneTerrainBlockLayers& block : world.terrainBlockLayers)
    {
        // Counts layers, not blocks: two blocks with 3 and 2 layers report 5.
        layers += block.layers.size();
    }
    section.character_terrain_layers = layers;
    section.character_background_diagnostics = world.diagnostics;
}

// Faction 1 has its own world; every other value gets the first one.
std::u16string CharacterSelectWorldPath(std::uint8_t faction)
{
    return faction == 1 ? u"world\\select_B.wld" : u"world\\select_A.wld";
}

// Opens a connection if the caller passes none, so a second attempt can reuse the session returned
// by the first.
LoginStepResult RunLoginStep(LoginSession session, const FrontEndEndpoints& endpoints,
                             LoginCredentials credentials)
{
    if (!session)
    {
        // Not caught: the task ends with the connection's failure.
        session = CreateLoginSession(endpoints.address, endpoints.loginPort, kFrontEndStepBudgetMs,
                                     endpoints.originalClientAdmission ? AdmissionSetting::OriginalClient
                                                                       : AdmissionSetting::SessionTicket,
                                     endpoints.pins);
    }
    LoginStepResult result;
    try
    {
        result.reply = session.login(std::move(credentials), kFrontEndStepBudgetMs);
    }
    catch (const std::exception&)
    {
        // Stored rather than thrown, because the session below must still go back to the caller
        // after a failed login. current_exception has to be called inside the handler; outside it
        // there is nothing to capture.
        result.failure = std::current_exception();
    }
    result.session = std::move(session);
    return result;
}

// Opens a connection with the same settings as RunLoginStep but sends no login. A failure leaves
// as an exception.
LoginSession RunReconnectStep(const FrontEndEndpoints& endpoints)
{
    return CreateLoginSession(endpoints.address, endpoints.loginPort, kFrontEndStepBudgetMs,
                              endpoints.originalClientAdmission ? AdmissionSetting::OriginalClient
                                                                : AdmissionSetting::SessionTicket,
                              endpoints.pins);
}

// Moves from the login connection to the character service. result.stage records how far it came:
// 3 before the hand-off, 4 once an admission answer is in, 5 once the roster is read. A failure
// later on leaves the last value reached, which tells the caller where it happened.
ServerStepResult RunServerStep(LoginSession session, std::uint8_t serverId,
                               const FrontEndEndpoints& endpoints, const CharacterSelectLoader& loader)
{
    ServerStepResult result;
    try
    {
        const ServerSelection selection = session.selectServer(serverId, kFrontEndStepBudgetMs);
        result.selectionStatus = selection.status;
        result.address = selection.address;
    }
    catch (const std::exception&)
    {
        // The choice itself failed, before any hand-off, so the login session goes back with the
        // failure.
        result.selectionFailure = std::current_exception();
        result.session = std::move(session);
        return result;
    }
    // Statuses from 252 up end the step without a hand-off. This is an answer and not a failure:
    // selectionFailure stays unset and the login session is returned.
    if (result.selectionStatus >= 252)
    {
        result.session = std::move(session);
        return result;
    }
    // From here on the login session is no longer returned; the result gets a session again only
    // at the very end.
    result.stage = 3;
    try
    {
        LoginSession characters =
            session.handOffToCharacterService(endpoints.characterPort, kFrontEndStepBudgetMs);
        const AdmissionResult admission = characters.awaitAdmission(kFrontEndStepBudgetMs);
        // Packs both values into one number, the status in the low bits and the mode from bit 8:
        // status 2 with mode 1 gives 258. The shift binds tighter than the or.
        result.admissionStatus = static_cast<std::uint16_t>(admission.status | admission.mode << 8);
        result.admissionReceived = true;
        result.stage = 4;
        if (admission.status != 0)
        {
            return result; // the new connection closes with the task
        }
        result.roster = characters.readRoster(kFrontEndStepBudgetMs);
        result.stage = 5;
        result.slotCount = kRosterSlots;
        for (const CharacterSlot& slot : result.roster.slots)
        {
            // An id of 0 marks an empty slot.
            result.occupiedCount += slot.characterId != 0 ? 1 : 0;
        }
        result.rosterReceived = true;
        // Has its own handler so that a scene that does not load is told apart from a network
        // failure: backgroundError is set, while error and failure stay unset and the roster
        // remains in the result.
        try
        {
            result.background = LoadCharacterSelectBackground(loader, result.roster, characters);
        }
        catch (const std::exception& error)
        {
            result.backgroundError = error.what();
            result.background.reset();
            return result;
        }
        // Moved last, after the background has used the session, so a result with a session means
        // that admission, roster and scene all succeeded.
        result.session = std::move(characters);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
    }
    return result;
}

// Unlike the character steps below, a failure here does not return the session, so the connection
// ends with the step.
FactionStepResult RunFactionStep(LoginSession session, std::uint8_t faction,
                                 const CharacterSelectLoader& loader)
{
    FactionStepResult result;
    try
    {
        result.roster = session.selectFaction(faction, kFrontEndStepBudgetMs);
        result.background = LoadCharacterSelectBackground(loader, result.roster, session);
        result.session = std::move(session);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
        // Keeps a failed result from carrying a scene. The roster may already be filled if the
        // loading was what failed.
        result.background.reset();
    }
    return result;
}

// Kind 1 deletes and any other value restores, so the caller must pass a kind it has checked.
CharacterStepResult RunCharacterActionStep(LoginSession session, std::size_t slot, std::int32_t kind)
{
    CharacterStepResult result;
    try
    {
        const MutationReply reply = kind == 1 ? session.deleteCharacter(slot, kFrontEndStepBudgetMs)
                                              : session.restoreCharacter(slot, kFrontEndStepBudgetMs);
        result.status = reply.status;
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
    }
    // Outside the try block, so the session returns after a failure as well as after a success.
    result.session = std::move(session);
    return result;
}

// Follows RunCharacterActionStep: the status comes from the reply, an exception goes into the
// result, and the session returns either way.
CharacterStepResult RunRenameStep(LoginSession session, std::size_t slot, std::string nameBytes)
{
    CharacterStepResult result;
    try
    {
        result.status = session.renameCharacter(slot, nameBytes, kFrontEndStepBudgetMs);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
    }
    result.session = std::move(session);
    return result;
}

} // namespace native

namespace native
{

// One task for both the name check and the creation, chosen by task.operation. The operation and
// the typed name are copied into the result, so the caller can tell which request it answers.
CreationResult RunCreationRequestTask(CreationRequestTask task)
{
    CreationResult result;
    result.operation = task.operation;
    result.typedName = task.typedName;
    try
    {
        if (task.operation == kCreationCheckNameOperation)
        {
            result.nameAvailable = task.session.checkName(task.nameBytes, kFrontEndStepBudgetMs);
        }
        else
        {
            // The eight request bytes go in order: three single values, a group of three from r[3]
            // to r[5], then r[6] and r[7]. Changing the order here changes which choice the server
            // receives.
            const std::array<std::uint8_t, 8>& r = task.request;
            const CharacterCreation creation{r[0], r[1], r[2],          {r[3], r[4], r[5]},
                                             r[6], r[7], task.nameBytes};
            result.createStatus = task.session.createCharacter(creation, kFrontEndStepBudgetMs);
            // Only status 0 reloads the scene, using the roster the session holds after the
            // creation.
            if (result.createStatus == 0)
            {
                result.background =
                    LoadCharacterSelectBackground(task.loader, task.session.roster(), task.session);
            }
        }
    }
    catch (const std::exception& error)
    {
        // A scene that fails to load after a successful creation also ends here, with createStatus
        // already 0. The caller therefore has to look at failure as well as at the status.
        result.error = error.what();
        result.failure = std::current_exception();
        result.background.reset();
    }
    result.session = std::move(task.session);
    return result;
}

// Null stands for both a missing builder and a failed build, so the caller needs one check.
std::shared_ptr<const CreationPreviewCharacter> RunCreationPreviewTask(
    CharacterSlot entry,
    std::function<std::shared_ptr<const CreationPreviewCharacter>(const CharacterSlot&)> build)
{
    try
    {
        return build ? build(entry) : nullptr;
    }
    catch (const std::exception&)
    {
        // A preview that cannot be built leaves the previous one in place.
        return nullptr;
    }
}

} // namespace native
