/*
 * Checks setting parsing, conversions, normalization and character measuring against literal
 * bytes, along with the cooked JSON reader that yields page 949 bytes. Code pages are
 * process-wide, so tests that depend on them set them through a scope object that resets both on
 * exit. Most tests run a table of inputs and expected results, and failures are compared by their
 * full message text. The rows lean on the details of each page, such as which marks 1258 has as
 * separate bytes.
 */
#include "client/foundation/game_text.h"

#include "client/foundation/cooked_json_text.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

namespace
{

using namespace native;

// Sets the game-text and ANSI code pages for one test and puts the start-up values back.
class CodePageScope
{
  public:
    explicit CodePageScope(std::uint32_t gameCodePage, std::uint32_t ansiCodePage = 1252)
    {
        SetGameCodePage(gameCodePage);
        platform::SetAnsiCodePage(ansiCodePage);
    }
    // Writes the fixed values 0 and 1252, not those found on entry. Scopes must therefore follow
    // one another; leaving a nested one would reset the outer one's pages.
    ~CodePageScope()
    {
        SetGameCodePage(0);
        platform::SetAnsiCodePage(1252);
    }
    // A copy would reset the pages a second time, possibly while another scope is in use.
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
};

// Turns a throw into its message so that one comparison checks both that it happened and what it
// said. The marker text makes a call that did not throw fail the comparison. Exceptions not
// derived from std::exception pass through.
template <typename F> std::string ThrownText(F&& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(nothing thrown)";
}

// Repeats the full message because the original constant is private to its source file; a change
// of wording there has to be made here too.
constexpr char kSettingError[] =
    "game.ini [Text] CodePage must be UTF-8 or the number of a code page installed on "
    "this computer (for example 1258 for Vietnamese)";

TEST(CodePageSetting, ParsesTheAcceptedFormsAndRefusesTheRest)
{
    struct Case
    {
        std::u16string value;
        std::uint32_t codePage;
        bool valid;
    };
    // Blanks are trimmed only at the ends, so " utf-8\t" passes and "9 49" does not. "65001x" and
    // "123456" both fail on length, before their digits are looked at, while "-949" fails on its
    // first unit.
    const Case cases[] = {
        {u"", 0, true},          {u" \t ", 0, true},         {u"0", 0, true},
        {u"00000", 0, true},     {u" utf-8\t", 65001, true}, {u"UTF8", 65001, true},
        {u"Utf-8", 65001, true}, {u"949", 949, true},        {u"\t1258 ", 1258, true},
        {u"65001", 65001, true}, {u"utf-16", 0, false},      {u"65001x", 0, false},
        {u"123456", 0, false},   {u"-949", 0, false},        {u"9 49", 0, false},
        {u"1200", 0, false},  // UTF-16 is not a multibyte code page
        {u"4242", 0, false},  // not installed
        {u"65000", 0, false}, // UTF-7 writes '\' as a sequence, so the ASCII probe refuses it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.value));
        const CodePageSetting setting = ParseCodePageSetting(c.value);
        EXPECT_EQ(setting.valid, c.valid);
        // Refused values are checked as well: their code page must be 0, not a half-parsed number.
        EXPECT_EQ(setting.codePage, c.codePage);
    }
}

class GameIniTest : public testing::Test
{
  protected:
    std::filesystem::path WriteIni(const std::string& text)
    {
        const auto path = folder_ / "game.ini";
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete before its path is returned. Each call overwrites the
        // same file, so load one before writing the next.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    platform::TestTempFolder folder_;
};

TEST_F(GameIniTest, LoadsTheTextCodePage)
{
    EXPECT_EQ(LoadTextCodePage(WriteIni("[Text]\nCodePage= utf-8 \n")), 65001u);
    // Section and key names are found whatever their case.
    EXPECT_EQ(LoadTextCodePage(WriteIni("[text]\ncodepage=949\n")), 949u);
    EXPECT_EQ(LoadTextCodePage(WriteIni("[Text]\nCodePage=\n")), 0u);
    // A missing key, and below a missing file, count as a blank setting: the default page and no
    // error.
    EXPECT_EQ(LoadTextCodePage(WriteIni("[Other]\nCodePage=949\n")), 0u);
    EXPECT_EQ(LoadTextCodePage(folder_ / "missing.ini"), 0u);
}

TEST_F(GameIniTest, RefusesABadSettingWithTheStartUpMessage)
{
    for (const std::string value : {"65001x", "123456", "1200", "utf-16"})
    {
        const auto path = WriteIni("[Text]\nCodePage=" + value + "\n");
        EXPECT_EQ(ThrownText([&] { LoadTextCodePage(path); }), kSettingError) << value;
    }
    // A value that fills the 32-unit buffer may have been cut, even if its start is valid.
    const auto padded = WriteIni("[Text]\nCodePage=949" + std::string(28, '\t') + "x\n");
    // The three digits and 28 tabs make 31 units, which pushes the x out of the buffer. What is
    // left would trim to a valid 949, so only the length check can refuse it.
    EXPECT_EQ(ThrownText([&] { LoadTextCodePage(padded); }), kSettingError);
}

TEST(GameText, ConvertsGameTextToWideInEachCodePage)
{
    struct Case
    {
        std::uint32_t codePage;
        std::string bytes;
        std::u16string wide;
    };
    // Rows for 65001 that fall back to ANSI expect page 1252, the scope's default, where byte 80
    // is U+20AC. The two cut rows differ only in what comes before the cut: "abc" proves nothing
    // about UTF-8, while C3 A9 does.
    const Case cases[] = {
        {0, "caf\xE9", u"caf\u00E9"}, // system ANSI code page (1252)
        {949, "a\xB0\xA1", u"a\uAC00"},
        {949, "\xCB\xD0", u"\uF900"}, // no mark: not normalized, even where form C differs
        {949, "a\xB0", u"a?"},        // a cut character is replaced, never thrown
        {1258, "e\xEC", u"\u00E9"},   // letter plus combining acute is composed
        {1258, "\xC3", u"\u0102"},
        {65001, "e\xCC\x81", u"\u00E9"},
        {65001, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {65001, "abc\xE4\xB8", u"abc\u00E4\u00B8"},       // cut after ASCII: the whole text as ANSI
        {65001, "\xC3\xA9\xE4\xB8", u"\u00E9"},           // cut after UTF-8: just the prefix
        {65001, "\xE4\xB8", u"\u00E4\u00B8"},             // nothing before the cut
        {65001, "\x80\x80", u"\u20AC\u20AC"},             // only continuation bytes: nothing cut
        {65001, "\xC3\xA9\xFFz", u"\u00C3\u00A9\u00FFz"}, // invalid in the middle: the whole text as ANSI
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.bytes);
        // Built inside the loop, so each row has its own page and the reset happens before the
        // next row.
        CodePageScope scope(c.codePage);
        EXPECT_EQ(GameTextToWide(c.bytes), c.wide);
    }
    CodePageScope scope(949);
    EXPECT_EQ(GameTextToWide(""), u"");
}

TEST(GameText, AKeptTextFollowsItsBytesAndBothCodePages)
{
    // The same bytes read in another game or ANSI code page are another text; the kept one must
    // not outlive either change.
    KeptWideText kept;
    {
        CodePageScope scope(0, 1252);
        EXPECT_EQ(kept.of("caf\xE9"), u"caf\u00E9");
        // The same bytes under the same pages take the kept path and must give the same text.
        EXPECT_EQ(kept.of("caf\xE9"), u"caf\u00E9");
        EXPECT_EQ(kept.of("\xB0\xA1"), u"\u00B0\u00A1");
    }
    {
        CodePageScope scope(0, 949);
        // These are the bytes of the last call above and the game page is still 0, so only the
        // changed ANSI page can cause the new result.
        EXPECT_EQ(kept.of("\xB0\xA1"), u"\uAC00");
    }
    {
        CodePageScope scope(1258, 949);
        EXPECT_EQ(kept.of("e\xEC"), u"\u00E9");
        // Empty text must replace the kept letter, not leave it standing.
        EXPECT_EQ(kept.of(""), u"");
    }
}

TEST(GameText, WritesWideTextAsGameText)
{
    struct Case
    {
        std::uint32_t codePage;
        std::u16string wide;
        std::string bytes;
    };
    // The last row shows that writing game text as UTF-8 replaces an unpaired surrogate with
    // U+FFFD (EF BF BD), where WideToUtf8 throws. The character table belongs to the thread and
    // outlives each scope, so the order of the U+1EA5 rows matters.
    const Case cases[] = {
        {0, u"caf\u00E9", "caf\xE9"},
        {0, u"\uFF41", "a"},          // best fit allowed for the system code page
        {1252, u"\uFF41b", "?b"},     // but not for a chosen one
        {1252, u"a\u4E2Db", "a?b"},   // absent, no decomposition: default character
        {1252, u"x\U0001F600", "x?"}, // a surrogate pair is one character
        {1252, u"x\xD800", "x?"},
        {949, u"\uAC00a",
         "\xB0\xA1"
         "a"},
        {1258, u"\u1EA5", "\xE2\xEC"},       // a with circumflex and acute: a-circumflex + acute
        {1258, u"Vi\u1EC7t", "Vi\xEA\xF2t"}, // e with circumflex and dot below
        {1258, u"\u00E9", "\xE9"},
        // The same letter under another code page, then twice under the first: what one code
        // page answered is never reused for another.
        {1252, u"\u1EA5", "?"},
        {1258, u"\u1EA5\u1EA5", "\xE2\xEC\xE2\xEC"},
        {65001, u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
        {65001, u"a\xD800", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << platform::Utf16ToUtf8(c.wide));
        CodePageScope scope(c.codePage);
        EXPECT_EQ(WideToGameText(c.wide), c.bytes);
    }
}

TEST(GameText, RoundTripsThroughTheGameCodePage)
{
    // Each text is already in composed form. That is needed for the 1258 row: U+1EBF is written as
    // a letter plus a mark, and reading composes it again.
    const std::pair<std::uint32_t, std::u16string> cases[] = {
        {0, u"Plain ASCII text 0123 ~!@#"},
        {949, u"\uAC00\uB098\uB2E4 abc \uD55C\uAE00"},
        {1258, u"Ti\u1EBFng Vi\u1EC7t c\u00F3 d\u1EA5u"},
        {65001, u"\u00E9\u4E2D\U0001F600 ok"},
    };
    for (const auto& [codePage, wide] : cases)
    {
        SCOPED_TRACE(codePage);
        CodePageScope scope(codePage);
        EXPECT_EQ(GameTextToWide(WideToGameText(wide)), wide);
    }
}

TEST(GameText, Utf8ConversionFailsOnAnUnpairedSurrogate)
{
    EXPECT_EQ(WideToUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(WideToUtf8(u""), "");
    // A high surrogate at the end and, below, a low one with nothing before it must both fail;
    // neither may be replaced.
    EXPECT_EQ(ThrownText([] { WideToUtf8(u"\xD800"); }), "UTF-8 conversion failed; Win32=1113");
    EXPECT_EQ(ThrownText([] { WideToUtf8(u"ab\xDC00"); }), "UTF-8 conversion failed; Win32=1113");

    // Plants a known error, so the message proves that the function reads the thread's last error
    // by itself.
    platform::SetLastError(5);
    EXPECT_EQ(ThrownText([] { ThrowWin32Error("Open"); }), "Open failed; Win32=5");
}

TEST(GameText, ExactAndNoBestFitConversions)
{
    bool exact = false;
    EXPECT_EQ(WideToMultiByteExact(949, u"\uAC00", exact), "\xB0\xA1");
    EXPECT_TRUE(exact);
    EXPECT_EQ(WideToMultiByteExact(949, u"\u00E9", exact), "?");
    EXPECT_FALSE(exact);
    // Set to true first, so the check shows that the call clears it even when it returns early for
    // empty text. The same is done below for a page that is not installed.
    exact = true;
    EXPECT_EQ(WideToMultiByteExact(949, u"", exact), "");
    EXPECT_FALSE(exact);
    exact = true;
    EXPECT_EQ(WideToMultiByteExact(4242, u"a", exact), "");
    EXPECT_FALSE(exact);

    // U+00E9 is absent from page 949: best fit gives "e", and without it the default character
    // appears.
    EXPECT_EQ(WideToMultiByteText(949, u"\u00E9"), "e");
    EXPECT_EQ(WideToMultiByteNoBestFit(949, u"\u00E9"), "?");
    // Both the first try and the one without flags fail for an uninstalled page, so the result is
    // empty.
    EXPECT_EQ(WideToMultiByteNoBestFit(4242, u"a"), "");
    // 1252 has the letters with one mark but no combining marks: nothing to split into.
    EXPECT_EQ(WideToGameTextFallback(1252, u"\u1EA5"), "?");
    EXPECT_EQ(WideToGameTextFallback(1258, u"\u1EA5"), "\xE2\xEC");
}

TEST(GameText, NormalizesOrKeepsTheInput)
{
    EXPECT_EQ(NormalizeWideText(NormalizationForm::C, u"e\u0301"), u"\u00E9");
    EXPECT_EQ(NormalizeWideText(NormalizationForm::D, u"\u00E9"), u"e\u0301");
    // The unpaired surrogate makes normalization fail, so even the e and its acute before it stay
    // uncomposed.
    EXPECT_EQ(NormalizeWideText(NormalizationForm::C, u"e\u0301\xD800"), u"e\u0301\xD800");
}

TEST(GameText, StrictConversionsThrow)
{
    EXPECT_EQ(MultiByteToWideStrict("\xB0\xA1", 949, platform::kMbErrInvalidChars), u"\uAC00");
    EXPECT_EQ(ThrownText([] { MultiByteToWideStrict("a\xB0", 949, platform::kMbErrInvalidChars); }),
              "Text is not valid in its code page");
    EXPECT_EQ(WideToCodePageStrict(u"\uAC00", 949), "\xB0\xA1");
    // Three ways to fail: a Thai letter the page lacks, a letter it could only replace by best
    // fit, and an unpaired surrogate.
    for (const std::u16string text : {u"\u0E01", u"\u00E9", u"a\xD800"})
        EXPECT_EQ(ThrownText([&] { WideToCodePageStrict(text, 949); }),
                  "Text cannot be written in its code page");

    // The literals are split because a hex escape takes every hex digit that follows, and "a" is
    // one.
    EXPECT_EQ(Utf8ToCp949("\xEA\xB0\x80"
                          "a"),
              "\xB0\xA1"
              "a");
    EXPECT_EQ(Utf8ToCp949(""), "");
    // Fails in the first step, as the UTF-8 is cut. The next line is valid UTF-8 for U+0E01 and
    // fails in the second step, hence the other message.
    EXPECT_EQ(ThrownText([] { Utf8ToCp949("\xEA\xB0"); }), "Text is not valid in its code page");
    EXPECT_EQ(ThrownText([] { Utf8ToCp949("\xE0\xB8\x81"); }), "Text cannot be written in its code page");
}

TEST(GameText, ReadsCp949TextFromCookedJson)
{
    using nlohmann::json;
    // A JSON string is taken as UTF-8 and converted to page 949; an object instead gives the bytes
    // as hex digits under "cp949".
    EXPECT_EQ(ReadCookedJsonCp949Text(json("\xEA\xB0\x80"
                                           "a")),
              "\xB0\xA1"
              "a");
    // The length is passed because the bytes contain a zero, which would otherwise end the
    // literal. FF shows that the bytes are not checked against the page.
    EXPECT_EQ(ReadCookedJsonCp949Text(json{{"cp949", "b0a100ff"}}), std::string("\xB0\xA1\x00\xFF", 4));
    EXPECT_EQ(ReadCookedJsonCp949Text(json{{"cp949", ""}}), "");

    // Refused are an odd number of digits, upper case, a letter beyond f and a blank.
    for (const char* digits : {"b0a", "B0A1", "b0g1", "b0 1"})
        EXPECT_EQ(ThrownText(
                      [&] {
                          ReadCookedJsonCp949Text(json{{"cp949", digits}});
                      }),
                  "Cooked JSON: invalid cp949 bytes")
            << digits;

    // An object without the key raises the JSON library's own error, and so do a number and an
    // array below.
    EXPECT_THROW(ReadCookedJsonCp949Text(json::object()), json::out_of_range);
    EXPECT_NE(ThrownText([] { ReadCookedJsonCp949Text(json(5)); }).find("cannot use at() with number"),
              std::string::npos);
    EXPECT_NE(ThrownText([] { ReadCookedJsonCp949Text(json::array()); }).find("cannot use at() with array"),
              std::string::npos);
    EXPECT_EQ(ThrownText([] { ReadCookedJsonCp949Text(json("\xE0\xB8\x81")); }),
              "Text cannot be written in its code page");
}

TEST(GameText, MeasuresCharactersByTheirLeadByte)
{
    {
        CodePageScope scope(949);
        const std::string text = "abc\xB0\xA1";
        // Limit 4 falls between B0 and A1, so the two-byte character is left out whole; limit 5
        // takes it in.
        EXPECT_EQ(GameTextPrefixLength(text, 4), 3u);
        EXPECT_EQ(GameTextPrefixLength(text, 5), 5u);
        EXPECT_EQ(GameTextPrefixLength(text, 99), 5u);
        EXPECT_EQ(GameTextPrefixLength(text, 0), 0u);
        EXPECT_EQ(GameTextLastCharStart(text), 3u);
        // The lone lead byte claims two bytes, but its own start is still the answer.
        EXPECT_EQ(GameTextLastCharStart("ab\xB0"), 2u);
        EXPECT_EQ(GameTextLastCharStart(""), 0u);
        EXPECT_EQ(GameTextCharLength(0x41), 1u);
        EXPECT_EQ(GameTextCharLength(0xB0), 2u);
    }
    {
        CodePageScope scope(1252);
        EXPECT_EQ(GameTextCharLength(0xB0), 1u);
        // In page 1252 every byte is a character, so the same text and limit as above give 4.
        EXPECT_EQ(GameTextPrefixLength("abc\xB0\xA1", 4), 4u);
    }
    {
        CodePageScope scope(0, 949); // the system ANSI code page decides
        EXPECT_EQ(GameTextCharLength(0xB0), 2u);
        EXPECT_EQ(GameTextPrefixLength("abc\xB0\xA1", 4), 3u);
    }
    {
        CodePageScope scope(65001);
        const std::string text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";
        // The characters start at 0, 1 and 4 and the text ends at 8. Limit 3 cuts the second one
        // and leaves 1; limit 7 cuts the last one and leaves 4.
        EXPECT_EQ(GameTextPrefixLength(text, 3), 1u);
        EXPECT_EQ(GameTextPrefixLength(text, 4), 4u);
        EXPECT_EQ(GameTextPrefixLength(text, 7), 4u);
        EXPECT_EQ(GameTextLastCharStart(text), 4u);
        // FF counts as 4 because the test is only for 0xF0 or more. The continuation bytes 80 and
        // BF give 1, since page 1252 has no lead bytes.
        const std::pair<std::uint8_t, std::size_t> lengths[] = {{0x41, 1}, {0xC3, 2}, {0xE4, 3}, {0xF0, 4},
                                                                {0xFF, 4}, {0x80, 1}, {0xBF, 1}};
        for (const auto& [byte, length] : lengths)
            EXPECT_EQ(GameTextCharLength(byte), length) << int(byte);
    }
    {
        // A continuation byte is measured by the system ANSI code page.
        CodePageScope scope(65001, 949);
        EXPECT_EQ(GameTextCharLength(0xB0), 2u);
    }
}

} // namespace
