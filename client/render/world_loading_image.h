#pragma once
// The map's own loading picture in the newer look: it takes the place of the login scene's
// loading picture in the renderer's loading-image slot, which the loading screen draws.

namespace native
{

class SceneRenderer;
struct TextureImage;

// Replaces the texture in the renderer's loading-image slot (the selected background) with the
// image; the next frame uploads that slot alone. The caller has drained the GPU queue: the
// slot's view is rewritten at once. Throws "Map-specific loading artwork requires the Ostrel
// profile" for a renderer of the older look and "Invalid world loading image" for an image that
// is not 1..8192 pixels either way in tightly packed R8G8B8A8; a refused image leaves the slot
// as it was.
void LoadWorldLoadingImage(SceneRenderer& renderer, const TextureImage& image);

} // namespace native
