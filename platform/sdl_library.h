#pragma once
// SDL2 opened at run time. The game and the other programs are not linked against it: a run
// that never shows a window (offscreen, no display) never loads it, nor the thirty-odd audio,
// X11 and Wayland libraries it pulls in. The first window, notice box or message box loads it.
// Only the platform layer's window, notice and swap-chain code include this header.

#include <SDL.h>
#include <SDL_vulkan.h>

#include <string>

namespace platform::sdl
{

// The SDL functions the layer calls, by their names without the SDL_ prefix.
struct Library
{
#define KORVAN_SDL_FUNCTION(name) decltype(&::SDL_##name) name = nullptr;
#include "platform/sdl_functions.inl"
#undef KORVAN_SDL_FUNCTION
};

// Opens libSDL2 once; false when it or any of the functions is missing (then no window can be
// made, as when SDL's video cannot start).
bool Load();
// The functions; only after Load() returned true.
const Library& Sdl();

// Loads SDL and starts its video subsystem (one reference, as SDL_InitSubSystem) on the driver
// the environment names (platform::ChooseVideoDriver), trying a failed connection a few times
// over most of a second. False with the reason, which names the display, in failure; never
// another driver than the one chosen.
bool StartVideo(std::string& failure);

} // namespace platform::sdl
