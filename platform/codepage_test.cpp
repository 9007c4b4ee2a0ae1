/*
 * Checks the code page layer against tables of inputs and exact outputs: conversion both ways,
 * replacement of invalid bytes, best-fit and default-character reports, error codes, lead bytes,
 * normalization and case mapping by unit. Before a call that is expected to fail, the tests set
 * the last error to 0, so a value left by an earlier call cannot satisfy the check. The ANSI code
 * page is shared by the whole process, and the one test that changes it sets 1252 again at its
 * end.
 */
#include "platform/codepage.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace platform;

// A pair that must convert exactly in both directions, so only text that its code page holds
// without loss fits here.
struct RoundTrip
{
    std::uint32_t codePage;
    std::string bytes;
    std::u16string text;
};

TEST(CodePage, ConvertsBothWaysInEachCodePage)
{
    // The first 949 literal is split because a hex escape takes every hex digit after it: \xA1
    // followed directly by a would be read as one escape. In 1258 the byte EC is the combining
    // accent U+0301, so e and the accent stay two units.
    const RoundTrip cases[] = {
        {1252, "Az09 _-.\\", u"Az09 _-.\\"},
        {1252, "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
        {949,
         "\xB0\xA1"
         "a\xC7\xD1\xB1\xDB",
         u"\uAC00a\uD55C\uAE00"},
        {1258, "e\xEC\xE2", u"e\u0301\u00E2"},
        {kCpUtf8, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u00E9\u4E2D\U0001F600"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, kMbErrInvalidChars, c.bytes), c.text);
        // Starts as true, so the check below proves that the call wrote false.
        bool usedDefault = true;
        EXPECT_EQ(WideCharToMultiByte(c.codePage, kWcNoBestFitChars, c.text, &usedDefault), c.bytes);
        EXPECT_FALSE(usedDefault);
    }
}

TEST(CodePage, InvalidBytesFailStrictlyAndAreReplacedOtherwise)
{
    struct Case
    {
        std::uint32_t codePage;
        std::string bytes;
        std::u16string lenient;
    };
    // The number of U+FFFD depends on where a sequence goes wrong: E4 B8 is a good start of a
    // longer sequence and gives one, while A0 cannot follow ED, so each of the three bytes gives
    // its own.
    const Case cases[] = {
        {949, "a\xB0", u"a?"},                                      // lead byte cut at the end
        {949, "\xB0 b", u"? b"},                                    // lead byte without a trail byte
        {kCpUtf8, "a\xC3", u"a\uFFFD"},                             // cut two-byte sequence
        {kCpUtf8, "\xE4\xB8z", u"\uFFFDz"},                         // one U+FFFD for the whole cut sequence
        {kCpUtf8, "\xC0\x80", u"\uFFFD\uFFFD"},                     // overlong
        {kCpUtf8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {kCpUtf8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {kCpUtf8, "\xBF", u"\uFFFD"},                               // stray continuation byte
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, kMbErrInvalidChars, c.bytes), u"");
        // An empty result alone could also come from empty input; the error code tells the two
        // apart.
        EXPECT_EQ(GetLastError(), kErrorNoUnicodeTranslation);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes), c.lenient);
    }
    EXPECT_EQ(Utf8ToUtf16("x\xC3"), u"x\uFFFD");
}

TEST(CodePage, ReportsDefaultCharacterAndBestFitExactly)
{
    struct Case
    {
        std::uint32_t codePage;
        std::uint32_t flags;
        std::u16string text;
        std::string bytes;
        bool usedDefault;
    };
    // Refusing best fit affects only characters without an exact mapping: in the 949 row U+00E9
    // becomes '?', while U+AC00 after it still gives B0 A1.
    const Case cases[] = {
        {1252, 0, u"A\u4E2D", "A?", true},               // absent character
        {1252, 0, u"\uFF41", "a", false},                // best fit allowed
        {1252, kWcNoBestFitChars, u"\uFF41", "?", true}, // best fit refused
        {949, 0, u"\u00E9", "e", false},                 // best fit in a double-byte page
        {949, kWcNoBestFitChars, u"\u00E9\uAC00", "?\xB0\xA1", true},
        {1252, 0, u"a\xD800", "a?", true}, // unpaired surrogate
        {kCpUtf8, 0, u"a\xD800", "a\xEF\xBF\xBD", true},
        {kCpUtf8, kWcNoBestFitChars, u"\u4E2D", "\xE4\xB8\xAD", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " flags " << c.flags);
        // Starts as the opposite of the expected value, so a call that leaves it alone fails the
        // check.
        bool usedDefault = !c.usedDefault;
        EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.text, &usedDefault), c.bytes);
        EXPECT_EQ(usedDefault, c.usedDefault);
    }
}

TEST(CodePage, FailuresSetTheLastError)
{
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(kCpUtf8, kWcErrInvalidChars, u"a\xDC00"), "");
    EXPECT_EQ(GetLastError(), kErrorNoUnicodeTranslation);
    // A complete surrogate pair passes under the strict flag.
    EXPECT_EQ(WideCharToMultiByte(kCpUtf8, kWcErrInvalidChars, u"\U0001F600"), "\xF0\x9F\x98\x80");

    for (std::uint32_t codePage : {1200u, 1201u, 4242u})
    {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a"), u"");
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, u"a"), "");
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0x1000, "a"), u"");
    EXPECT_EQ(GetLastError(), kErrorInvalidFlags);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1252, kWcErrInvalidChars, u"a"), "");
    EXPECT_EQ(GetLastError(), kErrorInvalidFlags);
}

TEST(CodePage, ValidCodePagesAndLeadBytes)
{
    for (std::uint32_t codePage : {1252u, 949u, 1258u, 936u, 932u, kCpUtf8})
        EXPECT_TRUE(IsValidCodePage(codePage)) << codePage;
    // 0 is kCpAcp: the conversions accept it, but it is not a valid page number itself.
    for (std::uint32_t codePage : {0u, 1200u, 1201u, 12000u, 4242u, 123456u})
        EXPECT_FALSE(IsValidCodePage(codePage)) << codePage;

    // 0x81 and 0xFE are tested as accepted lead bytes, 0x80 as the value just below them.
    EXPECT_TRUE(IsDBCSLeadByteEx(949, 0x81));
    EXPECT_TRUE(IsDBCSLeadByteEx(949, 0xB0));
    EXPECT_TRUE(IsDBCSLeadByteEx(949, 0xFE));
    EXPECT_FALSE(IsDBCSLeadByteEx(949, 0x41));
    EXPECT_FALSE(IsDBCSLeadByteEx(949, 0x80));
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0xB0));
    EXPECT_FALSE(IsDBCSLeadByteEx(kCpUtf8, 0xE4));
}

TEST(CodePage, AnsiCodePageIsASetting)
{
    EXPECT_EQ(AnsiCodePage(), 1252u);
    EXPECT_EQ(MultiByteToWideChar(kCpAcp, 0, "\xE9"), u"\u00E9");
    EXPECT_FALSE(IsDBCSLeadByte(0xB0));

    SetAnsiCodePage(949);
    EXPECT_EQ(MultiByteToWideChar(kCpAcp, 0, "\xB0\xA1"), u"\uAC00");
    EXPECT_EQ(WideCharToMultiByte(kCpAcp, 0, u"\uAC00"), "\xB0\xA1");
    EXPECT_TRUE(IsDBCSLeadByte(0xB0));
    // The setting outlives the test, and the first check above expects 1252.
    SetAnsiCodePage(1252);
}

TEST(CodePage, NormalizesToComposedAndDecomposedForms)
{
    EXPECT_EQ(NormalizeString(NormalizationForm::C, u"e\u0301a\u0302\u0301"), u"\u00E9\u1EA5");
    EXPECT_EQ(NormalizeString(NormalizationForm::D, u"\u1EA5"), u"a\u0302\u0301");
    // Empty text succeeds with an empty string, not with nullopt.
    EXPECT_EQ(NormalizeString(NormalizationForm::C, u""), u"");

    SetLastError(0);
    EXPECT_FALSE(NormalizeString(NormalizationForm::C, u"e\u0301\xD800").has_value());
    EXPECT_EQ(GetLastError(), kErrorNoUnicodeTranslation);
}

TEST(CharUpperBuff, MapsEachUnitAndKeepsTheLength)
{
    EXPECT_EQ(u"QUEST \u00C9T\u00C9 \uD55C", CharUpperBuff(u"Quest \u00E9t\u00E9 \uD55C"));
    EXPECT_EQ(u"STRASSE\u00DF", CharUpperBuff(u"strasse\u00DF")); // no change of length
    EXPECT_EQ(u"icon_duallayer.dds \u00E9\u0069", CharLowerBuff(u"icon_DualLayer.dds \u00C9\u0130")); // U+0130: simple i
    // The pair stays as it is and the letter after it is still mapped.
    const std::u16string surrogates = u"\U0001F600a";
    EXPECT_EQ(u"\U0001F600A", CharUpperBuff(surrogates));
}

} // namespace
