#pragma once
// What nearby characters last said, kept a few seconds so the world can show it over the
// speaker: one bubble per speaker, a newer line replacing the older one. Main thread only.

#include "client/foundation/game_text.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace native
{

inline constexpr float kSpeechBubbleSeconds = 5.0f;

struct SpeechBubble
{
    std::string text; // game text
    float secondsLeft = 0;
    mutable KeptWideText wide; // the text as the bubble list last drew it
};

class SpeechBubbles
{
  public:
    // An empty text leaves the speaker's bubble as it is.
    void say(std::uint32_t speaker, std::string_view text);
    // A bubble whose time falls below zero goes; one that reaches exactly zero stays a frame.
    void age(float seconds);
    std::size_t forget(std::uint32_t speaker);
    void clear() { bubbles_.clear(); }
    const std::map<std::uint32_t, SpeechBubble>& bubbles() const { return bubbles_; }

  private:
    std::map<std::uint32_t, SpeechBubble> bubbles_;
};

} // namespace native
