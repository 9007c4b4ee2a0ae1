#pragma once
// The gambling house's two card games (nine cards on a 3 x 3 grid, and the double-up), their
// timers, texts and sounds, the in-scene fade, the dealer's motion, and the camera around the
// card table. The server decides every outcome; the games send the button presses and play
// out what the replies say. Everything runs on the main thread.

#include "client/features/shop/gambling_messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace native
{

inline constexpr std::uint32_t kGamblingReplyWaitMs = 30000;
inline constexpr std::array<float, 3> kGamblingTablePoint{14.35f, 0.45f, 13.4f};

// One dealer model's nine actions: frame counts and whether each is present.
struct DealerClips
{
    bool valid = false;
    std::array<std::uint32_t, 9> frames{};
    std::array<bool, 9> present{};
};

struct DealerMotion
{
    std::vector<DealerClips> entries;
    std::int32_t entry = -1;
    std::int32_t action = 6; // 6 rests
    float frame = 0;
    std::int32_t pending = -1; // the action asked for, -1 none
    float changeTicks = 0;
    std::int32_t stateWord = 0, previousStateWord = 0;
    bool randomGesture = false;
    std::uint32_t checkTick = 0;
};

struct DealerPose
{
    std::int32_t entry = -1, action = 0;
    float frame = 0;
    std::int32_t pending = -1;
    bool valid = false;
};

using GamblingRandom = std::function<std::int32_t()>;

void BuildDealerMotion(DealerMotion& motion, std::uint32_t tick, const GamblingRandom& random);
void SelectDealerReaction(DealerMotion& motion, std::int32_t index);
void StepDealerMotion(DealerMotion& motion, float dt, std::uint32_t tick, const GamblingRandom& random);
DealerPose DealerRestState(DealerMotion& motion);

struct GamblingCard
{
    std::int32_t value = 0;
    bool faceUp = false;
    bool flipRequested = false;
    bool flipping = false;
    float angle = 3.14159265f;
    float targetAngle = 0;
};

struct ShownCard
{
    std::int32_t value = 0;
    bool shown = false;
};

struct GamblingGame
{
    std::uint8_t mode = 1; // 1 nine cards, 0 double-up
    std::int32_t tableIndex = 0;
    std::uint8_t country = 0;
    std::int32_t amount = 0;
    std::int32_t lastBet = 0;
    std::int32_t stake = 0;
    std::array<bool, 8> lineOn{};
    std::array<bool, 8> lineWon{};
    std::int32_t lineCount = -1;
    std::uint32_t money = 0;
    std::int32_t payout = 0;
    std::uint32_t moneyTarget = 0; // as unsigned as the money it counts towards
    std::int32_t step = 0;
    std::int32_t phase = 0;
    float timer = 0, coinTimer = 0;
    bool switchRequested = false;
    std::int32_t revealIndex = 0;
    std::array<std::int32_t, 9> revealOrder{0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::uint32_t requestTick = 0;
    bool gameOver = false, aborted = false;
    bool win = false;
    bool clearBet = false;
    std::int32_t doubleCount = 0;
    bool guessWon = false;
    std::int32_t dealerCard = 0;
    ShownCard playerCardShown, dealerCardShown;
    std::array<std::int32_t, 2> panelOrigin{};
    bool panelShown = true;
    bool panelLocked = false;
    std::array<GamblingCard, 9> cards{};
    std::array<bool, 5> nineButtons{true, false, false, false, true};
    std::array<bool, 4> doubleButtons{true, true, true, true};
    std::uint16_t messageId = 9014;
    std::int32_t fadeRequest = 0; // -1 none, 0 fade in, 1 fade out
    bool fading = false, fadeUp = false;
    float fadeValue = 0;
    float panelAlpha = 1.0f;
    bool winShown = false;
    bool cameraGliding = false;
    bool delayPending = false;
    bool cardSoundsOn = true;
    DealerMotion dealerMotion;
};

// The camera around the card table.
struct GamblingCamera
{
    std::array<float, 3> lookAt{}, eyeGoal{}, eye{}, eyeInput{}, glideTarget{};
};

struct GamblingCameraInput
{
    float dt = 0;
    std::int32_t wheel = 0;
    std::int32_t dragX = 0, dragY = 0;
    bool middleClick = false;
    bool rightHeld = false;
    bool up = false, down = false, left = false, right = false;
    bool invertPitch = false;
};

GamblingCamera MakeGamblingCamera(float heightOffset);
void KeepCameraDistance(std::array<float, 3>& eye, const std::array<float, 3>& point);
void UpdateGamblingCamera(const GamblingGame& game, GamblingCamera& camera, const std::array<float, 3>& point,
                          const GamblingCameraInput& input);
// One step of the glide after a double-up win; false once it has arrived.
bool GlideGamblingCamera(GamblingGame& game, GamblingCamera& camera, float dt);

struct GamblingGameInput
{
    float dt = 0;
    std::uint32_t tick = 0;
    std::int32_t nineButton = -1;
    std::int32_t doubleButton = -1;
    bool togglePanel = false;
    bool closeBox = false;
    std::int32_t promptAnswer = 0; // 1 yes, 2 no
    GamblingRandom random;
};

struct GamblingGameOutput
{
    std::vector<WorldPacket> requests;
    std::vector<std::int32_t> sounds;  // 0-6: interface sounds 65-71
    std::vector<std::int32_t> effects; // effect sequences spawned at the player
    bool fadeOutWithGameOver = false;
    bool fadeDone = false;
};

// The dealer model and its height for a table (0-6) and the player's country (0 or 1); an
// empty name above table 6.
struct DealerModel
{
    const char* name = "";
    float heightOffset = 0;
};
DealerModel DealerModelForTable(std::int32_t table, std::uint8_t country);

// The card sounds' file names and voices (n 0-6).
const char* GamblingCardSoundName(std::int32_t n);
std::uint32_t GamblingCardSoundVoices(std::int32_t n);

// Which three cards each pay line joins.
inline constexpr std::array<std::array<std::int32_t, 3>, 8> kPayLines{{
    {3, 4, 5}, {0, 1, 2}, {6, 7, 8}, {2, 4, 6}, {0, 4, 8}, {2, 5, 8}, {1, 4, 7}, {0, 3, 6}}};

void InitGamblingGame(GamblingGame& game, std::int32_t table, std::uint8_t country, std::int32_t stake,
                      std::uint32_t money, std::int32_t screenWidth, std::int32_t screenHeight);
// One frame: 1 the visit goes on, 2 it ends (leave), 3 it ends through the delay prompt.
std::int32_t StepGamblingGame(GamblingGame& game, GamblingReply& reply, GamblingCamera& camera,
                              const GamblingGameInput& input, GamblingGameOutput& output);
float StepGamblingFade(GamblingGame& game, float dt, GamblingGameOutput& output);

} // namespace native
