#pragma once
// What the client runs on: its window, its renderer and where its scenes go, and the window
// resources it registers.

#include "client/app/frame_presenter.h"

#include <functional>
#include <memory>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ClientWindow;
class InputHost;
class SceneHost;

// Where Run gets its window, renderer and scene. The default window is the routed main
// window, with the application as its input host, on the default window system: SDL2 for an
// interactive run that can open a display, headless otherwise (and whenever the window is
// not the default one). The default renderer is the client renderer (CreateRendererPresenter),
// presenting on the window or, without a native window, offscreen. The scene recorder draws
// each frame's scene; without one the frame shows the cleared target.
struct ClientPlatform
{
    std::function<std::unique_ptr<ClientWindow>(platform::WindowSystem&, InputHost&)> createWindow;
    PresenterFactory createPresenter;
    std::function<std::unique_ptr<platform::WindowSystem>()> createWindowSystem;
    SceneRecorder recordScene;
    // Where the world's scenes go; without one the frames keep what they draw.
    SceneHost* sceneHost = nullptr;
};

// The generated stand-ins for the program's cursor and icon artwork, registered by Run
// until the program carries its own resources.
void RegisterClientWindowResources();

} // namespace native
