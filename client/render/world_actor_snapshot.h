#pragma once
// What the world's actor pass hands the UI snapshot: the floating numbers as camera-facing
// quads of the digit strip.

namespace native
{

class WorldActors;
struct UiFrameSnapshot;

void FillActorSnapshot(const WorldActors& actors, UiFrameSnapshot& snapshot);

} // namespace native
