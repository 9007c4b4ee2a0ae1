/*
 * Keeps the player's view of the shoulder companion in step with the server and sends the player's
 * requests. Each tick drains the world's companion queues, starts afresh on a new map, and turns
 * answers and events into status, popups and chat lines. The ask methods refuse or send, and mark
 * the request as pending; an answer, a timeout or a change of map in tick clears that mark.
 * Sending locks the world mutex, so these methods must be called without it.
 */
#include "client/features/character/companion_controller.h"

#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <mutex>
#include <utility>

namespace native
{
namespace
{

// Refusals and the missing-answer line go to channel 31, ability messages to channel 22.
constexpr int kCompanionSystemChannel = 31;
constexpr int kCompanionNoticeChannel = 22;

std::string CompanionResultLine(std::uint8_t code)
{
    return CompanionAsciiText(CompanionResultText(code));
}

std::string CompanionNameOf(std::int16_t kind)
{
    const CompanionKind* row = FindCompanionKind(kind);
    // An unknown kind gets a plain word, so the sentences built around the name still read well.
    return row ? CompanionAsciiText(row->name) : std::string("companion");
}

void CompanionSay(const CompanionSinks& sinks, int channel, const std::string& text)
{
    // The chat sink is optional, and an empty text produces no line.
    if (sinks.chat && !text.empty())
        sinks.chat(channel, text);
}

} // namespace

std::string CompanionAsciiText(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each UTF-16 unit gives one char, so the length is kept and a surrogate pair becomes two
    // question marks.
    for (const char16_t c : text)
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// Builds the lines of an appraisal popup. The price, level and drop grade are present for unknown
// items too; rarity needs both a name and a grade.
std::vector<std::string> CompanionAppraisalRows(const CompanionAppraisal& a, const std::optional<std::string>& name,
                                                std::optional<std::uint16_t> grade)
{
    std::vector<std::string> rows;
    rows.push_back(name ? *name : std::string("Unknown item"));
    rows.push_back("Sells for " + std::to_string(a.sellPrice) + " gold; costs " + std::to_string(a.newPrice) + " new");
    rows.push_back("Required level " + std::to_string(a.requiredLevel) + ", drop grade " +
                   std::to_string(a.dropGrade));
    // A stack size of 1 or less gets no line.
    if (a.stackSize > 1)
        rows.push_back("Stacks to " + std::to_string(a.stackSize));
    if (a.freeSockets > 0)
        rows.push_back(std::to_string(a.freeSockets) + " free gem socket" +
                       (a.freeSockets > 1 ? "s: worth linking" : ": worth linking"));
    if (name && grade)
    {
        const std::uint16_t g = *grade;
        // Grades outside the three pairs, such as 0, 1 or 6, fall through to common.
        rows.push_back(g == 7 || g == 8   ? "Rarity: top tier"
                       : g == 4 || g == 5 ? "Rarity: rare"
                       : g == 2 || g == 3 ? "Rarity: valuable"
                                          : "Rarity: common");
    }
    return rows;
}

// Queues one request and starts the clock for both the answer timeout and the repeat wait. It
// leaves the pending mark to the caller, because the opening query goes out without one.
void CompanionController::send(WorldState& world, std::uint64_t nowMs, std::uint8_t action,
                               std::optional<std::uint32_t> target)
{
    lastRequestMs_ = nowMs;
    requestSent_ = true;
    {
        std::lock_guard lock(world.mutex);
        world.outgoingPackets.push_back({kCompanionRequestOpcode, CompanionRequestPayload(action, target)});
    }
    SessionLogPrintf("companion: request %u sent%s", static_cast<unsigned>(action), target ? " with a target" : "");
}

// Runs in a fixed order: drain, reset on a new map, query, answers, timeout, events. Answers are
// handled before the timeout, so one that arrives in the last moment still counts.
void CompanionController::tick(WorldState& world, std::uint64_t nowMs, bool drawingReady,
                               std::span<const CompanionEventRecord> events, const CompanionSinks& sinks)
{
    std::vector<CompanionResult> results;
    std::vector<CompanionFlightReport> flights;
    std::vector<CompanionMarks> marks;
    std::vector<CompanionAppraisal> appraisals;
    std::vector<CompanionFetch> fetches;
    std::uint16_t worldId = 0;
    std::uint16_t features = 0;
    std::int16_t kind = 0;
    {
        std::lock_guard lock(world.mutex);
        // Swapping with empty lists takes the entries and clears the queues in one step, so the
        // lock is short and nothing is handled twice.
        results.swap(world.companionResults);
        flights.swap(world.companionFlights);
        marks.swap(world.companionMarks);
        appraisals.swap(world.companionAppraisals);
        fetches.swap(world.companionFetches);
        worldId = world.serverMapId;
        features = world.serverFeatureMask;
        kind = world.ownCompanionKind;
    }
    if (!results.empty() || !flights.empty() || !marks.empty() || !appraisals.empty() || !fetches.empty())
        SessionLogPrintf("companion: took %zu answers, %zu flights, %zu marks, %zu appraisals, %zu fetches",
                         results.size(), flights.size(), marks.size(), appraisals.size(), fetches.size());
    // The popups last for one tick; whoever shows them must take them before the next.
    appraisals_.clear();

    // A new map starts the companion afresh: what was said about the old one no longer holds.
    if (!lastWorldId_ || *lastWorldId_ != worldId)
    {
        // The first tick has no earlier map and counts as a change too. Answers, flights and marks
        // taken in this same tick are dropped with the old status, while appraisals and fetches go
        // on.
        lastWorldId_ = worldId;
        queried_ = false;
        status_ = {};
        requestSent_ = false;
        flights_.clear();
        marks_.clear();
        results.clear();
        flights.clear();
        marks.clear();
    }
    // The queues are drained even while drawing is not ready, so they do not grow; the query, the
    // chat lines and the timeout wait.
    if (!drawingReady)
        return;

    status_.serverSupport = (features & kCompanionFeatureBit) != 0 ? 1 : 0;
    status_.companion = kind;
    // Asks once per map, and not before a companion is out, so one called later on the same map
    // still triggers the query.
    if (status_.serverSupport && status_.companion != 0 && !queried_)
    {
        queried_ = true;
        send(world, nowMs, 0, std::nullopt);
    }

    for (const CompanionResult& answer : results)
    {
        // Read before the mark is cleared. An answer nobody is waiting for, such as the one to the
        // opening query, updates the status without a chat line.
        const bool asked = status_.pending != 0;
        status_.pending = 0;
        status_.hasResult = 1;
        status_.lastResult = answer.result;
        // A total of 0 keeps the one known before.
        if (answer.restTotal != 0)
            status_.restTotal = answer.restTotal;
        // The remaining time becomes a deadline on the nowMs clock: 5000 left at 10000 gives
        // 15000. Zero stands for no rest.
        status_.restUntil = answer.restRemaining != 0 ? nowMs + answer.restRemaining : 0;
        if (asked && answer.result != kCompanionReady)
            CompanionSay(sinks, kCompanionSystemChannel, CompanionResultLine(answer.result));
        const CompanionKind* kind = FindCompanionKind(status_.companion);
        // The junk preview opens when a request the player made is accepted for a companion with
        // ability 4.
        if (asked && answer.result == kCompanionReady && kind && kind->abilityNumber == 4 && sinks.sellJunkPreview)
            sinks.sellJunkPreview();
    }

    for (const CompanionAppraisal& appraisal : appraisals)
    {
        std::vector<std::string> popup{"SPIRIT FOX: FORTUNE SENSE"};
        // Type and id are packed into one key: type 3 with id 7 gives 3 * 256 + 7 = 775.
        const auto key = static_cast<std::uint16_t>(appraisal.itemType * 256 + appraisal.itemTypeId);
        std::optional<std::string> name;
        std::optional<std::uint16_t> grade;
        if (sinks.itemName)
            name = sinks.itemName(key);
        // The rarity is the definition's grade, not the drop grade the server names.
        if (name && sinks.itemGrade)
            grade = sinks.itemGrade(key);
        // The rows belong to a temporary that lives as long as the loop, so their texts can be
        // moved out.
        for (std::string& row : CompanionAppraisalRows(appraisal, name, grade))
            popup.push_back(std::move(row));
        for (const std::string& row : popup)
            SessionLogPrintf("companion: appraisal %s", row.c_str());
        appraisals_.push_back(std::move(popup));
    }

    // Fetch reports come on their own and do not touch the pending mark.
    for (const CompanionFetch& fetch : fetches)
    {
        if (fetch.result == 0)
            CompanionSay(sinks, kCompanionNoticeChannel, "Your Baby Wyvern brings the item back.");
        else if (fetch.result == 3)
            CompanionSay(sinks, kCompanionNoticeChannel, "The item was gone before your Baby Wyvern reached it.");
        else
            CompanionSay(sinks, kCompanionSystemChannel, "Your Baby Wyvern could not bring the item back.");
    }

    // The subtraction is unsigned, so nowMs must not run behind the time of the last request.
    if (status_.pending && nowMs - lastRequestMs_ > kCompanionAnswerTimeoutMs)
    {
        // Clearing the mark lets the player ask again; the result code 7 is set here and does not
        // come from the server.
        status_.pending = 0;
        status_.hasResult = 1;
        status_.lastResult = 7;
        CompanionSay(sinks, kCompanionSystemChannel,
                     "The server did not answer; your companion stays on your shoulder.");
    }

    // Replaced on each tick that gets this far, also by empty lists, so they hold this tick's
    // reports alone.
    flights_ = std::move(flights);
    marks_ = std::move(marks);

    const std::string name = CompanionNameOf(status_.companion);
    for (const CompanionEventRecord& event : events)
    {
        // Events of other players' companions give no chat line here.
        if (event.owner != world.ownCharacterId)
            continue;
        if (event.code == 2)
        {
            const CompanionKind* kind = FindCompanionKind(status_.companion);
            const CompanionAbility* ability =
                kind ? FindCompanionAbility(static_cast<std::uint8_t>(kind->abilityNumber)) : nullptr;
            if (ability)
                CompanionSay(sinks, kCompanionNoticeChannel, CompanionAbilityMessage(*ability, kind->name));
            // The announcement is made even when the ability is not known and no message was
            // written.
            if (sinks.announce)
                sinks.announce();
        }
        else if (event.code == 3)
            CompanionSay(sinks, kCompanionNoticeChannel, "The treasure was gone before your " + name + " reached it.");
        else if (event.code == 5)
            CompanionSay(sinks, kCompanionNoticeChannel, "Your " + name + " was interrupted and returns to your shoulder.");
    }
}

// Handles the player's general request. The checks run from lasting reasons to passing ones, so
// the player reads the most basic obstacle first, and nothing is marked pending until all of them
// have passed.
void CompanionController::ask(WorldState* world, std::uint64_t nowMs, std::optional<std::uint32_t> nearestDrop,
                              const CompanionSinks& sinks)
{
    if (!world)
        return;
    if (!status_.serverSupport)
    {
        CompanionSay(sinks, kCompanionSystemChannel, "Shoulder companions need the updated server.");
        return;
    }
    const CompanionStatusView shown = view(nowMs);
    if (!shown.visible)
    {
        CompanionSay(sinks, kCompanionSystemChannel, CompanionResultLine(kCompanionNone));
        return;
    }
    // Returns without a line, so repeated key presses do not fill the chat. The sent flag is
    // needed because the time of the last request has no meaning before the first one; the opening
    // query starts this wait too.
    if (status_.pending || (requestSent_ && nowMs - lastRequestMs_ < kCompanionRepeatMs))
        return;
    if (shown.restRemaining != 0)
    {
        // Rounds up to whole seconds, so 4200 ms reads as 5 and 1 ms as 1, never 0. The wider type
        // keeps the added 999 from overflowing.
        CompanionSay(sinks, kCompanionSystemChannel,
                     CompanionResultLine(kCompanionResting) + " (" +
                         std::to_string((static_cast<std::uint64_t>(shown.restRemaining) + 999) / 1000) + " s)");
        return;
    }
    const CompanionKind* kind = FindCompanionKind(status_.companion);
    // An unknown kind gives 0 and goes on to the plain request at the end.
    const std::uint64_t ability = kind ? kind->abilityNumber : 0;
    if (ability == 3)
    {
        // This ability needs an item, so nothing is sent from here; the request goes through
        // askAboutItem.
        CompanionSay(sinks, kCompanionNoticeChannel, "Right-click an item in your bags and choose Ask the Spirit Fox.");
        return;
    }
    if (ability == 7)
    {
        // Tested before the pending mark is set; otherwise the player would wait for an answer to
        // a request that was never sent.
        if (!nearestDrop)
        {
            CompanionSay(sinks, kCompanionSystemChannel, CompanionResultLine(kCompanionNothingFound));
            return;
        }
        status_.pending = 1;
        send(*world, nowMs, 1, nearestDrop);
        return;
    }
    status_.pending = 1;
    send(*world, nowMs, 1, std::nullopt);
}

// Sends the same action as ask, with the bag cell as its target, and shares the pending mark, so
// the two cannot both be waiting for an answer.
void CompanionController::askAboutItem(WorldState& world, std::uint64_t nowMs, std::uint32_t cell,
                                       const CompanionSinks& sinks)
{
    const CompanionStatusView shown = view(nowMs);
    if (!shown.visible || status_.pending || shown.restRemaining != 0)
    {
        // With a companion out, the status text itself tells why the request is refused; without
        // one, the fixed line for no companion is used.
        CompanionSay(sinks, kCompanionSystemChannel,
                     shown.visible ? CompanionAsciiText(shown.status) : CompanionResultLine(kCompanionNone));
        return;
    }
    status_.pending = 1;
    send(world, nowMs, 1, cell);
}

} // namespace native
