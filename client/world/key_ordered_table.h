#pragma once
// A table of values by key, kept in key order in one block of memory: the entries of a table
// that every frame walks and looks up lie side by side, so a walk reads the next entry where a
// node-based map would chase a pointer to wherever the heap put it. Adding or dropping an entry
// moves those after it, which suits tables that change far less often than they are read.
//
// It offers the part of std::map its users need, with the same meaning: iteration in ascending
// key order, find, lower_bound, at, contains, operator[], erase and clear. An entry is a
// std::pair<Key, Value>; iterators and references to entries are not kept across an insertion
// or an erasure.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace native
{

template <class Key, class Value> class KeyOrderedTable
{
  public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using size_type = std::size_t;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    bool empty() const { return entries_.empty(); }
    size_type size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    iterator lower_bound(const Key& key)
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key, KeyBefore{});
    }
    const_iterator lower_bound(const Key& key) const
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key, KeyBefore{});
    }
    iterator find(const Key& key)
    {
        const iterator at = lower_bound(key);
        return at != entries_.end() && !(key < at->first) ? at : entries_.end();
    }
    const_iterator find(const Key& key) const
    {
        const const_iterator at = lower_bound(key);
        return at != entries_.end() && !(key < at->first) ? at : entries_.end();
    }
    bool contains(const Key& key) const { return find(key) != entries_.end(); }
    size_type count(const Key& key) const { return contains(key) ? 1 : 0; }

    Value& at(const Key& key)
    {
        const iterator found = find(key);
        if (found == entries_.end())
            throw std::out_of_range("KeyOrderedTable::at: no entry of the key");
        return found->second;
    }
    const Value& at(const Key& key) const
    {
        const const_iterator found = find(key);
        if (found == entries_.end())
            throw std::out_of_range("KeyOrderedTable::at: no entry of the key");
        return found->second;
    }
    // The key's value, a default one added first where the table has none.
    Value& operator[](const Key& key)
    {
        iterator at = lower_bound(key);
        if (at == entries_.end() || key < at->first)
            at = entries_.emplace(at, key, Value{});
        return at->second;
    }

    // Sets the key's value, `at` being a hint: the first entry after the key, as a walk in key
    // order has it at hand (a wrong hint costs a search). The entry set.
    iterator insert(const_iterator at, const Key& key, Value value)
    {
        const bool after = at == entries_.begin() || std::prev(at)->first < key;
        const bool before = at == entries_.end() || key < at->first;
        if (!after || !before)
        {
            const iterator found = lower_bound(key);
            if (found != entries_.end() && !(key < found->first))
            {
                found->second = std::move(value);
                return found;
            }
            at = found;
        }
        return entries_.emplace(at, key, std::move(value));
    }
    iterator erase(const_iterator at) { return entries_.erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }
    size_type erase(const Key& key)
    {
        const iterator found = find(key);
        if (found == entries_.end())
            return 0;
        entries_.erase(found);
        return 1;
    }

  private:
    struct KeyBefore
    {
        bool operator()(const value_type& entry, const Key& key) const { return entry.first < key; }
    };

    std::vector<value_type> entries_;
};

} // namespace native
