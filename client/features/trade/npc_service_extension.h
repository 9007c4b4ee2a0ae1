#pragma once
// The NPC services that live above the trade state (quests, gatekeepers, the store, the
// blacksmith): the trade state offers them the dialog's actions, input, replies and prompt
// answers it does not run itself, and tells them when the service windows close.

#include "client/data/cooked/table_records.h"
#include "client/net/frames.h"

#include <cstdint>

namespace native
{

class NpcServiceExtension
{
  public:
    virtual ~NpcServiceExtension() = default;
    // The dialog's action letter of a service window ('f', 'g', 'k'); true when it opened one.
    virtual bool runNpcAction(char letter) = 0;
    // An option of the NPC's dialog list the trade state has no window for ('|', '}'); true
    // when a window opened.
    virtual bool runDialogOption(char code)
    {
        (void)code;
        return false;
    }
    // The quest button; true when the interaction goes on (a window opened or a request left).
    virtual bool runQuestButton() = 0;
    virtual bool questButtonEnabled(const NpcRecord& npc) = 0;
    // Input ahead of the dialog window: true when taken.
    virtual bool mouseDown(std::int32_t x, std::int32_t y) = 0;
    virtual bool mouseUp(std::int32_t x, std::int32_t y) = 0;
    virtual bool mouseMove(std::int32_t x, std::int32_t y) = 0;
    virtual bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) = 0;
    // Whether one of its windows is open without an NPC's service (one opened from the bags).
    virtual bool windowsOpen() const { return false; }
    // Whether the point lies on one of its open windows (where a press is theirs and no window
    // drawn under them gets it).
    virtual bool covers(std::int32_t x, std::int32_t y) const
    {
        (void)x, (void)y;
        return false;
    }
    // Every NPC reply after the trade state's own handling of it.
    virtual void npcReply(const WorldPacket& packet) = 0;
    // A prompt kind the trade state does not answer itself; true when taken.
    virtual bool answerPrompt(std::int32_t kind, bool yes) = 0;
    virtual void serviceWindowsClosed() = 0;
    // An OK of the quantity popup for a purpose the trade state does not run; true when taken.
    virtual bool quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity)
    {
        (void)purpose, (void)itemAddress, (void)quantity;
        return false;
    }
};

// The quest window's say in the interaction: it decides what walking away does while it shows a
// quest, and it closes with the interaction.
class NpcDialogWatcher
{
  public:
    virtual ~NpcDialogWatcher() = default;
    // The player walked out of reach: true keeps the interaction open.
    virtual bool keepDialogOnWalkAway() = 0;
    virtual void npcDialogClosed() = 0;
};

} // namespace native
