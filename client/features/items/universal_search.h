#pragma once
// The universal search (Ctrl+Space in the world): one sorted index of the names of items,
// monsters, NPCs and maps, matched by what the player types, case ignored.

#include "client/ui/snapshot/hud_windows_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

enum UniversalSearchKind : std::uint8_t
{
    kSearchItem = 0,
    kSearchMonster = 1,
    kSearchNpc = 2,
    kSearchMap = 3,
};

struct UniversalSearchEntry
{
    std::uint8_t kind = 0;
    std::uint16_t id = 0; // items: type << 8 | typeId; maps: the map number; else 0
    std::u16string name;
    std::u16string lowerName;
};

class UniversalSearchIndex
{
  public:
    // Names that are empty are skipped.
    void add(std::uint8_t kind, std::uint16_t id, std::u16string name);
    // Sorts by kind, lower-cased name and id, and keeps one entry per kind and name.
    void finish();
    // Names beginning with the query first, then names holding it later; at most limit.
    std::vector<const UniversalSearchEntry*> find(std::u16string_view query, std::size_t limit) const;
    const std::vector<UniversalSearchEntry>& entries() const { return entries_; }

  private:
    std::vector<UniversalSearchEntry> entries_;
};

// "Item", "Monster", "NPC", any other "Map".
std::u16string_view UniversalSearchKindName(std::uint8_t kind);

inline constexpr std::size_t kUniversalSearchQueryLimit = 40;
inline constexpr std::size_t kUniversalSearchResults = 12;

// The box's state and its keys.
struct UniversalSearchState
{
    bool enabled = true; // the option
    bool open = false;
    bool indexBuilt = false;
    std::int32_t selection = 0;
    std::u16string query;
    UniversalSearchIndex index;
};

// What a key message asks of the box's owner.
struct UniversalSearchKeyResult
{
    bool consumed = false;
    bool buildIndex = false;     // the box opened: build the index when not yet built
    bool translate = false;      // hand the key to the character translation
    const UniversalSearchEntry* chosen = nullptr; // Enter on a result
};
inline constexpr std::uint32_t kSearchKeyDown = 0x0100;
inline constexpr std::uint32_t kSearchKeyUp = 0x0101;
inline constexpr std::uint32_t kSearchChar = 0x0102;
// message: the window message; key: its wParam; keyData: its lParam; control: Ctrl held.
UniversalSearchKeyResult UniversalSearchKey(UniversalSearchState& state, std::uint32_t message, std::uint32_t key,
                                            std::uint32_t keyData, bool control);

// The box's view for the frame: nothing unless it is open in a world; else the query, the line
// telling what is not searched, the selection and up to twelve matches, each with its kind and
// what Enter does (a map travels, an item the bags hold is shown in its bag).
HudSearchView BuildHudSearchView(const UniversalSearchState& state, bool worldExists,
                                 const std::function<bool(std::uint16_t itemKey)>& itemInBags);

} // namespace native
