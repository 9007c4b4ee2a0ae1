/*
 * Drives a complete sign-in through two network sessions and collects one line of text per
 * finished step. The login session logs in, fetches the server list and selects a server; it then
 * hands off to a second session, which waits for admission and reads the roster. Each step relies
 * on the one before it, so the order is fixed. A refusal at any step throws, so a returned list
 * means that all of them succeeded.
 */
#include "tools/realm/realm_sign_in.h"

#include "client/net/character_roster.h"
#include "platform/clock.h"
#include "platform/net_socket.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace realm
{
namespace
{

std::string AddressText(const platform::Ipv4Address& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
           "." + std::to_string(address[3]);
}

// Polls every 10 ms until the list is there. The loop tests the time at its end, so even a budget
// of 0 polls once. A failed session ends the wait early with the same exception as a timeout.
std::vector<native::ServerListEntry> AwaitServerList(native::LoginSession& session, std::uint32_t budgetMs)
{
    const std::uint64_t end = platform::TickCount64() + budgetMs;
    do
    {
        if (std::optional<std::vector<native::ServerListEntry>> list = session.pollServerList())
        {
            return std::move(*list);
        }
        if (session.failed())
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (platform::TickCount64() < end);
    throw std::runtime_error("The login service sent no server list in time");
}

} // namespace

// The lines gathered so far are lost when a step throws; the caller then has only the exception.
std::vector<std::string> SignIn(const SignInRequest& request, native::LoginCredentials credentials)
{
    std::vector<std::string> steps;
    native::LoginSession login = native::CreateLoginSession(request.address, request.loginPort, request.budgetMs,
                                                            request.admission, request.pins);
    steps.push_back("greeting: " + request.address + ":" + std::to_string(request.loginPort) +
                    ", login key matches a pinned digest");

    // The credentials are moved into the session and must not be used here afterwards.
    const native::LoginReply reply = login.login(std::move(credentials), request.budgetMs);
    if (reply.status != 0)
    {
        throw std::runtime_error("The login was refused (status " + std::to_string(reply.status) + ")");
    }
    steps.push_back("login: accepted, account " + std::to_string(reply.accountId));

    const std::vector<native::ServerListEntry> servers = AwaitServerList(login, request.budgetMs);
    // A requested id is not looked up in the list; if the server can't be used, the selection
    // below reports it by its status.
    std::optional<std::uint8_t> chosen = request.serverId;
    std::string list;
    for (const native::ServerListEntry& entry : servers)
    {
        // Gives text such as "1 Closed (0/1000, unavailable), 2 Ashfall (10/1000)".
        list += (list.empty() ? "" : ", ") + std::to_string(entry.id) + " " + entry.name + " (" +
                std::to_string(entry.population) + "/" + std::to_string(entry.capacity) +
                (entry.availability == 0 ? ")" : ", unavailable)");
        // The first entry with availability 0 wins, because chosen is set from then on. The loop
        // still runs to the end to list every server.
        if (!chosen && entry.availability == 0)
        {
            chosen = entry.id;
        }
    }
    steps.push_back("server list: " + (list.empty() ? std::string("empty") : list));
    // Reached without a choice only if no id was requested and no entry is available, which
    // includes an empty list.
    if (!chosen)
    {
        throw std::runtime_error("No server is available");
    }

    const native::ServerSelection selection = login.selectServer(*chosen, request.budgetMs);
    if (selection.status != 0)
    {
        throw std::runtime_error("Server " + std::to_string(*chosen) + " refused the selection (status " +
                                 std::to_string(selection.status) + ")");
    }
    steps.push_back("server " + std::to_string(*chosen) + " selected: character service at " +
                    AddressText(selection.address));

    // Has to be called on the session that made the selection. The port comes from the request,
    // not from the selection's reply.
    native::LoginSession characters = login.handOffToCharacterService(request.characterPort, request.budgetMs);
    const native::AdmissionResult admission = characters.awaitAdmission(request.budgetMs);
    if (admission.status != 0)
    {
        throw std::runtime_error("The character service refused the admission (status " +
                                 std::to_string(admission.status) + ")");
    }
    steps.push_back("admission: admitted, world receive mode " + std::to_string(admission.mode));

    const native::CharacterRoster roster = characters.readRoster(request.budgetMs);
    std::string slots;
    for (const native::CharacterSlot& slot : roster.slots)
    {
        if (slot.occupied())
        {
            // Slots are shown counting from 1, so slot index 2 is printed as 3; empty slots are
            // left out.
            slots += (slots.empty() ? "" : ", ") + std::to_string(slot.slotIndex + 1) + " " + slot.name() +
                     " (id " + std::to_string(slot.characterId) + ", level " + std::to_string(slot.level) + ")";
        }
    }
    steps.push_back("roster: faction " + std::to_string(roster.faction) + ", " +
                    (slots.empty() ? std::string("no characters") : slots));
    return steps;
}

} // namespace realm
