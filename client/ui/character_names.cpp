/*
 * Checks a typed character name and answers with acceptance or with a refusal that carries a
 * message number and sometimes a text. The name is encoded first, and the rules then run on those
 * bytes in a fixed order: length, characters, reserved pair, word filter; the first that fails
 * decides. Whether a game code page is set changes both the encoding and the character rule. Two
 * word filters can be plugged in, one masking words from a plain list and one passing on the
 * verdict of a loaded filter.
 */
#include "client/ui/character_names.h"

#include "client/foundation/game_text.h"

#include <algorithm>

namespace native
{
namespace
{

// The message can be 0 in a refusal, so callers test the refused flag and not the number.
NameCheckResult CharacterNamesRefuse(std::int32_t message, std::optional<std::string> text = std::nullopt)
{
    return {message, std::move(text), true};
}

// Sees only adjacent bytes, so an accent byte between the letters hides the pair from it. Writing
// the bound as i + 1 keeps an empty text from wrapping size() - 1.
bool HasPlainGmPair(std::string_view bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    {
        if ((bytes[i] == 'G' || bytes[i] == 'g') && (bytes[i + 1] == 'M' || bytes[i + 1] == 'm'))
            return true;
    }
    return false;
}

} // namespace

std::string EncodeCharacterName(std::u16string_view name)
{
    if (GameCodePage() != 0)
        return WideToGameText(name);
    // Each unit outside ASCII becomes one 0x80 byte, which the plain character rule then refuses.
    std::string bytes;
    bytes.reserve(name.size());
    for (const char16_t unit : name)
        bytes.push_back(unit < 128 ? static_cast<char>(unit) : static_cast<char>(0x80));
    return bytes;
}

bool ContainsGmMarker(std::string_view bytes)
{
    const std::u16string wide = GameTextToWide(bytes);
    if (wide.empty())
        return false;
    // Decomposing first puts an accent that hides a letter behind it, so dropping the marks
    // leaves the bare letters to search.
    const std::u16string decomposed = NormalizeWideText(NormalizationForm::D, wide);
    std::u16string bare;
    bare.reserve(decomposed.size());
    for (char16_t unit : decomposed)
    {
        // This range holds the combining marks that decomposition splits from their letters.
        if (unit >= 0x0300 && unit <= 0x036F)
            continue;
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        bare.push_back(unit);
    }
    return bare.size() >= 2 && bare.find(u"GM") != std::u16string::npos;
}

bool IsPlainAllowedNameText(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c)
                       {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '_';
                       });
}

NameCheckResult CheckCharacterName(std::u16string_view name, const NameWordFilter& filter, bool gmAccount,
                                   bool reservedCheck)
{
    std::string bytes = EncodeCharacterName(name);
    // The name ends at its first zero, so "Abc\0GM!" is judged as "Abc" and "Ab\0cdef" as two
    // bytes.
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        bytes.resize(zero);

    // The size test stands first because front() needs a byte to read.
    if (bytes.size() < kNameMinBytes || bytes.front() == ' ' || bytes.size() > kNameMaxBytes)
        return CharacterNamesRefuse(kNameMessageLength);
    const bool allowed =
        GameCodePage() == 0 ? IsPlainAllowedNameText(bytes) : filter.IsAllowedNameText(bytes);
    if (!allowed)
        return CharacterNamesRefuse(kNameMessageCharacters);
    if (gmAccount)
        return {};
    // Without a code page the character rule has already refused accented letters, so the plain
    // search is enough there.
    if (reservedCheck && (HasPlainGmPair(bytes) || (GameCodePage() != 0 && ContainsGmMarker(bytes))))
        return CharacterNamesRefuse(kNameMessageReserved);

    WordFilterVerdict verdict = filter.CheckWordFilter(bytes);
    switch (verdict.kind)
    {
    case 0:
        return {};
    case 1:
    case 2:
        return CharacterNamesRefuse(kNameMessageReserved);
    case 4:
        return CharacterNamesRefuse(kNameMessageFiltered, std::move(verdict.text));
    default:
        return CharacterNamesRefuse(0);
    }
}

WordListFilter::WordListFilter(std::vector<std::string> words)
{
    for (std::string& word : words)
    {
        // An empty word would match at every position and advance the search in CheckWordFilter by
        // nothing, so its loop would never end.
        if (word.empty())
            continue;
        for (char& c : word)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        words_.push_back(std::move(word));
    }
}

bool WordListFilter::IsAllowedNameText(std::string_view bytes) const
{
    return IsPlainAllowedNameText(bytes);
}

WordFilterVerdict WordListFilter::CheckWordFilter(std::string_view bytes) const
{
    // Lowering ASCII letters keeps the length, so a position found in this copy also fits the text
    // being masked.
    std::string lowered(bytes);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    WordFilterVerdict verdict;
    verdict.text.assign(bytes);
    // The searched copy is never masked, so overlapping words are all found: "abc" and "cd" turn
    // "abcd" into "****".
    for (const std::string& word : words_)
        for (std::size_t at = lowered.find(word); at != std::string::npos;
             at = lowered.find(word, at + word.size()))
        {
            verdict.kind = 4;
            verdict.text.replace(at, word.size(), word.size(), '*');
        }
    if (verdict.kind == 0)
        return {};
    verdict.text.resize(std::min<std::size_t>(verdict.text.size(), 259));
    return verdict;
}

bool LoadedNameWordFilter::IsAllowedNameText(std::string_view bytes) const
{
    return IsPlainAllowedNameText(bytes);
}

WordFilterVerdict LoadedNameWordFilter::CheckWordFilter(std::string_view bytes) const
{
    WordFilterResult result = ApplyWordFilter(filter_, bytes, true, false);
    if (result.kind == 0)
        return {};
    return {result.kind, std::move(result.text)};
}

} // namespace native
