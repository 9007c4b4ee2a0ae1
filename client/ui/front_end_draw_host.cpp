/*
 * Ties the front-end drawing to a scene renderer and to artwork files read from the game data.
 * Attaching builds a fresh drawing, loads its artwork and only then hooks it up, so a second
 * attach replaces the first drawing. Each frame's state is then passed on to it.
 */
#include "client/ui/front_end_draw_host.h"

#include "client/data/asset_source.h"
#include "client/ui/front_end_layout.h"

namespace native
{

ArtworkReader InterfaceArtworkReader(const AssetSource& data)
{
    // The lambda holds data by reference, so the asset source must outlive each copy of the
    // reader.
    return [&data](const std::string& name) -> std::optional<std::vector<std::uint8_t>>
    {
        const std::u16string path = u"interface\\" + std::u16string(name.begin(), name.end());
        if (!data.exists(path))
            return std::nullopt;
        return data.read(path);
    };
}

void FrontEndDrawingHost::attach(SceneRenderer& renderer, const ArtworkReader& read,
                                 const ArtworkDiagnostic& diagnostic, std::int32_t faction, bool modernLook,
                                 const CharacterScene* selection)
{
    drawing_ = std::make_unique<FrontEndDrawing>(renderer);
    drawing_->loadArtwork(read, diagnostic, faction, selection);
    drawing_->setModernScreens(modernLook ? &painter_ : nullptr);
    drawing_->setCharacterButtonRects(
        [](std::uint32_t id, std::uint32_t width, std::uint32_t height)
        {
            const FrontEndRect r = Ep64CharacterButtonRect(static_cast<std::int32_t>(id), width, height);
            return ScreenRect{r.x, r.y, r.width, r.height};
        });
    drawing_->attach();
}

void FrontEndDrawingHost::beginFrame(const FrontEndDrawState& state)
{
    // Before attach and after detach there is no drawing, and the state is dropped.
    if (drawing_)
        drawing_->setState(state);
}

} // namespace native
