#include "launcher/page_engine_runtime.h"

namespace launcher
{
namespace
{

bool Loads(const PageEngineProbe& probe)
{
    return probe.version && !probe.version().empty();
}

} // namespace

bool EnsurePageEngineRuntime(const PageEngineProbe& probe)
{
    return Loads(probe) || InstallPageEngineRuntime(probe);
}

bool InstallPageEngineRuntime(const PageEngineProbe& probe)
{
    if (Loads(probe))
    {
        return true;
    }
    if (probe.showError)
    {
        probe.showError(kPageEngineMissing);
    }
    return false;
}

} // namespace launcher
