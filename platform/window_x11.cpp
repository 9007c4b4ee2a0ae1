#include "platform/window_x11.h"

#include <SDL_syswm.h>

#include <array>
#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace platform::x11
{
namespace
{

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// Read from the error handler, which may run on any thread that reads from the connection (the
// GPU driver's present too): lock-free slots, no allocation.
constexpr std::size_t kWatched = 32;
std::array<std::atomic<unsigned long>, kWatched> watched{};
std::array<std::atomic<bool>, kWatched> destroyed{};
// Destroyed by someone else, for good: what PrepareDestroy asks.
std::array<std::atomic<bool>, kWatched> gone{};
std::atomic<std::size_t> nextSlot{0};
std::atomic<ErrorHandler> previousHandler{nullptr};
// SDL's connection, from the first window watched: the one its windows' errors come on.
std::atomic<Display*> connection{nullptr};

int Slot(unsigned long xid)
{
    if (xid == 0)
        return -1;
    for (std::size_t i = 0; i < kWatched; ++i)
        if (watched[i].load(std::memory_order_acquire) == xid)
            return static_cast<int>(i);
    return -1;
}

int KeepWindowError(Display* display, XErrorEvent* error)
{
    // Only "there is no such window": any other error about a window of ours goes on as before.
    const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (const int slot = missing ? Slot(error->resourceid) : -1; slot >= 0)
    {
        destroyed[static_cast<std::size_t>(slot)].store(true, std::memory_order_release);
        gone[static_cast<std::size_t>(slot)].store(true, std::memory_order_release);
        return 0;
    }
    const ErrorHandler previous = previousHandler.load(std::memory_order_acquire);
    return previous != nullptr ? previous(display, error) : 0;
}

// SDL_GetWindowWMInfo is declared with Xlib's types (SDL_syswm.h), so it is found here rather
// than in the layer's list of SDL functions.
decltype(&SDL_GetWindowWMInfo) WindowInfoFunction()
{
    static const auto function = []() -> decltype(&SDL_GetWindowWMInfo)
    {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return nullptr;
        const auto found =
            reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(dlsym(library, "SDL_GetWindowWMInfo"));
        dlclose(library); // one reference less; sdl::Load keeps it loaded
        return found;
    }();
    return function;
}

// A function of the Xlib SDL opened, or null: this only finds it (one reference less again at
// once; SDL's keeps it loaded).
template <class Function> Function XlibFunction(const char* name)
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr)
        return nullptr;
    const auto found = reinterpret_cast<Function>(dlsym(xlib, name));
    dlclose(xlib);
    return found;
}

unsigned long WindowId(SDL_Window* window)
{
    const auto windowInfo = WindowInfoFunction();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || windowInfo == nullptr || windowInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return 0;
    Display* expected = nullptr;
    connection.compare_exchange_strong(expected, info.info.x11.display, std::memory_order_acq_rel);
    return info.info.x11.window;
}

} // namespace

void KeepWindowErrors()
{
    const char* driver = sdl::Sdl().GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return;
    const auto set = XlibFunction<SetErrorHandler>("XSetErrorHandler");
    if (set != nullptr)
    {
        const ErrorHandler previous = set(KeepWindowError);
        if (previous != KeepWindowError)
            previousHandler.store(previous, std::memory_order_release);
    }
    // The destroy notifications come with SDL's raw events.
    sdl::Sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchWindow(SDL_Window* window)
{
    const unsigned long xid = WindowId(window);
    if (xid == 0)
        return;
    // A new X connection can be handed the ids of an earlier one: a window made with an id seen
    // before is alive, whatever became of the earlier window of that id.
    if (const int slot = Slot(xid); slot >= 0)
    {
        destroyed[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
        gone[static_cast<std::size_t>(slot)].store(false, std::memory_order_release);
        return;
    }
    // The oldest is given up when all are taken: ids of windows destroyed long ago.
    const std::size_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % kWatched;
    destroyed[slot].store(false, std::memory_order_relaxed);
    gone[slot].store(false, std::memory_order_relaxed);
    watched[slot].store(xid, std::memory_order_release);
}

void NoteSystemEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify)
        return;
    if (const int slot = Slot(x.xdestroywindow.window); slot >= 0)
    {
        destroyed[static_cast<std::size_t>(slot)].store(true, std::memory_order_release);
        gone[static_cast<std::size_t>(slot)].store(true, std::memory_order_release);
    }
}

void PrepareDestroy(SDL_Window* window)
{
    const unsigned long xid = WindowId(window);
    const int slot = Slot(xid);
    Display* display = connection.load(std::memory_order_acquire);
    if (slot < 0 || display == nullptr ||
        !gone[static_cast<std::size_t>(slot)].load(std::memory_order_acquire))
        return;
    using PutBack = int (*)(Display*, XEvent*);
    if (const auto putBack = XlibFunction<PutBack>("XPutBackEvent"); putBack != nullptr)
    {
        // Found by SDL's wait when it hides the window; otherwise read later and passed over as
        // an event of a window it no longer has.
        XEvent unmap{};
        unmap.xunmap.type = UnmapNotify;
        unmap.xunmap.display = display;
        unmap.xunmap.event = xid;
        unmap.xunmap.window = xid;
        putBack(display, &unmap);
    }
}

bool TakeDestroyed(SDL_Window* window)
{
    const int slot = Slot(WindowId(window));
    return slot >= 0 && destroyed[static_cast<std::size_t>(slot)].exchange(false, std::memory_order_acq_rel);
}

void DeliverWindowErrors()
{
    Display* display = connection.load(std::memory_order_acquire);
    if (display == nullptr)
        return;
    using Sync = int (*)(Display*, Bool);
    if (const auto sync = XlibFunction<Sync>("XSync"); sync != nullptr)
        sync(display, False);
}

void ForgetConnection()
{
    connection.store(nullptr, std::memory_order_release);
}

} // namespace platform::x11
