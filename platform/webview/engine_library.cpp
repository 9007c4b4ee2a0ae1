#include "platform/webview/engine_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace platform::webview
{
namespace engine
{
namespace
{

// The sonames of the Debian and Ubuntu packages libwebkit2gtk-4.1-0 and
// libayatana-appindicator3-1.
constexpr const char* kEngineLibrary = "libwebkit2gtk-4.1.so.0";
constexpr const char* kTrayLibrary = "libayatana-appindicator3.so.1";

Functions engineFunctions;
TrayFunctions trayFunctions;
bool engineLoaded = false;
bool trayLoaded = false;
std::string engineFailure;

std::mutex& SeamLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<std::string>& LibraryForTesting()
{
    static std::optional<std::string> name;
    return name;
}

std::string LoaderError(const char* library)
{
    const char* reason = dlerror();
    return reason != nullptr ? std::string(reason) : std::string(library) + ": cannot be opened";
}

} // namespace

bool Load(std::string* failure)
{
    {
        // A test hides the engine: the named library is tried instead, on every call, and the
        // engine this process may already hold stays as it is.
        std::lock_guard lock(SeamLock());
        if (const std::optional<std::string>& hidden = LibraryForTesting())
        {
            void* handle = dlopen(hidden->c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
            {
                if (failure != nullptr)
                {
                    *failure = LoaderError(hidden->c_str());
                }
                return false;
            }
            dlclose(handle);
        }
    }
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept open for the life of the process: GTK's and WebKit's own threads and exit
        // work may still run in it.
        void* handle = dlopen(kEngineLibrary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            engineFailure = LoaderError(kEngineLibrary);
            return;
        }
        // dlsym on the handle searches the engine and the libraries it depends on.
#define LUMARIS_ENGINE_FUNCTION(name)                                                                         \
    engineFunctions.name = reinterpret_cast<decltype(engineFunctions.name)>(dlsym(handle, #name));            \
    if (engineFunctions.name == nullptr && engineFailure.empty())                                             \
        engineFailure = std::string(kEngineLibrary) + ": " #name " is missing";
#include "platform/webview/engine_functions.inl"
#undef LUMARIS_ENGINE_FUNCTION
        engineLoaded = engineFailure.empty();
    });
    if (!engineLoaded && failure != nullptr)
    {
        *failure = engineFailure;
    }
    return engineLoaded;
}

const Functions& Gtk()
{
    return engineFunctions;
}

bool LoadTray()
{
    if (!Load())
    {
        return false;
    }
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen(kTrayLibrary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            return;
        }
        bool ok = true;
#define LUMARIS_TRAY_FUNCTION(name)                                                                           \
    trayFunctions.name = reinterpret_cast<decltype(trayFunctions.name)>(dlsym(handle, #name));                \
    ok = ok && trayFunctions.name != nullptr;
#include "platform/webview/tray_functions.inl"
#undef LUMARIS_TRAY_FUNCTION
        trayLoaded = ok;
    });
    return trayLoaded;
}

const TrayFunctions& Tray()
{
    return trayFunctions;
}

} // namespace engine

bool LoadPageEngine(std::string* failure)
{
    return engine::Load(failure);
}

void SetPageEngineLibraryForTesting(std::optional<std::string> library)
{
    std::lock_guard lock(engine::SeamLock());
    engine::LibraryForTesting() = std::move(library);
}

} // namespace platform::webview
