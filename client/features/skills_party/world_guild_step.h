#pragma once
// The guild step of the world tick: it takes the guild frames the receive worker queued, runs
// them through the guild model (storage moves under the world mutex, since they write the
// inventory), shows what each result asks for and asks the guild's questions through the
// world's confirm prompt: a question waits while another box is open and is refused by itself
// when its countdown runs out.

#include "client/world/guild_model.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct WorldState;

// The guild's questions go through the world's one confirm prompt as kind 4 (a timed guild
// request); its answer's frame is made by the prompt from the shown sub-kind.
inline constexpr std::int32_t kGuildPromptKind = 4;

// What the guild step needs of the rest of the client.
struct GuildStepHooks
{
    std::function<void(std::uint32_t id, int channel, const std::vector<std::pair<std::string, std::string>>&)> chat;
    std::function<std::string(std::uint32_t id)> messageText;
    std::function<std::optional<std::string>(std::uint16_t item)> itemName;
    std::function<void(std::int32_t slot)> uiSound;
    std::function<void()> celebrate; // effect 37 on the own character, where effects exist
    // The confirm prompt: whether any modal box is up, whether the prompt asks the guild's
    // question, opening it (false when another box came first), its text as the countdown
    // runs, the refusal when the countdown ends, and closing it when the server ends it.
    std::function<bool()> modalOpen;
    std::function<bool()> guildPromptShown;
    std::function<bool(const std::u16string&)> showPrompt;
    std::function<void(const std::u16string&)> setPromptText;
    std::function<void()> refusePrompt;
    std::function<void()> closePrompt;
    // Every guild frame once the guild record has taken it (the guild house windows follow it).
    std::function<void(std::uint16_t opcode)> frameApplied;
};

class GuildStep
{
  public:
    GuildModel model;
    std::uint8_t pendingSubKind = 0;
    std::uint8_t shownSubKind = 0;
    float countdown = 0.0f;
    std::uint64_t framesApplied = 0;
    std::uint64_t framesFailed = 0;

    // Once per frame with the step time (the frame time clamped to 0.1 s).
    void process(WorldState& state, float step, const GuildStepHooks& hooks);
    void applyResult(WorldState& state, const GuildUpdateResult& result, const GuildStepHooks& hooks);
    std::u16string promptText(const GuildStepHooks& hooks) const;
    // The confirm prompt answered the guild's question (or it went with the world).
    void promptClosed() { shownSubKind = 0; }

  private:
    std::u16string promptTextFor(std::uint8_t subKind, float secondsLeft, const GuildStepHooks& hooks) const;

    std::deque<WorldPacket> packetRoom_; // the room the frame's packets are taken into
};

} // namespace native
