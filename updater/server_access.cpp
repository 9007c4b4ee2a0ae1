/*
 * Keeps one table of server functions for the whole program. InstallServerAccess replaces it
 * whole, and FetchFromServer sends requests through its fetch pointer, or throws while that
 * pointer is null.
 */
#include "updater/server_access.h"

#include <stdexcept>

namespace updater
{
namespace
{

ServerAccess& Access()
{
    // Built on first use, so a static initializer in another file can already install into it.
    static ServerAccess access;
    return access;
}

} // namespace

void InstallServerAccess(const ServerAccess& access)
{
    Access() = access;
}

const ServerAccess& CurrentServerAccess()
{
    return Access();
}

bool HasServerAccess()
{
    return Access().fetch != nullptr;
}

platform::HttpResponse FetchFromServer(const platform::HttpRequest& request)
{
    const ServerAccess& access = Access();
    if (access.fetch == nullptr)
    {
        ThrowLocalStoreOnly();
    }
    return access.fetch(request);
}

void ThrowLocalStoreOnly()
{
    throw std::runtime_error("This build installs only from a local store.");
}

} // namespace updater
