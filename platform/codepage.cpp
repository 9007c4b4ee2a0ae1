/*
 * Converts between Windows code pages and UTF-16 and adds normalization, case mapping and
 * character tests on UTF-16 text. A conversion first checks its flags and size, then resolves the
 * page number: UTF-8 goes to the hand-written coder, while other pages go through an ICU converter
 * kept in a per-thread cache. Callbacks on that converter note input that has no mapping and write
 * the replacement. Failures are reported through the last error, with an empty or false result, so
 * an empty string alone doesn't tell whether a conversion failed.
 */
#include "platform/codepage.h"

#include "platform/errors.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <unordered_map>

namespace platform
{
namespace
{

// Shared by all threads. Relaxed order is enough, as the number stands alone and each thread
// builds its own tables from it.
std::atomic<std::uint32_t> g_ansiCodePage{1252};

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// One Windows code-page table: its converter (owned by one thread, so callbacks and state
// never cross threads), its lead bytes and the bytes of its default character.
struct Table
{
    ConverterPtr converter;
    std::array<bool, 256> leadBytes{};
    std::string defaultChar;
};

// Judges by the converter type ICU reports instead of a list of page numbers, so each number that
// leads to one of these encodings is refused alike.
bool IsUnicodeEncoding(UConverterType type)
{
    switch (type)
    {
    case UCNV_UTF8:
    case UCNV_CESU8:
    case UCNV_UTF16:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
        return true;
    default:
        return false;
    }
}

// Only ICU's "windows-<number>" names count: those are the tables Windows ships.
// UTF-16 and UTF-32 pages open too but are not multibyte code pages for these calls.
ConverterPtr OpenWindowsTable(std::uint32_t codePage)
{
    // Neither number has a table: callers resolve kCpAcp to a real page first, and UTF-8 has its
    // own coder below.
    if (codePage == kCpAcp || codePage == kCpUtf8)
        return {};
    const std::string name = "windows-" + std::to_string(codePage);
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return {};
    if (IsUnicodeEncoding(ucnv_getType(converter.get())))
        return {};
    return converter;
}

// Windows writes '?' (in the code page's own encoding) for characters it cannot map.
std::string DefaultCharOf(UConverter* converter)
{
    UErrorCode status = U_ZERO_ERROR;
    // With the stop callback and fallbacks off, the conversion of '?' succeeds only if the page
    // maps it exactly. Otherwise the converter's own substitution bytes are used, and a plain '?'
    // is the last resort. The converter keeps these settings afterwards, which is why
    // WideCharToMultiByte sets both again on each call.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(converter, false);
    char bytes[16];
    const UChar question = u'?';
    status = U_ZERO_ERROR;
    const std::int32_t length = ucnv_fromUChars(converter, bytes, sizeof bytes, &question, 1, &status);
    if (U_SUCCESS(status) && length > 0)
        return std::string(bytes, static_cast<std::size_t>(length));
    std::int8_t substLength = sizeof bytes;
    status = U_ZERO_ERROR;
    ucnv_getSubstChars(converter, bytes, &substLength, &status);
    if (U_SUCCESS(status) && substLength > 0)
        return std::string(bytes, static_cast<std::size_t>(substLength));
    return "?";
}

// Returns the calling thread's table, opening it on first use, or null if the page has none.
// Entries are never erased and an unordered_map doesn't move its elements when it grows, so the
// pointer stays valid while the thread lives; it must not be handed to another thread.
Table* FindTable(std::uint32_t codePage)
{
    thread_local std::unordered_map<std::uint32_t, Table> tables;
    if (const auto found = tables.find(codePage); found != tables.end())
        return &found->second;
    ConverterPtr converter = OpenWindowsTable(codePage);
    if (!converter)
        return nullptr; // not cached: arbitrary numbers must not grow the map
    Table table;
    UBool starters[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_getStarters(converter.get(), starters, &status);
    // If ICU can't give lead bytes for this converter, all 256 entries stay false and the page
    // counts as having none.
    if (U_SUCCESS(status))
    {
        for (std::size_t i = 0; i < 256; ++i)
            table.leadBytes[i] = starters[i] != 0;
    }
    // Must come before the move on the next line, which empties the local pointer.
    table.defaultChar = DefaultCharOf(converter.get());
    table.converter = std::move(converter);
    return &tables.emplace(codePage, std::move(table)).first->second;
}

std::uint32_t Resolve(std::uint32_t codePage)
{
    return codePage == kCpAcp ? AnsiCodePage() : codePage;
}

// ---- UTF-8, kept apart from the tables: Windows' rules for it are its own.

void AppendUtf16(std::u16string& out, std::uint32_t codePoint)
{
    // Above U+FFFF, the 20 bits left after the subtraction are split into two halves. For U+1F600
    // that leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200, give
    // 0xDE00.
    if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Decodes UTF-8; an ill-formed sequence fails in strict mode and otherwise becomes one
// U+FFFD per maximal ill-formed subpart (overlong forms, encoded surrogates and values
// above U+10FFFF are ill-formed).
bool DecodeUtf8(std::string_view in, bool strict, std::u16string& out)
{
    // One unit per byte is always enough: even a four-byte sequence yields only two units, and a
    // replacement stands for at least one byte.
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size())
    {
        const auto lead = static_cast<std::uint8_t>(in[i]);
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        int needed = 0;
        std::uint32_t codePoint = 0;
        // The allowed range for the next byte. Some leads narrow it for their first continuation
        // byte, which rules out overlong forms (0xE0, 0xF0), surrogates (0xED) and values above
        // U+10FFFF (0xF4) without a check on the finished code point.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; they
        // fall to the last branch, as do stray continuation bytes and 0xF5 upwards.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            needed = 1;
            codePoint = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            needed = 2;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            needed = 3;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
        {
            if (strict)
                return false;
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        int found = 0;
        while (found < needed && next < in.size())
        {
            const auto byte = static_cast<std::uint8_t>(in[next]);
            if (byte < low || byte > high)
                break;
            // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends
            // as 0x20AC. The narrowed range applies to the first continuation byte only, so it is
            // widened again here.
            codePoint = (codePoint << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++next;
            ++found;
        }
        if (found < needed)
        {
            if (strict)
                return false;
            out.push_back(u'\uFFFD');
        }
        else
        {
            AppendUtf16(out, codePoint);
        }
        // Continues at the byte that broke the sequence, so it is examined as a new lead. E2 82 41
        // gives one U+FFFD and then 'A', while ED A0 80 gives three, since A0 is refused after ED
        // and A0 and 80 then each fail alone.
        i = next;
    }
    return true;
}

// Encodes UTF-16 as UTF-8; an unpaired surrogate fails in strict mode and otherwise
// becomes U+FFFD (reported through replaced).
bool EncodeUtf8(std::u16string_view in, bool strict, std::string& out, bool& replaced)
{
    // Three bytes per unit is the worst case: a unit below U+10000 needs at most three, and a
    // surrogate pair needs four for its two units.
    out.reserve(in.size() * 3);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        std::uint32_t codePoint = in[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            const bool paired =
                codePoint <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
            if (paired)
            {
                // Joins the two ten-bit halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600, written below as F0 9F 98 80. The extra step of the index keeps the low
                // half from being read again as unpaired.
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (in[i + 1] - 0xDC00);
                ++i;
            }
            else
            {
                if (strict)
                    return false;
                replaced = true;
                codePoint = 0xFFFD;
            }
        }
        if (codePoint < 0x80)
        {
            out.push_back(static_cast<char>(codePoint));
        }
        else if (codePoint < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
    return true;
}

// A high surrogate must be followed directly by a low one, and the pair is skipped as a whole. A
// low surrogate met on its own is therefore always unpaired: DE00 D83D fails at its first unit.
bool HasUnpairedSurrogate(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return true;
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            return true;
        }
    }
    return false;
}

// ---- ICU callbacks: they see every byte sequence or character the table lacks, which is
// how invalid input and default-character use are known exactly.

struct ToUnicodeState
{
    // The input setting for the callback; the flag below it is the callback's answer to the
    // conversion that owns this state.
    bool strict = false;
    bool invalid = false;
};

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* status)
{
    // Higher reasons are ICU's reset, close and clone notices, not bad input. The context must not
    // be touched for them: it points to a local of an earlier conversion, which is gone by the
    // time the converter is closed.
    if (reason > UCNV_IRREGULAR)
        return;
    auto* state = static_cast<ToUnicodeState*>(const_cast<void*>(context));
    state->invalid = true;
    if (state->strict)
        return; // the error stays set and stops the conversion
    *status = U_ZERO_ERROR;
    // The status has to be cleared before this write, because ICU's write helpers do nothing while
    // an error is set.
    const UChar replacement = u'?';
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

struct FromUnicodeState
{
    const std::string* defaultChar = nullptr;
    bool usedDefault = false;
};

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason reason, UErrorCode* status)
{
    // The same guard as in ToUnicodeCallback: on a reset or close notice the context may no longer
    // exist.
    if (reason > UCNV_IRREGULAR)
        return;
    auto* state = static_cast<FromUnicodeState*>(const_cast<void*>(context));
    state->usedDefault = true;
    *status = U_ZERO_ERROR;
    // Writes the bytes as they are, without another mapping; they were already encoded for this
    // page when its table was built.
    ucnv_cbFromUWriteBytes(args, state->defaultChar->data(), static_cast<int32_t>(state->defaultChar->size()),
                           0, status);
}

} // namespace

std::uint32_t AnsiCodePage()
{
    return g_ansiCodePage.load(std::memory_order_relaxed);
}

void SetAnsiCodePage(std::uint32_t codePage)
{
    g_ansiCodePage.store(codePage, std::memory_order_relaxed);
}

// In strict mode any invalid sequence makes the whole call fail with no partial text; otherwise a
// table page puts '?' in its place and UTF-8 puts U+FFFD.
std::u16string MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, std::string_view bytes)
{
    if ((flags & ~kMbErrInvalidChars) != 0)
    {
        SetLastError(kErrorInvalidFlags);
        return {};
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2))
    {
        SetLastError(kErrorInvalidParameter);
        return {};
    }
    const bool strict = (flags & kMbErrInvalidChars) != 0;
    const std::uint32_t resolved = Resolve(codePage);
    if (resolved == kCpUtf8)
    {
        std::u16string out;
        if (!DecodeUtf8(bytes, strict, out))
        {
            SetLastError(kErrorNoUnicodeTranslation);
            return {};
        }
        return out;
    }
    // Looked up before the test for empty input, so an unknown page is an error even when there is
    // nothing to convert.
    Table* table = FindTable(resolved);
    if (!table)
    {
        SetLastError(kErrorInvalidParameter);
        return {};
    }
    if (bytes.empty())
        return {};

    UConverter* converter = table->converter.get();
    ToUnicodeState state{strict, false};
    UErrorCode status = U_ZERO_ERROR;
    // The converter is cached but the state is local to this call, so the callback has to be
    // installed anew each time, before converting.
    ucnv_setToUCallBack(converter, ToUnicodeCallback, &state, nullptr, nullptr, &status);
    // A first guess with spare room: 10 bytes get 36 units. If it is too small, ICU reports the
    // length it needs and the second attempt uses exactly that.
    std::u16string out(bytes.size() * 2 + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Each attempt starts again from the first byte, so what the callback noted in the attempt
        // before is dropped.
        state.invalid = false;
        status = U_ZERO_ERROR;
        const std::int32_t length =
            ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0)
        {
            out.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status) || (strict && state.invalid))
        {
            SetLastError(kErrorNoUnicodeTranslation);
            return {};
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    SetLastError(kErrorNoUnicodeTranslation);
    return {};
}

std::string WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, std::u16string_view text,
                                bool* usedDefaultChar)
{
    // Cleared before any check, so the caller's flag is false on each failing path.
    if (usedDefaultChar)
        *usedDefaultChar = false;
    if ((flags & ~(kWcErrInvalidChars | kWcNoBestFitChars)) != 0)
    {
        SetLastError(kErrorInvalidFlags);
        return {};
    }
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 8))
    {
        SetLastError(kErrorInvalidParameter);
        return {};
    }
    const std::uint32_t resolved = Resolve(codePage);
    if (resolved == kCpUtf8)
    {
        // Best fit means nothing for UTF-8: every character has its exact form.
        std::string out;
        bool replaced = false;
        if (!EncodeUtf8(text, (flags & kWcErrInvalidChars) != 0, out, replaced))
        {
            SetLastError(kErrorNoUnicodeTranslation);
            return {};
        }
        if (usedDefaultChar)
            *usedDefaultChar = replaced;
        return out;
    }
    Table* table = FindTable(resolved);
    if (!table)
    {
        SetLastError(kErrorInvalidParameter);
        return {};
    }
    // Comes after the table lookup, so an unknown page is reported as a bad parameter even with
    // this flag set.
    if ((flags & kWcErrInvalidChars) != 0)
    {
        // Windows accepts this flag for UTF-8 only.
        SetLastError(kErrorInvalidFlags);
        return {};
    }
    if (text.empty())
        return {};

    UConverter* converter = table->converter.get();
    // ICU's fallback mappings are the tables' best-fit mappings; with them off, a best-fit
    // character reaches the callback like an unmapped one and becomes the default character.
    ucnv_setFallback(converter, (flags & kWcNoBestFitChars) == 0);
    FromUnicodeState state{&table->defaultChar, false};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, FromUnicodeCallback, &state, nullptr, nullptr, &status);
    // The default character may be longer than the page's longest mapped character, so the larger
    // of the two counts. At two bytes each, 10 units get 36 bytes.
    const std::size_t perChar = std::max<std::size_t>(
        static_cast<std::size_t>(ucnv_getMaxCharSize(converter)), table->defaultChar.size());
    std::string out(text.size() * perChar + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        state.usedDefault = false;
        status = U_ZERO_ERROR;
        const std::int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                                    reinterpret_cast<const UChar*>(text.data()),
                                                    static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0)
        {
            // The exact length leaves no room for a terminating zero. ICU reports that as a
            // warning, which U_FAILURE doesn't count as an error.
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status))
        {
            SetLastError(kErrorNoUnicodeTranslation);
            return {};
        }
        out.resize(static_cast<std::size_t>(length));
        if (usedDefaultChar)
            *usedDefaultChar = state.usedDefault;
        return out;
    }
    SetLastError(kErrorNoUnicodeTranslation);
    return {};
}

bool IsValidCodePage(std::uint32_t codePage)
{
    // The number isn't resolved here, so kCpAcp itself gives false; a page counts as valid if this
    // thread can open its table, which also caches it.
    return codePage == kCpUtf8 || FindTable(codePage) != nullptr;
}

bool IsDBCSLeadByteEx(std::uint32_t codePage, std::uint8_t byte)
{
    const std::uint32_t resolved = Resolve(codePage);
    // UTF-8 gives false without touching the last error, unlike an unknown page, which sets it.
    if (resolved == kCpUtf8)
        return false;
    Table* table = FindTable(resolved);
    if (!table)
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return table->leadBytes[byte];
}

bool IsDBCSLeadByte(std::uint8_t byte)
{
    return IsDBCSLeadByteEx(kCpAcp, byte);
}

std::optional<std::u16string> NormalizeString(NormalizationForm form, std::u16string_view text)
{
    // Keeps the buffer size below within int32: at the limit of 536870911 units, three times that
    // plus 8 is 1610612741.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 4))
    {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    // Windows refuses text that is not valid UTF-16 rather than normalizing around it.
    if (HasUnpairedSurrogate(text))
    {
        SetLastError(kErrorNoUnicodeTranslation);
        return std::nullopt;
    }
    // Empty text is a success with an empty string, distinct from the nullopt of a failure.
    if (text.empty())
        return std::u16string();
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns these shared instances, so they are not closed here. Any form other than C is
    // treated as D.
    const UNormalizer2* normalizer =
        form == NormalizationForm::C ? unorm2_getNFCInstance(&status) : unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
    {
        SetLastError(kErrorNotSupported);
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto sourceLength = static_cast<int32_t>(text.size());
    std::u16string out(text.size() * 3 + 8, u'\0');
    status = U_ZERO_ERROR;
    std::int32_t length =
        unorm2_normalize(normalizer, source, sourceLength, reinterpret_cast<UChar*>(out.data()),
                         static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
    {
        // The needed length is known now, so one repeat is enough; the status must be cleared
        // first, as ICU calls return at once on a status that already holds an error.
        out.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = unorm2_normalize(normalizer, source, sourceLength, reinterpret_cast<UChar*>(out.data()),
                                  static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status))
    {
        SetLastError(kErrorNoUnicodeTranslation);
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    // The lenient decoder can't fail, so its result needs no check; ill-formed bytes show up as
    // U+FFFD.
    std::u16string out;
    DecodeUtf8(text, false, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    bool replaced = false;
    EncodeUtf8(text, false, out, replaced);
    return out;
}

// Maps unit by unit with one-to-one mappings, so the length never changes: U+00DF stays as it is
// instead of becoming "SS". Surrogates are copied as they are, which leaves letters above U+FFFF
// in their case.
std::u16string CharUpperBuff(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& unit : out)
        if (unit < 0xD800 || unit >= 0xE000)
        {
            const UChar32 upper = u_toupper(unit);
            // A result above U+FFFF wouldn't fit the single unit, so the original is kept.
            if (upper <= 0xFFFF)
                unit = static_cast<char16_t>(upper);
        }
    return out;
}

bool IsWideAlphaNumeric(char16_t unit)
{
    // Half of a surrogate pair is no character by itself, so it gives false and letters above
    // U+FFFF are not recognised.
    return (unit < 0xD800 || unit >= 0xE000) && u_isalnum(unit) != 0;
}

bool IsWideAlpha(char16_t unit)
{
    return (unit < 0xD800 || unit >= 0xE000) && u_isalpha(unit) != 0;
}

// The counterpart of CharUpperBuff under the same rules: the length is kept, and surrogates pass
// through unchanged.
std::u16string CharLowerBuff(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& unit : out)
        if (unit < 0xD800 || unit >= 0xE000)
        {
            const UChar32 lower = u_tolower(unit);
            if (lower <= 0xFFFF)
                unit = static_cast<char16_t>(lower);
        }
    return out;
}

} // namespace platform
