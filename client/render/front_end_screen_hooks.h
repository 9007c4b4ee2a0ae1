#pragma once
// What the scene recording asks of the front-end screens (login, server and character
// screens): whether their modern 3D scenes are shown, where their buttons sit, and the parts
// they draw themselves. Every call does nothing (or answers "no") until the front end
// implements it.

#include "client/render/scene_utilities.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>

namespace native
{

struct UiFrameSnapshot;

class FrontEndScreenHooks
{
  public:
    virtual ~FrontEndScreenHooks() = default;

    // The roster scene of the modern character screen is shown.
    virtual bool shouldDrawCharacterSceneIdle(const UiFrameSnapshot&) { return false; }
    // The creation scene of the modern character screen is shown.
    virtual bool shouldDrawCharacterScenePreview(const UiFrameSnapshot&) { return false; }

    // The rectangle of a button of the Ostrel character-selection screen.
    virtual ScreenRect ostrelCharacterButtonRect(std::uint32_t /*buttonId*/, std::uint32_t /*width*/,
                                                 std::uint32_t /*height*/)
    {
        return {};
    }

    // The modern interface of the roster or the creation screen (interface units).
    virtual void drawRosterInterface(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                     std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
    virtual void drawCreationInterface(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                       std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }

    // What the scene recording asks of the front end, bound to the renderer that holds the hooks.
    virtual void drawOriginalCreationScreen(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                            std::uint32_t /*frameSlot*/, std::uint32_t /*width*/,
                                            std::uint32_t /*height*/)
    {
    }
    virtual void drawOriginalFactionSelection(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                              std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
    // Renders this frame slot's status and loading texts into its text texture.
    virtual void updateStatusTexts(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                   std::uint32_t /*frameSlot*/)
    {
    }
    virtual void prepareCharacterScene() {}
    virtual void applyRosterCamera(std::array<float, 3>& /*eye*/, std::array<float, 3>& /*target*/) {}
    virtual void applyCreationCamera(std::array<float, 3>& /*eye*/, std::array<float, 3>& /*target*/) {}
    virtual void drawRosterBackground(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                      std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
    virtual void drawCreationBackground(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                        std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
    // The loading screen's texts are the modern look's (drawn by drawModernLoadingCaption with the
    // top of the loading title) in place of the text texture's loading text.
    virtual bool drawsModernLoadingTexts(const UiFrameSnapshot&) { return false; }
    virtual void drawModernLoadingCaption(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                          std::uint32_t /*width*/, std::uint32_t /*height*/, float /*barY*/)
    {
    }
    virtual void drawCharacterDialog(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                     std::uint32_t /*frameSlot*/, std::int32_t /*width*/,
                                     std::int32_t /*height*/)
    {
    }
    // The character passes: the roster slots' own animations, the extra 3D pieces of the roster
    // and creation scenes after the focused character.
    virtual void updateRosterSlotMotions(const UiFrameSnapshot&, float /*dt*/) {}
    virtual void drawRosterSceneExtras(platform::gpu::CommandList&, const UiFrameSnapshot*,
                                       const std::array<std::array<float, 4>, 4>& /*viewProjection*/,
                                       std::uint32_t /*frameSlot*/, float /*dt*/)
    {
    }
    virtual void drawCreationSceneExtras(platform::gpu::CommandList&, const UiFrameSnapshot*,
                                         const std::array<std::array<float, 4>, 4>& /*viewProjection*/,
                                         std::uint32_t /*frameSlot*/, float /*dt*/)
    {
    }
};

} // namespace native
