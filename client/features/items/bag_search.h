#pragma once
// The bag window's search box: the typed query and which of the 144 inventory cells it hides.
// The hidden flags are worked out again only when the query, the mirror's revision or the marks
// changed since the last time.

#include "client/net/inventory_marks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace native
{

// Trims spaces (code 32 only) at both ends and lower-cases every character.
std::u16string NormalizeSearchText(std::u16string_view text);

// What the search compares of one item.
struct SearchItemFacts
{
    std::u16string name; // lower-cased; empty without a definition
    bool isNew = false, locked = false, favorite = false, junk = false, skin = false;
};

class InventorySearch
{
  public:
    static constexpr std::size_t kMaximumLength = 24;

    // A backspace removes the last character; a character above 31 is added while the query is
    // shorter than 24 characters.
    void typeCharacter(char16_t character);
    const std::u16string& query() const { return query_; }
    // The option was switched off: the query is emptied (and the marks worked out again).
    void clear();
    // An empty query matches; "new", "locked", "favorite", "junk", "skin", "weapon skin" and
    // "cosmetic" match items so marked; otherwise the name must contain the query.
    static bool matches(const std::u16string& normalized, const SearchItemFacts& item);
    bool needsRefresh(const AuthoritativeInventory& inventory, const InventoryMarks& marks) const;
    // Works the hidden flags out again (names by item key, lower-cased).
    void refresh(const AuthoritativeInventory& inventory, const InventoryMarks& marks,
                 const std::function<std::u16string(std::uint16_t)>& itemName);
    bool hidden(std::size_t group, std::size_t slot) const
    {
        return hidden_[group * AuthoritativeInventory::kSlotsPerGroup + slot];
    }

  private:
    std::u16string query_;
    std::u16string normalized_;
    bool dirty_ = true;
    std::uint64_t revision_ = ~std::uint64_t(0);
    std::array<bool, InventoryMarks::kCount> isNew_{}, locked_{}, favorite_{}, junk_{};
    std::array<bool, InventoryMarks::kCount> hidden_{};
};

} // namespace native
