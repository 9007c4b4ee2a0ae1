/*
 * Stateless helpers that record a draw's matrix or the HUD corner quad into the caller's command
 * list, or choose a login field's text.
 */
#include "client/render/scene_pass_helpers.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

namespace native
{

void SetTransform(platform::gpu::CommandList& list, const Matrix4& transform)
{
    list.setGraphicsRoot32BitConstants(0, 16, transform.data(), 0);
}

std::u16string LoginFieldDisplayText(const LoginFieldState& fields, bool passwordField)
{
    if (!passwordField)
        return fields.accountName;
    if (fields.showPassword)
        return fields.password;
    // Counts UTF-16 code units, so a character stored as a surrogate pair shows two asterisks.
    return std::u16string(fields.password.size(), u'*');
}

void DrawStatusHudCorner(const UiFrameSnapshot& snapshot, QuadRenderer& renderer,
                         std::optional<std::uint32_t> cornerSlot, platform::gpu::CommandList& list,
                         std::uint32_t width, std::uint32_t height)
{
    if (!snapshot.statusHudShown || !cornerSlot)
        return;
    // Widened to signed before subtracting, since an unsigned width below 512 would wrap; 300
    // gives -212.
    const float x = static_cast<float>(static_cast<std::int64_t>(width) - 512);
    const float y = static_cast<float>(static_cast<std::int64_t>(height) - 128);
    DrawTexturedQuad(renderer, list, *cornerSlot, x, y, 512, 128, width, height, {1, 1, 0, 0}, {1, 1, 1, 1},
                     nullptr, nullptr, 0.0f, false);
}

} // namespace native
