/*
 * Checks an address, then hands it either to a test function or to SDL's URL opener. The checks
 * run in a fixed order, scheme first, so the test function also sees nothing but https addresses.
 * Each failure writes its reason to error, which success leaves untouched.
 */
#include "platform/browser.h"

#include "platform/sdl_library.h"

#include <cstdlib>
#include <mutex>

namespace platform
{
namespace
{

std::mutex& SeamMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&)>& Seam()
{
    static std::function<bool(const std::string&)> seam;
    return seam;
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace

bool OpenInSystemBrowser(const std::string& address, std::string& error)
{
    if (address.rfind("https://", 0) != 0 || address.size() <= 8)
    {
        error = "not an https address";
        return false;
    }
    {
        // The lock is held while the test function runs, so that function must not call
        // SetSystemBrowserForTesting.
        std::lock_guard<std::mutex> lock(SeamMutex());
        if (Seam())
        {
            if (Seam()(address))
                return true;
            error = "the browser refused the address";
            return false;
        }
    }
    if (!HasDisplay())
    {
        error = "no display to show a browser on";
        return false;
    }
    if (!sdl::Load())
    {
        error = "SDL is not available";
        return false;
    }
    if (sdl::Sdl().OpenURL(address.c_str()) != 0)
    {
        error = sdl::Sdl().GetError();
        return false;
    }
    return true;
}

void SetSystemBrowserForTesting(std::function<bool(const std::string&)> open)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    Seam() = std::move(open);
}

} // namespace platform
