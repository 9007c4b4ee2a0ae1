#pragma once
// The party step of the world tick: it tells the player what the party frames did (the notices
// the receive worker queued with the party record), and asks the player about other players'
// duel, party and trade invitations one at a time through the world's confirm prompt. An
// invitation waits while any other box is open; nothing the worker queued is dropped.

#include "client/world/world_state.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace native
{

struct ConfirmPromptContext;

struct PartyStepHooks
{
    // A message-table line on a chat channel, its first "<p>" replaced by the name when given.
    std::function<void(std::uint32_t id, int channel, const std::optional<std::string>& name)> chat;
    std::function<std::string(std::uint32_t id)> messageText;
    std::function<void(std::int32_t slot)> uiSound;
    std::function<bool()> modalOpen;
    std::function<bool(const std::u16string&)> showPrompt; // false when another box came first
    std::function<void()> closePlayerMenu;
};

// What the session log says about the party: member count, leader and each member's HP.
std::string PartyRosterSummary(const Party& party);

class PartyStep
{
  public:
    std::deque<WorldSocialRequest> requests; // waiting for the prompt, oldest first
    std::optional<WorldSocialRequest> pending; // the one the open prompt asks about
    std::string rosterSummary; // the last summary logged
    std::uint64_t noticesShown = 0;

    // Once per frame from the world tick.
    void process(WorldState& state, const PartyStepHooks& hooks);
    // The prompt for the oldest waiting invitation, when no box is up.
    void promptNext(WorldState& state, const PartyStepHooks& hooks);
    // The prompt was answered: the answer's context for the pending invitation, which is taken.
    // False when no invitation was pending.
    bool takePending(ConfirmPromptContext& context, std::uint32_t ownId);
    // The prompt went with the world (a map transfer): the invitation is forgotten.
    void promptClosed() { pending.reset(); }

  private:
    // The room the frame's notices and requests are taken into.
    std::deque<PartyNotice> noticeRoom_;
    std::deque<WorldSocialRequest> requestRoom_;
};

} // namespace native
