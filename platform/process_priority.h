#pragma once
// SetPriorityClass(GetCurrentProcess(), PROCESS_MODE_BACKGROUND_BEGIN): the process yields the
// processor (and, where the system allows, the disk) to the player's programs.

namespace platform
{

// Lowers every thread of the calling process (and so the threads they start) to background
// priority; false with the last error set when the system refuses.
bool EnterBackgroundProcessingMode();

} // namespace platform
