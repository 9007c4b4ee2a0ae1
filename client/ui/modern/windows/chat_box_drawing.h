#pragma once
// The chat box and the centre-screen announcements in the modern look, drawn from the frame's
// chat box view only. Nothing here reacts to the mouse: the chat's own handlers hit-test the
// same regions, so the canvas has no mouse position and nothing hovers.

#include "client/render/interface_window_hooks.h"
#include "client/ui/snapshot/chat_box_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernCanvas;
class ModernToolkit;
class SceneRenderer;
class UiOverlayRenderer;

inline constexpr std::uint32_t kChatBoxWindowId = 13;
inline constexpr std::uint32_t kChatAnnouncementWindowId = 90;

// The popup's top relative to the box: (upper + lower rows) x 16 - 76.
std::int32_t ChatPopupTop(const ChatBoxView& view);

// What the drawing needs of the renderer: the shapes go through the toolkit, the rows' texts
// through the overlay's text textures; a missing renderer binds no descriptors.
struct ChatBoxDrawing
{
    ModernToolkit* toolkit = nullptr;
    UiOverlayRenderer* texts = nullptr;
    SceneRenderer* renderer = nullptr;
    bool originalTexturesLoaded = true; // the panes' scrollbars need them
};

// True when the box was drawn.
bool DrawModernChatBox(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, const ChatBoxView& view,
                       std::uint32_t viewportWidth, std::uint32_t viewportHeight);
// The number of announcement boxes drawn.
std::size_t DrawChatAnnouncements(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list,
                                  const ChatBoxView& view, std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawChatRow(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, const ChatRow& row, std::int32_t penX,
                 std::int32_t boxY, std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawChatScrollbar(ModernCanvas& canvas, float top, float height, std::int32_t totalLines,
                       std::int32_t visibleLines, std::int32_t thumbRange, float position);
void DrawChatTitleButton(ModernCanvas& canvas, float y, char16_t letter, bool selected);

} // namespace native
