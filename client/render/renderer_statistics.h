#pragma once
// The scene renderer's occlusion-query statistics into the run report, once per renderer.

namespace native
{

struct RunReport;
class SceneRenderer;

// world: the world's renderer (else the character screen's).
void CollectRendererStatistics(RunReport& report, SceneRenderer& renderer, bool world);

} // namespace native
