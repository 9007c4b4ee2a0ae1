#pragma once
// The per-frame lists the nameplates show over characters (titles, GM tags, speech bubbles), the
// name of an actor by its id, and the client-side effects GM commands ask for. Main thread only;
// the world state is read under its mutex.

#include "client/features/chat/chat_state.h"
#include "client/world/nearby_players.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct ActorLabel
{
    std::uint32_t actorId = 0;
    bool own = false;
    std::u16string text;
    std::uint32_t colour = 0; // ARGB
};

struct ActorBubble
{
    std::uint32_t actorId = 0;
    bool own = false;
    std::u16string text;
};

// Appends the title of the cosmetic catalogue's title entry with that number; nothing for a
// number that names no title.
void AddTitleLabel(std::vector<ActorLabel>& labels, std::uint32_t actorId, bool own, std::uint16_t titleNumber);
// Appends the tag drawn opaque, or in the default gold when its colour is 0.
void AddTagLabel(std::vector<ActorLabel>& labels, std::uint32_t actorId, bool own, const PlayerGmTag& tag);
std::uint32_t GmTagDrawnColour(std::uint32_t colour);
// The bytes of a 21-byte name field up to its first NUL.
std::string CharacterNameText(const std::array<char, 21>& field);

// The own character's entry first, then the nearby players' in id order; empty without a world.
std::vector<ActorLabel> BuildTitleList(const ChatContext& context);
std::vector<ActorLabel> BuildGmTagList(const ChatContext& context);
// The title and GM-tag lists kept from frame to frame: each is built again only when what it
// reads changed (the nearby characters' label revision, the own character's id, title or tag),
// and is the same list BuildTitleList and BuildGmTagList give.
class ActorLabelCache
{
  public:
    const std::vector<ActorLabel>& titles(const ChatContext& context);
    const std::vector<ActorLabel>& gmTags(const ChatContext& context);

  private:
    struct Inputs
    {
        bool world = false;
        std::uint64_t nearbyRevision = 0;
        std::uint32_t ownId = 0;
        std::uint16_t ownTitle = 0;
        bool ownTagged = false;
        std::string ownTagText;
        std::uint32_t ownTagColour = 0;
        bool operator==(const Inputs&) const = default;
    };
    struct List
    {
        std::optional<Inputs> builtFrom;
        std::vector<ActorLabel> labels;
    };
    // Whether the list was built from these inputs; when not, they become its inputs.
    static bool current(List& list, const ChatContext& context);
    List titles_;
    List gmTags_;
};

// Empty outside the world interface, and while the options exist with "Word balloons" off.
std::vector<ActorBubble> BuildSpeechBubbleList(const ChatState& chat, const ChatContext& context,
                                               bool worldInterfaceActive);
// A nearby character's name, or the own name while the own character is loaded.
std::optional<std::string> ActorNameById(const ChatContext& context, std::uint32_t id);

// What a GM command asks of the client: 2 keep the pose for the shown item level, 5 the camera
// limit, 6 and 7 the fog start and end, 9 the cooldown-reset mode, 10 clear the cooldowns, 13 ask
// the server to kill the monsters within a radius.
struct GmClientAction
{
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
    std::int32_t number = 0;
};

// The parts of the client the actions reach that the chat does not own; an empty one is a part
// that does not exist (no world renderer: the fog stays).
struct GmClientEffects
{
    std::function<void(std::uint8_t level)> keepItemLevelPose;
    std::function<void(bool on)> cameraLimit;
    std::function<void(float distance)> fogStart;
    std::function<void(float distance)> fogEnd;
};

void ApplyGmClientAction(ChatState& chat, const ChatContext& context, const GmClientEffects& effects,
                         const GmClientAction& action);

// A nearby monster as the GM commands read it (the world state's NearbyMonsterRecord is the
// worker's selection view; this is the GM commands' copy of one monster).
struct GmMonsterRecord
{
    bool found = false;
    std::uint32_t id = 0;
    std::uint16_t type = 0;
    std::uint32_t hitPoints = 0;
    std::uint32_t maximumHitPoints = 0;
    std::array<float, 3> position{};
    std::optional<std::array<float, 3>> moveTarget;
    // The way its drawn model faces, and the way it is turning to (the world's figures).
    std::array<float, 3> direction{};
    std::optional<std::array<float, 3>> turnDirection;
    std::uint32_t action = 0; // the motion the server last asked of it
    bool dead = false;
};
GmMonsterRecord FindGmMonsterRecord(const ChatContext& context, std::uint32_t id);

} // namespace native
