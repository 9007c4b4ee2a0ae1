#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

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

} // namespace platform::sdl
