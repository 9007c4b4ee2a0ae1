#pragma once
// The client's early check of a character name, run before a creation or rename request
// leaves the client. The server has the final word; a refusal here is data the screens
// show through the message table.

#include "client/data/tables/character_name_words.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::int32_t kNameMessageLength = 5039;
inline constexpr std::int32_t kNameMessageCharacters = 5040;
inline constexpr std::int32_t kNameMessageReserved = 5042;
inline constexpr std::int32_t kNameMessageFiltered = 5043;

inline constexpr std::size_t kNameMinBytes = 3;
inline constexpr std::size_t kNameMaxBytes = 20;

// What the word filter said about a text: kind 0 is clean, every other kind a refusal.
struct WordFilterVerdict
{
    std::int32_t kind = 0;
    std::string text; // the filter's text, shown for kind 4
};

// The loaded word filter and its allowed-character classes, owned by the chat services.
class NameWordFilter
{
  public:
    virtual ~NameWordFilter() = default;
    virtual bool IsAllowedNameText(std::string_view bytes) const = 0;
    virtual WordFilterVerdict CheckWordFilter(std::string_view bytes) const = 0;
};

// The game's word list (filter.txt) as the name check's filter: the allowed characters are the
// plain name characters; a name holding a listed word, in any ASCII letter case, is refused
// with kind 4 and the name with each listed word masked by '*' (at most 259 bytes).
class WordListFilter final : public NameWordFilter
{
  public:
    explicit WordListFilter(std::vector<std::string> words);
    bool IsAllowedNameText(std::string_view bytes) const override;
    WordFilterVerdict CheckWordFilter(std::string_view bytes) const override;
    std::size_t size() const { return words_.size(); }

  private:
    std::vector<std::string> words_; // lower case, none empty
};

// The game's word filter (filter.txt in either form) as the name check's filter: a word of the
// ban or filter section refuses a name as reserved (kind 1 or 2), a word of the char section
// with the word as it stands in the name (kind 4).
class LoadedNameWordFilter final : public NameWordFilter
{
  public:
    explicit LoadedNameWordFilter(WordFilter filter) : filter_(std::move(filter)) {}
    bool IsAllowedNameText(std::string_view bytes) const override;
    WordFilterVerdict CheckWordFilter(std::string_view bytes) const override;
    std::size_t size() const { return filter_.entries.size(); }

  private:
    WordFilter filter_;
};

struct NameCheckResult
{
    std::int32_t message = 0;
    std::optional<std::string> text;
    bool refused = false;
};

// The bytes a creation or rename request sends for a typed name.
std::string EncodeCharacterName(std::u16string_view name);

// The reserved staff marker, found in any letter case and under combining accents.
bool ContainsGmMarker(std::string_view bytes);

// The allowed name bytes when no game code page is configured.
bool IsPlainAllowedNameText(std::string_view bytes);

// Creation checks with reservedCheck on, a rename with it off; a staff account skips the
// reserved marker and the word filter but never the length and character rules.
NameCheckResult CheckCharacterName(std::u16string_view name, const NameWordFilter& filter, bool gmAccount,
                                   bool reservedCheck);

} // namespace native
