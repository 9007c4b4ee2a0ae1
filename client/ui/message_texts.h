#pragma once
// The player-facing message texts as game text. The world's message table is UTF-16, but the
// in-world windows work in the game code page, so the application keeps a converted copy that
// is replaced at every world entry and answers lookups from it.

#include "client/data/cooked/cooked_messages.h"

#include <cstdint>
#include <map>
#include <string>

namespace native
{

class ClientMessageMap
{
  public:
    // The stored text, or "GetMsg Error <id>" for an id the map lacks (also before the first
    // world entry). The caller owns the copy.
    std::string messageText(std::uint32_t id) const;

    // Replaces the whole content with the entered scene's table, converted to game text.
    void refill(const MessageTable& table);

    std::size_t size() const { return texts_.size(); }

  private:
    std::map<std::uint32_t, std::string> texts_;
};

// The message id of a map's name; 0 when the map has none (also for every number above 85).
std::uint32_t MapNameMessageId(std::uint32_t mapNumber);

// The message id of a class name: the first set for the Varrow races, the second for the
// Rovov ez Ozur's (race above 1); 0 for a class above 5.
std::uint32_t ClassNameMessageId(bool secondSet, std::uint32_t classId);

// The message id of a requirement (the character screens' mode) name: 470 + code.
std::uint32_t RequirementNameMessageId(std::uint8_t code);

} // namespace native
