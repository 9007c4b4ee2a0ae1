/*
 * Checks which line a kill event gives and how the report's bytes are decoded. The first test
 * walks a table of events built by PartyEventOf and compares the whole line, id and both texts;
 * the second feeds raw payloads to ReadKillReport, one complete and one cut short.
 */
#include "client/world/party_event_notice.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kPartyEventOwnId = 7;

struct PartyNoticeCase
{
    // Printed when a row fails, since the rows share one expectation in the loop.
    const char* what;
    PartyEvent event;
    // An empty optional means no line at all, which differs from a line whose two texts are empty,
    // as message 1 has.
    std::optional<PartyEventLine> line;
};

// The actor's name follows from the id: 7 gives "Me", another id "Actor". The expected lines thus
// show which of the two names landed in p or t.
PartyEvent PartyEventOf(std::uint8_t kind, std::uint32_t actor, std::uint32_t other, std::optional<std::string> otherName,
                 bool actorInParty, bool otherInParty)
{
    return {kind, kPartyEventOwnId, actor, other, actor == kPartyEventOwnId ? "Me" : "Actor", std::move(otherName), actorInParty, otherInParty};
}

// Every row of the three tables, tried from the top, and the cases that give nothing.
TEST(PartyEventNotice, FollowsTheRowsOfEachKind)
{
    // The row without the other name uses the player for both ids and sets both party flags, so it
    // would match message 1 if the name were not checked first.
    const PartyNoticeCase cases[] = {
        {"kind 1, both the player", PartyEventOf(1, kPartyEventOwnId, kPartyEventOwnId, "Me", false, false), PartyEventLine{1, "", ""}},
        {"kind 1, the other is the player", PartyEventOf(1, 20, kPartyEventOwnId, "Me", false, false), PartyEventLine{8, "", "Actor"}},
        {"kind 1, both in the party", PartyEventOf(1, 20, 30, "Other", true, true), PartyEventLine{2, "Actor", ""}},
        {"kind 1, the player acts on a member while outside the list", PartyEventOf(1, kPartyEventOwnId, 30, "Other", false, true),
         PartyEventLine{4, "Other", "Me"}},
        {"kind 1, the player acts on a member while in the list", PartyEventOf(1, kPartyEventOwnId, 30, "Other", true, true),
         PartyEventLine{2, "Me", ""}},
        {"kind 1, the player acts on a stranger", PartyEventOf(1, kPartyEventOwnId, 30, "Other", false, false),
         PartyEventLine{9, "", "Other"}},
        {"kind 1, a member acts on a stranger", PartyEventOf(1, 20, 30, "Other", true, false),
         PartyEventLine{10, "Actor", "Other"}},
        {"kind 1, strangers", PartyEventOf(1, 20, 30, "Other", false, false), std::nullopt},
        {"kind 1 without the other name", PartyEventOf(1, kPartyEventOwnId, kPartyEventOwnId, std::nullopt, true, true), std::nullopt},
        {"kind 2, the player", PartyEventOf(2, kPartyEventOwnId, 30, "Slime", false, false), PartyEventLine{9, "", "Slime"}},
        {"kind 2, a member", PartyEventOf(2, 20, 30, "Slime", true, false), PartyEventLine{10, "Actor", "Slime"}},
        {"kind 2, a stranger", PartyEventOf(2, 20, 30, "Slime", false, false), std::nullopt},
        {"kind 2 without the other name", PartyEventOf(2, kPartyEventOwnId, 30, std::nullopt, false, false), std::nullopt},
        {"kind 3, the player", PartyEventOf(3, kPartyEventOwnId, 0, std::nullopt, false, false), PartyEventLine{1, "", ""}},
        {"kind 100, a member", PartyEventOf(100, 20, 0, std::nullopt, true, false), PartyEventLine{2, "Actor", ""}},
        {"kind 3, a stranger", PartyEventOf(3, 20, 0, std::nullopt, false, false), std::nullopt},
        {"kind 5", PartyEventOf(5, kPartyEventOwnId, kPartyEventOwnId, "Me", true, true), std::nullopt},
    };
    for (const PartyNoticeCase& c : cases)
        EXPECT_EQ(PartyEventNotice(c.event), c.line) << c.what;
}

TEST(PartyEventNotice, KillReportsReadMissingBytesAsZero)
{
    // The other id starts at byte 5, after the kind, and is little-endian: 2, 1, 0, 0 gives 0x102.
    const KillReport whole = ReadKillReport({0x0504, {1, 0, 0, 0, 3, 2, 1, 0, 0}});
    EXPECT_EQ(whole.actorId, 1u);
    EXPECT_EQ(whole.kind, 3u);
    EXPECT_EQ(whole.otherId, 0x102u);
    // Four bytes fill just the actor id; the kind at offset 4 and the other id at offset 5 lie
    // past the end.
    const KillReport cut = ReadKillReport({0x0504, {9, 0, 0, 0}});
    EXPECT_EQ(cut.actorId, 9u);
    EXPECT_EQ(cut.kind, 0u);
    EXPECT_EQ(cut.otherId, 0u);
}

} // namespace
} // namespace native
