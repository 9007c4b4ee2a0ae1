#include "platform/sdl_library.h"

#include "platform/window.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::sdl
{

namespace
{

Library library;
bool loaded = false;

} // namespace

bool Load()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Kept open for the life of the process: SDL's own threads and atexit
                       // work may still run in it.
                       void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
                       if (handle == nullptr)
                           return;
                       bool ok = true;
#define KORVAN_SDL_FUNCTION(name)                                                                            \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "SDL_" #name));                     \
    ok = ok && library.name != nullptr;
#include "platform/sdl_functions.inl"
#undef KORVAN_SDL_FUNCTION
                       loaded = ok;
                   });
    return loaded;
}

const Library& Sdl()
{
    return library;
}

bool StartVideo(std::string& failure)
{
    if (!Load())
    {
        failure = "SDL2 (libSDL2-2.0.so.0) could not be loaded";
        return false;
    }
    const VideoDriverChoice choice = ChooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                                       std::getenv("WAYLAND_DISPLAY"));
    if (choice.driver.empty())
    {
        failure = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    const std::string where = choice.display.empty() ? std::string() : " " + choice.display;
    // The variable SDL_VIDEODRIVER, where set, outranks the hint in SDL; the choice is the same.
    library.SetHint(SDL_HINT_VIDEODRIVER, choice.driver.c_str());
    // A display that was just started, or one busy with other clients, may refuse a connection
    // for a moment; a few tries a little apart ride that out.
    constexpr int kTries = 4;
    std::string reason;
    for (int attempt = 1;; ++attempt)
    {
        if (library.InitSubSystem(SDL_INIT_VIDEO) == 0)
        {
            const char* current = library.GetCurrentVideoDriver();
            const std::string started = current != nullptr ? current : "";
            if (choice.driver.find(started) != std::string::npos && !started.empty())
                return true;
            library.QuitSubSystem(SDL_INIT_VIDEO);
            failure = "SDL started its video on the \"" + started + "\" driver, not on \"" + choice.driver +
                      "\" for the display" + where;
            return false;
        }
        const char* error = library.GetError();
        reason = error != nullptr ? error : "";
        if (attempt == kTries)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 << (attempt - 1)));
    }
    failure = "the display" + where + " could not be opened by SDL's \"" + choice.driver +
              "\" video driver (" + std::to_string(kTries) + " tries): " + reason;
    return false;
}

} // namespace platform::sdl
