/* Preloaded into the built launcher by its program test: opening the page engine's library
   fails as on a system without the package, while everything else opens as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* name, int flags)
{
    static void* (*next)(const char*, int);
    if (next == NULL)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (name != NULL && strstr(name, "libwebkit2gtk") != NULL)
        return NULL;
    return next(name, flags);
}
