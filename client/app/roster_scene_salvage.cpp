/*
 * Builds the character selection scene in one go and, only if that throws, tests the occupied
 * slots singly, blanks the failing ones in a copy of the roster and builds again.
 */
#include "client/app/roster_scene_salvage.h"

#include <exception>
#include <stdexcept>

namespace native
{

SparedCharacterScene LoadCharacterSelectSceneSparing(const GameData& data, const CharacterSlotRoster& roster)
{
    SparedCharacterScene result;
    std::exception_ptr whole;
    try
    {
        result.scene = LoadCharacterSelectScene(data, roster);
        return result;
    }
    catch (const std::exception&)
    {
        // Held past the handler, because the slot checks below decide whether this failure is the
        // one to report.
        whole = std::current_exception();
    }
    // Only a failed build pays for trying the records one by one.
    CharacterSlotRoster kept = roster;
    for (std::size_t i = 0; i < kept.slots.size(); ++i)
    {
        CharacterSlotRecord& record = kept.slots[i];
        if (record.empty())
            continue;
        std::string reason;
        // Checked first, so a misfiled record is refused even if its figure could be built.
        if (record.slot() != i)
            reason = "Character roster slot mismatch";
        else
        {
            try
            {
                static_cast<void>(BuildWorldCharacter(data, record));
            }
            catch (const std::exception& failure)
            {
                reason = failure.what();
            }
        }
        if (reason.empty())
            continue;
        result.refused.push_back({i, std::move(reason)});
        record = CharacterSlotRecord{};
    }
    // No slot to blank means a second build would get the same roster.
    if (result.refused.empty())
        std::rethrow_exception(whole);
    result.scene = LoadCharacterSelectScene(data, kept);
    return result;
}

} // namespace native
