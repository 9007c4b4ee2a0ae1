#pragma once
// The small computations the frame's interface snapshot is built from: splash and dim fades,
// the rotating loading notice and the loading captions, the target's hit-point, range and level
// texts and colours, and the target's effect icons.

#include "client/foundation/client_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct StartupSplash
{
    bool phase = false; // the splash picture is up
    bool done = false;  // the main loop may end the splash
    float alpha = 0.0f;
};

// Throws "Invalid startup elapsed time" for a negative or non-finite time.
StartupSplash StartupSplashFade(bool ep64Profile, double seconds);

// The front end's full-screen dim after the given seconds: 0..0.8.
float FrontEndDim(double seconds);

// The rotating line of the loading notice: the client's built-in notice split into lines, one
// picked at random and replaced by another at most every two seconds.
class LoadingNotice
{
  public:
    // Splits the built-in notice and picks the first line.
    void reset(std::uint64_t tick, std::uint32_t random);
    // Every frame of a load: a fresh line once more than 2000 ms have passed.
    void advance(std::uint64_t tick, std::uint32_t random);
    const std::u16string& line() const;
    const std::vector<std::u16string>& lines() const { return lines_; }

  private:
    std::vector<std::u16string> lines_;
    std::size_t index_ = 0;
    std::uint64_t changed_ = 0;
};

// The most bytes of the notice one line of the tip box takes.
inline constexpr std::size_t kNoticeLineBytes = 255;

// The notice text split into lines: ends at the first character 26, drops a CR before LF, ends
// lines after LF or at 255 bytes (in UTF-8 never inside a character); empty lines stay.
std::vector<std::u16string> SplitNoticeLines(std::string_view text);
// A line's text: up to its first NUL, without tabs and LFs.
std::string CleanTipLine(std::string_view bytes);

// The application's loading texts and its tip choice.
struct LoadingTextState
{
    bool captionsOn = false;
    std::u16string title, subtitle, stageCaption;
    std::uint8_t tipCategory = 0;
    std::u16string tip;
    bool tipChosen = false;
    std::uint64_t tipTick = 0;
    LoadingTipHistory history;
};

// Updates the tip (at most every 6000 ms, not before 0.6 s of loading) and gives the captions.
LoadingCaptionsView BuildLoadingStageTexts(LoadingTextState& state, std::int32_t stage, double seconds,
                                           std::uint64_t tick, std::uint32_t random);

// "<percent>%", empty when the maximum is 0; any hit point above 0 shows at least 1%.
std::u16string TargetHpPercentText(std::uint32_t current, std::uint32_t maximum);
// "<distance> / <range>", one decimal each.
std::u16string RangeText(float dx, float dz, float range);
bool IsWithinRange(float dx, float dz, float range);
// The colour of a monster's level against the player's (grey far above ... white far below).
// Throws "Monster level colour player level is outside its signed comparison range" for a
// negative player level.
std::uint32_t MonsterLevelColour(std::uint32_t monsterLevel, std::int32_t playerLevel);
// The refusal text of a skill use (codes 5..10); empty for any other code.
std::u16string_view SkillRefusalText(std::uint32_t code);

// One effect on an entity as the effect table holds it.
struct SourceEffectEntry
{
    std::uint64_t key = 0; // bit 32 set for kind-0 entities, entity id in the low 32 bits
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint16_t icon = 0;     // the skill's icon number
    std::uint32_t start = 0;    // ms
    std::uint32_t duration = 0; // ms
    std::uint32_t burstStart = 0;
    std::uint32_t burstLength = 0; // 0: no burst
    bool harmful = false;
};

// The first eight live effects of the key, soonest to end first.
std::vector<TargetEffectIcon> BuildTargetEffectIcons(std::span<const SourceEffectEntry> effects,
                                                     std::uint64_t key, std::uint32_t nowMs);

} // namespace native
