#include "client/data/tables/character_name_words.h"

#include "client/data/game_data.h"
#include "client/data/tables/cooked_document.h"
#include "client/foundation/cooked_json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace native
{

namespace
{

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

bool IsNameWordBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<std::string> ReadCookedNameWords(std::span<const std::uint8_t> bytes)
{
    const nlohmann::json document = OpenCookedDocument(bytes, kWordFilterFormat);
    std::vector<std::string> words;
    ReadCookedMembers(kWordFilterFormat,
                      [&]
                      {
                          const nlohmann::json& names = document.at("creationNames");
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
    bool inSection = false;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (const std::size_t comment = raw.find("//"); comment != std::string_view::npos)
            raw = raw.substr(0, comment);
        std::string line;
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
        if (!inSection || line.front() == '<')
            continue;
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
    // The size is asked before the read, so an oversized file is never held in memory.
    if (gameData.size(paths.front()) > kCharacterNameWordListLimit)
        throw std::runtime_error("Original character-name filter has an invalid extent");
    std::vector<std::uint8_t> bytes = gameData.read(paths.front());
    if (bytes.size() > kCharacterNameWordListLimit)
        throw std::runtime_error("Original character-name filter has an invalid extent");
    std::vector<std::string> words = ReadCharacterNameWordList(bytes);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return words;
}

} // namespace native
