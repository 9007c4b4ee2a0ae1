#pragma once
// What the SDL window backend does beside SDL on an X display: SDL leaves X errors to Xlib's
// default handler, which ends the process, and it does not report a window that another client
// destroyed (xdotool windowclose, XKillClient of the window). Only window_sdl.cpp includes this.

#include "platform/sdl_library.h"

namespace platform::x11
{

// Puts a handler in front of the one SDL installed: an error about a window of ours is kept as
// "that window is gone" and ends nothing; every other error goes on to SDL's handler as before.
// Again after each start of SDL's video (whose end puts Xlib's default back). Only on "x11".
void KeepWindowErrors();
// Notes the X window of a window of ours, so that errors about it are kept.
void WatchWindow(SDL_Window* window);
// Notes a destroy notification of SDL's raw system events.
void NoteSystemEvent(const SDL_Event& event);
// Whether the X window of window was destroyed by someone else since the last call (once each).
bool TakeDestroyed(SDL_Window* window);
// Before SDL_DestroyWindow: SDL hides a window it takes to be shown and waits for the server's
// unmap notification. A window whose X window someone else destroyed sends none, and SDL can take
// it to be shown again (it reads a deleted _NET_WM_STATE as "mapped"), so one is put back in the
// queue for it to find.
void PrepareDestroy(SDL_Window* window);
// Waits for the answers to the requests sent so far, so that their errors (the destroy of a window
// someone else destroyed) reach the handler above while it is in place: as SDL's video ends it
// puts Xlib's default handler back, which would end the process on an error that came later.
void DeliverWindowErrors();
// Before SDL's video ends: its connection goes with it.
void ForgetConnection();

} // namespace platform::x11
