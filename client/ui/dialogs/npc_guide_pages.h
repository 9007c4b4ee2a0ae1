#pragma once
// The options window's NPC guide page: the six category tabs, the chosen category's topic
// buttons, the topic's page picture (the first category's long pages cut at the scroll) and
// the page's scroll bar, all from the original help artwork, drawn over the window's body.

#include "client/ui/snapshot/options_window_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace native
{

class ModernToolkit;
struct OriginalInterfaceTextures;

// One white quad of the guide relative to the window: the artwork's file name, the place and
// the texture rectangle (left, top, right, bottom).
struct NpcGuideQuad
{
    std::u16string_view texture;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::array<float, 4> uv{};
};

// The guide's quads in painter's order: tabs, topic buttons, page pieces, scroll bar.
std::vector<NpcGuideQuad> NpcGuideQuads(const NpcGuideView& view);

// True when the world's interface artwork holds the guide's tab picture, which the page needs
// to be drawn at all.
bool NpcGuideArtworkLoaded(const OriginalInterfaceTextures& textures);

// Nothing (false) unless the guide is shown and its artwork is loaded; a page picture that is
// missing leaves its place empty.
bool DrawNpcGuidePages(ModernToolkit& toolkit, const OriginalInterfaceTextures& textures,
                       platform::gpu::CommandList& list, const NpcGuideView& view, std::int32_t windowX,
                       std::int32_t windowY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
