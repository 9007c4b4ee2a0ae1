/*
 * Converts text between the game code page, UTF-8, UTF-16 and explicitly named code pages, and
 * measures characters in game bytes without splitting them. The code page is one process-wide
 * number: 0 means the system ANSI page, and it is read afresh on each conversion, so it has to be
 * set before game text is converted or measured. Reading composes letters stored as base plus
 * mark; writing to a chosen page splits letters the page lacks into the same form. The platform
 * calls report failure as an empty result, so the wrappers handle empty input first and can then
 * treat empty output as an error.
 */
#include "client/foundation/game_text.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/ini.h"

#include <atomic>
#include <stdexcept>
#include <unordered_map>

namespace native
{
namespace
{

// Set once at start-up before other threads exist; atomic only so that a stray late
// reader can never see a torn value.
std::atomic<std::uint32_t> g_gameCodePage{0};

constexpr char kCodePageSettingError[] =
    "game.ini [Text] CodePage must be UTF-8 or the number of a code page installed on this computer (for "
    "example 1258 for Vietnamese)";

// A 32-unit buffer holds at most 31 units, so a value that fills it may have been cut.
constexpr std::size_t kCodePageBufferUnits = 32;

// Only text is folded to lower case, so expected must already be lower case: "UTF8" matches
// u"utf8", but an expected u"UTF8" would match nothing with letters in it.
bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view expected)
{
    if (text.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char16_t unit = text[i];
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != expected[i])
            return false;
    }
    return true;
}

// Looks only at the block U+0300 to U+036F; marks from other blocks do not count here.
bool HasCombiningMark(std::u16string_view text)
{
    for (const char16_t unit : text)
    {
        if (unit >= 0x0300 && unit <= 0x036F)
            return true;
    }
    return false;
}

// The bytes one character becomes in a code page, exact or through the fallback. Game text
// repeats a small alphabet, and working a character out costs several conversions and
// normalisations, so each thread keeps the answers it found. Bounded: a flood of distinct
// characters starts the table over.
class CharacterBytesCache
{
  public:
    const std::string* find(std::uint32_t codePage, char32_t character) const
    {
        const auto it = entries_.find(Key(codePage, character));
        return it == entries_.end() ? nullptr : &it->second;
    }

    void remember(std::uint32_t codePage, char32_t character, const std::string& bytes)
    {
        // Dropping the whole table keeps insertion simple and memory bounded at 4096 entries.
        // Pointers handed out by find are dead after this, so a caller must use the bytes before
        // remembering another character.
        if (entries_.size() >= kLimit)
            entries_.clear();
        entries_.emplace(Key(codePage, character), bytes);
    }

  private:
    static constexpr std::size_t kLimit = 4096;
    // The code page fills the upper 32 bits and the character the lower ones, so pairs never
    // collide: page 1258 (0x4EA) with U+1EA5 gives 0x000004EA00001EA5.
    static std::uint64_t Key(std::uint32_t codePage, char32_t character)
    {
        return static_cast<std::uint64_t>(codePage) << 32 | character;
    }
    std::unordered_map<std::uint64_t, std::string> entries_;
};

char32_t PieceCharacter(std::u16string_view piece)
{
    // For the pair D83D DE00: 0x3D shifted left by 10 is 0xF400, the low half adds 0x200, and with
    // 0x10000 the sum is U+1F600. A single unit is its own value, even an unpaired surrogate.
    if (piece.size() == 2)
        return 0x10000 + ((static_cast<char32_t>(piece[0]) - 0xD800) << 10) + (static_cast<char32_t>(piece[1]) - 0xDC00);
    return piece[0];
}

int PopCount(unsigned mask)
{
    int count = 0;
    // Each round clears the lowest set bit, so 6 (binary 110) goes to 4 and then 0, a count of 2.
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

} // namespace

std::uint32_t GameCodePage()
{
    // Relaxed order is enough because no other data is published together with this number.
    return g_gameCodePage.load(std::memory_order_relaxed);
}

void SetGameCodePage(std::uint32_t codePage)
{
    g_gameCodePage.store(codePage, std::memory_order_relaxed);
}

// Returns 0 when the key is missing or blank, and throws for a bad value. It does not set the code
// page; the caller passes the result to SetGameCodePage.
std::uint32_t LoadTextCodePage(const std::filesystem::path& gameIni)
{
    const std::u16string value =
        platform::GetPrivateProfileString(u"Text", u"CodePage", u"", gameIni, kCodePageBufferUnits);
    // Compares with 31, the longest text the buffer can return. A value of exactly 31 units is
    // refused too, since it cannot be told from a cut one.
    if (value.size() >= kCodePageBufferUnits - 1)
        throw std::runtime_error(kCodePageSettingError);
    const CodePageSetting setting = ParseCodePageSetting(value);
    if (!setting.valid)
        throw std::runtime_error(kCodePageSettingError);
    return setting.codePage;
}

CodePageSetting ParseCodePageSetting(std::u16string_view value)
{
    const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
    while (!value.empty() && isBlank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back()))
        value.remove_suffix(1);

    // Blank is a valid wish for the default, unlike the {} returned below, whose valid flag is
    // false.
    if (value.empty())
        return {0, true};
    if (EqualsIgnoringAsciiCase(value, u"utf-8") || EqualsIgnoringAsciiCase(value, u"utf8"))
        return {platform::kCpUtf8, true};
    // Five digits are enough for every code page number and keep the sum below at 99999 or less,
    // so it cannot overflow. Leading zeros count: "000949" is refused.
    if (value.size() > 5)
        return {};
    std::uint32_t codePage = 0;
    for (const char16_t unit : value)
    {
        if (unit < u'0' || unit > u'9')
            return {};
        codePage = codePage * 10 + static_cast<std::uint32_t>(unit - u'0');
    }
    // Zeros in any number mean the default and must return before the installed-page check, which
    // is about real page numbers.
    if (codePage == 0)
        return {0, true};
    if (!platform::IsValidCodePage(codePage))
        return {};
    // Game text relies on these ASCII characters being the same single bytes (EBCDIC and
    // similar pages are refused here).
    constexpr std::u16string_view probe = u"Az09 _-.\\";
    if (platform::WideCharToMultiByte(codePage, 0, probe) != "Az09 _-.\\")
        return {};
    return {codePage, true};
}

std::u16string GameTextToWide(std::string_view text)
{
    if (text.empty())
        return {};
    const std::uint32_t codePage = GameCodePage();
    // The default page returns here, so its text is never composed, even if it contains combining
    // marks.
    if (codePage == 0)
        return MultiByteToWideText(platform::kCpAcp, 0, text);
    // UTF-8 takes its own route because Utf8ToWideText also copes with text cut in its last
    // character and with old ANSI bytes.
    std::u16string wide =
        codePage == platform::kCpUtf8 ? Utf8ToWideText(text) : MultiByteToWideText(codePage, 0, text);
    // Code pages such as 1258 store letters as base plus combining mark; the interface
    // expects composed letters. Most text has no mark, so the normalizer is skipped.
    if (HasCombiningMark(wide))
        return NormalizeWideText(NormalizationForm::C, wide);
    return wide;
}

// The reference points at the member, so the next call with other bytes or another code page
// changes what it shows. There is no lock, so an object must not be used by two threads at once.
const std::u16string& KeptWideText::of(std::string_view text)
{
    const std::uint32_t game = GameCodePage();
    const std::uint32_t ansi = platform::AnsiCodePage();
    // The numbers are compared before the bytes, so a code page change is noticed without reading
    // the text.
    if (!kept_ || game != gameCodePage_ || ansi != ansiCodePage_ || source_ != text)
    {
        // Stays false until every member is stored. If the conversion or a copy throws, the next
        // call converts again instead of returning a half-updated result.
        kept_ = false;
        wide_ = GameTextToWide(text);
        source_.assign(text);
        gameCodePage_ = game;
        ansiCodePage_ = ansi;
        kept_ = true;
    }
    return wide_;
}

// Tries the whole text in one exact conversion and goes character by character only when that
// fails. The result can hold more bytes than the text has units, as one letter may become a letter
// byte plus mark bytes.
std::string WideToGameText(std::u16string_view text)
{
    if (text.empty())
        return {};
    const std::uint32_t codePage = GameCodePage();
    // These two pages need no splitting: UTF-8 can hold every character, and the system page
    // accepts best-fit substitutes.
    if (codePage == 0 || codePage == platform::kCpUtf8)
        return WideToMultiByteText(codePage, text);

    bool exact = false;
    std::string whole = WideToMultiByteExact(codePage, text, exact);
    if (exact)
        return whole;

    std::string out;
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    while (i < text.size())
    {
        const char16_t unit = text[i];
        // ASCII is copied without a conversion, which relies on the page keeping ASCII as single
        // equal bytes. ParseCodePageSetting tests a sample of them before it accepts a page.
        if (unit <= 0x7F)
        {
            out.push_back(static_cast<char>(unit));
            ++i;
            continue;
        }
        // A surrogate pair is converted as one piece, so a character the page lacks becomes one
        // default character and not two.
        const std::size_t pieceLength = (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        const std::u16string_view piece = text.substr(i, pieceLength);
        const char32_t character = PieceCharacter(piece);
        // One table per thread needs no lock. The code page is part of the key, so the table may
        // stay filled when the page changes.
        thread_local CharacterBytesCache cache;
        if (const std::string* known = cache.find(codePage, character))
        {
            out += *known;
        }
        else
        {
            std::string bytes = WideToMultiByteExact(codePage, piece, exact);
            if (!exact)
                bytes = WideToGameTextFallback(codePage, piece);
            // The fallback's answer is kept as well, even when it is only the default character,
            // so an absent character is searched for once while the table lasts.
            cache.remember(codePage, character, bytes);
            out += bytes;
        }
        i += pieceLength;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text)
{
    if (text.empty())
        return {};
    std::string out = platform::WideCharToMultiByte(platform::kCpUtf8, platform::kWcErrInvalidChars, text);
    // The input was not empty, so empty output means the conversion failed, for example on an
    // unpaired surrogate.
    if (out.empty())
        ThrowWin32Error("UTF-8 conversion");
    return out;
}

// Tries strict UTF-8, then strict UTF-8 without a cut last character, then the system ANSI page.
// Bad bytes in the middle therefore turn the whole text into ANSI, not just the part around them.
std::u16string Utf8ToWideText(std::string_view text)
{
    if (text.empty())
        return {};
    std::u16string strict =
        platform::MultiByteToWideChar(platform::kCpUtf8, platform::kMbErrInvalidChars, text);
    if (!strict.empty())
        return strict;

    // Text cut inside its last character (a fixed-size field) keeps its whole prefix; any
    // other invalid text is taken as ANSI bytes, as older files were written that way.
    std::size_t continuation = 0;
    // Counts the continuation bytes (10xxxxxx) at the end. Three is the most a complete character
    // can have.
    while (continuation < 3 && continuation < text.size() &&
           (static_cast<std::uint8_t>(text[text.size() - 1 - continuation]) & 0xC0) == 0x80)
        ++continuation;
    std::size_t cut = 0;
    if (continuation < text.size())
    {
        const auto lead = static_cast<std::uint8_t>(text[text.size() - 1 - continuation]);
        // For C3 A9 E4 B8 there is one continuation byte and the lead E4 expects 3 bytes; 1 + 1 is
        // less than 3, so 2 bytes are cut and C3 A9 remains. A byte below 0xC0 expects 1, so
        // nothing is cut after ASCII.
        const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (continuation + 1 < expected)
            cut = continuation + 1;
    }
    if (cut != 0)
    {
        const std::string_view prefix = text.substr(0, text.size() - cut);
        bool hasHighByte = false;
        for (const char byte : prefix)
            hasHighByte = hasHighByte || static_cast<std::uint8_t>(byte) >= 0x80;
        // A prefix of plain ASCII says nothing about the encoding, so "abc" followed by E4 B8 is
        // read as ANSI and keeps all five bytes as characters.
        if (hasHighByte)
        {
            std::u16string wide =
                platform::MultiByteToWideChar(platform::kCpUtf8, platform::kMbErrInvalidChars, prefix);
            if (!wide.empty())
                return wide;
        }
    }
    return platform::MultiByteToWideChar(platform::kCpAcp, 0, text);
}

std::u16string MultiByteToWideText(std::uint32_t codePage, std::uint32_t flags, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    return platform::MultiByteToWideChar(codePage, flags, bytes);
}

// Flags of 0 allow best fit, so a character may quietly become a similar one: U+00E9 in page 949
// gives "e".
std::string WideToMultiByteText(std::uint32_t codePage, std::u16string_view text)
{
    if (text.empty())
        return {};
    return platform::WideCharToMultiByte(codePage, 0, text);
}

// Sets exact on every path, so the caller's old value never survives. When it is false the bytes
// may still hold default characters and should not be taken as the text.
std::string WideToMultiByteExact(std::uint32_t codePage, std::u16string_view text, bool& exact)
{
    exact = false;
    if (text.empty())
        return {};
    bool usedDefault = false;
    std::string bytes =
        platform::WideCharToMultiByte(codePage, platform::kWcNoBestFitChars, text, &usedDefault);
    exact = !bytes.empty() && !usedDefault;
    return bytes;
}

std::string WideToMultiByteNoBestFit(std::uint32_t codePage, std::u16string_view text)
{
    if (text.empty())
        return {};
    std::string bytes = platform::WideCharToMultiByte(codePage, platform::kWcNoBestFitChars, text);
    // Empty output means the call with the flag failed, so it is repeated without flags; that
    // second try may use best fit.
    if (bytes.empty())
        return WideToMultiByteText(codePage, text);
    return bytes;
}

// Splits one character into a base and its marks and looks for a division the page can hold.
// U+1EA5 in 1258 is a, circumflex, acute: with both marks composed it is absent, a with acute
// fails because the circumflex has no byte of its own, and a with circumflex plus acute gives E2
// EC.
std::string WideToGameTextFallback(std::uint32_t codePage, std::u16string_view piece)
{
    const std::u16string decomposed = NormalizeWideText(NormalizationForm::D, piece);
    // One unit means there is nothing to split. The upper limit leaves at most four marks, so no
    // more than 16 divisions are tried.
    if (decomposed.size() < 2 || decomposed.size() > 5)
        return WideToMultiByteNoBestFit(codePage, piece);

    const char16_t base = decomposed[0];
    const std::u16string_view marks = std::u16string_view(decomposed).substr(1);
    const unsigned markCount = static_cast<unsigned>(marks.size());
    const unsigned allMarks = (1u << markCount) - 1;
    // Keep as many marks in the composed letter as the code page can hold; the rest follow
    // as combining characters (a Vietnamese letter with two marks in 1258 becomes the
    // letter with one mark plus the tone mark).
    for (int kept = static_cast<int>(markCount); kept >= 0; --kept)
    {
        // Bit i of the mask means mark i is composed into the letter. The test runs before the
        // decrement, so the body sees allMarks down to 0 and the unsigned counter never wraps
        // inside it.
        for (unsigned mask = allMarks + 1; mask-- > 0;)
        {
            if (PopCount(mask) != kept)
                continue;
            std::u16string letter(1, base);
            for (unsigned i = 0; i < markCount; ++i)
            {
                if (mask & (1u << i))
                    letter.push_back(marks[i]);
            }
            bool exact = false;
            std::string bytes =
                WideToMultiByteExact(codePage, NormalizeWideText(NormalizationForm::C, letter), exact);
            // Marks left out of the letter follow in their decomposed order. The first one without
            // an exact byte clears exact, which ends the loop and rejects this mask.
            for (unsigned i = 0; exact && i < markCount; ++i)
            {
                if (mask & (1u << i))
                    continue;
                bytes += WideToMultiByteExact(codePage, marks.substr(i, 1), exact);
            }
            if (exact)
                return bytes;
        }
    }
    return WideToMultiByteNoBestFit(codePage, piece);
}

std::u16string NormalizeWideText(NormalizationForm form, std::u16string_view text)
{
    if (text.empty())
        return {};
    const auto platformForm =
        form == NormalizationForm::C ? platform::NormalizationForm::C : platform::NormalizationForm::D;
    std::optional<std::u16string> normalized = platform::NormalizeString(platformForm, text);
    // Text that cannot be normalized, such as one with an unpaired surrogate, comes back
    // unchanged, so callers need no error path.
    if (!normalized)
        return std::u16string(text);
    return std::move(*normalized);
}

// How strict this is depends on flags: without kMbErrInvalidChars a bad byte is replaced and
// nothing is thrown.
std::u16string MultiByteToWideStrict(std::string_view bytes, std::uint32_t codePage, std::uint32_t flags)
{
    if (bytes.empty())
        return {};
    std::u16string wide = platform::MultiByteToWideChar(codePage, flags, bytes);
    if (wide.empty())
        throw std::runtime_error("Text is not valid in its code page");
    return wide;
}

std::string WideToCodePageStrict(std::u16string_view text, std::uint32_t codePage)
{
    if (text.empty())
        return {};
    // A best-fit substitute would silently change the text, so it counts as a failure
    // just like the default character.
    bool usedDefault = false;
    std::string bytes =
        platform::WideCharToMultiByte(codePage, platform::kWcNoBestFitChars, text, &usedDefault);
    if (bytes.empty() || usedDefault)
        throw std::runtime_error("Text cannot be written in its code page");
    return bytes;
}

// Both steps are strict, so it throws for malformed UTF-8 and for characters page 949 lacks. The
// game code page plays no part.
std::string Utf8ToCp949(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    return WideToCodePageStrict(MultiByteToWideStrict(utf8, platform::kCpUtf8, platform::kMbErrInvalidChars),
                                949);
}

// Judges by the lead byte alone, so the length may reach past the end of a cut text; callers must
// check it against the size.
std::size_t GameTextCharLength(std::uint8_t leadByte)
{
    const std::uint32_t codePage = GameCodePage();
    if (codePage == platform::kCpUtf8)
    {
        if (leadByte < 0x80)
            return 1;
        if (leadByte >= 0xF0)
            return 4;
        if (leadByte >= 0xE0)
            return 3;
        if (leadByte >= 0xC0)
            return 2;
        // A continuation byte cannot start a UTF-8 character, so the byte is measured by the
        // system ANSI page, the one Utf8ToWideText falls back to.
        return platform::IsDBCSLeadByte(leadByte) ? 2 : 1;
    }
    if (codePage != 0)
        return platform::IsDBCSLeadByteEx(codePage, leadByte) ? 2 : 1;
    return platform::IsDBCSLeadByte(leadByte) ? 2 : 1;
}

// Walks from the front because in double-byte pages a trail byte can look like a lead byte. A cut
// last character still counts: "ab" plus B0 in page 949 gives 2. Empty text gives 0.
std::size_t GameTextLastCharStart(std::string_view text)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += GameTextCharLength(static_cast<std::uint8_t>(text[i])))
        last = i;
    return last;
}

std::size_t GameTextPrefixLength(std::string_view text, std::size_t limit)
{
    const std::size_t bound = std::min(limit, text.size());
    std::size_t length = 0;
    while (length < bound)
    {
        const std::size_t next = length + GameTextCharLength(static_cast<std::uint8_t>(text[length]));
        // A character that would cross the bound is left out whole: "abc" plus B0 A1 in page 949
        // with limit 4 gives 3. A character cut by the end of the text is dropped likewise.
        if (next > bound)
            break;
        length = next;
    }
    return length;
}

// Call it directly after the failing step, since any platform call in between may replace the
// thread's last error.
void ThrowWin32Error(const char* step)
{
    throw std::runtime_error(platform::Win32FailureText(step, platform::GetLastError()));
}

} // namespace native
