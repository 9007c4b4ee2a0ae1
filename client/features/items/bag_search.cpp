/*
 * Filters the bag cells by a typed query. Typed characters change query_ and set dirty_;
 * needsRefresh looks at that flag, the inventory revision and the copied marks, and refresh then
 * rebuilds hidden_ for each cell. A caller must refresh before it reads hidden, or it gets the
 * flags of the last query.
 */
#include "client/features/items/bag_search.h"

#include "client/features/items/item_icons.h"
#include "client/ui/hud/guild_services.h"

namespace native
{

std::u16string NormalizeSearchText(std::u16string_view text)
{
    // Text of nothing but spaces has no first character to keep; leaving here also keeps npos out
    // of the length sum below.
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(u' ');
    return LowercaseWide(text.substr(first, last - first + 1));
}

void InventorySearch::clear()
{
    ClearTextInput(query_, dirty_);
}

void InventorySearch::typeCharacter(char16_t character)
{
    // A backspace on an empty query or a character past the limit changes nothing, and comparing
    // with the old text spares a refresh then.
    const std::u16string before = query_;
    if (character == 8)
    {
        if (!query_.empty())
            query_.pop_back();
    }
    else if (character > 31 && query_.size() < kMaximumLength)
    {
        query_ += character;
    }
    if (query_ != before)
        dirty_ = true;
}

bool InventorySearch::matches(const std::u16string& normalized, const SearchItemFacts& item)
{
    if (normalized.empty())
        return true;
    // A keyword counts only as the whole query, and one that misses its flag falls through to the
    // name, so "junk" also finds a rusty junk sword.
    if ((normalized == u"new" && item.isNew) || (normalized == u"locked" && item.locked) ||
        (normalized == u"favorite" && item.favorite) || (normalized == u"junk" && item.junk) ||
        ((normalized == u"skin" || normalized == u"weapon skin" || normalized == u"cosmetic") && item.skin))
        return true;
    return item.name.find(normalized) != std::u16string::npos;
}

bool InventorySearch::needsRefresh(const AuthoritativeInventory& inventory, const InventoryMarks& marks) const
{
    return dirty_ || inventory.revision != revision_ || marks.isNew != isNew_ || marks.locked != locked_ ||
           marks.favorite != favorite_ || marks.junk != junk_;
}

void InventorySearch::refresh(const AuthoritativeInventory& inventory, const InventoryMarks& marks,
                              const std::function<std::u16string(std::uint16_t)>& itemName)
{
    normalized_ = NormalizeSearchText(query_);
    revision_ = inventory.revision;
    isNew_ = marks.isNew;
    locked_ = marks.locked;
    favorite_ = marks.favorite;
    junk_ = marks.junk;
    dirty_ = false;
    for (std::size_t group = 0; group < AuthoritativeInventory::kGroupCount; ++group)
        for (std::size_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
        {
            // Marks and hidden flags are flat arrays: group 1, slot 1 is cell 25 at 24 slots a
            // group.
            const std::size_t i = group * AuthoritativeInventory::kSlotsPerGroup + slot;
            const InventoryItem& item = inventory.at(group, slot);
            if (!item.occupied || normalized_.empty())
            {
                hidden_[i] = false;
                continue;
            }
            SearchItemFacts facts;
            facts.name = LowercaseWide(itemName(item.key()));
            facts.isNew = marks.isNew[i];
            facts.locked = marks.locked[i];
            facts.favorite = marks.favorite[i];
            facts.junk = marks.junk[i];
            facts.skin = item.type == 151 || item.type == 152;
            hidden_[i] = !matches(normalized_, facts);
        }
}

} // namespace native
