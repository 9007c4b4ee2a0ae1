#pragma once
// The map's own loading picture in the newer look: it takes the place of the login scene's
// loading picture in the renderer's loading-image slot, which the loading screen draws.

#include <cstdint>

namespace native
{

class SceneRenderer;
struct TextureImage;
struct UiFrameSnapshot;

// Replaces the texture in the renderer's loading-image slot (the selected background) with the
// image; the next frame uploads that slot alone. The caller has drained the GPU queue: the
// slot's view is rewritten at once. Throws "Map-specific loading artwork requires the Ostrel
// profile" for a renderer of the older look and "Invalid world loading image" for an image that
// is not 1..8192 pixels either way in tightly packed R8G8B8A8; a refused image leaves the slot
// as it was.
// A map's own picture takes the place of the login scene's loading picture for good: one still
// left for the loading screen (LoadShownLaterPictures) is no longer read.
void LoadWorldLoadingImage(SceneRenderer& renderer, const TextureImage& image);

// Puts the image in the renderer's texture slot in place of the texture there; the next frame
// uploads the slot. No frame in flight may draw the slot: it held a stand-in that no frame
// showed, or the caller has drained the GPU queue. Throws "The replaced texture's slot lies
// outside the texture table" and what the texture's creation throws.
void ReplaceSceneTexture(SceneRenderer& renderer, std::uint32_t slot, const TextureImage& image);

// Reads the login scene's pictures left for the screens this frame shows (the server list, a
// message box, the loading screen) into their slots, through the frame state's reader; call
// before the frame's uploads are recorded. A picture that cannot be had keeps its transparent
// stand-in, and the refusal's text goes to the frame state's diagnostic. Without a reader the
// stand-ins stay.
void LoadShownLaterPictures(SceneRenderer& renderer, const UiFrameSnapshot& snapshot);

} // namespace native
