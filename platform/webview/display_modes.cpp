// The primary display's mode list. Xlib and XRandR are opened at run time like the rest of the
// page engine's libraries, and their headers stay in this file (it is kept out of the unity
// unit: Xlib's macros, None and Status among them, would reach the other sources).
#include "platform/webview/webview.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <dlfcn.h>

#include <cstdlib>

namespace platform::webview
{
namespace
{

struct XFunctions
{
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultScreen) defaultScreen = nullptr;
    decltype(&XDefaultDepth) defaultDepth = nullptr;
    decltype(&XRootWindow) rootWindow = nullptr;
    decltype(&XDisplayWidth) displayWidth = nullptr;
    decltype(&XDisplayHeight) displayHeight = nullptr;
    decltype(&XListPixmapFormats) listPixmapFormats = nullptr;
    decltype(&XFree) free = nullptr;
    // XRandR; all null when libXrandr is missing (the screen's size is the one mode then).
    decltype(&XRRQueryExtension) queryExtension = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) screenResources = nullptr;
    decltype(&XRRFreeScreenResources) freeScreenResources = nullptr;
    decltype(&XRRGetOutputPrimary) outputPrimary = nullptr;
    decltype(&XRRGetOutputInfo) outputInfo = nullptr;
    decltype(&XRRFreeOutputInfo) freeOutputInfo = nullptr;

    bool haveRandr() const
    {
        return queryExtension != nullptr && screenResources != nullptr && freeScreenResources != nullptr &&
               outputPrimary != nullptr && outputInfo != nullptr && freeOutputInfo != nullptr;
    }
};

template <typename Function>
void Find(void* library, const char* name, Function& function)
{
    function = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Opened once and kept: the libraries stay loaded for the process, as the page engine's do.
const XFunctions* X()
{
    static const XFunctions functions = [] {
        XFunctions found;
        void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr)
        {
            return found;
        }
        Find(xlib, "XOpenDisplay", found.openDisplay);
        Find(xlib, "XCloseDisplay", found.closeDisplay);
        Find(xlib, "XDefaultScreen", found.defaultScreen);
        Find(xlib, "XDefaultDepth", found.defaultDepth);
        Find(xlib, "XRootWindow", found.rootWindow);
        Find(xlib, "XDisplayWidth", found.displayWidth);
        Find(xlib, "XDisplayHeight", found.displayHeight);
        Find(xlib, "XListPixmapFormats", found.listPixmapFormats);
        Find(xlib, "XFree", found.free);
        void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
        Find(randr, "XRRQueryExtension", found.queryExtension);
        Find(randr, "XRRGetScreenResourcesCurrent", found.screenResources);
        Find(randr, "XRRFreeScreenResources", found.freeScreenResources);
        Find(randr, "XRRGetOutputPrimary", found.outputPrimary);
        Find(randr, "XRRGetOutputInfo", found.outputInfo);
        Find(randr, "XRRFreeOutputInfo", found.freeOutputInfo);
        return found;
    }();
    const bool complete = functions.openDisplay != nullptr && functions.closeDisplay != nullptr &&
                          functions.defaultScreen != nullptr && functions.defaultDepth != nullptr &&
                          functions.rootWindow != nullptr && functions.displayWidth != nullptr &&
                          functions.displayHeight != nullptr && functions.listPixmapFormats != nullptr &&
                          functions.free != nullptr;
    return complete ? &functions : nullptr;
}

// The bits one pixel of the screen's depth takes in memory: 32 for the usual depth 24.
int BitsPerPixel(const XFunctions& x, Display* display, int screen)
{
    const int depth = x.defaultDepth(display, screen);
    int count = 0;
    XPixmapFormatValues* formats = x.listPixmapFormats(display, &count);
    int bits = depth;
    for (int i = 0; formats != nullptr && i < count; ++i)
    {
        if (formats[i].depth == depth)
        {
            bits = formats[i].bits_per_pixel;
        }
    }
    if (formats != nullptr)
    {
        x.free(formats);
    }
    return bits;
}

// The modes of one output, looked up in the screen's mode table.
void AddOutputModes(const XRRScreenResources& resources, const XRROutputInfo& output, int bits,
                    std::vector<DisplayMode>& modes)
{
    for (int i = 0; i < output.nmode; ++i)
    {
        for (int j = 0; j < resources.nmode; ++j)
        {
            if (resources.modes[j].id == output.modes[i])
            {
                modes.push_back(DisplayMode{static_cast<int>(resources.modes[j].width),
                                            static_cast<int>(resources.modes[j].height), bits});
            }
        }
    }
}

std::vector<DisplayMode> RandrModes(const XFunctions& x, Display* display, Window root, int bits)
{
    std::vector<DisplayMode> modes;
    XRRScreenResources* resources = x.screenResources(display, root);
    if (resources == nullptr)
    {
        return modes;
    }
    // The primary output, else the first connected one that shows a picture (Xvfb and many
    // single-screen setups name no primary).
    const RROutput primary = x.outputPrimary(display, root);
    for (int pass = 0; pass < 2 && modes.empty(); ++pass)
    {
        for (int i = 0; i < resources->noutput && modes.empty(); ++i)
        {
            if (pass == 0 && resources->outputs[i] != primary)
            {
                continue;
            }
            XRROutputInfo* output = x.outputInfo(display, resources, resources->outputs[i]);
            if (output == nullptr)
            {
                continue;
            }
            if (output->connection == RR_Connected && (pass == 0 || output->crtc != 0))
            {
                AddOutputModes(*resources, *output, bits, modes);
            }
            x.freeOutputInfo(output);
        }
    }
    x.freeScreenResources(resources);
    return modes;
}

std::vector<DisplayMode> XDisplayModes(const XFunctions& x)
{
    Display* display = x.openDisplay(nullptr);
    if (display == nullptr)
    {
        return {};
    }
    const int screen = x.defaultScreen(display);
    const Window root = x.rootWindow(display, screen);
    const int bits = BitsPerPixel(x, display, screen);
    std::vector<DisplayMode> modes;
    int eventBase = 0;
    int errorBase = 0;
    if (x.haveRandr() && x.queryExtension(display, &eventBase, &errorBase))
    {
        modes = RandrModes(x, display, root, bits);
    }
    if (modes.empty())
    {
        // Without RandR (or an output it reports) the screen has the one mode it runs in.
        modes.push_back(DisplayMode{x.displayWidth(display, screen), x.displayHeight(display, screen), bits});
    }
    x.closeDisplay(display);
    return modes;
}

} // namespace

std::vector<DisplayMode> PrimaryDisplayModes()
{
    const char* xDisplay = std::getenv("DISPLAY");
    if (xDisplay != nullptr && *xDisplay != '\0')
    {
        if (const XFunctions* x = X(); x != nullptr)
        {
            if (std::vector<DisplayMode> modes = XDisplayModes(*x); !modes.empty())
            {
                return modes;
            }
        }
    }
    // A Wayland compositor's surfaces are drawn from 32-bit buffers, and it shows each monitor in
    // the one mode it set.
    for (const Monitor& monitor : Monitors())
    {
        if (monitor.primary)
        {
            const int scale = monitor.dpi / 96;
            return {DisplayMode{(monitor.bounds.right - monitor.bounds.left) * scale,
                                (monitor.bounds.bottom - monitor.bounds.top) * scale, 32}};
        }
    }
    return {};
}

} // namespace platform::webview
