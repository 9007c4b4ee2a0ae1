#include "shared/built_in_keys.h"

namespace launcher
{

std::string_view BuiltInPatchListKeys()
{
    return LUMARIS_PATCH_LIST_KEYS;
}

std::string_view BuiltInChannelKey()
{
    return LUMARIS_CHANNEL_KEY_HEX;
}

std::string_view BuiltInReleaseKey()
{
    return LUMARIS_RELEASE_KEY_HEX;
}

std::string_view DefaultSiteAddress()
{
    return LUMARIS_DEFAULT_SITE;
}

} // namespace launcher
