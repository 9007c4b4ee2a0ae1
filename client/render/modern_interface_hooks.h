#pragma once
// What the scene renderer asks of the modern interface while it is built: its pipeline (made
// from a copy of the overlay description) and the unit square mesh. Doing nothing by default.

#include "client/render/login_pipelines.h"
#include "client/world/world_scene.h"

namespace native
{

class ModernInterfaceHooks
{
  public:
    virtual ~ModernInterfaceHooks() = default;
    // Empty: the renderer has no modern interface pipeline.
    virtual InterfacePipelineFactory interfacePipeline() { return {}; }
};

// A two-triangle square spanning -1..1 with white vertex colour.
SceneMesh BuildUnitMesh();

} // namespace native
