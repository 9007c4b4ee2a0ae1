#include "client/ui/front_end_steps.h"

#include <utility>

namespace native
{
namespace
{

std::shared_ptr<CharacterSelectBackground> LoadBackground(const CharacterSelectLoader& loader,
                                                          const CharacterRoster& roster,
                                                          const LoginSession& session)
{
    const std::u16string path = CharacterSelectWorldPath(roster.faction);
    if (!loader)
    {
        auto background = std::make_shared<CharacterSelectBackground>();
        background->worldPath = path;
        return background;
    }
    std::shared_ptr<CharacterSelectBackground> background = loader(path, roster, session);
    if (!background)
    {
        throw std::runtime_error("Character-select background did not load");
    }
    background->worldPath = path;
    return background;
}

} // namespace

std::u16string CharacterSelectWorldPath(std::uint8_t faction)
{
    return faction == 1 ? u"world\\select_B.wld" : u"world\\select_A.wld";
}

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
        result.failure = std::current_exception();
    }
    result.session = std::move(session);
    return result;
}

LoginSession RunReconnectStep(const FrontEndEndpoints& endpoints)
{
    return CreateLoginSession(endpoints.address, endpoints.loginPort, kFrontEndStepBudgetMs,
                              endpoints.originalClientAdmission ? AdmissionSetting::OriginalClient
                                                                : AdmissionSetting::SessionTicket,
                              endpoints.pins);
}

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
        result.selectionFailure = std::current_exception();
        result.session = std::move(session);
        return result;
    }
    if (result.selectionStatus >= 252)
    {
        result.session = std::move(session);
        return result;
    }
    result.stage = 3;
    try
    {
        LoginSession characters =
            session.handOffToCharacterService(endpoints.characterPort, kFrontEndStepBudgetMs);
        const AdmissionResult admission = characters.awaitAdmission(kFrontEndStepBudgetMs);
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
            result.occupiedCount += slot.characterId != 0 ? 1 : 0;
        }
        result.rosterReceived = true;
        try
        {
            result.background = LoadBackground(loader, result.roster, characters);
        }
        catch (const std::exception& error)
        {
            result.backgroundError = error.what();
            result.background.reset();
            return result;
        }
        result.session = std::move(characters);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
    }
    return result;
}

FactionStepResult RunFactionStep(LoginSession session, std::uint8_t faction,
                                 const CharacterSelectLoader& loader)
{
    FactionStepResult result;
    try
    {
        result.roster = session.selectFaction(faction, kFrontEndStepBudgetMs);
        result.background = LoadBackground(loader, result.roster, session);
        result.session = std::move(session);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        result.failure = std::current_exception();
        result.background.reset();
    }
    return result;
}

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
    result.session = std::move(session);
    return result;
}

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
