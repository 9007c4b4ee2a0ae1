#include "client/render/login_renderer.h"

#include <stdexcept>

namespace native
{

std::unique_ptr<LoginRenderer> LoginRenderer::create(platform::gpu::Device& device, const WorldScene& scene,
                                                     const CharacterSelectScene* roster,
                                                     const LoginRendererServices& services)
{
    auto renderer = std::make_unique<LoginRenderer>();
    renderer->build(device, scene, roster, services);
    return renderer;
}

void LoginRenderer::build(platform::gpu::Device&, const WorldScene&, const CharacterSelectScene*,
                          const LoginRendererServices&)
{
}

void LoginRenderer::destroy()
{
    destroyed_ = true;
}

void LoginRenderer::updatePipelines(std::uint32_t) {}
void LoginRenderer::bindSceneRoot(platform::gpu::CommandList&) {}
void LoginRenderer::setRendererSettings(platform::gpu::CommandList&) {}
std::uint64_t LoginRenderer::modelClock() const { return 0; }
void LoginRenderer::retireGpuObject(std::unique_ptr<platform::gpu::Resource> object)
{
    retireList.retire(frameNumber, std::move(object));
}

} // namespace native
