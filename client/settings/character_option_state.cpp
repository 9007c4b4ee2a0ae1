#include "client/settings/character_option_state.h"

#include "client/settings/character_options.h"
#include "client/settings/original_config.h"
#include "client/settings/window_layout.h"

#include <stdexcept>

namespace native
{
namespace
{

ClientSize StoredClientSize(const std::filesystem::path& configPath)
{
    return ClientSize{ConfigValueToInt(ReadOriginalConfigValue(configPath, u"VIDEO", u"SIZE_X"), 1280),
                      ConfigValueToInt(ReadOriginalConfigValue(configPath, u"VIDEO", u"SIZE_Y"), 1024)};
}

const OriginalResolution* FindStandardSize(ClientSize size)
{
    for (const OriginalResolution& entry : CharacterOptionState::standardResolutions())
    {
        if (entry.width == size.width && entry.height == size.height)
        {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<OriginalResolution>& CharacterOptionState::standardResolutions()
{
    static const std::vector<OriginalResolution> table = {
        {0, 800, 600, u"800 x 600"},      {1, 1024, 768, u"1024 x 768"},   {8, 1152, 864, u"1152 x 864"},
        {6, 1280, 720, u"1280 x 720"},    {12, 1280, 800, u"1280 x 800"},  {9, 1280, 960, u"1280 x 960"},
        {2, 1280, 1024, u"1280 x 1024"},  {3, 1360, 768, u"1360 x 768"},   {7, 1600, 900, u"1600 x 900"},
        {10, 1600, 1200, u"1600 x 1200"}, {5, 1680, 1050, u"1680 x 1050"}, {13, 1600, 1024, u"1600 x 1024"},
        {11, 1920, 1080, u"1920 x 1080"}, {4, 1920, 1200, u"1920 x 1200"},
    };
    return table;
}

CharacterOptionState ReadCharacterOptionState(const std::filesystem::path& configPath)
{
    CharacterOptionState state;
    const ClientSize size = StoredClientSize(configPath);
    if (const OriginalResolution* entry = FindStandardSize(size))
    {
        state.resolutionId = entry->id;
    }
    else if (IsValidCustomClientSize(size.width, size.height))
    {
        state.resolutionId = kCustomResolutionId;
        state.customWidth = size.width;
        state.customHeight = size.height;
    }
    return state;
}

OriginalResolution CurrentOriginalResolution(const std::filesystem::path& configPath)
{
    if (const OriginalResolution* entry = FindStandardSize(StoredClientSize(configPath)))
    {
        return *entry;
    }
    for (const OriginalResolution& entry : CharacterOptionState::standardResolutions())
    {
        if (entry.id == 1)
        {
            return entry;
        }
    }
    throw std::runtime_error("Invalid original character resolution ID");
}

} // namespace native
