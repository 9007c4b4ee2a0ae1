#pragma once
// The scene the game's frames draw: the login scene at start, the character screen's scene,
// then the world's. The application owns the renderers; the front end and the world entry ask
// for a scene through this interface.

#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <string>
#include <cstdint>

namespace native
{

struct ItemIconValues;
using ItemIconTable = std::map<std::uint16_t, ItemIconValues>;
struct WorldScene;
struct CharacterSelectScene;
struct TextureImage;
struct EntityModel;
struct CharacterSlotRecord;

class SceneHost
{
  public:
    virtual ~SceneHost() = default;
    // Builds a renderer for the scene (with the roster scene of the character screens, or
    // null) and makes it the one frames draw; the previous one is released after the GPU queue
    // drained. Throws on failure and keeps the previous renderer. The scene's decoded texture
    // texels may be let go as the renderer takes them (their sizes stay): nothing reads them again.
    virtual void installScene(WorldScene& scene, const CharacterSelectScene* roster, std::size_t localSlot) = 0;
    // Frames draw the login scene again (the return to the login screen).
    virtual void showLoginScene() = 0;
    virtual void drainGpuQueue() = 0;
    // The map's own loading picture into the login renderer's loading-image slot, which the
    // loading screen draws; the GPU queue has been drained. Throws when the renderer refuses
    // the picture, the slot keeping the one it had.
    virtual void loadLoadingImage(const TextureImage& image) = 0;
    // The item icon table the world renderers built from now on draw item icons with.
    virtual void useItemIconTable(std::shared_ptr<const ItemIconTable> /*table*/) {}
    // The gambling house's dealer models into the scene's renderer (position i: record i of the
    // dealer catalog, empty where it did not load).
    virtual void useDealerModels(const std::vector<std::optional<EntityModel>>& /*models*/) {}
    // The own character's model assembled again from its record as the world has it now (its
    // worn items changed, or a new map's renderer holds the entry's model): built off the
    // frame, it takes the drawn model's place once up, the drawn one staying until then. A
    // later request replaces one not yet started; `revision` names the request in the log.
    virtual void rebuildOwnCharacter(const CharacterSlotRecord& /*record*/, std::uint64_t /*revision*/) {}
    // What became of the rebuilds since the last call: how many took the drawn model's place,
    // and the text of the first that failed (empty when none did).
    struct OwnCharacterOutcome
    {
        std::uint64_t rebuilt = 0;
        std::string failure;
    };
    virtual OwnCharacterOutcome takeOwnCharacterOutcome() { return {}; }
};

} // namespace native
