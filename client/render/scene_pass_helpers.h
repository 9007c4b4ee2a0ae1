#pragma once
// Small routines the scene passes share while recording a frame.

#include "client/foundation/matrix_math.h"
#include "client/render/textured_quad.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

struct LoginFieldState;
struct UiFrameSnapshot;

// Sets the draw's transform: the first 16 camera constants of root parameter 0.
void SetTransform(platform::gpu::CommandList& list, const Matrix4& transform);

// The text shown in the account field, or in the password field: the password itself when the
// show-password option is on, otherwise one '*' per character.
std::u16string LoginFieldDisplayText(const LoginFieldState& fields, bool passwordField);

// The corner image of the original status HUD, 512 x 128 at the bottom-right of a W x H
// viewport (a narrower viewport clips it rather than moving it). cornerSlot is empty when the
// renderer holds no status HUD assets or they carry no corner image; nothing is drawn then,
// nor when the snapshot does not ask for the status HUD.
void DrawStatusHudCorner(const UiFrameSnapshot& snapshot, QuadRenderer& renderer,
                         std::optional<std::uint32_t> cornerSlot, platform::gpu::CommandList& list,
                         std::uint32_t width, std::uint32_t height);

} // namespace native
