/*
 * Checks which social requests get an automatic refusal, that each answer matches byte for byte,
 * and how raw request frames are parsed. The refusal tests build requests and option flags by hand
 * through two small helpers, so they don't depend on the parser, which has its own test at the
 * end.
 */
#include "client/net/skill_social.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Four different bytes, so a wrong byte order in a party answer shows up: after the leading 1 the
// id must go out as 04 03 02 01.
constexpr std::uint32_t kOwn = 0x01020304;

SocialRequest Req(SocialRequestKind kind, std::uint32_t requester, std::uint32_t target = 0, bool unionForm = false,
                  std::optional<std::string> name = std::nullopt)
{
    SocialRequest r;
    r.kind = kind;
    r.requesterId = requester;
    r.targetId = target;
    r.unionForm = unionForm;
    r.name = std::move(name);
    return r;
}

SocialRequestSettings Refusing(std::size_t flag)
{
    SocialRequestSettings s;
    s.userFlags[flag] = true;
    return s;
}

TEST(SocialAutoRefusal, AnswersByteForByte)
{
    struct Case
    {
        const char* name;
        SocialRequest request;
        SocialRequestSettings settings;
        bool market;
        std::optional<WorldPacket> answer;
    };
    const std::vector<std::uint8_t> partyAnswer{1, 0x04, 0x03, 0x02, 0x01};
    // The own duel stays unanswered although kOwn is also its target, because the player started
    // it. The open market refuses the duel aimed at kOwn with no flag set, and the trade flag in
    // the last row must not refuse a party.
    const Case cases[] = {
        {"trade refused", Req(SocialRequestKind::Trade, 9), Refusing(kRejectTradeUserFlag), false, WorldPacket{0x0A02, {1}}},
        {"duel at own, market open", Req(SocialRequestKind::Duel, 9, kOwn), {}, true, WorldPacket{0x2402, {0}}},
        {"duel between others", Req(SocialRequestKind::Duel, 9, 10), Refusing(kRejectFightUserFlag), false, std::nullopt},
        {"own duel", Req(SocialRequestKind::Duel, kOwn, kOwn), Refusing(kRejectFightUserFlag), false, std::nullopt},
        {"union invitation", Req(SocialRequestKind::Party, 9, 0, true), Refusing(kRejectPartyUserFlag), false,
         WorldPacket{0x0B15, partyAnswer}},
        {"named invitation", Req(SocialRequestKind::Party, 0, 0, false, "Brin"), Refusing(kRejectPartyUserFlag), false,
         WorldPacket{0x0B03, partyAnswer}},
        {"nothing refuses", Req(SocialRequestKind::Party, 9), Refusing(kRejectTradeUserFlag), false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::optional<WorldPacket> answer = SocialAutoRefusal(c.request, c.settings, kOwn, c.market);
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.name;
        if (answer)
        {
            EXPECT_EQ(answer->opcode, c.answer->opcode) << c.name;
            EXPECT_EQ(answer->payload, c.answer->payload) << c.name;
        }
    }
}

TEST(SocialAutoRefusal, RefusingWithoutTheOwnIdentityFails)
{
    const SocialRequestSettings all = [] {
        SocialRequestSettings s;
        s.userFlags.fill(true);
        return s;
    }();
    EXPECT_THROW(
        {
            try
            {
                // With own id 0 this throws even though 9 and 10 are other players: without an
                // identity they can't be told from the own character.
                SocialAutoRefusal(Req(SocialRequestKind::Duel, 9, 10), all, 0, false);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Cannot route a duel without the local character identity");
                // Rethrown so that EXPECT_THROW still sees the exception after its text is
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(SocialAutoRefusal(Req(SocialRequestKind::Party, 9), all, 0, false), std::runtime_error);
    // 7 is none of the three kinds, so it must throw even with every flag set.
    EXPECT_THROW(all.refuses(static_cast<SocialRequestKind>(7)), std::runtime_error);
}

TEST(ParseSocialRequest, ReadsIdsAndZeroFillsShortPayloads)
{
    // Only two bytes of the id are there; the upper half reads as zero, giving 0x1234.
    const SocialRequest party = ParseSocialRequest({0x0B02, {0x34, 0x12}});
    EXPECT_EQ(party.kind, SocialRequestKind::Party);
    EXPECT_EQ(party.requesterId, 0x1234u);
    const SocialRequest duel = ParseSocialRequest({0x2401, {1, 0, 0, 0, 2, 0, 0, 0}});
    EXPECT_EQ(duel.requesterId, 1u);
    EXPECT_EQ(duel.targetId, 2u);
    EXPECT_THROW(ParseSocialRequest({0x0B03, {}}), std::runtime_error);
}

} // namespace
} // namespace native
