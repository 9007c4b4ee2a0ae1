#pragma once
// The front-end drawing as the application attaches it to a scene renderer: the text layer,
// the screens from the interface artwork (read from the game data's interface folder) and, in
// the modern look, the modern screens. The owner attaches it right after making the login or
// character-scene renderer, hands it the frame's front-end state before each frame, and
// detaches it before the renderer goes.

#include "client/render/front_end_drawing.h"
#include "client/ui/front_end_draw_modern.h"

#include <cstdint>
#include <memory>

namespace native
{

class AssetSource;
class SceneRenderer;

// Reads interface\<name> from the game data; nothing when the data lacks it.
ArtworkReader InterfaceArtworkReader(const AssetSource& data);

class FrontEndDrawingHost
{
  public:
    // diagnostic receives a line for each artwork file that is missing (its stand-in is
    // transparent); faction: the account's faction for the creation artwork (0 or 1). read and
    // diagnostic are kept and called when a frame first shows a screen, so what they refer to
    // must outlive the drawing. With a selection scene its artwork is drawn instead of reading
    // the files.
    void attach(SceneRenderer& renderer, const ArtworkReader& read, const ArtworkDiagnostic& diagnostic,
                std::int32_t faction, bool modernLook, const CharacterScene* selection = nullptr);
    void detach() { drawing_.reset(); }
    void beginFrame(const FrontEndDrawState& state);
    FrontEndDrawing* drawing() { return drawing_.get(); }

  private:
    std::unique_ptr<FrontEndDrawing> drawing_;
    ModernFrontEndScreenPainter painter_;
};

} // namespace native
