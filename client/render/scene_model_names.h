#pragma once
// The names the scene's model sets (mounts, companions, the dealer, the previews) hand around
// without needing what is behind them: the renderer, an uploaded entity model, the model it was
// made from and the command list a draw is recorded into.

namespace platform::gpu
{
class CommandList;
}

namespace native
{
class SceneRenderer;
class UploadedEntityModel;
struct EntityModel;
} // namespace native
