/*
 * Keeps one timed line per speaker: say stores the text and restarts its time, age counts it down,
 * and forget drops the speaker's entry at once.
 */
#include "client/features/chat/speech_bubbles.h"

namespace native
{

void SpeechBubbles::say(std::uint32_t speaker, std::string_view text)
{
    if (text.empty())
    {
        return;
    }
    SpeechBubble& bubble = bubbles_[speaker];
    bubble.text = std::string(text);
    bubble.secondsLeft = kSpeechBubbleSeconds;
}

void SpeechBubbles::age(float seconds)
{
    for (auto it = bubbles_.begin(); it != bubbles_.end();)
    {
        it->second.secondsLeft -= seconds;
        // Erasing returns the following entry, so the iterator stays valid.
        it = it->second.secondsLeft < 0 ? bubbles_.erase(it) : std::next(it);
    }
}

std::size_t SpeechBubbles::forget(std::uint32_t speaker)
{
    return bubbles_.erase(speaker);
}

} // namespace native
