#include "shared/built_in_keys.h"

namespace launcher
{

std::string_view BuiltInPatchListKeys()
{
    return LUMARIS_PATCH_LIST_KEYS;
}

std::string_view DefaultSiteAddress()
{
    return LUMARIS_DEFAULT_SITE;
}

} // namespace launcher
