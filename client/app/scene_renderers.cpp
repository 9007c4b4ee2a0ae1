#include "client/app/scene_renderers.h"

#include "client/app/frame_presenter.h"
#include "client/app/world_motion_hooks.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/ui/front_end_draw_host.h"
#include "client/render/scene_frame_state.h"
#include "client/ui/front_end_steps.h"
#include "client/ui/ui_core_pass_hooks.h"
#include "client/world/world_scene.h"

#include <stdexcept>

namespace native
{

ApplicationScenes::ApplicationScenes(const WorldScene& loginScene)
    : loginScene_(loginScene), loginDrawing_(std::make_unique<FrontEndDrawingHost>()),
      sceneDrawing_(std::make_unique<FrontEndDrawingHost>()), worldHooks_(std::make_unique<WorldMotionHooks>())
{
}

ApplicationScenes::~ApplicationScenes()
{
    if (device_ && (loginRenderer || sceneRenderer))
    {
        try
        {
            drain_();
        }
        catch (...)
        {
            // The queue cannot be waited for: the GPU may still read these objects.
            abandon();
        }
    }
}

void ApplicationScenes::attach(FramePresenter& presenter)
{
    platform::gpu::Device* device = presenter.device();
    if (!device)
        return;
    loginRenderer = SceneRenderer::create(*device, loginScene_, nullptr);
    device_ = device;
    drain_ = [&presenter] { presenter.drainGpuQueue(); };
    if (frontEndHooks_.attach)
        frontEndHooks_.attach(*loginDrawing_, *loginRenderer);
}

void ApplicationScenes::drawFrontEndWith(FrontEndDrawingHooks hooks)
{
    frontEndHooks_ = std::move(hooks);
}

void ApplicationScenes::beginFrontEndFrame(const FrontEndDrawState& state)
{
    loginDrawing_->beginFrame(state);
    sceneDrawing_->beginFrame(state);
}

void ApplicationScenes::replaceSceneRenderer(std::unique_ptr<SceneRenderer> renderer, bool drawFrontEnd)
{
    if (sceneRenderer || renderer)
        drain_();
    sceneDrawing_->detach();
    if (sceneRenderer)
        worldHooks_->forget(*sceneRenderer);
    sceneRenderer = std::move(renderer);
    if (sceneRenderer && drawFrontEnd && frontEndHooks_.attach)
        frontEndHooks_.attach(*sceneDrawing_, *sceneRenderer);
}

void ApplicationScenes::drainGpuQueue()
{
    if (drain_)
        drain_();
}

void ApplicationScenes::installScene(const WorldScene& scene, const CharacterSelectScene* roster)
{
    if (!device_)
        throw std::runtime_error("The scene renderer needs the renderer's device");
    // The new renderer is built before the old one goes, so a failure keeps what is drawn. The
    // world's renderer carries no front-end screens.
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*device_, scene, roster);
    renderer->frameState().passHooks = worldHooks_.get();
    SceneRenderer& installed = *renderer;
    replaceSceneRenderer(std::move(renderer), false);
    worldHooks_->follow(installed, scene);
}

void ApplicationScenes::showLoginScene()
{
    followed_ = nullptr;
    if (sceneRenderer)
        replaceSceneRenderer(nullptr, false);
}

std::string ApplicationScenes::followCharacterWorld(const CharacterSelectBackground* background)
{
    if (background == followed_)
        return {};
    if (!background)
    {
        showLoginScene();
        return {};
    }
    followed_ = background;
    const WorldScene* world = background->worldScene();
    if (!world)
    {
        // Nothing of an earlier background is drawn for this one.
        if (sceneRenderer)
            replaceSceneRenderer(nullptr, false);
        return {};
    }
    if (!device_)
        return {};
    try
    {
        replaceSceneRenderer(SceneRenderer::create(*device_, *world, nullptr), true);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

bool ApplicationScenes::drawFrame(platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t slot, SceneFrameTargets& targets,
                                  const UiFrameSnapshot& snapshot, bool saveId, bool secondSceneShown)
{
    const bool second = secondSceneShown && sceneRenderer;
    SceneRenderer* chosen = second ? sceneRenderer.get() : loginRenderer.get();
    if (chosen)
        DrawScene(*chosen, list, width, height, saveId, snapshot, slot, targets);
    return second;
}

void ApplicationScenes::abandon()
{
    // The drawings hold objects of the renderers they draw with; they are given up with them.
    static_cast<void>(loginDrawing_.release());
    static_cast<void>(sceneDrawing_.release());
    loginDrawing_ = std::make_unique<FrontEndDrawingHost>();
    sceneDrawing_ = std::make_unique<FrontEndDrawingHost>();
    static_cast<void>(worldHooks_.release());
    worldHooks_ = std::make_unique<WorldMotionHooks>();
    static_cast<void>(loginRenderer.release());
    static_cast<void>(sceneRenderer.release());
    device_ = nullptr;
}

} // namespace native
