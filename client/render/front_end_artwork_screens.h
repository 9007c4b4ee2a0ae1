#pragma once
// The character creation screen, the faction choice and the character dialog drawn from the
// older game's own interface artwork: every element one textured quad in client-area pixels.
// The artwork is loaded into the renderer's single-slot descriptor pool, each screen's set the
// first time a frame shows that screen; a file the game data lacks is reported and stands in as
// a transparent texel, so a missing picture leaves a gap instead of failing the run.

#include "client/render/descriptor_pool.h"
#include "client/render/front_end_draw_state.h"
#include "client/render/front_end_overlays.h"
#include "client/render/scene_textures.h"
#include "client/world/screen_picture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct CharacterScene;
struct UiFrameSnapshot;
class SceneRenderer;

// Texture slots of the three artwork sets (heap slots of the scene renderer).
struct FrontEndScreenArt
{
    bool creationLoaded = false;
    std::uint32_t createBackground = 0;
    std::uint32_t namePanel = 0;
    std::uint32_t checkNameButton = 0;
    std::uint32_t backButton = 0;
    std::uint32_t nextButton = 0;
    std::uint32_t makeButton = 0;
    std::uint32_t maleButton = 0;
    std::uint32_t femaleButton = 0;
    std::uint32_t modeBackground = 0;
    std::uint32_t modePanel = 0;
    std::array<std::uint32_t, 6> classPictures{};
    std::array<std::array<std::array<std::uint32_t, 3>, 6>, 2> classCards{}; // body, class, state
    std::array<std::array<std::uint32_t, 3>, 2> modeCards{};                 // card, state

    bool factionLoaded = false;
    std::uint32_t factionBackground = 0;
    std::array<std::array<std::uint32_t, 2>, 2> factionPictures{}; // faction (0 revav, 1 ozur), over/select

    bool dialogLoaded = false;
    std::uint32_t dialogPanel = 0;
    std::uint32_t okButton = 0;
    std::uint32_t cancelButton = 0;
    bool message2Loaded = false;
    std::uint32_t message2Panel = 0;

    // The class icons of the character screen: eight cells side by side.
    bool classIconsLoaded = false;
    std::uint32_t classIcons = 0;

    std::uint32_t dialogText = 0; // the frame slot's dialog text texture: + frame slot
    std::uint32_t layerText = 0;  // the frame slot's layer text texture: + frame slot
};

// The file names of the creation set of a faction (0 or 1) in load order, with the sizes the
// loader is given; the faction and dialog sets' names.
struct ArtworkFile
{
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::vector<ArtworkFile> CreationArtworkFiles(std::int32_t faction);
std::vector<ArtworkFile> FactionArtworkFiles();
std::vector<ArtworkFile> DialogArtworkFiles();
// The character screen's own artwork in load order: the Ostrel layout's background, slot frame,
// start button and its four buttons (19, 16, 20, 7), or the older layout's small buttons, slot
// panel, start button, slot button and side frame.
std::vector<ArtworkFile> RosterArtworkFiles(bool ostrelLayout);

// The quads of each screen; W and H the viewport. Throw the screens' fixed failure texts.
std::vector<OverlayQuad> OriginalCreationQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& snapshot,
                                               const FrontEndDrawState& state, std::uint32_t frameSlot,
                                               std::uint32_t width, std::uint32_t height);
std::vector<OverlayQuad> OriginalFactionQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& snapshot,
                                              const FrontEndDrawState& state, std::uint32_t width,
                                              std::uint32_t height);
std::vector<OverlayQuad> CharacterDialogQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& snapshot,
                                              const FrontEndDrawState& state, std::uint32_t frameSlot,
                                              std::int64_t width, std::int64_t height);
std::vector<OverlayQuad> Message2BoxQuads(const FrontEndScreenArt& art, const UiFrameSnapshot& snapshot,
                                          const FrontEndDrawState& state, std::uint32_t frameSlot,
                                          std::int64_t width, std::int64_t height);

// Reads one artwork file's bytes; nothing when the game data lacks it.
using ArtworkReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)>;
// Receives one line for each file that is missing or cannot be decoded.
using ArtworkDiagnostic = std::function<void(const std::string& line)>;

// The screens a frame shows whose artwork loadShown reads.
struct ShownArtworkScreens
{
    bool creation = false; // the creation screen, original or modern (its class cards)
    bool faction = false;  // the original faction choice
    bool dialog = false;   // a character dialog or message box
    bool options = false;  // the options window (its pictures from the selection scene)
};

// The artwork textures a renderer holds for the front-end screens. Made with the renderer's
// device and its single-slot pool; the uploads are recorded with the first frame that draws.
class FrontEndArtworkTextures
{
  public:
    // Takes the reader of the three sets (the creation set of the account's faction: none
    // outside factions 0 and 1); nothing is read yet. Each set is read, decoded and put in the
    // pool by the first loadShown that asks for its screen, so a run that never shows a screen
    // never holds its pictures. The faction choice's forward and back buttons are the creation
    // screen's, loaded once by whichever of the two comes first.
    void load(SceneRenderer& renderer, const ArtworkReader& read, const ArtworkDiagnostic& diagnostic,
              std::int32_t faction);
    // Loads the sets of the shown screens that are not loaded yet; call before the frame's
    // uploads are recorded (recordUploads).
    void loadShown(SceneRenderer& renderer, const ShownArtworkScreens& shown);
    // The character screen's own artwork (see RosterArtworkFiles), into the renderer's roster
    // artwork slots and, for the Ostrel layout, its character background.
    void loadRoster(SceneRenderer& renderer, const ArtworkReader& read, const ArtworkDiagnostic& diagnostic,
                    bool ostrelLayout);
    // The same screens from the selection scene, whose loading decoded their artwork at its
    // verified sizes: each scene texture they use is uploaded once. For the character screen's
    // renderer every screen's artwork, the roster slots as loadRoster fills them (with a
    // renderer built with the roster) and the options window's pictures, kept by their file
    // names (optionsPictures); for another renderer (the world's) the boxes' artwork alone.
    // The scene's pictures it left undecoded (CharacterScene::deferredPictures) get their slots
    // now and are read through `read` and decoded by the first loadShown that shows their
    // screen: the creation screen's, the faction choice's (the forward and back buttons with
    // either), the options window's; `diagnostic` hears of each set and each missing file.
    // Throws "Character scene artwork outside its texture list" for an index the scene lacks.
    void loadScene(SceneRenderer& renderer, const CharacterScene& scene, bool characterScreen,
                   const ArtworkReader& read = {}, const ArtworkDiagnostic& diagnostic = {});
    // The options window's pictures by file name ("option_help_button.tga"), as loadScene put
    // them; empty otherwise.
    const std::map<std::u16string, std::uint32_t>& optionsPictures() const { return optionsPictures_; }
    // Records the copies of every texture not uploaded yet.
    void recordUploads(platform::gpu::CommandList& list);
    const FrontEndScreenArt& art() const { return art_; }
    FrontEndScreenArt& editArt() { return art_; }

  private:
    // A slot whose picture is decoded when its screen first shows.
    struct LaterPicture
    {
        DescriptorSlotHandle slot;
        DeferredScreenPicture picture;
    };
    enum LaterSet : std::size_t
    {
        LaterCreation,
        LaterFaction,
        LaterForwardAndBack,
        LaterOptions,
        LaterSetCount
    };
    std::uint32_t add(SceneRenderer& renderer, const TextureImage& image);
    std::uint32_t addAt(SceneRenderer& renderer, DescriptorSlotHandle slot, const TextureImage& image);
    void loadLater(SceneRenderer& renderer, LaterSet set);
    std::uint32_t loadFile(SceneRenderer& renderer, const ArtworkReader& read,
                           const ArtworkDiagnostic& diagnostic, const std::string& name);
    void loadCreation(SceneRenderer& renderer);
    void loadFaction(SceneRenderer& renderer);
    void loadDialog(SceneRenderer& renderer);
    void loadForwardAndBack(SceneRenderer& renderer);

    // What load took, kept until every set is loaded.
    ArtworkReader read_;
    ArtworkDiagnostic diagnostic_;
    std::int32_t faction_ = 0;
    bool creationPending_ = false;
    bool factionPending_ = false;
    bool dialogPending_ = false;
    bool forwardAndBackLoaded_ = false;

    struct Texture
    {
        DescriptorSlotHandle slot;
        PendingTextureUpload upload;
        bool uploaded = false;
    };
    std::vector<Texture> textures_;
    std::array<std::vector<LaterPicture>, LaterSetCount> later_;
    std::optional<std::uint32_t> standIn_;
    FrontEndScreenArt art_;
    std::map<std::u16string, std::uint32_t> optionsPictures_;
};

} // namespace native
