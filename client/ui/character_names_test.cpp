/*
 * Drives the name check through each of its rules, first with a fake filter that gives preset
 * answers and then with the two real ones. The code page is shared state that changes how names
 * are encoded and judged; the tests expect it to be 0 except where a scope object sets it. Each
 * refusal is compared by message number, which tells which rule stopped the name.
 */
#include "client/ui/character_names.h"

#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Gives preset answers, by default accepting everything, and records the bytes it was asked about.
// `seen` is mutable because the filter's methods are const.
struct FakeFilter final : NameWordFilter
{
    WordFilterVerdict verdict;
    bool allowed = true;
    mutable std::string seen;

    bool IsAllowedNameText(std::string_view) const override { return allowed; }
    WordFilterVerdict CheckWordFilter(std::string_view bytes) const override
    {
        seen = std::string(bytes);
        return verdict;
    }
};

// Puts the code page back to 0 even when a failed assertion leaves the test early, so later tests
// do not inherit it.
struct CodePageScope
{
    explicit CodePageScope(std::uint32_t codePage) { SetGameCodePage(codePage); }
    ~CodePageScope() { SetGameCodePage(0); }
};

TEST(CharacterNames, PlainRulesRefuseWithTheirMessages)
{
    struct Case
    {
        std::u16string name;
        bool reservedCheck;
        std::int32_t message; // -1: accepted
    };
    // The lengths sit on both sides of the limits: 2 and 3 bytes, 20 and 21 bytes. The last two
    // names contain a zero unit, so their length of 7 is given explicitly; without it the string
    // would stop at the zero.
    const Case cases[] = {
        {u"Ab", true, kNameMessageLength},
        {u"Abc", true, -1},
        {std::u16string(20, u'a'), true, -1},
        {std::u16string(21, u'a'), true, kNameMessageLength},
        {u" Abc", true, kNameMessageLength},
        {u"Ab c", true, -1},
        {u"A-b.c_9", true, -1},
        {u"Ab\u00E9c", true, kNameMessageCharacters},
        {u"Ab!c", true, kNameMessageCharacters},
        {u"xGmx", true, kNameMessageReserved},
        {u"xgMx", true, kNameMessageReserved},
        {u"xgmx", false, -1},
        {std::u16string(u"Abc\0GM!", 7), true, -1},
        {std::u16string(u"Ab\0cdef", 7), true, kNameMessageLength},
    };
    for (const Case& c : cases)
    {
        // This filter accepts everything, so a refusal here comes from the check's own rules.
        FakeFilter filter;
        const NameCheckResult result = CheckCharacterName(c.name, filter, false, c.reservedCheck);
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(result.refused, c.message >= 0);
        if (c.message >= 0)
        {
            EXPECT_EQ(result.message, c.message);
        }
    }
}

TEST(CharacterNames, EncodesWithoutCodePageAsOneBytePerUnit)
{
    // Two units become two 0x80 bytes, whatever their value. The closing letter must not be a hex
    // digit, or it would join the escape before it.
    EXPECT_EQ(EncodeCharacterName(u"A\u00E9\u4E2Dz"), std::string("A\x80\x80z"));
}

TEST(CharacterNames, WordFilterKindsMapToMessages)
{
    struct Case
    {
        std::int32_t kind;
        bool refused;
        std::int32_t message;
    };
    // Kind 3 has no message of its own and still refuses, with message 0.
    const Case cases[] = {{0, false, 0}, {1, true, 5042}, {2, true, 5042}, {4, true, 5043}, {3, true, 0}};
    for (const Case& c : cases)
    {
        FakeFilter filter;
        // The text is set for every kind, so the test also shows that it is passed on for kind 4
        // alone.
        filter.verdict = {c.kind, "bad word"};
        const NameCheckResult result = CheckCharacterName(u"Tessa", filter, false, true);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(filter.seen, "Tessa");
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.text.has_value(), c.kind == 4);
        if (c.kind == 4)
        {
            EXPECT_EQ(*result.text, "bad word");
        }
    }
}

TEST(CharacterNames, WordListRefusesListedWordsInAnyCaseWithTheWordMasked)
{
    const WordListFilter filter({"admin", "", "Moderator"});
    // The empty word is dropped, which leaves two of the three.
    EXPECT_EQ(filter.size(), 2u);
    EXPECT_EQ(CheckCharacterName(u"Tessa", filter, false, true).refused, false);
    const NameCheckResult refused = CheckCharacterName(u"TheAdmin", filter, false, false);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.message, kNameMessageFiltered);
    EXPECT_EQ(refused.text, "The*****");
    // Both words are masked despite the mixed case: 9 + 5 = 14 stars.
    EXPECT_EQ(filter.CheckWordFilter("modERATORadmin").text, "**************");
    // A staff account's name is not held to the list.
    EXPECT_FALSE(CheckCharacterName(u"admin", filter, true, true).refused);
    EXPECT_FALSE(filter.IsAllowedNameText("x!y"));
}

TEST(CharacterNames, LoadedFilterRefusesBySection)
{
    // "DarnIt" is refused below although its line reads "darn heck", so words on one line count
    // separately.
    const std::string text = "<ban>\nadmin\n<filter>\ndarn heck\n<char>\nModerator\n";
    const LoadedNameWordFilter filter(
        LoadFilterText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    EXPECT_FALSE(CheckCharacterName(u"Tessa", filter, false, true).refused);
    // One name hits the ban section and the other the filter section; both give the reserved
    // message without a text.
    for (std::u16string_view name : {u"TheAdmin", u"DarnIt"})
    {
        const NameCheckResult refused = CheckCharacterName(name, filter, false, false);
        EXPECT_TRUE(refused.refused);
        EXPECT_EQ(refused.message, kNameMessageReserved);
        EXPECT_FALSE(refused.text.has_value());
    }
    const NameCheckResult named = CheckCharacterName(u"TheModerator", filter, false, true);
    EXPECT_EQ(named.message, kNameMessageFiltered);
    EXPECT_EQ(named.text, "Moderator"); // the word as it stands in the name
    EXPECT_FALSE(CheckCharacterName(u"Moderator", filter, true, true).refused);
}

TEST(CharacterNames, StaffAccountSkipsReservedAndFilterButNotLengthOrCharacters)
{
    FakeFilter filter;
    // With this verdict and a name that holds "GM", acceptance shows that both later steps were
    // skipped.
    filter.verdict = {1, {}};
    EXPECT_FALSE(CheckCharacterName(u"GM Tessa", filter, true, true).refused);
    EXPECT_EQ(CheckCharacterName(u"GM", filter, true, true).message, kNameMessageLength);
    // No code page is set here, so the plain rule judges the '!' and the fake filter's `allowed`
    // is not asked.
    EXPECT_EQ(CheckCharacterName(u"GM!x", filter, true, true).message, kNameMessageCharacters);
}

TEST(CharacterNames, CodePageUsesFilterClassesAndFindsMarkerUnderAccents)
{
    // Code page 1258 keeps a combining accent as a byte of its own, which the hidden name below
    // depends on.
    CodePageScope scope(1258);
    FakeFilter filter;
    // The accent sits between the letters in the bytes, so only the decomposed search sees "GM".
    const std::u16string hidden = u"Ab G\u0301Mc";
    ASSERT_EQ(EncodeCharacterName(hidden).find("GM"), std::string::npos);
    EXPECT_TRUE(ContainsGmMarker(EncodeCharacterName(hidden)));
    EXPECT_EQ(CheckCharacterName(hidden, filter, false, true).message, kNameMessageReserved);
    // The same name passes with the reserved check off, so the refusal above came from the marker
    // search.
    EXPECT_FALSE(CheckCharacterName(hidden, filter, false, false).refused);

    EXPECT_FALSE(ContainsGmMarker(""));
    EXPECT_FALSE(ContainsGmMarker("Gx"));
    // Under a code page the filter's answer decides the characters, so even plain letters are
    // refused now.
    filter.allowed = false;
    EXPECT_EQ(CheckCharacterName(u"Tessa", filter, false, true).message, kNameMessageCharacters);
}

} // namespace
} // namespace native
