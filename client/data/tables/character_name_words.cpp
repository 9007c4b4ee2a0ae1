/*
 * Turns the game's word list into two things: a plain list of words barred from character names,
 * and a chat filter that is then matched against text. Both readers look at the first non-blank
 * byte: an opening brace sends the bytes to the cooked JSON reader, anything else is read as text
 * with section markers. The text readers differ on purpose-relevant points such as comments,
 * blanks and long lines, so a change to one does not carry over to the other. The loaders share
 * one size-checked read. ApplyWordFilter needs nothing but a finished WordFilter and changes
 * neither it nor the text passed in.
 */
#include "client/data/tables/character_name_words.h"

#include "client/data/game_data.h"
#include "client/data/tables/cooked_document.h"
#include "client/foundation/cooked_json_text.h"
#include "client/foundation/game_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace native
{

namespace
{

// A longer line of the name list is cut to this many bytes and kept, while AddFilterWord drops a
// word over 80 bytes altogether.
constexpr std::size_t kNameWordMaxBytes = 1023;
const std::string kWordFilterFormat = "quillmere.wordfilter";

// The section markers; the last three are the Korean words for ban, filter and character in
// code page 949.
constexpr std::array<std::string_view, 6> kNameWordSectionMarkers = {"<ban",
                                                                     "<filter",
                                                                     "<char",
                                                                     "\x3C\xB1\xDD\xC1\xF6\xBE\xEE",
                                                                     "\x3C\xC7\xCA\xC5\xCD\xB8\xB5",
                                                                     "\x3C\xC4\xB3\xB8\xAF\xC5\xCD"};

// Vertical tab and form feed do not count as blanks here, although IsFilterTokenBlank takes them
// as such.
bool IsNameWordBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The section a marker line opens (1 ban, 2 filter, 4 char), or 0 for a line without one. A
// line with markers of several sections: char wins over ban, ban over filter.
int WordSectionOfLine(std::string_view line)
{
    // Each call pairs an ASCII marker with the Korean one of the same section, three places
    // further on in the array. Reordering the array would therefore give lines the wrong section.
    auto has = [&](std::size_t a, std::size_t b)
    {
        return line.find(kNameWordSectionMarkers[a]) != std::string_view::npos ||
               line.find(kNameWordSectionMarkers[b]) != std::string_view::npos;
    };
    if (has(2, 5))
        return 4;
    if (has(0, 3))
        return 1;
    if (has(1, 4))
        return 2;
    return 0;
}

// A carriage return stays in the text. LoadFilterText has already dropped those in front of a line
// feed, so just a lone one can still reach a word.
std::string WithoutWordBlanks(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c != ' ' && c != '\t' && c != '\n'; });
    return out;
}

void AddFilterWord(WordFilter& filter, std::string word, std::string replacement, int kind)
{
    word = WithoutWordBlanks(word);
    // Length is judged after the blanks are gone. Blank lines end here, so the text form puts no
    // empty key into the map.
    if (word.empty() || word.size() > 80)
        return;
    // ApplyWordFilter lowers its lookup key byte by byte in the same way. The two must stay alike,
    // or stored words would no longer be found.
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    filter.longest = std::max(filter.longest, static_cast<int>(word.size()));
    // The lookup creates an entry with kind 0 for a new word and finds the old one for a repeated
    // word. "foo" under ban and then "foo bar" under filter ends with kind 1 | 2 = 3 and the
    // replacement "bar". An empty later replacement also overwrites the earlier one.
    WordFilterEntry& entry = filter.entries[word];
    entry.replacement = WithoutWordBlanks(replacement);
    entry.kind |= kind;
}

// Takes words, flags and "longest" as the document gives them, without lowering or measuring. A
// word stored with a capital ASCII letter cannot match, because ApplyWordFilter lowers its key,
// and a "longest" that is too small hides longer words.
WordFilter ReadWordFilterDocument(std::span<const std::uint8_t> bytes)
{
    const nlohmann::json document = OpenCookedDocument(bytes, kWordFilterFormat);
    WordFilter filter;
    ReadCookedMembers(kWordFilterFormat,
                      [&]
                      {
                          auto number = [](const nlohmann::json& value, const char* name)
                          {
                              if (!value.is_number())
                                  throw std::runtime_error("Cooked JSON " + kWordFilterFormat + ": " + name +
                                                           " is not a number");
                              return CookedInt(value);
                          };
                          const nlohmann::json& chat = document.at("chat");
                          filter.longest = number(chat.at("longest"), "longest");
                          for (const nlohmann::json& word : CookedArray(chat.at("words")))
                          {
                              WordFilterEntry entry;
                              entry.replacement = ReadCookedJsonCp949Text(word.at("replacement"));
                              entry.kind = number(word.at("flags"), "flags");
                              // A repeated word replaces the whole earlier entry, flags included,
                              // while AddFilterWord would combine the bits.
                              filter.entries[ReadCookedJsonCp949Text(word.at("word"))] = std::move(entry);
                          }
                      });
    return filter;
}

bool IsFilterTokenBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The two first white-space separated tokens of a filter-section line.
std::pair<std::string, std::string> FilterLineTokens(std::string_view line)
{
    std::array<std::string, 2> tokens;
    std::size_t at = 0;
    // A line with one token leaves the second empty, which makes the replacement empty. Tokens
    // past the second are ignored.
    for (std::string& token : tokens)
    {
        while (at < line.size() && IsFilterTokenBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsFilterTokenBlank(line[at]))
            ++at;
        token.assign(line.substr(start, at - start));
    }
    return {tokens[0], tokens[1]};
}

std::vector<std::uint8_t> ReadWordListFile(const GameData& gameData, const std::u16string& path)
{
    // The size is asked before the read, so an oversized file is never held in memory.
    if (gameData.size(path) > kCharacterNameWordListLimit)
        throw std::runtime_error("Original character-name filter has an invalid extent");
    std::vector<std::uint8_t> bytes = gameData.read(path);
    // The size query and the read are separate calls, so the limit is also applied to the bytes
    // that actually came back.
    if (bytes.size() > kCharacterNameWordListLimit)
        throw std::runtime_error("Original character-name filter has an invalid extent");
    return bytes;
}

std::vector<std::string> ReadCookedNameWords(std::span<const std::uint8_t> bytes)
{
    const nlohmann::json document = OpenCookedDocument(bytes, kWordFilterFormat);
    std::vector<std::string> words;
    ReadCookedMembers(kWordFilterFormat,
                      [&]
                      {
                          const nlohmann::json& names = document.at("creationNames");
                          // nlohmann::json lets a loop run over a value that is no container: a
                          // null gives no items and a number gives itself. Without this check a
                          // null would pass as an empty list. For an object the loop below visits
                          // the values in key order, not in file order.
                          if (!names.is_array() && !names.is_object())
                              throw std::runtime_error("Cooked JSON " + kWordFilterFormat +
                                                       ": creationNames is neither an array nor an object");
                          for (const nlohmann::json& word : names)
                              words.push_back(ReadCookedJsonCp949Text(word));
                      });
    return words;
}

} // namespace

std::vector<std::string> ReadCharacterNameWordList(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto first = std::find_if_not(text.begin(), text.end(), IsNameWordBlank);
    if (first != text.end() && *first == '{')
        return ReadCookedNameWords(bytes);

    std::vector<std::string> words;
    // One flag is enough, since words of every section go into the same list. Once set it stays
    // set to the end of the text.
    bool inSection = false;
    std::size_t start = 0;
    // The comparison includes the size itself, so a text ending in a line feed gets one more pass
    // over an empty line, which is skipped. A last line without a line feed sets start to size + 1
    // and ends the loop.
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // The comment goes before markers are looked for, so a marker behind "//" opens no
        // section.
        if (const std::size_t comment = raw.find("//"); comment != std::string_view::npos)
            raw = raw.substr(0, comment);
        std::string line;
        // Blanks go before the marker search too, so "< ban" opens a section here.
        // WordSectionOfLine sees the line with its blanks and would not accept it.
        std::copy_if(raw.begin(), raw.end(), std::back_inserter(line),
                     [](char c) { return !IsNameWordBlank(c); });
        if (line.empty())
            continue;
        if (std::any_of(kNameWordSectionMarkers.begin(), kNameWordSectionMarkers.end(),
                        [&](std::string_view marker) { return line.find(marker) != std::string::npos; }))
        {
            inSection = true;
            continue;
        }
        // Letters are lowered further down, so the marker search is case-sensitive: "<BAN" opens
        // nothing and is dropped here as a line starting with "<".
        if (!inSection || line.front() == '<')
            continue;
        // The minimum matters, because resizing a short line to the full limit would pad it with
        // zero bytes.
        line.resize(std::min(line.size(), kNameWordMaxBytes));
        for (char& c : line)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        words.push_back(std::move(line));
    }
    return words;
}

std::vector<std::string> LoadCharacterNameFilter(const GameData& gameData)
{
    const std::vector<std::u16string> paths = gameData.findByBaseName(u"filter.txt");
    if (paths.empty())
        return {};
    std::vector<std::uint8_t> bytes = ReadWordListFile(gameData, paths.front());
    std::vector<std::string> words = ReadCharacterNameWordList(bytes);
    // The words are copies with their own storage, so overwriting the raw file bytes leaves them
    // intact.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return words;
}

WordFilter LoadWordFilter(const GameData& gameData)
{
    const std::vector<std::u16string> paths = gameData.findByBaseName(u"filter.txt");
    if (paths.empty())
        return {};
    // The temporary vector lives until the return expression is done, so the view LoadFilterText
    // takes of it stays valid. The returned filter holds copies.
    return LoadFilterText(ReadWordListFile(gameData, paths.front()));
}

WordFilter LoadFilterText(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto first = std::find_if_not(text.begin(), text.end(), IsNameWordBlank);
    if (first != text.end() && *first == '{')
        return ReadWordFilterDocument(bytes);

    // Copies the text with CR LF turned into LF, up to the first byte 26. A lone carriage return
    // is kept.
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size() && text[i] != 26; ++i) // Ctrl-Z ends the text
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            plain += text[i];
    WordFilter filter;
    // Section 0 means that no marker has been seen yet, and lines read in that state are ignored.
    // Unlike the name list, this reader does not cut "//" comments and does not skip lines
    // starting with "<".
    int section = 0;
    for (std::size_t start = 0; start < plain.size();)
    {
        // The end is the index of the line's last byte: its line feed, the last byte of the text
        // or the 1023rd byte of the line, whichever comes first. A run of 1500 bytes thus gives
        // lines of 1023 and 477 bytes.
        std::size_t end = std::min({plain.find('\n', start), plain.size() - 1, start + 1022});
        std::string_view line = std::string_view(plain).substr(start, end - start + 1);
        start = end + 1;
        // What follows a zero byte is lost up to the end of this line only, since start has
        // already moved to the next one.
        line = line.substr(0, line.find('\0'));
        if (const int marker = WordSectionOfLine(line); marker != 0)
        {
            section = marker;
            continue;
        }
        if (section == 2)
        {
            auto [word, replacement] = FilterLineTokens(line);
            AddFilterWord(filter, std::move(word), std::move(replacement), 2);
        }
        else if (section != 0)
        {
            // In the ban and character sections the whole line is one word, so "Evil One" becomes
            // "evilone". The section number doubles as the kind bit, 1 or 4.
            AddFilterWord(filter, std::string(line), {}, section);
        }
    }
    return filter;
}

WordFilterResult ApplyWordFilter(const WordFilter& filter, std::string_view text, bool reportNameWords,
                                 bool replace)
{
    std::string buffer(text.substr(0, std::min(text.find('\0'), kWordFilterTextLimit)));
    WordFilterResult result;
    std::size_t position = 0;
    while (!buffer.empty())
    {
        // The candidate: whole characters from the position, shorter than the longest word.
        std::vector<std::pair<std::size_t, std::size_t>> ends; // (candidate length, end position)
        std::size_t at = position, length = 0;
        // The length is tested before a character is added, so a two-byte character can carry the
        // last candidate one byte past the longest word.
        while (at < buffer.size() && static_cast<int>(length) < filter.longest && at < 260)
        {
            // The step is at least 1, so the scan moves on even if the length function gives 0.
            // The next line keeps a character cut off by the end of the text inside the buffer.
            const std::size_t step = std::max<std::size_t>(1, GameTextCharLength(static_cast<std::uint8_t>(buffer[at])));
            at = std::min(buffer.size(), at + step);
            length = at - position;
            ends.emplace_back(length, at);
        }
        // Just this copy is lowered. The buffer keeps the spelling of the text, which is what a
        // reported word shows.
        std::string key = buffer.substr(position, length);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        std::size_t advance = std::max<std::size_t>(1, GameTextCharLength(static_cast<std::uint8_t>(buffer[position])));
        // No candidate is longer than the rest of the buffer, so larger lengths are not tried.
        const int first = std::min(filter.longest, static_cast<int>(buffer.size() - position));
        // Lengths are tried downwards, so the longest listed word wins. With "ab" and "abc"
        // listed, "abcd" fails at 4 bytes and hits "abc" at 3, and "ab" is not looked up.
        for (int n = first; n >= 1; --n)
        {
            if (buffer.size() - position < static_cast<std::size_t>(n))
                continue;
            // Picks the shortest run of whole characters with at least n bytes, so a lookup does
            // not split a character. For two two-byte characters, n = 3 picks 4 bytes while n = 2
            // and n = 1 pick 2.
            const auto pick = std::find_if(ends.begin(), ends.end(),
                                           [n](const auto& pair) { return pair.first >= static_cast<std::size_t>(n); });
            if (pick == ends.end() || pick->first > 80)
                continue;
            const auto hit = filter.entries.find(key.substr(0, pick->first));
            if (hit == filter.entries.end())
                continue;
            const int kind = hit->second.kind;
            const std::string word = buffer.substr(position, pick->first);
            const std::size_t end = pick->second;
            // The advance is set before the kind is judged. A character-name word that is not to
            // be reported changes nothing, but the scan still skips it whole and tries no shorter
            // word at this position.
            advance = end - position;
            if ((kind & 1) != 0)
            {
                // The text shrinks to the offending word alone, so "the EvilOne came" gives
                // "EvilOne".
                buffer = word;
                result.kind = 1;
            }
            else if ((kind & 4) != 0 && reportNameWords)
            {
                buffer = word;
                result.kind = 4;
            }
            else if ((kind & 2) != 0 && replace)
            {
                const std::string& replacement = hit->second.replacement;
                const std::string rest = buffer.substr(end);
                if (position + replacement.size() + rest.size() < kWordFilterTextLimit)
                {
                    buffer = buffer.substr(0, position) + replacement + rest;
                    // Setting a kind ends the scan below, so one call replaces at most one word
                    // and a second hit stays in the text.
                    result.kind = 2;
                    advance = replacement.size();
                }
                else
                {
                    buffer = buffer.substr(0, position) + rest; // too long to replace: the word goes
                    // The rest has moved up to the same position, so the scan goes on there with
                    // kind still 0. It cannot run forever, because each such removal shortens the
                    // buffer.
                    advance = 0;
                }
            }
            else if ((kind & 2) != 0)
            {
                buffer = word;
                result.kind = 2;
            }
            break;
        }
        position += advance;
        // After a reported hit the buffer may be shorter than the position, so the loop has to
        // end. Otherwise this test guarantees that the position is inside the buffer when the next
        // pass reads it.
        if (result.kind != 0 || position >= buffer.size())
            break;
    }
    result.text = std::move(buffer);
    return result;
}

} // namespace native
