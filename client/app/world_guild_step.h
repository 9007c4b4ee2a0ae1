#pragma once
// The guild step of the world tick: it takes the guild frames the receive worker queued, runs
// them through the guild model (storage moves under the world mutex, since they write the
// inventory), shows what each result asks for and keeps the guild's yes/no prompt, which waits
// while another prompt is open and refuses by itself when its countdown runs out.

#include "client/world/guild_model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct WorldState;

// The one modal yes/no prompt of the world: its kind (0 none), its text and the modal
// state (17 while a confirm prompt is open).
struct ConfirmPrompt
{
    std::int32_t kind = 0;
    std::u16string text;
    std::int32_t modalState = 0;
};
inline constexpr std::int32_t kConfirmModalState = 17;
inline constexpr std::int32_t kGuildPromptKind = 4;

// What the guild step needs of the rest of the client.
struct GuildStepHooks
{
    std::function<void(std::uint32_t id, int channel, const std::vector<std::pair<std::string, std::string>>&)> chat;
    std::function<std::string(std::uint32_t id)> messageText;
    std::function<std::optional<std::string>(std::uint16_t item)> itemName;
    std::function<void(std::int32_t slot)> uiSound;
    std::function<void(const WorldPacket&)> send;
    std::function<void()> celebrate; // effect 37 on the own character, where effects exist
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
    void process(WorldState& state, ConfirmPrompt& prompt, float step, const GuildStepHooks& hooks);
    void applyResult(WorldState& state, ConfirmPrompt& prompt, const GuildUpdateResult& result,
                     const GuildStepHooks& hooks);
    std::u16string promptText(const GuildStepHooks& hooks) const;
    // The player's answer to the guild prompt (1 yes, 0 no); closes it.
    void answer(ConfirmPrompt& prompt, std::uint8_t answer, const GuildStepHooks& hooks);
};

} // namespace native
