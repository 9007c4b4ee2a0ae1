#pragma once
// What the scene renderer asks of the modern interface: its pipeline (made from a copy of the
// overlay description), a canvas for the passes that draw modern pieces (the loading tip), and
// word of the renderer being built and destroyed, so that the interface's per-renderer state
// (text textures in the renderer's heap) goes with it. Doing nothing by default; the
// application installs the interface toolkit per renderer.

#include "client/render/interface_canvas.h"
#include "client/render/login_pipelines.h"
#include "client/world/world_scene.h"

#include <cstdint>
#include <memory>

namespace native
{

class SceneRenderer;

class ModernInterfaceHooks
{
  public:
    virtual ~ModernInterfaceHooks() = default;
    // Empty: the renderer has no modern interface pipeline.
    virtual InterfacePipelineFactory interfacePipeline() { return {}; }
    // The renderer is built (every GPU object exists) and draws through these hooks.
    virtual void rendererBuilt(SceneRenderer&) {}
    // The renderer is about to release its GPU objects; its queue is drained.
    virtual void rendererDestroyed(SceneRenderer&) {}
    // A canvas over the whole target for one window without mouse input; none when unavailable.
    // What it draws may wait until it ends: nothing else goes into the list while it is open.
    virtual std::unique_ptr<InterfaceCanvas> openCanvas(SceneRenderer&, platform::gpu::CommandList&,
                                                        std::uint32_t /*width*/, std::uint32_t /*height*/,
                                                        std::uint32_t /*windowId*/)
    {
        return nullptr;
    }
};

// A two-triangle square spanning -1..1 with white vertex colour.
SceneMesh BuildUnitMesh();

} // namespace native
